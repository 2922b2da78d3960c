// Process-wide set-up of libxml2 and libxslt for the transformer, done once
// before the first document is made.
#pragma once

#include <libxslt/security.h>

// Installs, once per process:
// - (with glibc) small freed blocks merged at once rather than kept in fast
//   bins, which a freed large tree would fill;
// - an external entity loader that refuses every external entity and DTD
//   (documents themselves are read by ParseLocalFile, not through it);
// - a document loader for stylesheet imports and includes and for document()
//   that opens only local files, reads them like every other document (with
//   the current job's settings) and notes script elements of imported
//   stylesheets, which are never run;
// - default security preferences that forbid network reads and writes, file
//   writes and folder creation by stylesheets;
// - the EXSLT functions, and the extension functions of the namespace
//   urn:schemas-microsoft-com:xslt (MsxslFunctions).
void EnsureXmlLayer();

// The security preferences to set on every transformation context.
xsltSecurityPrefsPtr TransformSecurityPrefs();
