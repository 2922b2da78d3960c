// Quillmere's engine on hostile documents: a control file, a source document
// and a stylesheet, run through the public API as the command line runs them.
//
// The input holds up to three documents, each ended by the separator line
// "--next--": the control file, the source and the stylesheet. They are
// written to control.xml, source.xml and style.xsl in a private folder, which
// is the current folder while the input runs (and only then, so that the
// fuzzer's own relative paths keep their meaning); then the control file is
// run (its jobs may name those files and any target) and the single job
// source.xml, style.xsl -> target.xml. Failures are reported through a silent
// user interface: only a crash, a leak, a hang or a sanitizer report is a
// fault. (A crash happens inside the private folder: give libFuzzer an
// absolute -artifact_prefix, as scripts/fuzz.sh does.)
//
// The fuzzer runs as whatever user starts it, so no name may leave the
// folder: a control file in which any attribute holds a "/" is not run.
#include <fcntl.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "common/UserInterface.h"
#include "quillcore/QuillCore.h"
#include "quillcore/XmlDocument.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "\n--next--\n";

class SilentUserInterface : public UserInterface {
 public:
  std::optional<std::string> FileDialog(const FileDialogRequest&) override { return {}; }
  void ShowMessage(const std::string&, const std::string&) override {}
  void ShowMessageWindow(bool) override {}

 protected:
  MsgResult DoMessageBox(const std::string&, MsgButtons, const std::string&, MsgKind) override {
    return MsgResult::kOK;
  }
};

fs::path& Folder() {
  static fs::path folder;
  return folder;
}

// The current folder before the first input, as an open folder.
int original_folder = -1;

void RemoveFolder() {
  std::error_code ec;
  fs::remove_all(Folder(), ec);
}

void WriteFile(const char* name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Cuts the next document off `input`: up to the separator, or all that is left.
std::string_view NextDocument(std::string_view& input) {
  const size_t end = input.find(kSeparator);
  std::string_view document = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + kSeparator.size());
  return document;
}

// True when no attribute of the control file holds a "/": every file its jobs
// name then lies in the current folder. Read with the engine's own loader, so
// entities and character references are seen as the engine sees them.
bool NamesStayInFolder(const char* control_file) {
  XmlDocument control;
  if (!control.Load(control_file)) return true;  // nothing will run
  for (xmlNode* node = xmlDocGetRootElement(control.Get()); node != nullptr;) {
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute));
        const bool leaves = value != nullptr && xmlStrchr(value, '/') != nullptr;
        xmlFree(value);
        if (leaves) return false;
      }
    }
    // Document order, without recursion.
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr) node = node->parent;
    if (node != nullptr) node = node->next;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "control_file_fuzz_XXXXXX").string();
  original_folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (::mkdtemp(pattern.data()) == nullptr || original_folder < 0) {
    std::perror("control_file_fuzz: cannot make its folder");
    std::exit(2);
  }
  Folder() = pattern;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (::chdir(Folder().c_str()) != 0) {
    std::perror("control_file_fuzz: cannot enter its folder");
    std::abort();
  }
  for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view control = NextDocument(input);
  const std::string_view source = NextDocument(input);
  const std::string_view stylesheet = NextDocument(input);
  WriteFile("control.xml", control);
  WriteFile("source.xml", source);
  WriteFile("style.xsl", stylesheet);

  SilentUserInterface ui;
  QuillCore core(ui);
  core.iShow = 1;
  if (NamesStayInFolder("control.xml")) core.TransformWithControlFileName("control.xml");
  core.XMLDocTrans2File("source.xml", "style.xsl", "target.xml");
  if (::fchdir(original_folder) != 0) std::abort();
  return 0;
}
