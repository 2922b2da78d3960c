// Files for the transformer's tests: a fresh temporary folder per test, made
// the current folder, and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

void WriteFile(const std::string& name, const std::string& bytes);
std::string ReadFile(const std::string& name);

// Runs each test in a new empty folder, made the current folder, with the
// program name fixed to "Quillmere".
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path folder_;

 private:
  std::filesystem::path old_;
};

// A stylesheet that writes the text of every element `item` of the source,
// one per line (method text).
extern const char kTextStylesheet[];
// A stylesheet that copies the source's root element as <copy>...</copy>.
extern const char kDocumentStylesheet[];
// A source with items "a" and "b".
extern const char kItemsSource[];
