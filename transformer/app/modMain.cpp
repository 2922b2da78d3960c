#include "transformer/app/modMain.h"

#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "common/NumericText.h"
#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "common/UserInterface.h"
#include "common/modStringHandler.h"
#include "quillcore/FileExists.h"
#include "quillcore/QuillCore.h"

namespace modMain {
namespace {

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Runs the control file `name` with show flag `show`. Returns false when the
// file could not be read or parsed.
bool RunControlFile(const std::string& name, int16_t show, UserInterface& ui,
                    bool report_control_file) {
  if (IsBlank(name)) return true;
  QuillCore core(ui);
  core.iShow = show;
  core.TransformWithControlFileName(name);
  if (core.ControlFileError().empty()) return true;
  if (report_control_file) ui.ReportFailure("Control file not read: " + core.ControlFileError());
  return false;
}

void RunSingleJob(const std::vector<std::string>& tokens, int16_t show, UserInterface& ui) {
  const std::string& source = tokens[1];
  const std::string& stylesheet = tokens[2];
  const std::string& target = tokens[3];
  // A missing source is reported like a missing stylesheet: silence would
  // leave the user guessing why nothing was written.
  if (!FileExists(source)) return ui.ReportMissingFile(source);
  if (!FileExists(stylesheet)) return ui.ReportMissingFile(stylesheet);
  if (target.empty()) ui.ReportFailure("No target file specified.");

  QuillCore core(ui);
  core.iShow = show;
  const std::string result = core.XMLDocTrans2File(source, stylesheet, target);
  if (show == 1) {
    ui.ShowMessage(result, ProgramName() + " " + std::to_string(show) + "," + source + "," +
                               stylesheet + "," + target);
    ui.ShowMessageWindow(true);
  }
}

}  // namespace

int16_t ShowFlagFrom(double value) {
  double whole = std::nearbyint(value);  // the default rounding mode: halves to even
  if (!(whole >= INT16_MIN && whole <= INT16_MAX)) throw RunTimeError::Overflow();
  return static_cast<int16_t>(whole);
}

std::string UsageText() {
  return "Usage: " + ProgramName() + " iShow, ControlFile.xml\r\nUsage: " + ProgramName() +
         " iShow, srcXMLFileName, xslFileName, TgtFileName";
}

std::string UsageTitle() { return ProgramName() + " USAGES:"; }

int Main(const std::string& argument_text, UserInterface& ui, bool report_control_file) {
  bool control_file_read = true;
  try {
    std::vector<std::string> tokens;
    const int16_t count = SplitString(argument_text, ",", tokens);
    std::optional<double> number = NumericValue(tokens[0]);
    if (!number) {
      control_file_read = RunControlFile(tokens[0], 1, ui, report_control_file);
    } else {
      const int16_t show = ShowFlagFrom(*number);
      if (count == 2) {
        control_file_read = RunControlFile(tokens[1], show, ui, report_control_file);
      } else if (count == 4) {
        RunSingleJob(tokens, show, ui);
      } else {
        ui.ShowMessage(UsageText(), UsageTitle());
        ui.ShowMessageWindow(true);
        return kExitUsage;
      }
    }
  } catch (const RunTimeError& error) {
    ui.ReportFailure(error.NumberAndDescription());
  } catch (const std::bad_alloc&) {
    ui.ReportFailure(RunTimeError::OutOfMemory().NumberAndDescription());
  }
  return ui.FailureReported() || !control_file_read ? kExitFailure : kExitSuccess;
}

}  // namespace modMain
