# Warnings as errors for the project's own code only; third-party headers come in as SYSTEM.
# Signal code also refuses silent float/double promotion and narrowing (all audio arithmetic is
# single precision); tests and tools, which measure in double on purpose, use the basic set.
function(sarnet_warnings target)
  cmake_parse_arguments(W "BASIC" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
  if(NOT W_BASIC)
    target_compile_options(${target} PRIVATE -Wconversion -Wno-sign-conversion -Wdouble-promotion)
  endif()
endfunction()
