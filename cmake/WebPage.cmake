# An edition's page folder: every page file of Shared/web/ (the series'), of tandrel/ (the board's
# glue in the preview) and of the edition's own folder, the preview's engine modules
# (cmake/PreviewModule.cmake) and the fonts from node_modules, side by side in
# ${CMAKE_BINARY_DIR}/web/<edition>/ as the edition's resource table serves them.
#
# Included from the root CMakeLists.txt it defines kx_add_page_folder(). Run as a script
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

include(cmake/PreviewModule.cmake)

# kx_add_page_folder(KEY FACE_DIR)
# The target kx_web_page_<KEY> makes the folder ${CMAKE_BINARY_DIR}/web/<KEY>; sets, in the caller,
# KX_WEB_PAGE_DIR_<KEY> (the folder) and KX_WEB_PAGE_FILES_<KEY> (its files).
function(kx_add_page_folder key face_dir)
  set(page_dir "${CMAKE_BINARY_DIR}/web/${key}")
  file(GLOB page_sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/Shared/web/*.html" "${CMAKE_SOURCE_DIR}/Shared/web/*.js" "${CMAKE_SOURCE_DIR}/Shared/web/*.css"
    "${CMAKE_SOURCE_DIR}/tandrel/*.js"
    "${face_dir}/*.html" "${face_dir}/*.js" "${face_dir}/*.css" "${face_dir}/*.json")
  list(APPEND page_sources ${KX_PREVIEW_MODULE_FILES})

  set(outputs)
  set(names)
  foreach(src IN LISTS page_sources)
    get_filename_component(name "${src}" NAME)
    if(name IN_LIST names)
      message(FATAL_ERROR "Two page files of ${key} are named ${name}: the page serves files by name.")
    endif()
    list(APPEND names "${name}")
    set(dst "${page_dir}/${name}")
    add_custom_command(OUTPUT "${dst}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${src}" "${dst}"
      DEPENDS "${src}"
      COMMENT "Page file ${key}/${name}"
      VERBATIM)
    list(APPEND outputs "${dst}")
  endforeach()

  # The fonts, and the removal of files that are no longer page files, are redone when the pinned
  # npm packages or the list of page files change (the list is part of the command, so the build
  # tool sees it change); a build with nothing changed does nothing here.
  set(fonts "${page_dir}/Italiana-n400.woff2" "${page_dir}/Montserrat-n400.woff2"
            "${page_dir}/Montserrat-n500.woff2" "${page_dir}/Montserrat-n600.woff2")
  string(REPLACE ";" "," names "${names}")
  add_custom_command(OUTPUT ${fonts}
    COMMAND "${CMAKE_COMMAND}" -DSRC=${CMAKE_SOURCE_DIR} -DDST=${page_dir}
            -DPAGE_FILES=${names} -P "${CMAKE_SOURCE_DIR}/cmake/WebPage.cmake"
    DEPENDS "${CMAKE_SOURCE_DIR}/package-lock.json" "${CMAKE_SOURCE_DIR}/cmake/WebPage.cmake"
    COMMENT "Page folder ${page_dir}"
    VERBATIM)
  add_custom_target(kx_web_page_${key} ALL DEPENDS ${outputs} ${fonts})
  set(KX_WEB_PAGE_DIR_${key} "${page_dir}" PARENT_SCOPE)
  set(KX_WEB_PAGE_FILES_${key} ${outputs} ${fonts} PARENT_SCOPE)
endfunction()
