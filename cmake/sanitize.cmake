# SARNET_SANITIZE builds everything with sanitizers: "address" (AddressSanitizer with
# UndefinedBehaviorSanitizer, any finding fatal) or "thread" (ThreadSanitizer).
set(SARNET_SANITIZE "" CACHE STRING "Sanitizers for the whole build: address (with undefined) or thread")
set_property(CACHE SARNET_SANITIZE PROPERTY STRINGS "" address thread)

if(SARNET_SANITIZE STREQUAL "address")
  set(SARNET_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(SARNET_SANITIZE STREQUAL "thread")
  set(SARNET_SANITIZER_FLAGS -fsanitize=thread)
elseif(NOT SARNET_SANITIZE STREQUAL "")
  message(FATAL_ERROR "SARNET_SANITIZE is \"${SARNET_SANITIZE}\"; use address, thread or nothing")
endif()

if(SARNET_SANITIZER_FLAGS)
  add_compile_options(${SARNET_SANITIZER_FLAGS})
  add_link_options(${SARNET_SANITIZER_FLAGS})
endif()

# The libFuzzer targets (clang only): every object carries the coverage the fuzzer steers by.
option(SARNET_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(SARNET_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
