// The horizontal datums vadrel-map derives UTM systems on: how exports spell
// them, how messages name them, and the EPSG code of each UTM zone EPSG
// defines on them (in metres; EPSG has no UTM system in feet). No GDAL here:
// the codes are checked against PROJ's database by the GDAL library's tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class Datum {
  kNad83,
  kNad83Harn,
  kNad83Csrs,
  kNad83Nsrs2007,
  kNad83_2011,
  kNad83Pa11,
  kNad83Ma11,
  kNad27,
  kWgs84,
  kAgd66,
  kAgd84,
  kGda94,
  kGda2020,
  kEtrs89,
  kEd50,
  kSirgas2000,
  kJgd2000,
  kJgd2011,
};

// Every datum above, in that order.
inline constexpr Datum kAllDatums[] = {
    Datum::kNad83,      Datum::kNad83Harn, Datum::kNad83Csrs, Datum::kNad83Nsrs2007,
    Datum::kNad83_2011, Datum::kNad83Pa11, Datum::kNad83Ma11, Datum::kNad27,
    Datum::kWgs84,      Datum::kAgd66,     Datum::kAgd84,     Datum::kGda94,
    Datum::kGda2020,    Datum::kEtrs89,    Datum::kEd50,      Datum::kSirgas2000,
    Datum::kJgd2000,    Datum::kJgd2011,
};

// The datum a header's DATUM names, given as upper case without blanks and
// punctuation ("NAD 83 (HARN)" as "NAD83HARN"): its abbreviation with a two-
// or four-digit year ("AGD66", "AGD1966"), its full name ("NORTHAMERICAN1983",
// "GEOCENTRICDATUMOFAUSTRALIA1994"), also behind the "D" or "GCS" of a shape
// file's .prj ("DNORTHAMERICAN1983"). Nothing for any other text.
std::optional<Datum> DatumFromKey(std::string_view key);

// "NAD83(HARN)", "GDA2020", as messages name the datum.
std::string_view DatumName(Datum datum);

// The NAD83 realisations, NAD83 itself included.
bool IsNad83(Datum datum);

// The EPSG code of UTM zone `zone` (1 to 60), north or south, on `datum`, in
// metres; 0 when EPSG defines no such system.
int UtmEpsgCode(Datum datum, int zone, bool north);
