/*
 * Keeps the pairs in a vector and maps each key and item to a vector position, so look-ups need no
 * scan.
 */
#include "converter/OrderedDictionary.h"

bool OrderedDictionary::Add(std::string key, std::string item) {
  if (key_index_.count(key)) return false;
  key_index_.emplace(key, entries_.size());
  // try_emplace keeps a position already held: after (a, x) and (b, x), x still gives 0.
  first_item_index_.try_emplace(item, entries_.size());
  entries_.emplace_back(std::move(key), std::move(item));
  return true;
}

void OrderedDictionary::RemoveAll() {
  entries_.clear();
  key_index_.clear();
  first_item_index_.clear();
}

bool OrderedDictionary::Exists(std::string_view key) const {
  return key_index_.find(key) != key_index_.end();
}

long OrderedDictionary::FirstIndexOfItem(std::string_view item) const {
  auto it = first_item_index_.find(item);
  return it == first_item_index_.end() ? -1 : static_cast<long>(it->second);
}
