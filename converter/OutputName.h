// The output name that Vadrel and its window derive from an export file name.
#pragma once

#include <string>

// `input_name` less its last three characters, followed by "xml"
// ("river.sdf" -> "river.xml", "data.gis" -> "data.xml"). Characters are
// counted, not bytes, so a UTF-8 sequence is never split. Throws
// InvalidProcedureCall for a name of fewer than three characters.
std::string DeriveOutputName(const std::string& input_name);
