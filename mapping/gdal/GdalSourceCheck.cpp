#include "mapping/gdal/GdalSourceCheck.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalErrors.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAllowRemote = " (--allow-remote allows it)";

// The open options a VRT may give a source: they tune how it is read, not
// what (a GeoPackage's PRELUDE_STATEMENTS, say, would run SQL of the file's
// choosing).
constexpr const char* kReadingOptions[] = {"NUM_THREADS", "GEOREF_SOURCES", "SPARSE_OK",
                                           "OVERVIEW_LEVEL"};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Data in the process's memory: a raw address (MEM:::DATAPOINTER=...) or
// GDAL's memory file system.
bool InMemory(const std::string& name) {
  return STARTS_WITH_CI(name.c_str(), "MEM:::") || STARTS_WITH_CI(name.c_str(), "/vsimem/");
}

// A name GDAL would not read from the local file system: a URL, or one of
// its virtual file systems (/vsicurl/, /vsis3/, /vsizip/, /vsisubfile/, ...).
bool NotLocal(const std::string& name) {
  return name.starts_with("/vsi") || name.find("://") != std::string::npos;
}

// What a file that is neither a regular file nor a folder is, or null.
const char* SpecialKind(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo:
      return "a FIFO (named pipe)";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::character:
      return "a character device";
    default:
      return nullptr;
  }
}

struct XmlCloser {
  void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};

// The value of an element or attribute, as GDAL's VRT reader takes it.
std::string ValueOf(const CPLXMLNode* node) { return CPLGetXMLValue(node, nullptr, ""); }

bool Named(const CPLXMLNode* node, const char* name) {
  return (node->eType == CXT_Element || node->eType == CXT_Attribute) &&
         EQUAL(node->pszValue, name);
}

class SourceCheck {
 public:
  SourceCheck(const std::string& named, bool allow_remote)
      : named_(named), allow_remote_(allow_remote) {}

  SourceCheckSummary Run(GdalInput kind);

 private:
  [[noreturn]] void Refuse(const std::string& message) const { throw MapError(named_, 0, message); }
  // How a message speaks of `name` that `vrt` lists: "its source 'X' "
  // (and where, when the named file does not list it itself).
  std::string Subject(const std::string& name, const std::string& vrt) const;
  // "it", or "its source 'VRT'" for a nested VRT.
  std::string Owner(const std::string& vrt) const;
  // The FIFOs, sockets and devices beside `name` under its name.
  void CheckBeside(const std::string& name, const std::string& subject);
  // The sources `name` (listed in `vrt`, `depth` levels down) reaches.
  uint64_t CheckSource(const std::string& name, const std::string& vrt, int depth);
  uint64_t CheckVrt(const std::string& name, const std::string& file, const std::string& subject,
                    int depth);
  uint64_t CheckElement(const CPLXMLNode* node, bool raw_band, const std::string& vrt, int depth);
  void CheckRaw(const std::string& name, const std::string& driver, const std::string& subject);
  // The file and the folder GDAL resolves `name` in, links resolved: a
  // file checked once is checked for all its names.
  std::string Key(const std::string& name, const std::string& subject) const;

  const std::string named_;
  const bool allow_remote_;
  SourceCheckSummary summary_;
  std::map<std::string, uint64_t> checked_;  // Key → the sources it reaches
  std::set<std::string> open_;               // the VRTs being checked, links resolved
  std::map<std::string, std::vector<std::string>> special_;  // folder → its FIFOs, ... (lower case)
};

std::string SourceCheck::Subject(const std::string& name, const std::string& vrt) const {
  std::string subject = "its source " + Quoted(name);
  if (vrt != named_) subject += " (listed in " + Quoted(vrt) + ")";
  return subject + " ";
}

std::string SourceCheck::Owner(const std::string& vrt) const {
  return vrt == named_ ? "it" : "its source " + Quoted(vrt);
}

std::string SourceCheck::Key(const std::string& name, const std::string& subject) const {
  std::error_code error;
  const fs::path file = fs::canonical(name, error);
  if (error) Refuse(subject + "cannot be resolved: " + error.message());
  fs::path folder = fs::path(name).parent_path();
  folder = fs::canonical(folder.empty() ? fs::path(".") : folder, error);
  if (error) Refuse(subject + "cannot be resolved: " + error.message());
  return file.string() + '\n' + folder.string();
}

void SourceCheck::CheckBeside(const std::string& name, const std::string& subject) {
  const fs::path path(name);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  auto listed = special_.find(folder);
  if (listed == special_.end()) {
    std::vector<std::string> special;
    std::error_code error, entry_error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      // The type readdir gave: only links cost a look at what they name (a
      // link to nothing is nothing GDAL opens).
      if (it->is_regular_file(entry_error) || it->is_directory(entry_error)) continue;
      if (SpecialKind(it->status(entry_error).type())) {
        special.push_back(Lower(it->path().filename().string()));
      }
    }
    listed = special_.emplace(folder, std::move(special)).first;
  }
  // GDAL looks beside a file for others of its name with another extension
  // or one more (dem.tfw, dem.tif.aux.xml, dem.hdr).
  const std::string stem = Lower(path.stem().string()) + ".";
  for (const std::string& other : listed->second) {
    if (other.starts_with(stem)) {
      const std::string found = (fs::path(folder) / other).string();
      Refuse(subject + "has " + Quoted(found) +
             " beside it, which is not a regular file: GDAL could wait for it for ever");
    }
  }
}

SourceCheckSummary SourceCheck::Run(GdalInput kind) {
  if (InMemory(named_)) Refuse("is data in memory, which vadrel-map never reads");
  if (NotLocal(named_)) {
    if (allow_remote_) return summary_;
    Refuse("is not a local file: GDAL's network and virtual file systems are off" +
           std::string(kAllowRemote));
  }
  std::error_code error;
  const fs::file_status status = fs::status(named_, error);
  if (status.type() == fs::file_type::not_found) {
    // With --allow-remote a name may be GDAL's own (a connection string).
    if (allow_remote_) return summary_;
    Refuse("does not exist");
  }
  if (error) Refuse("cannot be read: " + error.message());
  // A folder is a dataset to a few drivers (Arc/Info grids, File
  // Geodatabases), which open the files inside it.
  if (status.type() == fs::file_type::directory) return summary_;
  if (const char* special = SpecialKind(status.type())) {
    Refuse("is " + std::string(special) +
           ", not a regular file: GDAL reads a file it can seek in, and would wait for this one "
           "for ever");
  }
  CheckBeside(named_, "");
  const unsigned flags =
      kind == GdalInput::kGrid ? GDAL_OF_RASTER : GDAL_OF_RASTER | GDAL_OF_VECTOR;
  GDALDriverH driver = GDALIdentifyDriverEx(
      named_.c_str(), flags, allow_remote_ ? nullptr : AllowedDrivers(kind), nullptr);
  // GDAL's open says why no allowed driver reads it.
  if (driver == nullptr) return summary_;
  const std::string name = GDALGetDescription(driver);
  if (name == "VRT") {
    const fs::path file = fs::canonical(named_, error);
    if (error) Refuse("cannot be resolved: " + error.message());
    summary_.sources = CheckVrt(named_, file.string(), "", 0);
  } else {
    if (IsRawDriver(name) && !allow_remote_) CheckRaw(named_, name, "");
    summary_.sources = 1;
  }
  return summary_;
}

uint64_t SourceCheck::CheckSource(const std::string& name, const std::string& vrt, int depth) {
  const std::string subject = Subject(name, vrt);
  if (InMemory(name)) Refuse(subject + "is data in memory, which vadrel-map never reads");
  if (NotLocal(name)) {
    if (allow_remote_) return 1;
    Refuse("it reads " + Quoted(name) + (vrt == named_ ? "" : " (listed in " + Quoted(vrt) + ")") +
           ", not a local file" + kAllowRemote);
  }
  std::error_code error;
  const fs::file_status status = fs::status(name, error);
  if (status.type() == fs::file_type::not_found) {
    if (allow_remote_) return 1;
    Refuse(subject +
           "does not exist: it is no file on this machine (--allow-remote lets GDAL open other "
           "kinds of name: databases, web services)");
  }
  if (error) Refuse(subject + "cannot be read: " + error.message());
  if (const char* special = SpecialKind(status.type())) {
    Refuse(subject + "is " + special + ", not a regular file: GDAL would wait for it for ever");
  }
  if (status.type() != fs::file_type::regular) Refuse(subject + "is not a regular file");
  const std::string key = Key(name, subject);
  if (auto known = checked_.find(key); known != checked_.end()) return known->second;

  CheckBeside(name, subject);
  GDALDriverH driver =
      GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER,
                           allow_remote_ ? nullptr : AllowedDrivers(GdalInput::kGrid), nullptr);
  if (driver == nullptr) Refuse(subject + "is not a local raster file");
  const std::string driver_name = GDALGetDescription(driver);
  uint64_t sources = 1;
  if (driver_name == "VRT") {
    sources = CheckVrt(name, key.substr(0, key.find('\n')), subject, depth + 1);
  } else if (IsRawDriver(driver_name) && !allow_remote_) {
    CheckRaw(name, driver_name, subject);
  }
  checked_.emplace(key, sources);
  return sources;
}

uint64_t SourceCheck::CheckVrt(const std::string& name, const std::string& file,
                               const std::string& subject, int depth) {
  if (open_.count(file)) {
    Refuse("its VRT sources form a cycle: " + Quoted(name) + " lists itself");
  }
  if (depth > kMaxVrtDepth) {
    Refuse("its VRT sources nest too deep (more than " + std::to_string(kMaxVrtDepth) + " levels)");
  }
  std::unique_ptr<CPLXMLNode, XmlCloser> root(CPLParseXMLFile(name.c_str()));
  if (!root) {
    // GDAL reads the same XML with the same parser: it fails to open the
    // named file too, and says why.
    if (depth == 0) return 0;
    Refuse(subject + "is a VRT whose XML cannot be read");
  }
  ++summary_.vrt_files;
  open_.insert(file);
  uint64_t sources = 0;
  // Depth first, without recursion: the XML may nest deeper than the stack.
  std::vector<std::pair<const CPLXMLNode*, bool>> pending = {{root.get(), false}};
  while (!pending.empty()) {
    const auto [node, raw_band] = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    pending.emplace_back(node->psNext, raw_band);
    if (node->eType == CXT_Text || node->eType == CXT_Comment || node->eType == CXT_Literal) {
      continue;
    }
    const bool raw = raw_band || EQUAL(CPLGetXMLValue(node, "subClass", ""), "VRTRawRasterBand");
    sources = std::min(sources + CheckElement(node, raw, name, depth), kMaxVrtSources + 1);
    if (sources > kMaxVrtSources) {
      Refuse("its VRTs reach more than " + std::to_string(kMaxVrtSources) +
             " sources, counting the sources of a VRT each time it is listed");
    }
    pending.emplace_back(node->psChild, raw);
  }
  open_.erase(file);
  return sources;
}

uint64_t SourceCheck::CheckElement(const CPLXMLNode* node, bool raw_band, const std::string& vrt,
                                   int depth) {
  // GDAL's VRT reader finds an element or an attribute of the name alike.
  if (Named(node, "subClass") && EQUAL(ValueOf(node).c_str(), "VRTRawRasterBand") &&
      !allow_remote_) {
    Refuse("a band of " + Owner(vrt) + " reads a raw file, not a raster" + kAllowRemote);
  }
  if (Named(node, "PixelFunctionLanguage") && EQUAL(ValueOf(node).c_str(), "Python")) {
    Refuse("a band of " + Owner(vrt) +
           " computes its cells with Python code (PixelFunctionLanguage), which vadrel-map never "
           "runs");
  }
  // GDAL 3.6 reads a kernel of size 0 (none given, or a size atoi makes 0
  // of) through a null pointer.
  if (Named(node, "KernelFilteredSource") &&
      std::atoi(CPLGetXMLValue(node, "Kernel.Size", "0")) < 1) {
    Refuse("a source of " + Owner(vrt) +
           " filters with a kernel of no size of 1 or more (Kernel.Size), which GDAL cannot "
           "read");
  }
  if (Named(node, "DestinationDataset")) {
    Refuse(Owner(vrt) + " names a dataset to write into (DestinationDataset " +
           Quoted(ValueOf(node)) + ")");
  }
  if (Named(node, "OpenOptions") && !allow_remote_) {
    for (const CPLXMLNode* option = node->psChild; option; option = option->psNext) {
      if (!Named(option, "OOI")) continue;
      const std::string key = CPLGetXMLValue(option, "key", "");
      if (std::none_of(std::begin(kReadingOptions), std::end(kReadingOptions),
                       [&](const char* allowed) { return EQUAL(key.c_str(), allowed); })) {
        Refuse("a source of " + Owner(vrt) + " is opened with the option " + Quoted(key) +
               ", which can change what its driver reads (only NUM_THREADS, GEOREF_SOURCES, "
               "SPARSE_OK and OVERVIEW_LEVEL are taken)");
      }
    }
  }
  if (!Named(node, "SourceFilename") && !Named(node, "SourceDataset")) return 0;
  std::string name = ValueOf(node);
  // Whatever GDAL makes of a connection string said to be relative.
  if (InMemory(name)) {
    Refuse(Subject(name, vrt) + "is data in memory, which vadrel-map never reads");
  }
  if (CPLTestBool(CPLGetXMLValue(node, "relativeToVRT", "0"))) {
    name = CPLProjectRelativeFilename(CPLGetPath(vrt.c_str()), name.c_str());
  }
  if (!raw_band) return CheckSource(name, vrt, depth);
  // A raw band (allowed with --allow-remote) reads any file as bytes; one
  // in memory or one GDAL would wait for is still refused.
  const std::string subject = Subject(name, vrt);
  if (InMemory(name)) Refuse(subject + "is data in memory, which vadrel-map never reads");
  std::error_code error;
  if (const char* special = SpecialKind(fs::status(name, error).type())) {
    Refuse(subject + "is " + special + ", not a regular file: GDAL would wait for it for ever");
  }
  return 1;
}

void SourceCheck::CheckRaw(const std::string& name, const std::string& driver,
                           const std::string& subject) {
  const std::string& it = subject;
  GdalErrorScope errors(nullptr, name);
  const char* only[] = {driver.c_str(), nullptr};
  std::unique_ptr<GDALDataset, DatasetCloser> dataset(
      GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, only, nullptr, nullptr));
  if (!dataset) Refuse(errors.Reason(it + "cannot be opened as a raw raster (" + driver + ")"));
  GDALDataset::RawBinaryLayout layout;
  if (!dataset->GetRawBinaryLayout(layout)) {
    Refuse(it + "is a raw raster (" + driver + ") whose layout GDAL does not describe");
  }
  // No name: the data is the file named (a .bil, .flt beside its .hdr).
  if (layout.osRawFilename.empty()) layout.osRawFilename = name;
  // Every file of it lies in the folder of its data file, links resolved:
  // a header beside a link to a file elsewhere makes no grid of that file.
  std::error_code error;
  const fs::path data = fs::canonical(layout.osRawFilename, error);
  if (error) Refuse(it + "has a data file that cannot be resolved: " + error.message());
  char** files = dataset->GetFileList();
  std::vector<std::string> names;
  for (char** file = files; file && *file; ++file) names.emplace_back(*file);
  CSLDestroy(files);
  for (const std::string& file : names) {
    const fs::path resolved = fs::canonical(file, error);
    if (error || resolved.parent_path() != data.parent_path()) {
      Refuse(it + "is a raw raster (" + driver + ") whose data file " +
             Quoted(layout.osRawFilename) + " resolves to " + Quoted(data.string()) +
             ", in another folder than " + Quoted(file) +
             ": a raw raster's files must lie in one folder, links resolved");
    }
  }
  // The bytes its header declares: the extreme cells of every band.
  const int64_t width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
  const int64_t bands = dataset->GetRasterCount();
  const int64_t cell = GDALGetDataTypeSizeBytes(layout.eDataType);
  long double low = static_cast<long double>(layout.nImageOffset), high = low;
  for (const auto& [count, step] :
       {std::pair{width, layout.nPixelOffset}, std::pair{height, layout.nLineOffset},
        std::pair{bands, layout.nBandOffset}}) {
    const long double span = static_cast<long double>(std::max<int64_t>(count - 1, 0)) * step;
    (span < 0 ? low : high) += span;
  }
  const long double declared = high + cell;
  const uintmax_t size = fs::file_size(data, error);
  if (error || low < 0 || declared != static_cast<long double>(size)) {
    Refuse(it + "is a raw raster (" + driver + ") of " + std::to_string(size) +
           " bytes where its header declares " +
           std::to_string(static_cast<unsigned long long>(std::max<long double>(declared, 0))) +
           ": not the file its header describes");
  }
}

}  // namespace

SourceCheckSummary CheckGdalInput(const std::string& path, GdalInput kind, bool allow_remote) {
  return SourceCheck(path, allow_remote).Run(kind);
}
