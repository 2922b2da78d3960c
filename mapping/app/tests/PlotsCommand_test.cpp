// vadrel-map plots as a user runs it: what it writes into OUTDIR, what it
// prints, what it refuses and what a failure leaves.
#include "mapping/app/PlotsCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "common/ProgramName.h"
#include "mapping/app/CommandLine.h"
#include "mapping/app/tests/CommandRun.h"
#include "mapping/app/tests/UsageErrors.h"
#include "mapping/tests/SmallDisk.h"
#include "mapping/tests/TestFolder.h"

namespace {

CommandRun Plots(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "plots");
  return RunCommand(arguments);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether `name` matches `pattern`: '*' stands for any text, '#' for one
// or more digits.
bool Glob(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (Glob(name.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  if (pattern[0] == '#') {
    size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) {
      if (Glob(name.substr(++digits), pattern.substr(1))) return true;
    }
    return false;
  }
  return !name.empty() && name[0] == pattern[0] && Glob(name.substr(1), pattern.substr(1));
}

size_t Matching(const std::vector<std::string>& names, const std::string& pattern) {
  return std::count_if(names.begin(), names.end(),
                       [&pattern](const std::string& n) { return Glob(n, pattern); });
}

TEST(PlotsCommand, UsageErrors) {
  ExpectUsageErrors({
      {{"plots", "river.sdf"}, "plots needs EXPORT and OUTDIR"},
      {{"plots", "river.sdf", "out", "--format", "pdf,gif"},
       "--format takes pdf, svg and png (a comma-separated list), not 'gif'"},
      {{"plots", "river.sdf", "out", "--format", " , "},
       "--format needs pdf, svg or png (a comma-separated list)"},
      {{"plots", "river.sdf", "out", "--page", "b5"},
       "--page takes the size a4, a3 or letter, not 'b5'"},
      {{"plots", "river.sdf", "out", "--dpi", "0"}, "--dpi needs a number greater than 0, not '0'"},
      {{"plots", "river.sdf", "out", "--hazard"}, "--hazard is not an option of plots"},
  });
  const PlotsOptions o =
      ParsedAs<PlotsOptions>({"plots", "river.sdf", "out", "--reach", "Cedar Creek/Upper",
                              "--reach=Lower", "--profile", "PF 1", "--format", "PNG, pdf"});
  EXPECT_EQ(o.reaches, (std::vector<std::string>{"Cedar Creek/Upper", "Lower"}));
  EXPECT_EQ(o.profiles, std::vector<std::string>{"PF 1"});
  EXPECT_EQ(o.formats, "PNG, pdf");
  const PlotsOptions defaults = ParsedAs<PlotsOptions>({"plots", "river.sdf", "out"});
  EXPECT_EQ(defaults.formats, "svg,pdf");
  EXPECT_EQ(defaults.page, "a4");
  EXPECT_EQ(defaults.dpi, 150);
}

TEST(PlotsCommand, TheSamplesPlots) {
  const std::string out = MakeTestFolder("plots-sample") + "/plots";
  const CommandRun run = Plots({SAMPLE_EXPORT_FILE, out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "reach                           sections  profile plot\n"
            "Cedar Creek / Upper                   22  profile_Cedar_Creek_Upper.pdf\n"
            "Cedar Creek / Lower                   20  profile_Cedar_Creek_Lower.pdf\n"
            "48 files in " +
                out + "\n");
  const std::vector<std::string> names = Names(out);
  EXPECT_EQ(names.size(), 49u);
  for (const char* reach : {"Upper", "Lower"}) {
    const std::string stem = std::string("Cedar_Creek_") + reach;
    EXPECT_EQ(Matching(names, "profile_" + stem + ".pdf"), 1u);
    EXPECT_EQ(Matching(names, "profile_" + stem + ".svg"), 1u);
    EXPECT_EQ(Matching(names, "sections_" + stem + ".pdf"), 1u);
  }
  EXPECT_EQ(Matching(names, "section_Cedar_Creek_Upper_#.svg"), 22u);
  EXPECT_EQ(Matching(names, "section_Cedar_Creek_Lower_#.svg"), 20u);
  EXPECT_TRUE(std::filesystem::exists(out + "/section_Cedar_Creek_Upper_10500.svg"));
  // The manifest lists them, after what made them.
  const std::string manifest = ReadFile(out + "/vadrel-map-manifest.txt");
  EXPECT_NE(manifest.find("# made by vadrel-map plots\n"), std::string::npos);
  EXPECT_NE(
      manifest.find("# profiles: PF 1 (P001), Max WS - 100yr (P002), Flood - 500 yr (P003)\n"),
      std::string::npos);
  EXPECT_NE(manifest.find("\nsections_Cedar_Creek_Lower.pdf\n"), std::string::npos);
  // A page per section, the reach's name in its document's title.
  const std::string pdf = ReadFile(out + "/sections_Cedar_Creek_Upper.pdf");
  EXPECT_NE(pdf.find("/Count 22\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (Cedar Creek / Upper: cross sections)"), std::string::npos);
}

TEST(PlotsCommand, OneReachOneProfileAnotherFormat) {
  const std::string out = MakeTestFolder("plots-some") + "/plots";
  CommandRun run = Plots({SAMPLE_EXPORT_FILE, out, "--reach", " Cedar Creek / Upper ", "--profile",
                          "Max_WS___1", "--format", "png", "--dpi", "36", "-q"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  std::vector<std::string> names = Names(out);
  EXPECT_EQ(names.size(), 24u);
  EXPECT_EQ(Matching(names, "section_Cedar_Creek_Upper_#.png"), 22u);
  const std::string png = ReadFile(out + "/profile_Cedar_Creek_Upper.png");
  // At 36 dpi A4 in landscape is 421 x 298 pixels (PNG's IHDR, big-endian).
  ASSERT_GT(png.size(), 24u);
  auto word = [&png](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(word(16), 421u);
  EXPECT_EQ(word(20), 298u);
  EXPECT_NE(ReadFile(out + "/vadrel-map-manifest.txt").find("# profiles: Max WS - 100yr (P002)\n"),
            std::string::npos);

  // SVG and PDF in place of the PNGs: refused while the PNGs would stay...
  run = Plots({SAMPLE_EXPORT_FILE, out, "--reach", "Upper"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("holds outputs of an earlier run that this run does not write"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Names(out), names);
  // ... and with --overwrite they go.
  run = Plots({SAMPLE_EXPORT_FILE, out, "--reach", "Upper", "--overwrite"});
  ASSERT_EQ(run.status, 0) << run.err;
  names = Names(out);
  EXPECT_EQ(Matching(names, "*.png"), 0u);
  EXPECT_EQ(Matching(names, "*Lower*"), 0u);
  EXPECT_EQ(names.size(), 26u);
}

TEST(PlotsCommand, RefusalsLeaveNothing) {
  const std::string folder = MakeTestFolder("plots-refused");
  const std::string empty = folder + "/empty.sdf";
  WriteFile(empty,
            "no sections\n\nBEGIN HEADER:\nUNITS: METRIC\nNUMBER OF PROFILES: 1\nPROFILE NAMES:\n"
            "PF 1\nEND HEADER:\n");
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{SAMPLE_EXPORT_FILE, folder + "/out", "--reach", "Upper", "--reach", "Middle"},
       "vadrel-map: --reach 'Middle': no cross section lies on a reach of this name (STREAM/REACH, "
       "a reach ID or a stream ID); the export has Cedar Creek / Upper, Cedar Creek / Lower\n"},
      {{SAMPLE_EXPORT_FILE, folder + "/out", "--profile", "Q100"},
       "vadrel-map: --profile 'Q100': no profile has this alias, description or ID; the export "
       "has PF_1 (PF 1, P001), Max_WS___1 (Max WS - 100yr, P002), Flood___50 (Flood - 500 yr, "
       "P003)\n"},
      {{empty, folder + "/out"},
       "vadrel-map: " + empty + ": holds no cross sections, so there is nothing to plot\n"},
      {{folder + "/missing.sdf", folder + "/out"}, ""},
  };
  for (const auto& c : cases) {
    const CommandRun run = Plots(c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments[1];
    if (!c.error.empty()) {
      EXPECT_EQ(run.err, c.error);
    }
    EXPECT_NE(run.err.find("vadrel-map: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "/out")) << "OUTDIR was made: " << run.err;
  }
}

TEST(PlotsCommand, WhatCannotBePlacedIsSaid) {
  const std::string folder = MakeTestFolder("plots-warned");
  const std::string input = folder + "/odd.sdf";
  WriteFile(input,
            "odd\n\nBEGIN HEADER:\nNUMBER OF PROFILES: 1\nPROFILE NAMES:\nPF 1\nEND HEADER:\n\n"
            "BEGIN CROSS-SECTIONS:\n\nCROSS-SECTION:\n  STREAM ID: A\n  REACH ID: B\n"
            "  STATION: 100\n  WATER ELEVATION: 5.5\n  CUT LINE:\n    0.0, 0.0\n"
            "  SURFACE LINE:\n    0.0, 0.0, 9.0\n    10.0, 0.0, 4.0\n    20.0, 0.0, 9.0\n"
            "END:\n\nEND CROSS-SECTIONS:\n");
  const CommandRun run = Plots({input, folder + "/out", "--format", "svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("odd.sdf:3: the header names no units (UNITS: US CUSTOMARY or METRIC): "
                         "the plots' axes are in model units\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(": cross section A / B / 100: its cut line cannot be placed: its "
                         "stations are measured along its ground line\n"),
            std::string::npos)
      << run.err;
  const std::string svg = ReadFile(folder + "/out/section_A_B_100.svg");
  EXPECT_NE(svg.find(">Station along the cut line (model units)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">PF 1 (P001): 5.5</text>"), std::string::npos);
}

TEST(PlotsCommand, AFullDiskFailsTheRunAndLeavesNothing) {
  const std::string dir = MakeTestFolder("plots-full");
  SmallDisk disk(dir + "/disk", 1024);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "a small disk cannot be mounted here (" << disk.Failure()
                 << "): the test mounts a tmpfs, as root";
  }
  disk.Fill("filler", 48);
  const std::string out = dir + "/disk/plots";
  const CommandRun run = Plots({SAMPLE_EXPORT_FILE, out, "--format", "pdf,svg,png"});
  EXPECT_EQ(run.status, 1);
  // "vadrel-map: OUT/NAME: cannot write it: Disk full", NAME an output.
  const std::string lead = "vadrel-map: " + out + "/", tail = ": cannot write it: Disk full\n";
  ASSERT_TRUE(run.err.starts_with(lead) && run.err.ends_with(tail)) << run.err;
  const std::string name = run.err.substr(lead.size(), run.err.size() - lead.size() - tail.size());
  EXPECT_TRUE(Glob(name, "*_Cedar_Creek_*.pdf") || Glob(name, "*_Cedar_Creek_*.svg") ||
              Glob(name, "*_Cedar_Creek_*.png"))
      << name;
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
