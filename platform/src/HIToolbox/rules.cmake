# The toolkit's tests look into window ports, which are cairo surfaces.
if(TARGET platform_hitoolbox_tests)
  target_link_libraries(platform_hitoolbox_tests PRIVATE PkgConfig::CAIRO)
endif()

# Controls draw their text with the DejaVu faces through FreeType, loaded once from their files.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(platform PRIVATE PkgConfig::FREETYPE)
