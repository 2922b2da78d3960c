#include "converter/clsConvertRASOutputToXML.h"

#include <cstdio>

#include "common/FileDescriptor.h"
#include "common/ProgramName.h"
#include "common/ReplacingFile.h"
#include "common/RunTimeError.h"
#include "converter/ExistingOutput.h"
#include "converter/LineGrammar.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"

// Section start lines, compared with the line key in this order. The bridges
// section has no reader: its lines are skipped like any other line.
namespace {
const char kStandardInputName[] = "standard input";
const char kStandardOutputName[] = "standard output";
}  // namespace

const clsConvertRASOutputToXML::Section clsConvertRASOutputToXML::kSections[] = {
    {"BEGINHEADER:", &clsConvertRASOutputToXML::ConvertHeader},
    {"BEGINCROSSSECTIONS:", &clsConvertRASOutputToXML::ConvertCrossSections},
    {"BEGINSTREAMNETWORK:", &clsConvertRASOutputToXML::ConvertStreamNetwork},
    {"BEGINBOUNDS:", &clsConvertRASOutputToXML::ConvertBounds},
    {"BEGINBRIDGES:", nullptr},
    {"BEGINLEVEES:", &clsConvertRASOutputToXML::ConvertLevees},
    {"BEGININEFFECTIVEAREAS:", &clsConvertRASOutputToXML::ConvertIneffectiveAreas},
    {"BEGINSTORAGEAREAS:", &clsConvertRASOutputToXML::ConvertStorageAreas},
};

std::string clsConvertRASOutputToXML::NormalizeKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  AppendNormalizedKey(text, false, key);
  return key;
}

namespace {

// The export file: "-" is standard input; a named pipe is waited on, with a
// word on stderr, until its writer comes.
std::unique_ptr<LineReader> OpenExport(const std::string& name) {
  if (name == clsConvertRASOutputToXML::kStandardStream) {
    return LineReader::FromDescriptor(FileDescriptor::Standard(0, kStandardInputName),
                                      kStandardInputName);
  }
  auto waiting = [&name] {
    const std::string text =
        ProgramName() + ": waiting for a writer on the named pipe '" + name + "' (Ctrl-C stops)\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  };
  return LineReader::FromDescriptor(FileDescriptor::OpenInput(name, waiting), name);
}

}  // namespace

void clsConvertRASOutputToXML::ConvertToXMLFormat(const std::string& strInFileName,
                                                  const std::string& strOutFileName) {
  auto input = OpenExport(strInFileName);
  const bool to_standard_output = strOutFileName == kStandardStream;
  // The converter never destroys its input, whatever path names it.
  if (!to_standard_output && NamesSameFile(strInFileName, strOutFileName)) {
    throw RunTimeError::BadFileName(strOutFileName, "is the input file itself");
  }
  if (!to_standard_output) RefuseToReplaceForeignFile(strOutFileName);
  auto output = to_standard_output
                    ? LineWriter::ToDescriptor(FileDescriptor::Standard(1, kStandardOutputName),
                                               kStandardOutputName)
                    : LineWriter::CreateFile(strOutFileName);
  try {
    ConvertStream(*input, *output);
    output->Close();
  } catch (RunTimeError& error) {
    if (output->Failed() || output->Empty()) {
      // A failed write leaves a file cut off at a buffer's edge, holding space
      // the disk may lack; an empty one holds nothing worth keeping.
      output->Discard();
    } else {
      if (error.Number() != RunTimeError::kDeviceIOError) {
        error.AddLineContext(input->LineNumber(), input->Name());
      }
      const std::string partial = output->KeepPartial();
      if (!partial.empty()) {
        error.AddNote("the lines written before the error are kept in '" + partial + "'");
      }
    }
    throw;
  }
}

void clsConvertRASOutputToXML::ConvertToXMLSink(const std::string& strInFileName,
                                                DocumentSink& sink) {
  auto input = OpenExport(strInFileName);
  auto output = LineWriter::ToSink(&sink, input.get());
  try {
    ConvertStream(*input, *output);
    output->Close();
  } catch (RunTimeError& error) {
    output->Discard();
    error.AddLineContext(input->LineNumber(), input->Name());
    throw;
  } catch (...) {
    output->Discard();
    throw;
  }
}

void clsConvertRASOutputToXML::ConvertStream(LineReader& input, LineWriter& output) {
  // The frame is written with the first section, so that a file without one
  // writes nothing at all.
  bool section_found = false;
  ExportLine line;
  while (!input.AtEnd()) {
    line.Read(input);
    std::string_view key = line.Key();
    if (key.empty()) continue;
    for (const Section& section : kSections) {
      if (key == section.start_key) {
        if (!section_found) {
          // Two lines, written one by one so that a sink learns where each ends.
          output.WriteLine("<?xml version=\"1.0\"?>");
          output.WriteLine("<RIZ2ARO>");
          section_found = true;
        }
        if (section.reader) (this->*section.reader)(input, output);
        break;
      }
    }
  }
  if (!section_found) throw RunTimeError::NoExportSection(input.Name());
  output.WriteLine("</RIZ2ARO>");
}
