// The bounds section: per profile, the polygons that bound its water.
#include "mapping/input/private/DocumentSection.h"

void BoundsSection::StartElement(const ElementStart& element) {
  if (element.level == 1 && element.name == "ProfileLimits") {
    limits_ = ProfileLimits();
    limits_.line = cursor_.Line();
  } else if (element.name == "Profile" && element.parent == "ProfileLimits") {
    if (limits_.profile.line != 0) return;  // only the first one counts
    const Attributes& a = element.attributes;
    limits_.profile = {std::string(a.Text("ID")), std::string(a.Text("Alias")),
                       std::string(a.Text("Description")), cursor_.Line()};
  } else if (element.name == "Polygon" &&
             (element.parent == "ProfileLimits" || element.parent == "Polygons")) {
    cursor_.StartList(limits_.polygons.emplace_back(), PointForm::kXY);
  }
}

void BoundsSection::EndChild(std::string_view name) {
  if (name == "ProfileLimits") sink_.OnProfileLimits(limits_);
}
