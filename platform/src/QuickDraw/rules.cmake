# The port tests read the pixels of the cairo surfaces behind ports.
if(TARGET platform_quickdraw_tests)
  target_link_libraries(platform_quickdraw_tests PRIVATE PkgConfig::CAIRO)
endif()


# The library without its drawing module: the test runs against a copy of libplatform.so alone in a
# directory of its own, which the dynamic linker takes before the build's own (LD_LIBRARY_PATH comes
# before the program's run path).
set(lone_platform_dir ${CMAKE_BINARY_DIR}/lone-platform)
add_executable(platform_drawing_module_absent_tests ${CMAKE_CURRENT_LIST_DIR}/module_absent/drawing_module_absent_test.cpp)
target_link_libraries(platform_drawing_module_absent_tests PRIVATE platform GTest::gtest GTest::gtest_main)
set_target_properties(platform_drawing_module_absent_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME platform_drawing_module_absent.copy
         COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:platform> ${lone_platform_dir}/$<TARGET_FILE_NAME:platform>)
set_tests_properties(platform_drawing_module_absent.copy PROPERTIES FIXTURES_SETUP lone_platform)
add_test(NAME platform_drawing_module_absent COMMAND platform_drawing_module_absent_tests)
set_tests_properties(platform_drawing_module_absent PROPERTIES FIXTURES_REQUIRED lone_platform
                     ENVIRONMENT "LD_LIBRARY_PATH=${lone_platform_dir}")
