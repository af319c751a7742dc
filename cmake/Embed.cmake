# Turns a file into a C++ source holding its bytes:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=Symbol -P Embed.cmake
# defines `extern const char Symbol[]` (NUL-terminated) and `Symbol##Size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "#include <cstddef>\n"
  "extern const char ${NAME}[] = {${bytes} 0};\n"
  "extern const std::size_t ${NAME}Size = ${size};\n")
