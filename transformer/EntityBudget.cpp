#include "transformer/EntityBudget.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <utility>

namespace {

thread_local EntityBudget* current_budget = nullptr;

unsigned long SaturatedAdd(unsigned long a, unsigned long b) {
  return b > ULONG_MAX - a ? ULONG_MAX : a + b;
}

}  // namespace

EntityBudget::EntityBudget(xmlParserCtxtPtr parser, std::string name, const size_t* bytes_read)
    : parser_(parser),
      name_(std::move(name)),
      bytes_read_(bytes_read),
      previous_get_entity_(parser->sax->getEntity),
      previous_start_element_(parser->sax->startElementNs),
      previous_(current_budget) {
  parser->sax->getEntity = &EntityBudget::GetEntity;
  parser->sax->startElementNs = &EntityBudget::StartElement;
  current_budget = this;
}

EntityBudget::~EntityBudget() {
  parser_->sax->getEntity = previous_get_entity_;
  parser_->sax->startElementNs = previous_start_element_;
  current_budget = previous_;
}

xmlEntityPtr EntityBudget::GetEntity(void* context, const xmlChar* name) {
  EntityBudget* budget = current_budget;
  getEntitySAXFunc lookup = xmlSAX2GetEntity;
  if (budget != nullptr && budget->previous_get_entity_ != nullptr) {
    lookup = budget->previous_get_entity_;
  }
  xmlEntityPtr entity = lookup(context, name);
  // Only the references of the document itself are charged, each with all it
  // expands to: libxml2 looks up the entities inside an entity again (in its
  // own parser, or one level deeper), and those are in the charge already.
  // The value of an entity declaration is only checked, not expanded.
  if (budget == nullptr || context != budget->parser_ || budget->parser_->depth != 0 ||
      budget->parser_->instate == XML_PARSER_ENTITY_VALUE || entity == nullptr ||
      entity->etype != XML_INTERNAL_GENERAL_ENTITY) {
    return entity;
  }
  budget->spent_ = SaturatedAdd(budget->spent_, budget->Cost(entity, 0));
  if (budget->too_deep_) {
    budget->Refuse("entity '" + std::string(reinterpret_cast<const char*>(name)) + "'",
                   "entities nested more than " + std::to_string(kMaxNesting) + " deep");
    return nullptr;
  }
  if (budget->OverBudget()) {
    budget->Refuse("entity '" + std::string(reinterpret_cast<const char*>(name)) + "'",
                   "the entities expand to more than " + std::to_string(kMaxAmplification) +
                       " times the text read (beyond " + std::to_string(kAllowedExpansion) +
                       " bytes)");
    return nullptr;
  }
  return entity;
}

unsigned long EntityBudget::Cost(xmlEntityPtr entity, int depth) {
  auto known = costs_.find(entity);
  if (known != costs_.end()) return known->second;
  if (depth > kMaxNesting) {
    too_deep_ = true;
    return ULONG_MAX;
  }
  // Marked while its content is walked: an entity that refers to itself is
  // a loop, which libxml2 reports.
  costs_.emplace(entity, 0);
  const char* text = reinterpret_cast<const char*>(entity->content);
  unsigned long cost = SaturatedAdd(kReferenceCost, entity->length > 0 ? entity->length : 0);
  for (const char* at = text != nullptr ? std::strchr(text, '&') : nullptr; at != nullptr;
       at = std::strchr(at + 1, '&')) {
    if (at[1] == '#') continue;  // a character reference: its text is counted
    const char* end = std::strchr(at + 1, ';');
    if (end == nullptr) break;
    const std::string inner(at + 1, end);
    xmlEntityPtr nested = xmlGetDocEntity(parser_->myDoc, BAD_CAST inner.c_str());
    if (nested != nullptr && nested->etype == XML_INTERNAL_GENERAL_ENTITY) {
      cost = SaturatedAdd(cost, Cost(nested, depth + 1));
    }
  }
  // A cost cut short by too deep a nesting is not remembered as the entity's.
  if (!too_deep_) costs_[entity] = cost;
  return cost;
}

void EntityBudget::StartElement(void* context, const xmlChar* localname, const xmlChar* prefix,
                                const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                                int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
  EntityBudget* budget = current_budget;
  if (budget != nullptr && context == budget->parser_ && nb_defaulted > 0) {
    // Default attributes of the DTD are copied into every element that lacks
    // them: a short element can carry a long value (from an entity) many times.
    const xmlChar** defaulted = attributes + 5 * (nb_attributes - nb_defaulted);
    for (int i = 0; i < nb_defaulted; ++i, defaulted += 5) {
      const unsigned long length = static_cast<unsigned long>(defaulted[4] - defaulted[3]);
      budget->spent_ = SaturatedAdd(budget->spent_, SaturatedAdd(kReferenceCost, length));
    }
    if (budget->OverBudget()) {
      budget->Refuse("attribute '" + std::string(reinterpret_cast<const char*>(defaulted[-5])) +
                         "' of element '" + reinterpret_cast<const char*>(localname) + "'",
                     "its default values expand to more than " + std::to_string(kMaxAmplification) +
                         " times the text read (beyond " + std::to_string(kAllowedExpansion) +
                         " bytes)");
      return;
    }
  }
  startElementNsSAX2Func next =
      budget != nullptr ? budget->previous_start_element_ : xmlSAX2StartElementNs;
  if (next != nullptr) {
    next(context, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
         attributes);
  }
}

bool EntityBudget::OverBudget() const {
  return spent_ > kAllowedExpansion && spent_ / kMaxAmplification > *bytes_read_;
}

void EntityBudget::Refuse(const std::string& what, const std::string& why) {
  if (refusal_.empty()) {
    const int line = parser_->input != nullptr ? parser_->input->line : 0;
    refusal_ = name_ + " line " + std::to_string(line) + ": " + what + " refused: " + why;
  }
  // Stopped, the parser reports nothing more and expands nothing.
  parser_->wellFormed = 0;
  xmlStopParser(parser_);
}
