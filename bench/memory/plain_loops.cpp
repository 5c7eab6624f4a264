#include "plain_loops.h"

#include "layout/do_not_optimize.h"

namespace plain_loops {
namespace {

// A 16-byte block from the free store, its address hidden from the compiler so that the request (and a
// release) cannot be dropped or served from anywhere else.
__int128* fresh_block() {
  __int128* block = new __int128;
  optimiser::launder_register(block);
  return block;
}

}  // namespace

void allocation(std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    __int128* block = fresh_block();
    *static_cast<volatile __int128*>(block) = i;
    delete block;
  }
}

void low_speeds(std::uint64_t count, volatile __int128& scratch_value) {
  for (std::uint64_t i = 0; i < count; ++i) {
    volatile __int128* block = fresh_block();
    *block = i;
    scratch_value = *block;
  }
}

void high_speeds(std::uint64_t count, __int128* array, volatile __int128& scratch_value) {
  volatile __int128* elements = array;
  for (std::uint64_t i = 0; i < count; ++i) {
    scratch_value = i;
    elements[i] = i;
  }
}

}  // namespace plain_loops
