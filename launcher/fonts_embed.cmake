# Writes OUT: the two font files REGULAR and SEMIBOLD as constant byte arrays
# with their sizes, for the launcher's blob().
function(embed var file out_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR size "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  set(${out_var} "extern const unsigned char ${var}[] = {\n${bytes}\n};\nextern const unsigned long long ${var}_size = ${size};\n" PARENT_SCOPE)
endfunction()
embed(k_font_regular ${REGULAR} regular)
embed(k_font_semibold ${SEMIBOLD} semibold)
file(WRITE ${OUT} "// Made at build time from the system's Inter font files.\n${regular}${semibold}")
