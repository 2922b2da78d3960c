// Features handed from the thread that reads them to a thread that writes
// them, so that reading the export and writing the layers (GDAL's and
// SQLite's work, the larger part) run on two cores at once.
//
// Write copies the feature, with its texts, into a batch; full batches go to
// the writing thread, which gives each feature to the sink in the order they
// were written. A few batches of at most kBatchFeatures features each are in
// flight: Write waits while they all are, so memory stays flat however fast
// the reading is. The first exception of the sink stops the writing: the
// reading side gets it from its next Write or from Finish.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mapping/layers/Feature.h"

class FeatureRelay {
 public:
  using Sink = std::function<void(Layer, const Feature&)>;
  static constexpr size_t kBatchFeatures = 1024;
  // A batch is also sent once its coordinates and texts reach this size.
  static constexpr size_t kBatchBytes = size_t{256} << 10;

  // Starts the writing thread; `enter` and `leave`, when given, run on it
  // before the first feature and after the last (a library's per-thread
  // settings, such as an error handler).
  explicit FeatureRelay(Sink sink, std::function<void()> enter = {},
                        std::function<void()> leave = {});
  // Stops the writing thread; features not yet given to the sink are dropped.
  ~FeatureRelay();
  FeatureRelay(const FeatureRelay&) = delete;
  FeatureRelay& operator=(const FeatureRelay&) = delete;

  // Copies `feature` for the sink. Rethrows the sink's exception once it
  // has thrown one.
  void Write(Layer layer, const Feature& feature);
  // Returns when the sink has had every feature; rethrows its exception.
  // Write may not be called after it.
  void Finish();

 private:
  struct Batch;

  void Send();
  void Run();
  void Stop();

  Sink sink_;
  std::function<void()> enter_, leave_;
  std::unique_ptr<Batch> filling_;  // the reading side's
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> full_, empty_;
  bool finishing_ = false, stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};
