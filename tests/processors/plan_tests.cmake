# processors_lite's own plan with a small iteration count, under the real mpirun.
add_executable(processors_lite_small ${CMAKE_CURRENT_SOURCE_DIR}/processors_lite_small.cpp)
target_link_libraries(processors_lite_small PRIVATE processors_plan test_support)

add_executable(processors_plan_test ${CMAKE_CURRENT_SOURCE_DIR}/processors_plan_test.cpp)
target_link_libraries(processors_plan_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(processors_plan_test PRIVATE
  SMALL_PROGRAM="$<TARGET_FILE:processors_lite_small>"
  SHIPPED_PROGRAM="$<TARGET_FILE:processors_lite>")
gtest_discover_tests(processors_plan_test TEST_PREFIX "processors_plan." DISCOVERY_TIMEOUT 30
                     PROPERTIES LABELS "mpi")

include(${PROJECT_SOURCE_DIR}/tests/support/shipped_program_test.cmake)
shipped_program_test(processors_lite_shipped_test processors processors_lite 134217728 2)
