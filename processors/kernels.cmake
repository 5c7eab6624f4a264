# The processor kernels: one file per kernel, the iteration each pair shares in a header beside it.
add_library(processors_kernels STATIC
  ${CMAKE_CURRENT_LIST_DIR}/effective_frequency_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/float_streaming_single.cpp
  ${CMAKE_CURRENT_LIST_DIR}/float_streaming_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/integer_streaming_single.cpp
  ${CMAKE_CURRENT_LIST_DIR}/integer_streaming_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logic_streaming_single.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logic_streaming_worker.cpp)
target_include_directories(processors_kernels PUBLIC ${PROJECT_SOURCE_DIR})
