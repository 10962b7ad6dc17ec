# JUCE 8's modules, compiled once as a static library shared by the application, the tools and
# the tests. The module sources come from Debian's `juce-modules-source-data` (tools/fetch-juce.sh).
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

# kx_add_juce_modules(TARGET [HOSTING] MODULES module... [DEFINITIONS setting...])
# A static library of the given modules with the settings every build of ours shares, plus the
# given ones; HOSTING adds the VST3 and LV2 hosts. Programs and plug-ins that need different
# settings get libraries of their own.
function(kx_add_juce_modules target)
  cmake_parse_arguments(arg "HOSTING" "" "MODULES;DEFINITIONS" ${ARGN})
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
  target_include_directories(${target} SYSTEM PRIVATE ${KX_JUCE_WEBVIEW_INCLUDE_DIRS})
  target_compile_definitions(${target} PUBLIC
    ${available}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=1
    JUCE_USE_FLAC=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_USE_OGGVORBIS=0
    JUCE_PLUGINHOST_VST3=${hosting}
    JUCE_PLUGINHOST_LV2=${hosting}
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_ARA=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    ${arg_DEFINITIONS}
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
  target_link_libraries(${target} PUBLIC PkgConfig::KX_JUCE_SYSTEM Threads::Threads ${CMAKE_DL_LIBS})
  # Third-party code inside JUCE is not ours to warn about.
  target_compile_options(${target} PRIVATE -w)
endfunction()

# The application's, the tools' and the tests' modules.
kx_add_juce_modules(juce_modules
  MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
          juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)
