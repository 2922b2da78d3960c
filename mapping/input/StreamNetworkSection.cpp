// The stream network section: the end points of the reaches, and each reach
// with its center line.
#include "mapping/input/private/DocumentSection.h"

namespace {

// The items of a Reach whose value is their text.
constexpr struct {
  std::string_view element;
  std::string Reach::*field;
} kReachTexts[] = {
    {"StreamID", &Reach::stream},
    {"ReachID", &Reach::reach},
    {"FromPoint", &Reach::from_point},
    {"ToPoint", &Reach::to_point},
};

}  // namespace

void StreamNetworkSection::StartElement(const ElementStart& element) {
  const Attributes& a = element.attributes;
  if (element.level == 1 && element.name == "EndPoint") {
    EndPoint end_point;
    end_point.line = cursor_.Line();
    end_point.point = {a.Value("X"), a.Value("Y"), a.Value("Z"), {}, end_point.line};
    end_point.id = a.Text("ID");
    cursor_.CheckCoordinates(end_point.point);
    sink_.OnEndPoint(end_point);
  } else if (element.level == 1 && element.name == "Reach") {
    reach_ = Reach();
    reach_.line = cursor_.Line();
  } else if (element.level == 2 && element.parent == "Reach") {
    for (const auto& item : kReachTexts) {
      if (item.element == element.name) cursor_.CollectText(reach_.*item.field);
    }
    // Only the first center line counts; the points of others are dropped.
    if (element.name == "CenterLine" && ++reach_.center_lines == 1) {
      cursor_.StartList(reach_.center_line, PointForm::kXYZStation);
    }
  }
}

void StreamNetworkSection::EndChild(std::string_view name) {
  if (name == "Reach") sink_.OnReach(reach_);
}
