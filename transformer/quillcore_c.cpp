// The C interface: a QuillCore with its own console, and texts copied into
// malloc'd memory. No exception crosses into C.
#include "quillcore/quillcore_c.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/UserInterface.h"
#include "quillcore/QuillCore.h"

// The console is declared before the engine because members are built in declaration order and
// destroyed in reverse: the engine is built from a console that already exists and is gone before
// that console is destroyed.
struct quill_core {
  ConsoleUserInterface console;
  QuillCore engine{console};
  // Set when a control file run leaves an error text or throws. It stays set through later good
  // runs until quill_clear_failure resets it.
  bool control_file_failed = false;  // not reported on the console, still a failure
};

namespace {

// Copies size() + 1 bytes to take the terminating NUL along, so an empty text becomes a one-byte
// "" and NULL is left to mean that malloc failed. The memory must come from malloc because
// quill_free_string releases it with std::free.
char* CopyOut(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

extern "C" {

quill_core* quill_create(void) { return new (std::nothrow) quill_core; }

void quill_free(quill_core* core) { delete core; }

int quill_get_show(const quill_core* core) { return core != nullptr ? core->engine.iShow : 0; }

int quill_set_show(quill_core* core, int show) {
  // The range is checked before the narrowing cast: 40000 gives -1 here, where the cast alone
  // would store -25536.
  if (core == nullptr || show < INT16_MIN || show > INT16_MAX) return -1;
  core->engine.iShow = static_cast<int16_t>(show);
  return 0;
}

namespace {

// Shared by both entry points, which differ only in is_xpath. The pointers are tested before *name
// is read, and an exception from push_back turns into -1.
int AddParameter(quill_core* core, const char* name, const char* value, bool is_xpath) {
  if (core == nullptr || name == nullptr || value == nullptr || *name == '\0') return -1;
  try {
    core->engine.Options.parameters.push_back({name, value, is_xpath});
    return 0;
  } catch (...) {
    return -1;
  }
}

}  // namespace

int quill_add_param(quill_core* core, const char* name, const char* xpath) {
  return AddParameter(core, name, xpath, true);
}

int quill_add_string_param(quill_core* core, const char* name, const char* value) {
  return AddParameter(core, name, value, false);
}

void quill_clear_params(quill_core* core) {
  if (core != nullptr) core->engine.Options.parameters.clear();
}

void quill_set_load_dtd(quill_core* core, int load_dtd) {
  if (core != nullptr) core->engine.Options.load_dtd = load_dtd != 0;
}

void quill_set_keep_whitespace(quill_core* core, int keep_whitespace) {
  if (core != nullptr) core->engine.Options.keep_whitespace = keep_whitespace != 0;
}

char* quill_transform_control_file(quill_core* core, const char* control_file) {
  if (core == nullptr || control_file == nullptr) return nullptr;
  try {
    std::string log = core->engine.TransformWithControlFileName(control_file);
    // An unreadable control file is not announced on the console, so the engine's error text is
    // what turns the failure into a flag.
    if (!core->engine.ControlFileError().empty()) core->control_file_failed = true;
    return CopyOut(log);
  } catch (...) {
    core->control_file_failed = true;
    return nullptr;
  }
}

char* quill_transform_job(quill_core* core, const char* source, const char* stylesheet,
                          const char* target) {
  if (core == nullptr || source == nullptr || stylesheet == nullptr) return nullptr;
  try {
    // A NULL target is passed on as an empty name, since a std::string must not be built from a
    // null pointer.
    return CopyOut(core->engine.XMLDocTrans2File(source, stylesheet, target ? target : ""));
  } catch (...) {
    return nullptr;
  }
}

int quill_failure_reported(const quill_core* core) {
  return core != nullptr && (core->console.FailureReported() || core->control_file_failed) ? 1 : 0;
}

void quill_clear_failure(quill_core* core) {
  if (core == nullptr) return;
  // Both sources have to be cleared, as quill_failure_reported answers 1 for either one. The
  // engine's control file error text is not touched here.
  core->console.ClearFailureReported();
  core->control_file_failed = false;
}

char* quill_control_file_error(const quill_core* core) {
  if (core == nullptr) return nullptr;
  try {
    return CopyOut(core->engine.ControlFileError());
  } catch (...) {
    return nullptr;
  }
}

void quill_free_string(char* text) { std::free(text); }

}  // extern "C"
