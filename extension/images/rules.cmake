# The image tests read the window's pixels back from its PNG.
if(TARGET extension_images_tests)
  target_link_libraries(extension_images_tests PRIVATE PkgConfig::CAIRO)
endif()

# The image cache where ImageIO's library is absent: linked without platform_imageio, so the weakly
# declared ImageIO functions stay NULL at run time.
add_executable(extension_images_no_imageio_tests ${CMAKE_CURRENT_LIST_DIR}/no_imageio/image_import_manager_test.cpp)
target_link_libraries(extension_images_no_imageio_tests PRIVATE accounting_objects accounting_test_support platform
                      PkgConfig::CAIRO GTest::gtest GTest::gtest_main)
set_target_properties(extension_images_no_imageio_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(extension_images_no_imageio_tests WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
