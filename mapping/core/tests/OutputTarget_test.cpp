#include "mapping/core/OutputTarget.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "mapping/core/FolderCommit.h"
#include "mapping/core/MapError.h"
#include "mapping/core/ScratchFiles.h"
#include "mapping/tests/TestFolder.h"

namespace {

namespace fs = std::filesystem;
const std::vector<std::string> kLayers = {"reaches", "cross_sections"};

std::string Refusal(const std::string& target, OutputTarget::Kind kind, bool overwrite,
                    const std::string& input) {
  try {
    OutputTarget output(target, kind, overwrite, input, kLayers);
  } catch (const MapError& error) {
    return error.what();
  }
  return "";
}

TEST(OutputTarget, WritesBesideAndRenamesOnlyWhenComplete) {
  std::string dir = MakeTestFolder("target");
  WriteFile(dir + "/in.sdf", "export");
  {
    OutputTarget target(dir + "/out.gpkg", OutputTarget::Kind::kFile, false, dir + "/in.sdf",
                        kLayers);
    EXPECT_EQ(fs::path(target.PartialPath()).parent_path(), fs::path(dir));
    EXPECT_TRUE(target.PartialPath().ends_with(".gpkg"));
    WriteFile(target.PartialPath(), "half");
    WriteFile(target.PartialPath() + "-journal", "journal");
    // Not committed: nothing is left behind.
  }
  EXPECT_EQ(Listing(dir), "in.sdf ");
  {
    OutputTarget target(dir + "/out.gpkg", OutputTarget::Kind::kFile, false, dir + "/in.sdf",
                        kLayers);
    WriteFile(target.PartialPath(), "whole");
    target.Commit();
  }
  EXPECT_EQ(Listing(dir), "in.sdf out.gpkg ");
  EXPECT_EQ(ReadFile(dir + "/out.gpkg"), "whole");
}

TEST(OutputTarget, ReplacesOnlyWithOverwrite) {
  std::string dir = MakeTestFolder("overwrite");
  WriteFile(dir + "/in.sdf", "export");
  WriteFile(dir + "/out.gpkg", "old");
  EXPECT_EQ(Refusal(dir + "/out.gpkg", OutputTarget::Kind::kFile, false, dir + "/in.sdf"),
            dir + "/out.gpkg: exists; give --overwrite to replace it");
  {
    OutputTarget target(dir + "/out.gpkg", OutputTarget::Kind::kFile, true, dir + "/in.sdf",
                        kLayers);
    WriteFile(target.PartialPath(), "failed half way");
    // A failure: the old output stays as it was.
  }
  EXPECT_EQ(ReadFile(dir + "/out.gpkg"), "old");

  // A folder of layer files is replaced as a whole.
  fs::create_directory(dir + "/layers");
  WriteFile(dir + "/layers/reaches.shp", "old");
  WriteFile(dir + "/layers/reaches.dbf", "old");
  {
    OutputTarget target(dir + "/layers", OutputTarget::Kind::kFolder, true, dir + "/in.sdf",
                        kLayers);
    fs::create_directory(target.PartialPath());
    WriteFile(target.PartialPath() + "/cross_sections.geojson", "new");
    target.Commit();
  }
  EXPECT_EQ(Listing(dir + "/layers"), "cross_sections.geojson ");
  EXPECT_EQ(Listing(dir), "in.sdf layers out.gpkg ");
}

TEST(OutputTarget, Refusals) {
  std::string dir = MakeTestFolder("refusals");
  WriteFile(dir + "/in.sdf", "export");
  fs::create_symlink(dir + "/in.sdf", dir + "/link.sdf");
  fs::create_directory(dir + "/home");
  WriteFile(dir + "/home/notes.txt", "mine");
  WriteFile(dir + "/home/reaches.shp", "layer");
  fs::create_directory(dir + "/mixed");
  WriteFile(dir + "/mixed/reaches.geojson", "layer");
  // The input itself, under a layer's name.
  fs::create_hard_link(dir + "/in.sdf", dir + "/mixed/reaches.sdf");
  using K = OutputTarget::Kind;
  struct {
    std::string target;
    K kind;
    std::string refusal;
  } cases[] = {
      {"", K::kFile, "the output name is empty"},
      {dir + "/no/such/out.gpkg", K::kFile,
       dir + "/no/such/out.gpkg: its folder '" + dir + "/no/such' does not exist"},
      {dir + "/in.sdf", K::kFile, dir + "/in.sdf: is the input file itself"},
      {dir + "/link.sdf", K::kFile, dir + "/link.sdf: is the input file itself"},
      {dir + "/home", K::kFile, dir + "/home: is a folder; the output of this format is one file"},
      {dir + "/home", K::kFolder,
       dir + "/home: is a folder that holds other files than map layers; not replaced"},
      {dir + "/mixed", K::kFolder,
       dir + "/mixed: is a folder that holds other files than map layers; not replaced"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal(c.target, c.kind, true, dir + "/in.sdf"), c.refusal) << c.target;
  }
  EXPECT_EQ(ReadFile(dir + "/home/notes.txt"), "mine");
}

// Without --overwrite the rename itself refuses a target that appeared
// while the run was writing: of two runs at once the first to finish wins,
// the other fails and leaves nothing.
TEST(OutputTarget, TwoRunsAtOnceOneWins) {
  using K = OutputTarget::Kind;
  for (const K kind : {K::kFile, K::kFileSet, K::kFolder}) {
    const std::string dir = MakeTestFolder("race");
    WriteFile(dir + "/in.sdf", "export");
    const std::string out = dir + (kind != K::kFolder ? "/out.gpkg" : "/layers");
    auto write = [kind](const OutputTarget& target, const std::string& text) {
      if (kind != K::kFolder) {
        WriteFile(target.PartialPath(), text);
      } else {
        fs::create_directory(target.PartialPath());
        WriteFile(target.PartialPath() + "/reaches.geojson", text);
      }
    };
    std::string refusal;
    {
      OutputTarget first(out, kind, false, dir + "/in.sdf", kLayers);
      write(first, "first");
      // Another run (a process of its own) finishes first.
      const pid_t other = ::fork();
      if (other == 0) {
        OutputTarget second(out, kind, false, dir + "/in.sdf", kLayers);
        write(second, "second");
        second.Commit();
        ::_exit(0);
      }
      int status = -1;
      ::waitpid(other, &status, 0);
      ASSERT_EQ(status, 0);
      try {
        first.Commit();
      } catch (const MapError& error) {
        refusal = error.what();
      }
    }
    EXPECT_EQ(refusal, out +
                           ": appeared while this run was writing it (another run?); it is kept "
                           "as it is: give --overwrite to replace it");
    EXPECT_EQ(ReadFile(kind != K::kFolder ? out : out + "/reaches.geojson"), "second");
    EXPECT_EQ(Listing(dir), kind != K::kFolder ? "in.sdf out.gpkg " : "in.sdf layers ");
  }
}

// "-" and /vsistdout/ name standard output, for one layer of a format that
// streams; other GDAL virtual paths are refused. None becomes a file.
TEST(OutputTarget, StandardOutputAndVirtualPaths) {
  using K = OutputTarget::Kind;
  struct {
    std::string target;
    K kind;
    std::vector<std::string> layers;
    std::string refusal;  // empty: written to standard output
  } cases[] = {
      {"-", K::kFile, kLayers,
       "-: standard output takes only a format that streams one layer (GeoJSON, CSV); this "
       "format (a GeoPackage, for one) is written to a file: give its name"},
      {"-", K::kFolder, kLayers,
       "-: standard output takes one layer; this run writes 2 (reaches, cross_sections): give a "
       "folder name"},
      {"-", K::kFolder, {"reaches"}, ""},
      {"/vsistdout/", K::kFolder, {"reaches"}, ""},
      {"/vsistdout", K::kFolder, {"reaches"}, ""},
      {"/vsimem/out.gpkg", K::kFile, kLayers,
       "/vsimem/out.gpkg: GDAL's virtual file systems are not written to: give a path on disk, "
       "or '-' for standard output"},
      {"/vsizip/out.zip",
       K::kFolder,
       {"reaches"},
       "/vsizip/out.zip: GDAL's virtual file systems are not written to: give a path on disk, "
       "or '-' for standard output"},
  };
  for (const auto& c : cases) {
    try {
      OutputTarget target(c.target, c.kind, false, "in.sdf", c.layers);
      EXPECT_EQ(c.refusal, "") << c.target;
      EXPECT_TRUE(target.IsStandardOutput()) << c.target;
      EXPECT_EQ(target.PartialPath(), "/vsistdout/") << c.target;
      target.Commit();
    } catch (const MapError& error) {
      EXPECT_EQ(error.what(), c.refusal) << c.target;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status("-"))) << c.target;
  }
  EXPECT_FALSE(fs::exists("/vsistdout"));
  EXPECT_FALSE(fs::exists("/vsimem"));
  EXPECT_FALSE(fs::exists("/vsizip"));
}

// Partial outputs of the same target that dead runs left are removed when
// a run starts; those of live runs, and other hidden files, stay.
TEST(OutputTarget, RemovesWhatDeadRunsLeft) {
  const std::string dir = MakeTestFolder("stale");
  const std::string live = std::to_string(::getppid());  // a live process, start time unknown
  for (const std::string& name : std::vector<std::string>{
           ".out.gpkg.partial-999999999-1.gpkg", ".out.gpkg.partial-999999999-1.gpkg-journal",
           ".out.gpkg.partial-" + live + ".gpkg", ".out.gpkg.partial-" + live + "-1.gpkg",
           ".out.gpkg.partial-x.gpkg", ".other.gpkg.partial-999999999-1.gpkg"}) {
    WriteFile(dir + "/" + name, "left");
  }
  fs::create_directory(dir + "/.out.gpkg.partial-999999998-7");
  WriteFile(dir + "/.out.gpkg.partial-999999998-7/reaches.geojson", "left");
  {
    OutputTarget target(dir + "/out.gpkg", OutputTarget::Kind::kFile, false, "in.sdf", kLayers);
    EXPECT_EQ(Listing(dir), ".other.gpkg.partial-999999999-1.gpkg .out.gpkg.partial-" + live +
                                ".gpkg .out.gpkg.partial-x.gpkg ");
  }
}

// A set written as `text`: out.gml and the schema beside it.
void WriteSet(const std::string& dir, const std::string& text, bool overwrite) {
  OutputTarget target(dir + "/out.gml", OutputTarget::Kind::kFileSet, overwrite, dir + "/in.sdf",
                      kLayers);
  WriteFile(target.PartialPath(), text + " gml");
  WriteFile(fs::path(target.PartialPath()).replace_extension("xsd").string(), text + " xsd");
  target.Commit();
}

std::string CommitFailure(const std::function<void()>& run) {
  try {
    run();
  } catch (const MapError& error) {
    return error.what();
  }
  return "";
}

// A file and what its writer put beside it (GDAL's GML driver writes the
// schema OUT.xsd beside OUT.gml) are one set: committed together under the
// target's names, never under a scratch name; a companion that exists is
// replaced only with overwrite, a folder or the input never.
TEST(OutputTarget, AFileAndItsCompanionsAreOneSet) {
  const std::string dir = MakeTestFolder("set");
  WriteFile(dir + "/in.sdf", "export");
  WriteSet(dir, "first", false);
  EXPECT_EQ(State(dir), "in.sdf=export; out.gml=first gml; out.xsd=first xsd; ");
  fs::remove(dir + "/out.gml");
  EXPECT_EQ(CommitFailure([&] { WriteSet(dir, "second", false); }),
            dir + "/out.xsd: exists; give --overwrite to replace it");
  EXPECT_EQ(State(dir), "in.sdf=export; out.xsd=first xsd; ");
  WriteSet(dir, "third", true);
  EXPECT_EQ(State(dir), "in.sdf=export; out.gml=third gml; out.xsd=third xsd; ");
  fs::remove(dir + "/out.xsd");
  fs::create_directory(dir + "/out.xsd");
  EXPECT_EQ(CommitFailure([&] { WriteSet(dir, "fourth", true); }),
            dir + "/out.xsd: is a folder; the output writes a file of this name beside '" + dir +
                "/out.gml'");
  fs::remove(dir + "/out.xsd");
  fs::create_hard_link(dir + "/in.sdf", dir + "/out.xsd");
  EXPECT_EQ(CommitFailure([&] { WriteSet(dir, "fifth", true); }),
            dir + "/out.xsd: is the input file itself");
  EXPECT_EQ(State(dir), "in.sdf=export; out.gml=third gml; out.xsd=export; ");
}

// A run killed at any rename of a set's commit leaves the old set or the
// new, whole, once the next run on the target has started.
TEST(OutputTarget, ASetKilledAtAnyRenameIsWholeAgain) {
  const std::string dir = MakeTestFolder("set-killed");
  int olds = 0, news = 0, at = 1;
  for (;; ++at) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteFile(dir + "/in.sdf", "export");
    WriteSet(dir, "old", false);
    const pid_t child = ::fork();
    if (child == 0) {
      int renames = 0;
      SetCommitStepHookForTesting([&] {
        if (++renames == at) ::raise(SIGKILL);
      });
      WriteSet(dir, "new", true);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // The next run on the target puts the folder right before it writes.
    {
      OutputTarget next(dir + "/out.gml", OutputTarget::Kind::kFileSet, true, dir + "/in.sdf",
                        kLayers);
    }
    const std::string state = State(dir);
    const bool old_set = state == "in.sdf=export; out.gml=old gml; out.xsd=old xsd; ";
    const bool new_set = state == "in.sdf=export; out.gml=new gml; out.xsd=new xsd; ";
    EXPECT_TRUE(old_set || new_set) << "killed at rename " << at << ": " << state;
    olds += old_set;
    news += new_set;
    if (!killed) break;
  }
  EXPECT_GE(at, 4) << "renames: two set aside, two moved in, the mark";
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

TEST(ScratchFiles, OwnersAndMovesThatReplaceNothing) {
  const std::string parent = std::to_string(::getppid());
  const struct {
    std::string tag;
    bool gone;
  } owners[] = {
      {OwnerTag(), false},    {"999999999-1", true}, {"999999999", true}, {parent, false},
      {parent + "-0", false}, {parent + "-1", true}, {"", false},         {"x-1", false},
  };
  for (const auto& c : owners) EXPECT_EQ(OwnerIsGone(c.tag), c.gone) << c.tag;

  const std::string dir = MakeTestFolder("move");
  WriteFile(dir + "/a", "a");
  WriteFile(dir + "/b", "b");
  EXPECT_EQ(MoveNoReplace(dir + "/a", dir + "/b"), EEXIST);
  EXPECT_EQ(ReadFile(dir + "/b"), "b");
  EXPECT_EQ(MoveNoReplace(dir + "/a", dir + "/c"), 0);
  EXPECT_EQ(Listing(dir), "b c ");
  EXPECT_EQ(MoveNoReplace(dir + "/missing", dir + "/d"), ENOENT);
}

// The program stopped by a signal while it writes (here: waiting for its
// export from a pipe that nobody writes) removes its partial output and ends
// by that signal.
TEST(OutputTarget, TheProgramStoppedByASignalLeavesNothing) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string dir = MakeTestFolder("stopped");
    const std::string fifo = dir + "/in.sdf", out = dir + "/out.gpkg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const char* argv[] = {VADREL_MAP_EXE, "layers", fifo.c_str(), out.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, VADREL_MAP_EXE, nullptr, nullptr,
                            const_cast<char* const*>(argv), environ),
              0);
    // Its partial output appears once it has started writing.
    for (int i = 0; i < 500 && Listing(dir) == "in.sdf "; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(Listing(dir), "in.sdf ");
    ::kill(child, signal_number);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    EXPECT_EQ(Listing(dir), "in.sdf ") << signal_number;
  }
}

}  // namespace
