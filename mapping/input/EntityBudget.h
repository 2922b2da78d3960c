// What the internal entities of a document may expand to. libxml2 2.9 checks
// only entity loops and nesting: one entity referenced many times grows a few
// hundred KB of document into gigabytes of text. Later libxml2 releases bound
// that, and so does this budget, with their limits: every reference in the
// document costs all it expands to (nested entities included) plus a fixed
// cost, and past kAllowedExpansion bytes the sum may not exceed
// kMaxAmplification times the bytes of document read.
//
// Internal to mapping/input: Riz2aroReader charges each reference it sees.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <unordered_map>

class EntityBudget {
 public:
  static constexpr unsigned long kAllowedExpansion = 1000000;
  static constexpr unsigned long kMaxAmplification = 5;
  static constexpr unsigned long kReferenceCost = 20;
  static constexpr int kMaxNesting = 40;

  EntityBudget() = default;
  EntityBudget(const EntityBudget&) = delete;
  EntityBudget& operator=(const EntityBudget&) = delete;

  // Charges one reference of `entity` (declared in `doc`) made by the document
  // itself, `bytes_read` bytes of which were read so far. Returns "" while
  // the budget holds, else why it does not (for a message).
  std::string Charge(xmlEntityPtr entity, xmlDocPtr doc, unsigned long bytes_read);

 private:
  // All that `entity` expands to; ULONG_MAX past kMaxNesting.
  unsigned long Cost(xmlEntityPtr entity, xmlDocPtr doc, int depth);

  std::unordered_map<xmlEntityPtr, unsigned long> costs_;
  unsigned long spent_ = 0;
  bool too_deep_ = false;
};
