#include "converter/app/StartModule.h"

#include <vector>

#include "common/ArgumentText.h"
#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "common/UserInterface.h"
#include "common/modStringHandler.h"
#include "converter/OutputName.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace StartModule {

std::string JoinArguments(int argc, const char* const* argv) {
  return ::JoinArguments(argc, argv);
}

std::string UnhandledErrorText(const RunTimeError& error) {
  return ProgramName() + ": Run-time error '" + std::to_string(error.Number()) +
         "': " + error.Description();
}

int Main(const std::string& argument_text, UserInterface& ui) {
  try {
    std::vector<std::string> pieces;
    // Arguments may be longer than the 16-bit piece limit allows; that limit
    // belongs to SplitString and is reported like any other error.
    SplitString(argument_text, " ", pieces);
    std::string input_name;
    std::string output_name;
    int taken = 0;
    for (const std::string& piece : pieces) {
      if (taken == 0) {
        input_name = piece;
      } else if (taken == 1) {
        output_name = piece;
      } else {
        break;
      }
      ++taken;
    }
    const std::string stream = clsConvertRASOutputToXML::kStandardStream;
    if (taken == 1) {
      // Standard input, as a filter, goes to standard output.
      output_name = input_name == stream ? stream : DeriveOutputName(input_name);
    }

    clsConvertRASOutputToXML converter;
    converter.ConvertToXMLFormat(input_name, output_name);
    const char* success = "Successfully convert RAS ASCII file to XML file!";
    // The document on standard output stays clean of the message.
    if (output_name == stream) {
      ui.ReportNote(success);
    } else {
      ui.MessageBox(success);
    }
    return 0;
  } catch (const RunTimeError& error) {
    ui.ReportFailure(UnhandledErrorText(error));
  } catch (const std::bad_alloc&) {
    ui.ReportFailure(UnhandledErrorText(RunTimeError::OutOfMemory()));
  }
  return 1;
}

}  // namespace StartModule
