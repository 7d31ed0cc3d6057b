# The image tests write their GIF fixtures with giflib's encoder.
if(TARGET platform_coregraphics_tests)
  target_include_directories(platform_coregraphics_tests PRIVATE ${GIF_INCLUDE_DIR})
  target_link_libraries(platform_coregraphics_tests PRIVATE ${GIF_LIBRARY})
endif()
