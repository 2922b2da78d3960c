#include "converter/OutputName.h"

#include <gtest/gtest.h>

#include <string>

#include "common/RunTimeError.h"

namespace {

TEST(OutputName, DerivesTheOutputName) {
  struct {
    std::string in, out;
  } cases[] = {{"river.sdf", "river.xml"},   {"data.gis", "data.xml"},
               {"model.sdf2", "model.sxml"}, {"abc", "xml"},
               {"r\xC3\xA9v.sdf", "r\xC3\xA9v.xml"}, {"a\xC3\xA9\xC3\xA9", "xml"}};
  for (const auto& c : cases) EXPECT_EQ(DeriveOutputName(c.in), c.out);
  EXPECT_THROW(DeriveOutputName("ab"), RunTimeError);
}

}  // namespace
