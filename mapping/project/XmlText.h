// Text as an XML 1.0 document in UTF-8 can hold it. XML has no way to write
// some characters at all, not even as references: the control characters
// below U+0020 but tab, line feed and carriage return, U+FFFE and U+FFFF,
// and bytes that are not UTF-8. A project names its files in its XML, and
// QGIS reads those names back as UTF-8 text, so a file whose name holds such
// a byte cannot be named by a project; a text that is only shown (a title, a
// band's description) is shown with those bytes escaped instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why a project cannot name the file `name`: "holds the control character
// \x01" or "is not UTF-8 text (the byte \xE9)". Tab, line feed, carriage
// return and DEL, which XML holds (the first three turned into spaces or
// other line ends when read from an attribute), are refused too: no path of
// a layer holds them. Nothing when the name can be written as it is.
std::optional<std::string> FileNameProblem(std::string_view name);

// `text` with every byte XML cannot hold written "\xNN" (so "a\x01b"): the
// text as it is when it has none.
std::string XmlShown(std::string_view text);

// `text` for a message: every control character (tab and line ends too) and
// every byte that is not UTF-8 text written "\xNN", the rest as it is.
std::string EscapedForMessage(std::string_view text);
