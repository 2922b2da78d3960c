// Where the parts of a preview go: the map, and the legend's blocks either in
// a column beside the map or in rows below it, whichever makes the smaller
// picture, so that a long thin map gets a long thin picture. Also the title,
// broken into lines that fit the picture's width.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Box {
  int width = 0, height = 0;
};

struct Place {
  int x = 0, y = 0;
};

struct PreviewLayout {
  int width = 0, height = 0;  // of the map and its legend together
  Place map;                  // the map's top left corner
  bool legend_below = false;
  std::vector<Place> blocks;  // each legend block's top left corner
};

// Space between the map and the legend, and between legend blocks.
constexpr int kPreviewGap = 16;

// The legend's blocks stacked top to bottom right of the map.
PreviewLayout LayOutBeside(Box map, const std::vector<Box>& blocks);
// The legend's blocks left to right below the map, a new row whenever the
// next block would reach past the map (or past the widest block, when the
// map is narrower).
PreviewLayout LayOutBelow(Box map, const std::vector<Box>& blocks);
// The one of the two with the smaller area; beside when they are equal.
// Each has its own blocks (a legend may draw differently in a row).
PreviewLayout LayOutPreview(Box map, const std::vector<Box>& beside_blocks,
                            const std::vector<Box>& below_blocks);

// The width of a text in pixels, as it is drawn.
using TextWidthOf = std::function<double(std::string_view text)>;

// `text` in lines at most `width` pixels wide as `width_of` measures them,
// broken at spaces; a word wider than a line, or the text beyond `max_lines`,
// is cut short with "..." (never in the middle of a UTF-8 sequence).
std::vector<std::string> WrapText(std::string_view text, int width, int max_lines,
                                  const TextWidthOf& width_of);
