#include "mapping/preview/PreviewLayout.h"

#include <algorithm>

namespace {

long long Area(const PreviewLayout& layout) {
  return static_cast<long long>(layout.width) * layout.height;
}

// `text` cut short with "..." until it is at most `width` pixels wide.
std::string CutShort(std::string text, int width, const TextWidthOf& width_of) {
  if (width_of(text) <= width) return text;
  while (!text.empty() && width_of(text + "...") > width) {
    text.pop_back();
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
      text.pop_back();  // never half a UTF-8 sequence
    }
    // The lead byte of a sequence whose continuation bytes are gone.
    if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) text.pop_back();
  }
  return text + "...";
}

}  // namespace

PreviewLayout LayOutBeside(Box map, const std::vector<Box>& blocks) {
  PreviewLayout layout;
  layout.map = {0, 0};
  const int x = map.width + kPreviewGap;
  int y = 0, widest = 0;
  for (const Box& block : blocks) {
    if (y > 0) y += kPreviewGap;
    layout.blocks.push_back({x, y});
    y += block.height;
    widest = std::max(widest, block.width);
  }
  layout.width = blocks.empty() ? map.width : x + widest;
  layout.height = std::max(map.height, y);
  return layout;
}

PreviewLayout LayOutBelow(Box map, const std::vector<Box>& blocks) {
  PreviewLayout layout;
  layout.legend_below = true;
  layout.map = {0, 0};
  int row_width = map.width;
  for (const Box& block : blocks) row_width = std::max(row_width, block.width);
  int x = 0, y = map.height + kPreviewGap, row_height = 0, right = map.width;
  for (const Box& block : blocks) {
    if (x > 0 && x + block.width > row_width) {
      x = 0;
      y += row_height + kPreviewGap;
      row_height = 0;
    }
    layout.blocks.push_back({x, y});
    right = std::max(right, x + block.width);
    x += block.width + 2 * kPreviewGap;
    row_height = std::max(row_height, block.height);
  }
  layout.width = right;
  layout.height = blocks.empty() ? map.height : y + row_height;
  return layout;
}

PreviewLayout LayOutPreview(Box map, const std::vector<Box>& beside_blocks,
                            const std::vector<Box>& below_blocks) {
  PreviewLayout beside = LayOutBeside(map, beside_blocks);
  PreviewLayout below = LayOutBelow(map, below_blocks);
  return Area(below) < Area(beside) ? below : beside;
}

std::vector<std::string> WrapText(std::string_view text, int width, int max_lines,
                                  const TextWidthOf& width_of) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    const size_t space = std::min(text.find(' ', at), text.size());
    if (space > at) words.emplace_back(text.substr(at, space - at));
    at = space + 1;
  }
  std::vector<std::string> lines;
  std::string line;
  size_t next = 0;
  for (; next < words.size(); ++next) {
    const std::string longer = line.empty() ? words[next] : line + " " + words[next];
    if (line.empty() || width_of(longer) <= width) {
      line = longer;
      continue;
    }
    if (static_cast<int>(lines.size()) + 1 == max_lines) break;
    lines.push_back(CutShort(line, width, width_of));
    line = words[next];
  }
  if (max_lines <= 0) return {};
  if (next < words.size()) {
    // More words than lines: the last line shows that something is left out.
    std::string rest = line;
    for (; next < words.size(); ++next) rest += " " + words[next];
    line = CutShort(rest, width, width_of);
  }
  if (!line.empty()) lines.push_back(CutShort(line, width, width_of));
  return lines;
}
