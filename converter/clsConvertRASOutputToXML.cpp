#include "clsConvertRASOutputToXML.h"

#include <sys/stat.h>

#include "LineGrammar.h"
#include "LineReader.h"
#include "LineWriter.h"
#include "RunTimeError.h"

// Section start lines, compared with the line key in this order. The bridges
// section has no reader: its lines are skipped like any other line.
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

namespace {

// The converter never destroys its input: an output name that names the
// input file (same device and inode, whatever the path) is refused.
void CheckNotSameFile(const std::string& in_name, const std::string& out_name) {
  struct stat in_stat;
  struct stat out_stat;
  if (::stat(in_name.c_str(), &in_stat) != 0 || ::stat(out_name.c_str(), &out_stat) != 0) return;
  if (in_stat.st_dev == out_stat.st_dev && in_stat.st_ino == out_stat.st_ino) {
    throw RunTimeError::BadFileName(out_name, "is the input file itself");
  }
}

}  // namespace

std::string clsConvertRASOutputToXML::NormalizeKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  AppendNormalizedKey(text, false, key);
  return key;
}

void clsConvertRASOutputToXML::ConvertToXMLFormat(const std::string& strInFileName,
                                                  const std::string& strOutFileName) {
  auto input = LineReader::OpenFile(strInFileName);
  CheckNotSameFile(strInFileName, strOutFileName);
  auto output = LineWriter::CreateFile(strOutFileName);
  try {
    ConvertStream(*input, *output);
    output->Close();
  } catch (RunTimeError& error) {
    output->CloseQuietly();
    if (error.Number() != RunTimeError::kDeviceIOError &&
        error.Number() != RunTimeError::kDiskFull) {
      error.AddLineContext(input->LineNumber(), strInFileName);
    }
    throw;
  }
}

void clsConvertRASOutputToXML::ConvertToXMLSink(const std::string& strInFileName,
                                                DocumentSink& sink) {
  auto input = LineReader::OpenFile(strInFileName);
  auto output = LineWriter::ToSink(&sink, input.get());
  try {
    ConvertStream(*input, *output);
    output->Close();
  } catch (RunTimeError& error) {
    output->Discard();
    error.AddLineContext(input->LineNumber(), strInFileName);
    throw;
  } catch (...) {
    output->Discard();
    throw;
  }
}

void clsConvertRASOutputToXML::ConvertStream(LineReader& input, LineWriter& output) {
  // Two lines, written one by one so that a sink learns where each ends.
  output.WriteLine("<?xml version=\"1.0\"?>");
  output.WriteLine("<RIZ2ARO>");
  ExportLine line;
  while (!input.AtEnd()) {
    line.Read(input);
    std::string_view key = line.Key();
    if (key.empty()) continue;
    for (const Section& section : kSections) {
      if (key == section.start_key) {
        if (section.reader) (this->*section.reader)(input, output);
        break;
      }
    }
  }
  output.WriteLine("</RIZ2ARO>");
}
