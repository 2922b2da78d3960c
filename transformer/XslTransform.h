// One XSLT transformation: a source document by a stylesheet document, run
// once, giving either a document or text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quillcore/QuillCore.h"

class XmlDocument;

struct TransformResult {
  // True when the output method is xml and the output is a well-formed
  // document: one element at the top and no text beside it.
  bool is_document = false;
  // The output as xsl:output asks for it (encoding, indent, declaration):
  // what saving a document writes, and the result text of any other output.
  std::string output;
  // The result text, without a copy: a document's output without its final
  // line end, any other output whole.
  std::string_view Text() const {
    std::string_view text = output;
    if (is_document && !text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
  }
};

// Transforms `source` by `stylesheet` with the top-level `parameters`, in the
// current JobScope (script elements of the stylesheet and its modules are
// noted there). The stylesheet's tree becomes part of the compiled
// stylesheet, so `stylesheet` is empty afterwards; the source's tree is freed
// as soon as the result is complete (before it is serialised), so `source` is
// empty afterwards too. What the stylesheet says (xsl:message, "FILE line N:
// xsl:message: TEXT") and the libraries' warnings that the job survives go to
// `notes`, also when the job fails. Throws RunTimeError (numbers above)
// naming the file and line the libraries give.
TransformResult Transform(XmlDocument& source, XmlDocument& stylesheet,
                          const std::vector<QuillParameter>& parameters,
                          std::vector<std::string>& notes);
