// The input of vadrel-map: a RIZ2ARO document written by Vadrel, or a GIS
// export file converted on the fly by the converter library (no temporary
// file), both read as a stream into a RiverModelSink.
#pragma once

#include <string>

#include "mapping/input/RiverModel.h"

// True when the file at `path` is an XML document (its first non-blank
// character is "<"), false for an export file. Throws RunTimeError when it
// cannot be read.
bool IsXmlDocument(const std::string& path);

// Reads `path` into `sink`. For an export file, lines in the model and in
// messages are the export file's lines. Throws MapError ("FILE:LINE: ...")
// for malformed content, RunTimeError when a file cannot be read, and passes
// on what the sink throws.
void ReadExport(const std::string& path, RiverModelSink& sink);
