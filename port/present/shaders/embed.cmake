# Writes the compiled shaders as C++ byte arrays (run with cmake -P).
function(embed_array name file text out_var)
  file(READ ${file} _hex HEX)
  string(LENGTH "${_hex}" _len)
  math(EXPR _size "${_len} / 2")
  if(text)
    # Metal text is passed as a string: keep a terminating zero beside it.
    string(APPEND _hex "00")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " _bytes "${_bytes}")
  set(${out_var}
    "${${out_var}}extern const unsigned char ${name}[] = {\n    ${_bytes}\n};\nextern const size_t ${name}_size = ${_size};\n\n"
    PARENT_SCOPE)
endfunction()

set(_body "// Made by the build from port/present/shaders; do not edit.\n#include <cstddef>\n\nnamespace port {\n\n")
embed_array(k_present_vert_spirv ${VERT_SPIRV} FALSE _body)
embed_array(k_present_frag_spirv ${FRAG_SPIRV} FALSE _body)
embed_array(k_present_vert_msl ${VERT_MSL} TRUE _body)
embed_array(k_present_frag_msl ${FRAG_MSL} TRUE _body)
string(APPEND _body "}  // namespace port\n")
file(WRITE ${OUT} "${_body}")
