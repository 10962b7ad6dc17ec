# Completes the dsp.ttl that the framework's LV2 helper has just written:
# - the plug-in's class, so that hosts list it with the chorus and modulation effects (the
#   framework writes only lv2:Plugin);
# - no maker's home page or mail address when there is none: the framework writes them empty
#   ("<>"), which a Turtle reader takes for the address of the file itself.
#   cmake -DTTL=<dsp.ttl> -DURI=<plug-in URI> -P Lv2Turtle.cmake
cmake_minimum_required(VERSION 3.22)

file(READ "${TTL}" text)
if(NOT text MATCHES "@prefix lv2: +<http://lv2plug.in/ns/lv2core#>")
  message(FATAL_ERROR "${TTL} does not declare the lv2 prefix; the framework's Turtle has changed.")
endif()
string(REGEX REPLACE "\n[ \t]*foaf:(homepage|mbox) <> ;" "" text "${text}")
string(APPEND text "\n<${URI}>\n\ta lv2:ChorusPlugin , lv2:ModulatorPlugin .\n")
file(WRITE "${TTL}" "${text}")
