# Writes the header through which the framework carries the plug-ins' web view helper program
# (Shared/vst3/plugin/KxWebViewHelper.cpp) inside the plug-in, which starts it from a file in memory
# when an editor opens in a host.
#   cmake -DIN=<helper program> -DOUT=<header> -P EmbedHelper.cmake
# The header is touched only when the program's bytes change, so nothing recompiles needlessly.
cmake_minimum_required(VERSION 3.22)

file(SIZE "${IN}" size)
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 row)   # sixteen bytes to a line
string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")

file(WRITE "${OUT}.new" "// Generated from the web view helper program by cmake/EmbedHelper.cmake; edits are overwritten.
#pragma once

namespace LinuxSubprocessHelperBinaryData
{

static unsigned char const juce_linux_subprocess_helper[] = {
    ${bytes}
};

constexpr unsigned int juce_linux_subprocess_helperSize = ${size};

} // namespace LinuxSubprocessHelperBinaryData
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
