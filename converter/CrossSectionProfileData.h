// The state of one cross-section block and the handlers of its per-profile
// results (water elevations, water surface extents, velocities) and of its
// n-value, levee-position and ineffective-position lists.
//
// Water elevations and water surface extents belong to the registered
// profiles by position; velocity lists carry the identifier of the profile
// named by the last "PROFILE ID:" line of the block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/LineGrammar.h"

class LineWriter;
class OrderedDictionary;

// The list that the point lines of a block belong to.
enum class BlockList : uint8_t {
  kNone,
  kCutLine,
  kSurfaceLine,
  kVelocityValues,
  kWaterSurfaceExtents,
  kNValues,
  kLeveePositions,
  kIneffectivePositions,
};

// Per-block state; a new block starts from these values whatever the
// previous one ended with. `profiles` and `output` must outlive it.
struct CrossSectionBlock {
  CrossSectionBlock(LineWriter& out, const OrderedDictionary& registry, bool missing_empty)
      : output(out), profiles(registry), missing_as_empty(missing_empty) {}

  LineWriter& output;
  const OrderedDictionary& profiles;
  // The converter's VertexFields::kMissingAsEmpty, for cut and surface lines.
  const bool missing_as_empty;
  CommaFields fields;   // reused for every line of the block
  std::string scratch;  // reused for values written with characters removed
  BlockList list = BlockList::kNone;
  bool bank_positions_seen = false;
  std::string profile_id;      // set by "PROFILE ID:", may be empty
  int32_t extent_counter = 1;  // registry position of the next extent line
  bool velocity_group_open = false;
};

// Writes `</Velocities>` or `<Velocities>` as the key line named `field_name`
// closes or opens a run of "PROFILE ID:" and "VELOCITIES:" lines.
void StepVelocityGroup(CrossSectionBlock& block, std::string_view field_name);
// Closes a velocity group still open at the block end.
void EndVelocityGroup(CrossSectionBlock& block);

// Handles the key lines "WATER ELEVATION:" (throws MissingField when the
// value has fewer raw fields than profiles are registered), "WATER SURFACE
// EXTENTS:", "VELOCITIES:", "N VALUES:", "LEVEE POSITIONS:" and "INEFFECTIVE
// POSITIONS:". Returns false for any other field name.
bool ConvertProfileDataKey(CrossSectionBlock& block, std::string_view field_name,
                           std::string_view field_value);

// Handles a point line of one of the lists opened above. Throws MissingField
// for a velocity or n-value line with fewer than two fields, a levee line with
// fewer than three, and an extent line with fewer than four while it still
// belongs to a registered profile.
void ConvertProfileDataEntry(CrossSectionBlock& block, std::string_view line);
