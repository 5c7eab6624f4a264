# lite_program(NAME PLAN_LIBRARY PLAN_SOURCE KERNELS): a benchmark program whose main only calls its plan.
# The plan is a library of its own, a function of its counts, so the test suite links the same plan into
# test builds that run it with small counts.
function(lite_program name plan_library plan_source kernels)
  add_library(${plan_library} STATIC ${plan_source})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(plan_header ${plan_source} NAME_WE)
  lite_layer_includes(${plan_library} PUBLIC ${folder}/${plan_header}.h)
  target_link_libraries(${plan_library} PUBLIC bench_frame ${kernels})

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${plan_library})
endfunction()

# lite_plan_tests(PROGRAM PLAN_LIBRARY KIND SHIPPED_PROCESSES SHIPPED_ITERATIONS [WRAPPED_KERNEL...]): the test
# build PROGRAM_small of a plan, which tests/plans runs; a check that the shipped main passes SHIPPED_ITERATIONS
# iterations and the cap of 512; and one run of the shipped PROGRAM at SHIPPED_PROCESSES, labelled `long`
# so that a quick run can leave it out (ctest -LE long). The small build is linked with --wrap on each
# WRAPPED_KERNEL of KIND_kernels, named as in KIND/kernels.h; its wrapper in the folder's
# kernel_call_wrappers.cpp logs the call (tests/support/kernel_call_log.h). The kernels' linker symbols are
# read from their objects at build time (cmake/kernel_symbols.cmake). The small build also keeps the run's
# event log (tests/support/run_event_log.h).
function(lite_plan_tests program plan_library kind shipped_processes shipped_iterations)
  find_program(LITE_CXXFILT c++filt REQUIRED)
  set(symbols ${CMAKE_CURRENT_BINARY_DIR}/kernel_symbols)
  list(JOIN ARGN ":" kernel_names)
  add_custom_command(
    OUTPUT ${symbols}/kernel_symbols.h ${symbols}/wrap_options
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DCXXFILT=${LITE_CXXFILT}
            "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${kind}_kernels>,:>" -DKERNELS=${kernel_names}
            -DHEADER=${symbols}/kernel_symbols.h -DLINKER_OPTIONS=${symbols}/wrap_options
            -P ${PROJECT_SOURCE_DIR}/cmake/kernel_symbols.cmake
    DEPENDS ${kind}_kernels ${PROJECT_SOURCE_DIR}/cmake/kernel_symbols.cmake
    COMMENT "Finding the linker symbols of the ${kind} kernels"
    VERBATIM)
  add_executable(${program}_small ${CMAKE_CURRENT_SOURCE_DIR}/${program}_small.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/kernel_call_wrappers.cpp
                                  ${symbols}/kernel_symbols.h)
  target_include_directories(${program}_small PRIVATE ${symbols})
  target_link_libraries(${program}_small PRIVATE ${plan_library} test_support kernel_call_log run_event_capture)
  target_link_options(${program}_small PRIVATE "LINKER:@${symbols}/wrap_options")
  set_target_properties(${program}_small PROPERTIES LINK_DEPENDS ${symbols}/wrap_options)

  # The shipped main with a stand-in plan that prints the counts it is given.
  set(main_check ${program}_main_check)
  add_executable(${main_check} ${PROJECT_SOURCE_DIR}/${kind}/main.cpp
                               ${PROJECT_SOURCE_DIR}/tests/support/plan_stand_in.cpp)
  # The stand-in defines the plan's function, so nothing of the plan library is linked in: it gives
  # the headers main includes.
  target_link_libraries(${main_check} PRIVATE ${plan_library})
  add_test(NAME ${kind}_plan.ShippedMainPassesTheIterationsAndTheCap COMMAND ${main_check})
  set_tests_properties(${kind}_plan.ShippedMainPassesTheIterationsAndTheCap PROPERTIES
                       PASS_REGULAR_EXPRESSION "^iterations ${shipped_iterations} cap 512\n$")

  set(shipped ${program}_shipped_test)
  add_executable(${shipped} ${PROJECT_SOURCE_DIR}/tests/support/shipped_program_test.cpp)
  target_link_libraries(${shipped} PRIVATE test_support report_layout GTest::gtest_main)
  target_compile_definitions(${shipped} PRIVATE PROGRAM_KIND=${kind} PROGRAM_LAYOUT=${program}
                                                PROGRAM="$<TARGET_FILE:${program}>"
                                                PROCESSES=${shipped_processes})
  add_test(NAME ${shipped} COMMAND ${shipped})
  set_tests_properties(${shipped} PROPERTIES LABELS "long;mpi" TIMEOUT 2400)
endfunction()
