# Writes OUTPUT, a C++ source defining ts::FUNCTION() as the text of INPUT,
# so that a data file travels inside the program. Run with cmake -P.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
file(WRITE "${OUTPUT}.tmp"
  "// Made from ${NAME} at build time; do not edit.\n"
  "#include <string_view>\n\nnamespace ts {\nnamespace {\n"
  "const char Text[] = {\n${body}0};\n}  // namespace\n\n"
  "std::string_view ${FUNCTION}() { return {Text, ${bytes}}; }\n\n}  // namespace ts\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
