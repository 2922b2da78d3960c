// The manual page of vadrel-map (docs/man/vadrel-map.1.md, pandoc Markdown),
// built into the program at build time (cmake/EmbedText.cmake), so that
// --describe hands each command's section to a program that shows it.
#pragma once

#include <string_view>

std::string_view ManualText();
