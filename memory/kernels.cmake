# The three memory kernels: plain loops over the free store, no MPI.
add_library(memory_kernels STATIC
  ${CMAKE_CURRENT_LIST_DIR}/allocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/low_speeds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/high_speeds.cpp)
target_include_directories(memory_kernels PUBLIC ${PROJECT_SOURCE_DIR})
