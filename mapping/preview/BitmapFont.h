// A small bitmap font for the text of the preview pictures (titles, legend
// numbers), so that they need no font library: printable ASCII in cells of
// 5 x 7 pixels.
#pragma once

#include <array>
#include <cstdint>

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// The rows of the glyph of `code`, top to bottom; in each row bit 4 is the
// leftmost pixel. Characters outside printable ASCII get the glyph of '?'.
const std::array<uint8_t, kGlyphHeight>& Glyph(char32_t code);
