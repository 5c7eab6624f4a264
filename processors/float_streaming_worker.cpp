/*
 * A worker's Float Streaming kernel: the shared loop, with the worker's rank giving divisor, shift
 * and logarithm argument.
 */
#include "processors/float_streaming_step.h"
#include "processors/kernels.h"

void float_streaming_worker(std::uint64_t iterations, int iproc, long double* cell,
                            volatile std::uint64_t& probe_index) {
  processors::float_streaming_loop(iterations, processors::WorkerOperands{iproc}, cell, probe_index);
}
