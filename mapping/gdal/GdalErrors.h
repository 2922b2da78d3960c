// GDAL's messages while a wrapper calls it: warnings become vadrel-map
// warnings naming the file at hand, failures are kept so that the error the
// wrapper raises can say why. GDAL keeps its handlers per thread; a scope
// holds for the calls its thread makes until it ends.
#pragma once

#include <string>

class Warnings;

class GdalErrorScope {
 public:
  // `warnings` (may be null: warnings are dropped) must remain live; `name`
  // names the file in them.
  GdalErrorScope(Warnings* warnings, std::string name);
  ~GdalErrorScope();
  GdalErrorScope(const GdalErrorScope&) = delete;
  GdalErrorScope& operator=(const GdalErrorScope&) = delete;

  // Forgets the failures so far.
  void Clear() { last_error_.clear(); }
  bool Failed() const { return !last_error_.empty(); }
  // "what: GDAL's last message", or `what` alone when GDAL said nothing.
  std::string Reason(const std::string& what) const;

 private:
  static void Handler(int level, int number, const char* message);

  Warnings* warnings_;
  std::string name_;
  std::string last_error_;
};
