# The out-of-memory tests make the extension's allocations fail by wrapping calloc in this test executable only.
if(TARGET extension_plugin_tests)
  target_link_options(extension_plugin_tests PRIVATE -Wl,--wrap=calloc)
endif()
