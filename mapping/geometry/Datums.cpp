#include "mapping/geometry/Datums.h"

#include <array>

namespace {

struct DatumRow {
  Datum datum;
  std::string_view name;
  std::array<std::string_view, 6> keys;  // empty ones unused
};

// Spellings as DatumFromKey receives them (upper case, no blanks or
// punctuation): "NAD 83", "NAD_1983" and "North American Datum 1983" all
// arrive as one of the NAD83 keys.
constexpr DatumRow kDatums[] = {
    {Datum::kNad83,
     "NAD83",
     {"NAD83", "NAD1983", "NORTHAMERICAN1983", "NORTHAMERICANDATUM1983",
      "NORTHAMERICANDATUMOF1983"}},
    {Datum::kNad83Harn,
     "NAD83(HARN)",
     {"NAD83HARN", "NAD1983HARN", "NORTHAMERICAN1983HARN", "NAD83HPGN", "NAD1983HPGN"}},
    {Datum::kNad83Csrs, "NAD83(CSRS)", {"NAD83CSRS", "NAD1983CSRS", "NORTHAMERICAN1983CSRS"}},
    {Datum::kNad83Nsrs2007,
     "NAD83(NSRS2007)",
     {"NAD83NSRS2007", "NAD1983NSRS2007", "NORTHAMERICAN1983NSRS2007"}},
    {Datum::kNad83_2011, "NAD83(2011)", {"NAD832011", "NAD19832011", "NORTHAMERICAN19832011"}},
    {Datum::kNad83Pa11, "NAD83(PA11)", {"NAD83PA11", "NAD1983PA11", "NORTHAMERICAN1983PA11"}},
    {Datum::kNad83Ma11, "NAD83(MA11)", {"NAD83MA11", "NAD1983MA11", "NORTHAMERICAN1983MA11"}},
    {Datum::kNad27,
     "NAD27",
     {"NAD27", "NAD1927", "NORTHAMERICAN1927", "NORTHAMERICANDATUM1927",
      "NORTHAMERICANDATUMOF1927"}},
    {Datum::kWgs84, "WGS84", {"WGS84", "WGS1984", "WORLDGEODETICSYSTEM1984"}},
    {Datum::kAgd66,
     "AGD66",
     {"AGD66", "AGD1966", "AUSTRALIAN1966", "AUSTRALIANGEODETICDATUM1966",
      "AUSTRALIANGEODETIC1966"}},
    {Datum::kAgd84,
     "AGD84",
     {"AGD84", "AGD1984", "AUSTRALIAN1984", "AUSTRALIANGEODETICDATUM1984",
      "AUSTRALIANGEODETIC1984"}},
    {Datum::kGda94, "GDA94", {"GDA94", "GDA1994", "GEOCENTRICDATUMOFAUSTRALIA1994"}},
    {Datum::kGda2020, "GDA2020", {"GDA2020", "GEOCENTRICDATUMOFAUSTRALIA2020"}},
    {Datum::kEtrs89, "ETRS89", {"ETRS89", "ETRS1989", "EUROPEANTERRESTRIALREFERENCESYSTEM1989"}},
    {Datum::kEd50, "ED50", {"ED50", "ED1950", "EUROPEAN1950", "EUROPEANDATUM1950"}},
    {Datum::kSirgas2000, "SIRGAS 2000", {"SIRGAS2000", "SIRGAS00"}},
    {Datum::kJgd2000, "JGD2000", {"JGD2000", "JAPANESEGEODETICDATUM2000"}},
    {Datum::kJgd2011, "JGD2011", {"JGD2011", "JAPANESEGEODETICDATUM2011"}},
};

// A run of consecutive EPSG codes for consecutive zones of one hemisphere.
struct ZoneRun {
  Datum datum;
  bool north;
  int first_zone, last_zone;
  int first_code;
};

// EPSG's UTM systems on the datums above (not deprecated, easting before
// northing). Australia's national grids (AMG on AGD66 and AGD84, MGA on GDA94
// and GDA2020) are UTM's southern zones under another name.
constexpr ZoneRun kZoneRuns[] = {
    {Datum::kWgs84, true, 1, 60, 32601},         {Datum::kWgs84, false, 1, 60, 32701},
    {Datum::kNad83, true, 1, 23, 26901},         {Datum::kNad83, true, 24, 24, 9712},
    {Datum::kNad83, true, 59, 60, 3372},         {Datum::kNad83Harn, true, 4, 5, 3750},
    {Datum::kNad83Harn, true, 10, 19, 3740},     {Datum::kNad83Harn, false, 2, 2, 2195},
    {Datum::kNad83Csrs, true, 7, 10, 3154},      {Datum::kNad83Csrs, true, 11, 13, 2955},
    {Datum::kNad83Csrs, true, 14, 16, 3158},     {Datum::kNad83Csrs, true, 17, 21, 2958},
    {Datum::kNad83Csrs, true, 22, 22, 3761},     {Datum::kNad83Csrs, true, 23, 23, 9709},
    {Datum::kNad83Csrs, true, 24, 24, 9713},     {Datum::kNad83Nsrs2007, true, 1, 19, 3708},
    {Datum::kNad83Nsrs2007, true, 59, 60, 3706}, {Datum::kNad83_2011, true, 1, 19, 6330},
    {Datum::kNad83_2011, true, 59, 60, 6328},    {Datum::kNad83Pa11, true, 4, 5, 6634},
    {Datum::kNad83Pa11, false, 2, 2, 6636},      {Datum::kNad83Ma11, true, 54, 55, 8692},
    {Datum::kNad27, true, 1, 22, 26701},         {Datum::kNad27, true, 59, 60, 3370},
    {Datum::kAgd66, false, 49, 58, 20249},       {Datum::kAgd84, false, 49, 56, 20349},
    {Datum::kGda94, false, 46, 47, 6736},        {Datum::kGda94, false, 48, 58, 28348},
    {Datum::kGda94, false, 59, 59, 6738},        {Datum::kGda2020, false, 46, 59, 7846},
    {Datum::kEtrs89, true, 28, 37, 25828},       {Datum::kEd50, true, 28, 38, 23028},
    {Datum::kSirgas2000, true, 11, 22, 31965},   {Datum::kSirgas2000, true, 23, 24, 6210},
    {Datum::kSirgas2000, false, 17, 25, 31977},  {Datum::kSirgas2000, false, 26, 26, 5396},
    {Datum::kJgd2000, true, 51, 55, 3097},       {Datum::kJgd2011, true, 51, 55, 6688},
};

std::optional<Datum> ExactKey(std::string_view key) {
  for (const DatumRow& row : kDatums) {
    for (std::string_view spelling : row.keys) {
      if (!spelling.empty() && key == spelling) return row.datum;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Datum> DatumFromKey(std::string_view key) {
  if (std::optional<Datum> datum = ExactKey(key)) return datum;
  for (std::string_view prefix : {std::string_view("GCS"), std::string_view("D")}) {
    if (key.starts_with(prefix)) {
      if (std::optional<Datum> datum = ExactKey(key.substr(prefix.size()))) return datum;
    }
  }
  return std::nullopt;
}

std::string_view DatumName(Datum datum) {
  for (const DatumRow& row : kDatums) {
    if (row.datum == datum) return row.name;
  }
  return "?";
}

bool IsNad83(Datum datum) {
  switch (datum) {
    case Datum::kNad83:
    case Datum::kNad83Harn:
    case Datum::kNad83Csrs:
    case Datum::kNad83Nsrs2007:
    case Datum::kNad83_2011:
    case Datum::kNad83Pa11:
    case Datum::kNad83Ma11:
      return true;
    default:
      return false;
  }
}

int UtmEpsgCode(Datum datum, int zone, bool north) {
  for (const ZoneRun& run : kZoneRuns) {
    if (run.datum == datum && run.north == north && zone >= run.first_zone &&
        zone <= run.last_zone) {
      return run.first_code + (zone - run.first_zone);
    }
  }
  return 0;
}
