#pragma once

// Whether this program is a checked build (AddressSanitizer or ThreadSanitizer), and how much
// longer than a release build it may take over work whose time a test bounds: the checks make
// every allocation and memory access several times dearer, and teardown is all of those.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
  #define KX_CHECKED_BUILD 1
#elif defined (__has_feature)
  #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
    #define KX_CHECKED_BUILD 1
  #endif
#endif

namespace checkedBuild
{

#if KX_CHECKED_BUILD
constexpr bool active = true;
constexpr int slowdown = 5;
#else
constexpr bool active = false;
constexpr int slowdown = 1;
#endif

} // namespace checkedBuild
