// Command lines in tests: those vadrel-map refuses, each with the message it
// gives, and the options a command line gives its command.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>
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

// The options struct of the command that `arguments` run (Options: the
// command's, e.g. InundationArguments).
template <class Options>
Options ParsedAs(const std::vector<std::string>& arguments) {
  return std::get<Options>(ParseCommandLine(arguments).arguments);
}
