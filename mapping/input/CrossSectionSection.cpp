// The cross sections section: each cross section's place on the stream, its
// lines, banks and reach lengths, and its results per profile.
#include "mapping/input/private/DocumentSection.h"

namespace {

// The items of a CrossSection whose value is their text.
constexpr struct {
  std::string_view element;
  std::string CrossSection::*field;
} kCrossSectionTexts[] = {
    {"StreamID", &CrossSection::stream},
    {"ReachID", &CrossSection::reach},
    {"Interp", &CrossSection::interp},
    {"Station", &CrossSection::station_text},
};

}  // namespace

void CrossSection::Clear() {
  stream.clear();
  reach.clear();
  interp.clear();
  station_text.clear();
  station.reset();
  cut_line.clear();
  surface_line.clear();
  cut_lines = surface_lines = 0;
  reach_left.reset();
  reach_channel.reset();
  reach_right.reset();
  left_bank.reset();
  right_bank.reset();
  left_bank_text.clear();
  right_bank_text.clear();
  bank_line = 0;
  water_elevations.clear();
  water_extents.clear();
  velocities.clear();
  levee_positions.clear();
  ineffective_positions.clear();
  line = 0;
}

void CrossSectionSection::StartElement(const ElementStart& element) {
  if (element.level == 1) {
    if (element.name != "CrossSection") return;
    cross_section_.Clear();
    cross_section_.line = cursor_.Line();
    velocity_profile_.clear();
  } else if (element.parent == "CrossSection") {
    StartItem(element);
  } else {
    StartListItem(element);
  }
}

void CrossSectionSection::StartItem(const ElementStart& element) {
  CrossSection& xs = cross_section_;
  const Attributes& a = element.attributes;
  for (const auto& item : kCrossSectionTexts) {
    if (item.element == element.name) {
      cursor_.CollectText(xs.*item.field);
      return;
    }
  }
  if (element.name == "CutLine") {
    // Only the first cut line counts; the points of others are dropped.
    if (++xs.cut_lines == 1) cursor_.StartList(xs.cut_line, PointForm::kXY);
  } else if (element.name == "SurfaceLine") {
    if (++xs.surface_lines == 1) cursor_.StartList(xs.surface_line, PointForm::kXYZ);
  } else if (element.name == "ReachLengths") {
    xs.reach_left = a.Value("Left");
    xs.reach_channel = a.Value("Center");
    xs.reach_right = a.Value("Right");
  } else if (element.name == "BankPositions") {
    // The child form, and the attribute form with both values "0", stand
    // for "no bank line" in the export: no banks.
    std::string_view left, right;
    if (!a.Get("LeftBank", left) || !a.Get("RightBank", right)) return;
    if (left == "0" && right == "0") return;
    xs.left_bank_text = left;
    xs.right_bank_text = right;
    xs.left_bank = DocumentNumber(left);
    xs.right_bank = DocumentNumber(right);
    xs.bank_line = cursor_.Line();
  }
}

void CrossSectionSection::StartListItem(const ElementStart& element) {
  CrossSection& xs = cross_section_;
  const Attributes& a = element.attributes;
  const std::string_view name = element.name, parent = element.parent;
  if (name == "WaterElevation" && parent == "WaterElevations") {
    xs.water_elevations.push_back(
        {std::string(a.Text("ProfileID")), a.Value("Value"), cursor_.Line()});
  } else if (name == "WaterSurfaceExtent" && parent == "WaterSurfaceExtents") {
    WaterExtent& extent = xs.water_extents.emplace_back();
    extent.profile_id = a.Text("ProfileID");
    extent.line = cursor_.Line();
    cursor_.StartList(extent.points, PointForm::kXY);
  } else if (name == "VelocityValues" && parent == "Velocities") {
    velocity_profile_ = a.Text("ProfileID");
  } else if (name == "Velocity" && parent == "VelocityValues") {
    xs.velocities.push_back({velocity_profile_, a.Value("AlongF"), a.Value("V"), cursor_.Line()});
  } else if (name == "Levee" && parent == "LeveePositions") {
    xs.levee_positions.push_back(
        {std::string(a.Text("LeveeID")), a.Value("AlongF"), a.Value("Elevation"), cursor_.Line()});
  } else if (name == "IneffectivePoint" && parent == "IneffectivePositions") {
    IneffectivePosition& position = xs.ineffective_positions.emplace_back();
    std::string_view id;
    position.complete = a.Get("IneffectiveAreaID", id);
    position.area_id = id;
    position.begin = a.Value("BegFrac");
    position.end = a.Value("EndFrac");
    position.elevation = a.Value("Elevation");
    position.line = cursor_.Line();
  }
}

void CrossSectionSection::EndChild(std::string_view name) {
  if (name != "CrossSection") return;
  cross_section_.station = DocumentNumber(cross_section_.station_text);
  sink_.OnCrossSection(cross_section_);
}
