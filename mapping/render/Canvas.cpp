/*
 * Draws pages with cairo and passes the finished bytes to the caller's sink. BeginPage opens a
 * surface and context in State, the drawing calls build paths on that context, EndPage undoes
 * leftover clips and checks for errors, and Finish closes the document. Bytes come back from cairo
 * through State::Write, which passes PDF and PNG on at once but gathers SVG until Finish has
 * rewritten it. Drawing calls use the context without testing it, so they need an open page.
 * Failures surface in State::Check, not in the drawing call that caused them.
 */
#include "mapping/render/Canvas.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>

#include "mapping/core/MapError.h"
#include "mapping/render/PangoText.h"
#include "mapping/render/SvgFinish.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Finite(PagePoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Measures with the same PangoText class that State draws with, so a layout made before any canvas
// exists agrees with what the canvas sets.
class MeasureOnly : public TextMeasure {
 public:
  TextSize Measure(std::string_view text, const TextStyle& style) const override {
    return text_.Measure(text, style);
  }

 private:
  PangoText text_;
};

// Sets every stroke property each time, because they stay on the context and would otherwise carry
// over from the previous line.
void SetLine(cairo_t* cr, const LineStyle& style) {
  cairo_set_source_rgba(cr, style.colour.r, style.colour.g, style.colour.b, style.colour.a);
  cairo_set_line_width(cr, style.width);
  // A count of zero makes the line solid and also clears the dashes of an earlier stroke.
  cairo_set_dash(cr, style.dashes.empty() ? nullptr : style.dashes.data(),
                 static_cast<int>(style.dashes.size()), 0);
  cairo_set_line_cap(cr, style.cap == LineCap::kRound    ? CAIRO_LINE_CAP_ROUND
                         : style.cap == LineCap::kSquare ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, style.join == LineJoin::kMiter   ? CAIRO_LINE_JOIN_MITER
                          : style.join == LineJoin::kBevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_ROUND);
}

// A gradient, when it has stops, takes the place of the flat colour. Its ends are in page points,
// like the path it fills.
void SetFill(cairo_t* cr, const Fill& fill) {
  if (fill.gradient.empty()) {
    cairo_set_source_rgba(cr, fill.colour.r, fill.colour.g, fill.colour.b, fill.colour.a);
    return;
  }
  cairo_pattern_t* pattern =
      cairo_pattern_create_linear(fill.from.x, fill.from.y, fill.to.x, fill.to.y);
  for (const Fill::Stop& stop : fill.gradient) {
    cairo_pattern_add_color_stop_rgba(pattern, stop.offset, stop.colour.r, stop.colour.g,
                                      stop.colour.b, stop.colour.a);
  }
  // Parts of the shape beyond `from` and `to` take the colour of the nearest end.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  // The context holds its own reference to the pattern, so the one made here is dropped.
  cairo_pattern_destroy(pattern);
}

// Fills the current path, then strokes it with `outline` if given.
void FillPath(cairo_t* cr, const Fill& fill, const LineStyle* outline) {
  SetFill(cr, fill);
  // A ring inside another becomes a hole whichever way either of them runs.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  if (outline == nullptr) {
    cairo_fill(cr);
    return;
  }
  // A plain cairo_fill clears the path and would leave nothing to stroke.
  cairo_fill_preserve(cr);
  SetLine(cr, *outline);
  cairo_stroke(cr);
}

// Appends one closed ring to the current path without painting, so that several can gather before
// one fill. Points that are not finite are skipped: NaN, a, b, c gives the triangle a-b-c. A ring
// with no finite point adds nothing.
void AddRing(cairo_t* cr, std::span<const PagePoint> ring) {
  bool started = false;
  for (const PagePoint& p : ring) {
    if (!Finite(p)) continue;
    if (started) {
      cairo_line_to(cr, p.x, p.y);
    } else {
      cairo_move_to(cr, p.x, p.y);
      started = true;
    }
  }
  if (started) cairo_close_path(cr);
}

// `image` as a surface of cairo's own (premultiplied, native-endian ARGB
// words), which the vector surfaces may keep until the document ends.
cairo_surface_t* ImageSurface(const RgbaImage& image) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  // A failed surface is returned in its error state, not as null. Used as a source it puts the
  // context in error too, which EndPage then reports.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  // cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Rows may be padded, so each one is found by the stride and not by width x 4.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < image.height; ++row) {
    auto* words = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
    const uint8_t* p = &image.pixels[static_cast<size_t>(row) * image.width * 4];
    for (int col = 0; col < image.width; ++col, p += 4) {
      const uint32_t a = p[3];
      // Scales a colour by its alpha, rounding to nearest: 200 at alpha 128 is (25600 + 127) / 255
      // = 100. No channel can exceed its alpha, as premultiplied pixels require.
      auto times = [a](uint32_t c) { return (c * a + 127) / 255; };
      words[col] = a << 24 | times(p[0]) << 16 | times(p[1]) << 8 | times(p[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// The pixels of an image surface, unpremultiplied, into `image`.
void CopyPixels(cairo_surface_t* surface, RgbaImage& image) {
  // The reverse of ImageSurface, for Raster. The caller must flush the surface first.
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
  const bool alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  uint8_t* out = image.pixels.data();
  for (int row = 0; row < image.height; ++row) {
    const auto* words = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
    for (int col = 0; col < image.width; ++col, out += 4) {
      const uint32_t p = words[col];
      // The top byte of an RGB24 word is undefined, so those pixels are taken as opaque.
      const uint32_t a = alpha ? p >> 24 : 255;
      // Divides the alpha out again, rounded; alpha 0 is caught before the division. Translucent
      // colours can lose a step on the round trip: 100 at alpha 128 gives (25500 + 64) / 128 =
      // 199, where 200 went in.
      auto un = [a](uint32_t c) {
        return static_cast<uint8_t>(a == 255 ? c : a == 0 ? 0 : (c * 255 + a / 2) / a);
      };
      out[0] = un((p >> 16) & 0xff);
      out[1] = un((p >> 8) & 0xff);
      out[2] = un(p & 0xff);
      out[3] = static_cast<uint8_t>(a);
    }
  }
}

}  // namespace

// Everything a canvas keeps between calls. The surface and context are owned here and freed by
// Release; `raster` points to an image owned by the caller of the drawing.
struct Canvas::State {
  CanvasFormat format;
  Sink sink;
  DocumentInfo info;
  double dpi;
  PangoText text;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  bool page_open = false;
  // Pages begun, the open one included, so it is also the 1-based number of the current page.
  int pages = 0;
  bool finished = false;
  bool discarding = false;  // destroyed unfinished: nothing more is written
  // Clips pushed and not yet popped, each matched by one cairo_save.
  int clips = 0;
  std::exception_ptr sink_error;
  std::string svg;  // the SVG as cairo writes it, finished at the end
  // Lines of text with their places, collected by Canvas::Text and handed to FinishSvg.
  std::vector<PlacedLine> svg_text;
  std::vector<int> outline;  // the last bookmark of each level
  std::map<std::string, cairo_surface_t*> shared;  // SharedImage's rasters, by key
  RgbaImage* raster = nullptr;  // Raster: the page's pixels go here, not to the sink
  bool opaque = false;          // Raster on an opaque background: no alpha channel

  State(CanvasFormat f, Sink s, DocumentInfo i, double d)
      : format(f), sink(std::move(s)), info(std::move(i)), dpi(d) {}

  // cairo's write callback; `closure` is the State given when the surface was made or the PNG
  // written.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* state = static_cast<State*>(closure);
    // Reports success although the bytes are dropped, so that cairo can wind down normally during
    // destruction.
    if (state->discarding) return CAIRO_STATUS_SUCCESS;
    const std::string_view bytes(reinterpret_cast<const char*>(data), length);
    if (state->format == CanvasFormat::kSvg) {
      // FinishSvg needs the whole document, so nothing goes to the sink yet.
      state->svg.append(bytes);
      return CAIRO_STATUS_SUCCESS;
    }
    // No exception may pass through cairo: it is kept, and thrown after.
    try {
      state->sink(bytes);
      return CAIRO_STATUS_SUCCESS;
    } catch (...) {
      // The first exception is the cause; cairo may call again before it gives up, and later ones
      // are ignored.
      if (!state->sink_error) state->sink_error = std::current_exception();
      return CAIRO_STATUS_WRITE_ERROR;
    }
  }

  // Throws what the sink threw, else a failure cairo reports.
  void Check(cairo_status_t status) {
    // Looked at before the status, since a throwing sink also leaves a write error in cairo that
    // would hide the real reason. Taking it out of the field means it is thrown once.
    if (sink_error) std::rethrow_exception(std::exchange(sink_error, nullptr));
    if (status != CAIRO_STATUS_SUCCESS) {
      throw MapError(std::string("cannot draw the ") + CanvasExtension(format) +
                     " document: " + cairo_status_to_string(status));
    }
  }

  void Open(PageSize size);
  void Release();
};

// Makes the surface and context for a page. A PDF does this for its first page only; the same
// surface and context then serve the later ones.
void Canvas::State::Open(PageSize size) {
  switch (format) {
    case CanvasFormat::kPdf:
      if (surface != nullptr) {
        // cairo allows a change of size only before anything is drawn on the page, which holds
        // here because EndPage has just shown the previous one.
        cairo_pdf_surface_set_size(surface, size.width, size.height);
        return;
      }
      surface = cairo_pdf_surface_create_for_stream(Write, this, size.width, size.height);
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                     ValidUtf8(info.title).c_str());
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                     ValidUtf8(info.creator).c_str());
      // An empty date leaves the creation date out: the same drawing, the
      // same bytes.
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
      break;
    case CanvasFormat::kSvg:
      surface = cairo_svg_surface_create_for_stream(Write, this, size.width, size.height);
      break;
    case CanvasFormat::kPng:
      // Part pixels round up so that the page's edge is not cut: 595 points at 150 dpi is 1239.6,
      // so 1240 pixels. The 1e-6 keeps rounding noise just above a whole number from adding a
      // pixel.
      surface =
          cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                     static_cast<int>(std::ceil(size.width * dpi / 72 - 1e-6)),
                                     static_cast<int>(std::ceil(size.height * dpi / 72 - 1e-6)));
      break;
  }
  Check(cairo_surface_status(surface));
  cr = cairo_create(surface);
  // Lets all drawing code work in points whatever the format: at 150 dpi a 1-point line comes out
  // about 2.1 pixels wide.
  if (format == CanvasFormat::kPng) cairo_scale(cr, dpi / 72, dpi / 72);
}

// Drops this State's references and nulls them, so the destructor can call it again after Finish.
// Destroying the last reference to an unfinished surface makes cairo finish it, which may call
// Write.
void Canvas::State::Release() {
  for (auto& [key, raster] : shared) cairo_surface_destroy(raster);
  shared.clear();
  if (cr != nullptr) cairo_destroy(cr);
  if (surface != nullptr) cairo_surface_destroy(surface);
  cr = nullptr;
  surface = nullptr;
}

const char* CanvasExtension(CanvasFormat format) {
  switch (format) {
    case CanvasFormat::kPdf:
      return "pdf";
    case CanvasFormat::kSvg:
      return "svg";
    case CanvasFormat::kPng:
      return "png";
  }
  return "";
}

std::optional<CanvasFormat> CanvasFormatNamed(std::string_view name) {
  std::string lower;
  // tolower is undefined for negative char values, hence the cast. The name must come without a
  // dot: "PDF" matches, ".pdf" does not.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (CanvasFormat format : {CanvasFormat::kPdf, CanvasFormat::kSvg, CanvasFormat::kPng}) {
    if (lower == CanvasExtension(format)) return format;
  }
  return std::nullopt;
}

std::unique_ptr<TextMeasure> MakeTextMeasure() { return std::make_unique<MeasureOnly>(); }

Canvas::Canvas(CanvasFormat format, Sink sink, DocumentInfo info, double png_dpi)
    : state_(std::make_unique<State>(format, std::move(sink), std::move(info), png_dpi)) {}

Canvas::~Canvas() {
  // Must come before Release, which can make cairo write out the rest of an abandoned PDF; those
  // bytes must not reach the sink.
  state_->discarding = true;
  state_->Release();
}

CanvasFormat Canvas::Format() const { return state_->format; }

void Canvas::BeginPage(PageSize size, std::optional<Colour> background) {
  State& s = *state_;
  // Calls in the wrong order are a programming error, thrown as logic_error, apart from the
  // MapError of a failed drawing.
  if (s.page_open || s.finished || (s.format != CanvasFormat::kPdf && s.pages > 0)) {
    throw std::logic_error("Canvas::BeginPage: a page is open, or the format holds one page");
  }
  s.Open(size);
  // Set only once Open has succeeded, so a page that could not be opened is neither counted nor
  // ended.
  s.page_open = true;
  ++s.pages;
  if (background) {
    cairo_set_source_rgba(s.cr, background->r, background->g, background->b, background->a);
    cairo_paint(s.cr);
  }
}

void Canvas::EndPage() {
  State& s = *state_;
  if (!s.page_open) throw std::logic_error("Canvas::EndPage: no page open");
  // Cleared before anything below can throw; otherwise a later Finish would try to end the same
  // page again.
  s.page_open = false;
  // The next page of a PDF uses this same context, so a clip left open would cut that page as
  // well.
  for (; s.clips > 0; --s.clips) cairo_restore(s.cr);
  // An error stays on a cairo context once it occurs, so this one check covers all the drawing
  // calls of the page.
  s.Check(cairo_status(s.cr));
  if (s.format == CanvasFormat::kPng) {
    cairo_surface_flush(s.surface);
    // Raster takes the pixels here, and no PNG is encoded.
    if (s.raster != nullptr) {
      CopyPixels(s.surface, *s.raster);
      return;
    }
    s.Check(cairo_surface_write_to_png_stream(s.surface, State::Write, &s));
    return;
  }
  cairo_show_page(s.cr);
  s.Check(cairo_status(s.cr));
}

void Canvas::Finish() {
  State& s = *state_;
  if (s.finished) return;
  if (s.page_open) EndPage();
  if (s.pages == 0) {
    throw MapError(std::string("cannot write a ") + CanvasExtension(s.format) +
                   " document without pages");
  }
  // Set before the steps that can throw, so a Finish that failed is not run a second time.
  s.finished = true;
  // Release drops the State's own reference; this extra one keeps the surface alive, so that its
  // status can still be read after it is finished.
  cairo_surface_t* surface = cairo_surface_reference(s.surface);
  s.Release();
  // Writes what remains of the document through Write, so the State must still exist and not be
  // discarding.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  s.Check(status);
  if (s.format == CanvasFormat::kSvg) {
    // The sink is called directly here, with no cairo frame in between, so what it throws goes
    // straight to the caller.
    s.sink(FinishSvg(s.svg, ValidUtf8(s.info.title), s.svg_text));
    s.svg.clear();
    s.svg_text.clear();
  }
}

// Keeps in `outline` the path from the top entry down to the latest one, which is where the parent
// of a new entry is looked up.
void Canvas::Bookmark(const std::string& title, int level) {
  State& s = *state_;
  if (s.format != CanvasFormat::kPdf || !s.page_open) return;
  // A level that would skip one is pulled up: with a single top entry open, level 2 becomes 1.
  level = std::max(0, std::min(level, static_cast<int>(s.outline.size())));
  const int parent = level == 0 ? CAIRO_PDF_OUTLINE_ROOT : s.outline[level - 1];
  const std::string link = "page=" + std::to_string(s.pages) + " pos=[0 0]";
  const int id = cairo_pdf_surface_add_outline(s.surface, parent, ValidUtf8(title).c_str(),
                                               link.c_str(), CAIRO_PDF_OUTLINE_FLAG_OPEN);
  // Forgets deeper entries of the previous branch: after levels 0, 1, 2 a new level 1 leaves two,
  // and the next level 2 goes under the new one.
  s.outline.resize(level + 1);
  s.outline[level] = id;
}

// A point that is not finite lifts the pen: a, b, NaN, c, d draws a-b and c-d. All pieces are
// stroked as one path.
void Canvas::Polyline(std::span<const PagePoint> points, const LineStyle& style) {
  cairo_t* cr = state_->cr;
  bool drawing = false;
  for (const PagePoint& p : points) {
    if (!Finite(p)) {
      drawing = false;
    } else if (drawing) {
      cairo_line_to(cr, p.x, p.y);
    } else {
      cairo_move_to(cr, p.x, p.y);
      drawing = true;
    }
  }
  SetLine(cr, style);
  cairo_stroke(cr);
}

void Canvas::Polygon(std::span<const std::vector<PagePoint>> rings, const Fill& fill,
                     const LineStyle* outline) {
  cairo_t* cr = state_->cr;
  // All rings go into one path before the fill; filled one by one, a hole would be painted over.
  for (const std::vector<PagePoint>& ring : rings) AddRing(cr, ring);
  FillPath(cr, fill, outline);
}

void Canvas::Polygon(std::span<const PagePoint> ring, const Fill& fill, const LineStyle* outline) {
  AddRing(state_->cr, ring);
  FillPath(state_->cr, fill, outline);
}

void Canvas::Rectangle(const PageRect& rect, const Fill& fill, const LineStyle* outline) {
  cairo_rectangle(state_->cr, rect.x, rect.y, rect.width, rect.height);
  FillPath(state_->cr, fill, outline);
}

void Canvas::Marker(PagePoint at, MarkerShape shape, double size, const Fill& fill,
                    const LineStyle* outline) {
  cairo_t* cr = state_->cr;
  const double r = size / 2;
  switch (shape) {
    case MarkerShape::kCircle:
      // Without a new sub-path the arc would be joined by a line to any current point.
      cairo_new_sub_path(cr);
      cairo_arc(cr, at.x, at.y, r, 0, 2 * kPi);
      break;
    case MarkerShape::kSquare:
      cairo_rectangle(cr, at.x - r, at.y - r, size, size);
      break;
    case MarkerShape::kTriangle: {
      // Pointing up, its centroid on `at`.
      const double h = size * std::sqrt(3.0) / 2;
      // Y grows down the page, so minus is up. For size 6, `h` is about 5.2, which puts the tip
      // 3.5 above `at` and the base 1.7 below.
      cairo_move_to(cr, at.x, at.y - 2 * h / 3);
      cairo_line_to(cr, at.x + r, at.y + h / 3);
      cairo_line_to(cr, at.x - r, at.y + h / 3);
      cairo_close_path(cr);
      break;
    }
    case MarkerShape::kDiamond:
      cairo_move_to(cr, at.x, at.y - r);
      cairo_line_to(cr, at.x + r, at.y);
      cairo_line_to(cr, at.x, at.y + r);
      cairo_line_to(cr, at.x - r, at.y);
      cairo_close_path(cr);
      break;
  }
  FillPath(cr, fill, outline);
}

void Canvas::Text(PagePoint anchor, std::string_view text, const TextStyle& style) {
  State& s = *state_;
  if (!Finite(anchor)) return;
  // SVG text is drawn as outlines, so only there are the placed lines kept, for Finish to add as
  // real text.
  s.text.Draw(s.cr, anchor, text, style, s.format == CanvasFormat::kSvg ? &s.svg_text : nullptr);
}

namespace {

// Paints `raster` (of `width` x `height` pixels) over `where`. Its edge
// pixels are repeated outwards so that smoothing does not fade them, except
// in a PDF, whose viewers draw the image as it is (and where cairo would
// write each padded image anew rather than once).
void PaintRaster(cairo_t* cr, cairo_surface_t* raster, int width, int height, const PageRect& where,
                 bool smooth, bool pad) {
  cairo_save(cr);
  cairo_translate(cr, where.x, where.y);
  // Makes one raster pixel one unit: 100 pixels over 50 points scale by 0.5. Width and height must
  // not be zero.
  cairo_scale(cr, where.width / width, where.height / height);
  cairo_set_source_surface(cr, raster, 0, 0);
  // Filter and extend belong to the source pattern, so they are set after the source. The pattern
  // is borrowed from the context and must not be destroyed.
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_filter(pattern, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(pattern, pad ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

void Canvas::Image(const RgbaImage& image, const PageRect& where, bool smooth) {
  if (image.width <= 0 || image.height <= 0 || where.width <= 0 || where.height <= 0) return;
  cairo_surface_t* raster = ImageSurface(image);
  PaintRaster(state_->cr, raster, image.width, image.height, where, smooth,
              state_->format != CanvasFormat::kPdf);
  // A vector surface that still needs the raster holds a reference of its own.
  cairo_surface_destroy(raster);
}

void Canvas::SharedImage(const std::string& key, const RgbaImage& image, const PageRect& where,
                         bool smooth) {
  // A reference into the map: assigning to it below stores the surface for the next call, and
  // Release frees it.
  cairo_surface_t*& raster = state_->shared[key];
  if (raster == nullptr) {
    if (image.width <= 0 || image.height <= 0) {
      // Takes out the null entry that the lookup just made, so a later call with a usable image
      // can still fill this key.
      state_->shared.erase(key);
      return;
    }
    // One surface painted on every page, under one identifier: cairo's PDF
    // embeds it once (its pages record snapshots, which keep the identifier).
    raster = ImageSurface(image);
    const std::string id = "vadrel-map-shared-" + key;
    // cairo takes over this buffer and releases it with std::free, so it has to come from malloc.
    auto* data = static_cast<unsigned char*>(std::malloc(id.size()));
    std::memcpy(data, id.data(), id.size());
    cairo_surface_set_mime_data(raster, CAIRO_MIME_TYPE_UNIQUE_ID, data, id.size(), std::free,
                                data);
  }
  if (where.width <= 0 || where.height <= 0) return;
  // The size is read from the kept surface, since the `image` of a later call may differ from the
  // one first stored.
  PaintRaster(state_->cr, raster, cairo_image_surface_get_width(raster),
              cairo_image_surface_get_height(raster), where, smooth,
              state_->format != CanvasFormat::kPdf);
}

void Canvas::PushClip(const PageRect& rect) {
  cairo_save(state_->cr);
  cairo_rectangle(state_->cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(state_->cr);
  ++state_->clips;
}

void Canvas::PushClip(std::span<const PagePoint> ring) {
  // The save comes first, so that PopClip undoes the fill rule set below along with the clip.
  cairo_save(state_->cr);
  // A ring without any finite point leaves an empty path, and nothing then shows until the clip is
  // popped.
  AddRing(state_->cr, ring);
  cairo_set_fill_rule(state_->cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(state_->cr);
  ++state_->clips;
}

void Canvas::PopClip() {
  // A restore without its save would put the context in error and fail the whole page, so an extra
  // pop is ignored.
  if (state_->clips == 0) return;
  cairo_restore(state_->cr);
  --state_->clips;
}

TextSize Canvas::Measure(std::string_view text, const TextStyle& style) const {
  return state_->text.Measure(text, style);
}

// Runs `draw` on a private PNG canvas. Its sink does nothing, as EndPage copies the pixels to
// `image` instead, and Finish is not needed.
RgbaImage Canvas::Raster(PageSize size, double dpi, std::optional<Colour> background,
                         const std::function<void(Canvas&)>& draw) {
  RgbaImage image;
  Canvas canvas(
      CanvasFormat::kPng, [](std::string_view) {}, {}, dpi);
  canvas.state_->raster = &image;
  // Has to be set before BeginPage, which chooses the surface's pixel format by it. A background
  // with alpha below 1 keeps the alpha channel.
  canvas.state_->opaque = background && background->a >= 1;
  canvas.BeginPage(size, background);
  draw(canvas);
  canvas.EndPage();
  return image;
}
