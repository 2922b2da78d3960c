// The input of vadrel-map: a RIZ2ARO document written by Vadrel, or a GIS
// export file converted on the fly by the converter library (no temporary
// file), both read as a stream into a RiverModelSink. They are told apart by
// their first bytes: a document starts with "<" (after blanks).
#pragma once

#include <functional>
#include <string>

#include "mapping/input/RiverModel.h"

class Warnings;

// Told the share (0..1) of the input read so far.
using ReadProgress = std::function<void(double fraction)>;

// The name by which EXPORT "-" (standard input) is named in messages.
inline constexpr const char* kStandardInputName = "standard input";

// Reads `path` ("-": standard input) into `sink`; a named pipe is waited on
// until its writer comes, with a word on stderr. For an export file, lines in
// the model and in messages are the export file's lines, and vertices short
// of fields, or with fields that say NULL, are read with those values
// missing (the converter's VertexFields::kMissingAsEmpty). Coordinates beyond
// any map are counted and, when `warnings` is given, warned about once.
// Throws MapError ("FILE:LINE: ...") for malformed content and for a file
// that is neither an export nor a document (a GeoPackage, say), RunTimeError
// when a file cannot be read, and passes on what the sink throws.
// `progress`, when given, is told the share of the input read as the reading
// goes, rising, and 1 at the end; only for a regular file (standard input
// redirected from one too), whose size is known: a pipe is not measured.
void ReadExport(const std::string& path, RiverModelSink& sink, Warnings* warnings = nullptr,
                const ReadProgress& progress = {});
