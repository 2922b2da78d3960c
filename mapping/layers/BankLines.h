// The bank lines of the map: per reach and side, a line through the bank
// points of the reach's cross sections in station order. Only the points
// are kept while the document is read (two per cross section at most).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mapping/geometry/Polyline.h"

enum class BankSide { kLeft, kRight };

class BankLines {
 public:
  void Add(std::string_view stream, std::string_view reach, BankSide side, double station,
           XY point);

  // Each reach and side with at least two points, reaches in the order they
  // first came, left before right; the points from the highest station to the
  // lowest (upstream to downstream, as the reach's center line runs), equal
  // stations in the order they came.
  void ForEachLine(const std::function<void(const std::string& stream, const std::string& reach,
                                            BankSide side, std::span<const XY> line)>& visit);

 private:
  struct StationPoint {
    double station;
    XY point;
  };
  struct ReachBanks {
    std::string stream, reach;
    std::vector<StationPoint> sides[2];
  };
  std::vector<ReachBanks> reaches_;
  std::unordered_map<std::string, size_t> index_;  // stream + '\0' + reach -> reaches_
  std::string key_;
};
