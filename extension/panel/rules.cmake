# The layout's tests read the pixels of a window's port, to see what the off layout erased there.
if(TARGET extension_panel_tests)
  target_include_directories(extension_panel_tests PRIVATE ${CMAKE_SOURCE_DIR}/platform/src)
  target_link_libraries(extension_panel_tests PRIVATE PkgConfig::CAIRO)
endif()
