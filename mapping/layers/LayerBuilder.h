// Turns the river model, as the reader hands it on, into the features of the
// map layers (LayerSchema.h) and sends them to a FeatureOutput.
//
// The layers are created at the first feature (or at the end), when the
// profiles of the header that came before are known: they name the water
// surface elevation fields of cross_sections. Positions along a cut line
// (banks, velocities, levee and ineffective positions) are placed at their
// fraction of its 2-D length. A feature that cannot be placed (a coordinate
// that is no number, a cut line of fewer than two points, a polygon of fewer
// than three) is skipped with one warning naming its line, never put at 0,0;
// other unreadable numbers become NULL fields.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapping/geometry/DegreeCheck.h"
#include "mapping/input/RiverModel.h"
#include "mapping/layers/BankLines.h"
#include "mapping/layers/Feature.h"

class Warnings;

class LayerBuilder : public RiverModelSink {
 public:
  // `source` names the input in warnings. `output` and `warnings` must remain
  // live while the builder is used.
  LayerBuilder(FeatureOutput& output, Warnings& warnings, std::string source);
  LayerBuilder(const LayerBuilder&) = delete;
  LayerBuilder& operator=(const LayerBuilder&) = delete;

  void OnSection(Section section, long line) override;
  void OnHeader(const Header& header) override;
  void OnEndPoint(const EndPoint& end_point) override;
  void OnReach(const Reach& reach) override;
  void OnCrossSection(const CrossSection& cross_section) override;
  void OnProfileLimits(const ProfileLimits& limits) override;
  void OnLevee(const Levee& levee) override;
  void OnIneffectiveArea(const IneffectiveArea& area) override;
  void OnStorageBlock(const StorageBlock& block) override;

  // After the whole document: creates the layers if no feature did, and
  // writes the bank lines.
  void Finish();

  // Features written so far, per layer.
  const std::array<size_t, kLayerCount>& Counts() const { return counts_; }
  // The layers as created (empty before).
  const std::vector<LayerSpec>& LayerSpecs() const { return layer_specs_; }
  // The bounding box of every feature written so far.
  const CoordinateExtent& Extent() const { return extent_; }

 private:
  void EnsureLayers();
  // Starts a feature of `layer`: no geometry, every field NULL.
  void StartFeature(Layer layer);
  void Write(Layer layer);
  void Warn(long line, const std::string& text);
  void WriteModelRow(const Header& header);
  void WriteProfiles(const Header& header);
  void SetProfileFields(const Profile& profile);
  // The description of profile `id`, or an empty view when none is known.
  std::string_view ProfileName(std::string_view id) const;

  // Cross-section parts: the cut line and the positions along it (`cut`, of
  // two points or more and a length), then the lines with their own points.
  void WriteCutLine(const CrossSection& xs, const std::vector<XY>& cut);
  void WriteBankPoints(const CrossSection& xs, const std::vector<XY>& cut);
  void WriteVelocities(const CrossSection& xs, const std::vector<XY>& cut);
  void WriteLeveePoints(const CrossSection& xs, const std::vector<XY>& cut);
  void WriteIneffectivePositions(const CrossSection& xs, const std::vector<XY>& cut);
  void WriteGroundLine(const CrossSection& xs);
  void WriteWaterExtents(const CrossSection& xs);
  // Starts a feature of a layer of positions with the section's stream, reach
  // and station; StartPointFeature also places its point at `fraction` of `cut`.
  void StartPositionFeature(Layer layer, const CrossSection& xs);
  void StartPointFeature(Layer layer, const CrossSection& xs, const std::vector<XY>& cut,
                         double fraction);
  // AlongF as a fraction of the cut line, or none with a warning that the
  // `kind` of position is skipped.
  std::optional<double> AlongFraction(const Number& along, long line, const char* kind,
                                      const CrossSection& xs);

  // Sets the geometry of the current feature from `points`: false (and a
  // warning naming `what`) when one lacks a coordinate or there are too few.
  bool SetLine(const std::vector<Vertex>& points, bool with_z, bool with_m, long line,
               const std::string& what);
  bool AddRing(const std::vector<Vertex>& points, long line, const std::string& what);

  FeatureOutput& output_;
  Warnings& warnings_;
  std::string source_;

  std::vector<LayerSpec> layer_specs_;
  bool layers_created_ = false;
  std::vector<Header> early_headers_;  // headers read before the layers existed

  std::vector<Profile> profiles_;
  std::unordered_map<std::string, size_t> profile_index_;     // id -> profiles_
  std::unordered_map<std::string, size_t> wse_field_;         // id -> field of cross_sections
  std::unordered_map<std::string, size_t> model_item_field_;  // item -> field of model

  BankLines bank_lines_;
  int64_t storage_polygons_ = 0;            // polygons of all storage areas so far
  std::optional<int64_t> storage_polygon_;  // the last one of the current section

  Feature feature_;
  std::vector<XY> xy_;
  std::array<size_t, kLayerCount> counts_{};
  CoordinateExtent extent_;
};
