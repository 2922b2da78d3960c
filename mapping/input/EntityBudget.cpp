#include "mapping/input/EntityBudget.h"

#include <libxml/entities.h>

#include <climits>
#include <cstring>

namespace {

unsigned long SaturatedSum(unsigned long a, unsigned long b) {
  return b > ULONG_MAX - a ? ULONG_MAX : a + b;
}

}  // namespace

std::string EntityBudget::Charge(xmlEntityPtr entity, xmlDocPtr doc, unsigned long bytes_read) {
  spent_ = SaturatedSum(spent_, Cost(entity, doc, 0));
  if (too_deep_) {
    return "its entities are nested more than " + std::to_string(kMaxNesting) + " deep";
  }
  if (spent_ > kAllowedExpansion && spent_ / kMaxAmplification > bytes_read) {
    return "its entities expand to more than " + std::to_string(kMaxAmplification) +
           " times the document's size (past " + std::to_string(kAllowedExpansion) + " bytes)";
  }
  return "";
}

unsigned long EntityBudget::Cost(xmlEntityPtr entity, xmlDocPtr doc, int depth) {
  if (auto known = costs_.find(entity); known != costs_.end()) return known->second;
  if (depth > kMaxNesting) {
    too_deep_ = true;
    return ULONG_MAX;
  }
  // Zero while its content is walked: an entity that refers to itself is a
  // loop, which libxml2 refuses on its own.
  costs_.emplace(entity, 0);
  unsigned long cost = SaturatedSum(kReferenceCost, entity->length > 0 ? entity->length : 0);
  const char* content = reinterpret_cast<const char*>(entity->content);
  for (const char* at = content ? std::strchr(content, '&') : nullptr; at != nullptr;
       at = std::strchr(at + 1, '&')) {
    if (at[1] == '#') continue;  // a character reference, counted in the length
    const char* end = std::strchr(at + 1, ';');
    if (end == nullptr) break;
    const std::string name(at + 1, end);
    xmlEntityPtr nested = xmlGetDocEntity(doc, reinterpret_cast<const xmlChar*>(name.c_str()));
    if (nested != nullptr && nested->etype == XML_INTERNAL_GENERAL_ENTITY) {
      cost = SaturatedSum(cost, Cost(nested, doc, depth + 1));
    }
  }
  costs_[entity] = cost;
  return cost;
}
