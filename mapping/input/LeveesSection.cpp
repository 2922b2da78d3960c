// The levees section: each levee's identifier and surface line.
#include "mapping/input/private/DocumentSection.h"

void LeveesSection::StartElement(const ElementStart& element) {
  if (element.level == 1 && element.name == "Levee") {
    levee_ = Levee();
    levee_.line = cursor_.Line();
  } else if (element.level == 2 && element.parent == "Levee") {
    if (element.name == "LeveeID") cursor_.CollectText(levee_.levee_id);
    // Only the first surface line counts.
    if (element.name == "SurfaceLine" && levee_.surface_line.empty()) {
      cursor_.StartList(levee_.surface_line, PointForm::kXYZ);
    }
  }
}

void LeveesSection::EndChild(std::string_view name) {
  if (name == "Levee") sink_.OnLevee(levee_);
}
