// The last touches to the SVG that cairo writes, on its text:
// - cairo names a page's group and its images after a counter of the whole
//   process ("surface12", "image7"), so the same drawing would differ with
//   what the process drew before it: they are numbered again, in the order
//   they first appear;
// - the document's title goes in a <title> element;
// - cairo draws text as glyph outlines; each line drawn is added as an
//   invisible <text> element over its glyphs (DejaVu Sans at its size and
//   weight, stretched to its width), so that the text can be searched,
//   selected and read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mapping/render/Paint.h"

// One line of a drawn text, as an SVG <text> element places it: moved to
// `anchor` and turned by `angle` (degrees counter-clockwise), then its
// baseline starts at (x, y) and runs `width` points.
struct PlacedLine {
  std::string text;
  PagePoint anchor;
  double angle = 0;
  double x = 0, y = 0, width = 0;
  double size = 0;
  bool bold = false, italic = false;
};

std::string FinishSvg(std::string_view svg, const std::string& title,
                      const std::vector<PlacedLine>& lines);

// `text` with &, <, > and " escaped, as XML text and attribute values take it.
std::string XmlEscaped(std::string_view text);
