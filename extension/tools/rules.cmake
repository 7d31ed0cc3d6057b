# The two status images are drawn at build time by a small generator, straight into the bundle.
add_executable(accounting_make_status_images ${CMAKE_CURRENT_LIST_DIR}/make_status_images.cpp)
target_include_directories(accounting_make_status_images PRIVATE ${GIF_INCLUDE_DIR})
target_link_libraries(accounting_make_status_images PRIVATE ${GIF_LIBRARY})
set_target_properties(accounting_make_status_images PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(accounting_status_images
    ${ACCOUNTING_BUNDLE_DIR}/Contents/Resources/Accounting-On.gif
    ${ACCOUNTING_BUNDLE_DIR}/Contents/Resources/Accounting-Off.gif)
add_custom_command(
  OUTPUT ${accounting_status_images}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ACCOUNTING_BUNDLE_DIR}/Contents/Resources
  COMMAND accounting_make_status_images ${ACCOUNTING_BUNDLE_DIR}/Contents/Resources
  DEPENDS accounting_make_status_images
  COMMENT "Drawing the status images of Accounting.plugin"
  VERBATIM)
add_custom_target(accounting_status_images DEPENDS ${accounting_status_images})
add_dependencies(Accounting accounting_status_images)
