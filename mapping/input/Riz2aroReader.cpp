#include "mapping/input/Riz2aroReader.h"

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/RunTimeError.h"
#include "mapping/core/MapError.h"
#include "mapping/input/DocumentNumber.h"

namespace {

// Internal entities are expanded, so values arrive decoded; nothing is read
// over the network; CDATA arrives as text. XML_PARSE_HUGE stays off.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOCDATA;

// The elements of the document. kOther is any element the reader skips.
enum class E {
  kOther,
  kRIZ2ARO,
  kHeader,
  kSpatialExtent,
  kProfiles,
  kProfile,
  kDTM,
  kStreamLayer,
  kCrossSectionLayer,
  kNumberOfReaches,
  kNumberOfCrossSections,
  kMapProjection,
  kProjectionZone,
  kDatum,
  kMapUnits,
  kVerticalDatum,
  kStreamNetwork,
  kEndPoint,
  kReach,
  kStreamID,
  kReachID,
  kFromPoint,
  kToPoint,
  kCenterLine,
  kPart,
  kPoint,
  kCrossSections,
  kCrossSection,
  kInterp,
  kStation,
  kCutLine,
  kSurfaceLine,
  kReachLengths,
  kBankPositions,
  kWaterElevations,
  kWaterElevation,
  kWaterSurfaceExtents,
  kWaterSurfaceExtent,
  kVelocities,
  kVelocityValues,
  kVelocity,
  kLeveePositions,
  kLevee,
  kIneffectivePositions,
  kIneffectivePoint,
  kBoundaries,
  kProfileLimits,
  kPolygons,
  kPolygon,
  kLevees,
  kLeveeID,
  kIneffectiveAreas,
  kIneffectiveArea,
  kIneffectiveID,
  kStorageAreas,
  kElevationVolume,
  kTerrain,
};

const std::unordered_map<std::string_view, E>& ElementNames() {
  static const std::unordered_map<std::string_view, E> names = {
      {"RIZ2ARO", E::kRIZ2ARO},
      {"Header", E::kHeader},
      {"SpatialExtent", E::kSpatialExtent},
      {"Profiles", E::kProfiles},
      {"Profile", E::kProfile},
      {"DTM", E::kDTM},
      {"StreamLayer", E::kStreamLayer},
      {"CrossSectionLayer", E::kCrossSectionLayer},
      {"NumberOfReaches", E::kNumberOfReaches},
      {"NumberOfCrossSections", E::kNumberOfCrossSections},
      {"MapProjection", E::kMapProjection},
      {"ProjectionZone", E::kProjectionZone},
      {"Datum", E::kDatum},
      {"MapUnits", E::kMapUnits},
      {"VerticalDatum", E::kVerticalDatum},
      {"StreamNetwork", E::kStreamNetwork},
      {"EndPoint", E::kEndPoint},
      {"Reach", E::kReach},
      {"StreamID", E::kStreamID},
      {"ReachID", E::kReachID},
      {"FromPoint", E::kFromPoint},
      {"ToPoint", E::kToPoint},
      {"CenterLine", E::kCenterLine},
      {"Part", E::kPart},
      {"Point", E::kPoint},
      {"CrossSections", E::kCrossSections},
      {"CrossSection", E::kCrossSection},
      {"Interp", E::kInterp},
      {"Station", E::kStation},
      {"CutLine", E::kCutLine},
      {"SurfaceLine", E::kSurfaceLine},
      {"ReachLengths", E::kReachLengths},
      {"BankPositions", E::kBankPositions},
      {"WaterElevations", E::kWaterElevations},
      {"WaterElevation", E::kWaterElevation},
      {"WaterSurfaceExtents", E::kWaterSurfaceExtents},
      {"WaterSurfaceExtent", E::kWaterSurfaceExtent},
      {"Velocities", E::kVelocities},
      {"VelocityValues", E::kVelocityValues},
      {"Velocity", E::kVelocity},
      {"LeveePositions", E::kLeveePositions},
      {"Levee", E::kLevee},
      {"IneffectivePositions", E::kIneffectivePositions},
      {"IneffectivePoint", E::kIneffectivePoint},
      {"Boundaries", E::kBoundaries},
      {"ProfileLimits", E::kProfileLimits},
      {"Polygons", E::kPolygons},
      {"Polygon", E::kPolygon},
      {"Levees", E::kLevees},
      {"LeveeID", E::kLeveeID},
      {"IneffectiveAreas", E::kIneffectiveAreas},
      {"IneffectiveArea", E::kIneffectiveArea},
      {"IneffectiveID", E::kIneffectiveID},
      {"StorageAreas", E::kStorageAreas},
      {"ElevationVolume", E::kElevationVolume},
      {"Terrain", E::kTerrain},
  };
  return names;
}

// Which attributes a Point of the current list carries.
enum class PointForm { kXY, kXYZ, kXYZStation, kElevationVolume };

// The attributes of a start tag as libxml2's SAX2 hands them: five pointers
// each (local name, prefix, URI, value start, value end).
class Attributes {
 public:
  Attributes(int count, const xmlChar** values) : count_(count), values_(values) {}
  // The value of the attribute `name`, and whether it is there.
  bool Get(std::string_view name, std::string_view& value) const {
    for (int i = 0; i < count_; ++i) {
      const xmlChar** a = values_ + 5 * i;
      if (name == reinterpret_cast<const char*>(a[0])) {
        value =
            std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
        return true;
      }
    }
    return false;
  }
  std::string_view Text(std::string_view name) const {
    std::string_view value;
    Get(name, value);
    return value;
  }
  Number Value(std::string_view name) const { return DocumentNumber(Text(name)); }
  bool Empty() const { return count_ == 0; }

 private:
  int count_;
  const xmlChar** values_;
};

// External entities are never loaded, whoever asks.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void SetUpLibxml2() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

}  // namespace

struct Riz2aroReader::State {
  std::string name;
  RiverModelSink& sink;
  LineMap line_map;
  xmlSAXHandler sax{};
  xmlParserCtxtPtr parser = nullptr;

  // The first failure: an exception of a callback (the sink's, say) or the
  // parser's first error.
  std::exception_ptr failure;
  std::string error_message;
  long error_line = 0;

  std::vector<E> path;                                  // open elements, the root first
  std::vector<std::pair<std::string, long>> open_tags;  // their names and lines
  bool any_content = false;                             // a byte other than white space was pushed
  bool root_seen = false;
  bool root_closed = false;
  int sections = 0;

  // Where character data goes, and the depth of the element it belongs to.
  std::string* text = nullptr;
  size_t text_depth = 0;
  // Where the Point elements of the current list go.
  std::vector<Vertex>* list = nullptr;
  PointForm list_form = PointForm::kXY;

  Header header;
  Reach reach;
  CrossSection cross_section;
  std::string velocity_profile;
  ProfileLimits limits;
  Levee levee;
  IneffectiveArea area;
  StorageBlock block;

  State(std::string name_in, RiverModelSink& sink_in, LineMap map)
      : name(std::move(name_in)), sink(sink_in), line_map(std::move(map)) {}

  long Line() const {
    long line = parser && parser->input ? parser->input->line : 0;
    return line_map ? line_map(line) : line;
  }

  void Fail(const std::string& message, long line) {
    if (error_message.empty() && !failure) {
      error_message = message;
      error_line = line;
    }
    xmlStopParser(parser);
  }

  void CollectText(std::string& target) {
    target.clear();
    text = &target;
    text_depth = path.size();
  }

  void StartList(std::vector<Vertex>& points, PointForm form) {
    list = &points;
    list_form = form;
  }

  void StartElement(std::string_view local_name, const Attributes& attributes);
  void EndElement();
  void StartHeaderItem(E element, std::string_view local_name, const Attributes& attributes);
  void StartCrossSectionItem(E element, E parent, const Attributes& attributes);
  void AddPoint(const Attributes& attributes);
};

void CrossSection::Clear() {
  stream.clear();
  reach.clear();
  interp.clear();
  station_text.clear();
  station.reset();
  cut_line.clear();
  surface_line.clear();
  cut_lines = surface_lines = 0;
  reach_left.reset();
  reach_channel.reset();
  reach_right.reset();
  left_bank.reset();
  right_bank.reset();
  left_bank_text.clear();
  right_bank_text.clear();
  bank_line = 0;
  water_elevations.clear();
  water_extents.clear();
  velocities.clear();
  levee_positions.clear();
  ineffective_positions.clear();
  line = 0;
}

void Riz2aroReader::State::AddPoint(const Attributes& attributes) {
  Vertex& vertex = list->emplace_back();
  vertex.line = Line();
  if (list_form == PointForm::kElevationVolume) {
    vertex.x = attributes.Value("Elevation");
    vertex.y = attributes.Value("Vol");
    return;
  }
  vertex.x = attributes.Value("X");
  vertex.y = attributes.Value("Y");
  if (list_form != PointForm::kXY) vertex.z = attributes.Value("Z");
  if (list_form == PointForm::kXYZStation) vertex.m = attributes.Value("Station");
}

void Riz2aroReader::State::StartHeaderItem(E element, std::string_view local_name,
                                           const Attributes& a) {
  switch (element) {
    case E::kSpatialExtent:
      header.xmin = a.Text("XMin");
      header.ymin = a.Text("YMin");
      header.xmax = a.Text("XMax");
      header.ymax = a.Text("YMax");
      return;
    case E::kProfiles:
      header.number_of_profiles = a.Text("NumberOf");
      return;
    case E::kDTM:
      header.dtm_type = a.Text("Type");
      header.dtm_layer = a.Text("Layer");
      header.dtm_workspace = a.Text("Workspace");
      return;
    case E::kStreamLayer:
      header.stream_layer = a.Text("Layer");
      header.stream_workspace = a.Text("Workspace");
      return;
    case E::kCrossSectionLayer:
      header.cross_section_layer = a.Text("Layer");
      header.cross_section_workspace = a.Text("Workspace");
      return;
    case E::kNumberOfReaches:
      CollectText(header.number_of_reaches);
      return;
    case E::kNumberOfCrossSections:
      CollectText(header.number_of_cross_sections);
      return;
    case E::kMapProjection:
      CollectText(header.map_projection);
      return;
    case E::kProjectionZone:
      CollectText(header.projection_zone);
      return;
    case E::kDatum:
      CollectText(header.datum);
      return;
    case E::kMapUnits:
      CollectText(header.map_units);
      return;
    case E::kVerticalDatum:
      CollectText(header.vertical_datum);
      return;
    default:
      // Any other header item is an element named by its key.
      header.other_items.emplace_back(std::string(local_name), std::string());
      CollectText(header.other_items.back().second);
      return;
  }
}

void Riz2aroReader::State::StartCrossSectionItem(E element, E parent, const Attributes& a) {
  CrossSection& xs = cross_section;
  if (parent == E::kCrossSection) {
    switch (element) {
      case E::kStreamID:
        CollectText(xs.stream);
        return;
      case E::kReachID:
        CollectText(xs.reach);
        return;
      case E::kInterp:
        CollectText(xs.interp);
        return;
      case E::kStation:
        CollectText(xs.station_text);
        return;
      case E::kCutLine:
        // Only the first cut line counts; the points of others are dropped.
        if (++xs.cut_lines == 1) StartList(xs.cut_line, PointForm::kXY);
        return;
      case E::kSurfaceLine:
        if (++xs.surface_lines == 1) StartList(xs.surface_line, PointForm::kXYZ);
        return;
      case E::kReachLengths:
        xs.reach_left = a.Value("Left");
        xs.reach_channel = a.Value("Center");
        xs.reach_right = a.Value("Right");
        return;
      case E::kBankPositions: {
        // The child form, and the attribute form with both values "0", stand
        // for "no bank line" in the export: no banks.
        std::string_view left, right;
        if (!a.Get("LeftBank", left) || !a.Get("RightBank", right)) return;
        if (left == "0" && right == "0") return;
        xs.left_bank_text = left;
        xs.right_bank_text = right;
        xs.left_bank = DocumentNumber(left);
        xs.right_bank = DocumentNumber(right);
        xs.bank_line = Line();
        return;
      }
      default:
        return;
    }
  }
  switch (element) {
    case E::kWaterElevation:
      if (parent == E::kWaterElevations) {
        xs.water_elevations.push_back({std::string(a.Text("ProfileID")), a.Value("Value"), Line()});
      }
      return;
    case E::kWaterSurfaceExtent:
      if (parent == E::kWaterSurfaceExtents) {
        WaterExtent& extent = xs.water_extents.emplace_back();
        extent.profile_id = a.Text("ProfileID");
        extent.line = Line();
        StartList(extent.points, PointForm::kXY);
      }
      return;
    case E::kVelocityValues:
      if (parent == E::kVelocities) velocity_profile = a.Text("ProfileID");
      return;
    case E::kVelocity:
      if (parent == E::kVelocityValues) {
        xs.velocities.push_back({velocity_profile, a.Value("AlongF"), a.Value("V"), Line()});
      }
      return;
    case E::kLevee:
      if (parent == E::kLeveePositions) {
        xs.levee_positions.push_back(
            {std::string(a.Text("LeveeID")), a.Value("AlongF"), a.Value("Elevation"), Line()});
      }
      return;
    case E::kIneffectivePoint:
      if (parent == E::kIneffectivePositions) {
        IneffectivePosition& position = xs.ineffective_positions.emplace_back();
        std::string_view id;
        position.complete = a.Get("IneffectiveAreaID", id);
        position.area_id = id;
        position.begin = a.Value("BegFrac");
        position.end = a.Value("EndFrac");
        position.elevation = a.Value("Elevation");
        position.line = Line();
      }
      return;
    default:
      return;
  }
}

void Riz2aroReader::State::StartElement(std::string_view local_name, const Attributes& a) {
  auto found = ElementNames().find(local_name);
  const E element = found == ElementNames().end() ? E::kOther : found->second;
  const size_t depth = path.size() + 1;  // of this element, the root being 1
  const E parent = path.empty() ? E::kOther : path.back();
  const E section = path.size() >= 2 ? path[1] : E::kOther;
  path.push_back(element);
  open_tags.emplace_back(local_name, Line());

  if (depth == 1) {
    if (element != E::kRIZ2ARO) {
      Fail("not a RIZ2ARO document: its root element is <" + std::string(local_name) + ">", Line());
      return;
    }
    root_seen = true;
    return;
  }
  if (depth == 2) {
    static constexpr struct {
      E element;
      Section section;
    } kSections[] = {
        {E::kHeader, Section::kHeader},
        {E::kStreamNetwork, Section::kStreamNetwork},
        {E::kCrossSections, Section::kCrossSections},
        {E::kBoundaries, Section::kBoundaries},
        {E::kLevees, Section::kLevees},
        {E::kIneffectiveAreas, Section::kIneffectiveAreas},
        {E::kStorageAreas, Section::kStorageAreas},
    };
    for (const auto& entry : kSections) {
      if (entry.element != element) continue;
      ++sections;
      if (element == E::kHeader) {
        header = Header();
        header.line = Line();
      }
      sink.OnSection(entry.section, Line());
    }
    return;
  }

  // Points go to the current list, wherever the list put them.
  if (element == E::kPoint) {
    if (list) AddPoint(a);
    return;
  }

  switch (section) {
    case E::kHeader:
      if (depth == 3) {
        StartHeaderItem(element, local_name, a);
      } else if (element == E::kProfile && parent == E::kProfiles) {
        header.profiles.push_back({std::string(a.Text("ID")), std::string(a.Text("Alias")),
                                   std::string(a.Text("Description")), Line()});
      }
      return;
    case E::kStreamNetwork:
      if (depth == 3 && element == E::kEndPoint) {
        EndPoint end_point;
        end_point.line = Line();
        end_point.point = {a.Value("X"), a.Value("Y"), a.Value("Z"), {}, end_point.line};
        end_point.id = a.Text("ID");
        sink.OnEndPoint(end_point);
      } else if (depth == 3 && element == E::kReach) {
        reach = Reach();
        reach.line = Line();
      } else if (depth == 4 && parent == E::kReach) {
        switch (element) {
          case E::kStreamID:
            CollectText(reach.stream);
            break;
          case E::kReachID:
            CollectText(reach.reach);
            break;
          case E::kFromPoint:
            CollectText(reach.from_point);
            break;
          case E::kToPoint:
            CollectText(reach.to_point);
            break;
          case E::kCenterLine:
            if (++reach.center_lines == 1) StartList(reach.center_line, PointForm::kXYZStation);
            break;
          default:
            break;
        }
      }
      return;
    case E::kCrossSections:
      if (depth == 3 && element == E::kCrossSection) {
        cross_section.Clear();
        cross_section.line = Line();
        velocity_profile.clear();
      } else if (depth >= 4) {
        StartCrossSectionItem(element, parent, a);
      }
      return;
    case E::kBoundaries:
      if (depth == 3 && element == E::kProfileLimits) {
        limits = ProfileLimits();
        limits.line = Line();
      } else if (element == E::kProfile && parent == E::kProfileLimits) {
        if (limits.profile.line == 0) {
          limits.profile = {std::string(a.Text("ID")), std::string(a.Text("Alias")),
                            std::string(a.Text("Description")), Line()};
        }
      } else if (element == E::kPolygon &&
                 (parent == E::kProfileLimits || parent == E::kPolygons)) {
        StartList(limits.polygons.emplace_back(), PointForm::kXY);
      }
      return;
    case E::kLevees:
      if (depth == 3 && element == E::kLevee) {
        levee = Levee();
        levee.line = Line();
      } else if (depth == 4 && parent == E::kLevee) {
        if (element == E::kLeveeID) CollectText(levee.levee_id);
        if (element == E::kSurfaceLine && levee.surface_line.empty()) {
          StartList(levee.surface_line, PointForm::kXYZ);
        }
      }
      return;
    case E::kIneffectiveAreas:
      if (depth == 3 && element == E::kIneffectiveArea) {
        area = IneffectiveArea();
        area.line = Line();
      } else if (depth == 4 && parent == E::kIneffectiveArea) {
        if (element == E::kIneffectiveID) CollectText(area.area_id);
        if (element == E::kPolygon && area.polygon.empty()) StartList(area.polygon, PointForm::kXY);
      }
      return;
    case E::kStorageAreas:
      if (depth == 3) {
        static constexpr struct {
          E element;
          StorageBlock::Kind kind;
          PointForm form;
        } kBlocks[] = {
            {E::kPolygon, StorageBlock::Kind::kPolygon, PointForm::kXY},
            {E::kElevationVolume, StorageBlock::Kind::kElevationVolume,
             PointForm::kElevationVolume},
            {E::kTerrain, StorageBlock::Kind::kTerrain, PointForm::kXYZ},
        };
        for (const auto& entry : kBlocks) {
          if (entry.element != element) continue;
          block.kind = entry.kind;
          block.points.clear();
          block.line = Line();
          StartList(block.points, entry.form);
        }
      }
      return;
    default:
      return;
  }
}

void Riz2aroReader::State::EndElement() {
  const size_t depth = path.size();
  const E element = path.back();
  const E section = depth >= 2 ? path[1] : E::kOther;
  path.pop_back();
  open_tags.pop_back();
  if (text && depth == text_depth) text = nullptr;
  // A list ends with the element that opened it (points sit at most two
  // levels below it: list, Part, Point).
  switch (element) {
    case E::kCenterLine:
    case E::kCutLine:
    case E::kSurfaceLine:
    case E::kWaterSurfaceExtent:
    case E::kPolygon:
    case E::kElevationVolume:
    case E::kTerrain:
      list = nullptr;
      break;
    default:
      break;
  }
  if (depth == 1) {
    root_closed = true;
    return;
  }
  if (depth == 2) {
    if (element == E::kHeader) sink.OnHeader(header);
    return;
  }
  if (depth != 3) return;
  switch (section) {
    case E::kStreamNetwork:
      if (element == E::kReach) sink.OnReach(reach);
      return;
    case E::kCrossSections:
      if (element == E::kCrossSection) {
        cross_section.station = DocumentNumber(cross_section.station_text);
        sink.OnCrossSection(cross_section);
      }
      return;
    case E::kBoundaries:
      if (element == E::kProfileLimits) sink.OnProfileLimits(limits);
      return;
    case E::kLevees:
      if (element == E::kLevee) sink.OnLevee(levee);
      return;
    case E::kIneffectiveAreas:
      if (element == E::kIneffectiveArea) sink.OnIneffectiveArea(area);
      return;
    case E::kStorageAreas:
      if (element == E::kPolygon || element == E::kElevationVolume || element == E::kTerrain) {
        sink.OnStorageBlock(block);
      }
      return;
    default:
      return;
  }
}

namespace {

using State = Riz2aroReader::State;

State& StateOf(void* context) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  return *static_cast<State*>(parser->_private);
}

// Exceptions must not cross libxml2's C frames: each callback keeps the first
// one and stops the parser; Push rethrows it.
template <typename Body>
void Guarded(void* context, Body body) {
  State& state = StateOf(context);
  if (state.failure || !state.error_message.empty()) return;
  try {
    body(state);
  } catch (...) {
    state.failure = std::current_exception();
    xmlStopParser(state.parser);
  }
}

void OnStartElement(void* context, const xmlChar* local_name, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int attribute_count, int, const xmlChar** attributes) {
  Guarded(context, [&](State& state) {
    state.StartElement(reinterpret_cast<const char*>(local_name),
                       Attributes(attribute_count, attributes));
  });
}

void OnEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  Guarded(context, [](State& state) { state.EndElement(); });
}

void OnCharacters(void* context, const xmlChar* characters, int length) {
  State& state = StateOf(context);
  if (state.text) state.text->append(reinterpret_cast<const char*>(characters), length);
}

void OnEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* public_id,
                  const xmlChar* system_id, xmlChar* content) {
  State& state = StateOf(context);
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
    xmlSAX2EntityDecl(context, name, type, public_id, system_id, content);
    return;
  }
  state.Fail(std::string("the document declares the external entity '") +
                 reinterpret_cast<const char*>(name) + "'; external entities are refused",
             state.Line());
}

// The external DTD subset is never loaded.
void OnExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

void OnError(void* context, xmlErrorPtr error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  State& state = StateOf(context);
  std::string message = error->message ? error->message : "malformed document";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  long line = error->line;
  if (state.line_map) line = state.line_map(line);
  // libxml2 calls text without any element an empty document.
  if (error->code == XML_ERR_DOCUMENT_EMPTY && state.any_content) {
    state.Fail("not an XML document: it holds no element", line);
    return;
  }
  state.Fail("malformed document: " + message, line);
}

}  // namespace

Riz2aroReader::Riz2aroReader(std::string name, RiverModelSink& sink, LineMap line_map)
    : state_(std::make_unique<State>(std::move(name), sink, std::move(line_map))) {
  SetUpLibxml2();
  xmlSAXHandler& sax = state_->sax;
  xmlSAXVersion(&sax, 2);
  sax.startElementNs = OnStartElement;
  sax.endElementNs = OnEndElement;
  sax.characters = OnCharacters;
  sax.ignorableWhitespace = OnCharacters;
  sax.cdataBlock = OnCharacters;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  sax.reference = nullptr;
  sax.entityDecl = OnEntityDecl;
  sax.externalSubset = OnExternalSubset;
  sax.resolveEntity = OnResolveEntity;
  sax.serror = OnError;
  sax.warning = nullptr;
  sax.error = nullptr;
  sax.fatalError = nullptr;
  state_->parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, state_->name.c_str());
  if (state_->parser == nullptr) throw std::bad_alloc();
  state_->parser->_private = state_.get();
  xmlCtxtUseOptions(state_->parser, kParseOptions);
}

Riz2aroReader::~Riz2aroReader() {
  if (state_->parser->myDoc) xmlFreeDoc(state_->parser->myDoc);
  state_->parser->myDoc = nullptr;
  xmlFreeParserCtxt(state_->parser);
}

void Riz2aroReader::Check() {
  State& state = *state_;
  if (state.failure) std::rethrow_exception(state.failure);
  if (!state.error_message.empty())
    throw MapError(state.name, state.error_line, state.error_message);
}

void Riz2aroReader::Push(std::string_view bytes) {
  Check();
  if (!state_->any_content) {
    state_->any_content = bytes.find_first_not_of(" \t\r\n") != std::string_view::npos;
  }
  // Pieces larger than an int can say are pushed in parts.
  while (!bytes.empty()) {
    size_t size = std::min<size_t>(bytes.size(), 1 << 30);
    xmlParseChunk(state_->parser, bytes.data(), static_cast<int>(size), 0);
    Check();
    bytes.remove_prefix(size);
  }
}

void Riz2aroReader::Finish() {
  State& state = *state_;
  Check();
  // What is open now: the end of the input may yet give libxml2 a start tag
  // cut in its middle ("<W"), which is not an element the document opened.
  const auto open_before_end = state.open_tags;
  xmlParseChunk(state.parser, nullptr, 0, 1);
  if (state.failure) std::rethrow_exception(state.failure);
  if (!state.root_seen && !state.any_content)
    throw MapError(state.name, 0, "the document is empty");
  if (!state.root_seen) Check();
  if (state.root_seen && !state.open_tags.empty()) {
    // libxml2 would say "Extra content" or "Premature end": say what happened.
    const auto& [tag, line] =
        open_before_end.empty() ? state.open_tags.back() : open_before_end.back();
    throw MapError(state.name, state.Line(),
                   "the document ends inside <" + tag + ">, opened on line " +
                       std::to_string(line) +
                       ": it was cut short (a failed conversion leaves such a document)");
  }
  Check();
  if (state.sections == 0) {
    throw MapError(state.name, 0,
                   "holds no section: no header, stream network, cross sections, bounds, "
                   "levees, ineffective areas or storage areas");
  }
}

void Riz2aroReader::ReadFile(const std::string& path, RiverModelSink& sink) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw RunTimeError::FromOpenErrno(errno, path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    throw RunTimeError::BadFileName(path, "is a folder");
  }
  Riz2aroReader reader(path, sink);
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw RunTimeError::DeviceIOError(path, std::strerror(errno));
    }
    if (got == 0) break;
    reader.Push(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  reader.Finish();
}
