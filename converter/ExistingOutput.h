// What an existing file at the output name may be, for the converter to
// replace it: only one of its own documents, so that a slip on the command
// line ("Vadrel *.sdf" gives the second export as the output) never destroys
// a file.
#pragma once

#include <string>

// The first bytes of every document the converter writes.
inline constexpr char kDocumentStart[] = "<?xml version=\"1.0\"?>\r\n<RIZ2ARO>";

// True when the converter may write its document to `name`: nothing is there
// (or a dangling link), it is no regular file (a device or a pipe, written
// directly), it is empty, or it starts as the converter's documents start
// (also with LF line ends, as a checkout may have turned them). Only the
// first bytes are read.
bool MayReplaceWithDocument(const std::string& name);

// Throws FileAlreadyExists (58) naming `name` when MayReplaceWithDocument is
// false; the message says how to convert several files.
void RefuseToReplaceForeignFile(const std::string& name);
