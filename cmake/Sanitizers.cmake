# Checked builds. Included before anything is defined, so that every target, JUCE's modules among
# them, is compiled and linked with the same checks: a sanitizer sees through code only where all
# of it is instrumented alike.
#
#   -DKX_SANITIZE=address,undefined   AddressSanitizer and UndefinedBehaviorSanitizer
#   -DKX_SANITIZE=thread              ThreadSanitizer
#   -DKX_FUZZ=ON                      libFuzzer's coverage on every target, and the fuzz targets
#                                     of tests/fuzz (clang only; combine with address,undefined)

set(KX_SANITIZE "" CACHE STRING "Sanitizers for every target, as -fsanitize takes them (address,undefined or thread)")
option(KX_FUZZ "Build the libFuzzer targets and instrument every target for them (clang)" OFF)

if(KX_SANITIZE)
  # Frame pointers and line tables keep the reports readable (line tables only: full debug
  # information would slow the build for nothing a report shows). UBSan reports carry on, so that
  # a run decides with UBSAN_OPTIONS whether to stop at the first.
  add_compile_options(-fsanitize=${KX_SANITIZE} -fno-omit-frame-pointer
                      $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
  add_link_options(-fsanitize=${KX_SANITIZE})
  message(STATUS "Sanitizers on every target: ${KX_SANITIZE}")
endif()

if(KX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KX_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14")
  endif()
  # Coverage for the fuzzer's guidance everywhere; the fuzzer's own main is linked into the targets only.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
