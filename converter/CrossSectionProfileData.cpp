#include "converter/CrossSectionProfileData.h"

#include "converter/LineWriter.h"
#include "converter/OrderedDictionary.h"

namespace {

bool IsVelocityKey(std::string_view name) { return name == "PROFILEID" || name == "VELOCITIES"; }

// One value per registered profile, in registry order, from the raw fields.
void WriteWaterElevations(CrossSectionBlock& block, std::string_view value) {
  LineWriter& output = block.output;
  output.WriteLine("<WaterElevations>");
  const CommaFields& fields = block.fields.Split(value, false);
  for (size_t i = 1; i <= block.profiles.Count(); ++i) {
    output.Line("<WaterElevation ProfileID=\"", Attr{block.profiles.Key(i - 1)}, "\" Value=\"",
                Attr{fields[i]}, "\" />");
  }
  output.WriteLine("</WaterElevations>");
}

// Extent lines past the registered profiles, and empty ones, are dropped.
void WriteWaterSurfaceExtent(CrossSectionBlock& block, const CommaFields& fields) {
  if (fields.Count() == 0) return;
  if (block.extentCounter < 1 ||
      static_cast<size_t>(block.extentCounter) > block.profiles.Count()) {
    return;
  }
  LineWriter& output = block.output;
  const std::string& id = block.profiles.Key(static_cast<size_t>(block.extentCounter - 1));
  output.Line("<WaterSurfaceExtent ProfileID=\"", Attr{id}, "\" >");
  output.Line("<Point X=\"", Attr{fields[1]}, "\" Y=\"", Attr{fields[2]}, "\"/>");
  output.Line("<Point X=\"", Attr{fields[3]}, "\" Y=\"", Attr{fields[4]}, "\"/>");
  output.WriteLine("</WaterSurfaceExtent>");
  ++block.extentCounter;
}

void WriteIneffectivePoint(LineWriter& output, const CommaFields& fields) {
  if (fields.Count() != 4) {
    output.WriteLine("<IneffectivePoint/>");
    return;
  }
  output.Line("<IneffectivePoint IneffectiveAreaID=\"", Attr{fields[1]}, "\" BegFrac=\"",
              Attr{fields[2]}, "\" EndFrac=\"", Attr{fields[3]}, "\" Elevation=\"", Attr{fields[4]},
              "\"/>");
}

}  // namespace

void StepVelocityGroup(CrossSectionBlock& block, std::string_view fieldName) {
  if (!block.velocityGroupOpen && IsVelocityKey(fieldName)) {
    block.output.WriteLine("<Velocities>");
    block.velocityGroupOpen = true;
  } else if (block.velocityGroupOpen && !IsVelocityKey(fieldName)) {
    block.output.WriteLine("</Velocities>");
    block.velocityGroupOpen = false;
  }
}

void EndVelocityGroup(CrossSectionBlock& block) {
  if (!block.velocityGroupOpen) return;
  block.output.WriteLine("</Velocities>");
  block.velocityGroupOpen = false;
}

bool ConvertProfileDataKey(CrossSectionBlock& block, std::string_view fieldName,
                           std::string_view fieldValue) {
  LineWriter& output = block.output;
  if (fieldName == "WATERELEVATION") {
    WriteWaterElevations(block, fieldValue);
    return true;
  }
  if (fieldName == "VELOCITIES") {
    block.list = BlockList::kVelocityValues;
    output.Line("<VelocityValues ProfileID=\"", Attr{block.profileID}, "\">");
    return true;
  }
  struct {
    std::string_view name;
    BlockList list;
    std::string_view start;
  } static constexpr kLists[] = {
      {"WATERSURFACEEXTENTS", BlockList::kWaterSurfaceExtents, "<WaterSurfaceExtents>"},
      {"NVALUES", BlockList::kNValues, "<NValues>"},
      {"LEVEEPOSITIONS", BlockList::kLeveePositions, "<LeveePositions>"},
      {"INEFFECTIVEPOSITIONS", BlockList::kIneffectivePositions, "<IneffectivePositions>"},
  };
  for (const auto& entry : kLists) {
    if (fieldName != entry.name) continue;
    block.list = entry.list;
    output.WriteLine(entry.start);
    return true;
  }
  return false;
}

void ConvertProfileDataEntry(CrossSectionBlock& block, std::string_view line) {
  LineWriter& output = block.output;
  const CommaFields& fields = block.fields.Split(line);
  switch (block.list) {
    case BlockList::kVelocityValues:
      output.Line("<Velocity AlongF=\"", Attr{fields[1]}, "\" V=\"", Attr{fields[2]}, "\"/>");
      break;
    case BlockList::kWaterSurfaceExtents:
      WriteWaterSurfaceExtent(block, fields);
      break;
    case BlockList::kNValues:
      output.Line("<NValue Fraction=\"", Attr{fields[1]}, "\" NValue=\"", Attr{fields[2]}, "\"/>");
      break;
    case BlockList::kLeveePositions:
      output.Line("<Levee LeveeID=\"", Attr{fields[1]}, "\" AlongF=\"", Attr{fields[2]},
                  "\" Elevation=\"", Attr{fields[3]}, "\"/>");
      break;
    case BlockList::kIneffectivePositions:
      WriteIneffectivePoint(output, fields);
      break;
    default:
      break;
  }
}
