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

set(KX_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)

set(_juce_sources)
set(_juce_available)
foreach(module IN LISTS KX_JUCE_MODULES)
  file(GLOB _module_sources CONFIGURE_DEPENDS
       "${KX_JUCE_MODULES_DIR}/${module}/*.cpp" "${KX_JUCE_MODULES_DIR}/${module}/*.c")
  list(APPEND _juce_sources ${_module_sources})
  list(APPEND _juce_available "JUCE_MODULE_AVAILABLE_${module}=1")
endforeach()

find_package(PkgConfig REQUIRED)
# Debian strips the copies of zlib, libpng, libjpeg and FLAC that JUCE bundles; the system ones serve.
pkg_check_modules(KX_JUCE_SYSTEM REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac alsa freetype2 fontconfig)
# The web view is loaded at run time; its headers are needed to compile gui_extra, never to link.
pkg_check_modules(KX_JUCE_WEBVIEW REQUIRED webkit2gtk-4.1 gtk+-3.0)
find_package(Threads REQUIRED)

add_library(juce_modules STATIC ${_juce_sources})
target_compile_features(juce_modules PUBLIC cxx_std_20)
target_include_directories(juce_modules SYSTEM PUBLIC "${KX_JUCE_MODULES_DIR}")
target_include_directories(juce_modules SYSTEM PRIVATE ${KX_JUCE_WEBVIEW_INCLUDE_DIRS})
target_compile_definitions(juce_modules PUBLIC
  ${_juce_available}
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=1
  JUCE_USE_FLAC=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_USE_OGGVORBIS=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_ARA=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
target_link_libraries(juce_modules PUBLIC PkgConfig::KX_JUCE_SYSTEM Threads::Threads ${CMAKE_DL_LIBS})
# Third-party code inside JUCE is not ours to warn about.
target_compile_options(juce_modules PRIVATE -w)
