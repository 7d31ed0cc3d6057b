# A plug-in executable the loader's tests put into a bundle they build, to find and call its factory.
add_library(platform_plugin_fixture MODULE ${CMAKE_CURRENT_LIST_DIR}/testing/plugin_fixture.c)
target_link_libraries(platform_plugin_fixture PRIVATE platform)
set_target_properties(platform_plugin_fixture PROPERTIES
  PREFIX "" SUFFIX ""
  OUTPUT_NAME PluginFixture
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_fixtures)
if(TARGET platform_driver_tests)
  add_dependencies(platform_driver_tests platform_plugin_fixture)
  target_compile_definitions(platform_driver_tests PRIVATE
    PLUGIN_FIXTURE_PATH="$<TARGET_FILE:platform_plugin_fixture>")
endif()
