// A UserInterface for tests: records every call, answers from scripted
// replies, and never blocks.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/UserInterface.h"

// Lets a test script the user's answers in advance and inspect afterwards what the program asked
// or showed. Replies are queued before the code under test runs; the record vectors are read after
// it. ShowMessage only stores the caption and text, and ShowMessageWindow then records a copy of
// them, so the two must be called in that order for a window to carry its text.
class RecordingUserInterface : public UserInterface {
 public:
  struct Box {
    std::string text;
    MsgButtons buttons;
    std::string caption;
    MsgKind kind;
  };
  struct Shown {
    std::string caption;
    std::string text;
    bool modal;
  };

  std::vector<Box> boxes;
  std::vector<FileDialogRequest> dialogs;
  std::vector<Shown> windows;
  std::vector<std::string> notes;
  std::string caption = "Message";
  std::string text;

  // Replies handed out in order; when they run out, OK and "no file chosen".
  std::deque<MsgResult> box_replies;
  // An entry of nullopt is a cancelled dialog, which lets a test cancel one dialog and still
  // answer the next.
  std::deque<std::optional<std::string>> dialog_replies;

  std::optional<std::string> FileDialog(const FileDialogRequest& request) override {
    dialogs.push_back(request);
    if (dialog_replies.empty()) return std::nullopt;
    auto reply = dialog_replies.front();
    dialog_replies.pop_front();
    return reply;
  }
  void ShowMessage(const std::string& message, const std::string& title) override {
    // An empty title keeps the caption of the previous message.
    if (!title.empty()) caption = title;
    text = message;
  }
  void ShowMessageWindow(bool modal) override { windows.push_back({caption, text, modal}); }
  void WaitForWindows() override { ++waits; }
  void ReportNote(const std::string& note) override { notes.push_back(note); }
  int waits = 0;

 protected:
  MsgResult DoMessageBox(const std::string& t, MsgButtons buttons, const std::string& c,
                         MsgKind kind) override {
    boxes.push_back({t, buttons, c, kind});
    if (box_replies.empty()) return MsgResult::kOK;
    MsgResult reply = box_replies.front();
    box_replies.pop_front();
    return reply;
  }
};
