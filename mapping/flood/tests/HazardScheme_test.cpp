#include "mapping/flood/HazardScheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kFoot = 0.3048;

}  // namespace

// Each class at its limits and just past them, in metres and in feet; the
// product D*V decides where depth and velocity alone would not.
TEST(HazardScheme, AidrClassesAtTheirLimits) {
  const struct {
    double depth, velocity;  // metres, metres per second
    int expected;
  } cases[] = {
      {0.3, 1.0, 1},  {0.3, 1.01, 2}, {0.31, 0.5, 2}, {0.1, 2.0, 1},  {0.1, 2.01, 5},
      {0.5, 1.2, 2},  {0.5, 1.21, 4}, {0.51, 0.2, 3}, {1.2, 0.5, 3},  {1.21, 0.1, 4},
      {1.2, 0.51, 4}, {2.0, 0.5, 4},  {2.0, 0.51, 5}, {2.01, 0.0, 5}, {4.0, 1.0, 5},
      {1.0, 4.0, 5},  {4.01, 0.0, 6}, {1.0, 4.01, 6}, {2.1, 2.0, 6},  {0.05, 0.0, 1},
  };
  const HazardClassifier metres(HazardScheme::kAidr, 1);
  const HazardClassifier feet(HazardScheme::kAidr, kFoot);
  for (const auto& c : cases) {
    EXPECT_EQ(metres.Classify(c.depth, c.velocity), c.expected)
        << c.depth << " m at " << c.velocity << " m/s";
    EXPECT_EQ(feet.Classify(c.depth / kFoot, c.velocity / kFoot), c.expected)
        << c.depth / kFoot << " ft at " << c.velocity / kFoot << " ft/s";
    // As a grid holds them: single-precision numbers.
    EXPECT_EQ(metres.Classify(static_cast<float>(c.depth), static_cast<float>(c.velocity)),
              c.expected)
        << c.depth << " m at " << c.velocity << " m/s as floats";
  }
}

// HR = D (V + 0.5) + DF with DF 0 / 0.5 / 1 at 0.25 and 0.75 m (or 2 m/s).
TEST(HazardScheme, UkRating) {
  const struct {
    double depth, velocity;
    int expected;
  } cases[] = {
      {0.25, 2.0, 1},  // 0.625 + 0
      {0.25, 2.5, 3},  // 0.75 + 1 (fast water carries debris)
      {0.5, 0.0, 2},   // 0.25 + 0.5
      {0.5, 1.0, 2},   // 0.75 + 0.5 = 1.25
      {0.5, 1.1, 3},   // 0.8 + 0.5
      {0.75, 0.5, 2},  // 0.75 + 0.5 = 1.25
      {0.8, 0.5, 3},   // 0.8 + 1
      {1.0, 0.5, 3},   // 1 + 1 = 2.0
      {2.0, 0.0, 3},   // 1 + 1 = 2.0
      {1.0, 0.6, 4},   // 1.1 + 1
      {0.1, 0.0, 1},
  };
  const HazardClassifier metres(HazardScheme::kUk, 1);
  const HazardClassifier feet(HazardScheme::kUk, kFoot);
  for (const auto& c : cases) {
    EXPECT_EQ(metres.Classify(c.depth, c.velocity), c.expected)
        << c.depth << " m at " << c.velocity << " m/s";
    EXPECT_EQ(feet.Classify(c.depth / kFoot, c.velocity / kFoot), c.expected)
        << c.depth / kFoot << " ft at " << c.velocity / kFoot << " ft/s";
  }
}

TEST(HazardScheme, DryOrUnknownIsNoClass) {
  const HazardClassifier aidr(HazardScheme::kAidr, 1);
  EXPECT_EQ(aidr.Classify(0, 1), 0);
  EXPECT_EQ(aidr.Classify(-9999, 1), 0);
  EXPECT_EQ(aidr.Classify(NAN, 1), 0);
  EXPECT_EQ(aidr.Classify(1, NAN), 0);
}

TEST(HazardScheme, NamesAndClasses) {
  EXPECT_EQ(HazardSchemeNamed("AIDR"), HazardScheme::kAidr);
  EXPECT_EQ(HazardSchemeNamed("uk"), HazardScheme::kUk);
  EXPECT_FALSE(HazardSchemeNamed("h6"));
  EXPECT_EQ(HazardClasses(HazardScheme::kAidr).size(), 6u);
  EXPECT_EQ(HazardClasses(HazardScheme::kUk).size(), 4u);
  EXPECT_EQ(HazardClasses(HazardScheme::kAidr).back().label, "H6");
}

// The labels that name the rating's classes are made from the limits the
// classifier reads: a cell on a limit is in the class whose text ends there.
TEST(HazardScheme, UkLabelsNameTheLimitsTheClassifierUses) {
  const char* expected[] = {"HR < 0.75: caution", "HR 0.75 to 1.25: danger for some",
                            "HR 1.25 to 2.0: danger for most", "HR > 2.0: danger for all"};
  const std::vector<HazardClass>& classes = HazardClasses(HazardScheme::kUk);
  ASSERT_EQ(classes.size(), std::size(expected));
  for (size_t k = 0; k < classes.size(); ++k) EXPECT_EQ(classes[k].description, expected[k]);
  const HazardClassifier classify(HazardScheme::kUk, 1);
  // Between 0.25 and 0.75 m deep and at most 2 m/s the debris factor is
  // 0.5: the rating is D * (V + 0.5) + 0.5.
  for (size_t k = 1; k + 1 < classes.size(); ++k) {
    const double depth = k == 1 ? 0.5 : 0.75, limit = classes[k].limits.rating;
    SCOPED_TRACE(classes[k].label);
    EXPECT_EQ(classify.Classify(depth, (limit - 0.5) / depth - 0.5), classes[k].value);
    EXPECT_EQ(classify.Classify(depth, (limit - 0.5) / depth - 0.49), classes[k].value + 1);
  }
}
