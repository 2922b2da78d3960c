// Text as the canvas sets it, with pango: DejaVu Sans by family name, sizes
// in points, no hinting and unrounded glyph positions, so that a text has
// the same layout on every surface and at every resolution. Only the
// render library includes this header.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "mapping/render/Paint.h"
#include "mapping/render/SvgFinish.h"

// The family every text is set in.
inline constexpr const char* kTextFamily = "DejaVu Sans";

// `text` as pango takes it: valid UTF-8 (a sequence that is not becomes
// U+FFFD).
std::string ValidUtf8(std::string_view text);

class PangoText {
 public:
  // Throws MapError when fontconfig finds no DejaVu Sans (the font of
  // another family would change every layout).
  PangoText();
  ~PangoText();
  PangoText(const PangoText&) = delete;
  PangoText& operator=(const PangoText&) = delete;

  TextSize Measure(std::string_view text, const TextStyle& style) const;
  // Draws `text` on `cr` at `anchor` (user space); appends its lines to
  // `lines` when given.
  void Draw(cairo_t* cr, PagePoint anchor, std::string_view text, const TextStyle& style,
            std::vector<PlacedLine>* lines) const;

 private:
  // A new layout of `text` in `style` (the caller unrefs it).
  PangoLayout* Layout(std::string_view text, const TextStyle& style) const;

  PangoContext* context_ = nullptr;
};
