/*
 * Builds the map book of an output folder and puts it in place as one PDF. MakeReport has the
 * folder recovered, then ReadFloodFolder fills a ReportRequest from the manifest, or from a
 * directory listing when the manifest gives no role. The export, terrain model and layers are then
 * resolved, with a given option winning over the manifest's line, and the target is checked
 * against files the report reads. WriteReport draws to a partial path, and only Commit makes it
 * the target. The request points at plot data that MakeReport holds, so it must not be kept beyond
 * that call.
 */
#include "mapping/report/FolderReport.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mapping/core/MapError.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/OutputTarget.h"
#include "mapping/core/RunDate.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/input/ExportInput.h"
#include "mapping/report/MapBook.h"

namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw: a path that is missing or cannot be examined just counts
// as no file.
bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The manifest's roles and lines on the run; false when it is not a
// manifest of ours or lists no role.
bool ReadManifest(const fs::path& folder, ReportRequest& request) {
  std::ifstream in(folder / OutputFolder::kManifest);
  std::string line;
  // The first line must equal the mark exactly; nothing has been stored yet, so a foreign file
  // leaves the request untouched.
  if (!std::getline(in, line) || line != OutputFolder::kManifestMark) return false;
  bool any_role = false;
  while (std::getline(in, line)) {
    ProjectFile file;
    if (ReadManifestRole(line, &file.role, &file.file)) {
      // Set before the checks below: a manifest that lists roles is believed even when its files
      // are gone, and the folder is then not scanned instead.
      any_role = true;
      // The name must lead to the same role the manifest gives, and the file must still exist,
      // else the entry is skipped. The same call fills the stem, which later ties a grid to its
      // profile.
      if (ProductOfFile(file.file, &file.stem) != file.role || !IsFile(folder / file.file)) {
        continue;
      }
      file.path = (folder / file.file).string();
      request.files.push_back(file);
    } else if (line.starts_with("# ")) {
      // "# hazard: X" is kept as "hazard: X", the form that About searches.
      request.about.push_back(line.substr(2));
    }
  }
  return any_role;
}

// The first matching line wins, and no match gives an empty string. The colon and space belong to
// the match, so the key "export" does not find a line that starts with "export size: ".
std::string About(const ReportRequest& request, const std::string& key) {
  const std::string start = key + ": ";
  for (const std::string& line : request.about) {
    if (line.starts_with(start)) return line.substr(start.size());
  }
  return "";
}

// A file the run named in its manifest, or the one given instead: empty
// with a warning when it is not there. What a manifest names is read only
// when it is a regular file (a terrain model may also be a folder, as an
// Arc/Info grid is): a folder from elsewhere cannot make the report wait on
// a pipe or read a device.
std::string InputOf(const std::string& given, const std::string& listed, const std::string& what,
                    const std::string& folder, Warnings& warnings) {
  if (!given.empty()) return given;
  // Standard input cannot be read a second time, so such an entry counts as none, without a
  // warning.
  if (listed.empty() || listed == "-" || listed == kStandardInputName) return "";
  std::error_code error;
  // The status follows symbolic links, and is kept so that the warning can tell a missing path
  // from one of the wrong kind.
  const fs::file_status status = fs::status(listed, error);
  if (fs::is_regular_file(status) || (what == "terrain model" && fs::is_directory(status))) {
    return listed;
  }
  warnings.Add(folder, 0,
               "the " + what + " its manifest names, " + listed +
                   (fs::exists(status) ? ", is not a file: " : ", is not there: ") +
                   (what == "export" ? "the report has no plots (give --export)"
                    : what == "terrain model"
                        ? "the maps have no shaded relief (give --dem)"
                        : "the cut lines come from the export (give --layers)"));
  return "";
}

std::string TargetOf(const ReportOptions& options) {
  if (options.out.empty()) return (fs::path(options.folder) / "report.pdf").string();
  // Only a slash makes it a path: "a.pdf" goes into the folder, "./a.pdf" into the current
  // directory.
  if (options.out.find('/') == std::string::npos) {
    return (fs::path(options.folder) / options.out).string();
  }
  return options.out;
}

// The same file, by any path.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // Links to one file count as the same; a target that does not exist yet matches nothing.
  return fs::equivalent(a, b, error) && !error;
}

}  // namespace

ReportRequest ReadFloodFolder(const std::string& folder) {
  ReportRequest request;
  request.folder = folder;
  const fs::path path(folder);
  if (!ReadManifest(path, request)) {
    // Only the files are reset: the lines on the run that a manifest without roles gave stay, and
    // About still finds them below.
    request.files.clear();
    std::error_code error;
    std::vector<ProjectFile> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
      ProjectFile file;
      file.file = entry.path().filename().string();
      const std::optional<Product> role = ProductOfFile(file.file, &file.stem);
      if (!role || !entry.is_regular_file(error)) continue;
      file.role = *role;
      file.path = entry.path().string();
      found.push_back(file);
    }
    if (error) throw MapError(folder, 0, "cannot list it: " + error.message());
    // A directory is listed in no set order; sorting keeps the report repeatable, since the first
    // grid in this list sets the maps' coordinate system.
    std::sort(found.begin(), found.end(),
              [](const ProjectFile& a, const ProjectFile& b) { return a.file < b.file; });
    request.files = std::move(found);
  }
  for (const ProjectFile& file : request.files) {
    if (file.role == Product::kSummary) request.summary_csv = ReadText(file.path);
  }
  request.date = About(request, "date");
  if (request.date.empty()) {
    struct stat about {};
    if (::stat((path / OutputFolder::kManifest).c_str(), &about) == 0) {
      request.date = UtcDateText(about.st_mtime);
    }
  }
  return request;
}

std::string MakeReport(const ReportOptions& options, ReportBackend& backend, Warnings& warnings,
                       TerminalProgress& progress) {
  std::error_code error;
  if (!fs::is_directory(options.folder, error)) {
    throw MapError(options.folder, 0, "is not a folder");
  }
  // Comes before the folder is read, so that the request describes what is there after the
  // recovery.
  OutputFolder::RecoverDeadRuns(options.folder);
  ReportRequest request = ReadFloodFolder(options.folder);
  request.title = options.title;
  request.page = options.page;
  request.dpi = options.dpi;
  request.threads = static_cast<int>(std::max<uint64_t>(options.threads, 1));
  const std::string input =
      InputOf(options.input, About(request, "export"), "export", options.folder, warnings);
  request.terrain = InputOf(options.terrain, About(request, "terrain model"), "terrain model",
                            options.folder, warnings);
  request.layers = InputOf(options.layers, About(request, "model layers"), "model layers",
                           options.folder, warnings);

  // Declared out here because request.plots points to it until WriteReport has returned.
  RiverPlotData plots;
  if (!input.empty()) {
    progress.Update(0.05, "reading the export");
    PlotCollector collector(plots);
    try {
      // Reading takes the bar from 0.05 to 0.3: half way through the export it shows 0.05 + 0.25 *
      // 0.5 = 0.175.
      ReadExport(input, collector, &warnings, [&progress](double fraction) {
        progress.Update(0.05 + 0.25 * fraction, "reading the export");
      });
    } catch (const std::exception& error) {
      // The export given with --export must be read; the one the manifest
      // names may have changed since the run.
      if (!options.input.empty()) throw;
      warnings.Add(options.folder, 0,
                   std::string("the export its manifest names cannot be read (") + error.what() +
                       "): the report has no plots (give --export)");
      // Drops what the collector had stored before the failure, so that a half-read export gives
      // no partial plots.
      plots = RiverPlotData();
    }
    for (const auto& [line, note] : plots.notes) warnings.Add(input, line, note);
    if (plots.header_seen) {
      request.lines.cut_lines = plots.cut_lines;
      request.lines.center_lines = plots.center_lines;
      request.plots = &plots;
    }
  }

  const std::string target = TargetOf(options);
  // The folder's own report is what the report replaces; any other output
  // of the run is refused as a target.
  std::erase_if(request.files,
                [](const ProjectFile& file) { return file.role == Product::kReport; });
  // The report's own entry is gone by now, so a second run onto it passes here, and
  // options.overwrite goes to OutputTarget to settle the rest.
  for (const ProjectFile& file : request.files) {
    if (SameFile(target, file.path)) {
      throw MapError(target, 0, "is " + file.file + " of the folder: the report cannot replace it");
    }
  }
  for (const std::string& used : {request.terrain, request.layers}) {
    if (!used.empty() && SameFile(target, used)) {
      throw MapError(target, 0, "is an input of the report: it cannot replace it");
    }
  }
  OutputTarget output(target, OutputTarget::Kind::kFile, options.overwrite, input, {});
  request.path = output.PartialPath();
  // Messages name the target, not the partial file being written.
  request.name = target;
  progress.Update(0.3, "drawing the map book");
  const int pages = WriteReport(request, backend, warnings);
  output.Commit();
  progress.Update(1, "done");
  return target + ": " + std::to_string(pages) + " pages\n";
}
