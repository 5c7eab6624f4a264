# The kernels' code placed so that no jump crosses or ends at a 32-byte boundary. On processors that
# decode such a jump without their cache of decoded instructions (a microcode fix on several x86-64
# generations), one loop ran a sixth slower or more than the same instructions placed elsewhere: two
# kernels of identical machine code measured 0.85 and 1.00 of the same plain loop, as the linker had put
# them. The assembler pads before such jumps instead, and no instruction of the loop changes. Where the
# assembler has no such option, the kernels are built as they are.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-Wa,-mbranches-within-32B-boundaries")
check_cxx_source_compiles("int main() { return 0; }" LITE_ASSEMBLER_PADS_BRANCHES)
unset(CMAKE_REQUIRED_FLAGS)

function(lite_kernel_layout target)
  if(LITE_ASSEMBLER_PADS_BRANCHES)
    target_compile_options(${target} PRIVATE -Wa,-mbranches-within-32B-boundaries)
  endif()
endfunction()
