#include "mapping/input/Riz2aroReader.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "mapping/core/MapError.h"
#include "mapping/input/EntityBudget.h"
#include "mapping/input/private/DocumentSection.h"

namespace {

// Internal entities are expanded, so values arrive decoded; nothing is read
// over the network; CDATA arrives as text. XML_PARSE_HUGE stays off.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOCDATA;

template <typename Reader>
std::unique_ptr<DocumentSection> Make(ReaderCursor& cursor, RiverModelSink& sink) {
  return std::make_unique<Reader>(cursor, sink);
}

// The section elements, children of the root, and their readers.
constexpr struct {
  std::string_view element;
  Section section;
  std::unique_ptr<DocumentSection> (*make)(ReaderCursor&, RiverModelSink&);
} kSections[] = {
    {"Header", Section::kHeader, &Make<HeaderSection>},
    {"StreamNetwork", Section::kStreamNetwork, &Make<StreamNetworkSection>},
    {"CrossSections", Section::kCrossSections, &Make<CrossSectionSection>},
    {"Boundaries", Section::kBoundaries, &Make<BoundsSection>},
    {"Levees", Section::kLevees, &Make<LeveesSection>},
    {"IneffectiveAreas", Section::kIneffectiveAreas, &Make<IneffectiveAreasSection>},
    {"StorageAreas", Section::kStorageAreas, &Make<StorageAreasSection>},
};
constexpr size_t kSectionCount = std::size(kSections);

// A list of points ends with the end of any element that opens lists (points
// sit at most two levels below it: list, Part, Point).
bool EndsList(std::string_view element) {
  static constexpr std::string_view kListElements[] = {
      "CenterLine", "CutLine",         "SurfaceLine", "WaterSurfaceExtent",
      "Polygon",    "ElevationVolume", "Terrain"};
  for (std::string_view list : kListElements) {
    if (list == element) return true;
  }
  return false;
}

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

bool Attributes::Get(std::string_view name, std::string_view& value) const {
  for (int i = 0; i < count_; ++i) {
    const Pointer* a = values_ + 5 * i;
    if (name == reinterpret_cast<const char*>(a[0])) {
      value =
          std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
      return true;
    }
  }
  return false;
}

// The parser's state: where it is in the document, the first failure, and
// the section readers, which keep their records between elements.
struct Riz2aroParserState final : ReaderCursor {
  std::string name;
  RiverModelSink& sink;
  Riz2aroReader::LineMap line_map;
  xmlSAXHandler sax{};
  xmlParserCtxtPtr parser = nullptr;

  // The first failure: an exception of a callback (the sink's, say) or the
  // parser's first error.
  std::exception_ptr failure;
  std::string error_message;
  long error_line = 0;

  std::vector<std::pair<std::string, long>> open_tags;  // names and lines, the root first
  bool any_content = false;                             // a byte other than white space was pushed
  unsigned long bytes_pushed = 0;
  EntityBudget entity_budget;
  bool root_seen = false;
  bool root_closed = false;
  int sections = 0;
  std::array<std::unique_ptr<DocumentSection>, kSectionCount> readers;
  DocumentSection* section = nullptr;  // the reader of the section element open

  // Where character data goes, and the depth of the element it belongs to.
  std::string* text = nullptr;
  size_t text_depth = 0;
  // The length of the text since the last tag, collected or not.
  size_t text_run = 0;
  // Where the Point elements of the current list go.
  std::vector<Vertex>* list = nullptr;
  PointForm list_form = PointForm::kXY;
  Riz2aroReader::FarCoordinates far;

  Riz2aroParserState(std::string name_in, RiverModelSink& sink_in, Riz2aroReader::LineMap map)
      : name(std::move(name_in)), sink(sink_in), line_map(std::move(map)) {
    for (size_t i = 0; i < kSectionCount; ++i) readers[i] = kSections[i].make(*this, sink);
  }

  long Line() const override {
    long line = parser && parser->input ? parser->input->line : 0;
    return line_map ? line_map(line) : line;
  }

  void CollectText(std::string& target) override {
    target.clear();
    text = &target;
    text_depth = open_tags.size();
  }

  void StartList(std::vector<Vertex>& points, PointForm form) override {
    list = &points;
    list_form = form;
  }

  void CheckCoordinates(const Vertex& point) override {
    for (const Number& value : {point.x, point.y, point.z}) {
      if (!value || std::abs(*value) <= Riz2aroReader::kFarCoordinate) continue;
      if (far.count++ == 0) far.first_line = point.line;
    }
  }

  void Fail(const std::string& message, long line) {
    if (error_message.empty() && !failure) {
      error_message = message;
      error_line = line;
    }
    xmlStopParser(parser);
  }

  void StartElement(std::string_view local_name, const Attributes& attributes);
  void StartSection(std::string_view local_name);
  void EndElement();
  void AddPoint(const Attributes& attributes);
};

void Riz2aroParserState::AddPoint(const Attributes& attributes) {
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
  CheckCoordinates(vertex);
}

void Riz2aroParserState::StartElement(std::string_view local_name, const Attributes& a) {
  open_tags.emplace_back(local_name, Line());
  const size_t depth = open_tags.size();  // of this element, the root being 1
  if (depth == 1) {
    if (local_name != "RIZ2ARO") {
      Fail("not a RIZ2ARO document: its root element is <" + std::string(local_name) + ">", Line());
      return;
    }
    root_seen = true;
  } else if (depth == 2) {
    StartSection(local_name);
  } else if (local_name == "Point") {
    // Points go to the current list, wherever the list put them.
    if (list) AddPoint(a);
  } else if (section) {
    section->StartElement({local_name, open_tags[depth - 2].first, depth - 2, a});
  }
}

void Riz2aroParserState::StartSection(std::string_view local_name) {
  section = nullptr;
  for (size_t i = 0; i < kSectionCount; ++i) {
    if (kSections[i].element != local_name) continue;
    ++sections;
    section = readers[i].get();
    section->Begin();
    sink.OnSection(kSections[i].section, Line());
  }
}

void Riz2aroParserState::EndElement() {
  const size_t depth = open_tags.size();
  const std::string element = std::move(open_tags.back().first);
  open_tags.pop_back();
  if (text && depth == text_depth) text = nullptr;
  if (EndsList(element)) list = nullptr;
  if (depth == 1) {
    root_closed = true;
  } else if (depth == 2) {
    DocumentSection* ended = std::exchange(section, nullptr);
    if (ended) ended->End();
  } else if (depth == 3 && section) {
    section->EndChild(element);
  }
}

namespace {

using State = Riz2aroParserState;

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
    state.text_run = 0;
    state.StartElement(reinterpret_cast<const char*>(local_name),
                       Attributes(attribute_count, attributes));
  });
}

void OnEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  Guarded(context, [](State& state) {
    state.text_run = 0;
    state.EndElement();
  });
}

// libxml2 hands a long text over in pieces, without a limit of its own.
void OnCharacters(void* context, const xmlChar* characters, int length) {
  State& state = StateOf(context);
  if (state.failure || !state.error_message.empty()) return;
  state.text_run += static_cast<size_t>(length);
  if (state.text_run > Riz2aroReader::kMaxTextBytes && !state.open_tags.empty()) {
    const auto& [element, line] = state.open_tags.back();
    state.Fail("the text in <" + element + ">, opened on this line, is longer than " +
                   Riz2aroReader::kMaxTextSize + ": no value of a RIZ2ARO document is that long",
               line);
    return;
  }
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

// Each reference the document itself makes to an internal entity is charged
// to the budget; the references inside an entity are in its charge already
// (libxml2 looks them up in a parser of their own, or one level deeper).
xmlEntityPtr OnGetEntity(void* context, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  State& state = StateOf(context);
  if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY || parser != state.parser ||
      parser->depth != 0 || parser->instate == XML_PARSER_ENTITY_VALUE) {
    return entity;
  }
  const std::string refusal = state.entity_budget.Charge(entity, parser->myDoc, state.bytes_pushed);
  if (refusal.empty()) return entity;
  state.Fail("the entity '" + std::string(reinterpret_cast<const char*>(name)) +
                 "' is refused: " + refusal,
             state.Line());
  return nullptr;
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
  sax.getEntity = OnGetEntity;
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
    state_->bytes_pushed += size;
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

const Riz2aroReader::FarCoordinates& Riz2aroReader::Far() const { return state_->far; }
