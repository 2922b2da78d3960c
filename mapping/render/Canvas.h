// A drawing surface for plots, map sheets and previews: pages of a size in
// points, drawn with lines, fills, markers, raster images and text, and
// written as PDF (any number of pages, fonts embedded, with an outline of
// bookmarks), SVG or PNG (one page each; PNG at a given resolution), or kept
// as pixels (Raster).
//
// The one library of vadrel-map over cairo (vector and raster surfaces) and
// pango (text layout through fontconfig and HarfBuzz): any Unicode text is
// shaped and set in DejaVu Sans, found by its family name, so that a page
// comes out the same on every machine that has the font (Debian's
// fonts-dejavu-core); a machine without it is told so rather than given
// another font. Hinting is off, so text keeps its shape and width at every
// resolution, and PNG pages are laid out as their PDF.
//
// The same drawing gives the same bytes: PDF pages carry no creation date,
// SVG no identifiers that depend on what the process drew before. cairo
// writes the glyphs of SVG text as outlines (the same look in every viewer,
// no font needed); each text is also kept in the SVG as an invisible <text>
// element over its glyphs, so that it can be searched, selected and read.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/render/Paint.h"

enum class CanvasFormat { kPdf, kSvg, kPng };

// "pdf", "svg", "png" (the file extension, without its dot).
const char* CanvasExtension(CanvasFormat format);
// The format of an extension ("PDF", "svg"), if it is one of them.
std::optional<CanvasFormat> CanvasFormatNamed(std::string_view name);

// What a document says of itself: PDF metadata, the SVG's <title>.
struct DocumentInfo {
  std::string title;
  std::string creator;  // the program that drew it
};

// Measures text as the canvas sets it, for laying out before drawing.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual TextSize Measure(std::string_view text, const TextStyle& style) const = 0;
};

// A TextMeasure without a page: sets text as every canvas does. Throws
// MapError when DejaVu Sans is not installed.
std::unique_ptr<TextMeasure> MakeTextMeasure();

class Canvas : public TextMeasure {
 public:
  // Gets the document's bytes, in order, as they are made. It may throw;
  // the drawing then fails with what it threw.
  using Sink = std::function<void(std::string_view bytes)>;

  // A document in `format` written to `sink`; `png_dpi`: pixels per inch
  // of a PNG page. Throws MapError when DejaVu Sans is not installed.
  Canvas(CanvasFormat format, Sink sink, DocumentInfo info = {}, double png_dpi = 150);
  // A canvas not finished writes nothing more.
  ~Canvas() override;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  CanvasFormat Format() const;

  // Starts a page of `size`, painted `background` (none: transparent, as a
  // PDF page is white anyway). REQUIRES: no page open; for SVG and PNG, no
  // page before. Throws what the sink threw.
  void BeginPage(PageSize size, std::optional<Colour> background = Colour::Hex(0xffffff));
  // Ends the page: a PNG is written then. Throws MapError when drawing
  // failed, or what the sink threw.
  void EndPage();
  // Ends the open page if any and writes the rest of the document. Throws as
  // EndPage; a document without a page is refused (MapError).
  void Finish();

  // PDF: an entry of the document's outline that opens the current page,
  // under the last entry of level `level` - 1 (0: at the top). Other formats
  // have no outline. REQUIRES: a page open.
  void Bookmark(const std::string& title, int level = 0);

  // Drawing on the open page (REQUIRES: one). Points that are not finite
  // are left out: a polyline breaks there, a ring goes on without them.
  void Polyline(std::span<const PagePoint> points, const LineStyle& style);
  // Rings filled together (even-odd: a ring inside another is a hole),
  // then each outlined when `outline` is given.
  void Polygon(std::span<const std::vector<PagePoint>> rings, const Fill& fill,
               const LineStyle* outline = nullptr);
  void Polygon(std::span<const PagePoint> ring, const Fill& fill,
               const LineStyle* outline = nullptr);
  void Rectangle(const PageRect& rect, const Fill& fill, const LineStyle* outline = nullptr);
  // A marker `size` points across, centred on `at`.
  void Marker(PagePoint at, MarkerShape shape, double size, const Fill& fill,
              const LineStyle* outline = nullptr);
  // UTF-8 text (invalid sequences drawn as U+FFFD; line ends start new
  // lines), placed at `anchor` by style.halign and valign, turned by
  // style.angle about it.
  void Text(PagePoint anchor, std::string_view text, const TextStyle& style);
  // `image` stretched over `where`: smoothly, or with sharp pixels (classes,
  // colour tables) when not `smooth`. REQUIRES: its pixels are width x
  // height x 4 bytes.
  void Image(const RgbaImage& image, const PageRect& where, bool smooth = true);
  // The same raster on many pages (a map book's shaded relief): `key`
  // names it, the first `image` given for a key is the one drawn each time,
  // and a PDF holds it once.
  void SharedImage(const std::string& key, const RgbaImage& image, const PageRect& where,
                   bool smooth = true);
  // Drawing until the matching PopClip shows only inside `rect` (and the
  // clips pushed before), or inside `ring`.
  void PushClip(const PageRect& rect);
  void PushClip(std::span<const PagePoint> ring);
  void PopClip();

  TextSize Measure(std::string_view text, const TextStyle& style) const override;

  // One page of `size` drawn by `draw` at `dpi` pixels per inch and kept
  // as pixels instead of written, for a caller that encodes the picture
  // itself (the previews: GDAL compresses them on the publishing thread).
  // An opaque `background` gives opaque pixels. Throws as EndPage.
  static RgbaImage Raster(PageSize size, double dpi, std::optional<Colour> background,
                          const std::function<void(Canvas&)>& draw);

  struct State;

 private:
  std::unique_ptr<State> state_;
};
