#include "transformer/tests/TestFiles.h"

#include <fstream>
#include <sstream>

#include "common/ProgramName.h"

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void InTempFolder::SetUp() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  folder_ = std::filesystem::temp_directory_path() /
            ("quill_" + std::to_string(::getpid()) + "_" + name);
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  old_ = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  SetProgramName("Quillmere");
}

void InTempFolder::TearDown() {
  std::filesystem::current_path(old_);
  std::filesystem::remove_all(folder_);
  SetProgramName("");
}

const char kTextStylesheet[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:output method=\"text\"/>\n"
    "<xsl:template match=\"/\">"
    "<xsl:for-each select=\"//item\"><xsl:if test=\"position() &gt; 1\">"
    "<xsl:text>&#10;</xsl:text></xsl:if><xsl:value-of select=\".\"/></xsl:for-each>"
    "</xsl:template>\n"
    "</xsl:stylesheet>\n";

const char kDocumentStylesheet[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:template match=\"/*\"><copy><xsl:copy-of select=\"node()\"/></copy></xsl:template>\n"
    "</xsl:stylesheet>\n";

const char kItemsSource[] = "<list>\n  <item>a</item>\n  <item>b</item>\n</list>\n";
