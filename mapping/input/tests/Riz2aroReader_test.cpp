#include "mapping/input/Riz2aroReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/core/MapError.h"

namespace {

// Keeps a copy of everything the reader hands on.
struct RecordingSink : RiverModelSink {
  void OnSection(Section section, long) override { sections.push_back(section); }
  void OnHeader(const Header& h) override { headers.push_back(h); }
  void OnEndPoint(const EndPoint& e) override { end_points.push_back(e); }
  void OnReach(const Reach& r) override { reaches.push_back(r); }
  void OnCrossSection(const CrossSection& x) override { cross_sections.push_back(x); }
  void OnProfileLimits(const ProfileLimits& l) override { limits.push_back(l); }
  void OnLevee(const Levee& l) override { levees.push_back(l); }
  void OnIneffectiveArea(const IneffectiveArea& a) override { areas.push_back(a); }
  void OnStorageBlock(const StorageBlock& b) override { blocks.push_back(b); }

  std::vector<Section> sections;
  std::vector<Header> headers;
  std::vector<EndPoint> end_points;
  std::vector<Reach> reaches;
  std::vector<CrossSection> cross_sections;
  std::vector<ProfileLimits> limits;
  std::vector<Levee> levees;
  std::vector<IneffectiveArea> areas;
  std::vector<StorageBlock> blocks;
};

// Reads `document` pushed in pieces of `piece` bytes.
void Read(const std::string& document, RiverModelSink& sink, size_t piece = 1) {
  Riz2aroReader reader("doc.xml", sink);
  for (size_t at = 0; at < document.size(); at += piece) {
    reader.Push(std::string_view(document).substr(at, piece));
  }
  reader.Finish();
}

std::string Doc(const std::string& sections) {
  return "<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n" + sections + "</RIZ2ARO>\r\n";
}

// What Read throws, or "" when it throws nothing.
std::string ErrorOf(const std::string& document) {
  RecordingSink sink;
  try {
    Read(document, sink, 7);
  } catch (const MapError& error) {
    return error.what();
  }
  return "";
}

// Every element of the contract, in the converter's layout, one byte at a time.
const char kDocument[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<RIZ2ARO>\r\n"
    "<Header>\r\n"  // 3
    "<PROJECTTITLE>Test &amp; Creek</PROJECTTITLE>\r\n"
    "<DTM Type=\"GRID\" Layer=\"dem\" Workspace=\"C:\\T\"/>\r\n"
    "<StreamLayer Layer=\"river.shp\" Workspace=\"C:\\G\"/>\r\n"
    "<CrossSectionLayer Layer=\"\" Workspace=\"'\"/>\r\n"
    "<NumberOfReaches>1</NumberOfReaches>\r\n"
    "<SpatialExtent XMin=\"1\" YMin=\"2\" XMax=\"3\" YMax=\"4\"/>\r\n"
    "<Profiles NumberOf=\"2\">\r\n"
    "<Profile ID=\"P001\" Alias=\"PF_1\" Description=\"PF 1\"/>\r\n"
    "<Profile ID=\"P002\" Alias=\"Max_WS___1\" Description=\"Max WS - 100yr\"/>\r\n"
    "</Profiles>\r\n"
    "<Flow_cfs_>12</Flow_cfs_>\r\n"
    "<MapProjection>STATEPLANE</MapProjection>\r\n"
    "<ProjectionZone>3702</ProjectionZone>\r\n"
    "<Datum>NAD83</Datum>\r\n"
    "<MapUnits>US CUSTOMARY</MapUnits>\r\n"
    "<VerticalDatum></VerticalDatum>\r\n"
    "</Header>\r\n"
    "<StreamNetwork>\r\n"
    "<EndPoint X=\"10.5\" Y=\"20.5\" Z=\"\" ID=\"1\"/>\r\n"  // 22
    "<Reach>\r\n"
    "<StreamID>North Fork</StreamID>\r\n"
    "<ReachID>Upper</ReachID>\r\n"
    "<FromPoint>1</FromPoint>\r\n"
    "<ToPoint>2</ToPoint>\r\n"
    "<CenterLine>\r\n<Part>\r\n"
    "<Point X=\"10.5\" Y=\"20.5\" Z=\"0\" Station=\"900\"/>\r\n"  // 30
    "<Point X=\"30.5\" Y=\"40.5\" Z=\"0\" Station=\"\"/>\r\n"
    "</Part>\r\n</CenterLine>\r\n"
    "</Reach>\r\n"
    "</StreamNetwork>\r\n"
    "<CrossSections>\r\n"
    "<CrossSection>\r\n"  // 37
    "<StreamID>North Fork</StreamID>\r\n"
    "<ReachID>Upper</ReachID>\r\n"
    "<Interp>Y</Interp>\r\n"
    "<Station>1520.5</Station>\r\n"
    "<CutLine>\r\n<Part>\r\n"
    "<Point X=\"100.0\" Y=\"200.0\"/>\r\n"
    "<Point X=\"150.0\" Y=\"250.0\"/>\r\n"
    "</Part>\r\n</CutLine>\r\n"
    "<CutLine>\r\n<Part>\r\n<Point X=\"0\" Y=\"0\"/>\r\n</Part>\r\n</CutLine>\r\n"
    "<SurfaceLine>\r\n<Part>\r\n"
    "<Point X=\"100.0\" Y=\"200.0\" Z=\"50.1\"/>\r\n"
    "</Part>\r\n</SurfaceLine>\r\n"
    "<ReachLengths Left=\"80.5\" Center=\" 100.0\" Right=\"\"/>\r\n"
    "<BankPositions LeftBank=\"0.1\" RightBank=\" 0.9\" />\r\n"
    "<WaterElevations>\r\n"
    "<WaterElevation ProfileID=\"P001\" Value=\"5340.77\" />\r\n"
    "<WaterElevation ProfileID=\"P002\" Value=\" 5341.20\" />\r\n"
    "</WaterElevations>\r\n"
    "<WaterSurfaceExtents>\r\n"
    "<WaterSurfaceExtent ProfileID=\"P002\" >\r\n"
    "<Point X=\"98.0\" Y=\"198.0\"/>\r\n"
    "<Point X=\"152.0\" Y=\"252.0\"/>\r\n"
    "</WaterSurfaceExtent>\r\n"
    "</WaterSurfaceExtents>\r\n"
    "<Velocities>\r\n"
    "<VelocityValues ProfileID=\"P001\">\r\n"
    "<Velocity AlongF=\"0.25\" V=\"1.10\"/>\r\n"
    "</VelocityValues>\r\n"
    "<VelocityValues ProfileID=\"\">\r\n"
    "<Velocity AlongF=\"0.5\" V=\"\"/>\r\n"
    "</VelocityValues>\r\n"
    "</Velocities>\r\n"
    "<NValues>\r\n<NValue Fraction=\"0.0\" NValue=\"0.035\"/>\r\n</NValues>\r\n"
    "<LeveePositions>\r\n"
    "<Levee LeveeID=\"L1\" AlongF=\"0.15\" Elevation=\"5352.0\"/>\r\n"
    "</LeveePositions>\r\n"
    "<IneffectivePositions>\r\n"
    "<IneffectivePoint IneffectiveAreaID=\"I1\" BegFrac=\"0.0\" EndFrac=\"0.2\" "
    "Elevation=\"5345.0\"/>\r\n"
    "<IneffectivePoint/>\r\n"
    "</IneffectivePositions>\r\n"
    "</CrossSection>\r\n"
    "</CrossSections>\r\n"
    "<Boundaries>\r\n"
    "<ProfileLimits>\r\n"
    "<Polygon>\r\n<Part>\r\n<Point X=\"1\" Y=\"1\"/>\r\n</Part>\r\n</Polygon>\r\n"
    "<Profile ID=\"P001\" Alias=\"PF_1\" Description=\"PF 1\"/>\r\n"
    "<Polygons>\r\n"
    "<Polygon>\r\n<Part>\r\n"
    "<Point X=\"10.5\" Y=\"20.5\"/>\r\n<Point X=\"30.5\" Y=\"20.5\"/>\r\n"
    "<Point X=\"30.5\" Y=\"40.5\"/>\r\n"
    "</Part>\r\n</Polygon>\r\n"
    "</Polygons>\r\n"
    "</ProfileLimits>\r\n"
    "</Boundaries>\r\n"
    "<Levees>\r\n"
    "<Levee>\r\n<LeveeID>L1</LeveeID>\r\n<SurfaceLine>\r\n<Part>\r\n"
    "<Point X=\"10.5\" Y=\"20.5\" Z=\"101.5\"/>\r\n"
    "</Part>\r\n</SurfaceLine>\r\n</Levee>\r\n"
    "</Levees>\r\n"
    "<IneffectiveAreas>\r\n"
    "<IneffectiveArea>\r\n<IneffectiveID>4</IneffectiveID>\r\n<Polygon>\r\n<Part>\r\n"
    "<Point X=\"1250.5\" Y=\"830.25\"/>\r\n"
    "</Part>\r\n</Polygon>\r\n</IneffectiveArea>\r\n"
    "</IneffectiveAreas>\r\n"
    "<StorageAreas>\r\n"
    "<Polygon>\r\n<Part>\r\n<Point X=\"5100.0\" Y=\"7200.0\"/>\r\n</Part>\r\n</Polygon>\r\n"
    "<ElevationVolume>\r\n<Point Elevation=\"101.5\" Vol=\"0\"/>\r\n</ElevationVolume>\r\n"
    "<Terrain>\r\n<Point X=\"5100.0\" Y=\"7200.0\" Z=\"101.9\"/>\r\n</Terrain>\r\n"
    "</StorageAreas>\r\n"
    "</RIZ2ARO>\r\n";

TEST(Riz2aroReader, ReadsEveryElementOfTheContract) {
  RecordingSink sink;
  Read(kDocument, sink);
  EXPECT_EQ(sink.sections,
            (std::vector<Section>{Section::kHeader, Section::kStreamNetwork,
                                  Section::kCrossSections, Section::kBoundaries, Section::kLevees,
                                  Section::kIneffectiveAreas, Section::kStorageAreas}));

  ASSERT_EQ(sink.headers.size(), 1u);
  const Header& h = sink.headers[0];
  EXPECT_EQ(h.line, 3);
  EXPECT_EQ(h.dtm_type + "|" + h.dtm_layer + "|" + h.dtm_workspace, "GRID|dem|C:\\T");
  EXPECT_EQ(h.cross_section_workspace, "'");
  EXPECT_EQ(h.number_of_reaches, "1");
  EXPECT_EQ(h.xmin + h.ymin + h.xmax + h.ymax, "1234");
  EXPECT_EQ(h.number_of_profiles, "2");
  EXPECT_EQ(h.map_projection + "|" + h.projection_zone + "|" + h.datum + "|" + h.map_units,
            "STATEPLANE|3702|NAD83|US CUSTOMARY");
  ASSERT_EQ(h.profiles.size(), 2u);
  EXPECT_EQ(h.profiles[1].id + "|" + h.profiles[1].alias + "|" + h.profiles[1].description,
            "P002|Max_WS___1|Max WS - 100yr");
  EXPECT_EQ(h.other_items, (std::vector<std::pair<std::string, std::string>>{
                               {"PROJECTTITLE", "Test & Creek"}, {"Flow_cfs_", "12"}}));

  ASSERT_EQ(sink.end_points.size(), 1u);
  EXPECT_EQ(sink.end_points[0].line, 22);
  EXPECT_EQ(sink.end_points[0].point.x, 10.5);
  EXPECT_FALSE(sink.end_points[0].point.z);

  ASSERT_EQ(sink.reaches.size(), 1u);
  const Reach& reach = sink.reaches[0];
  EXPECT_EQ(reach.stream + "|" + reach.reach + "|" + reach.from_point + "|" + reach.to_point,
            "North Fork|Upper|1|2");
  ASSERT_EQ(reach.center_line.size(), 2u);
  EXPECT_EQ(reach.center_line[0].m, 900);
  EXPECT_EQ(reach.center_line[0].line, 30);
  EXPECT_FALSE(reach.center_line[1].m);

  ASSERT_EQ(sink.cross_sections.size(), 1u);
  const CrossSection& xs = sink.cross_sections[0];
  EXPECT_EQ(xs.line, 37);
  EXPECT_EQ(xs.interp, "Y");
  EXPECT_EQ(xs.station_text, "1520.5");
  EXPECT_EQ(xs.station, 1520.5);
  EXPECT_EQ(xs.cut_lines, 2);
  ASSERT_EQ(xs.cut_line.size(), 2u);  // the first cut line only
  EXPECT_EQ(xs.cut_line[1].y, 250);
  ASSERT_EQ(xs.surface_line.size(), 1u);
  EXPECT_EQ(xs.surface_line[0].z, 50.1);
  EXPECT_EQ(xs.reach_channel, 100);  // blank-padded
  EXPECT_FALSE(xs.reach_right);      // empty
  EXPECT_EQ(xs.left_bank, 0.1);
  EXPECT_EQ(xs.right_bank, 0.9);
  ASSERT_EQ(xs.water_elevations.size(), 2u);
  EXPECT_EQ(xs.water_elevations[1].profile_id, "P002");
  EXPECT_EQ(xs.water_elevations[1].value, 5341.2);
  ASSERT_EQ(xs.water_extents.size(), 1u);
  EXPECT_EQ(xs.water_extents[0].profile_id, "P002");
  EXPECT_EQ(xs.water_extents[0].points.size(), 2u);
  ASSERT_EQ(xs.velocities.size(), 2u);
  EXPECT_EQ(xs.velocities[0].profile_id, "P001");
  EXPECT_EQ(xs.velocities[0].along, 0.25);
  EXPECT_EQ(xs.velocities[1].profile_id, "");
  EXPECT_FALSE(xs.velocities[1].velocity);
  ASSERT_EQ(xs.levee_positions.size(), 1u);
  EXPECT_EQ(xs.levee_positions[0].levee_id, "L1");
  EXPECT_EQ(xs.levee_positions[0].elevation, 5352);
  ASSERT_EQ(xs.ineffective_positions.size(), 2u);
  EXPECT_TRUE(xs.ineffective_positions[0].complete);
  EXPECT_EQ(xs.ineffective_positions[0].end, 0.2);
  EXPECT_FALSE(xs.ineffective_positions[1].complete);

  ASSERT_EQ(sink.limits.size(), 1u);
  EXPECT_EQ(sink.limits[0].profile.id, "P001");
  ASSERT_EQ(sink.limits[0].polygons.size(), 2u);  // the one before Profile too
  EXPECT_EQ(sink.limits[0].polygons[1].size(), 3u);

  ASSERT_EQ(sink.levees.size(), 1u);
  EXPECT_EQ(sink.levees[0].levee_id, "L1");
  EXPECT_EQ(sink.levees[0].surface_line[0].z, 101.5);
  ASSERT_EQ(sink.areas.size(), 1u);
  EXPECT_EQ(sink.areas[0].area_id, "4");
  EXPECT_EQ(sink.areas[0].polygon[0].y, 830.25);

  ASSERT_EQ(sink.blocks.size(), 3u);
  EXPECT_EQ(sink.blocks[0].kind, StorageBlock::Kind::kPolygon);
  EXPECT_EQ(sink.blocks[1].kind, StorageBlock::Kind::kElevationVolume);
  EXPECT_EQ(sink.blocks[1].points[0].x, 101.5);  // elevation
  EXPECT_EQ(sink.blocks[1].points[0].y, 0);      // volume
  EXPECT_EQ(sink.blocks[2].points[0].z, 101.9);

  // The same document in one piece gives the same model.
  RecordingSink whole;
  Read(kDocument, whole, sizeof kDocument);
  EXPECT_EQ(whole.cross_sections.size(), 1u);
  EXPECT_EQ(whole.cross_sections[0].velocities.size(), 2u);
}

TEST(Riz2aroReader, BankPositionForms) {
  struct {
    const char* element;
    std::optional<double> left, right;
  } cases[] = {
      {"<BankPositions LeftBank=\"0.4200\" RightBank=\" 0.5800\" />", 0.42, 0.58},
      {"<BankPositions LeftBank=\"0\" RightBank=\"0\" />", std::nullopt, std::nullopt},
      {"<BankPositions LeftBank=\"0.0\" RightBank=\"0.5\" />", 0.0, 0.5},
      {"<BankPositions LeftBank=\"\" RightBank=\"0.5\" />", std::nullopt, 0.5},
      {"<BankPositions>\r\n<LeftBank Value=\"0\" />\r\n<RightBank Value=\"0\" />\r\n"
       "</BankPositions>",
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    Read(Doc(std::string("<CrossSections>\r\n<CrossSection>\r\n") + c.element +
             "\r\n</CrossSection>\r\n</CrossSections>\r\n"),
         sink, 64);
    ASSERT_EQ(sink.cross_sections.size(), 1u) << c.element;
    EXPECT_EQ(sink.cross_sections[0].left_bank, c.left) << c.element;
    EXPECT_EQ(sink.cross_sections[0].right_bank, c.right) << c.element;
  }
}

TEST(Riz2aroReader, InternalEntitiesExpandExternalOnesAreRefused) {
  RecordingSink sink;
  Read(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE RIZ2ARO [<!ENTITY creek \"Cedar Creek\">]>\n"
      "<RIZ2ARO><Levees><Levee><LeveeID>&creek; &lt;1&gt;</LeveeID></Levee></Levees>"
      "</RIZ2ARO>\n",
      sink);
  ASSERT_EQ(sink.levees.size(), 1u);
  EXPECT_EQ(sink.levees[0].levee_id, "Cedar Creek <1>");

  EXPECT_EQ(ErrorOf("<?xml version=\"1.0\"?>\n"
                    "<!DOCTYPE RIZ2ARO [\n<!ENTITY secret SYSTEM \"file:///etc/passwd\">\n]>\n"
                    "<RIZ2ARO><Levees><Levee><LeveeID>&secret;</LeveeID></Levee></Levees>"
                    "</RIZ2ARO>\n"),
            "doc.xml:3: the document declares the external entity 'secret'; external entities "
            "are refused");
  // An external DTD is not loaded (the file does not exist, and nothing asks for it).
  RecordingSink dtd;
  Read(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE RIZ2ARO SYSTEM \"/no/such/riz2aro.dtd\">\n"
      "<RIZ2ARO><Levees/></RIZ2ARO>\n",
      dtd);
  EXPECT_EQ(dtd.sections.size(), 1u);
}

// `count` references to `entity` (1,000 bytes of text) in a levee's
// identifier on line 5, or in an attribute.
std::string RepeatedEntity(const std::string& declarations, const std::string& reference, int count,
                           bool in_attribute = false) {
  std::string references;
  for (int i = 0; i < count; ++i) references += reference;
  const std::string levee = in_attribute ? "<Levee><SurfaceLine><Point X=\"" + references +
                                               "\"/>"
                                               "</SurfaceLine></Levee>"
                                         : "<Levee><LeveeID>" + references + "</LeveeID></Levee>";
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE RIZ2ARO [\n" + declarations + "\n]>\n<RIZ2ARO>" +
         "<Levees>" + levee + "</Levees></RIZ2ARO>\n";
}

TEST(Riz2aroReader, EntityExpansionIsBounded) {
  const std::string kilobyte = "<!ENTITY k \"" + std::string(1000, 'x') + "\">";
  std::string nested = "<!ENTITY n0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    nested += "\n<!ENTITY n" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) nested += "&n" + std::to_string(i - 1) + ";";
    nested += "\">";
  }
  const std::string kRefused =
      "' is refused: its entities expand to more than 5 times the document's size (past "
      "1000000 bytes)";
  const struct {
    std::string document;
    std::string error;  // "" when it is read
  } cases[] = {
      // 900 KB from 3 KB of references: within what libxml2 allows before the ratio.
      {RepeatedEntity(kilobyte, "&k;", 900), ""},
      {RepeatedEntity(kilobyte, "&k;", 2000), "doc.xml:5: the entity 'k" + kRefused},
      {RepeatedEntity(kilobyte, "&k;", 2000, true), "doc.xml:5: the entity 'k" + kRefused},
      {RepeatedEntity(nested, "&n9;", 1), "doc.xml:14: the entity 'n9" + kRefused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.document), c.error) << c.document.substr(0, 200);
  }
}

TEST(Riz2aroReader, MalformedDocumentsNameTheirLine) {
  struct {
    std::string document;
    std::string error;  // its start: "doc.xml:LINE: ..."
  } cases[] = {
      // Cut short, as a failed conversion leaves it.
      {"<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<CrossSections>\r\n<CrossSection>\r\n"
       "<StreamID>A</StreamID>\r\n",
       "doc.xml:6: the document ends inside <CrossSection>, opened on line 4: it was cut short "
       "(a failed conversion leaves such a document)"},
      // Cut in the middle of a tag: the element around it is named.
      {"<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<CrossSections>\r\n<CrossSection>\r\n<Str",
       "doc.xml:5: the document ends inside <CrossSection>, opened on line 4"},
      {"<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<Levees>\r\n</Levee>\r\n</RIZ2ARO>\r\n",
       "doc.xml:4: malformed document: Opening and ending tag mismatch: Levees line 3 and Levee"},
      {"<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<Levees>\r\n</Levees>\r\n",
       "doc.xml:5: the document ends inside <RIZ2ARO>, opened on line 2"},
      {"<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<Levees/>\r\n</RIZ2ARO>\r\n<Extra/>\r\n",
       "doc.xml:5: malformed document: Extra content at the end of the document"},
      {"just text\r\n", "doc.xml:1: not an XML document: it holds no element"},
      {"<?xml version=\"1.0\"?>\r\n<Control>\r\n<Levees/>\r\n</Control>\r\n",
       "doc.xml:2: not a RIZ2ARO document: its root element is <Control>"},
      {"", "doc.xml: the document is empty"},
      {" \r\n\r\n", "doc.xml: the document is empty"},
      {"<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n</RIZ2ARO>\r\n",
       "doc.xml: holds no section: no header, stream network, cross sections, bounds, levees, "
       "ineffective areas or storage areas"},
      {"<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<Levees a=\"1\" a=\"2\"/>\r\n</RIZ2ARO>\r\n",
       "doc.xml:3: malformed document: Attribute a redefined"},
  };
  for (const auto& c : cases) {
    std::string error = ErrorOf(c.document);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.document;
  }
}

// A text is bounded as the converter bounds an export's lines: one of 16 MiB
// is read, one byte more (collected or not, plain or from entities) is
// refused at once, naming the element and the line where it opened.
// libxml2 itself refuses a longer tag or comment. Pushed as a file is read.
TEST(Riz2aroReader, TextsAreBoundedAs16MiB) {
  const size_t limit = Riz2aroReader::kMaxTextBytes;
  const std::string start = "<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<StreamNetwork>\r\n<Reach>\r\n";
  const std::string end = "</Reach>\r\n</StreamNetwork>\r\n</RIZ2ARO>\r\n";
  auto reach = [&](const std::string& body) { return start + body + end; };
  const std::string kTooLong =
      ">, opened on this line, is longer than 16 MiB: no value of a RIZ2ARO document is that long";
  const struct {
    std::string document;
    std::string error;  // "" when it is read
  } cases[] = {
      {reach("<StreamID>" + std::string(limit, 'x') + "</StreamID>"), ""},
      {reach("<StreamID>\r\n" + std::string(limit, 'x') + "</StreamID>"),
       "doc.xml:5: the text in <StreamID" + kTooLong},
      {reach("<Unknown>" + std::string(limit, 'x') + "&amp;</Unknown>"),
       "doc.xml:5: the text in <Unknown" + kTooLong},
      {reach(std::string(limit + 1, ' ')), "doc.xml:4: the text in <Reach" + kTooLong},
      {reach("<StreamID a=\"" + std::string(limit, 'x') + "\"/>"),
       "doc.xml:5: malformed document: internal error: Huge input lookup"},
      {reach("<!--" + std::string(limit, 'x') + "-->"),
       "doc.xml:5: malformed document: internal error: Huge input lookup"},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    std::string error;
    try {
      Read(c.document, sink, 256 * 1024);
    } catch (const MapError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.document.substr(start.size(), 40);
    if (c.error.empty()) {
      ASSERT_EQ(sink.reaches.size(), 1u);
      EXPECT_EQ(sink.reaches[0].stream.size(), limit);
    }
  }
}

}  // namespace
