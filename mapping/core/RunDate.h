// The date of a run, as a folder's manifest records it and a report prints
// it: UTC, to the minute ("2024-05-17 09:42 UTC"). A run takes the time
// from SOURCE_DATE_EPOCH (seconds since 1970) when it is set to a number,
// as reproducible builds do, so that the same inputs can give the same
// bytes; else the clock's.
#pragma once

#include <cstdint>
#include <string>

// "2024-05-17 09:42 UTC" for `seconds` since 1970-01-01 00:00 UTC.
std::string UtcDateText(int64_t seconds);

// The date of a run starting now (or at SOURCE_DATE_EPOCH).
std::string RunDateText();
