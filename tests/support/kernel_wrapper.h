// KERNEL_WRAPPER(kernel, parameters...) { body }: the wrapper that a test build, linked with --wrap on the
// kernel's symbol, runs whenever the plan calls `kernel`; the body calls real_<kernel> to run the kernel
// itself. The symbols come from kernel_symbols.h, which the build writes from the kernels' objects
// (cmake/kernel_symbols.cmake). A wrapper whose parameters are not the kernel's, as kernels.h declares
// them, does not compile.
#pragma once

#include <type_traits>

#include "kernel_symbols.h"

#define KERNEL_WRAPPER(kernel, ...)                                                                     \
  decltype(kernel) real_##kernel __asm__("__real_" KERNEL_SYMBOL_##kernel);                             \
  void wrap_##kernel(__VA_ARGS__) __asm__("__wrap_" KERNEL_SYMBOL_##kernel);                            \
  static_assert(std::is_same_v<decltype(wrap_##kernel), decltype(kernel)>,                              \
                "the wrapper of " #kernel " must take the parameters that kernels.h gives the kernel"); \
  void wrap_##kernel(__VA_ARGS__)
