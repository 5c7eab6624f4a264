// The 16-byte block that the allocation and low-speed kernels obtain in every iteration.
#pragma once

#include "layout/do_not_optimize.h"

namespace memory {

// Obtains one uninitialised 16-byte block with a plain single-object `new` and returns it for volatile
// access. Its address passes through an empty asm statement first: to the compiler the address has then
// escaped, so it can neither drop the new (and a matching delete) as unused nor serve the block from
// anywhere but the free store. The asm emits no instruction, so the iteration's work stays the call to
// operator new.
inline volatile __int128* obtain_block() {
  __int128* block = new __int128;
  optimiser::launder_register(block);
  return block;
}

}  // namespace memory
