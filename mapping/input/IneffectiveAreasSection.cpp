// The ineffective areas section: each area's identifier and polygon.
#include "mapping/input/private/DocumentSection.h"

void IneffectiveAreasSection::StartElement(const ElementStart& element) {
  if (element.level == 1 && element.name == "IneffectiveArea") {
    area_ = IneffectiveArea();
    area_.line = cursor_.Line();
  } else if (element.level == 2 && element.parent == "IneffectiveArea") {
    if (element.name == "IneffectiveID") cursor_.CollectText(area_.area_id);
    // Only the first polygon counts.
    if (element.name == "Polygon" && area_.polygon.empty()) {
      cursor_.StartList(area_.polygon, PointForm::kXY);
    }
  }
}

void IneffectiveAreasSection::EndChild(std::string_view name) {
  if (name == "IneffectiveArea") sink_.OnIneffectiveArea(area_);
}
