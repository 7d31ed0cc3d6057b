# The toolkit's tests look into window ports, which are cairo surfaces.
if(TARGET platform_hitoolbox_tests)
  target_link_libraries(platform_hitoolbox_tests PRIVATE PkgConfig::CAIRO)
endif()
