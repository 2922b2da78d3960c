#include "mapping/layers/BankLines.h"

#include <algorithm>

void BankLines::Add(std::string_view stream, std::string_view reach, BankSide side, double station,
                    XY point) {
  key_.assign(stream);
  key_ += '\0';
  key_ += reach;
  auto [found, added] = index_.try_emplace(key_, reaches_.size());
  if (added) reaches_.push_back({std::string(stream), std::string(reach), {}});
  reaches_[found->second].sides[side == BankSide::kLeft ? 0 : 1].push_back({station, point});
}

void BankLines::ForEachLine(const std::function<void(const std::string&, const std::string&,
                                                     BankSide, std::span<const XY>)>& visit) {
  std::vector<XY> line;
  for (ReachBanks& banks : reaches_) {
    for (int side = 0; side < 2; ++side) {
      std::vector<StationPoint>& points = banks.sides[side];
      if (points.size() < 2) continue;
      std::stable_sort(
          points.begin(), points.end(),
          [](const StationPoint& a, const StationPoint& b) { return a.station > b.station; });
      line.clear();
      for (const StationPoint& p : points) line.push_back(p.point);
      visit(banks.stream, banks.reach, side == 0 ? BankSide::kLeft : BankSide::kRight, line);
    }
  }
}
