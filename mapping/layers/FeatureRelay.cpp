#include "mapping/layers/FeatureRelay.h"

#include <string_view>
#include <utility>

namespace {

// Batches in flight: one being filled, one being written, one waiting.
constexpr size_t kBatches = 3;

}  // namespace

// The features of a batch laid end to end: their coordinates, part ends and
// values in three arrays, their texts in one string, so that a batch holds
// only what its features hold (a vector per feature would keep, slot by slot,
// the largest feature that ever passed through it).
struct FeatureRelay::Batch {
  struct Extent {
    Layer layer;
    size_t points_end, part_ends_end, values_end;
  };
  // A text value: where it is in `text`.
  struct TextPlace {
    size_t value, offset, size;
  };

  std::vector<Extent> features;
  std::vector<Coordinate> points;
  std::vector<size_t> part_ends;
  std::vector<FieldValue> values;
  std::string text;
  std::vector<TextPlace> texts;

  size_t count() const { return features.size(); }

  void Add(Layer layer, const Feature& feature) {
    points.insert(points.end(), feature.points.begin(), feature.points.end());
    part_ends.insert(part_ends.end(), feature.part_ends.begin(), feature.part_ends.end());
    for (const FieldValue& value : feature.values) {
      if (const auto* view = std::get_if<std::string_view>(&value)) {
        texts.push_back({values.size(), text.size(), view->size()});
        text.append(*view);
      }
      values.push_back(value);
    }
    features.push_back({layer, points.size(), part_ends.size(), values.size()});
  }
  bool Full() const {
    const size_t bytes = points.size() * sizeof(Coordinate) + values.size() * sizeof(FieldValue) +
                         part_ends.size() * sizeof(size_t) + text.size();
    return count() >= kBatchFeatures || bytes >= kBatchBytes;
  }

  // Hands each feature to `sink`, rebuilt in `feature`.
  void Deliver(const Sink& sink, Feature& feature) {
    // The texts point into `text`, which no longer grows.
    for (const TextPlace& place : texts) {
      values[place.value] = std::string_view(text.data() + place.offset, place.size);
    }
    size_t points_begin = 0, part_ends_begin = 0, values_begin = 0;
    for (const Extent& extent : features) {
      feature.points.assign(points.begin() + points_begin, points.begin() + extent.points_end);
      feature.part_ends.assign(part_ends.begin() + part_ends_begin,
                               part_ends.begin() + extent.part_ends_end);
      feature.values.assign(values.begin() + values_begin, values.begin() + extent.values_end);
      sink(extent.layer, feature);
      points_begin = extent.points_end;
      part_ends_begin = extent.part_ends_end;
      values_begin = extent.values_end;
    }
  }
  void Clear() {
    features.clear();
    points.clear();
    part_ends.clear();
    values.clear();
    text.clear();
    texts.clear();
  }
};

FeatureRelay::FeatureRelay(Sink sink, std::function<void()> enter, std::function<void()> leave)
    : sink_(std::move(sink)),
      enter_(std::move(enter)),
      leave_(std::move(leave)),
      filling_(std::make_unique<Batch>()) {
  for (size_t i = 1; i < kBatches; ++i) empty_.push_back(std::make_unique<Batch>());
  thread_ = std::thread(&FeatureRelay::Run, this);
}

FeatureRelay::~FeatureRelay() { Stop(); }

void FeatureRelay::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FeatureRelay::Write(Layer layer, const Feature& feature) {
  filling_->Add(layer, feature);
  if (filling_->Full()) Send();
}

void FeatureRelay::Send() {
  std::unique_lock<std::mutex> lock(mutex_);
  full_.push_back(std::move(filling_));
  changed_.notify_all();
  changed_.wait(lock, [this] { return !empty_.empty(); });
  filling_ = std::move(empty_.front());
  empty_.pop_front();
  if (error_) std::rethrow_exception(error_);
}

void FeatureRelay::Finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (filling_->count() > 0) full_.push_back(std::move(filling_));
    finishing_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (error_) std::rethrow_exception(error_);
}

void FeatureRelay::Run() {
  if (enter_) enter_();
  Feature feature;
  for (;;) {
    std::unique_ptr<Batch> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || finishing_ || !full_.empty(); });
      if (stopping_ || full_.empty()) break;
      batch = std::move(full_.front());
      full_.pop_front();
    }
    // After a failure the batches still come back, emptied, so that the
    // reading side never waits for one; it learns of the failure there.
    bool failed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed = error_ != nullptr;
    }
    if (!failed) {
      try {
        batch->Deliver(sink_, feature);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = std::current_exception();
      }
    }
    batch->Clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      empty_.push_back(std::move(batch));
    }
    changed_.notify_all();
  }
  if (leave_) leave_();
}
