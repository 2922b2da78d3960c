// GDAL's messages while a wrapper calls it: warnings become vadrel-map
// warnings naming the file at hand, the first failure is kept so that the
// error the wrapper raises can say why, in one line. GDAL keeps its
// handlers per thread; a scope holds for the calls its thread makes until
// it ends. Outside every scope, GDAL's failures and warnings while an
// exception unwinds (files closed after a failure) are dropped: the
// failure's own message says what happened.
#pragma once

#include <string>

class Warnings;

class GdalErrorScope {
 public:
  // `warnings` (may be null: warnings are dropped) must remain live; `name`
  // names the file in them. `first` (may be null, must remain live) keeps
  // the first failure across the scopes given it: GDAL may report a failure
  // while a call succeeds and fail a later call without a word (a strip
  // that its compression threads could not write fails the next one).
  GdalErrorScope(Warnings* warnings, std::string name, std::string* first = nullptr);
  ~GdalErrorScope();
  GdalErrorScope(const GdalErrorScope&) = delete;
  GdalErrorScope& operator=(const GdalErrorScope&) = delete;

  // Forgets the failures so far.
  void Clear() { last_error_.clear(); }
  bool Failed() const { return !last_error_.empty(); }
  // "what: GDAL's first failure" (without the name of the libtiff function
  // that failed; else the first one `first` kept), or `what` alone when GDAL
  // said nothing.
  std::string Reason(const std::string& what) const;

 private:
  static void Handler(int level, int number, const char* message);

  Warnings* warnings_;
  std::string name_;
  std::string last_error_;  // the first failure
  std::string* first_;
};
