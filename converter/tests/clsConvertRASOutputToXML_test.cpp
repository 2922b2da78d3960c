#include "converter/clsConvertRASOutputToXML.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

const std::string kEmptyDocument = Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "</RIZ2ARO>"});

TEST(NormalizeKey, RemovesTabsBlanksHyphensAndHashes) {
  struct {
    std::string_view text, key;
  } cases[] = {
      {"End Cross-Sections:", "EndCrossSections:"},
      {"# of Profiles", "ofProfiles"},
      {"\t \t  ", ""},
      {"A:B C", "A:BC"},
      {"keep_case.and:digits 1", "keep_case.and:digits1"},
      {"\t\ttabs\tinside", "tabsinside"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConverterTestAccess::NormalizeKey(c.text), c.key);
}

TEST(NormalizeKey, SixteenBitLimitOfTabs) {
  std::string text(40000, 'x');
  EXPECT_EQ(ConverterTestAccess::NormalizeKey("\t" + text), text);
  text[39999] = '\t';
  EXPECT_THROW(ConverterTestAccess::NormalizeKey(text), RunTimeError);
}

TEST(ConvertToXMLFormat, DocumentsWithoutSections) {
  const char* inputs[] = {
      "",
      "just text\nmore text\n",
      "BEGIN HEADER: 1\n",
      "\n\n   \n",
      "BEGIN BRIDGES:\nBRIDGE: 1\n  10, 20\nEND:\nEND BRIDGES:\n",
  };
  for (const char* input : inputs) {
    clsConvertRASOutputToXML converter;
    EXPECT_EQ(Convert(converter, input), kEmptyDocument) << input;
  }
}

TEST(ConvertToXMLFormat, WritesFilesAndKeepsPartialOutput) {
  std::string dir = MakeTempFolder("driver");
  WriteFileBytes(dir + "/empty.sdf", "");
  clsConvertRASOutputToXML converter;
  converter.ConvertToXMLFormat(dir + "/empty.sdf", dir + "/empty.xml");
  EXPECT_EQ(ReadFileBytes(dir + "/empty.xml"), kEmptyDocument);

  // An existing output is emptied first.
  WriteFileBytes(dir + "/old.xml", std::string(100000, 'z'));
  converter.ConvertToXMLFormat(dir + "/empty.sdf", dir + "/old.xml");
  EXPECT_EQ(ReadFileBytes(dir + "/old.xml"), kEmptyDocument);
}

TEST(ConvertToXMLFormat, RefusesToOverwriteItsInput) {
  std::string dir = MakeTempFolder("same");
  const std::string content = "BEGIN HEADER:\n";
  WriteFileBytes(dir + "/river.xml", content);
  std::filesystem::create_symlink(dir + "/river.xml", dir + "/link.xml");
  clsConvertRASOutputToXML converter;
  for (std::string out : {dir + "/river.xml", dir + "/./river.xml", dir + "/link.xml"}) {
    try {
      converter.ConvertToXMLFormat(dir + "/river.xml", out);
      ADD_FAILURE() << out;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Number(), 52) << out;
    }
    EXPECT_EQ(ReadFileBytes(dir + "/river.xml"), content);
  }
}

TEST(ConvertToXMLFormat, FileErrors) {
  std::string dir = MakeTempFolder("errors");
  WriteFileBytes(dir + "/in.sdf", "");
  struct {
    std::string in, out;
    int number;
  } cases[] = {
      {dir + "/missing.sdf", dir + "/out.xml", 53},
      {dir + "/in.sdf", "", 52},
      {dir + "/in.sdf", dir + "/nowhere/out.xml", 76},
      {dir + "/in.sdf", "/dev/full", 61},
  };
  for (const auto& c : cases) {
    clsConvertRASOutputToXML converter;
    try {
      converter.ConvertToXMLFormat(c.in, c.out);
      ADD_FAILURE() << c.in << " -> " << c.out;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.Description();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.xml"));
}

}  // namespace
