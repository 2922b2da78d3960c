/*
 * Turns the per-profile results and position lists of one cross-section block into XML. The
 * block's reader first closes the current list, then calls StepVelocityGroup, then
 * ConvertProfileDataKey, which writes a whole element or a start tag and records the list in the
 * block. Later point lines reach ConvertProfileDataEntry, which picks their form by that record.
 * The end tag of a list is left to the caller, and EndVelocityGroup comes after the last list is
 * closed.
 */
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
  // Fields count from 1 and registry keys from 0, so field 1 belongs to Key(0). The registry sets
  // the number of elements: surplus values are ignored, and a missing one throws after the start
  // tag is already written.
  for (size_t i = 1; i <= block.profiles.Count(); ++i) {
    output.Line("<WaterElevation ProfileID=\"", XmlAttr{block.profiles.Key(i - 1)}, "\" Value=\"",
                XmlAttr{fields[i]}, "\" />");
  }
  output.WriteLine("</WaterElevations>");
}

// Extent lines past the registered profiles, and empty ones, are dropped.
void WriteWaterSurfaceExtent(CrossSectionBlock& block, const CommaFields& fields) {
  if (fields.Count() == 0) return;
  // The lower bound keeps the cast to an unsigned type valid. With two profiles registered, a
  // third extent line finds the counter at 3 and is dropped before its fields are read, so a short
  // line there cannot throw.
  if (block.extent_counter < 1 ||
      static_cast<size_t>(block.extent_counter) > block.profiles.Count()) {
    return;
  }
  LineWriter& output = block.output;
  const std::string& id = block.profiles.Key(static_cast<size_t>(block.extent_counter - 1));
  output.Line("<WaterSurfaceExtent ProfileID=\"", XmlAttr{id}, "\" >");
  output.Line("<Point X=\"", XmlAttr{fields[1]}, "\" Y=\"", XmlAttr{fields[2]}, "\"/>");
  output.Line("<Point X=\"", XmlAttr{fields[3]}, "\" Y=\"", XmlAttr{fields[4]}, "\"/>");
  output.WriteLine("</WaterSurfaceExtent>");
  // Only a written extent advances the position; an empty line does not use up a profile. The
  // counter lasts for the whole block, so a second extents list continues where the first stopped.
  ++block.extent_counter;
}

void WriteIneffectivePoint(LineWriter& output, const CommaFields& fields) {
  // Any other count gives an empty element instead of a MissingField, so the number of points
  // still matches the number of lines.
  if (fields.Count() != 4) {
    output.WriteLine("<IneffectivePoint/>");
    return;
  }
  output.Line("<IneffectivePoint IneffectiveAreaID=\"", XmlAttr{fields[1]}, "\" BegFrac=\"",
              XmlAttr{fields[2]}, "\" EndFrac=\"", XmlAttr{fields[3]}, "\" Elevation=\"", XmlAttr{fields[4]},
              "\"/>");
}

}  // namespace

void StepVelocityGroup(CrossSectionBlock& block, std::string_view field_name) {
  // Both keys belong to the group, so PROFILE ID, VELOCITIES, PROFILE ID, VELOCITIES, N VALUES
  // gives one Velocities element, opened at the first line and closed ahead of NValues.
  if (!block.velocity_group_open && IsVelocityKey(field_name)) {
    block.output.WriteLine("<Velocities>");
    block.velocity_group_open = true;
  } else if (block.velocity_group_open && !IsVelocityKey(field_name)) {
    block.output.WriteLine("</Velocities>");
    block.velocity_group_open = false;
  }
}

void EndVelocityGroup(CrossSectionBlock& block) {
  if (!block.velocity_group_open) return;
  block.output.WriteLine("</Velocities>");
  block.velocity_group_open = false;
}

bool ConvertProfileDataKey(CrossSectionBlock& block, std::string_view field_name,
                           std::string_view field_value) {
  LineWriter& output = block.output;
  if (field_name == "WATERELEVATION") {
    WriteWaterElevations(block, field_value);
    return true;
  }
  if (field_name == "VELOCITIES") {
    // The profile identifier is empty here if the block has had no profile line yet.
    block.list = BlockList::kVelocityValues;
    output.Line("<VelocityValues ProfileID=\"", XmlAttr{block.profile_id}, "\">");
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
    if (field_name != entry.name) continue;
    // The caller derives the end tag from this value, so each start tag in the table must match
    // it.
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
      output.Line("<Velocity AlongF=\"", XmlAttr{fields[1]}, "\" V=\"", XmlAttr{fields[2]}, "\"/>");
      break;
    case BlockList::kWaterSurfaceExtents:
      WriteWaterSurfaceExtent(block, fields);
      break;
    case BlockList::kNValues:
      output.Line("<NValue Fraction=\"", XmlAttr{fields[1]}, "\" NValue=\"", XmlAttr{fields[2]}, "\"/>");
      break;
    case BlockList::kLeveePositions:
      output.Line("<Levee LeveeID=\"", XmlAttr{fields[1]}, "\" AlongF=\"", XmlAttr{fields[2]},
                  "\" Elevation=\"", XmlAttr{fields[3]}, "\"/>");
      break;
    case BlockList::kIneffectivePositions:
      WriteIneffectivePoint(output, fields);
      break;
    default:
      break;
  }
}
