// A document read without its external DTD (the default: DTDs are not read)
// loses what that DTD would have given: entity text, default attributes, IDs.
// This finds out whether a document relied on any of it, so that the loss is
// an error and never silent.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "transformer/XmlErrors.h"

// The name of the external DTD that `doc` references (its system identifier,
// else its public one), or the empty text when it references none.
std::string ExternalDtdName(xmlDocPtr doc);

// Why `doc` (read from the file `name` without its external DTD) is not
// complete: the first entity in `undeclared` (entities the parser met without
// a declaration), else the first element that lacks a default attribute or
// carries an ID attribute that the DTD declares, when the DTD is a local file
// that can be read. Empty when nothing is lost. The DTD is only looked at,
// never applied; its own external parts are not read.
std::string LossWithoutExternalDtd(xmlDocPtr doc, const std::string& name,
                                   const std::vector<XmlErrorCollector::EntityUse>& undeclared);
