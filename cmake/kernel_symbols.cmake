# Run at build time as a script (cmake -P): finds the linker symbol of each named kernel in the kernels'
# compiled objects, and writes
#   HEADER           KERNEL_SYMBOL_<kernel> "<symbol>" for each kernel, for the test builds' wrappers
#   LINKER_OPTIONS   --wrap=<symbol> for each kernel, a linker response file
# so that a test build wraps the kernels by their C++ names, and a kernel whose parameters change is wrapped
# under its new symbol (the wrapper's own parameters are then checked by the compiler).
#   cmake -DNM=nm -DCXXFILT=c++filt -DOBJECTS=a.o:b.o -DKERNELS=k1:k2 -DHEADER=... -DLINKER_OPTIONS=...
#         -P kernel_symbols.cmake
string(REPLACE ":" ";" objects "${OBJECTS}")
string(REPLACE ":" ";" kernels "${KERNELS}")

# The global functions the objects define, and their demangled names in the same order.
execute_process(COMMAND ${NM} --defined-only --extern-only --portability ${objects}
                OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n ]+ T " defined "${listing}")
list(TRANSFORM defined REPLACE " T $" "")
execute_process(COMMAND ${CXXFILT} ${defined} OUTPUT_VARIABLE demangled COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" demangled "${demangled}")
string(REPLACE "\n" ";" demangled "${demangled}")

set(header "// Written by cmake/kernel_symbols.cmake from the kernels' objects: each kernel's linker symbol.\n")
string(APPEND header "#pragma once\n")
set(options "")
foreach(kernel IN LISTS kernels)
  set(found "")
  foreach(symbol function IN ZIP_LISTS defined demangled)
    if(function MATCHES "^${kernel}\\(")
      list(APPEND found ${symbol})
    endif()
  endforeach()
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "kernel ${kernel}: ${count} definitions in ${objects} (${found}), not one")
  endif()
  string(APPEND header "#define KERNEL_SYMBOL_${kernel} \"${found}\"\n")
  string(APPEND options "--wrap=${found}\n")
endforeach()

file(WRITE "${HEADER}" "${header}")
file(WRITE "${LINKER_OPTIONS}" "${options}")
