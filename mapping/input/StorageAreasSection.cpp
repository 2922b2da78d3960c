// The storage areas section: its blocks in document order, each a list of
// points (an outline, elevation-volume pairs or terrain points).
#include "mapping/input/private/DocumentSection.h"

namespace {

constexpr struct {
  std::string_view element;
  StorageBlock::Kind kind;
  PointForm form;
} kBlocks[] = {
    {"Polygon", StorageBlock::Kind::kPolygon, PointForm::kXY},
    {"ElevationVolume", StorageBlock::Kind::kElevationVolume, PointForm::kElevationVolume},
    {"Terrain", StorageBlock::Kind::kTerrain, PointForm::kXYZ},
};

}  // namespace

void StorageAreasSection::StartElement(const ElementStart& element) {
  if (element.level != 1) return;
  for (const auto& entry : kBlocks) {
    if (entry.element != element.name) continue;
    block_.kind = entry.kind;
    block_.points.clear();
    block_.line = cursor_.Line();
    cursor_.StartList(block_.points, entry.form);
  }
}

void StorageAreasSection::EndChild(std::string_view name) {
  for (const auto& entry : kBlocks) {
    if (entry.element == name) sink_.OnStorageBlock(block_);
  }
}
