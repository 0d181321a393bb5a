# Link-time optimisation for optimised GCC builds (the plug-in, the tools, the tests and the
# benchmarks alike, so every consumer of the signal libraries links the same way). The engine
# runs a dozen small stages per sample, each in its own file; inlining them into one another
# saves about a sixth of the per-sample cost. Sanitizer and fuzzing builds stay as they are.
option(SARNET_LTO "Link-time optimisation in optimised builds" ON)
if(SARNET_LTO AND NOT SARNET_SANITIZE AND NOT SARNET_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT sarnet_ipo_ok OUTPUT sarnet_ipo_why LANGUAGES C CXX)
  if(sarnet_ipo_ok)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(STATUS "Link-time optimisation not available: ${sarnet_ipo_why}")
  endif()
endif()
