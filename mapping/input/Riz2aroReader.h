// Reads a RIZ2ARO document as a stream (see docs/riz2aro-format.md): a
// libxml2 push parser, so the document may come from a file or straight from
// the converter, piece by piece. The model goes to a RiverModelSink one
// reach, cross section, levee, ... at a time; memory does not grow with the
// document. This file runs the parser and hands each section element to its
// reader (DocumentSection.h: one per section, as the converter writes them).
//
// Safe parsing: no network, libxml2's size, depth and entity-amplification
// limits stay on (no XML_PARSE_HUGE), internal entities are expanded within
// the bounds of EntityBudget, and a document that declares an external entity
// is refused; DTDs are never loaded. Memory stays bounded on any document: a
// text is at most kMaxTextBytes long, as the converter bounds the lines of an
// export (libxml2 itself refuses tags, comments and declarations of more than
// 10 MB).
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mapping/input/RiverModel.h"

// The parser's state, in Riz2aroReader.cpp.
struct Riz2aroParserState;

class Riz2aroReader {
 public:
  // Maps a line of the document to the line that messages and the model name:
  // the export file's line when the document is converted on the fly.
  using LineMap = std::function<long(long)>;

  // `name` names the document in messages. `sink` and `line_map` must remain
  // live while the reader is used; without a map, lines are the document's.
  Riz2aroReader(std::string name, RiverModelSink& sink, LineMap line_map = {});
  ~Riz2aroReader();
  Riz2aroReader(const Riz2aroReader&) = delete;
  Riz2aroReader& operator=(const Riz2aroReader&) = delete;

  // The next bytes of the document. Throws MapError ("NAME:LINE: ...") when
  // the document is malformed, is no RIZ2ARO document, declares an external
  // entity or its entities expand beyond EntityBudget, holds a text (between
  // two tags) longer than kMaxTextBytes, and passes on what the sink throws.
  void Push(std::string_view bytes);
  // The end of the document. Throws MapError when it is cut short (no
  // closing </RIZ2ARO>), empty, or holds no section at all.
  void Finish();

  // The longest text taken: what the converter takes as the longest line of
  // an export.
  static constexpr size_t kMaxTextBytes = 16 * 1024 * 1024;
  static constexpr const char* kMaxTextSize = "16 MiB";

  // Coordinates (X, Y, Z of points) beyond ±kFarCoordinate read so far: no
  // map unit reaches that far, so such a value is most likely corrupt.
  static constexpr double kFarCoordinate = 1e15;
  struct FarCoordinates {
    size_t count = 0;
    long first_line = 0;
  };
  const FarCoordinates& Far() const;

 private:
  void Check();

  std::unique_ptr<Riz2aroParserState> state_;
};
