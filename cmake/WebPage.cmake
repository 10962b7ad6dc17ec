# The face's page folder: every page file of Shared/web/ and tandrel/, the preview's engine
# (cmake/PreviewModule.cmake) and the fonts from node_modules, side by side in
# ${CMAKE_BINARY_DIR}/web/ as the resource table serves them.
#
# Included from the root CMakeLists.txt it defines the target kx_web_page. Run as a script
# (cmake -DSRC=... -DDST=... -DPAGE_FILES=a.js,b.css -P WebPage.cmake) it copies the fonts,
# failing with a clear message when `npm ci` has not been run, and removes from the folder any
# file that is no longer a page file.

set(_kx_italiana "node_modules/@fontsource/italiana/files/italiana-latin-400-normal.woff2")
set(_kx_montserrat "node_modules/@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2")

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.22)
  foreach(_font IN ITEMS "${_kx_italiana}" "${_kx_montserrat}")
    if(NOT EXISTS "${SRC}/${_font}")
      message(FATAL_ERROR "The page's fonts are missing (${_font}): run `npm ci` in ${SRC} first.")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${DST}")
  file(COPY_FILE "${SRC}/${_kx_italiana}" "${DST}/Italiana-n400.woff2" ONLY_IF_DIFFERENT)
  # One variable font serves all three weights; the page names it once per weight.
  foreach(_weight IN ITEMS 400 500 600)
    file(COPY_FILE "${SRC}/${_kx_montserrat}" "${DST}/Montserrat-n${_weight}.woff2" ONLY_IF_DIFFERENT)
  endforeach()
  # The program embeds whatever the folder holds: a page file renamed or removed must go.
  string(REPLACE "," ";" _keep "${PAGE_FILES}")
  list(APPEND _keep Italiana-n400.woff2 Montserrat-n400.woff2 Montserrat-n500.woff2 Montserrat-n600.woff2)
  file(GLOB _present LIST_DIRECTORIES false RELATIVE "${DST}" "${DST}/*")
  foreach(_file IN LISTS _present)
    if(NOT _file IN_LIST _keep)
      file(REMOVE "${DST}/${_file}")
    endif()
  endforeach()
  return()
endif()

set(KX_WEB_PAGE_DIR "${CMAKE_BINARY_DIR}/web")

file(GLOB KX_WEB_PAGE_SOURCES CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/Shared/web/*.html" "${CMAKE_SOURCE_DIR}/Shared/web/*.js" "${CMAKE_SOURCE_DIR}/Shared/web/*.css"
  "${CMAKE_SOURCE_DIR}/tandrel/*.html" "${CMAKE_SOURCE_DIR}/tandrel/*.js" "${CMAKE_SOURCE_DIR}/tandrel/*.css")

set(_kx_web_outputs)
set(_kx_web_names)
foreach(_src IN LISTS KX_WEB_PAGE_SOURCES)
  get_filename_component(_name "${_src}" NAME)
  list(APPEND _kx_web_names "${_name}")
  set(_dst "${KX_WEB_PAGE_DIR}/${_name}")
  add_custom_command(OUTPUT "${_dst}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${_src}" "${_dst}"
    DEPENDS "${_src}"
    COMMENT "Page file ${_name}"
    VERBATIM)
  list(APPEND _kx_web_outputs "${_dst}")
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/PreviewModule.cmake")
list(APPEND _kx_web_names ${KX_PREVIEW_MODULE_NAMES})
list(APPEND _kx_web_outputs ${KX_PREVIEW_MODULE_FILES})

# The fonts, and the removal of files that are no longer page files, are redone when the pinned
# npm packages or the list of page files change (the list is part of the command, so the build
# tool sees it change); a build with nothing changed does nothing here.
set(_kx_web_fonts "${KX_WEB_PAGE_DIR}/Italiana-n400.woff2" "${KX_WEB_PAGE_DIR}/Montserrat-n400.woff2"
                  "${KX_WEB_PAGE_DIR}/Montserrat-n500.woff2" "${KX_WEB_PAGE_DIR}/Montserrat-n600.woff2")
string(REPLACE ";" "," _kx_web_names "${_kx_web_names}")
add_custom_command(OUTPUT ${_kx_web_fonts}
  COMMAND "${CMAKE_COMMAND}" -DSRC=${CMAKE_SOURCE_DIR} -DDST=${KX_WEB_PAGE_DIR}
          -DPAGE_FILES=${_kx_web_names} -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS "${CMAKE_SOURCE_DIR}/package-lock.json" "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Page folder ${KX_WEB_PAGE_DIR}"
  VERBATIM)
set(KX_WEB_PAGE_FILES ${_kx_web_outputs} ${_kx_web_fonts})
add_custom_target(kx_web_page ALL DEPENDS ${KX_WEB_PAGE_FILES})
