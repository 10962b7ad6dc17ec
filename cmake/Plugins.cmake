# The VST3 and LV2 plug-ins: the application's processor and editor in the two bundles a host
# loads, built from the same sources.
#
#   build/plugins/vst3/Lumenor Tandrel Lite.vst3/Contents/x86_64-linux/Lumenor Tandrel Lite.so
#                                                Contents/Resources/moduleinfo.json
#   build/plugins/lv2/Lumenor Tandrel Lite.lv2/Lumenor Tandrel Lite.so, manifest.ttl, dsp.ttl, ui.ttl
#
# Each format in a folder of its own, like the folders hosts search (an LV2 host takes every folder
# in its path for a bundle).
#
# Plug-in code differs from the application's in three ways, so the modules and our own sources are
# compiled a second time for it: it is position-independent; it exports nothing but the formats'
# entry points (two plug-ins built on the framework in one host must not bind to each other's
# copies); and its web view runs in a helper program that the plug-in carries and starts from memory
# when an editor opens (JUCE_USE_EXTERNAL_TEMPORARY_SUBPROCESS), because inside a host the framework
# cannot start a copy of the host for it.

set(KX_PLUGIN_NAME "Lumenor Tandrel Lite")
set(KX_PLUGINS_DIR "${CMAKE_BINARY_DIR}/plugins")
set(KX_VST3_BUNDLE "${KX_PLUGINS_DIR}/vst3/${KX_PLUGIN_NAME}.vst3")
set(KX_LV2_BUNDLE "${KX_PLUGINS_DIR}/lv2/${KX_PLUGIN_NAME}.lv2")
set(KX_LV2_URI "urn:kexon-audio:lumenor-tandrel-lite")

# What the hosts show, and the identities they keep. The codes make the VST3 class ID and the URI
# is the LV2 plug-in's name: neither may ever change, or saved projects lose the plug-in.
set(KX_PLUGIN_FORMAT_DEFINES ${KX_PRODUCT_DEFINES}
  JucePlugin_Build_Standalone=0 JucePlugin_Build_VST3=1 JucePlugin_Build_LV2=1
  JucePlugin_Manufacturer="Kexon Audio" JucePlugin_ManufacturerCode=0x4b786f6e JucePlugin_PluginCode=0x5464724c
  JucePlugin_VSTUniqueID=JucePlugin_PluginCode JucePlugin_VSTCategory=kPlugCategEffect
  JucePlugin_Vst3Category="Fx|Modulation" JucePlugin_Vst3ComponentFlags=0
  JucePlugin_VSTNumMidiInputs=16 JucePlugin_VSTNumMidiOutputs=16
  JucePlugin_LV2URI="${KX_LV2_URI}")

# 1. The web view helper, and the header that carries its bytes into the modules.
add_executable(kx-webview-helper Shared/vst3/plugin/KxWebViewHelper.cpp Shared/vst3/KxChildLifetime.cpp)
target_link_libraries(kx-webview-helper PRIVATE Threads::Threads ${CMAKE_DL_LIBS} kx_warnings)
target_link_options(kx-webview-helper PRIVATE -s)   # copied into memory at every editor opening

set(KX_HELPER_HEADER_DIR "${CMAKE_BINARY_DIR}/webview-helper")
set(KX_HELPER_HEADER "${KX_HELPER_HEADER_DIR}/juce_LinuxSubprocessHelperBinaryData.h")
add_custom_command(OUTPUT "${KX_HELPER_HEADER}"
  COMMAND "${CMAKE_COMMAND}" -DIN=$<TARGET_FILE:kx-webview-helper> -DOUT=${KX_HELPER_HEADER}
          -P "${CMAKE_SOURCE_DIR}/cmake/EmbedHelper.cmake"
  DEPENDS kx-webview-helper "${CMAKE_SOURCE_DIR}/cmake/EmbedHelper.cmake"
  COMMENT "Web view helper into the plug-ins"
  VERBATIM)
add_custom_target(kx_webview_helper_header DEPENDS "${KX_HELPER_HEADER}")

# 2. The modules, with the plug-in settings.
kx_add_juce_modules(juce_modules_plugin
  MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
          juce_audio_basics juce_audio_processors
  DEFINITIONS JUCE_USE_EXTERNAL_TEMPORARY_SUBPROCESS=1 JUCE_VST3_CAN_REPLACE_VST2=0
              JUCE_DISPLAY_SPLASH_SCREEN=0)
target_include_directories(juce_modules_plugin PRIVATE "${KX_HELPER_HEADER_DIR}")
add_dependencies(juce_modules_plugin kx_webview_helper_header)

# 3. Our code: the shell, the board, the edition and the page, once for both formats.
add_library(kx_plugin_code OBJECT ${KX_SHELL_SOURCES} ${KX_BOARD_SOURCES} tandrel/Plugin.cpp
                                  "${KX_WEB_RESOURCES_DIR}/KxWeb.cpp")
add_dependencies(kx_plugin_code kx_web_table)
target_include_directories(kx_plugin_code PUBLIC "${CMAKE_SOURCE_DIR}" "${KX_WEB_RESOURCES_DIR}")
target_link_libraries(kx_plugin_code PUBLIC juce_modules_plugin PRIVATE kx_warnings)
target_compile_definitions(kx_plugin_code PRIVATE KX_MAX_STATE_SIZE=${KX_MAX_STATE_SIZE})

# No "unique" symbols either (GCC gives some of the standard library's inline objects that kind):
# the system's loader never unloads a library that has one bound, so a host could not unload us.
foreach(target IN ITEMS juce_modules_plugin kx_plugin_code)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
endforeach()

# kx_add_plugin(TARGET WRAPPER LIBRARY_DIR [INCLUDES dir...])
# One format's shared library: the framework's wrapper for it around our code.
function(kx_add_plugin target wrapper library_dir)
  cmake_parse_arguments(arg "" "" "INCLUDES" ${ARGN})
  set(source "${KX_JUCE_MODULES_DIR}/juce_audio_plugin_client/${wrapper}")
  set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS "-w")
  add_library(${target} MODULE "${source}")
  target_include_directories(${target} SYSTEM PRIVATE ${arg_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${KX_PLUGIN_FORMAT_DEFINES}
                             JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1)
  target_link_libraries(${target} PRIVATE kx_plugin_code juce_modules_plugin)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  # Every symbol resolved at link time; the hidden visibility above leaves only the entry points.
  # Not in the checked builds: there the sanitizers' runtime lives in the program that loads us.
  if(NOT KX_SANITIZE AND NOT KX_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${KX_PLUGIN_NAME}" LIBRARY_OUTPUT_DIRECTORY "${library_dir}"
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

set(KX_SDK_DIR "${KX_JUCE_MODULES_DIR}/juce_audio_processors/format_types")

# 4. VST3, with the module description that hosts read before loading the library.
kx_add_plugin(kx_vst3 juce_audio_plugin_client_VST3.cpp "${KX_VST3_BUNDLE}/Contents/x86_64-linux"
              INCLUDES "${KX_SDK_DIR}/VST3_SDK")
add_executable(kx-vst3-manifest "${KX_JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3ManifestHelper.cpp")
set_source_files_properties("${KX_JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3ManifestHelper.cpp"
                            PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(kx-vst3-manifest SYSTEM PRIVATE "${KX_JUCE_MODULES_DIR}" "${KX_SDK_DIR}/VST3_SDK")
target_compile_features(kx-vst3-manifest PRIVATE cxx_std_20)
target_link_libraries(kx-vst3-manifest PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
add_custom_command(TARGET kx_vst3 POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${KX_VST3_BUNDLE}/Contents/Resources"
  COMMAND kx-vst3-manifest -create -version "${PROJECT_VERSION}" -path "${KX_VST3_BUNDLE}"
          -output "${KX_VST3_BUNDLE}/Contents/Resources/moduleinfo.json"
  COMMENT "VST3 module description"
  VERBATIM)

# 5. LV2, with the Turtle files the framework writes from the built library, completed with what
#    the framework leaves out (cmake/Lv2Turtle.cmake).
#    The wrapper includes a header that JUCE's own CMake would write; the settings it would hold
#    are on the command line already.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/lv2-defines/JuceLV2Defines.h"
     CONTENT "// The LV2 settings are compile definitions (cmake/Plugins.cmake).\n#pragma once\n")
kx_add_plugin(kx_lv2 juce_audio_plugin_client_LV2.cpp "${KX_LV2_BUNDLE}"
              INCLUDES "${CMAKE_BINARY_DIR}/lv2-defines" "${KX_SDK_DIR}/LV2_SDK" "${KX_SDK_DIR}/LV2_SDK/lv2")
set(KX_LV2_MANIFEST_SOURCE "${KX_JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp")
add_executable(kx-lv2-manifest "${KX_LV2_MANIFEST_SOURCE}")
set_source_files_properties("${KX_LV2_MANIFEST_SOURCE}" PROPERTIES COMPILE_OPTIONS "-w")
target_link_libraries(kx-lv2-manifest PRIVATE ${CMAKE_DL_LIBS})
add_custom_command(TARGET kx_lv2 POST_BUILD
  COMMAND kx-lv2-manifest "$<TARGET_FILE:kx_lv2>"
  COMMAND "${CMAKE_COMMAND}" -DBUNDLE=${KX_LV2_BUNDLE} -DURI=${KX_LV2_URI}
          -P "${CMAKE_SOURCE_DIR}/cmake/Lv2Turtle.cmake"
  COMMENT "LV2 Turtle files"
  VERBATIM)

add_custom_target(kx_plugins ALL DEPENDS kx_vst3 kx_lv2)
