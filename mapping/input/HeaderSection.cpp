// The header section: the model's description, its layers and coordinate
// system, and its list of profiles.
#include <array>
#include <utility>

#include "mapping/input/private/DocumentSection.h"

namespace {

// Items whose value is their text.
constexpr struct {
  std::string_view element;
  std::string Header::*field;
} kTextItems[] = {
    {"NumberOfReaches", &Header::number_of_reaches},
    {"NumberOfCrossSections", &Header::number_of_cross_sections},
    {"MapProjection", &Header::map_projection},
    {"ProjectionZone", &Header::projection_zone},
    {"Datum", &Header::datum},
    {"MapUnits", &Header::map_units},
    {"VerticalDatum", &Header::vertical_datum},
};

// Items whose values are attributes (an empty attribute name ends the list).
using AttributeFields = std::array<std::pair<std::string_view, std::string Header::*>, 4>;
constexpr struct {
  std::string_view element;
  AttributeFields fields;
} kAttributeItems[] = {
    {"SpatialExtent",
     {{{"XMin", &Header::xmin},
       {"YMin", &Header::ymin},
       {"XMax", &Header::xmax},
       {"YMax", &Header::ymax}}}},
    {"Profiles", {{{"NumberOf", &Header::number_of_profiles}}}},
    {"DTM",
     {{{"Type", &Header::dtm_type},
       {"Layer", &Header::dtm_layer},
       {"Workspace", &Header::dtm_workspace}}}},
    {"StreamLayer", {{{"Layer", &Header::stream_layer}, {"Workspace", &Header::stream_workspace}}}},
    {"CrossSectionLayer",
     {{{"Layer", &Header::cross_section_layer}, {"Workspace", &Header::cross_section_workspace}}}},
};

}  // namespace

void HeaderSection::Begin() {
  header_ = Header();
  header_.line = cursor_.Line();
}

void HeaderSection::StartElement(const ElementStart& element) {
  if (element.level == 1) {
    StartItem(element);
  } else if (element.name == "Profile" && element.parent == "Profiles") {
    const Attributes& a = element.attributes;
    header_.profiles.push_back({std::string(a.Text("ID")), std::string(a.Text("Alias")),
                                std::string(a.Text("Description")), cursor_.Line()});
  }
}

void HeaderSection::StartItem(const ElementStart& element) {
  for (const auto& item : kTextItems) {
    if (item.element == element.name) {
      cursor_.CollectText(header_.*item.field);
      return;
    }
  }
  for (const auto& item : kAttributeItems) {
    if (item.element != element.name) continue;
    for (const auto& [attribute, field] : item.fields) {
      if (!attribute.empty()) header_.*field = element.attributes.Text(attribute);
    }
    return;
  }
  // Any other header item is an element named by its key.
  header_.other_items.emplace_back(std::string(element.name), std::string());
  cursor_.CollectText(header_.other_items.back().second);
}

void HeaderSection::End() { sink_.OnHeader(header_); }
