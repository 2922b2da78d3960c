/*
 * Runs the converter on text held in memory, or on real files, and hands back the bytes it wrote
 * so that tests can compare whole documents. The in-memory runs name their input test.sdf, which
 * is the name the error check looks for at the end of a description. The two table checks build a
 * new converter for each case, so profiles registered for one case are not there in the next.
 */
#include "converter/tests/ConverterTestAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::string Convert(clsConvertRASOutputToXML& converter, std::string_view input) {
  std::string document;
  auto reader = LineReader::FromMemory(input, "test.sdf");
  auto writer = LineWriter::ToMemory(&document);
  converter.ConvertStream(*reader, *writer);
  writer->Close();
  return document;
}

std::string Convert(clsConvertRASOutputToXML& converter, std::string_view input,
                    RunTimeError* error) {
  std::string document;
  auto reader = LineReader::FromMemory(input, "test.sdf");
  auto writer = LineWriter::ToMemory(&document);
  try {
    converter.ConvertStream(*reader, *writer);
    ADD_FAILURE() << "no error converting:\n" << input;
  } catch (RunTimeError& e) {
    // The reader is declared outside the try block so that its line number is still at hand here.
    // The error is caught by non-const reference, so the added context is part of what is stored
    // in `*error`.
    e.AddLineContext(reader->LineNumber(), reader->Name());
    *error = e;
  }
  writer->KeepPartial();
  return document;
}

std::string ConvertDataFile(clsConvertRASOutputToXML& converter, const std::string& name) {
  std::string out = MakeTempFolder("data") + "/out.xml";
  converter.ConvertToXMLFormat(std::string(TEST_DATA_DIR) + "/" + name, out);
  return ReadFileBytes(out);
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string Document(std::initializer_list<std::string_view> elementLines) {
  return Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>"}) + Lines(elementLines) +
         Lines({"</RIZ2ARO>"});
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MakeTempFolder(const std::string& tag) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("vadrel_test_" + std::to_string(::getpid()) + "_" + tag + "_" +
                               (info ? std::string(info->name()) : std::string("x")));
  // A second call with the same tag in the same test gives the same path, so what the first call
  // left there is deleted. Use different tags for folders that must exist together.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void ExpectConversions(std::initializer_list<ConversionCase> cases,
                       std::initializer_list<std::string> profiles) {
  for (const auto& c : cases) {
    clsConvertRASOutputToXML converter;
    for (const std::string& profile : profiles) ConverterTestAccess::Register(converter, profile);
    EXPECT_EQ(Convert(converter, c.input), c.expected) << c.name;
  }
}

void ExpectConversionErrors(std::initializer_list<ConversionErrorCase> cases) {
  for (const auto& c : cases) {
    clsConvertRASOutputToXML converter;
    // Number 0 and the empty description stay in place when no error is raised, and the checks
    // below then compare against them.
    RunTimeError error(0, "");
    Convert(converter, c.input, &error);
    EXPECT_EQ(error.Number(), c.number) << c.input;
    EXPECT_TRUE(error.Description().ends_with("(line " + std::to_string(c.line) + " of test.sdf)"))
        << c.input << error.Description();
  }
}
