# The plug-ins' web view helper (Shared/vst3/plugin/KxWebViewHelper.cpp), and the header through
# which the framework's web view carries its bytes: it starts the helper from a sealed file in
# memory when an editor opens in a host. Sets KX_HELPER_HEADER_DIR; the target
# kx_webview_helper_header makes the header.

add_executable(kx-webview-helper "${CMAKE_SOURCE_DIR}/Shared/vst3/plugin/KxWebViewHelper.cpp"
                                 "${CMAKE_SOURCE_DIR}/Shared/vst3/KxChildLifetime.cpp")
target_link_libraries(kx-webview-helper PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
target_link_libraries(kx-webview-helper PRIVATE kx_warnings)
target_link_options(kx-webview-helper PRIVATE -s)   # copied into memory at every editor opening

set(KX_HELPER_HEADER_DIR "${CMAKE_BINARY_DIR}/webview-helper")
set(KX_HELPER_HEADER "${KX_HELPER_HEADER_DIR}/juce_LinuxSubprocessHelperBinaryData.h")
add_custom_command(OUTPUT "${KX_HELPER_HEADER}"
  COMMAND "${CMAKE_COMMAND}" -DIN=$<TARGET_FILE:kx-webview-helper> -DOUT=${KX_HELPER_HEADER}
          -P "${CMAKE_SOURCE_DIR}/cmake/EmbedHelper.cmake"
  DEPENDS kx-webview-helper "${CMAKE_SOURCE_DIR}/cmake/EmbedHelper.cmake"
  COMMENT "Web view helper into the framework's web view"
  VERBATIM)
add_custom_target(kx_webview_helper_header DEPENDS "${KX_HELPER_HEADER}")
