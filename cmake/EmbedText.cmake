# Writes a C++ source whose function returns a file's bytes (cmake -P):
#   -DINPUT=<file> -DOUTPUT=<source.cpp> -DHEADER=<header to include> -DFUNCTION=<name>
# The bytes are written as numbers, so any text (quotes, backslashes, UTF-8)
# passes unchanged and no compiler's limit on string literals applies. The
# source is written only when its text changes.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
set(text "// Written by cmake/EmbedText.cmake from ${input_name} at build time; do not edit.
#include \"${HEADER}\"

namespace {

// The file's bytes and a 0 after them (so that an empty file is an array too).
const unsigned char kBytes[] = {
    ${bytes}0};

}  // namespace

std::string_view ${FUNCTION}() {
  return {reinterpret_cast<const char*>(kBytes), sizeof kBytes - 1};
}
")
include("${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake")
write_if_changed("${OUTPUT}" "${text}")
