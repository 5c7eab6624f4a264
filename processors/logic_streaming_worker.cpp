/*
 * A worker's Logic Streaming kernel: the very loop the coordinator runs, under the worker's name.
 */
#include "processors/kernels.h"
#include "processors/logic_streaming_step.h"

void logic_streaming_worker(std::uint64_t count, bool* cell, volatile std::uint64_t& probe_index) {
  processors::logic_streaming_loop(count, cell, probe_index);
}
