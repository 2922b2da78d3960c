/*
 * Joins argv from index 1, past the program name; no arguments give an empty text.
 */
#include "common/ArgumentText.h"

std::string JoinArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}
