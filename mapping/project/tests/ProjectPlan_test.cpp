#include "mapping/project/ProjectPlan.h"

#include <gtest/gtest.h>

namespace {

TEST(ProjectPlan, FloodplainsOfOneRunAreColouredPerProfile) {
  const FloodplainStyle style =
      StyleOfFloodplains({"profile_id", "alias", "description", "depth_file", "area_ft2"},
                         {{"P001", "PF_1", "PF 1", "depth_PF_1.tif", "10"},
                          {"P002", "Max_WS___1", "Max WS - 100yr", "depth_Max.tif", "30"}});
  EXPECT_EQ(style.expression, "profile_id");
  ASSERT_EQ(style.categories.size(), 2u);
  EXPECT_EQ(style.categories[1].value, "P002");
  EXPECT_EQ(style.categories[1].label, "Max WS - 100yr");
  EXPECT_EQ(style.order_by, "\"area_ft2\"");
}

TEST(ProjectPlan, MergedFloodplainsAreColouredPerModelAndProfile) {
  const FloodplainStyle style =
      StyleOfFloodplains({"model_id", "profile_id", "description"}, {{"up\"per", "P1", "Q10"},
                                                                     {"up\"per", "P2", "Q100"},
                                                                     {"lower", "P1", "Q10"},
                                                                     {"lower", "P1", "Q10"}});
  EXPECT_EQ(style.expression, "concat(\"model_id\", ' / ', \"profile_id\")");
  ASSERT_EQ(style.categories.size(), 3u);  // the repeated row is one category
  EXPECT_EQ(style.categories[0].value, "up\"per / P1");
  EXPECT_EQ(style.categories[2].label, "lower: Q10");
  EXPECT_EQ(style.order_by, "$area");  // no area field
}

FoundGrid Grid(Product role, const std::string& stem, const std::string& description) {
  const std::string prefix = role == Product::kDepth ? "depth_" : "wse_";
  return {.role = role,
          .file = prefix + stem + ".tif",
          .stem = stem,
          .description = description,
          .unit = "m",
          .crs_wkt = "WKT",
          .extent = {0, 0, 10, 10, true},
          .palette = {}};
}

TEST(ProjectPlan, ProfilesInTheFloodplainsOrderTheFirstShown) {
  FoundFiles found;
  found.grids = {Grid(Product::kWse, "B", "water surface elevation: B (P2)"),
                 Grid(Product::kDepth, "A", "water depth: A (P1)"),
                 Grid(Product::kDepth, "B", "water depth: B (P2)"),
                 Grid(Product::kDepth, "C", "")};
  FoundVector floodplain;
  floodplain.source = "./floodplain.gpkg";
  floodplain.layer = "floodplain";
  floodplain.geometry = "Polygon";
  floodplain.fields = {"profile_id", "depth_file"};
  floodplain.rows = {{"P2", "depth_B.tif"}, {"P1", "depth_A.tif"}};
  found.floodplains = {floodplain};
  const FloodProject project = PlanFloodProject(found, "run");
  std::vector<std::string> listed;
  for (const ProjectLayer& layer : project.layers) {
    listed.push_back(layer.group + " | " + layer.name + " | " + layer.source +
                     (layer.visible ? " | ticked" : "") +
                     (layer.group_visible ? " | group ticked" : ""));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "B (P2) | Depth (m): B (P2) | ./depth_B.tif | ticked | group ticked",
                        "B (P2) | Water surface (m): B (P2) | ./wse_B.tif | group ticked",
                        "A (P1) | Depth (m): A (P1) | ./depth_A.tif | ticked",
                        "C | Depth (m): C | ./depth_C.tif | ticked",
                        "Floodplains | floodplain | ./floodplain.gpkg|layername=floodplain | "
                        "ticked | group ticked"}));
  EXPECT_EQ(project.crs_wkt, "WKT");
  EXPECT_TRUE(project.extent.valid);
}

}  // namespace
