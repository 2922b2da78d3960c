// A plots run: the water-surface profiles of each reach of an export and a
// plot of each of its cross sections, drawn into an output folder, all or
// nothing (OutputFolder: a hidden work folder, a journalled commit, the
// manifest). Per reach, STEM being its stream and reach names made fit for
// a file name:
//   profile_STEM.pdf, .svg, .png       its profiles (RiverCharts.h), one page;
//   sections_STEM.pdf                  its cross sections, a page each in the
//                                      export's order, with a bookmark each;
//   section_STEM_STATION.svg, .png     each cross section on its own.
// A PDF of every section of a reach is what a modeller pages through and
// prints; a file per section is what goes into a report or an editor.
//
// The export is read as a stream: each cross section is drawn as it comes,
// and only what the profile plot needs stays, so memory does not grow with
// the number of sections.
#pragma once

#include <string>
#include <vector>

class TerminalProgress;
class Warnings;

struct PlotsOptions {
  std::string input;   // the export file or its RIZ2ARO document
  std::string output;  // the output folder
  // What to write: pdf, svg and png, as a comma-separated list.
  std::string formats = "svg,pdf";
  // The reaches to plot, each its reach ID, "STREAM/REACH" or a stream ID
  // (all its reaches); empty: every reach.
  std::vector<std::string> reaches;
  // The profiles to show (alias, description or ID); empty: every profile.
  std::vector<std::string> profiles;
  std::string page = "a4";  // a4, a3 or letter, landscape
  double dpi = 150;         // of PNG pages
  // Remove the outputs of an earlier run into the folder that this run
  // does not write (without it such a folder is refused).
  bool overwrite = false;
};

// Runs `options` and returns a table of what it wrote, a line per reach,
// once every output is in the folder. Throws MapError or RunTimeError (an
// unknown --reach or --profile, an export without cross sections to plot,
// a font that is not installed); the folder is then as it was.
std::string WriteRiverPlots(const PlotsOptions& options, Warnings& warnings,
                            TerminalProgress& progress);
