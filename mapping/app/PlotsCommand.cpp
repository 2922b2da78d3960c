/*
 * Declares the options of the plots command and starts the drawing. DeclarePlots ties each entry
 * of the option table to a member of one PlotsOptions, and RunPlots is handed such an object.
 * FormatList guards the --format entry with a UsageError, which main reports with exit status 2.
 * The plots themselves come from WriteRiverPlots, called inside RunCommand, which supplies the
 * warnings and the progress and gives the exit status.
 */
#include "mapping/app/PlotsCommand.h"

#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/input/DocumentNumber.h"
#include "mapping/render/Canvas.h"

namespace {

// A comma-separated list of pdf, svg and png.
void FormatList(const std::string& name, const std::string& text) {
  bool any = false;
  // For "pdf, svg" (8 characters) at goes 0, 4, 9, and 9 ends the loop. The bound lets at equal
  // the size, as after "pdf,": the piece there is empty and is skipped.
  for (size_t at = 0; at <= text.size();) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string_view format = TrimSpace(std::string_view(text).substr(at, comma - at));
    at = comma + 1;
    // Stray commas do no harm: "pdf,,svg" reads as two formats.
    if (format.empty()) continue;
    if (!CanvasFormatNamed(format)) {
      throw UsageError{name + " takes pdf, svg and png (a comma-separated list), not '" +
                       std::string(format) + "'"};
    }
    any = true;
  }
  // Reached when no piece held a name, as with an empty text or " , ".
  if (!any) throw UsageError{name + " needs pdf, svg or png (a comma-separated list)"};
}

}  // namespace

// The table: one entry a statement, its spelling and kind first.
// clang-format off
void DeclarePlots(OptionTable& table, PlotsOptions& o) {
  table.Command("plots", "water-surface profiles and cross-section plots of an export",
                "draws the water-surface profiles of each reach of EXPORT (profile_STEM: each "
                "profile's water surface against river station, with the channel invert and "
                "the bank elevations) and a plot of each cross section (its ground line, "
                "banks, levees, ineffective flow areas and water surfaces: a page each in "
                "sections_STEM.pdf, and section_STEM_STATION.svg) into OUTDIR, and prints a "
                "line per reach. STEM is the reach's stream and reach names.");
  table.File("EXPORT").Input().Filters({"*.sdf", "*.xml"})
      .Help("the GIS export file (.sdf) or the RIZ2ARO document (.xml); - reads standard input")
      .Into(o.input);
  table.Folder("OUTDIR").Output().Help("the folder of the plots (made when missing)")
      .Into(o.output);
  // FormatList returns nothing, so it only accepts or refuses the text; it passes no split list on
  // to o.formats.
  table.Text("--format", "LIST").Check(FormatList)
      .Help("the formats to write, comma-separated: pdf, svg, png")
      .Into(o.formats);
  table.Text("--reach", "NAME")
      .Help("plot only this reach: STREAM/REACH, its reach ID or a stream ID (all its "
            "reaches); may be given more than once")
      .Into(o.reaches);
  table.Text("--profile", "NAME")
      .Help("show only this profile (its alias, description or ID); may be given more than once")
      .Into(o.profiles);
  table.Enum("--page", "SIZE", {"a4", "a3", "letter"})
      .Help("the paper of the pages, landscape: a4, a3 or letter")
      .Into(o.page);
  table.Number("--dpi", "N").Positive().Help("the resolution of PNG pages, in pixels per inch")
      .Into(o.dpi);
  table.Flag("--overwrite")
      .Help("remove the outputs of an earlier run in OUTDIR that this run does not write "
            "(without it such an OUTDIR is refused)")
      .Into(o.overwrite);
}
// clang-format on

int RunPlots(const PlotsOptions& options, const CommandContext& context) {
  // The lambda holds options by reference, so the caller's object must last until RunCommand
  // returns.
  return RunCommand(context, [&options](Warnings& warnings, TerminalProgress& progress) {
    return WriteRiverPlots(options, warnings, progress);
  });
}
