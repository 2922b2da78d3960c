/*
 * Sets text with Pango in one fixed family, measures it and draws it through cairo. Measure and
 * Draw start from the same private layout step, so a measured size agrees with what is drawn
 * later. Draw turns the style's alignment into an offset from the anchor, and can also report
 * where each line went, in coordinates from before the rotation, for the SVG's text layer. The
 * constructor settles the shared context's options and refuses a substitute font first, since each
 * layout takes its metrics from that context.
 */
#include "mapping/render/PangoText.h"

#include <memory>

#include "mapping/core/MapError.h"

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

template <typename T>
struct GObjectUnref {
  // Runs on every exit, an exception included, so a layout held by LayoutPtr needs no unref by
  // hand.
  void operator()(T* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref<PangoLayout>>;

// Owns one Pango description for a scope. Copying is ruled out because two owners would free the
// same pointer.
struct FontDescription {
  explicit FontDescription(const TextStyle& style) : description(pango_font_description_new()) {
    // The static setter keeps the pointer instead of copying the name, which works because
    // kTextFamily is a literal that lives as long as the program.
    pango_font_description_set_family_static(description, kTextFamily);
    // An absolute size is not scaled by the context's resolution: size 10 becomes 10 * 1024 Pango
    // units.
    pango_font_description_set_absolute_size(description, style.size * PANGO_SCALE);
    pango_font_description_set_weight(description,
                                      style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description,
                                     style.italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  }
  ~FontDescription() { pango_font_description_free(description); }
  FontDescription(const FontDescription&) = delete;
  FontDescription& operator=(const FontDescription&) = delete;

  PangoFontDescription* description;
};

// The family fontconfig gives for DejaVu Sans: itself when it is installed.
std::string FamilyFound(PangoContext* context) {
  const FontDescription wanted(TextStyle{});
  PangoFont* font = pango_context_load_font(context, wanted.description);
  // Null means no font could be loaded; the empty result lets CheckFamily word that case
  // differently.
  if (font == nullptr) return "";
  PangoFontDescription* described = pango_font_describe(font);
  const char* family = pango_font_description_get_family(described);
  // Copied before the description is freed, because the family name belongs to it.
  std::string found = family != nullptr ? family : "";
  pango_font_description_free(described);
  g_object_unref(font);
  return found;
}

void CheckFamily(PangoContext* context) {
  // Looked up once per process, with the first context; later contexts reuse the answer, so a font
  // installed meanwhile goes unnoticed until a restart.
  static const std::string found = FamilyFound(context);
  if (found == kTextFamily) return;
  throw MapError(std::string("cannot set text: the font ") + kTextFamily +
                 " is not installed (Debian: apt-get install fonts-dejavu-core); fontconfig " +
                 (found.empty() ? "finds no font at all" : "offers '" + found + "' instead"));
}

// Pango counts 1024 units to the point here, so 1536 gives 1.5.
double Points(int pango_units) { return static_cast<double>(pango_units) / PANGO_SCALE; }

// Where the layout's origin goes, from the anchor, for the alignment.
PagePoint Offset(PangoLayout* layout, const TextStyle& style) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double x = Points(logical.x), y = Points(logical.y);
  const double width = Points(logical.width), height = Points(logical.height);
  // Starts with the logical rectangle's top left corner on the anchor. A layout with a set width
  // may place its lines away from x = 0, and -x takes that out. A text 40 wide, centred, then ends
  // at -20 from the anchor.
  PagePoint offset{-x, -y};
  if (style.halign == HAlign::kCentre) offset.x -= width / 2;
  if (style.halign == HAlign::kRight) offset.x -= width;
  switch (style.valign) {
    case VAlign::kTop:
      break;
    case VAlign::kMiddle:
      offset.y -= height / 2;
      break;
    case VAlign::kBaseline:
      // Replaces y instead of adding to it: the baseline is measured from the layout's origin, not
      // from the top of the logical rectangle.
      offset.y = -Points(pango_layout_get_baseline(layout));
      break;
    case VAlign::kBottom:
      offset.y -= height;
      break;
  }
  return offset;
}

// Tabs aside, control characters have no place in a text (nor in XML).
std::string PrintableLine(std::string_view text) {
  std::string line;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned value matters: bytes of 0x80 and above, parts of UTF-8 sequences, would be
    // negative as signed chars and get dropped.
    if (byte >= 0x20 || c == '\t') line += c;
  }
  return line;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

PangoText::PangoText() {
  context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
  // Hinting would fit glyphs to the pixels of one resolution: without it a
  // text keeps its width on paper, on screen and in any PNG.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context_, 72);
  // Rounded positions would break the proportion between sizes, such as a text at 20 points being
  // twice as wide as at 10.
  pango_context_set_round_glyph_positions(context_, FALSE);
  try {
    CheckFamily(context_);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the context is
    // released here.
    g_object_unref(context_);
    throw;
  }
}

PangoText::~PangoText() { g_object_unref(context_); }

PangoLayout* PangoText::Layout(std::string_view text, const TextStyle& style) const {
  PangoLayout* layout = pango_layout_new(context_);
  const FontDescription font(style);
  pango_layout_set_font_description(layout, font.description);
  const std::string valid = ValidUtf8(text);
  pango_layout_set_text(layout, valid.data(), static_cast<int>(valid.size()));
  pango_layout_set_alignment(layout, style.halign == HAlign::kCentre  ? PANGO_ALIGN_CENTER
                                     : style.halign == HAlign::kRight ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT);
  if (style.max_width > 0) {
    pango_layout_set_width(layout, static_cast<int>(style.max_width * PANGO_SCALE));
    // With ellipsizing on and no height set, Pango keeps each paragraph to one line and cuts it,
    // instead of wrapping it at the width.
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  return layout;
}

TextSize PangoText::Measure(std::string_view text, const TextStyle& style) const {
  const LayoutPtr layout(Layout(text, style));
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return {Points(logical.width), Points(logical.height),
          Points(pango_layout_get_baseline(layout.get()) - logical.y)};
}

void PangoText::Draw(cairo_t* cr, PagePoint anchor, std::string_view text, const TextStyle& style,
                     std::vector<PlacedLine>* lines) const {
  // The layout is made for user space untransformed, as Measure makes it,
  // and drawn through the page's transform: the same glyph positions on
  // every surface.
  const LayoutPtr layout(Layout(text, style));
  const PagePoint offset = Offset(layout.get(), style);
  cairo_save(cr);
  cairo_translate(cr, anchor.x, anchor.y);
  // With y pointing down, cairo's positive angles turn clockwise, hence the minus. Rotating after
  // the translation and before the move makes the offset turn with the text about the anchor.
  cairo_rotate(cr, -style.angle * kRadiansPerDegree);
  cairo_move_to(cr, offset.x, offset.y);
  cairo_set_source_rgba(cr, style.colour.r, style.colour.g, style.colour.b, style.colour.a);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
  if (lines == nullptr) return;

  const char* bytes = pango_layout_get_text(layout.get());
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    PlacedLine placed;
    // The line's start and length count bytes of the layout's full text, which the layout owns.
    placed.text = PrintableLine(std::string_view(bytes + line->start_index, line->length));
    // In a do-while, continue still evaluates the condition, so the iterator moves on past an
    // empty line.
    if (placed.text.empty()) continue;
    placed.anchor = anchor;
    placed.angle = style.angle;
    placed.x = offset.x + Points(logical.x);
    placed.y = offset.y + Points(pango_layout_iter_get_baseline(iter));
    placed.width = Points(logical.width);
    placed.size = style.size;
    placed.bold = style.bold;
    placed.italic = style.italic;
    lines->push_back(std::move(placed));
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
}
