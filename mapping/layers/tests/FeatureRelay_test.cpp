#include "mapping/layers/FeatureRelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the sink saw of a feature, in plain values.
struct Seen {
  Layer layer;
  std::vector<double> xs;
  std::string text;
  int64_t number;
  bool operator==(const Seen&) const = default;
};

// Feature `i`: a few points, a text long enough to fill batches by size now
// and then, a number.
Seen Expected(size_t i) {
  Seen seen{i % 3 == 0 ? kVelocities : kCrossSections, {}, std::string(i % 97 * 41, 'a' + i % 26),
            static_cast<int64_t>(i)};
  for (size_t p = 0; p < i % 5; ++p) seen.xs.push_back(i + p * 0.25);
  seen.text += std::to_string(i);
  return seen;
}

}  // namespace

// Every feature reaches the sink on another thread, in order and as written,
// although the reading side reuses its feature and the memory its texts
// lie in at once: many batches, ended by count and by size.
TEST(FeatureRelayTest, EveryFeatureInOrderOnTheWritingThread) {
  std::vector<Seen> seen;
  std::thread::id sink_thread, entered, left;
  FeatureRelay relay(
      [&](Layer layer, const Feature& feature) {
        sink_thread = std::this_thread::get_id();
        Seen copy{layer, {}, std::string(std::get<std::string_view>(feature.values[0])),
                  std::get<int64_t>(feature.values[1])};
        for (const Coordinate& point : feature.points) copy.xs.push_back(point.x);
        seen.push_back(copy);
      },
      [&] { entered = std::this_thread::get_id(); }, [&] { left = std::this_thread::get_id(); });
  Feature feature;
  std::string buffer;
  const size_t count = 20000;
  for (size_t i = 0; i < count; ++i) {
    const Seen expected = Expected(i);
    feature.Reset(2);
    for (double x : expected.xs) feature.points.push_back({x, 0, 0, 0});
    buffer = expected.text;
    feature.values[0] = std::string_view(buffer);
    feature.values[1] = expected.number;
    relay.Write(expected.layer, feature);
    buffer.assign(buffer.size(), '#');  // the reader's memory moves on
  }
  relay.Finish();
  ASSERT_EQ(seen.size(), count);
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], Expected(i)) << i;
  EXPECT_NE(sink_thread, std::this_thread::get_id());
  EXPECT_EQ(entered, sink_thread);
  EXPECT_EQ(left, sink_thread);
}

// The sink's failure reaches the reading side, from a later Write or from
// Finish, and nothing after the failing feature is written.
TEST(FeatureRelayTest, TheSinksFailureReachesTheReader) {
  for (size_t fail_at : {size_t{0}, size_t{5}, FeatureRelay::kBatchFeatures * 4 + 3}) {
    SCOPED_TRACE(fail_at);
    std::atomic<size_t> written{0};
    FeatureRelay relay([&](Layer, const Feature&) {
      if (written == fail_at) throw std::runtime_error("disk full");
      ++written;
    });
    Feature feature;
    feature.Reset(0);
    std::string message;
    try {
      for (size_t i = 0; i < 100000; ++i) relay.Write(kModel, feature);
      relay.Finish();
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(message, "disk full");
    EXPECT_EQ(written, fail_at);
  }
}

// A relay dropped without Finish (the reading failed) stops its thread.
TEST(FeatureRelayTest, DroppedWithoutFinishStops) {
  std::atomic<size_t> written{0};
  {
    FeatureRelay relay([&](Layer, const Feature&) { ++written; });
    Feature feature;
    feature.Reset(0);
    for (size_t i = 0; i < 5000; ++i) relay.Write(kModel, feature);
  }
  EXPECT_LE(written, size_t{5000});
}
