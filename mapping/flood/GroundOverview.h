// The terrain model as the flood pass reads it, passed through unchanged,
// with an overview of its ground over a window kept on the side while the
// rows pass: the shaded terrain of a run is made from it (GridStore's
// PublishHillshade), so the terrain model is read once for every product.
//
// Each cell of the overview is the mean ground of the f x f cells of the
// window it covers (those with ground; no data when none has), f the
// smallest whole factor that keeps the overview within kMaxCells: a
// hillshade at the model's own resolution for most models, coarser for a
// large window of a fine terrain model, so that shading it stays cheap.
// Rows may be read in any order and from several threads; a row read again
// is counted once. The overview's rows are written as soon as the rows they
// cover have passed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mapping/flood/GridStore.h"
#include "mapping/flood/TerrainSource.h"

class GroundOverview : public TerrainSource {
 public:
  static constexpr uint64_t kMaxCells = uint64_t{1} << 21;

  // The overview of `window` of `terrain` (both must remain live), written
  // through `grids` to `path`; `name` names it in messages. Throws MapError.
  GroundOverview(TerrainSource& terrain, GridStore& grids, const GridWindow& window,
                 const std::string& path, const std::string& name);
  ~GroundOverview() override;
  GroundOverview(const GroundOverview&) = delete;
  GroundOverview& operator=(const GroundOverview&) = delete;

  const std::string& Path() const override { return terrain_.Path(); }
  const GridGeometry& Grid() const override { return terrain_.Grid(); }
  const CellAreas& Areas() const override { return terrain_.Areas(); }
  const MapCrs* Crs() const override { return terrain_.Crs(); }
  // Reads through the terrain model and adds the rows' ground.
  void ReadRows(int row0, int rows, int col0, int cols, int width, float* values,
                uint8_t* valid) override;
  std::vector<std::string> Files() const override { return terrain_.Files(); }
  uint64_t UndeclaredNoData() const override { return terrain_.UndeclaredNoData(); }

  // Writes the rows still held (cells never read are no data) and closes the
  // overview. Throws MapError.
  void Finish();
  const GridGeometry& Overview() const { return overview_; }
  const std::string& OverviewPath() const { return path_; }
  int Factor() const { return factor_; }

 private:
  // The sums of one row of the overview while its rows pass.
  struct Pending {
    std::vector<double> sum;
    std::vector<uint32_t> count;
    int rows = 0;  // of the window's, added so far
  };
  void WriteRow(int row, const Pending& pending);

  TerrainSource& terrain_;
  GridWindow window_;
  std::string path_;
  int factor_ = 1;
  GridGeometry overview_;
  std::unique_ptr<GridFile> file_;
  std::mutex mutex_;
  std::vector<bool> seen_;  // the window's rows added
  std::map<int, Pending> pending_;
  std::vector<float> row_;
};
