// The sample stylesheets and control file of examples/, on a small RIZ2ARO
// document, compared byte for byte with the expected outputs.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/RecordingUserInterface.h"
#include "quillcore/QuillCore.h"
#include "transformer/tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

class Examples : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    // The layout the sample control file expects: run from the repository's
    // root with the converted sample in build/sample.
    fs::create_directories("build/sample");
    fs::copy_file(fs::path(TEST_DATA_DIR) / "riz2aro.xml", "build/sample/river.xml");
    fs::copy(EXAMPLES_DIR, "examples");
  }
  std::string Expected(const char* name) { return ReadFile(fs::path(TEST_DATA_DIR) / name); }
};

TEST_F(Examples, StylesheetsGiveCsvAndGeoJson) {
  RecordingUserInterface ui;
  QuillCore core(ui);
  std::string csv = Expected("wse.csv");
  std::string geojson = Expected("river.geojson");
  EXPECT_EQ(core.XMLDocTrans2File("build/sample/river.xml", "examples/wse.xsl", "wse.csv") + "\r\n",
            csv);
  EXPECT_EQ(ReadFile("wse.csv"), csv);
  EXPECT_EQ(core.XMLDocTrans2File("build/sample/river.xml", "examples/river-geojson.xsl",
                                  "river.geojson"),
            geojson.substr(0, geojson.size() - 2));
  EXPECT_EQ(ReadFile("river.geojson"), geojson);
  EXPECT_TRUE(ui.boxes.empty());
}

// The report takes the parameters of docs/quillmere.md's example; without
// them, the title and the count come from the document.
TEST_F(Examples, ReportTakesTitleAndRowsFromParametersOrDocument) {
  const std::string report = Expected("report.txt");
  const std::string profile_lines = report.substr(report.find("\r\nProfile "));
  struct {
    std::vector<QuillParameter> parameters;
    std::string expected;
  } cases[] = {
      {{}, report},
      {{{"title", "Cedar Creek"}, {"rows", "count(//CrossSection) + 40", true}},
       "Cedar Creek\r\n42 cross sections on 2 reaches" + profile_lines},
  };
  for (const auto& c : cases) {
    RecordingUserInterface ui;
    QuillCore core(ui);
    core.Options.parameters = c.parameters;
    core.XMLDocTrans2File("build/sample/river.xml", "examples/report.xsl", "report.txt");
    EXPECT_EQ(ReadFile("report.txt"), c.expected);
    EXPECT_TRUE(ui.boxes.empty());
  }
}

TEST_F(Examples, SampleControlFileWritesBothOutputs) {
  RecordingUserInterface ui;
  QuillCore core(ui);
  const std::string log = core.TransformWithControlFileName("examples/jobs.xml");
  EXPECT_EQ(log.rfind("*****build/sample/wse.csv*****\r\nStreamID,ReachID,Station,", 0), 0u);
  EXPECT_EQ(ReadFile("build/sample/wse.csv"), Expected("wse.csv"));
  EXPECT_EQ(ReadFile("build/sample/river.geojson"), Expected("river.geojson"));
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
