# Platform choice happens here, not in #ifdefs spread through the code: each platform helper
# has one source file per system, and CMake picks it.
if(WIN32)
  set(SARNET_PLATFORM windows)
else()
  set(SARNET_PLATFORM posix)
endif()
