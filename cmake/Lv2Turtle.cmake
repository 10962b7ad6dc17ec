# Completes the Turtle files that the framework's LV2 helper has just written next to the library:
# - the plug-in's class, so that hosts list it with the chorus and modulation effects (the
#   framework writes only lv2:Plugin);
# - no maker's home page or mail address when there is none: the framework writes them empty
#   ("<>"), which a Turtle reader takes for the address of the file itself;
# - no preset without a name: the framework makes one of each of the processor's programs, and
#   an edition without presets has a single program, its default, which is no preset to choose
#   (its port values and program index go with it).
#   cmake -DBUNDLE=<bundle folder> -DURI=<plug-in URI> -P Lv2Turtle.cmake
cmake_minimum_required(VERSION 3.22)

set(dsp "${BUNDLE}/dsp.ttl")
file(READ "${dsp}" text)
if(NOT text MATCHES "@prefix lv2: +<http://lv2plug.in/ns/lv2core#>")
  message(FATAL_ERROR "${dsp} does not declare the lv2 prefix; the framework's Turtle has changed.")
endif()
string(REGEX REPLACE "\n[ \t]*foaf:(homepage|mbox) <> ;" "" text "${text}")
string(APPEND text "\n<${URI}>\n\ta lv2:ChorusPlugin , lv2:ModulatorPlugin .\n")
file(WRITE "${dsp}" "${text}")

set(manifest "${BUNDLE}/manifest.ttl")
file(READ "${manifest}" text)
string(REGEX REPLACE "<[^>\n]+>\n\ta pset:Preset ;\n[^\n]*\n\trdfs:label \"\" ;\n(\t[^s\n][^\n]*\n)*\tstate:state[^\n]*\n\n?" ""
       text "${text}")
file(WRITE "${manifest}" "${text}")
