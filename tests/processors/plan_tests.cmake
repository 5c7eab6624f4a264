# processors_lite's own plan under the real mpirun: small counts at 1, 2 and 4 processes, and the shipped
# program once at 2 processes (a few minutes).
lite_plan_tests(processors_lite processors_plan processors_lite processors 134217728 2)

# The same small plan on 513 ranks of this machine: minutes and several GiB, so only on request
# (ctest -L scale); `long` keeps it out of the quick suite.
add_executable(processors_scale_test ${CMAKE_CURRENT_SOURCE_DIR}/processors_scale_test.cpp)
target_link_libraries(processors_scale_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(processors_scale_test PRIVATE SMALL_PROGRAM="$<TARGET_FILE:processors_lite_small>")
add_test(NAME processors_scale_test COMMAND processors_scale_test)
set_tests_properties(processors_scale_test PROPERTIES LABELS "scale;long;mpi" TIMEOUT 2400)
