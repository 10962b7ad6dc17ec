# An edition's resource table (KxWeb for the Lite): every file of its page folder
# (cmake/WebPage.cmake) as a constant byte array inside the program, with the list of resource
# names, the list of file names and the two lookups, in a namespace of the table's own name, so
# that a program may hold both editions' tables. Nothing of the page is read from disk at run time.
#
# Included from the root CMakeLists.txt it defines kx_add_resource_table(). Run as a script
# (cmake -DDIR=<page folder> -DOUT=<folder> -DNS=<name> -P WebResources.cmake) it writes NS.h and
# NS.cpp into OUT, touching them only when their text changes.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.22)
  # "kx-host.js" -> kxhost_js: "." and " " become "_", anything else outside [A-Za-z0-9_] goes.
  function(kx_resource_name file out)
    string(REGEX REPLACE "[. ]" "_" name "${file}")
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")
    if(NOT name MATCHES "^[A-Za-z_]")
      message(FATAL_ERROR "Page file \"${file}\" gives the resource name \"${name}\", which is no C++ name.")
    endif()
    set(${out} "${name}" PARENT_SCOPE)
  endfunction()

  # hash = hash * 31 + byte, over the name's bytes, in wrapping 32-bit arithmetic.
  function(kx_resource_hash name out)
    string(HEX "${name}" hex)
    string(REGEX MATCHALL ".." bytes "${hex}")
    set(hash 0)
    foreach(byte IN LISTS bytes)
      math(EXPR hash "(${hash} * 31 + 0x${byte}) & 0xffffffff")
    endforeach()
    set(${out} "${hash}" PARENT_SCOPE)
  endfunction()

  file(GLOB files LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
  list(SORT files COMPARE STRING CASE SENSITIVE)   # byte order of the file names
  if(NOT files)
    message(FATAL_ERROR "The page folder ${DIR} holds no file.")
  endif()

  set(arrays "")
  set(pointers "")
  set(declarations "")
  set(names "")
  set(filenames "")
  set(entries "")
  set(cases "")
  set(seen_names "")
  set(seen_hashes "")
  set(index 0)
  string(REPEAT "0x..," 16 row)   # sixteen bytes to a line

  foreach(file IN LISTS files)
    kx_resource_name("${file}" name)
    kx_resource_hash("${name}" hash)
    if(name IN_LIST seen_names)
      message(FATAL_ERROR "Two page files give the resource name ${name}; rename one of them.")
    endif()
    if(hash IN_LIST seen_hashes)
      message(FATAL_ERROR "The resource name ${name} has the hash of another one; rename its file.")
    endif()
    list(APPEND seen_names "${name}")
    list(APPEND seen_hashes "${hash}")

    file(SIZE "${DIR}/${file}" size)
    file(READ "${DIR}/${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
    if(size EQUAL 0)
      set(bytes "0")   # an array cannot be empty; the size says there is nothing
    endif()

    string(APPEND arrays "unsigned char const ${name}Bytes[] = {\n    ${bytes}\n};\n\n")
    string(APPEND pointers "char const* const ${name} = reinterpret_cast<char const*> (${name}Bytes);\n")
    string(APPEND declarations "extern char const* const ${name};\n")
    string(APPEND names "    \"${name}\",\n")
    string(APPEND filenames "    \"${file}\",\n")
    string(APPEND entries "    { ${name}Bytes, ${size} },\n")
    string(APPEND cases "        case ${hash}u: return ${index};\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(banner "// Generated from the page folder by cmake/WebResources.cmake; edits are overwritten.")

  set(header "${banner}
#pragma once

namespace ${NS}
{

// The page's files, byte for byte; getNamedResource gives their sizes.
${declarations}
constexpr int namedResourceListSize = ${index};

// Resource names in the byte order of their file names, and at the same index the file name
// (the page's URL of the file).
extern char const* namedResourceList[];
extern char const* originalFilenames[];

// The bytes of a resource and their number, or null and 0 for a name not in the table.
char const* getNamedResource (char const* resourceNameUTF8, int& dataSizeInBytes);

// The file name of a resource, or null for a name not in the table.
char const* getNamedResourceOriginalFilename (char const* resourceNameUTF8);

} // namespace ${NS}
")

  set(source "${banner}
#include \"${NS}.h\"

#include <cstring>

namespace ${NS}
{
namespace
{

${arrays}struct Entry
{
    unsigned char const* bytes;
    int size;
};

Entry const entries[] = {
${entries}};

// Each resource name has its own hash: the table's index for it, or -1.
int indexOfHash (unsigned int hash)
{
    switch (hash)
    {
${cases}        default: return -1;
    }
}

unsigned int hashOf (char const* name)
{
    unsigned int hash = 0;

    for (auto const* p = name; *p != 0; ++p)
        hash = hash * 31u + static_cast<unsigned char> (*p);

    return hash;
}

} // namespace

${pointers}
char const* namedResourceList[] = {
${names}};

char const* originalFilenames[] = {
${filenames}};

char const* getNamedResource (char const* resourceNameUTF8, int& dataSizeInBytes)
{
    dataSizeInBytes = 0;

    if (resourceNameUTF8 == nullptr)
        return nullptr;

    // The hash picks the entry; the name itself must match too, so that an unknown name that
    // happens to share a hash finds nothing.
    auto const index = indexOfHash (hashOf (resourceNameUTF8));

    if (index < 0 || std::strcmp (resourceNameUTF8, namedResourceList[index]) != 0)
        return nullptr;

    dataSizeInBytes = entries[index].size;
    return reinterpret_cast<char const*> (entries[index].bytes);
}

char const* getNamedResourceOriginalFilename (char const* resourceNameUTF8)
{
    if (resourceNameUTF8 == nullptr)
        return nullptr;

    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp (resourceNameUTF8, namedResourceList[i]) == 0)
            return originalFilenames[i];

    return nullptr;
}

} // namespace ${NS}
")

  file(MAKE_DIRECTORY "${OUT}")
  foreach(part IN ITEMS h cpp)
    set(text "${header}")
    if(part STREQUAL "cpp")
      set(text "${source}")
    endif()
    file(WRITE "${OUT}/${NS}.${part}.new" "${text}")
    file(COPY_FILE "${OUT}/${NS}.${part}.new" "${OUT}/${NS}.${part}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUT}/${NS}.${part}.new")
  endforeach()
  return()
endif()

# kx_add_resource_table(TARGET NAMESPACE PAGE_DIR FILES...)
# The static library TARGET: the page folder's table, header <NAMESPACE.h>. Regenerated when a page
# file changes; unchanged text leaves the table untouched, so nothing recompiles.
function(kx_add_resource_table target ns page_dir)
  set(out "${CMAKE_BINARY_DIR}/resource-tables/${ns}")
  add_custom_command(OUTPUT "${out}/${ns}.h" "${out}/${ns}.cpp"
    COMMAND "${CMAKE_COMMAND}" -DDIR=${page_dir} -DOUT=${out} -DNS=${ns}
            -P "${CMAKE_SOURCE_DIR}/cmake/WebResources.cmake"
    DEPENDS ${ARGN} "${CMAKE_SOURCE_DIR}/cmake/WebResources.cmake"
    COMMENT "Resource table ${ns}"
    VERBATIM)
  add_library(${target} STATIC "${out}/${ns}.cpp")
  target_include_directories(${target} PUBLIC "${out}")
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
