// Command lines that vadrel-map refuses, each with the message it gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/app/CommandLine.h"

struct UsageCase {
  std::vector<std::string> arguments;
  std::string message;
};

inline void ExpectUsageErrors(const std::vector<UsageCase>& cases) {
  for (const UsageCase& c : cases) {
    try {
      ParseCommandLine(c.arguments);
      ADD_FAILURE() << "accepted, expected: " << c.message;
    } catch (const UsageError& error) {
      EXPECT_EQ(error.message, c.message);
    }
  }
}
