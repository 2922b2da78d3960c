#include "mapping/core/OutputFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "mapping/core/FolderCommit.h"
#include "mapping/core/MapError.h"
#include "mapping/core/SignalCleanup.h"
#include "mapping/tests/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Writes `names` through a run into `out` and commits them.
void WriteRun(const std::string& out, const std::vector<std::string>& names, bool overwrite,
              const std::string& text = "new") {
  OutputFolder folder(out, overwrite);
  for (const std::string& name : names) WriteFile(folder.Output(name, {}), text);
  folder.CheckEarlierRun();
  folder.Commit({"a test"});
}

std::string Failure(const std::function<void()>& run) {
  try {
    run();
  } catch (const MapError& error) {
    return error.what();
  }
  return "";
}

// Every name is checked before anything is written: two outputs of one name,
// an output that is an input, or a folder where a file goes.
TEST(OutputFolder, NamesCheckedBeforeTheWork) {
  const std::string dir = MakeTestFolder("names");
  fs::create_directories(dir + "/out/sub.tif");
  WriteFile(dir + "/out/dem.tif", "terrain");
  const std::string before = Listing(dir + "/out");
  const struct {
    std::vector<std::string> names;
    std::string failure;
  } cases[] = {
      {{"depth_A.tif", "depth_A.tif"},
       dir + "/out/depth_A.tif: two outputs of this run would have this name; nothing is "
             "written (tell the profiles apart by their aliases)"},
      {{"dem.tif"},
       dir + "/out/dem.tif: is an input of this run (" + dir + "/out/dem.tif); it is not replaced"},
      {{"sub.tif"}, dir + "/out/sub.tif: exists and is not a file; it is not replaced"},
      {{OutputFolder::kManifest},
       dir + "/out/vadrel-map-manifest.txt: two outputs of this run would have this name; "
             "nothing is written (tell the profiles apart by their aliases)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Failure([&] {
                OutputFolder folder(dir + "/out", true);
                for (const std::string& name : c.names) folder.Output(name, {dir + "/out/dem.tif"});
              }),
              c.failure);
    EXPECT_EQ(Listing(dir + "/out"), before);
  }
}

// A move that fails midway moves back what was moved: the folder is as it
// was, the earlier files with their bytes.
TEST(OutputFolder, AFailedMoveMovesEverythingBack) {
  const struct {
    std::string failing;  // the name whose move fails
    int error;
    std::string failure;
  } cases[] = {
      {"c.tif", EIO,
       "/out/c.tif: cannot move it into place: Input/output error; nothing of this run was moved "
       "into the folder"},
      {"a.tif", EEXIST,
       "/out/a.tif: appeared while this run was writing it (another run?); it is kept as it is; "
       "nothing of this run was moved into the folder"},
      {OutputFolder::kManifest, ENOSPC,
       "/out/vadrel-map-manifest.txt: cannot move it into place: No space left on device; "
       "nothing of this run was moved into the folder"},
  };
  for (const auto& c : cases) {
    const std::string dir = MakeTestFolder("rollback");
    WriteRun(dir + "/out", {"a.tif", "b.tif", "old.tif"}, false, "old");
    WriteFile(dir + "/out/notes.txt", "mine");
    const std::string before = Listing(dir + "/out");
    const std::string manifest = ReadFile(dir + "/out/vadrel-map-manifest.txt");
    EXPECT_EQ(Failure([&] {
                OutputFolder folder(dir + "/out", true);
                for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
                  WriteFile(folder.Output(name, {}), "new");
                }
                folder.SetMoverForTesting([&](const std::string& from, const std::string& to) {
                  if (fs::path(to).filename() == c.failing) return c.error;
                  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
                });
                folder.Commit({});
              }),
              dir + c.failure);
    EXPECT_EQ(Listing(dir + "/out"), before) << c.failing;
    for (const char* name : {"a.tif", "b.tif", "old.tif"}) {
      EXPECT_EQ(ReadFile(dir + "/out/" + name), "old") << c.failing << " " << name;
    }
    EXPECT_EQ(ReadFile(dir + "/out/vadrel-map-manifest.txt"), manifest);
  }
}

// The folder holds one run's outputs: what an earlier run wrote and this one
// does not is refused without overwrite, and removed with it; files the
// manifest does not list, and names that lead out of the folder, stay.
TEST(OutputFolder, OneRunsOutputs) {
  const std::string dir = MakeTestFolder("earlier");
  const std::string out = dir + "/out";
  WriteRun(out, {"depth_A.tif", "depth_B.tif", "wse_A.tif", "summary.csv"}, false, "first");
  EXPECT_EQ(ReadFile(out + "/vadrel-map-manifest.txt"),
            "# vadrel-map: the outputs of one run in this folder\n"
            "# a test\n"
            "depth_A.tif\ndepth_B.tif\nwse_A.tif\nsummary.csv\n");
  WriteFile(out + "/notes.txt", "mine");
  // The same outputs again: replaced.
  WriteRun(out, {"depth_A.tif", "depth_B.tif", "wse_A.tif", "summary.csv"}, false, "second");
  EXPECT_EQ(ReadFile(out + "/depth_B.tif"), "second");
  const std::string before = Listing(out);
  EXPECT_EQ(Failure([&] {
              WriteRun(out, {"depth_A.tif", "summary.csv"}, false, "third");
            }),
            out +
                ": holds outputs of an earlier run that this run does not write (depth_B.tif, "
                "wse_A.tif); beside this run's they would contradict its summary: give "
                "--overwrite to remove them, or another folder");
  EXPECT_EQ(Listing(out), before);
  EXPECT_EQ(ReadFile(out + "/depth_A.tif"), "second");

  WriteRun(out, {"depth_A.tif", "summary.csv"}, true, "third");
  EXPECT_EQ(Listing(out), "depth_A.tif notes.txt summary.csv vadrel-map-manifest.txt ");
  EXPECT_EQ(ReadFile(out + "/depth_A.tif"), "third");

  // A manifest that names what is not the run's to remove.
  WriteFile(dir + "/victim.txt", "keep");
  fs::create_directory(out + "/folder");
  WriteFile(out + "/vadrel-map-manifest.txt",
            "# vadrel-map: the outputs of one run in this folder\n../victim.txt\n" + dir +
                "/victim.txt\nfolder\n.\n..\n");
  WriteRun(out, {"depth_A.tif"}, true);
  EXPECT_EQ(ReadFile(dir + "/victim.txt"), "keep");
  EXPECT_EQ(Listing(out), "depth_A.tif folder notes.txt summary.csv vadrel-map-manifest.txt ");
}

// OUTDIR names that cannot be a folder on disk; nothing is created.
TEST(OutputFolder, Refusals) {
  const std::string dir = MakeTestFolder("folder-refusals");
  WriteFile(dir + "/file", "a file");
  fs::create_symlink(dir + "/nowhere", dir + "/dangling");
  const struct {
    std::string folder, failure;
  } cases[] = {
      {"", "the output folder's name is empty"},
      {"-",
       "-: the output folder must be a folder on disk (not standard output, nor a GDAL virtual "
       "file system)"},
      {"/vsimem/out",
       "/vsimem/out: the output folder must be a folder on disk (not standard output, nor a GDAL "
       "virtual file system)"},
      {dir + "/dangling",
       dir + "/dangling: is a symbolic link to '" + dir + "/nowhere', which does not exist"},
      {dir + "/file", dir + "/file: is a file, not a folder"},
      {dir + "/no/out", dir + "/no/out: its folder '" + dir + "/no' does not exist"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Failure([&] { OutputFolder folder(c.folder, false); }), c.failure) << c.folder;
  }
  EXPECT_EQ(Listing(dir), "dangling file ");
  EXPECT_FALSE(fs::exists(fs::symlink_status("-")));
  EXPECT_FALSE(fs::exists("/vsimem"));
}

// Work folders that dead runs left are removed when a run starts; a live
// run's stays.
TEST(OutputFolder, RemovesWhatDeadRunsLeft) {
  const std::string dir = MakeTestFolder("dead-runs");
  const std::string live = std::to_string(::getppid());
  for (const std::string& name :
       {std::string(".vadrel-map.partial-999999999-4"),
        std::string(".vadrel-map.partial-999999999"), ".vadrel-map.partial-" + live}) {
    fs::create_directories(dir + "/" + name);
    WriteFile(dir + "/" + name + "/depth_A.tif", "left");
  }
  WriteRun(dir, {"depth_A.tif"}, false);
  EXPECT_EQ(Listing(dir), ".vadrel-map.partial-" + live + " depth_A.tif vadrel-map-manifest.txt ");
}

// A signal while the run works removes its work folder (and the output
// folder it made) and ends the process by that signal.
TEST(OutputFolder, ASignalRemovesTheWork) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string dir = MakeTestFolder("signal");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      SignalCleanup::Install();
      OutputFolder folder(dir + "/out", false);
      WriteFile(folder.Output("depth_A.tif", {}), "half");
      (void)!::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(fs::exists(dir + "/out"));
    ::kill(child, signal_number);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    EXPECT_EQ(Listing(dir), "") << signal_number;
  }
}

// Runs `work` in a child process that is killed (SIGKILL, as the OOM killer
// or a power loss would stop it) just before its rename number `at` of a
// commit or a recovery (the last step: just after a commit's mark). Returns true when it was killed, false when it ran
// to its end with fewer renames.
bool KilledAtRename(int at, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    int renames = 0;
    SetCommitStepHookForTesting([&] {
      if (++renames == at) ::raise(SIGKILL);
    });
    try {
      work();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A run killed at any rename of its commit, and a recovery killed at any of
// its own, leave the folder holding the earlier run's set or the new run's,
// whole and byte for byte, once the next run has started on it: over an
// earlier run whose files this one replaces and removes, into a folder of
// the user's files only, and into a folder the run makes.
TEST(OutputFolder, KilledAtAnyRenameLeavesTheOldSetOrTheNew) {
  const std::vector<std::string> kNew = {"depth_A.tif", "depth_C.tif", "wse_A.tif",
                                         "floodplain.gpkg", "summary.csv", "flood.qgz"};
  const struct {
    const char* what;
    std::vector<std::string> earlier;  // empty: no earlier run
    bool make_folder;
  } cases[] = {
      {"over an earlier run",
       {"depth_A.tif", "depth_B.tif", "wse_A.tif", "floodplain.gpkg", "summary.csv", "flood.qgz"},
       true},
      {"beside the user's files", {}, true},
      {"into a folder of its own", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeTestFolder("killed");
    auto prepare = [&](const std::string& out) {
      fs::remove_all(out);
      if (!c.make_folder) return;
      fs::create_directories(out);
      WriteFile(out + "/notes.txt", "mine");
      if (!c.earlier.empty()) WriteRun(out, c.earlier, false, "old");
    };
    auto run = [&](const std::string& out) { WriteRun(out, kNew, true, "new"); };
    prepare(dir + "/old");
    const std::string old_state = fs::exists(dir + "/old") ? State(dir + "/old") : "";
    prepare(dir + "/new");
    run(dir + "/new");
    const std::string new_state = State(dir + "/new");

    const std::string out = dir + "/out";
    int olds = 0, news = 0, at = 1;
    for (;; ++at) {
      prepare(out);
      if (!KilledAtRename(at, [&] { run(out); })) break;
      // The recovery itself killed at each of its renames, then done whole.
      for (int again = 1; KilledAtRename(again, [&] { OutputFolder::RecoverDeadRuns(out); });
           ++again) {
      }
      OutputFolder::RecoverDeadRuns(out);
      const std::string state = State(out);
      EXPECT_TRUE(state == old_state || state == new_state)
          << "killed at rename " << at << ": " << state;
      olds += state == old_state;
      news += state == new_state;
    }
    EXPECT_EQ(State(out), new_state);
    // A rename for each output and the manifest moved in, and for each
    // earlier file set aside: the kills fell before the mark and after it.
    EXPECT_GE(at, int(kNew.size()) + 2) << "renames";
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
  }
}

}  // namespace

