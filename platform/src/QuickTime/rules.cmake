# The importer tests write GIF fixtures with giflib and read the port's pixels back with cairo.
if(TARGET platform_quicktime_tests)
  target_include_directories(platform_quicktime_tests PRIVATE ${GIF_INCLUDE_DIR})
  target_link_libraries(platform_quicktime_tests PRIVATE ${GIF_LIBRARY} PkgConfig::CAIRO)
endif()
