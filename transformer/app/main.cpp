// Quillmere: applies XSLT stylesheets to XML files.
//
//   Quillmere iShow,ControlFile.xml                          run a control file
//   Quillmere iShow,srcXMLFileName,xslFileName,TgtFileName   run one job
//   Quillmere [-o TARGET] STYLESHEET SOURCE                  one job, as xsltproc
//   Quillmere                                                open the window
//   Quillmere --help | --version          as the single argument only
//
// The executable links no Qt: the transformation window, the message window
// and the GUI message boxes live in the module quillmere_gui, loaded only
// when needed. QUILLMERE_UI=console or gui forces a command-line course's
// realisation.
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/ArgumentText.h"
#include "common/GuiModule.h"
#include "common/ProgramInfo.h"
#include "common/UserInterface.h"
#include "transformer/app/XmlMemoryPool.h"
#include "transformer/app/modMain.h"

namespace {

// The text of --help; {program} stands for the program name.
constexpr const char* kUsage = R"(Usage: {program} [OPTION]... [SHOW,]CONTROLFILE
       {program} [OPTION]... SHOW,SOURCE,STYLESHEET,TARGET
       {program} [OPTION]... [-o TARGET] STYLESHEET SOURCE
       {program}
Applies XSLT 1.0 stylesheets to XML files: every job of a control file, or
one job (SOURCE transformed by STYLESHEET into TARGET). SHOW 1 shows the
results, any other number runs silently; a control file named without SHOW
shows them. The third form, as xsltproc takes it, runs one job silently;
without -o the result goes to standard output (then STYLESHEET must end in
.xsl or .xslt). "-" is standard input as SOURCE, standard output as TARGET.
Without arguments {program} opens its transformation window.

Options, before the argument text:
  --param NAME XPATH         set the stylesheet parameter NAME to an XPath value
  --stringparam NAME VALUE   set the stylesheet parameter NAME to a string
  --load-dtd                 read external DTDs that are local files
  --keep-whitespace          keep whitespace-only text of the documents
  -o, --output TARGET        run STYLESHEET on SOURCE into TARGET
  --                         end of the options
Options as the single argument:
  -h, --help     show this text and exit
  -V, --version  show the version and exit

The arguments are joined with blanks and cut at commas; names are used as
given, blanks included. Only local files are read.
QUILLMERE_UI=console or gui chooses where messages go.
Exit status: 0 when nothing failed, 1 after a failure, 2 when the short
usage was shown instead.
See the manuals: man quillmere, man 5 quillmere-control
)";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = AnswerHelpOrVersion(argc, argv, kUsage)) return *status;
  const std::string argument_text = JoinArguments(argc, argv);
  if (argument_text.empty()) return RunWindowCourse("quillmere_gui", &argc, argv);
#if defined(__GLIBC__)
  // The tree of a large document is millions of small blocks. glibc keeps
  // freed small blocks apart ("fast bins") and merges them all at the next
  // large request: after a large source tree was freed, that one pass took a
  // sixth of the job. Merged as they are freed, they cost less. Set here, in
  // the program, not in quillcore: the library leaves its host's allocator
  // alone.
  mallopt(M_MXFAST, 0);
#endif

  std::unique_ptr<UserInterface> ui;
  if (ChooseUserInterface("QUILLMERE_UI") == UiChoice::kGui) {
    ui = CreateGuiUserInterface("quillmere_gui", &argc, argv);
  }
  // On the console an unreadable control file is reported; a window course
  // stays silent about it, as the engine does.
  const bool on_console = !ui;
  if (on_console) {
    ui = std::make_unique<ConsoleUserInterface>();
    // The trees of the documents without the C library's header on every
    // node. Only here, on one thread and without windows: a window course
    // keeps the C library's allocator.
    XmlMemoryPool::Install();
  }
  // Options (--param, --stringparam, --load-dtd, --keep-whitespace) come
  // before the argument text, which keeps its forms.
  const int status = modMain::Main(modMain::ParseCommandLine(argc, argv), *ui, on_console);
  // A message window shown without waiting keeps the program alive until it is closed.
  ui->WaitForWindows();
  return status;
}
