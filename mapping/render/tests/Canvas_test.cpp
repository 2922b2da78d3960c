// The canvas as its readers see it: PNG pixels decoded again with cairo, the
// SVG parsed with libxml2, the PDF's objects as text (pdftotext and pdffonts
// read them in mapping/tests/plots_test.py).
#include "mapping/render/Canvas.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "mapping/core/MapError.h"
#include "mapping/tests/TestFolder.h"

namespace {

constexpr PageSize kSmall{200, 100};
// The dash and the accents lie outside ASCII, so each format's text encoding is exercised and not
// just plain bytes.
const char kFrench[] = "Crue centennale \u2013 Q100 (\u00e9t\u00e9)";

// Draws one page with the given callback and returns the whole document as a string. Finish is
// called before the return, so the string holds the complete output. The default of 72 dpi makes a
// point one pixel.
std::string Drawn(CanvasFormat format, const std::function<void(Canvas&)>& draw,
                  PageSize size = kSmall, double dpi = 72,
                  std::optional<Colour> background = Colour::Hex(0xffffff)) {
  std::string bytes;
  Canvas canvas(
      format, [&bytes](std::string_view b) { bytes.append(b); },
      {std::string("A page \u2013 \u00e9t\u00e9"), "canvas tests"}, dpi);
  canvas.BeginPage(size, background);
  draw(canvas);
  canvas.Finish();
  return bytes;
}

// A 2 x 2 raster: red, green / blue, white half transparent.
RgbaImage Quadrants() {
  // Rows run from the top and each group of four is one pixel, so the last one, white with opacity
  // 128, is the bottom right.
  return {2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}};
}

// A little of everything the canvas draws.
void Sampler(Canvas& canvas) {
  LineStyle line;
  line.colour = Colour::Hex(0x0072b2);
  line.width = 1.5;
  line.dashes = {4, 2};
  const double nan = std::nan("");
  // The NaN point lies between two pairs of valid ones, so the line is drawn with a gap in its
  // data.
  const PagePoint broken[] = {{10, 90}, {40, 60}, {nan, nan}, {60, 60}, {90, 90}};
  canvas.Polyline(broken, line);
  // The second ring lies wholly inside the first, which makes this a polygon of more than one
  // ring.
  const std::vector<std::vector<PagePoint>> rings = {{{100, 10}, {190, 10}, {190, 90}, {100, 90}},
                                                     {{130, 40}, {160, 40}, {160, 60}, {130, 60}}};
  canvas.Polygon(
      rings,
      Fill::Gradient({{0, Colour::Hex(0xffffcc)}, {1, Colour::Hex(0x253494)}}, {100, 0}, {190, 0}),
      &line);
  canvas.Marker({20, 20}, MarkerShape::kTriangle, 8, Fill::Solid(Colour::Hex(0x4d4d4d)));
  canvas.Image(Quadrants(), {40, 10, 20, 20}, false);
  TextStyle text;
  text.size = 9;
  text.angle = 30;
  canvas.Text({20, 50}, kFrench, text);
}

// A decoded page. Its rows are packed without padding, so pixel (x, y) is at y * width + x. A
// failed decoding leaves it 0 by 0 with no pixels, and At does not check its arguments, so tests
// compare the size first.
struct Png {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied ARGB words, as cairo keeps them

  // Red, green, blue, alpha of the pixel, unpremultiplied.
  std::array<int, 4> At(int x, int y) const {
    const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    const int a = p >> 24;
    // Adding half the alpha rounds to nearest: a stored 64 at alpha 128 gives (64 * 255 + 64) /
    // 128 = 128. Alpha 0 has no colour to recover and would divide by zero, so it gives 0.
    auto un = [a](uint32_t c) { return a ? static_cast<int>((c * 255 + a / 2) / a) : 0; };
    return {un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), a};
  }
};

// Feeds the bytes to cairo's PNG reader through a callback that keeps its position in a local
// struct, then copies the pixels out row by row.
Png Decoded(const std::string& bytes) {
  struct Reader {
    const std::string& bytes;
    size_t at = 0;
  } reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // Asking for more than is left is reported as a read error, so a truncated PNG fails to
        // decode instead of reading past the string.
        if (r->at + length > r->bytes.size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes.data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Png png;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    png.width = cairo_image_surface_get_width(surface);
    png.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < png.height; ++y) {
      // The stride is in bytes and may exceed four times the width, so each row is found by the
      // stride and only its width is copied.
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      png.pixels.insert(png.pixels.end(), row, row + png.width);
    }
  }
  // Needed after a failure too: cairo then returns a surface in an error state, not null.
  cairo_surface_destroy(surface);
  return png;
}

// Counts overlapping matches as well, because the search resumes one character after each hit:
// "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Whether the PDF names a subset of the font `name`: "/BaseFont /ABCDEF+NAME".
bool HasSubset(const std::string& pdf, const std::string& name) {
  const std::string key = "/BaseFont /";
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const size_t start = at + key.size();
    const size_t end = pdf.find_first_of(" \n/>", start);
    const std::string font = pdf.substr(start, end - start);
    // The length is tested first, so that index 6 exists. For "ABCDEF+DejaVuSans" the plus is at 6
    // and the name starts at 7.
    const bool tagged =
        font.size() > 7 && font[6] == '+' && std::all_of(font.begin(), font.begin() + 6, ::isupper);
    // The whole rest must match, so asking for DejaVuSans is not satisfied by DejaVuSans-Bold.
    if (tagged && font.substr(7) == name) return true;
  }
  return false;
}

// The <text> elements of an SVG: their text and attributes.
struct SvgText {
  std::string text;
  std::map<std::string, std::string> attributes;
};

// Parses the SVG and collects its text elements in document order, which the tests rely on when
// they index them. The title goes to `title`, which is left untouched if there is none.
std::vector<SvgText> TextsOf(const std::string& svg, std::string* title) {
  std::vector<SvgText> texts;
  xmlDocPtr doc =
      xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "page.svg", nullptr, XML_PARSE_NONET);
  // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
  // here and the null case handled next.
  EXPECT_NE(doc, nullptr) << "the SVG is no well-formed XML";
  if (doc == nullptr) return texts;
  // A std::function, so that the lambda can call itself. It loops over siblings and recurses into
  // children, which visits the nodes in document order.
  std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
    for (xmlNodePtr n = node; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      const std::string name = reinterpret_cast<const char*>(n->name);
      if (name == "text" || name == "title") {
        // libxml2 returns an allocated copy that must go back through xmlFree. Entities are
        // already resolved in it, so "&lt;" comes back as "<".
        xmlChar* content = xmlNodeGetContent(n);
        std::string text = reinterpret_cast<const char*>(content);
        xmlFree(content);
        if (name == "title") {
          *title = text;
        } else {
          SvgText t{text, {}};
          for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
            xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
            t.attributes[reinterpret_cast<const char*>(a->name)] =
                reinterpret_cast<const char*>(value);
            xmlFree(value);
          }
          texts.push_back(t);
        }
      }
      walk(n->children);
    }
  };
  walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return texts;
}

// A missing attribute gives NaN, with which EXPECT_NEAR and the ordering checks fail, so its
// absence cannot pass for a value.
double Attribute(const SvgText& text, const std::string& name) {
  auto found = text.attributes.find(name);
  return found == text.attributes.end() ? std::nan("") : std::stod(found->second);
}

// Draws the same page twice per format, with other documents in between, and compares the bytes.
// After that it looks for the particular things that could vary: dates in the PDF and counted
// names in the SVG.
TEST(Canvas, TheSameDrawingGivesTheSameBytes) {
  for (CanvasFormat format : {CanvasFormat::kPdf, CanvasFormat::kSvg, CanvasFormat::kPng}) {
    SCOPED_TRACE(CanvasExtension(format));
    const std::string first = Drawn(format, Sampler);
    // Drawing in between moves cairo's counters of surfaces on.
    Drawn(CanvasFormat::kSvg, [](Canvas& c) { c.Image(Quadrants(), {0, 0, 10, 10}); });
    Drawn(CanvasFormat::kPdf, Sampler);
    const std::string second = Drawn(format, Sampler);
    // Guards against two outputs that agree only because both are empty or nearly so.
    EXPECT_GT(first.size(), 1000u);
    // Compared inside EXPECT_TRUE, a difference prints the short message and not both documents.
    EXPECT_TRUE(first == second) << "the second drawing differs";
  }
  const std::string pdf = Drawn(CanvasFormat::kPdf, Sampler);
  // Two drawings made within the same second could carry equal dates, so the comparison above
  // might not notice them.
  EXPECT_EQ(pdf.find("/CreationDate"), std::string::npos);
  EXPECT_EQ(pdf.find("/ModDate"), std::string::npos);
  const std::string svg = Drawn(CanvasFormat::kSvg, Sampler);
  // Many surfaces have been created by now, so a 1 here shows that the numbering starts afresh for
  // each document.
  EXPECT_NE(svg.find("<g id=\"surface1\">"), std::string::npos) << svg.substr(0, 400);
  EXPECT_NE(svg.find("<image id=\"image1\""), std::string::npos);
  // The reference must have been renumbered together with the id it points to.
  EXPECT_NE(svg.find("xlink:href=\"#image1\""), std::string::npos);
}

// Checks the pixel size of a page at several resolutions, then samples single pixels of a drawing
// at 144 dpi, and last a page with no background.
TEST(Canvas, PngPagesAtTheirResolution) {
  struct {
    double dpi;
    int width, height;
  } cases[] = {{72, 200, 100}, {144, 400, 200}, {150, 417, 209}, {300, 834, 417}};
  for (const auto& c : cases) {
    const Png png = Decoded(Drawn(
        CanvasFormat::kPng, [](Canvas&) {}, kSmall, c.dpi));
    EXPECT_EQ(png.width, c.width) << c.dpi;
    EXPECT_EQ(png.height, c.height) << c.dpi;
  }

  // At 144 dpi a point is two pixels.
  const Png png = Decoded(Drawn(
      CanvasFormat::kPng,
      [](Canvas& canvas) {
        canvas.Rectangle({10, 10, 40, 20}, Fill::Solid(Colour::Hex(0xd7301f)));
        // Covers pixels 200 to 280 across and 40 to 120 down, 40 by 40 for each raster pixel. The
        // samples at 220 or 260 and 60 or 100 hit the middle of each.
        canvas.Image(Quadrants(), {100, 20, 40, 40}, false);
        // The clip starts at y = 70 points, pixel 140, while the rectangle starts at 60, pixel
        // 120. Row 130 is therefore inside the rectangle but must stay white, and row 150 must be
        // black.
        canvas.PushClip(PageRect{0, 70, 200, 30});
        canvas.Rectangle({0, 60, 200, 40}, Fill::Solid(Colour::Hex(0x000000)));
        canvas.PopClip();
      },
      kSmall, 144));
  const struct {
    int x, y;
    std::array<int, 4> rgba;
  } pixels[] = {
      {60, 40, {0xd7, 0x30, 0x1f, 255}},  // the rectangle
      {5, 5, {255, 255, 255, 255}},       // the page
      {220, 60, {255, 0, 0, 255}},        // the raster's top left pixel
      {260, 60, {0, 255, 0, 255}},        // top right
      {220, 100, {0, 0, 255, 255}},       // bottom left
      {260, 100, {255, 255, 255, 255}},   // white half transparent, over white
      {10, 130, {255, 255, 255, 255}},    // above the clip
      {10, 150, {0, 0, 0, 255}},          // inside it
  };
  for (const auto& p : pixels) {
    EXPECT_EQ(png.At(p.x, p.y), p.rgba) << p.x << ", " << p.y;
  }
  // Without a background the untouched page must keep opacity 0, which a white fill would hide.
  const Png clear = Decoded(Drawn(
      CanvasFormat::kPng, [](Canvas&) {}, kSmall, 72, std::nullopt));
  EXPECT_EQ(clear.At(100, 50)[3], 0) << "a page without background is transparent";
}

// Compares the raster drawn in memory with the decoded PNG of the same drawing, once on white and
// once without a background.
TEST(Canvas, ARasterIsThePngPageAsPixels) {
  // Opaque: every pixel as the PNG page decodes it, in RGBA order.
  for (const std::optional<Colour>& background :
       {std::optional<Colour>(Colour::Hex(0xffffff)), std::optional<Colour>()}) {
    const RgbaImage raster = Canvas::Raster(kSmall, 144, background, Sampler);
    const Png png = Decoded(Drawn(CanvasFormat::kPng, Sampler, kSmall, 144, background));
    ASSERT_EQ(raster.width, png.width);
    ASSERT_EQ(raster.height, png.height);
    // Four bytes a pixel with no padding at the row ends, which the index below depends on.
    // Computing from size_t keeps the product out of int.
    ASSERT_EQ(raster.pixels.size(), size_t{4} * png.width * png.height);
    int differences = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const uint8_t* p = &raster.pixels[(static_cast<size_t>(y) * png.width + x) * 4];
        const std::array<int, 4> want = png.At(x, y);
        // Unpremultiplying rounds alike; a transparent pixel has no colour.
        const bool same =
            want[3] == 0 ? p[3] == 0 : std::array<int, 4>{p[0], p[1], p[2], p[3]} == want;
        // Counting gives one failure with a total, where a check per pixel could print up to 400 *
        // 200 = 80000 of them.
        differences += !same;
      }
    }
    EXPECT_EQ(differences, 0) << (background ? "opaque" : "transparent");
  }
}

// Writes three pages of different sizes with a bookmark each, then searches the PDF's text for the
// page boxes, the outline, the metadata and the fonts.
TEST(Canvas, PdfPagesOutlineMetadataAndFonts) {
  std::string pdf;
  {
    Canvas canvas(CanvasFormat::kPdf, [&pdf](std::string_view b) { pdf.append(b); },
                  {"Sections \u2013 \u00e9t\u00e9", "canvas tests"});
    const PageSize sizes[] = {kA4, kA4.Landscape(), kLetter};
    const char* marks[] = {"Premi\u00e8re", "Second", "Third"};
    for (int page = 0; page < 3; ++page) {
      canvas.BeginPage(sizes[page]);
      // Level 1 for the middle page puts its entry below the first page's; the other two are at
      // level 0.
      canvas.Bookmark(marks[page], page == 1 ? 1 : 0);
      TextStyle style;
      // Only the middle page is bold, so that the document needs two faces of the font.
      style.bold = page == 1;
      canvas.Text({72, 72}, kFrench, style);
      canvas.EndPage();
    }
    canvas.Finish();
  }
  std::vector<std::string> boxes;
  const std::string box = "/MediaBox [ 0 0 ";
  for (size_t at = pdf.find(box); at != std::string::npos; at = pdf.find(box, at + 1)) {
    // Read as strings, so the sizes are compared digit for digit as written. Forty characters are
    // enough for both numbers.
    std::istringstream numbers(pdf.substr(at + box.size(), 40));
    std::string width, height;
    numbers >> width >> height;
    boxes.push_back(width + " x " + height);
  }
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"595.2756 x 841.8898", "841.8898 x 595.2756", "612 x 792"}));
  // The space or newline after "/Page" keeps "/Type /Pages", the node of the page tree, out of the
  // count.
  EXPECT_EQ(Count(pdf, "/Type /Page ") + Count(pdf, "/Type /Page\n"), 3u);
  // Outline entries: "Second" under "Première", "Third" at the top.
  EXPECT_NE(pdf.find("/Type /Outlines"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (Second)\n   /Parent"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (Third)"), std::string::npos);
  // Each opens its page at the top.
  EXPECT_EQ(Count(pdf, "/XYZ 0 841.8898 0]"), 1u);
  // PDF measures y upwards from the bottom, so the top of a page is its height: 595.2756 for the
  // landscape A4.
  EXPECT_EQ(Count(pdf, "/XYZ 0 595.2756 0]"), 1u);
  EXPECT_EQ(Count(pdf, "/XYZ 0 792 0]"), 1u);
  // Texts beyond ASCII are UTF-16 (big-endian, with its mark): "Premi" ...
  EXPECT_NE(pdf.find("FEFF005000720065006D0069"), std::string::npos);
  EXPECT_NE(pdf.find("/Creator (canvas tests)"), std::string::npos);
  // Both faces, subsets embedded as TrueType programs.
  EXPECT_TRUE(HasSubset(pdf, "DejaVuSans"));
  EXPECT_TRUE(HasSubset(pdf, "DejaVuSans-Bold"));
  // "/FontFile2" is the key of an embedded TrueType program, one for each face at least.
  EXPECT_GE(Count(pdf, "/FontFile2"), 2u);
}

// Draws texts in various alignments and reads them back from the SVG's text elements. The
// positions are checked as numbers against each case's anchor, from the x, y and textLength
// attributes.
TEST(Canvas, SvgKeepsEachLineOfTextAsText) {
  const struct {
    PagePoint anchor;
    std::string text;
    HAlign halign;
    VAlign valign;
    double angle;
    double max_width = 0;
  } cases[] = {
      {{10, 20}, "a < b & \"c\"", HAlign::kLeft, VAlign::kBaseline, 0},
      {{100, 50}, kFrench, HAlign::kCentre, VAlign::kBaseline, 0},
      {{30, 90}, "Elevation (ft)", HAlign::kCentre, VAlign::kMiddle, 90},
      {{150, 70}, "one\ntwo", HAlign::kRight, VAlign::kTop, 0},
      {{10, 95}, "bad \xff byte, tab\there\x01", HAlign::kLeft, VAlign::kBottom, 0},
      {{120, 10}, "a reach name far too long for its room", HAlign::kCentre, VAlign::kTop, 0, 60},
  };
  const std::string svg = Drawn(CanvasFormat::kSvg, [&cases](Canvas& canvas) {
    for (const auto& c : cases) {
      TextStyle style;
      style.halign = c.halign;
      style.valign = c.valign;
      style.angle = c.angle;
      // Only the turned case is bold, so the weight can be checked on that one element.
      style.bold = c.angle != 0;
      style.max_width = c.max_width;
      canvas.Text(c.anchor, c.text, style);
    }
  });
  std::string title;
  const std::vector<SvgText> texts = TextsOf(svg, &title);
  EXPECT_EQ(title, "A page \u2013 \u00e9t\u00e9");
  std::vector<std::string> lines;
  for (const SvgText& t : texts) lines.push_back(t.text);
  // Six cases give seven lines, because "one\ntwo" is split. The byte 0xff comes back as U+FFFD,
  // the control character 0x01 is gone and the tab is kept.
  EXPECT_EQ(lines, (std::vector<std::string>{"a < b & \"c\"", kFrench, "Elevation (ft)", "one",
                                             "two", "bad \ufffd byte, tab\there",
                                             "a reach name far too long for its room"}));
  // Fatal, because the checks below index up to texts[6].
  ASSERT_EQ(texts.size(), 7u);
  // Left on the baseline: at the anchor; centred: its middle on the anchor.
  EXPECT_NEAR(Attribute(texts[0], "x"), 10, 0.01);
  EXPECT_NEAR(Attribute(texts[0], "y"), 20, 0.01);
  EXPECT_NEAR(Attribute(texts[1], "x") + Attribute(texts[1], "textLength") / 2, 100, 0.01);
  // Turned about its anchor, reading up; bold.
  EXPECT_EQ(texts[2].attributes.at("transform"), "rotate(-90 30 90)");
  EXPECT_EQ(texts[2].attributes.at("font-weight"), "bold");
  // The x attribute is the position before the rotation, so a turned text is centred on its anchor
  // by the same sum as a level one.
  EXPECT_NEAR(Attribute(texts[2], "x") + Attribute(texts[2], "textLength") / 2, 30, 0.01);
  // Right-aligned lines end at the anchor, the second below the first.
  EXPECT_NEAR(Attribute(texts[3], "x") + Attribute(texts[3], "textLength"), 150, 0.01);
  // The style's size is the default 10 points, so the next baseline must lie well over 8 points
  // lower.
  EXPECT_GT(Attribute(texts[4], "y"), Attribute(texts[3], "y") + 8);
  // A line cut short to its room keeps all its text, drawn in that room.
  EXPECT_LE(Attribute(texts[6], "textLength"), 60);
  EXPECT_NEAR(Attribute(texts[6], "x") + Attribute(texts[6], "textLength") / 2, 120, 0.01);
  // The glyphs themselves are cairo's outlines, the text over them unseen.
  EXPECT_GT(Count(svg, "<use xlink:href=\"#glyph"), 50u);
  EXPECT_NE(svg.find("fill-opacity=\"0\""), std::string::npos);
}

// Checks that text metrics grow in proportion to the size, that the separate measure and a canvas
// agree, and that a width limit cuts a text without wrapping it.
TEST(Canvas, TextKeepsItsShapeAtEverySize) {
  const std::unique_ptr<TextMeasure> measure = MakeTextMeasure();
  std::string unused;
  Canvas canvas(CanvasFormat::kPng, [&unused](std::string_view b) { unused.append(b); });
  for (const char* text : {"Elevation (ft)", kFrench, "10500"}) {
    TextStyle small, large, bold;
    large.size = 20;
    bold.bold = true;
    const TextSize at10 = measure->Measure(text, small);
    // Twice the size must give twice the width to within a thousandth of a point, which hinted or
    // rounded glyph positions would not.
    EXPECT_NEAR(measure->Measure(text, large).width, 2 * at10.width, 1e-3) << text;
    EXPECT_GT(measure->Measure(text, bold).width, at10.width) << text;
    // The canvas has no page yet, so measuring must work before BeginPage.
    EXPECT_DOUBLE_EQ(canvas.Measure(text, small).width, at10.width) << text;
    EXPECT_GT(at10.height, 10) << text;
    EXPECT_GT(at10.baseline, 7) << text;
    EXPECT_LT(at10.baseline, at10.height) << text;
  }
  TextStyle style;
  EXPECT_NEAR(measure->Measure("one\ntwo", style).height, 2 * measure->Measure("one", style).height,
              0.5);
  style.max_width = 50;
  EXPECT_LE(measure->Measure(kFrench, style).width, 50);
  EXPECT_GT(measure->Measure(kFrench, style).width, 40) << "cut short, not wrapped";
  // The height of a single line shows that the text was not wrapped into the 50 points.
  EXPECT_NEAR(measure->Measure(kFrench, style).height, measure->Measure("one", style).height, 0.5);
}

// Covers a sink that throws, a document without pages, a canvas destroyed before Finish and a
// second page in an SVG.
TEST(Canvas, FailuresAreThrownNotLost) {
  // A sink that fails (a full disk) fails the drawing with its error.
  for (CanvasFormat format : {CanvasFormat::kPdf, CanvasFormat::kSvg, CanvasFormat::kPng}) {
    size_t given = 0;
    try {
      Canvas canvas(format, [&given](std::string_view bytes) {
        // The total is kept over all calls and the sink throws once it passes 100 bytes, so the
        // failure can come in the middle of a document, during any canvas call or in Finish.
        if ((given += bytes.size()) > 100) throw MapError("out/plot: cannot write it: Disk full");
      });
      // A PDF gets three pages; the other formats get one, since a second BeginPage is an error
      // for an SVG.
      for (int page = 0; page < (format == CanvasFormat::kPdf ? 3 : 1); ++page) {
        canvas.BeginPage(kSmall);
        Sampler(canvas);
        canvas.EndPage();
      }
      canvas.Finish();
      // Reached only if no call threw, which means that the sink's error was lost.
      ADD_FAILURE() << CanvasExtension(format) << ": no failure";
    } catch (const MapError& error) {
      EXPECT_STREQ(error.what(), "out/plot: cannot write it: Disk full") << CanvasExtension(format);
    }
  }
  std::string bytes;
  {
    Canvas empty(CanvasFormat::kPdf, [&bytes](std::string_view b) { bytes.append(b); });
    try {
      empty.Finish();
      ADD_FAILURE() << "a document without pages";
    } catch (const MapError& error) {
      EXPECT_STREQ(error.what(), "cannot write a pdf document without pages");
    }
  }
  // A canvas given up on writes nothing more.
  {
    Canvas abandoned(CanvasFormat::kPdf, [&bytes](std::string_view b) { bytes.append(b); });
    abandoned.BeginPage(kSmall);
    Sampler(abandoned);
    abandoned.EndPage();
    // Drops whatever was written up to now. The canvas is destroyed at the closing brace after
    // this, so bytes found below could come only from its destructor.
    bytes.clear();
  }
  EXPECT_EQ(bytes, "");
  Canvas svg(CanvasFormat::kSvg, [](std::string_view) {});
  svg.BeginPage(kSmall);
  svg.EndPage();
  // A logic_error and not a MapError: the caller misused the canvas, whereas a sink's failure
  // comes from outside.
  EXPECT_THROW(svg.BeginPage(kSmall), std::logic_error) << "an SVG holds one page";
}

// What a flood preview is made of, drawn as a map sheet: shaded relief and
// the depth over it as rasters, lines of the model, a legend with a ramp, a
// scale bar, an arrow to north and a title. The PNG is kept in the test's
// folder to be looked at.
void MapSheet(Canvas& canvas) {
  constexpr int kSide = 120;
  RgbaImage relief{kSide, kSide, {}}, depth{kSide, kSide, {}};
  for (int row = 0; row < kSide; ++row) {
    for (int col = 0; col < kSide; ++col) {
      // A valley along the diagonal, lit from the north-west.
      const double across = (col - row) / double(kSide);
      // tanh stays between -1 and 1, so the shade stays between 0.15 and 0.95 and 255 times it
      // fits a byte.
      const double shade = 0.55 + 0.4 * std::tanh(4 * across);
      const auto grey = static_cast<uint8_t>(255 * shade);
      relief.pixels.insert(relief.pixels.end(), {grey, grey, grey, 255});
      // Up to 14 cells from the diagonal count as wet: 14 / 120 is 0.117, while 15 / 120 is 0.125.
      const bool wet = std::fabs(across) < 0.12;
      // The colour is the same everywhere and only the opacity differs, 160 or 0, so the relief
      // shows through dry cells unchanged.
      depth.pixels.insert(depth.pixels.end(), {33, 102, 172, static_cast<uint8_t>(wet ? 160 : 0)});
    }
  }
  const PageRect map{30, 60, 360, 360};
  canvas.Image(relief, map);
  // Drawn after the relief and into the same rectangle, so that it tints it. Each of the 120 cells
  // covers 3 points.
  canvas.Image(depth, map, false);
  LineStyle river{Colour::Hex(0x08306b), 1.5};
  const PagePoint centre[] = {{map.x, map.y}, {map.Right(), map.Bottom()}};
  canvas.Polyline(centre, river);
  LineStyle cut{Colour::Hex(0xd7301f), 0.8};
  // Five lines, at 0.1, 0.3, 0.5, 0.7 and 0.9 of the way down the diagonal. Each is centred on it
  // and rises 80 points over 80, so it crosses at a right angle.
  for (double t = 0.1; t < 1; t += 0.2) {
    const PagePoint a{map.x + t * map.width - 40, map.y + t * map.height + 40};
    const PagePoint line[] = {a, {a.x + 80, a.y - 80}};
    canvas.Polyline(line, cut);
  }
  TextStyle title;
  title.size = 14;
  title.bold = true;
  canvas.Text({30, 40}, kFrench, title);
  // The legend: a ramp from dry to deep, its ends labelled.
  const PageRect ramp{420, 80, 16, 200};
  // The gradient's line is vertical, so only y decides the colour: the dark end is at the top,
  // beside the label for the greatest depth.
  canvas.Rectangle(ramp,
                   Fill::Gradient({{0, Colour::Hex(0x08306b)}, {1, Colour::Hex(0xdeebf7)}},
                                  {0, ramp.y}, {0, ramp.Bottom()}),
                   &cut);
  TextStyle label;
  label.size = 8;
  label.valign = VAlign::kMiddle;
  canvas.Text({ramp.Right() + 4, ramp.y}, "2.4 m", label);
  canvas.Text({ramp.Right() + 4, ramp.Bottom()}, "0 m", label);
  // A scale bar of two segments, and the arrow to north.
  canvas.Rectangle({30, 440, 60, 6}, Fill::Solid(Colour::Hex(0x000000)));
  canvas.Rectangle({90, 440, 60, 6}, Fill::Solid(Colour::Hex(0xffffff)), &river);
  label.halign = HAlign::kCentre;
  canvas.Text({150, 455}, "500 m", label);
  // Tip, right foot, notch and left foot; the notch lies 8 points above the feet.
  const PagePoint arrow[] = {{430, 330}, {440, 360}, {430, 352}, {420, 360}};
  canvas.Polygon(arrow, Fill::Solid(Colour::Hex(0x000000)));
  canvas.Text({430, 322}, "N", label);
}

// Draws the sheet at 144 dpi, two pixels a point, which is why the sampled places are written as 2
// * points. The same sheet is then drawn as SVG to read its title back.
TEST(Canvas, APreviewDrawnAsAMapSheet) {
  constexpr PageSize kSheet{500, 480};
  const std::string png = Drawn(CanvasFormat::kPng, MapSheet, kSheet, 144);
  WriteFile(MakeTestFolder("map-sheet") + "/sheet.png", png);
  const Png sheet = Decoded(png);
  // Fatal, so that a PNG that failed to decode is not indexed below.
  ASSERT_EQ(sheet.width, 1000);
  const struct {
    int x, y;
    std::array<int, 4> rgba;
  } pixels[] = {
      {2 * 428, 2 * 82, {0x08, 0x31, 0x6c, 255}},   // the ramp's deep end
      {2 * 428, 2 * 278, {0xdd, 0xea, 0xf6, 255}},  // its dry end
      {2 * 60, 2 * 443, {0, 0, 0, 255}},            // the scale bar's black segment
      {2 * 120, 2 * 443, {255, 255, 255, 255}},     // its white one
  };
  for (const auto& p : pixels) {
    const std::array<int, 4> got = sheet.At(p.x, p.y);
    // The tolerance covers sampling inside the ramp: 2 of 200 points down is 1 percent along,
    // where red is about 8 + 0.01 * 214 = 10 and 8 is expected.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], p.rgba[k], 3) << p.x << ", " << p.y;
  }
  // Water over the valley's floor is bluer than the dry ground beside it.
  const std::array<int, 4> water = sheet.At(2 * 120, 2 * 150), dry = sheet.At(2 * 300, 2 * 150);
  EXPECT_GT(water[2] - water[0], dry[2] - dry[0] + 40);
  std::string title;
  const std::vector<SvgText> texts = TextsOf(Drawn(CanvasFormat::kSvg, MapSheet, kSheet), &title);
  ASSERT_FALSE(texts.empty());
  // The sheet's heading is the first text MapSheet draws, so it must be the first element.
  EXPECT_EQ(texts.front().text, kFrench);
}

}  // namespace
