# The preview's engine: the board's own C++ (the frame, the board and its effects, and the small C
# interface in tandrel/wasm/) compiled to WebAssembly by Debian's emscripten, which works offline.
# Built twice, with and without WebAssembly SIMD; the page runs the first where the browser
# validates a SIMD probe. Built once for both editions, whose faces play the same board; each
# edition's page folder (cmake/WebPage.cmake) takes a copy, so that its resource table carries them
# like every other page file.
#
# Included from cmake/WebPage.cmake: sets KX_PREVIEW_MODULE_NAMES (file names) and
# KX_PREVIEW_MODULE_FILES (the built modules).

find_program(KX_EMCC emcc)
if(NOT KX_EMCC)
  message(FATAL_ERROR "emcc is missing: tools/setup.sh installs Debian's emscripten")
endif()

file(GLOB _kx_module_sources CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/tandrel/*.cpp" "${CMAKE_SOURCE_DIR}/tandrel/dsp/*.cpp" "${CMAKE_SOURCE_DIR}/tandrel/wasm/*.cpp")
# What only the plug-in has: the host parameters, the engine interface, the edition.
list(FILTER _kx_module_sources EXCLUDE REGEX "/tandrel/(FxParams|Engine)\\.cpp$")
list(APPEND _kx_module_sources "${CMAKE_SOURCE_DIR}/Shared/vst3/KxFxFrame.cpp")
file(GLOB _kx_module_headers CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/tandrel/*.h" "${CMAKE_SOURCE_DIR}/tandrel/dsp/*.h" "${CMAKE_SOURCE_DIR}/tandrel/wasm/*.h"
  "${CMAKE_SOURCE_DIR}/Shared/vst3/*.h")

# Every function the C interface declares is exported.
file(READ "${CMAKE_SOURCE_DIR}/tandrel/wasm/BoardModule.h" _kx_module_interface)
string(REGEX MATCHALL "tandrel_[a-z_]+ ?\\(" _kx_module_calls "${_kx_module_interface}")
list(TRANSFORM _kx_module_calls REPLACE "^(tandrel_[a-z_]+) ?\\($" "_\\1")
list(REMOVE_DUPLICATES _kx_module_calls)
list(JOIN _kx_module_calls "," _kx_module_exports)

# -O3 and no exceptions, as the native build; no file system, no entry point, no JavaScript of
# emscripten's own: the page's worklet instantiates the module itself.
set(_kx_module_flags -O3 -DNDEBUG -std=c++20 -fno-exceptions -fno-rtti -I${CMAKE_SOURCE_DIR}
    --no-entry -sSTANDALONE_WASM -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_FUNCTIONS=${_kx_module_exports})

set(KX_PREVIEW_MODULE_NAMES tandrel-board.wasm tandrel-board-simd.wasm)
set(KX_PREVIEW_MODULE_FILES)
foreach(_variant IN ITEMS scalar simd)
  if(_variant STREQUAL "simd")
    set(_name tandrel-board-simd.wasm)
    set(_extra -msimd128)
  else()
    set(_name tandrel-board.wasm)
    set(_extra)
  endif()
  set(_out "${CMAKE_BINARY_DIR}/preview-modules/${_name}")
  add_custom_command(OUTPUT "${_out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/preview-modules"
    COMMAND "${KX_EMCC}" ${_kx_module_flags} ${_extra} ${_kx_module_sources} -o "${_out}"
    DEPENDS ${_kx_module_sources} ${_kx_module_headers} "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "The preview's engine ${_name}"
    VERBATIM)
  list(APPEND KX_PREVIEW_MODULE_FILES "${_out}")
endforeach()
