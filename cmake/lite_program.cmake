# lite_program(NAME PLAN_LIBRARY PLAN_SOURCE KERNELS): a benchmark program whose main only calls its plan.
# The plan is a library of its own, a function of its counts, so the test suite links the same plan into
# test builds that run it with small counts.
function(lite_program name plan_library plan_source kernels)
  add_library(${plan_library} STATIC ${plan_source})
  target_include_directories(${plan_library} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${plan_library} PUBLIC bench_frame ${kernels})

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${plan_library})
endfunction()

# lite_plan_tests(PREFIX PLAN_LIBRARY PROGRAM KIND SHIPPED_COUNT SHIPPED_PROCESSES [WRAPPED_KERNEL...]): the
# test build PREFIX_small of a plan, which tests/plans runs, and one run of the shipped PROGRAM with its
# fixed counts, labelled `long` so that a quick run can leave it out (ctest -LE long). The small build is
# linked with --wrap on each WRAPPED_KERNEL (a mangled entry point), whose wrapper in the folder's
# kernel_call_wrappers.cpp logs the call (tests/support/kernel_call_log.h).
function(lite_plan_tests prefix plan_library program kind shipped_count shipped_processes)
  add_executable(${prefix}_small ${CMAKE_CURRENT_SOURCE_DIR}/${prefix}_small.cpp
                                 ${CMAKE_CURRENT_SOURCE_DIR}/kernel_call_wrappers.cpp)
  target_link_libraries(${prefix}_small PRIVATE ${plan_library} test_support kernel_call_log)
  list(TRANSFORM ARGN PREPEND "LINKER:--wrap=" OUTPUT_VARIABLE wraps)
  target_link_options(${prefix}_small PRIVATE ${wraps})

  set(shipped ${program}_shipped_test)
  add_executable(${shipped} ${PROJECT_SOURCE_DIR}/tests/support/shipped_program_test.cpp)
  target_link_libraries(${shipped} PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(${shipped} PRIVATE PROGRAM_KIND=${kind} PROGRAM="$<TARGET_FILE:${program}>"
                                                COUNT=${shipped_count} PROCESSES=${shipped_processes})
  add_test(NAME ${shipped} COMMAND ${shipped})
  set_tests_properties(${shipped} PROPERTIES LABELS "long;mpi" TIMEOUT 2400)
endfunction()
