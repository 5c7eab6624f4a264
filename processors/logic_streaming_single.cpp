/*
 * Coordinator's Logic Streaming kernel: the shared loop, which takes no process count or rank.
 */
#include "processors/kernels.h"
#include "processors/logic_streaming_step.h"

void logic_streaming_single(std::uint64_t iterations, bool* cell, volatile std::uint64_t& probe_index) {
  processors::logic_streaming_loop(iterations, cell, probe_index);
}
