/*
 * Checks FinishSvg by comparing whole output strings. The first test passes an empty title and no
 * lines, so that only the renumbering of ids and references shows. The second adds a title and two
 * placed lines, and expects the title right after the opening svg tag and the text in a group just
 * before the closing one.
 */
#include "mapping/render/SvgFinish.h"

#include <gtest/gtest.h>

namespace {

// Images and surfaces count separately, so image17 and surface23 both become 1. A reference with
// no matching id, image9, still takes the next number, and clip3 stays as it is.
TEST(SvgFinish, NumbersOfTheProcessBecomeNumbersOfTheDocument) {
  const struct {
    std::string svg, finished;
  } cases[] = {
      // Numbered in the order they first appear, each name on its own.
      {"<svg a=\"1\"><image id=\"image17\"/><g id=\"surface23\"><use xlink:href=\"#image17\"/>"
       "<use xlink:href=\"#image9\"/><g clip-path=\"url(#clip3)\" id=\"surface24\"/></g></svg>",
       "<svg a=\"1\"><image id=\"image1\"/><g id=\"surface1\"><use xlink:href=\"#image1\"/>"
       "<use xlink:href=\"#image2\"/><g clip-path=\"url(#clip3)\" id=\"surface2\"/></g></svg>"},
      // Names numbered by the document, words that only begin alike, and
      // the same words outside an id or a reference stay.
      {"<svg><symbol id=\"glyph0-1\"/><g id=\"surfaces\"/><g id=\"surface7x\"/>"
       "<desc>surface7 image3</desc></svg>",
       "<svg><symbol id=\"glyph0-1\"/><g id=\"surfaces\"/><g id=\"surface7x\"/>"
       "<desc>surface7 image3</desc></svg>"},
  };
  for (const auto& c : cases) EXPECT_EQ(FinishSvg(c.svg, "", {}), c.finished) << c.svg;
}

TEST(SvgFinish, TitleAndTextLayer) {
  PlacedLine plain{"a < b & \"c\"", {10, 20}, 0, 0, 0, 40.5, 9, false, false};
  // Expected at y 93.25, the 90 of its point plus 3.25, while the rotation stays centred on the
  // point itself, 30 90.
  PlacedLine turned{"Elevation (ft)", {30, 90}, 90, -20, 3.25, 40, 8, true, true};
  EXPECT_EQ(FinishSvg("<?xml version=\"1.0\"?>\n<svg width=\"2pt\">\n<g id=\"surface5\">\n</g>\n"
                      "</svg>\n",
                      "Profiles & <sections>", {plain, turned}),
            "<?xml version=\"1.0\"?>\n<svg width=\"2pt\">\n"
            "<title>Profiles &amp; &lt;sections&gt;</title>\n<g id=\"surface1\">\n</g>\n"
            "<g font-family=\"DejaVu Sans\" fill=\"#000000\" fill-opacity=\"0\" "
            "xml:space=\"preserve\">\n"
            "<text x=\"10\" y=\"20\" font-size=\"9\" textLength=\"40.5\" "
            "lengthAdjust=\"spacingAndGlyphs\">a &lt; b &amp; &quot;c&quot;</text>\n"
            "<text x=\"10\" y=\"93.25\" transform=\"rotate(-90 30 90)\" font-size=\"8\" "
            "font-weight=\"bold\" font-style=\"oblique\" textLength=\"40\" "
            "lengthAdjust=\"spacingAndGlyphs\">Elevation (ft)</text>\n"
            "</g>\n</svg>\n");
}

}  // namespace
