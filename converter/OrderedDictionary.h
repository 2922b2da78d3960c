// A string-keyed dictionary of texts that keeps insertion order and lists its
// keys and items by position (0 first). Keys are unique; items need not be.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class OrderedDictionary {
 public:
  // Adds the pair; returns false (and changes nothing) when the key exists.
  bool Add(std::string key, std::string item);
  void RemoveAll();

  size_t Count() const { return entries_.size(); }
  const std::string& Key(size_t index) const { return entries_[index].first; }
  const std::string& Item(size_t index) const { return entries_[index].second; }
  bool Exists(std::string_view key) const;

  // Position of the first entry whose item equals `item` exactly, or -1.
  long FirstIndexOfItem(std::string_view item) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> key_index_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> first_item_index_;
};
