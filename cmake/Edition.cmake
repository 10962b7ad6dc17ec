# The editions: each is a folder of tandrel/ holding its description and engine factory
# (Edition.cpp), the one definition of kx::describePlugin() its programs are made of (Plugin.cpp)
# and its face's page files. From one call of kx_add_edition() come its page folder and resource
# table, its stand-alone application, and its VST3 and LV2 bundles in the folders hosts search:
#
#   build/plugins/vst3/<NAME>.vst3/Contents/x86_64-linux/<NAME>.so, Contents/Resources/moduleinfo.json
#   build/plugins/lv2/<NAME>.lv2/<NAME>.so, manifest.ttl, dsp.ttl, ui.ttl
#
# Only what names the edition is compiled per edition: its own sources, its resource table and the
# framework's wrappers (their settings are the edition's names and codes). The framework's modules,
# the shell and the board are compiled once for all of them.

set(KX_PLUGINS_DIR "${CMAKE_BINARY_DIR}/plugins")
set(KX_SDK_DIR "${KX_JUCE_MODULES_DIR}/juce_audio_processors/format_types")

# What every program of ours tells the framework about itself; each edition adds its names and
# codes, each wrapper its formats and the maker it shows.
set(KX_PRODUCT_DEFINES
  JucePlugin_Build_VST=0 JucePlugin_Build_AU=0 JucePlugin_Build_AUv3=0 JucePlugin_Build_AAX=0
  JucePlugin_Build_Unity=0 JucePlugin_Build_RTAS=0 JucePlugin_Enable_IAA=0 JucePlugin_Enable_ARA=0
  JucePlugin_Desc="Stereo modulation effects board"
  JucePlugin_ManufacturerWebsite="" JucePlugin_ManufacturerEmail=""
  JucePlugin_IsSynth=0 JucePlugin_WantsMidiInput=0 JucePlugin_ProducesMidiOutput=0
  JucePlugin_IsMidiEffect=0 JucePlugin_EditorRequiresKeyboardFocus=0
  # kx::ShellProcessor::maxStateSize, which the framework's wrappers cannot see: they refuse a
  # larger state before reading it (tools/juce-patches/plugin-state-size-bounded.patch).
  JucePlugin_MaxStateSize=${KX_MAX_STATE_SIZE})

# The stand-alone applications' entry point is ours (Shared/vst3/standalone/KxAppMain.cpp): it
# starts the web view's child process and quits on termination signals.
set(KX_STANDALONE_SOURCE "${KX_JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_Standalone.cpp")
set_source_files_properties("${KX_STANDALONE_SOURCE}" PROPERTIES COMPILE_OPTIONS "-w")
file(GLOB KX_APP_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Shared/vst3/standalone/*.cpp")
add_library(kx_app_main OBJECT ${KX_APP_SOURCES})
target_link_libraries(kx_app_main PUBLIC juce_modules PRIVATE kx_warnings)

# The helpers that write what hosts read before loading a library: the VST3 module description and
# the LV2 Turtle files. The framework's own, for every edition.
set(_kx_vst3_manifest_source "${KX_JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3ManifestHelper.cpp")
add_executable(kx-vst3-manifest "${_kx_vst3_manifest_source}")
set_source_files_properties("${_kx_vst3_manifest_source}" PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(kx-vst3-manifest SYSTEM PRIVATE "${KX_JUCE_MODULES_DIR}" "${KX_SDK_DIR}/VST3_SDK")
target_compile_features(kx-vst3-manifest PRIVATE cxx_std_20)
target_link_libraries(kx-vst3-manifest PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
set(_kx_lv2_manifest_source "${KX_JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp")
add_executable(kx-lv2-manifest "${_kx_lv2_manifest_source}")
set_source_files_properties("${_kx_lv2_manifest_source}" PROPERTIES COMPILE_OPTIONS "-w")
target_link_libraries(kx-lv2-manifest PRIVATE ${CMAKE_DL_LIBS})
# The LV2 wrapper includes a header that JUCE's own CMake would write; the settings it would hold
# are on the command line already.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/lv2-defines/JuceLV2Defines.h"
     CONTENT "// The LV2 settings are compile definitions (cmake/Edition.cmake).\n#pragma once\n")

add_custom_target(kx_plugins ALL)

# kx_add_edition(KEY
#   DIR folder  NAMESPACE name-of-its-resource-table  NAME "product name"  VERSION x.y.z
#   APP program-name  APP_CODE 0x...  PLUGIN_CODE 0x...  LV2_URI uri)
# Defines, for KEY: the libraries tandrel_<KEY>_edition (the description, with its page) and
# tandrel_<KEY> (that and kx::describePlugin()), the application APP, the targets kx_<KEY>_vst3
# and kx_<KEY>_lv2, and in the caller KX_<KEY>_VST3_BUNDLE, KX_<KEY>_LV2_BUNDLE, KX_<KEY>_LV2_URI and
# KX_WEB_PAGE_DIR_<KEY>. The codes and the URI are what hosts and saved projects know the edition
# by: they may never change.
function(kx_add_edition key)
  cmake_parse_arguments(arg "" "DIR;NAMESPACE;NAME;VERSION;APP;APP_CODE;PLUGIN_CODE;LV2_URI" "" ${ARGN})
  set(dir "${CMAKE_SOURCE_DIR}/${arg_DIR}")

  # The face and its table.
  kx_add_page_folder(${key} "${dir}")
  kx_add_resource_table(tandrel_${key}_resources ${arg_NAMESPACE} "${KX_WEB_PAGE_DIR_${key}}" ${KX_WEB_PAGE_FILES_${key}})

  # The description; and kx::describePlugin(), an object library so that the shell's reference to
  # it resolves whatever the link order, and each program links exactly one edition's.
  add_library(tandrel_${key}_edition STATIC "${dir}/Edition.cpp")
  target_link_libraries(tandrel_${key}_edition PUBLIC tandrel_board tandrel_${key}_resources PRIVATE kx_warnings)
  add_library(tandrel_${key} OBJECT "${dir}/Plugin.cpp")
  target_link_libraries(tandrel_${key} PUBLIC tandrel_${key}_edition PRIVATE kx_warnings)

  # Version code: 0xMMmmpp, as the framework's wrappers want it.
  string(REPLACE "." ";" parts "${arg_VERSION}")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  math(EXPR version_code "(${major} << 16) | (${minor} << 8) | ${patch}" OUTPUT_FORMAT HEXADECIMAL)
  set(edition_defines ${KX_PRODUCT_DEFINES}
    JucePlugin_Name="${arg_NAME}" JucePlugin_Version=${arg_VERSION} JucePlugin_VersionCode=${version_code}
    JucePlugin_VersionString="${arg_VERSION}")

  # The stand-alone application.
  add_executable(${arg_APP} "${KX_STANDALONE_SOURCE}")
  target_compile_definitions(${arg_APP} PRIVATE ${edition_defines}
    JucePlugin_Build_Standalone=1 JucePlugin_Build_VST3=0 JucePlugin_Build_LV2=0
    JucePlugin_Manufacturer="Lumenor" JucePlugin_ManufacturerCode=0x4c756d6e JucePlugin_PluginCode=${arg_APP_CODE}
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=0 JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
  target_link_libraries(${arg_APP} PRIVATE kx_app_main tandrel_${key} kx_warnings)

  # The plug-ins: what the hosts show, and the identities they keep. The codes make the VST3 class
  # ID and the URI is the LV2 plug-in's name.
  set(vst3_bundle "${KX_PLUGINS_DIR}/vst3/${arg_NAME}.vst3")
  set(lv2_bundle "${KX_PLUGINS_DIR}/lv2/${arg_NAME}.lv2")
  set(plugin_defines ${edition_defines}
    JucePlugin_Build_Standalone=0 JucePlugin_Build_VST3=1 JucePlugin_Build_LV2=1
    JucePlugin_Manufacturer="Kexon Audio" JucePlugin_ManufacturerCode=0x4b786f6e JucePlugin_PluginCode=${arg_PLUGIN_CODE}
    JucePlugin_VSTUniqueID=JucePlugin_PluginCode JucePlugin_VSTCategory=kPlugCategEffect
    JucePlugin_Vst3Category="Fx|Modulation" JucePlugin_Vst3ComponentFlags=0
    JucePlugin_VSTNumMidiInputs=16 JucePlugin_VSTNumMidiOutputs=16
    JucePlugin_LV2URI="${arg_LV2_URI}"
    JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1)

  kx_add_plugin_format(kx_${key}_vst3 juce_audio_plugin_client_VST3.cpp "${vst3_bundle}/Contents/x86_64-linux"
                       "${arg_NAME}" "${plugin_defines}" ${key} "${KX_SDK_DIR}/VST3_SDK")
  add_custom_command(TARGET kx_${key}_vst3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${vst3_bundle}/Contents/Resources"
    COMMAND kx-vst3-manifest -create -version "${arg_VERSION}" -path "${vst3_bundle}"
            -output "${vst3_bundle}/Contents/Resources/moduleinfo.json"
    COMMENT "VST3 module description of ${arg_NAME}"
    VERBATIM)

  # LV2, with the Turtle files the framework writes from the built library, completed with what
  # the framework leaves out (cmake/Lv2Turtle.cmake).
  kx_add_plugin_format(kx_${key}_lv2 juce_audio_plugin_client_LV2.cpp "${lv2_bundle}"
                       "${arg_NAME}" "${plugin_defines}" ${key}
                       "${CMAKE_BINARY_DIR}/lv2-defines" "${KX_SDK_DIR}/LV2_SDK" "${KX_SDK_DIR}/LV2_SDK/lv2")
  add_custom_command(TARGET kx_${key}_lv2 POST_BUILD
    COMMAND kx-lv2-manifest "$<TARGET_FILE:kx_${key}_lv2>"
    COMMAND "${CMAKE_COMMAND}" -DBUNDLE=${lv2_bundle} -DURI=${arg_LV2_URI}
            -P "${CMAKE_SOURCE_DIR}/cmake/Lv2Turtle.cmake"
    COMMENT "LV2 Turtle files of ${arg_NAME}"
    VERBATIM)

  add_dependencies(kx_plugins kx_${key}_vst3 kx_${key}_lv2)
  set(KX_${key}_VST3_BUNDLE "${vst3_bundle}" PARENT_SCOPE)
  set(KX_${key}_LV2_BUNDLE "${lv2_bundle}" PARENT_SCOPE)
  set(KX_${key}_LV2_URI "${arg_LV2_URI}" PARENT_SCOPE)
  set(KX_WEB_PAGE_DIR_${key} "${KX_WEB_PAGE_DIR_${key}}" PARENT_SCOPE)
endfunction()

# kx_add_plugin_format(TARGET WRAPPER LIBRARY_DIR NAME DEFINES EDITION [INCLUDES dir...])
# One format's shared library of one edition: the framework's wrapper for it around our code.
function(kx_add_plugin_format target wrapper library_dir name defines edition)
  set(source "${KX_JUCE_MODULES_DIR}/juce_audio_plugin_client/${wrapper}")
  set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS "-w")
  # The same wrapper source in two editions: each its own object, with its own settings.
  add_library(${target} MODULE "${source}")
  target_include_directories(${target} SYSTEM PRIVATE ${ARGN})
  target_compile_definitions(${target} PRIVATE ${defines})
  target_link_libraries(${target} PRIVATE tandrel_${edition})
  # Every symbol resolved at link time; the hidden visibility leaves only the entry points.
  # Not in the checked builds: there the sanitizers' runtime lives in the program that loads us.
  if(NOT KX_SANITIZE AND NOT KX_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${name}" LIBRARY_OUTPUT_DIRECTORY "${library_dir}")
endfunction()
