# The test bundles, laid out as the plug-in service expects them, in build/host-test-bundles/:
#   Leaky.plugin         a working extension that leaves a platform string behind
#   NoFactory.plugin     names a factory function its executable lacks
#   WrongType.plugin     registers its factory for another plug-in type
#   Broken.plugin        an Info.plist that is not a property list
#   NoPlist.plugin       an executable and no Info.plist
#   NoExecutable.plugin  a good Info.plist and no executable
#   ForeignFactory.plugin  names exit, a function of the C library, as its factory function
#   CutShort.plugin      a good Info.plist and the leaky executable cut short after its first page
set(HOST_TEST_BUNDLES_DIR ${CMAKE_BINARY_DIR}/host-test-bundles)
set(bundles_source ${CMAKE_CURRENT_LIST_DIR})

add_library(host_test_leaky MODULE ${bundles_source}/leaky_extension.cpp)
target_link_libraries(host_test_leaky PRIVATE platform)
set_target_properties(host_test_leaky PROPERTIES
  PREFIX "" SUFFIX "" OUTPUT_NAME Leaky
  LIBRARY_OUTPUT_DIRECTORY ${HOST_TEST_BUNDLES_DIR}/Leaky.plugin/Contents/MacOS
  CXX_VISIBILITY_PRESET hidden)

set(bundle_outputs)
foreach(entry Leaky:Leaky NoFactory:NoFactory WrongType:WrongType Broken:Broken NoExecutable:Leaky
              ForeignFactory:ForeignFactory CutShort:Leaky)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 bundle)
  list(GET parts 1 plist)
  set(target_plist ${HOST_TEST_BUNDLES_DIR}/${bundle}.plugin/Contents/Info.plist)
  add_custom_command(OUTPUT ${target_plist}
    COMMAND ${CMAKE_COMMAND} -E copy ${bundles_source}/${plist}.plist ${target_plist}
    DEPENDS ${bundles_source}/${plist}.plist)
  list(APPEND bundle_outputs ${target_plist})
endforeach()

# The bundles with an executable get a copy of the leaky one.
set(executable_copies)
foreach(bundle NoFactory WrongType Broken NoPlist ForeignFactory)
  set(copy ${HOST_TEST_BUNDLES_DIR}/${bundle}.plugin/Contents/MacOS/Leaky)
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:host_test_leaky> ${copy}
    DEPENDS host_test_leaky)
  list(APPEND executable_copies ${copy})
endforeach()
# The header and the program headers are in the first page; the segments after it are not, so the
# loader would map pages the file does not hold.
set(cut_short_copy ${HOST_TEST_BUNDLES_DIR}/CutShort.plugin/Contents/MacOS/Leaky)
add_custom_command(OUTPUT ${cut_short_copy}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:host_test_leaky> ${cut_short_copy}
  COMMAND truncate --size=4096 ${cut_short_copy}
  DEPENDS host_test_leaky)
list(APPEND executable_copies ${cut_short_copy})

add_custom_target(host_test_bundles ALL DEPENDS host_test_leaky ${bundle_outputs} ${executable_copies})

# Copies of the built Accounting.plugin, each with one part of its resources missing or broken, in
# build/host-test-bundles/ beside the others:
#   NoNib.plugin       no Accounting.nib
#   BadNib.plugin      an Accounting.nib that is not a property list
#   NoStrings.plugin   no Localizable.strings
#   NoImages.plugin    neither status image
#   Forged.plugin      a strings table whose texts hold line feeds and other control characters
if(TARGET Accounting)
  set(accounting_lproj English.lproj)
  file(GLOB accounting_resource_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/extension/resources/${accounting_lproj}/*)
  set(bundle_copy_outputs)
  function(host_add_bundle_copy name)
    set(copy ${HOST_TEST_BUNDLES_DIR}/${name}.plugin)
    set(stamp ${HOST_TEST_BUNDLES_DIR}/${name}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${ACCOUNTING_BUNDLE_DIR} ${copy}
      ${ARGN}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS Accounting accounting_status_images ${accounting_resource_sources} ${bundles_source}/Truncated.nib
              ${bundles_source}/Forged.strings
      VERBATIM)
    set(bundle_copy_outputs ${bundle_copy_outputs} ${stamp} PARENT_SCOPE)
  endfunction()
  set(resources_of_copy Contents/Resources)
  host_add_bundle_copy(NoNib
    COMMAND ${CMAKE_COMMAND} -E rm -f ${HOST_TEST_BUNDLES_DIR}/NoNib.plugin/${resources_of_copy}/${accounting_lproj}/Accounting.nib)
  host_add_bundle_copy(BadNib
    COMMAND ${CMAKE_COMMAND} -E copy ${bundles_source}/Truncated.nib
            ${HOST_TEST_BUNDLES_DIR}/BadNib.plugin/${resources_of_copy}/${accounting_lproj}/Accounting.nib)
  host_add_bundle_copy(NoStrings
    COMMAND ${CMAKE_COMMAND} -E rm -f
            ${HOST_TEST_BUNDLES_DIR}/NoStrings.plugin/${resources_of_copy}/${accounting_lproj}/Localizable.strings)
  host_add_bundle_copy(NoImages
    COMMAND ${CMAKE_COMMAND} -E rm -f ${HOST_TEST_BUNDLES_DIR}/NoImages.plugin/${resources_of_copy}/Accounting-On.gif
            ${HOST_TEST_BUNDLES_DIR}/NoImages.plugin/${resources_of_copy}/Accounting-Off.gif)
  host_add_bundle_copy(Forged
    COMMAND ${CMAKE_COMMAND} -E copy ${bundles_source}/Forged.strings
            ${HOST_TEST_BUNDLES_DIR}/Forged.plugin/${resources_of_copy}/${accounting_lproj}/Localizable.strings)
  add_custom_target(host_test_bundle_copies ALL DEPENDS ${bundle_copy_outputs})
  add_dependencies(host_test_bundles host_test_bundle_copies)
endif()
