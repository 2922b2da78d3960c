#include "common/GuiModule.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/ProgramName.h"
#include "common/UserInterface.h"

// The install's library folder as seen from its program folder:
// "../lib/x86_64-linux-gnu" for Debian's multiarch layout.
#ifndef RIVER_LIBDIR_FROM_BINDIR
#define RIVER_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace {

std::vector<std::filesystem::path> ModuleCandidates(const std::string& module) {
  const std::filesystem::path folder = ProgramFolder();
  const std::string file = "lib" + module + ".so";
  std::vector<std::filesystem::path> candidates = {folder / file, folder / ".." / "lib" / file};
  const std::filesystem::path library_folder = folder / RIVER_LIBDIR_FROM_BINDIR;
  if (library_folder / file != candidates[1]) candidates.push_back(library_folder / file);
  // An install keeps a module in its program's own folder of the library
  // folder (lib/x86_64-linux-gnu/vadrel/libvadrel_gui.so): a module has no
  // soname, so it has no place among the shared libraries themselves.
  candidates.push_back(library_folder / module.substr(0, module.find('_')) / file);
  return candidates;
}

void* Symbol(const std::string& module, const std::string& suffix, std::string* error = nullptr) {
  void* handle = LoadGuiModule(module, error);
  if (!handle) return nullptr;
  void* symbol = dlsym(handle, (module + suffix).c_str());
  if (!symbol && error) {
    const char* message = dlerror();
    *error = message ? message : module + suffix + " not found";
  }
  return symbol;
}

}  // namespace

void* LoadGuiModule(const std::string& module, std::string* error) {
  std::string last_error;
  for (const auto& candidate : ModuleCandidates(module)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    // RTLD_LOCAL keeps Qt's symbols to the module; RTLD_NOW fails here, not
    // in the middle of a window, when a library is missing.
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* message = dlerror();
    last_error = message ? message : candidate.string();
  }
  if (error) *error = last_error;
  return nullptr;
}

int RunWindowCourse(const std::string& module, int* argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fprintf(stderr, "%s: cannot open a window: no display\n", ProgramName().c_str());
    return 1;
  }
  std::string error;
  auto entry = reinterpret_cast<GuiMainFunction>(Symbol(module, "_main", &error));
  if (!entry && error.empty()) {
    // The windows come in a package of their own (vadrel_gui in vadrel-gui),
    // so that the command line installs without Qt: say which one to add.
    std::string package = module;
    std::replace(package.begin(), package.end(), '_', '-');
    std::fprintf(stderr,
                 "%s: cannot open a window: the window module is not installed (package %s)\n",
                 ProgramName().c_str(), package.c_str());
    return 1;
  }
  if (!entry) {
    std::fprintf(stderr, "%s: cannot open a window: its window module does not load: %s\n",
                 ProgramName().c_str(), error.c_str());
    return 1;
  }
  return entry(argc, argv);
}

std::unique_ptr<UserInterface> CreateGuiUserInterface(const std::string& module, int* argc,
                                                      char** argv) {
  if (!DisplayAvailable()) return nullptr;
  auto create = reinterpret_cast<GuiCreateUiFunction>(Symbol(module, "_create_ui"));
  return std::unique_ptr<UserInterface>(create ? create(argc, argv) : nullptr);
}
