# memory_lite's own plan with a small iteration count, under the real mpirun.
add_executable(memory_lite_small ${CMAKE_CURRENT_SOURCE_DIR}/memory_lite_small.cpp)
target_link_libraries(memory_lite_small PRIVATE memory_plan test_support)

add_executable(memory_plan_test ${CMAKE_CURRENT_SOURCE_DIR}/memory_plan_test.cpp)
target_link_libraries(memory_plan_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(memory_plan_test PRIVATE
  SMALL_PROGRAM="$<TARGET_FILE:memory_lite_small>"
  SHIPPED_PROGRAM="$<TARGET_FILE:memory_lite>")
gtest_discover_tests(memory_plan_test TEST_PREFIX "memory_plan." DISCOVERY_TIMEOUT 30
                     PROPERTIES LABELS "mpi")

include(${PROJECT_SOURCE_DIR}/tests/support/shipped_program_test.cmake)
shipped_program_test(memory_lite_shipped_test memory memory_lite 16777216 3)
