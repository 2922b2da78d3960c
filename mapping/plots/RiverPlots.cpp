/*
 * Draws the plots of an export while it is being read. ReadExport hands the records to a PlotRun:
 * the header settles titles, unit and the profiles to show, and each selected cross section is
 * drawn at once, with only its profile station kept. Finish then checks that every name asked for
 * was met, draws one profile chart per reach, closes the PDFs and commits the folder. The header's
 * profiles must arrive before the first cross section, because the sections are drawn with the
 * profiles known by then. Errors are thrown, and so end the run before the commit.
 */
#include "mapping/plots/RiverPlots.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "common/ProgramName.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/input/DocumentNumber.h"
#include "mapping/input/ExportInput.h"
#include "mapping/input/FileStem.h"
#include "mapping/plots/ChartDrawing.h"
#include "mapping/plots/RiverCharts.h"

namespace {

// The longest stem of a file name: names stay well inside every file
// system's limit, whatever the export's texts.
constexpr size_t kMaxStem = 64;
// The room around a chart on its page, in points.
constexpr double kPageMargin = 30;

// The text made fit to name a file (FileStem), cut to kMaxStem characters.
std::string SafeStem(std::string_view text) { return FileStem(text).substr(0, kMaxStem); }

// tolower is undefined for negative values, and a char above 0x7f may be negative, hence the cast
// to unsigned char. In the default C locale only the letters A to Z change.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Stems given out, told apart without regard to letter case (as not every
// file system does): a second "x" is "x_2".
class Stems {
 public:
  // Returns a stem that differs from all earlier ones and records it in lower case, while the
  // caller gets its own spelling: "A" and then "a" give "A" and "a_2", and a further "a" gives
  // "a_3". On a clash the text is cut to make room for the suffix, so 64 characters keep their
  // first 62 before "_2".
  std::string Take(const std::string& wanted) {
    std::string stem = wanted.empty() ? "x" : wanted;
    for (int n = 2; taken_.count(Lower(stem)); ++n) {
      std::string suffix(1, '_');
      suffix += std::to_string(n);
      stem = wanted.substr(0, kMaxStem - suffix.size()) + suffix;
    }
    taken_.insert(Lower(stem));
    return stem;
  }

 private:
  std::set<std::string> taken_;
};

// `text` followed by blanks up to `width` characters (a UTF-8 sequence is
// one).
std::string Padded(const std::string& text, size_t width) {
  size_t characters = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted, so a two-byte "é"
  // adds one. Text already wider than the column is returned whole.
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return text + std::string(characters < width ? width - characters : 0, ' ');
}

// Splits the list at its commas and keeps the order in which formats are first named. Blank items
// and repeats are dropped, so "svg, ,pdf,svg" gives svg and pdf. The result is never empty: a list
// without a format throws. Finish relies on that when it takes the first format.
std::vector<CanvasFormat> FormatsOf(const std::string& list) {
  std::vector<CanvasFormat> formats;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string_view name = TrimSpace(std::string_view(list).substr(at, comma - at));
    // For the last item this goes one past the end of the list, which is what ends the loop.
    at = comma + 1;
    if (name.empty()) continue;
    const std::optional<CanvasFormat> format = CanvasFormatNamed(name);
    if (!format) {
      throw MapError("--format takes pdf, svg and png, not '" + std::string(name) + "'");
    }
    if (std::find(formats.begin(), formats.end(), *format) == formats.end()) {
      formats.push_back(*format);
    }
  }
  if (formats.empty()) throw MapError("--format names no format (pdf, svg, png)");
  return formats;
}

// Letter case does not matter, but blanks do: " a4" is refused.
PageSize PageOf(const std::string& name) {
  const std::string page = Lower(name);
  if (page == "a3") return kA3.Landscape();
  if (page == "letter") return kLetter.Landscape();
  if (page == "a4") return kA4.Landscape();
  throw MapError("--page takes a4, a3 or letter, not '" + name + "'");
}

std::string HeaderItem(const std::vector<std::pair<std::string, std::string>>& items,
                       const std::string& key) {
  // The first item with this key wins; a header without it gives an empty text.
  for (const auto& [name, text] : items) {
    if (name == key) return std::string(TrimSpace(text));
  }
  return "";
}

// Whether the name given with --reach names this reach: "STREAM/REACH"
// (blanks around the '/' aside), its reach ID or its stream ID.
bool NamesReach(std::string_view name, const std::string& stream, const std::string& reach) {
  name = TrimSpace(name);
  const size_t slash = name.find('/');
  // With a slash, both halves must match, split at the first one. Without it the name may be a
  // stream ID, and then one name selects several reaches. Letter case counts.
  if (slash != std::string_view::npos) {
    return TrimSpace(name.substr(0, slash)) == TrimSpace(stream) &&
           TrimSpace(name.substr(slash + 1)) == TrimSpace(reach);
  }
  return name == TrimSpace(reach) || name == TrimSpace(stream);
}

// One drawing of a run that goes into a file of its own: its bytes in
// memory until it is finished.
struct MemoryDocument {
  // Declared before the canvas, so it exists before the canvas can write to it and is destroyed
  // after it.
  std::string bytes;
  Canvas canvas;

  // The canvas's callback holds `this`, so a document must stay where it was made: a copied or
  // moved one would go on writing into the old object.
  MemoryDocument(CanvasFormat format, DocumentInfo info, double dpi)
      : canvas(
            format, [this](std::string_view b) { bytes.append(b); }, std::move(info), dpi) {}
};

// A reach's outputs while the export is read.
struct ReachPlots {
  ReachProfile profile;
  std::string stem;
  size_t sections = 0;
  // The canvas below writes through a plain pointer to this stream. Members are destroyed in
  // reverse order, so the stream outlives the canvas. Both are null when PDF is not among the
  // formats.
  std::unique_ptr<OutputStream> pdf_file;  // sections_STEM.pdf
  std::unique_ptr<Canvas> pdf;
};

// Receives the export's records and turns them into files. Only headers, reaches and cross
// sections matter here; the other records are ignored.
class PlotRun : public RiverModelSink {
 public:
  // Members are initialised in the order they are declared, so a bad --format or --page throws
  // before the output folder is set up.
  PlotRun(const PlotsOptions& options, Warnings& warnings)
      : options_(options),
        warnings_(warnings),
        formats_(FormatsOf(options.formats)),
        page_(PageOf(options.page)),
        measure_(MakeTextMeasure()),
        folder_(options.output, options.overwrite),
        profile_found_(options.profiles.size(), false),
        reach_found_(options.reaches.size(), false) {}

  void OnSection(Section, long) override {}
  void OnHeader(const Header& header) override;
  void OnEndPoint(const EndPoint&) override {}
  void OnReach(const Reach& reach) override;
  void OnCrossSection(const CrossSection& xs) override;
  void OnProfileLimits(const ProfileLimits&) override {}
  void OnLevee(const Levee&) override {}
  void OnIneffectiveArea(const IneffectiveArea&) override {}
  void OnStorageBlock(const StorageBlock&) override {}

  // Checks what was asked for was there, draws the profiles, finishes the
  // documents and commits the folder; returns the table of what it wrote.
  std::string Finish(TerminalProgress& progress);

 private:
  bool Selected(const std::string& stream, const std::string& reach);
  ReachPlots& PlotsOf(const std::string& stream, const std::string& reach);
  // Registers the output `name` and returns the path to write it to.
  std::string Output(const std::string& name) { return folder_.Output(name, {options_.input}); }
  // The path of the file in the output folder the user named, passed along beside the path from
  // Output that is really written to.
  std::string Shown(const std::string& name) const {
    return (std::filesystem::path(options_.output) / name).string();
  }
  // `chart` as a one-page file NAME.EXT of each format but `skip`.
  void WriteChart(const Chart& chart, const std::string& name, const std::string& title,
                  std::optional<CanvasFormat> skip);
  void Draw(Canvas& canvas, const Chart& chart) const;
  std::string ProfilesText() const;
  std::string ReachesText() const;

  // A reference, not a copy: the options must live as long as the run.
  const PlotsOptions& options_;
  Warnings& warnings_;
  std::vector<CanvasFormat> formats_;
  PageSize page_;
  std::unique_ptr<TextMeasure> measure_;
  // Declared before reaches_, so when an error ends the run the open PDFs are destroyed before the
  // folder object is.
  OutputFolder folder_;
  bool header_seen_ = false;
  PlotContext context_;
  // Grows in step with context_.profiles, so an index means the same profile in both.
  std::vector<std::string> profile_ids_;
  // Also holds the profiles that were not chosen, for the message that lists what the export has.
  std::vector<Profile> all_profiles_;
  // One flag for each --profile and each --reach, set once something matches it; Finish refuses
  // those still unset.
  std::vector<bool> profile_found_, reach_found_;
  std::vector<std::pair<std::string, std::string>> network_;  // the network's reaches
  std::vector<std::unique_ptr<ReachPlots>> reaches_;          // in the order first met
  std::map<std::pair<std::string, std::string>, size_t> reach_index_;
  Stems reach_stems_;
  Stems section_stems_;  // of all reaches: "A" at "1_2" is not "A_1" at "2"
  size_t files_ = 0;
};

void PlotRun::OnHeader(const Header& header) {
  // The title, the unit and the warning come from the first header only. A later call can only add
  // profiles.
  if (!header_seen_) {
    header_seen_ = true;
    context_.project_title = HeaderItem(header.other_items, "PROJECTTITLE");
    context_.unit = LengthUnitOf(header.map_units);
    if (context_.unit.empty()) {
      warnings_.Add(options_.input, header.line,
                    "the header names no units (UNITS: US CUSTOMARY or METRIC): the plots' axes "
                    "are in model units");
    }
  }
  for (const Profile& profile : header.profiles) {
    all_profiles_.push_back(profile);
    bool chosen = options_.profiles.empty();
    // The loop does not stop at a match, since every option that names this profile has to be
    // marked as found. Options naming one profile by its alias and by its ID are both satisfied,
    // and the profile is still added once.
    for (size_t i = 0; i < options_.profiles.size(); ++i) {
      const std::string_view wanted = TrimSpace(options_.profiles[i]);
      if (TrimSpace(profile.alias) == wanted || TrimSpace(profile.description) == wanted ||
          TrimSpace(profile.id) == wanted) {
        chosen = true;
        profile_found_[i] = true;
      }
    }
    if (!chosen) continue;
    context_.profiles.push_back(
        {profile.id, profile.alias, profile.description, ProfileTitle(profile)});
    profile_ids_.push_back(profile.id);
  }
}

// Kept for Finish, which warns of selected reaches that had no cross section, and for the list in
// its error message.
void PlotRun::OnReach(const Reach& reach) { network_.emplace_back(reach.stream, reach.reach); }

// Not a plain test: it also marks each --reach that matches, which Finish reads later. With no
// --reach every reach is selected.
bool PlotRun::Selected(const std::string& stream, const std::string& reach) {
  bool selected = options_.reaches.empty();
  for (size_t i = 0; i < options_.reaches.size(); ++i) {
    if (NamesReach(options_.reaches[i], stream, reach)) {
      selected = true;
      reach_found_[i] = true;
    }
  }
  return selected;
}

// Returns the reach's entry and makes it, with its stem and its PDF, at the first section. The
// references stay valid as reaches_ grows, because the vector holds pointers.
ReachPlots& PlotRun::PlotsOf(const std::string& stream, const std::string& reach) {
  // Stores the index the new entry will have. It holds because exactly one entry is pushed at the
  // end.
  auto [found, added] = reach_index_.try_emplace({stream, reach}, reaches_.size());
  if (!added) return *reaches_[found->second];
  auto plots = std::make_unique<ReachPlots>();
  plots->profile.stream = stream;
  plots->profile.reach = reach;
  // Stems "A" and "1" give "A_1", and an empty one is left out along with the underscore. Two
  // parts of 64 characters would join to 129, so the whole is cut again. Take comes last, since
  // cutting can make two stems equal.
  std::string stem = SafeStem(stream);
  const std::string reach_stem = SafeStem(reach);
  stem = (stem.empty()         ? reach_stem
          : reach_stem.empty() ? stem
                               : stem + "_" + reach_stem)
             .substr(0, kMaxStem);
  plots->stem = reach_stems_.Take(stem);
  if (std::find(formats_.begin(), formats_.end(), CanvasFormat::kPdf) != formats_.end()) {
    const std::string name = "sections_" + plots->stem + ".pdf";
    plots->pdf_file = std::make_unique<OutputStream>(Output(name), Shown(name));
    // The callback keeps the stream's own address, which does not change when the entry is moved
    // into reaches_.
    OutputStream* file = plots->pdf_file.get();
    plots->pdf = std::make_unique<Canvas>(
        CanvasFormat::kPdf, [file](std::string_view bytes) { file->Write(bytes); },
        DocumentInfo{plots->profile.Name() + ": cross sections", ProgramName()});
    ++files_;
  }
  reaches_.push_back(std::move(plots));
  return *reaches_.back();
}

void PlotRun::Draw(Canvas& canvas, const Chart& chart) const {
  canvas.BeginPage(page_);
  DrawChart(canvas, chart, PlaceChart(chart, page_.Area().Inset(kPageMargin), *measure_));
  canvas.EndPage();
}

void PlotRun::WriteChart(const Chart& chart, const std::string& name, const std::string& title,
                         std::optional<CanvasFormat> skip) {
  for (CanvasFormat format : formats_) {
    // An empty `skip` equals no format, so std::nullopt writes them all.
    if (format == skip) continue;
    const std::string file = name + "." + CanvasExtension(format);
    MemoryDocument document(format, {title, ProgramName()}, options_.dpi);
    Draw(document.canvas, chart);
    // The bytes make a whole document only after Finish, so the file is written after it.
    document.canvas.Finish();
    WriteOutputFile(Output(file), Shown(file), document.bytes);
    ++files_;
  }
}

void PlotRun::OnCrossSection(const CrossSection& xs) {
  // A section that is not selected leaves no trace: no warning, no reach entry, no file.
  if (!Selected(xs.stream, xs.reach)) return;
  std::vector<std::string> notes;
  const SectionPlot section = SectionPlotOf(xs, profile_ids_, &notes);
  const std::string what =
      "cross section " + xs.stream + " / " + xs.reach + " / " + section.station_text;
  for (const std::string& note : notes) warnings_.Add(options_.input, xs.line, what + ": " + note);
  ReachPlots& plots = PlotsOf(xs.stream, xs.reach);
  ++plots.sections;
  const Chart chart = SectionChart(section, context_);
  // The reach's PDF stays open from section to section, and each one adds a page. Finish closes
  // it.
  if (plots.pdf) {
    plots.pdf->BeginPage(page_);
    plots.pdf->Bookmark(section.station_text);
    DrawChart(*plots.pdf, chart, PlaceChart(chart, page_.Area().Inset(kPageMargin), *measure_));
    plots.pdf->EndPage();
  }
  const std::string station = SafeStem(section.station_text);
  // PDF is skipped because the section already has its page in the reach's document. With PDF as
  // the only format this writes nothing.
  WriteChart(chart, "section_" + section_stems_.Take(plots.stem + "_" + station),
             SectionTitle(section), CanvasFormat::kPdf);
  // Without a number the section has no x on the profile plot. Its own plot is drawn and it still
  // counts in the table.
  if (xs.station) {
    // Appended in the export's order, from which ProfileChart tells the direction of flow; do not
    // sort here.
    plots.profile.stations.push_back(StationOf(section));
  } else {
    warnings_.Add(options_.input, xs.line,
                  what +
                      ": the station is no number, so the section is left out of the "
                      "reach's profile plot");
  }
}

std::string PlotRun::ProfilesText() const {
  std::string list;
  for (const Profile& p : all_profiles_) {
    list += (list.empty() ? "" : ", ") + p.alias + " (" + p.description + ", " + p.id + ")";
  }
  return list.empty() ? "no profiles" : list;
}

std::string PlotRun::ReachesText() const {
  // The network's reaches come first, then those met on cross sections, which the network may not
  // list. The set drops repeats and leaves the order alone.
  std::vector<std::pair<std::string, std::string>> known = network_;
  for (const auto& plots : reaches_)
    known.emplace_back(plots->profile.stream, plots->profile.reach);
  std::string list;
  std::set<std::pair<std::string, std::string>> listed;
  for (const auto& reach : known) {
    if (!listed.insert(reach).second) continue;
    list += (list.empty() ? "" : ", ") + reach.first + " / " + reach.second;
  }
  return list.empty() ? "no reaches" : list;
}

std::string PlotRun::Finish(TerminalProgress& progress) {
  // The checks come before any profile is drawn and before the commit, so a mistyped name ends the
  // run with the folder not committed.
  for (size_t i = 0; i < options_.profiles.size(); ++i) {
    if (profile_found_[i]) continue;
    throw MapError("--profile '" + options_.profiles[i] +
                   "': no profile has this alias, description or ID; the export has " +
                   ProfilesText());
  }
  // So far only cross sections have set these flags. A --reach that names just a reach without
  // sections therefore ends here as an error.
  for (size_t i = 0; i < options_.reaches.size(); ++i) {
    if (reach_found_[i]) continue;
    throw MapError("--reach '" + options_.reaches[i] +
                   "': no cross section lies on a reach of this name (STREAM/REACH, a reach ID "
                   "or a stream ID); the export has " +
                   ReachesText());
  }
  if (reaches_.empty()) {
    throw MapError(options_.input, 0, "holds no cross sections, so there is nothing to plot");
  }
  // Must follow the check above: Selected marks the --reach options it matches, and would hide one
  // that met no cross section. What remains are reaches without sections when all are plotted, or
  // when a stream ID also names others that have some.
  for (const auto& [stream, reach] : network_) {
    if (!reach_index_.count({stream, reach}) && Selected(stream, reach)) {
      warnings_.Add(options_.input, 0,
                    "reach " + stream + " / " + reach + " has no cross sections: it has no plots");
    }
  }

  std::string table = "reach                           sections  profile plot\n";
  const bool pdf =
      std::find(formats_.begin(), formats_.end(), CanvasFormat::kPdf) != formats_.end();
  for (size_t r = 0; r < reaches_.size(); ++r) {
    ReachPlots& plots = *reaches_[r];
    // Reading took the bar to 0.9, and the profiles share the next 0.08: four reaches show 0.90,
    // 0.92, 0.94 and 0.96.
    progress.Update(0.9 + 0.08 * r / reaches_.size(), "profile of " + plots.profile.Name());
    WriteChart(ProfileChart(plots.profile, context_), "profile_" + plots.stem,
               ProfileTitle(plots.profile), std::nullopt);
    if (plots.pdf) {
      // The canvas may still hand over bytes when it finishes, so the stream is closed after it.
      plots.pdf->Finish();
      plots.pdf_file->Close();
    }
    char count[32];
    // A blank, the number in eight places and two blanks: 11 columns after the 31 of the name, to
    // line up with the heading.
    std::snprintf(count, sizeof count, " %8zu  ", plots.sections);
    // One file stands for the profile plot in the table: the PDF if there is one, else the first
    // format asked for.
    table += Padded(plots.profile.Name(), 31) + count + "profile_" + plots.stem + "." +
             CanvasExtension(pdf ? CanvasFormat::kPdf : formats_.front()) + "\n";
  }

  std::string formats;
  for (CanvasFormat format : formats_)
    formats += (formats.empty() ? "" : ", ") + std::string(CanvasExtension(format));
  std::string profiles;
  for (const PlotProfile& p : context_.profiles)
    profiles += (profiles.empty() ? "" : ", ") + p.label;
  std::string reaches;
  for (const auto& plots : reaches_)
    reaches += (reaches.empty() ? "" : ", ") + plots->profile.Name();
  // The last step that can fail, after every file is written and closed. An error before it leaves
  // the run uncommitted.
  folder_.Commit({"made by vadrel-map plots", "export: " + options_.input,
                  "profiles: " + (profiles.empty() ? std::string("none") : profiles),
                  "reaches: " + reaches, "formats: " + formats, "page: " + Lower(options_.page)});
  return table + std::to_string(files_) + " files in " + options_.output + "\n";
}

}  // namespace

std::string WriteRiverPlots(const PlotsOptions& options, Warnings& warnings,
                            TerminalProgress& progress) {
  // Built before the export is opened, so wrong options are reported without reading it first.
  PlotRun run(options, warnings);
  ReadExport(options.input, run, &warnings,
             [&progress](double fraction) { progress.Update(0.9 * fraction, "reading, drawing"); });
  return run.Finish(progress);
}
