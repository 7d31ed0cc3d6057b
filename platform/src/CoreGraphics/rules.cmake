# The image tests write their GIF fixtures with giflib's encoder.
foreach(target platform_coregraphics_tests platform_quicktime_tests platform_imageio_tests)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE ${GIF_INCLUDE_DIR})
    target_link_libraries(${target} PRIVATE ${GIF_LIBRARY})
  endif()
endforeach()
