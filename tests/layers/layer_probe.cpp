// One include, compiled with nothing but the include path of the target the probe links: whether that
// target may include the header is whether this compiles.
#include LAYER_PROBE_HEADER
