// The seam between the programs and the user: message boxes, file dialogs and
// the message window. Engines and start routines talk only to this interface;
// its realisations are the console (here), Qt (common/gui) and a recording fake
// for tests (common/testing).
#pragma once

#include <optional>
#include <string>

enum class MsgButtons { kOK, kOKCancel };
enum class MsgResult { kOK, kCancel };
// A failure report goes to stderr on the console and sets the exit status.
enum class MsgKind { kInformation, kFailure };

struct FileDialogRequest {
  enum class Style { kOpen, kSave };
  Style style = Style::kOpen;
  std::string title;             // empty: the toolkit's default title
  std::string filter;            // "Description|pattern|Description|pattern..."
  std::string default_extension; // added to a typed name without extension
  std::string initial_name;
};

class UserInterface {
 public:
  UserInterface() = default;
  UserInterface(const UserInterface&) = delete;
  UserInterface& operator=(const UserInterface&) = delete;
  virtual ~UserInterface() = default;

  // Shows `text` (CR LF starts a new line) and waits for a button. An empty
  // caption means the program name.
  MsgResult MessageBox(const std::string& text, MsgButtons buttons = MsgButtons::kOK,
                       const std::string& caption = {}, MsgKind kind = MsgKind::kInformation);
  // A failure report: a message box with an OK button (on the console, a line
  // on stderr). An empty caption means the program name.
  void ReportFailure(const std::string& text, const std::string& caption = {});
  // The failure report for a file that is not there: "NAME does not exist.".
  void ReportMissingFile(const std::string& name);
  // A note that is no failure and needs no answer (what a stylesheet says, a
  // skipped job): a line on stderr, shown by no message box; the exit status
  // stays as it is.
  virtual void ReportNote(const std::string& text);

  // Lets the user choose one file name; nullopt when the dialog chose nothing.
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;

  // The message window: one instance per program. ShowMessage replaces its text
  // and, when `title` is not empty, its caption ("Message" at first); it does
  // not show the window.
  virtual void ShowMessage(const std::string& message, const std::string& title) = 0;
  // Shows the message window; modal waits until the user closes it.
  virtual void ShowMessageWindow(bool modal) = 0;

  // Runs until no window of the program is open (a modeless message window
  // keeps the program alive). Nothing to wait for on the console.
  virtual void WaitForWindows() {}

  // True once any failure report was shown through this interface.
  bool FailureReported() const { return failure_reported_; }
  // Starts a new account: FailureReported() is false until the next report.
  void ClearFailureReported() { failure_reported_ = false; }

 protected:
  virtual MsgResult DoMessageBox(const std::string& text, MsgButtons buttons,
                                 const std::string& caption, MsgKind kind) = 0;

 private:
  bool failure_reported_ = false;
};

// Console realisation: nothing waits for input. Message boxes print their text
// and a line end (failures to stderr, the rest to stdout) and answer OK; the
// message window prints its caption on one line, then its text, to stdout;
// file dialogs choose nothing.
class ConsoleUserInterface : public UserInterface {
 public:
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  void ShowMessage(const std::string& message, const std::string& title) override;
  void ShowMessageWindow(bool modal) override;

 protected:
  MsgResult DoMessageBox(const std::string& text, MsgButtons buttons, const std::string& caption,
                         MsgKind kind) override;

 private:
  std::string caption_ = "Message";
  std::string text_;
};

// CR LF (and lone CR) in a message become the terminal's line end.
std::string ToTerminalText(const std::string& text);

enum class UiChoice { kConsole, kGui };

// Which realisation a command-line course uses. The environment variable
// `force_variable` ("console" or "gui") decides when set; otherwise the console
// when stdin, stdout or stderr is a terminal or when no display is available,
// else the GUI (started from a desktop without a terminal).
UiChoice ChooseUserInterface(const char* force_variable);

// True when an X11 or Wayland display is named in the environment.
bool DisplayAvailable();

