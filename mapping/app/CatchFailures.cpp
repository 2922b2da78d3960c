#include "mapping/app/CatchFailures.h"

#include <exception>
#include <new>

#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"

int CatchFailures(std::ostream& err, const std::function<int()>& command,
                  const std::function<void()>& before_report) {
  // Reported inside each handler, so that out of memory needs no new string.
  auto report = [&](const char* description) {
    if (before_report) before_report();
    err << ProgramName() << ": " << description << '\n';
    return 1;
  };
  try {
    return command();
  } catch (const MapError& error) {
    return report(error.what());
  } catch (const RunTimeError& error) {
    return report(error.Description().c_str());
  } catch (const std::bad_alloc&) {
    return report("out of memory");
  } catch (const std::exception& error) {
    return report(error.what());
  }
}

int RunCommand(const CommandContext& context,
               const std::function<std::string(Warnings&, TerminalProgress&)>& work) {
  std::ostream& err = context.err;
  Warnings warnings(err);
  int status = 1;
  {
    TerminalProgress progress(err, context.progress);
    warnings.SetProgressBar(&progress);
    status = CatchFailures(
        err,
        [&] {
          const std::string text = work(warnings, progress);
          progress.Done();
          if (!context.quiet) {
            context.out << text;
            context.out.flush();
          }
          return 0;
        },
        [&] { progress.Finish(); });
    warnings.SetProgressBar(nullptr);
  }
  warnings.PrintSummary();
  return status;
}
