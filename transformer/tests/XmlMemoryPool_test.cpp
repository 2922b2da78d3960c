#include "transformer/app/XmlMemoryPool.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool Filled(const void* block, size_t size, unsigned char byte) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != byte) return false;
  }
  return true;
}

// Every size up to past the largest pooled block, each block filled with its
// own byte, all live at once; then grown (out of the pool for the large ones)
// with their bytes kept.
TEST(XmlMemoryPool, BlocksOfEverySizeKeepTheirBytes) {
  if (!XmlMemoryPool::kAvailable) GTEST_SKIP() << "a build without the pool";
  ASSERT_TRUE(XmlMemoryPool::Install());
  constexpr size_t kSizes = XmlMemoryPool::kLargestBlock + 40;
  std::vector<void*> blocks;
  for (size_t size = 0; size <= kSizes; ++size) {
    void* block = XmlMemoryPool::Allocate(size);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(XmlMemoryPool::Holds(block), size <= XmlMemoryPool::kLargestBlock) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << size;
    std::memset(block, static_cast<int>(size % 251), size);
    blocks.push_back(block);
  }
  for (size_t size = 0; size <= kSizes; ++size) {
    ASSERT_TRUE(Filled(blocks[size], size, size % 251)) << size;
    blocks[size] = XmlMemoryPool::Reallocate(blocks[size], size * 3 + 1);
    ASSERT_NE(blocks[size], nullptr) << size;
    ASSERT_TRUE(Filled(blocks[size], size, size % 251)) << size;
  }
  for (void* block : blocks) XmlMemoryPool::Free(block);
  XmlMemoryPool::Free(nullptr);
}

TEST(XmlMemoryPool, BlocksOfTheCLibraryAreFreedAndGrownByIt) {
  if (!XmlMemoryPool::kAvailable) GTEST_SKIP() << "a build without the pool";
  ASSERT_TRUE(XmlMemoryPool::Install());
  void* block = std::malloc(24);
  ASSERT_FALSE(XmlMemoryPool::Holds(block));
  std::memcpy(block, "taken before the pool", 22);
  block = XmlMemoryPool::Reallocate(block, 4000);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(static_cast<char*>(block), "taken before the pool");
  XmlMemoryPool::Free(block);

  char* copy = XmlMemoryPool::Duplicate("a short text");
  EXPECT_TRUE(XmlMemoryPool::Holds(copy));
  EXPECT_STREQ(copy, "a short text");
  XmlMemoryPool::Free(copy);
}

// libxml2 on the pool: a document built, written and freed twice (the second
// time from the blocks the first one freed) reads as it was written.
TEST(XmlMemoryPool, DocumentsBuiltOnThePoolRoundTrip) {
  if (!XmlMemoryPool::kAvailable) GTEST_SKIP() << "a build without the pool";
  ASSERT_TRUE(XmlMemoryPool::Install());
  std::string text = "<?xml version=\"1.0\"?>\n<a>";
  for (int i = 0; i < 2000; ++i) {
    text += "<p n=\"" + std::to_string(i) + "\" name=\"a value longer than sixteen bytes\">x" +
            std::to_string(i) + "</p>";
  }
  text += "</a>\n";
  for (int round = 0; round < 2; ++round) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "pool.xml", nullptr,
                                  XML_PARSE_COMPACT | XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(XmlMemoryPool::Holds(xmlDocGetRootElement(doc)));
    xmlChar* written = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &written, &size);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(written), static_cast<size_t>(size)), text);
    xmlFree(written);
    xmlFreeDoc(doc);
  }
}

}  // namespace
