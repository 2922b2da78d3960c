// The section readers of Riz2aroReader, one per section element of the
// document (docs/riz2aro-format.md), as the converter writes one per section
// of the export. Riz2aroReader runs the parser and hands each section reader
// the elements inside its section; the reader fills its record and gives it
// to the RiverModelSink when the record's element ends.
//
// Internal to mapping/input (private/): only Riz2aroReader and the section
// files include it, as the walls check makes sure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mapping/input/DocumentNumber.h"
#include "mapping/input/RiverModel.h"

// The attributes of a start tag as libxml2's SAX2 hands them: five pointers
// each (local name, prefix, URI, value start, value end).
class Attributes {
 public:
  using Pointer = const unsigned char*;
  Attributes(int count, const Pointer* values) : count_(count), values_(values) {}
  // The value of the attribute `name`, and whether it is there.
  bool Get(std::string_view name, std::string_view& value) const;
  std::string_view Text(std::string_view name) const {
    std::string_view value;
    Get(name, value);
    return value;
  }
  Number Value(std::string_view name) const { return DocumentNumber(Text(name)); }

 private:
  int count_;
  const Pointer* values_;
};

// Which attributes a Point of the current list carries.
enum class PointForm { kXY, kXYZ, kXYZStation, kElevationVolume };

// An element that starts inside a section. `level` is 1 for a child of the
// section element, 2 for a grandchild, ...; `parent` names the enclosing
// element.
struct ElementStart {
  std::string_view name;
  std::string_view parent;
  size_t level;
  const Attributes& attributes;
};

// What the parser offers every section reader: where it is, and where the
// text and the Point elements that follow go. Riz2aroReader implements it.
class ReaderCursor {
 public:
  // The line that messages and records name (the export's, when converted).
  virtual long Line() const = 0;
  // The character data of the element just started goes to `target` (emptied
  // first), up to that element's end.
  virtual void CollectText(std::string& target) = 0;
  // The Point elements that follow go to `points`, read as `form`, up to the
  // end of the list element (see Riz2aroReader.cpp for which elements end one).
  virtual void StartList(std::vector<Vertex>& points, PointForm form) = 0;
  // Notes a point read outside a list (an end point), so that coordinates
  // beyond any map are counted.
  virtual void CheckCoordinates(const Vertex& point) = 0;

 protected:
  ~ReaderCursor() = default;
};

// One section element's reader. The reader keeps its record between calls;
// the cursor and the sink must outlive it.
class DocumentSection {
 public:
  DocumentSection(ReaderCursor& cursor, RiverModelSink& sink) : cursor_(cursor), sink_(sink) {}
  virtual ~DocumentSection() = default;
  DocumentSection(const DocumentSection&) = delete;
  DocumentSection& operator=(const DocumentSection&) = delete;

  // The section element starts (on the cursor's line).
  virtual void Begin() {}
  // An element inside the section starts (Point elements excepted: they go
  // to the cursor's list).
  virtual void StartElement(const ElementStart& element) = 0;
  // A child of the section element (level 1) named `name` ends.
  virtual void EndChild(std::string_view) {}
  // The section element ends.
  virtual void End() {}

 protected:
  ReaderCursor& cursor_;
  RiverModelSink& sink_;
};

// Header: the header record, handed on at the end of the section.
class HeaderSection : public DocumentSection {
 public:
  using DocumentSection::DocumentSection;
  void Begin() override;
  void StartElement(const ElementStart& element) override;
  void End() override;

 private:
  void StartItem(const ElementStart& element);

  Header header_;
};

// StreamNetwork: each EndPoint as it starts, each Reach at its end.
class StreamNetworkSection : public DocumentSection {
 public:
  using DocumentSection::DocumentSection;
  void StartElement(const ElementStart& element) override;
  void EndChild(std::string_view name) override;

 private:
  Reach reach_;
};

// CrossSections: each CrossSection at its end.
class CrossSectionSection : public DocumentSection {
 public:
  using DocumentSection::DocumentSection;
  void StartElement(const ElementStart& element) override;
  void EndChild(std::string_view name) override;

 private:
  // An element right inside CrossSection, and one of its lists' items.
  void StartItem(const ElementStart& element);
  void StartListItem(const ElementStart& element);

  CrossSection cross_section_;
  std::string velocity_profile_;  // of the VelocityValues element open
};

// Boundaries: each ProfileLimits at its end.
class BoundsSection : public DocumentSection {
 public:
  using DocumentSection::DocumentSection;
  void StartElement(const ElementStart& element) override;
  void EndChild(std::string_view name) override;

 private:
  ProfileLimits limits_;
};

// Levees: each Levee at its end.
class LeveesSection : public DocumentSection {
 public:
  using DocumentSection::DocumentSection;
  void StartElement(const ElementStart& element) override;
  void EndChild(std::string_view name) override;

 private:
  Levee levee_;
};

// IneffectiveAreas: each IneffectiveArea at its end.
class IneffectiveAreasSection : public DocumentSection {
 public:
  using DocumentSection::DocumentSection;
  void StartElement(const ElementStart& element) override;
  void EndChild(std::string_view name) override;

 private:
  IneffectiveArea area_;
};

// StorageAreas: each Polygon, ElevationVolume or Terrain block at its end.
class StorageAreasSection : public DocumentSection {
 public:
  using DocumentSection::DocumentSection;
  void StartElement(const ElementStart& element) override;
  void EndChild(std::string_view name) override;

 private:
  StorageBlock block_;
};
