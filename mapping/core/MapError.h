// The failure of a vadrel-map run: a message that names the file and, where
// there is one, its line ("river.xml:123: ..."). Reported on one line, with
// exit status 1.
#pragma once

#include <stdexcept>
#include <string>

class MapError : public std::runtime_error {
 public:
  // "FILE:LINE: MESSAGE", or "FILE: MESSAGE" when `line` is 0, or MESSAGE
  // alone when `file` is empty.
  MapError(const std::string& file, long line, const std::string& message)
      : std::runtime_error(Format(file, line, message)) {}
  explicit MapError(const std::string& message) : std::runtime_error(message) {}

  static std::string Format(const std::string& file, long line, const std::string& message) {
    if (file.empty()) return message;
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
  }
};
