# Helpers shared by the CMake files of the tree.

# vorlane_test(NAME source...): a GoogleTest program linked with the
# platform-free core, run by CTest (under Wine in the Windows trees).
function(vorlane_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vorlane_core GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# vorlane_bench(NAME source...): a Google Benchmark program (native tree).
function(vorlane_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vorlane_core benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY VORLANE_BENCHES ${name})
endfunction()

# Copies a deliverable into the common output folder after it is built.
function(vorlane_dist target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VORLANE_DIST}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${VORLANE_DIST}/)
endfunction()

# vorlane_win_test(NAME source...): a GoogleTest program linked with the
# Windows library (GL, GDI, shell); Windows trees only, run under Wine.
function(vorlane_win_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vorlane_win GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
