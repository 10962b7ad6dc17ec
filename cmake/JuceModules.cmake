# JUCE 8's modules, compiled once and shared by both editions' applications and plug-ins, the tools
# and the tests; only the plug-in formats' module is compiled a second time, with the formats'
# hosts in, for the test host that loads our plug-ins. The module sources come from Debian's
# `juce-modules-source-data` (tools/fetch-juce.sh).
#
# JUCE's own CMake helpers call `juceaide`, which cannot run here, so the modules are compiled
# directly: every root-level .cpp/.c file of each module used, with the settings that JUCE's CMake
# would otherwise write into a generated header passed as compile definitions instead (which also
# lets ccache share the objects between build trees).

set(KX_JUCE_DIR "${CMAKE_SOURCE_DIR}/build/_deps/juce" CACHE PATH "Where tools/fetch-juce.sh unpacked JUCE")
set(KX_JUCE_MODULES_DIR "${KX_JUCE_DIR}/usr/share/juce/modules")
if(NOT EXISTS "${KX_JUCE_MODULES_DIR}/juce_core/juce_core.h")
  message(FATAL_ERROR "JUCE modules not found in ${KX_JUCE_MODULES_DIR}: run tools/fetch-juce.sh first")
endif()
file(READ "${KX_JUCE_DIR}/.version" KX_JUCE_VERSION)
string(STRIP "${KX_JUCE_VERSION}" KX_JUCE_VERSION)
message(STATUS "JUCE modules: Debian juce-modules-source-data ${KX_JUCE_VERSION}")

find_package(PkgConfig REQUIRED)
# Debian strips the copies of zlib, libpng, libjpeg and FLAC that JUCE bundles; the system ones serve.
pkg_check_modules(KX_JUCE_SYSTEM REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac alsa freetype2 fontconfig)
# The web view is loaded at run time; its headers are needed to compile gui_extra, never to link.
pkg_check_modules(KX_JUCE_WEBVIEW REQUIRED webkit2gtk-4.1 gtk+-3.0)
find_package(Threads REQUIRED)

# Every object of ours and of the framework is made as a plug-in needs it, so that one build of each
# serves the applications, the tools and the tests too: position-independent; exporting nothing but
# the formats' entry points (two plug-ins built on the framework in one host must not bind to each
# other's copies); and without "unique" symbols (GCC gives some of the standard library's inline
# objects that kind, and the system's loader never unloads a library that has one bound).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

# Inside a host the framework cannot run the web view in a copy of the host, so it runs it in a
# helper program that the plug-in carries and starts from memory when an editor opens
# (JUCE_USE_EXTERNAL_TEMPORARY_SUBPROCESS). The framework's web view is compiled once with it: an
# application still runs its web view in a copy of itself.
include(cmake/WebViewHelper.cmake)

# kx_add_juce_modules(TARGET [HOSTING] MODULES module... [LINK library...])
# A static library of the given modules with the settings every build of ours shares; HOSTING adds
# the VST3 and LV2 hosts (to juce_audio_processors, the only module they change).
function(kx_add_juce_modules target)
  cmake_parse_arguments(arg "HOSTING" "" "MODULES;LINK" ${ARGN})
  set(hosting 0)
  if(arg_HOSTING)
    set(hosting 1)
  endif()
  set(sources)
  set(available)
  foreach(module IN LISTS arg_MODULES)
    file(GLOB module_sources CONFIGURE_DEPENDS
         "${KX_JUCE_MODULES_DIR}/${module}/*.cpp" "${KX_JUCE_MODULES_DIR}/${module}/*.c")
    list(APPEND sources ${module_sources})
    list(APPEND available "JUCE_MODULE_AVAILABLE_${module}=1")
  endforeach()

  add_library(${target} STATIC ${sources})
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target} SYSTEM PUBLIC "${KX_JUCE_MODULES_DIR}")
  target_include_directories(${target} SYSTEM PRIVATE ${KX_JUCE_WEBVIEW_INCLUDE_DIRS} "${KX_HELPER_HEADER_DIR}")
  target_compile_definitions(${target} PUBLIC
    ${available}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=1
    JUCE_USE_EXTERNAL_TEMPORARY_SUBPROCESS=1
    JUCE_USE_FLAC=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
  # The hosts' settings belong to the one module they change, and to what includes it.
  if("juce_audio_processors" IN_LIST arg_MODULES)
    target_compile_definitions(${target} PUBLIC JUCE_PLUGINHOST_VST3=${hosting} JUCE_PLUGINHOST_LV2=${hosting}
                                                JUCE_PLUGINHOST_LADSPA=0 JUCE_PLUGINHOST_ARA=0)
  endif()
  target_link_libraries(${target} PUBLIC ${arg_LINK} PkgConfig::KX_JUCE_SYSTEM Threads::Threads ${CMAKE_DL_LIBS})
  add_dependencies(${target} kx_webview_helper_header)
  # Third-party code inside JUCE is not ours to warn about.
  target_compile_options(${target} PRIVATE -w)
endfunction()

# Everything but the plug-in formats' module: what every program of ours is built on.
kx_add_juce_modules(juce_base
  MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
          juce_audio_basics juce_audio_devices juce_audio_formats)
# The products' plug-in formats (no hosts) and the stand-alone wrapper's utilities: with juce_base,
# the modules the applications, the plug-ins, the tools and the tests link.
kx_add_juce_modules(juce_modules MODULES juce_audio_processors juce_audio_utils LINK juce_base)
