# A weak reference alone does not make the linker record a library it may drop (--as-needed is the
# toolchain's default), so whoever links the ImageIO library keeps it.
if(TARGET platform_imageio)
  target_link_options(platform_imageio INTERFACE "LINKER:--no-as-needed")
endif()

if(TARGET platform_imageio_tests)
  target_include_directories(platform_imageio_tests PRIVATE ${GIF_INCLUDE_DIR})
  target_link_libraries(platform_imageio_tests PRIVATE ${GIF_LIBRARY})
endif()

# The same weakly linking caller, built without and with the ImageIO library.
foreach(variant absent present)
  set(target platform_imageio_weak_${variant}_tests)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/weak_link/weak_linking.cpp)
  target_compile_definitions(${target} PRIVATE PLATFORM_IMAGEIO_WEAK
                             PLATFORM_EXPECT_IMAGEIO=$<STREQUAL:${variant},present>)
  target_link_libraries(${target} PRIVATE platform GTest::gtest GTest::gtest_main)
  if(variant STREQUAL "present" AND TARGET platform_imageio)
    target_link_libraries(${target} PRIVATE platform_imageio)
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
endforeach()
