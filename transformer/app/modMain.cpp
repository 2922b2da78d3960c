#include "transformer/app/modMain.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ArgumentText.h"
#include "common/NumericText.h"
#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "common/UserInterface.h"
#include "common/modStringHandler.h"
#include "quillcore/FileExists.h"
#include "quillcore/QuillCore.h"

namespace modMain {
namespace {

// "-": standard input as the source, standard output as the target.
const char kStandardStream[] = "-";

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

int ShowUsage(UserInterface& ui) {
  ui.ShowMessage(UsageText(), UsageTitle());
  ui.ShowMessageWindow(true);
  return kExitUsage;
}

// Runs the control file `name` (not blank) with show flag `show`. Returns
// false when the file could not be read or parsed, or is no control file.
bool RunControlFile(const std::string& name, int16_t show, UserInterface& ui,
                    bool report_control_file, const QuillOptions& options) {
  QuillCore core(ui);
  core.iShow = show;
  core.Options = options;
  core.TransformWithControlFileName(name);
  if (core.ControlFileError().empty()) return true;
  if (report_control_file) {
    const bool read = core.ControlFileState() == QuillCore::ControlFileStatus::kNotAControlFile;
    ui.ReportFailure((read ? "Control file not run: " : "Control file not read: ") +
                     core.ControlFileError());
  }
  return false;
}

// The result text with what the stylesheet said below it.
std::string WithNotes(std::string text, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) {
    if (!text.empty()) text += "\r\n";
    text += note;
  }
  return text;
}

void RunSingleJob(const std::vector<std::string>& tokens, int16_t show, UserInterface& ui,
                  const QuillOptions& options) {
  const std::string& source = tokens[1];
  const std::string& stylesheet = tokens[2];
  const std::string& target = tokens[3];
  // A missing source is reported like a missing stylesheet: silence would
  // leave the user guessing why nothing was written.
  if (source != kStandardStream && !FileExists(source)) {
    return ui.ReportFailure(MissingFileText(source, "source"));
  }
  if (!FileExists(stylesheet)) return ui.ReportFailure(MissingFileText(stylesheet, "stylesheet"));
  if (target.empty()) ui.ReportFailure("No target file specified.");

  QuillCore core(ui);
  core.iShow = show;
  core.Options = options;
  const std::string result = core.XMLDocTrans2File(source, stylesheet, target);
  if (show == 1) {
    ui.ShowMessage(WithNotes(result, core.JobNotes()), ProgramName() + " " + std::to_string(show) +
                                                           "," + source + "," + stylesheet + "," +
                                                           target);
    ui.ShowMessageWindow(true);
  }
}

// The values an option takes, from argv[i + 1] on; false when too few remain.
bool TakeValues(int argc, const char* const* argv, int& i, int count, std::string* values) {
  if (i + count >= argc) return false;
  for (int k = 0; k < count; ++k) values[k] = argv[++i];
  return true;
}

bool EndsWith(const std::string& text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t k = 0; k < end.size(); ++k) {
    const char c = text[text.size() - end.size() + k];
    if (std::tolower(static_cast<unsigned char>(c)) != end[k]) return false;
  }
  return true;
}

bool IsXsltprocForm(const std::vector<std::string>& words, const std::string& joined) {
  if (words.size() != 2) return false;
  for (const std::string& word : words) {
    if (word.empty() || word.find(',') != std::string::npos) return false;
  }
  if (!EndsWith(words[0], ".xsl") && !EndsWith(words[0], ".xslt")) return false;
  struct stat info {};
  return ::stat(joined.c_str(), &info) != 0;  // a control file's name with a blank stays one
}

// "-x", "--name": not "-" (standard input) and not a numeric show flag ("-1,jobs.xml").
bool LooksLikeOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  return !NumericValue(word.substr(0, word.find(',')));
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string option = argv[i];
    std::string values[2];
    if (option == "--") {
      ++i;
      break;
    } else if (option == "--param" || option == "--stringparam") {
      if (!TakeValues(argc, argv, i, 2, values)) {
        line.error = option + (option == "--param" ? " needs a NAME and an XPATH expression"
                                                   : " needs a NAME and a VALUE");
        return line;
      }
      if (values[0].empty()) {
        line.error = option + " needs a NAME that is not empty";
        return line;
      }
      line.options.parameters.push_back({values[0], values[1], option == "--param"});
    } else if (option == "-o" || option == "--output") {
      if (!TakeValues(argc, argv, i, 1, values) || values[0].empty()) {
        line.error = option + " needs a TARGET file name";
        return line;
      }
      line.target = values[0];
      line.one_job = true;
    } else if (option == "--load-dtd") {
      line.options.load_dtd = true;
    } else if (option == "--keep-whitespace") {
      line.options.keep_whitespace = true;
    } else {
      break;  // the argument text begins
    }
  }
  const bool options_ended = i > 1 && std::string(argv[i - 1]) == "--";
  std::vector<const char*> rest{argv[0]};
  for (; i < argc; ++i) rest.push_back(argv[i]);
  line.argument_text = JoinArguments(static_cast<int>(rest.size()), rest.data());
  const std::vector<std::string> words(rest.begin() + 1, rest.end());
  if (line.one_job) {
    if (words.size() != 2) {
      line.error = "-o needs a STYLESHEET and a SOURCE after its TARGET";
      return line;
    }
  } else if (!options_ended && IsXsltprocForm(words, line.argument_text)) {
    line.one_job = true;
    line.target.push_back(kStandardStream[0]);  // "-"; so g++ 12 sees no false -Wrestrict
  } else if (!options_ended && !words.empty() && LooksLikeOption(words[0])) {
    line.error = "unknown option ";
    line.error += words[0];
    return line;
  }
  if (line.one_job) {
    line.stylesheet = words[0];
    line.source = words[1];
  }
  return line;
}

int Main(const CommandLine& line, UserInterface& ui, bool report_control_file) {
  if (!line.error.empty()) {
    ui.ReportFailure(line.error);
    ShowUsage(ui);
    return kExitUsage;
  }
  if (line.one_job) {
    try {
      RunSingleJob({"0", line.source, line.stylesheet, line.target}, 0, ui, line.options);
    } catch (const std::bad_alloc&) {
      ui.ReportFailure(RunTimeError::OutOfMemory().NumberAndDescription());
    }
    return ui.FailureReported() ? kExitFailure : kExitSuccess;
  }
  // Options without an argument text: there is nothing to run.
  if (line.argument_text.empty()) return ShowUsage(ui);
  return Main(line.argument_text, ui, report_control_file, line.options);
}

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

int Main(const std::string& argument_text, UserInterface& ui, bool report_control_file,
         const QuillOptions& options) {
  bool control_file_read = true;
  try {
    std::vector<std::string> tokens;
    const int16_t count = SplitString(argument_text, ",", tokens);
    std::optional<double> number = NumericValue(tokens[0]);
    if (!number) {
      // A blank control-file name runs nothing: the usage text says what to give.
      if (IsBlank(tokens[0])) return ShowUsage(ui);
      control_file_read = RunControlFile(tokens[0], 1, ui, report_control_file, options);
    } else {
      const int16_t show = ShowFlagFrom(*number);
      if (count == 2) {
        if (IsBlank(tokens[1])) return ShowUsage(ui);
        control_file_read = RunControlFile(tokens[1], show, ui, report_control_file, options);
      } else if (count == 4) {
        RunSingleJob(tokens, show, ui, options);
      } else {
        return ShowUsage(ui);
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
