# The port tests read the pixels of the cairo surfaces behind ports.
if(TARGET platform_quickdraw_tests)
  target_link_libraries(platform_quickdraw_tests PRIVATE PkgConfig::CAIRO)
endif()

