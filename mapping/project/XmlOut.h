// The XML writer of the project's documents: libxml2's text writer, which
// escapes text and attribute values and indents, with the few shapes of
// element a QGIS document is made of. Only mapping/project includes it.
#pragma once

#include <libxml/xmlwriter.h>

#include <cstdio>
#include <new>
#include <string>

#include "mapping/preview/ColourRamps.h"
#include "mapping/project/XmlText.h"

// A number as QGIS reads it back exactly.
inline std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

inline std::string RgbaText(const Rgb& colour, int alpha) {
  return std::to_string(colour.r) + "," + std::to_string(colour.g) + "," +
         std::to_string(colour.b) + "," + std::to_string(alpha);
}

inline std::string HexColour(int red, int green, int blue) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", red & 255, green & 255, blue & 255);
  return text;
}

class XmlOut {
 public:
  XmlOut() : buffer_(xmlBufferCreate()) {
    if (buffer_) writer_ = xmlNewTextWriterMemory(buffer_, 0);
    if (!writer_) throw std::bad_alloc();
    xmlTextWriterSetIndent(writer_, 1);
    xmlTextWriterSetIndentString(writer_, BAD_CAST "  ");
  }
  ~XmlOut() {
    if (writer_) xmlFreeTextWriter(writer_);
    xmlBufferFree(buffer_);
  }
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  void Doctype() {
    Check(xmlTextWriterStartDocument(writer_, nullptr, "UTF-8", nullptr));
    Check(xmlTextWriterWriteDTD(writer_, BAD_CAST "qgis", BAD_CAST "http://mrcc.com/qgis.dtd",
                                BAD_CAST "SYSTEM", nullptr));
  }
  void Start(const char* name) { Check(xmlTextWriterStartElement(writer_, BAD_CAST name)); }
  // Text goes in as XML can hold it (XmlShown): the writer escapes markup,
  // not bytes that no XML document may hold.
  void Attr(const char* name, const std::string& value) {
    Check(xmlTextWriterWriteAttribute(writer_, BAD_CAST name, BAD_CAST XmlShown(value).c_str()));
  }
  void End() { Check(xmlTextWriterEndElement(writer_)); }
  void Element(const char* name, const std::string& text) {
    Check(xmlTextWriterWriteElement(writer_, BAD_CAST name, BAD_CAST XmlShown(text).c_str()));
  }
  void Text(const std::string& text) {
    Check(xmlTextWriterWriteString(writer_, BAD_CAST XmlShown(text).c_str()));
  }
  void Empty(const char* name) {
    Start(name);
    End();
  }
  // A serialised element, written as it is.
  void Raw(const std::string& xml) { Check(xmlTextWriterWriteRaw(writer_, BAD_CAST xml.c_str())); }
  // <Option type="QString" name="NAME" value="VALUE"/>
  void Option(const char* name, const std::string& value) {
    Start("Option");
    Attr("type", "QString");
    Attr("name", name);
    Attr("value", value);
    End();
  }

  std::string Finish() {
    Check(xmlTextWriterEndDocument(writer_));
    xmlFreeTextWriter(writer_);
    writer_ = nullptr;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                       xmlBufferLength(buffer_));
  }

 private:
  // The writer fails only when memory runs out.
  static void Check(int result) {
    if (result < 0) throw std::bad_alloc();
  }

  xmlBufferPtr buffer_ = nullptr;
  xmlTextWriterPtr writer_ = nullptr;
};
