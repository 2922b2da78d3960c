/*
 * Formats a count of seconds as UTC text, taking it from the environment when that holds a whole
 * number and from the system clock otherwise.
 */
#include "mapping/core/RunDate.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

std::string UtcDateText(int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&when, &utc) == nullptr) return "";
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return std::string(text, length);
}

std::string RunDateText() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    int64_t seconds = 0;
    const char* end = epoch + std::strlen(epoch);
    // The number must fill the whole value: "1700000000" is used, while "1700000000x" or an
    // overflowing number falls back to the clock.
    const auto [at, error] = std::from_chars(epoch, end, seconds);
    if (error == std::errc() && at == end) return UtcDateText(seconds);
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return UtcDateText(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}
