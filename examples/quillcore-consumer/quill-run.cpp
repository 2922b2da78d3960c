// quill-run: runs one XSLT job with the quillcore engine, as a program that
// embeds it would: the engine's messages come to a UserInterface of its own
// instead of the console.
//
//   quill-run SOURCE STYLESHEET [TARGET]
//
// Prints the result text; the engine's messages go to stderr. Exit status 1
// when the engine reported a failure.
#include <quillcore/QuillCore.h>
#include <quillcore/UserInterface.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Collects the engine's messages; nothing waits for a user.
class CollectingInterface : public UserInterface {
 public:
  std::vector<std::string> messages;

  std::optional<std::string> FileDialog(const FileDialogRequest&) override { return std::nullopt; }
  void ShowMessage(const std::string& message, const std::string&) override {
    messages.push_back(message);
  }
  void ShowMessageWindow(bool) override {}

 protected:
  MsgResult DoMessageBox(const std::string& text, MsgButtons, const std::string&,
                         MsgKind kind) override {
    messages.push_back((kind == MsgKind::kFailure ? "failed: " : "") + text);
    return MsgResult::kOK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: " << argv[0] << " SOURCE STYLESHEET [TARGET]\n";
    return 2;
  }
  CollectingInterface ui;
  QuillCore core(ui);
  const std::string result = core.XMLDocTrans2File(argv[1], argv[2], argc == 4 ? argv[3] : "");
  for (const std::string& message : ui.messages) std::cerr << message << '\n';
  std::cout << result;
  return ui.FailureReported() ? 1 : 0;
}
