// The executables hold no window code: each loads its window module (a shared
// library with C entry points, linked against Qt) only when it must show a
// window or a GUI message box. So a console run never loads Qt, and the
// programs run on machines without Qt at all.
#pragma once

#include <memory>
#include <string>

class UserInterface;

// The C entry points every window module offers, spelled <module>_main and
// <module>_create_ui ("vadrel_gui_main", "vadrel_gui_create_ui").
//   int <module>_main(int* argc, char** argv);
//     The window course: opens the program's window and runs until no window
//     is open. Returns the exit status.
//   UserInterface* <module>_create_ui(int* argc, char** argv);
//     The Qt user interface for a command-line course; the caller owns it.
//     `argc` and `argv` must stay valid while it lives.
using GuiMainFunction = int (*)(int*, char**);
using GuiCreateUiFunction = UserInterface* (*)(int*, char**);

// Opens lib<module>.so from the executable's folder, from ../lib (the build
// tree), from the install's library folder next to it, or from the program's
// folder there, named by the module name up to its first '_'
// (lib/x86_64-linux-gnu/vadrel/libvadrel_gui.so). The module stays loaded until the
// process ends. Returns nullptr when none loads; then `error` (when given) is
// empty when no candidate file exists, else the loader's message.
void* LoadGuiModule(const std::string& module, std::string* error = nullptr);

// The window course: returns the module's exit status, or prints one line to
// stderr and returns 1 when the window cannot be opened:
//   "<Program>: cannot open a window: no display"
//   "<Program>: cannot open a window: the window module is not installed
//    (package vadrel-gui)"  (the package is the module's name, '_' -> '-')
//   "<Program>: cannot open a window: its window module does not load: <loader's message>"
int RunWindowCourse(const std::string& module, int* argc, char** argv);

// The Qt user interface of a command-line course, or nullptr when there is no
// display or the module cannot be loaded (the caller then uses the console).
std::unique_ptr<UserInterface> CreateGuiUserInterface(const std::string& module, int* argc,
                                                      char** argv);
