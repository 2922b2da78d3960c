// A bound on the expansion of internal entities while one document is parsed.
//
// Internal entities are expanded (XSLT needs them), and the libxml2 of
// Debian 12 (2.9.14) lets a small document of nested or repeated entities
// grow to gigabytes: its own check sees only some shapes. The budget applies
// the rule of later libxml2 releases to every entity reference of the
// document: each expansion costs the text of the entity and of every entity
// it holds, plus a fixed cost per reference; once the sum passes 1,000,000
// bytes it may not exceed 5 times the bytes read so far. Default attributes
// that the DTD adds to an element are charged the same way. A document over
// the budget is refused with a message naming the entity and the line.
#pragma once

#include <libxml/parser.h>

#include <cstddef>
#include <string>
#include <unordered_map>

class EntityBudget {
 public:
  static constexpr unsigned long kAllowedExpansion = 1000000;  // bytes, always allowed
  static constexpr unsigned long kMaxAmplification = 5;        // times the bytes read
  static constexpr unsigned long kReferenceCost = 20;          // bytes per reference
  static constexpr int kMaxNesting = 40;                       // entities inside entities

  // Watches the entity references of `parser`, which parses `name` and has
  // been given `*bytes_read` bytes of it so far, until the budget ends.
  // `bytes_read` must remain live as long as the budget.
  EntityBudget(xmlParserCtxtPtr parser, std::string name, const size_t* bytes_read);
  EntityBudget(const EntityBudget&) = delete;
  EntityBudget& operator=(const EntityBudget&) = delete;
  ~EntityBudget();

  // Why the parse was stopped ("FILE line N: ..."), or empty.
  const std::string& Refusal() const { return refusal_; }

 private:
  static xmlEntityPtr GetEntity(void* context, const xmlChar* name);
  static void StartElement(void* context, const xmlChar* localname, const xmlChar* prefix,
                           const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                           int nb_attributes, int nb_defaulted, const xmlChar** attributes);
  bool OverBudget() const;
  // The cost of expanding `entity` once, nested entities included (saturated).
  unsigned long Cost(xmlEntityPtr entity, int depth);
  // Stops the parse; `what` is refused ("entity 'a'") because of `why`.
  void Refuse(const std::string& what, const std::string& why);

  xmlParserCtxtPtr parser_;
  std::string name_;
  const size_t* bytes_read_;
  getEntitySAXFunc previous_get_entity_;
  startElementNsSAX2Func previous_start_element_;
  EntityBudget* previous_;
  unsigned long spent_ = 0;
  bool too_deep_ = false;
  std::unordered_map<xmlEntityPtr, unsigned long> costs_;
  std::string refusal_;
};
