# Turns a file into a C++ byte array at build time, so the module carries it as data and reads
# no file at run time. Included, it defines sarnet_embed(); run with -P, it writes the source.
#   sarnet_embed(<target> <symbol> <file>)
# adds a generated source to <target> defining, in namespace embedded,
#   const unsigned char <symbol>[];  const std::size_t <symbol>_size;
set(SARNET_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${INPUT} bytes HEX)
  string(LENGTH "${bytes}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed: ${INPUT} is empty")
  endif()
  # Two hex digits per byte, 24 bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
  get_filename_component(name ${INPUT} NAME)
  file(WRITE ${OUTPUT}.tmp
    "// Generated at build time from ${name}; do not edit.\n"
    "#include <cstddef>\n\n"
    "namespace embedded {\n"
    "extern const unsigned char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}_size;\n"
    "alignas(16) const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
    "const std::size_t ${SYMBOL}_size = sizeof(${SYMBOL});\n"
    "}  // namespace embedded\n")
  file(RENAME ${OUTPUT}.tmp ${OUTPUT})
  return()
endif()

function(sarnet_embed target symbol input)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${SARNET_EMBED_SCRIPT}
    DEPENDS ${input} ${SARNET_EMBED_SCRIPT}
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
