/*
 * Holds what the user interfaces share, the console realisation and the choice between console and
 * GUI. Public reports run through MessageBox, which records failures and fills in the caption
 * before it hands over to the virtual DoMessageBox. Notes take a separate path to stderr and leave
 * the failure flag alone.
 */
#include "common/UserInterface.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ProgramName.h"

MsgResult UserInterface::MessageBox(const std::string& text, MsgButtons buttons,
                                    const std::string& caption, MsgKind kind) {
  // Set before the virtual call, so the failure counts even if showing it throws, and no
  // realisation has to remember it.
  if (kind == MsgKind::kFailure) failure_reported_ = true;
  return DoMessageBox(text, buttons, caption.empty() ? ProgramName() : caption, kind);
}

void UserInterface::ReportFailure(const std::string& text, const std::string& caption) {
  MessageBox(text, MsgButtons::kOK, caption, MsgKind::kFailure);
}

void UserInterface::ReportMissingFile(const std::string& name) {
  ReportFailure(name + " does not exist.");
}

void UserInterface::ReportNote(const std::string& text) {
  std::string out = ToTerminalText(text);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

std::string ToTerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // Skips the LF of a CR LF pair so that it yields one line end: "a\r\nb\rc" becomes three
      // lines. A lone LF passes through unchanged.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> ConsoleUserInterface::FileDialog(const FileDialogRequest&) {
  return std::nullopt;
}

void ConsoleUserInterface::ShowMessage(const std::string& message, const std::string& title) {
  // An empty title keeps the caption of the previous message.
  if (!title.empty()) caption_ = title;
  text_ = message;
}

void ConsoleUserInterface::ShowMessageWindow(bool) {
  std::string out = ToTerminalText(caption_);
  out += '\n';
  out += ToTerminalText(text_);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

MsgResult ConsoleUserInterface::DoMessageBox(const std::string& text, MsgButtons,
                                             const std::string&, MsgKind kind) {
  FILE* stream = kind == MsgKind::kFailure ? stderr : stdout;
  std::string out = ToTerminalText(text);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stream);
  std::fflush(stream);
  return MsgResult::kOK;
}

bool DisplayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x11 && *x11) || (wayland && *wayland);
}

// A null name, an unset variable or a value other than the two known words falls through to the
// detection below.
UiChoice ChooseUserInterface(const char* force_variable) {
  if (const char* forced = force_variable ? std::getenv(force_variable) : nullptr) {
    if (std::strcmp(forced, "console") == 0) return UiChoice::kConsole;
    if (std::strcmp(forced, "gui") == 0) return UiChoice::kGui;
  }
  if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO) || isatty(STDERR_FILENO)) {
    return UiChoice::kConsole;
  }
  return DisplayAvailable() ? UiChoice::kGui : UiChoice::kConsole;
}
