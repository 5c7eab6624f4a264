# shipped_program_test(NAME KIND PROGRAM_TARGET COUNT PROCESSES): one run of a shipped program under the
# real mpirun, labelled `long` so that a quick run can leave it out (ctest -LE long).
function(shipped_program_test name kind program count processes)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/support/shipped_program_test.cpp)
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PROGRAM_KIND=${kind} PROGRAM="$<TARGET_FILE:${program}>"
                                             COUNT=${count} PROCESSES=${processes})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "long;mpi" TIMEOUT 2400)
endfunction()
