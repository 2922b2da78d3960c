/*
 * Turns the parsed records of one export into features and hands them to the output one at a time,
 * in the single reused `feature_`. StartFeature empties it, the geometry helpers and field
 * assignments fill it, and Write passes it on; a record whose geometry fails a check is reported
 * through Warn and left out. The columns depend on the headers, so headers are held back until the
 * first map record, when EnsureLayers fixes the fields and creates the layers. Cross sections also
 * collect bank points that become lines in Finish, so Finish has to come after the last record.
 */
#include "mapping/layers/LayerBuilder.h"

#include <cmath>
#include <limits>

#include "mapping/core/Warnings.h"
#include "mapping/geometry/Polyline.h"
#include "mapping/input/DocumentNumber.h"

namespace {

// A missing number becomes NULL rather than 0, so a reader of the layer can tell "not given" from
// a true zero.
FieldValue Real(const Number& number) {
  if (!number) return FieldValue();
  return *number;
}

// NULL unless the text is a whole number: 12 gives 12, 12.5 gives NULL. The limit of 9e15 lies
// just under 2^53, so whole doubles up to it are exact and the cast to int64_t cannot overflow; it
// also turns away infinity, while NaN fails the floor comparison.
FieldValue Integer(std::string_view text) {
  Number number = DocumentNumber(text);
  if (!number || std::floor(*number) != *number || std::fabs(*number) > 9e15) return FieldValue();
  return static_cast<int64_t>(*number);
}

// Holds a view, not a copy: the string behind it has to live until the Write call for this feature
// returns.
FieldValue Text(std::string_view text) { return text; }

// The coordinate that `vertex` lacks ("X", "Y", "Z"), or nullptr.
const char* MissingCoordinate(const Vertex& vertex, bool with_z) {
  // Only the first gap is named, in the order X, Y, Z. A nullptr result is what allows the callers
  // to dereference the coordinates without a further test.
  if (!vertex.x) return "X";
  if (!vertex.y) return "Y";
  if (with_z && !vertex.z) return "Z";
  return nullptr;
}

std::string CrossSectionName(const CrossSection& xs) {
  return "cross section " + xs.stream + " / " + xs.reach + " / " + xs.station_text;
}

const char* SideName(BankSide side) { return side == BankSide::kLeft ? "left" : "right"; }

}  // namespace

// The output is held by reference and must outlive the builder.
LayerBuilder::LayerBuilder(FeatureOutput& output, Warnings& warnings, std::string source)
    : output_(output), warnings_(warnings), source_(std::move(source)) {}

void LayerBuilder::Warn(long line, const std::string& text) { warnings_.Add(source_, line, text); }

// The one way out for features, so the extent and the counts cover whatever the layers receive.
// The count goes up only after the output returns, so a feature whose write throws is not counted.
// `feature_` keeps its contents until the next StartFeature, which WriteBankPoints relies on.
void LayerBuilder::Write(Layer layer) {
  for (const Coordinate& c : feature_.points) extent_.Add(c.x, c.y);
  output_.Write(layer, feature_);
  ++counts_[layer];
}

// An empty result stands for no id, an unknown id and a profile without a description alike;
// callers then leave the field NULL. The view points into `profiles_`, so it must be used before
// another header adds to that vector.
std::string_view LayerBuilder::ProfileName(std::string_view id) const {
  if (id.empty()) return {};
  auto found = profile_index_.find(std::string(id));
  if (found == profile_index_.end()) return {};
  return profiles_[found->second].description;
}

// ---- layers and the header -------------------------------------------------

void LayerBuilder::EnsureLayers() {
  if (layers_created_) return;
  layers_created_ = true;
  // Model fields for the other items of every header read so far, once each.
  std::vector<std::string> items;
  // `items.size()` is the position the next new name will take: the first new one gets
  // kModelFixedFieldCount, the second one more, and a repeated name keeps its first index because
  // try_emplace changes nothing. The indexes therefore hold only if the specs place `items` in
  // this order right after the fixed fields.
  for (const Header& header : early_headers_) {
    for (const auto& item : header.other_items) {
      if (item.first == kTitleItem) continue;
      if (model_item_field_.try_emplace(item.first, kModelFixedFieldCount + items.size()).second) {
        items.push_back(item.first);
      }
    }
  }
  layer_specs_ = MakeLayerSpecs(profiles_, items);
  // The elevation fields of cross_sections follow its fixed fields in the order of `profiles_`.
  // The profile with index 2 gets kXsFixedFieldCount + 2.
  for (size_t i = 0; i < profiles_.size(); ++i) {
    wse_field_.emplace(profiles_[i].id, kXsFixedFieldCount + i);
  }
  // The specs and field maps must be complete by now, since StartFeature sizes a feature by its
  // spec and WriteModelRow looks up its item fields. The pointer to the first header is good only
  // until `early_headers_` is cleared below.
  output_.CreateLayers(layer_specs_, early_headers_.empty() ? nullptr : &early_headers_.front());
  for (const Header& header : early_headers_) {
    WriteModelRow(header);
    WriteProfiles(header);
  }
  early_headers_.clear();
  early_headers_.shrink_to_fit();
}

// Without the reset, volume or terrain blocks at the start of a new section would take the number
// of the last polygon of the section before; now they get NULL. The running count
// `storage_polygons_` is not reset, so numbers stay unique across sections.
void LayerBuilder::OnSection(Section section, long) {
  // A storage area's blocks belong to the polygon before them in the same section.
  if (section == Section::kStorageAreas) storage_polygon_.reset();
}

void LayerBuilder::OnHeader(const Header& header) {
  // Profiles are registered for late headers too, so ProfileName can still name them although they
  // get no elevation field. With a repeated id the index keeps pointing to the first profile.
  for (const Profile& profile : header.profiles) {
    profile_index_.try_emplace(profile.id, profiles_.size());
    profiles_.push_back(profile);
  }
  // A copy waits here because later headers may still add model fields, and the rows cannot be
  // written before the layers exist.
  if (!layers_created_) {
    early_headers_.push_back(header);
    return;
  }
  // Only losses are worth a warning: a late header with no profiles and only known items still
  // gets its full row in model.
  bool dropped = !header.profiles.empty();
  for (const auto& item : header.other_items) {
    if (item.first != kTitleItem && !model_item_field_.contains(item.first)) dropped = true;
  }
  if (dropped) {
    Warn(header.line,
         "a header after the first map feature: its profiles get no field in cross_sections, "
         "its new items no field in model");
  }
  WriteModelRow(header);
  WriteProfiles(header);
}

void LayerBuilder::WriteModelRow(const Header& h) {
  StartFeature(kModel);
  auto& v = feature_.values;
  // Items without a field, which only a late header can bring, are passed over here. If a name
  // comes twice in one header, the last value stays.
  for (const auto& [name, value] : h.other_items) {
    if (name == kTitleItem) {
      v[kModelTitle] = Text(value);
    } else if (auto found = model_item_field_.find(name); found != model_item_field_.end()) {
      v[found->second] = Text(value);
    }
  }
  v[kModelUnits] = Text(h.map_units);
  v[kModelProjection] = Text(h.map_projection);
  v[kModelZone] = Text(h.projection_zone);
  v[kModelDatum] = Text(h.datum);
  v[kModelVerticalDatum] = Text(h.vertical_datum);
  v[kModelDtmType] = Text(h.dtm_type);
  v[kModelDtmLayer] = Text(h.dtm_layer);
  v[kModelDtmWorkspace] = Text(h.dtm_workspace);
  v[kModelStreamLayer] = Text(h.stream_layer);
  v[kModelStreamWorkspace] = Text(h.stream_workspace);
  v[kModelCrossSectionLayer] = Text(h.cross_section_layer);
  v[kModelCrossSectionWorkspace] = Text(h.cross_section_workspace);
  v[kModelReaches] = Integer(h.number_of_reaches);
  v[kModelCrossSections] = Integer(h.number_of_cross_sections);
  v[kModelProfiles] = Integer(h.number_of_profiles);
  v[kModelXMin] = Real(DocumentNumber(h.xmin));
  v[kModelYMin] = Real(DocumentNumber(h.ymin));
  v[kModelXMax] = Real(DocumentNumber(h.xmax));
  v[kModelYMax] = Real(DocumentNumber(h.ymax));
  Write(kModel);
}

// Needs `layer_specs_`, so EnsureLayers must have run. It also discards points and values left by
// a feature that was given up halfway, which is why the callers may simply return after a failed
// check.
void LayerBuilder::StartFeature(Layer layer) { feature_.Reset(layer_specs_[layer].fields.size()); }

// Used for both profiles and floodplain_bounds, so the three profile fields must have the same
// indexes in the two layers.
void LayerBuilder::SetProfileFields(const Profile& profile) {
  feature_.values[kProfileId] = Text(profile.id);
  feature_.values[kProfileAlias] = Text(profile.alias);
  feature_.values[kProfileDescription] = Text(profile.description);
}

void LayerBuilder::WriteProfiles(const Header& header) {
  for (const Profile& profile : header.profiles) {
    StartFeature(kProfiles);
    SetProfileFields(profile);
    Write(kProfiles);
  }
}

// ---- geometry helpers --------------------------------------------------------

bool LayerBuilder::SetLine(const std::vector<Vertex>& points, bool with_z, bool with_m, long line,
                           const std::string& what) {
  // The whole line is checked before a point is added: one bad vertex drops the line, since
  // leaving out just that vertex would change its shape unnoticed. The warning gives the vertex's
  // own line in the document, while the one for too few points gives the record's.
  for (const Vertex& vertex : points) {
    if (const char* missing = MissingCoordinate(vertex, with_z)) {
      Warn(vertex.line,
           std::string("point without a numeric ") + missing + ": " + what + " skipped");
      return false;
    }
  }
  if (points.size() < 2) {
    Warn(line, what + " skipped: fewer than two points");
    return false;
  }
  // A missing M becomes NaN and not 0, because 0 could be a real measure. Z falls back to 0 only
  // for lines that did not ask for it.
  for (const Vertex& vertex : points) {
    feature_.points.push_back(
        {*vertex.x, *vertex.y, with_z ? *vertex.z : 0,
         with_m && vertex.m ? *vertex.m : std::numeric_limits<double>::quiet_NaN()});
  }
  return true;
}

// Appends one closed ring to `feature_`, so repeated calls build a multipolygon. Nothing is
// appended when it returns false, but rings from earlier calls remain.
bool LayerBuilder::AddRing(const std::vector<Vertex>& points, long line, const std::string& what) {
  for (const Vertex& vertex : points) {
    if (const char* missing = MissingCoordinate(vertex, false)) {
      Warn(vertex.line,
           std::string("point without a numeric ") + missing + ": " + what + " skipped");
      return false;
    }
  }
  // The export does not repeat the first point at the end; the ring is closed here.
  size_t count = points.size();
  // A repeated first point is not counted, so A B C and A B C A both have a count of 3 and come
  // out as A B C A. A B A counts as 2 and is refused. The test for more than one point protects
  // front() and back() on an empty ring.
  if (count > 1 && *points.front().x == *points.back().x && *points.front().y == *points.back().y) {
    --count;
  }
  if (count < 3) {
    Warn(line, what + " skipped: a polygon of fewer than three points");
    return false;
  }
  for (size_t i = 0; i < count; ++i) feature_.points.push_back({*points[i].x, *points[i].y, 0, 0});
  // Going back `count` places finds the first point of this ring, not of the feature: after an
  // earlier ring of 4 points and 3 new ones the size is 7, and 7 - 3 = 4 is the new ring's start.
  feature_.points.push_back(feature_.points[feature_.points.size() - count]);
  // The end is one past the closing point, so two triangles give part ends 4 and 8.
  feature_.part_ends.push_back(feature_.points.size());
  return true;
}

// ---- stream network ------------------------------------------------------------

void LayerBuilder::OnEndPoint(const EndPoint& end_point) {
  EnsureLayers();
  StartFeature(kEndpoints);
  if (const char* missing = MissingCoordinate(end_point.point, false)) {
    Warn(end_point.line,
         std::string("end point ") + end_point.id + " skipped: no numeric " + missing);
    return;
  }
  feature_.points.push_back({*end_point.point.x, *end_point.point.y, 0, 0});
  feature_.values[kEndpointId] = Text(end_point.id);
  Write(kEndpoints);
}

void LayerBuilder::OnReach(const Reach& reach) {
  EnsureLayers();
  const std::string what = "reach " + reach.stream + " / " + reach.reach;
  // A reach without a center line is told apart from one whose line is too short, which SetLine
  // reports in its own words.
  if (reach.center_lines == 0) {
    Warn(reach.line, what + " skipped: it has no center line");
    return;
  }
  if (reach.center_lines > 1) Warn(reach.line, what + ": only its first center line is mapped");
  StartFeature(kReaches);
  if (!SetLine(reach.center_line, false, true, reach.line, what)) return;
  // The length is taken from the vertices just stored, so it matches the mapped line and is in the
  // units of its coordinates. `xy_` is a scratch vector kept between reaches to reuse its memory.
  xy_.clear();
  for (const Coordinate& c : feature_.points) xy_.push_back({c.x, c.y});
  auto& v = feature_.values;
  v[kReachStream] = Text(reach.stream);
  v[kReachReach] = Text(reach.reach);
  v[kReachFromPoint] = Text(reach.from_point);
  v[kReachToPoint] = Text(reach.to_point);
  v[kReachLength] = Length2D(xy_);
  Write(kReaches);
}

// ---- cross sections --------------------------------------------------------------

void LayerBuilder::OnCrossSection(const CrossSection& xs) {
  EnsureLayers();
  const std::string what = CrossSectionName(xs);
  // The cut line carries the section and every position along it.
  std::vector<XY> cut;
  const char* problem = nullptr;
  long problem_line = xs.line;
  // Stops at the first bad vertex, which leaves `cut` incomplete; that does no harm because a set
  // `problem` always leads to a reason, and `cut` is then not used.
  for (const Vertex& vertex : xs.cut_line) {
    if (const char* missing = MissingCoordinate(vertex, false)) {
      problem = missing;
      problem_line = vertex.line;
      break;
    }
    cut.push_back({*vertex.x, *vertex.y});
  }
  // Checked from the most specific cause to the most general, so the warning names the real one.
  // Length is tested as well as the point count because two coinciding points would give a
  // fraction no position to refer to.
  std::string reason;
  if (problem) {
    reason = std::string("a cut line point without a numeric ") + problem;
  } else if (xs.cut_lines == 0) {
    reason = "it has no cut line";
  } else if (cut.size() < 2 || Length2D(cut) <= 0) {
    reason = "its cut line has no length";
  }
  if (!reason.empty()) {
    Warn(problem_line, what + " skipped with its positions along the cut line: " + reason);
  } else {
    if (xs.cut_lines > 1) Warn(xs.line, what + ": only its first cut line is mapped");
    WriteCutLine(xs, cut);
    WriteBankPoints(xs, cut);
    WriteVelocities(xs, cut);
    WriteLeveePoints(xs, cut);
    WriteIneffectivePositions(xs, cut);
  }
  // These two bring their own coordinates and do not need the cut line, so they are written even
  // when the section itself was skipped.
  WriteGroundLine(xs);
  WriteWaterExtents(xs);
}

// Shared by the bank point, velocity, levee point, ineffective position, ground line and water
// extent layers, so stream, reach and station must keep the same indexes in them.
void LayerBuilder::StartPositionFeature(Layer layer, const CrossSection& xs) {
  StartFeature(layer);
  feature_.values[kPositionStream] = Text(xs.stream);
  feature_.values[kPositionReach] = Text(xs.reach);
  feature_.values[kPositionStation] = Real(xs.station);
}

// `fraction` must already have passed FractionOnLine, and `cut` must have a length; OnCrossSection
// and the callers see to both.
void LayerBuilder::StartPointFeature(Layer layer, const CrossSection& xs,
                                     const std::vector<XY>& cut, double fraction) {
  StartPositionFeature(layer, xs);
  XY point = PointAtFraction(cut, fraction);
  feature_.points.push_back({point.x, point.y, 0, 0});
}

// A missing number and one that FractionOnLine refuses end the same way: a warning here and
// nullopt, on which the caller skips just that position.
std::optional<double> LayerBuilder::AlongFraction(const Number& along, long line, const char* kind,
                                                  const CrossSection& xs) {
  std::optional<double> fraction = along ? FractionOnLine(*along) : std::nullopt;
  if (!fraction) {
    Warn(line, std::string(kind) + " skipped: AlongF is no fraction of the cut line of " +
                   CrossSectionName(xs));
  }
  return fraction;
}

void LayerBuilder::WriteCutLine(const CrossSection& xs, const std::vector<XY>& cut) {
  StartFeature(kCrossSections);
  for (const XY& p : cut) feature_.points.push_back({p.x, p.y, 0, 0});
  auto& v = feature_.values;
  v[kXsStream] = Text(xs.stream);
  v[kXsReach] = Text(xs.reach);
  v[kXsStation] = Real(xs.station);
  v[kXsStationText] = Text(xs.station_text);
  // Other texts leave the field NULL instead of passing for "not interpolated"; Y gives 1 and N
  // gives 0.
  if (xs.interp == "Y" || xs.interp == "N") v[kXsInterpolated] = int64_t{xs.interp == "Y"};
  v[kXsLeftBank] = Real(xs.left_bank);
  v[kXsRightBank] = Real(xs.right_bank);
  v[kXsLengthLeft] = Real(xs.reach_left);
  v[kXsLengthChannel] = Real(xs.reach_channel);
  v[kXsLengthRight] = Real(xs.reach_right);
  // A profile that came in a late header has no field, and its elevation is left out here;
  // OnHeader has already warned about it.
  for (const ProfileValue& wse : xs.water_elevations) {
    auto field = wse_field_.find(wse.profile_id);
    if (field != wse_field_.end()) v[field->second] = Real(wse.value);
  }
  Write(kCrossSections);
}

void LayerBuilder::WriteBankPoints(const CrossSection& xs, const std::vector<XY>& cut) {
  // The entries refer to members of `xs` without copying, so both sides can go through one loop.
  const struct {
    BankSide side;
    const Number& fraction;
    const std::string& text;
  } banks[] = {{BankSide::kLeft, xs.left_bank, xs.left_bank_text},
               {BankSide::kRight, xs.right_bank, xs.right_bank_text}};
  for (const auto& bank : banks) {
    std::optional<double> fraction = bank.fraction ? FractionOnLine(*bank.fraction) : std::nullopt;
    if (!fraction) {
      // A blank bank is simply not given and passes silently; only a text that cannot be used as a
      // fraction is reported.
      if (!TrimSpace(bank.text).empty()) {
        Warn(xs.bank_line, std::string(SideName(bank.side)) + " bank '" +
                               std::string(TrimSpace(bank.text)) +
                               "' is no fraction of the cut line: " + CrossSectionName(xs) +
                               " has no bank point there");
      }
      continue;
    }
    StartPointFeature(kBankPoints, xs, cut, *fraction);
    feature_.values[kBankPointSide] = std::string_view(SideName(bank.side));
    Write(kBankPoints);
    // The station is the sort key of the bank line, so a point without one is still written to
    // bank_points but joins no line. Its coordinates are read back from `feature_`, which Write
    // leaves untouched.
    if (xs.station) {
      const Coordinate& point = feature_.points.front();
      bank_lines_.Add(xs.stream, xs.reach, bank.side, *xs.station, {point.x, point.y});
    }
  }
}

void LayerBuilder::WriteVelocities(const CrossSection& xs, const std::vector<XY>& cut) {
  for (const Velocity& velocity : xs.velocities) {
    std::optional<double> fraction = AlongFraction(velocity.along, velocity.line, "velocity", xs);
    if (!fraction) continue;
    StartPointFeature(kVelocities, xs, cut, *fraction);
    // An unknown profile does not cost the velocity its feature; the profile field just stays
    // NULL.
    std::string_view profile = ProfileName(velocity.profile_id);
    if (!profile.empty()) feature_.values[kVelocityProfile] = profile;
    feature_.values[kVelocityValue] = Real(velocity.velocity);
    Write(kVelocities);
  }
}

void LayerBuilder::WriteLeveePoints(const CrossSection& xs, const std::vector<XY>& cut) {
  for (const LeveePosition& levee : xs.levee_positions) {
    std::optional<double> fraction = AlongFraction(levee.along, levee.line, "levee position", xs);
    if (!fraction) continue;
    StartPointFeature(kLeveePoints, xs, cut, *fraction);
    feature_.values[kLeveePointLeveeId] = Text(levee.levee_id);
    feature_.values[kLeveePointElevation] = Real(levee.elevation);
    Write(kLeveePoints);
  }
}

// An ineffective position is the stretch of the cut line from BegFrac to EndFrac.
void LayerBuilder::WriteIneffectivePositions(const CrossSection& xs, const std::vector<XY>& cut) {
  for (const IneffectivePosition& position : xs.ineffective_positions) {
    if (!position.complete) {
      Warn(position.line,
           "ineffective position without its four values skipped (" + CrossSectionName(xs) + ")");
      continue;
    }
    std::optional<double> begin = position.begin ? FractionOnLine(*position.begin) : std::nullopt;
    std::optional<double> end = position.end ? FractionOnLine(*position.end) : std::nullopt;
    // The zeros only stand in so that both values can be compared; a missing end is caught by the
    // tests on `begin` and `end`. Equal ends, such as 0.4 and 0.4, leave no stretch to draw. Ends
    // in falling order are not refused and go to StretchBetween as they are.
    const double from = begin.value_or(0), to = end.value_or(0);
    if (!begin || !end || from == to) {
      Warn(position.line,
           "ineffective position skipped: BegFrac and EndFrac are no stretch of "
           "the cut line of " +
               CrossSectionName(xs));
      continue;
    }
    StartPositionFeature(kIneffectivePositions, xs);
    for (const XY& p : StretchBetween(cut, from, to)) feature_.points.push_back({p.x, p.y, 0, 0});
    feature_.values[kIneffectivePositionAreaId] = Text(position.area_id);
    feature_.values[kIneffectivePositionElevation] = Real(position.elevation);
    Write(kIneffectivePositions);
  }
}

void LayerBuilder::WriteGroundLine(const CrossSection& xs) {
  // A section without a surface line is no cause for a warning. When there is one, a single point
  // without Z drops the whole ground line.
  if (xs.surface_lines == 0) return;
  StartPositionFeature(kGroundLines, xs);
  if (!SetLine(xs.surface_line, true, false, xs.line, "surface line of " + CrossSectionName(xs))) {
    return;
  }
  Write(kGroundLines);
}

void LayerBuilder::WriteWaterExtents(const CrossSection& xs) {
  for (const WaterExtent& extent : xs.water_extents) {
    StartPositionFeature(kWaterExtents, xs);
    const std::string what = "water surface extent of " + CrossSectionName(xs);
    // Skips this extent alone; the section's other extents are still tried.
    if (!SetLine(extent.points, false, false, extent.line, what)) continue;
    std::string_view profile = ProfileName(extent.profile_id);
    if (!profile.empty()) feature_.values[kWaterExtentProfile] = profile;
    // The elevation is stored with the section, not with the extent, and is matched by profile id.
    // With several matches the last one stays, and with none the field remains NULL.
    for (const ProfileValue& wse : xs.water_elevations) {
      if (wse.profile_id == extent.profile_id) feature_.values[kWaterExtentWse] = Real(wse.value);
    }
    Write(kWaterExtents);
  }
}

// ---- bounds, levees, ineffective and storage areas -----------------------------

void LayerBuilder::OnProfileLimits(const ProfileLimits& limits) {
  EnsureLayers();
  StartFeature(kFloodplainBounds);
  const std::string what = "bounds of profile " + limits.profile.description;
  for (const std::vector<Vertex>& polygon : limits.polygons) {
    // One bad ring gives up the whole feature, so the bounds never appear with a part missing.
    // Rings already added are discarded by the next StartFeature.
    if (!AddRing(polygon, limits.line, what)) return;
  }
  // Bounds without a Profile element name no profile: NULL, not empty texts.
  if (limits.profile.line != 0) SetProfileFields(limits.profile);
  Write(kFloodplainBounds);
}

void LayerBuilder::OnLevee(const Levee& levee) {
  EnsureLayers();
  StartFeature(kLevees);
  if (!SetLine(levee.surface_line, true, false, levee.line, "levee " + levee.levee_id)) return;
  feature_.values[kLeveeId] = Text(levee.levee_id);
  Write(kLevees);
}

void LayerBuilder::OnIneffectiveArea(const IneffectiveArea& area) {
  EnsureLayers();
  StartFeature(kIneffectiveAreas);
  if (!AddRing(area.polygon, area.line, "ineffective area " + area.area_id)) return;
  // This layer holds single polygons, so the part end that AddRing recorded is taken out again.
  feature_.part_ends.clear();
  feature_.values[kIneffectiveAreaId] = Text(area.area_id);
  Write(kIneffectiveAreas);
}

void LayerBuilder::OnStorageBlock(const StorageBlock& block) {
  EnsureLayers();
  // Taken before the switch so that volume and terrain rows carry the number of the polygon before
  // them, or NULL when the section has had none yet.
  FieldValue number = storage_polygon_ ? FieldValue(*storage_polygon_) : FieldValue();
  switch (block.kind) {
    case StorageBlock::Kind::kPolygon:
      // The number is used up before the ring is checked. If the second polygon is skipped, the
      // areas are numbered 1 and 3, and the rows that follow the skipped one still carry 2 instead
      // of being credited to area 1.
      storage_polygon_ = ++storage_polygons_;
      StartFeature(kStorageAreas);
      if (!AddRing(block.points, block.line, "storage area " + std::to_string(storage_polygons_))) {
        return;
      }
      feature_.part_ends.clear();
      feature_.values[kStorageAreaNumber] = *storage_polygon_;
      Write(kStorageAreas);
      return;
    case StorageBlock::Kind::kElevationVolume:
      // In these blocks x is the elevation and y the volume. A value that is not numeric becomes
      // NULL and the row is kept, as it has no geometry to spoil.
      for (const Vertex& row : block.points) {
        StartFeature(kStorageAreaVolumes);
        feature_.values[kStorageVolumeNumber] = number;
        feature_.values[kStorageVolumeElevation] = Real(row.x);
        feature_.values[kStorageVolumeVolume] = Real(row.y);
        Write(kStorageAreaVolumes);
      }
      return;
    case StorageBlock::Kind::kTerrain:
      // Terrain points are independent features, so a bad one is dropped alone, unlike a vertex of
      // a line or ring.
      for (const Vertex& point : block.points) {
        if (const char* missing = MissingCoordinate(point, true)) {
          Warn(point.line,
               std::string("storage area terrain point skipped: no numeric ") + missing);
          continue;
        }
        StartFeature(kStorageAreaTerrain);
        feature_.points.push_back({*point.x, *point.y, *point.z, 0});
        feature_.values[kStorageAreaNumber] = number;
        Write(kStorageAreaTerrain);
      }
      return;
  }
}

// EnsureLayers comes first so that a document with headers alone, or with nothing at all, still
// gets its layers and any waiting model and profile rows. Bank lines have to wait until now
// because a later cross section may belong anywhere along its reach.
void LayerBuilder::Finish() {
  EnsureLayers();
  bank_lines_.ForEachLine([this](const std::string& stream, const std::string& reach, BankSide side,
                                 std::span<const XY> line) {
    StartFeature(kBankLines);
    for (const XY& p : line) feature_.points.push_back({p.x, p.y, 0, 0});
    feature_.values[kBankLineStream] = Text(stream);
    feature_.values[kBankLineReach] = Text(reach);
    feature_.values[kBankLineSide] = std::string_view(SideName(side));
    Write(kBankLines);
  });
}
