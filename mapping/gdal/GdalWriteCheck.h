// Writes through GDAL that are checked. Several of GDAL's vector drivers
// (GeoJSON, CSV, LIBKML, GML) do not look at what their writes return: on a
// full disk they go on, close their files cut short and report success. A
// file given to GDAL under WriteCheckedPath() is written through a file system
// of this program's that passes every call on to the local files unchanged
// and keeps the first write, flush or close that failed; TakeWriteFailure()
// tells it once the driver has closed its files.
#pragma once

#include <string>

// `path` (a local file or folder) as GDAL opens it with its writes checked;
// the files a driver derives from it ("out.xsd" beside "out.gml", a layer's
// file in a folder) are checked as well.
std::string WriteCheckedPath(const std::string& path);

// The first write through WriteCheckedPath() to a file under `folder` (or
// `folder` itself) that failed: its errno (ENOSPC, EIO, ...), or 0 when none
// did. Forgets the failures under `folder`. Any thread may write meanwhile.
int TakeWriteFailure(const std::string& folder);
