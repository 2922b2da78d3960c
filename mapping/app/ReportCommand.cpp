/*
 * Declares the options of the report command and runs the making of the map book. DeclareReport
 * ties the table's entries to the members of one ReportOptions, with PdfName refusing an unfit
 * --out by a UsageError. RunReport works inside RunCommand in a fixed order: GDAL is started, the
 * number of threads is settled, the backend is built with it, and MakeReport gets the backend and
 * a copy of the options that holds the same number.
 */
#include "mapping/app/ReportCommand.h"

#include <cctype>
#include <cstdint>

#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalConfig.h"
#include "mapping/gdal/GdalReportBackend.h"

namespace {

// A PDF's name: FILE.pdf.
void PdfName(const std::string& name, const std::string& text) {
  // A text of four characters or fewer leaves end empty, so ".pdf" alone, a suffix without a name,
  // is refused below.
  std::string end = text.size() > 4 ? text.substr(text.size() - 4) : "";
  // Lower case makes "Book.PDF" as good as "Book.pdf". The cast to unsigned char is needed because
  // tolower is undefined for negative values, which a plain char may hold for bytes beyond ASCII.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The second test refuses a path whose last part is only the suffix, such as "maps/.pdf", which
  // the length test lets through.
  if (end != ".pdf" || text.ends_with("/.pdf")) {
    throw UsageError{name + " needs a file name ending in .pdf, not '" + text + "'"};
  }
}

}  // namespace

// The table: one entry a statement, its spelling and kind first.
// clang-format off
void DeclareReport(OptionTable& table, ReportOptions& o) {
  table.Command("report", "the map book of a flood folder, one PDF",
                "makes the map book of the flood outputs in OUTDIR (as inundation writes them): "
                "a cover, the summary, a map sheet per profile and product over the shaded "
                "terrain, the floodplains and flood zones, and the export's profile and "
                "cross-section plots, as report.pdf in OUTDIR.");
  // The last item of the product names the option that can change the file's name, so report.pdf
  // is what the folder holds when --out is not given.
  table.Folder("OUTDIR").Input()
      .Products({{"report", "report.pdf", "document", "the map book", "--out"}})
      .Help("a folder of flood outputs; the report is written into it")
      .Into(o.folder);
  table.File("--out", "FILE.pdf").Output().Filters({"*.pdf"}).Check(PdfName)
      .Help("the PDF: a name alone is written into OUTDIR, a path as given (default "
            "OUTDIR/report.pdf)")
      .Into(o.out);
  table.Text("--title", "TEXT")
      .Help("the report's title (default: the export's project title, else the folder's name)")
      .Into(o.title);
  table.Enum("--page", "SIZE", {"a4", "a3", "letter"})
      .Help("the paper of the pages, landscape: a4, a3 or letter")
      .Into(o.page);
  table.File("--export", "EXPORT").Input().Filters({"*.sdf", "*.xml"})
      .Help("the export the run mapped, for the plots and cut lines (default: the one the "
            "folder's manifest names)")
      .Into(o.input);
  table.File("--dem", "DEM").Input().Data({"raster"})
      .Help("the terrain model, for the shaded relief (default: the one the manifest names)")
      .Into(o.terrain);
  table.File("--layers", "FILE.gpkg").Input().Filters({"*.gpkg"})
      .Help("draw the cut lines and reaches from a GeoPackage that the command layers wrote "
            "(default: the run's --layers, else the export's)")
      .Into(o.layers);
  table.Number("--dpi", "N").Positive()
      .Help("the resolution of the maps' grids and terrain, in pixels per inch")
      .Into(o.dpi);
  table.Flag("--overwrite").Help("replace an existing PDF").Into(o.overwrite);
  table.Threads("the threads that read the map sheets' grids").Into(o.threads);
}
// clang-format on

int RunReport(const ReportOptions& options, const CommandContext& context) {
  return RunCommand(context, [&options](Warnings& warnings, TerminalProgress& progress) {
    // The grids are read at a page's resolution, mostly from their
    // overviews: GDAL's network is off, its cache small.
    StartGdal(int64_t{32} << 20, false);
    // The options come in const, so the settled number of threads goes into a copy.
    ReportOptions chosen = options;
    const int threads = UseThreads(options.threads, warnings);
    // MakeReport reads the number from the options and the backend takes it as an argument; both
    // must get the one UseThreads returned, not the one asked for.
    chosen.threads = static_cast<uint64_t>(threads);
    GdalReportBackend backend(warnings, threads);
    return MakeReport(chosen, backend, warnings, progress);
  });
}
