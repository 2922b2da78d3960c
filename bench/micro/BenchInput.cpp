/*
 * Builds repeatable benchmark text by appending whole cross-section blocks until the wanted size
 * is reached.
 */
#include "bench/micro/BenchInput.h"

#include <cstdio>

std::string MakeExportText(size_t bytes) {
  std::string text;
  text.reserve(bytes + 4096);
  char line[96];
  // The size is tested only between blocks, so the text ends with a complete block and usually
  // runs past `bytes`; 0 gives an empty text.
  for (unsigned block = 0; text.size() < bytes; ++block) {
    text += "  CROSS-SECTION:\r\n    STREAM ID: Salt Creek\r\n    REACH ID: Reach 1\r\n";
    std::snprintf(line, sizeof line, "    STATION: %u.50\r\n", 90000 - block);
    text += line;
    text += "    BANK POSITIONS: 0.3721, 0.6184\r\n    SURFACE LINE:\r\n";
    for (unsigned i = 0; i < 120; ++i) {
      std::snprintf(line, sizeof line, "      %u.%02u, %u.%02u, %u.%02u\r\n", 2040000 + i * 4,
                    (block + i) % 100, 13460000 + i * 3, (block * 7 + i) % 100,
                    5100 + (i % 40), (i * 13) % 100);
      text += line;
    }
    text += "    PROFILE ID: PF 1\r\n    VELOCITIES:\r\n";
    for (unsigned i = 0; i < 30; ++i) {
      // The largest fraction is 29 * 333 = 9657, so it stays within four digits.
      std::snprintf(line, sizeof line, "      0.%04u, %u.%03u\r\n", i * 333, 1 + i % 8,
                    (block + i * 37) % 1000);
      text += line;
    }
    text += "  END:\r\n\r\n";
  }
  return text;
}
