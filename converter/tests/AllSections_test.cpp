// Many sections of every kind, in any order, through real files: the
// document must come out well-formed, with one element per section.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <random>
#include <string>
#include <vector>

#include "converter/tests/ConverterTestAccess.h"

namespace {

// One section as input text together with what it should add to the document. A sample must be
// complete, from its start line to its end, because samples are joined without anything between
// them.
struct SectionSample {
  const char* element;  // nullptr: the section writes nothing
  const char* input;
  int points;  // Point elements it writes
};

// Values carry "&", "<", ">" and '"' so that escaping is exercised too.
const SectionSample kSamples[] = {
    {"StreamNetwork",
     "BEGIN STREAM NETWORK:\r\n  ENDPOINT: 1, 2, 0, A&1\r\n  REACH:\r\n    STREAM ID: <North>\r\n"
     "    REACH ID: \"Upper\"\r\n    CENTERLINE:\r\n      1, 2, 0, 90\r\n      3, 4, 0, 0\r\n"
     "    FROM POINT: 1\r\n  END:\r\n  REACH: 3\r\n  END:\r\nEND STREAM NETWORK:\r\n",
     2},
    {"Boundaries",
     "BEGIN BOUNDS:\r\n  PROFILE LIMITS:\r\n    PROFILE ID: PF 1\r\n    POLYGON:\r\n"
     "      1, 2\r\n      3, 4\r\n  END:\r\n  PROFILE LIMITS:\r\n    POLYGON:\r\n      5, 6\r\n"
     "  END:\r\nEND BOUNDS:\r\n",
     3},
    {nullptr, "BEGIN BRIDGES:\r\n  BRIDGE: 1\r\n    10, 20\r\n  END:\r\n", 0},
    {"Levees",
     "BEGIN LEVEES:\r\n  LEVEE ID: L<1>\r\n  SURFACE LINE:\r\n    1, 2, 3\r\n    4, 5, 6\r\n"
     "  END:\r\n  SURFACE LINE:\r\n  END:\r\nEND LEVEES\r\n",
     2},
    {"IneffectiveAreas",
     "BEGIN INEFFECTIVE AREAS:\r\n  INEFFECTIVE ID: 4 & 5\r\n  POLYGON:\r\n    1, 2\r\n"
     "    3, \"4\"\r\n  END:\r\nEND INEFFECTIVE AREAS:\r\n",
     2},
    {"StorageAreas",
     "BEGIN STORAGE AREAS:\r\n\r\n  SA ID: 1\r\n  POLYGON:\r\n    1, 2\r\n  END:\r\n\r\n"
     "  ELEVATION VOLUME:\r\n    101.5, 0\r\n  END:\r\n  TERRAIN:\r\n    1, 2, <3>\r\n  END:\r\n"
     "END STORAGE AREAS:\r\n",
     3},
};

// Walks the tree depth first and adds to `points`, which the caller sets to zero. The name has to
// match in full, so the EndPoint element of a stream network is not counted; that is why its
// sample expects 2 and not 3.
void CountPoints(xmlNode* node, int& points) {
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcmp(child->name, BAD_CAST "Point") == 0) ++points;
    CountPoints(child, points);
  }
}

// Input and expectations grow from the same draws, so the test holds for whatever order comes out.
TEST(AllSections, ManySectionsInAnyOrderConvertInOnePass) {
  // The fixed seed makes a failure repeatable with the same standard library; the distribution's
  // mapping may differ between libraries.
  std::mt19937 random(20240611);
  // Both bounds are inclusive, hence the size less one: six samples give the indexes 0 to 5.
  std::uniform_int_distribution<size_t> pick(0, std::size(kSamples) - 1);
  std::string input = "Some words before any section\r\n";
  std::vector<std::string> expected_elements;
  int expected_points = 0;
  for (int i = 0; i < 3000; ++i) {
    const SectionSample& sample = kSamples[pick(random)];
    input += sample.input;
    // The bridges sample has no element name and adds nothing to the expected list.
    if (sample.element) expected_elements.push_back(sample.element);
    expected_points += sample.points;
  }

  std::string dir = MakeTempFolder("all");
  WriteFileBytes(dir + "/many.sdf", input);
  clsConvertRASOutputToXML converter;
  // No sample is a header, so the profile named in the bounds sample is registered by hand. The
  // conversion does not clear the registry.
  ConverterTestAccess::Register(converter, "PF 1");
  converter.ConvertToXMLFormat(dir + "/many.sdf", dir + "/many.xml");

  // Without a recovery option the parser returns null for malformed text, which makes this the
  // check of well-formedness.
  xmlDocPtr doc = xmlReadFile((dir + "/many.xml").c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr) << "the document is not well-formed";
  xmlNode* root = xmlDocGetRootElement(doc);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "RIZ2ARO");
  std::vector<std::string> elements;
  // Looks at direct children of the root only, one per section; text nodes between them are passed
  // over.
  for (xmlNode* child = root->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE)
      elements.emplace_back(reinterpret_cast<const char*>(child->name));
  }
  int points = 0;
  CountPoints(root, points);
  // The names were copied into strings, so the document can be freed before they are compared.
  xmlFreeDoc(doc);
  EXPECT_EQ(elements, expected_elements);
  EXPECT_EQ(points, expected_points);
}

}  // namespace
