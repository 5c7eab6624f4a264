// Keeps a value's computation from the optimiser.
#pragma once

namespace optimiser {

// An empty asm statement that claims to read and write `value` in memory and to touch all of memory.
// The compiler must therefore materialise the value at this point, in memory, and may neither fold it
// to a constant, hoist it out of a loop, merge it with a neighbouring iteration, nor drop it because
// nothing reads it. It emits no instruction of its own, so the measured work is exactly the work that
// produced the value plus one store. The "+m" form (rather than "+r") is deliberate: a kernel's values
// must reach memory, as a real consumer would see them.
template <class T>
inline void do_not_optimize(T& value) {
  asm volatile("" : "+m"(value) : : "memory");
}

// The same for a value that has to reach a register only: the compiler must compute it at this point,
// but no store is added. Used on inputs that are constant across iterations (a rank, a quotient), so
// that the step computing from them cannot be hoisted out of the loop.
template <class T>
inline void launder_register(T& value) {
  asm volatile("" : "+r"(value));
}

// The same for a double, which lives in an SSE register ("x"): with "r" the compiler would move it to a
// general register and back, two instructions that the measured loop does not ask for.
inline void launder_register(double& value) { asm volatile("" : "+x"(value)); }

}  // namespace optimiser
