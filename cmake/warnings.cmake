# Warnings as errors for the project's own code only; third-party headers come in as SYSTEM.
# Signal code also refuses silent float/double promotion and narrowing (all audio arithmetic is
# single precision); tests and tools, which measure in double on purpose, use the basic set.
function(sarnet_warnings target)
  cmake_parse_arguments(W "BASIC" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
  # GCC 12 reports false -Wrestrict hits inside std::string at -O2 (GCC bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(NOT W_BASIC)
    target_compile_options(${target} PRIVATE -Wconversion -Wno-sign-conversion -Wdouble-promotion)
  endif()
endfunction()

# Per-sample signal code never reads errno, so the maths functions need not set it: square
# roots become one instruction and the compiler may keep them in the vectorised loops.
function(sarnet_signal_code target)
  target_compile_options(${target} PRIVATE -fno-math-errno)
endfunction()
