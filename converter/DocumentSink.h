// Receives the XML document piece by piece as the converter writes it, so a
// reader can take the document as a stream, without a file.
#pragma once

#include <span>
#include <string_view>

class DocumentSink {
 public:
  virtual ~DocumentSink() = default;

  // `bytes` is the next piece of the document, exactly the bytes a file would
  // get (a piece may end inside a line). `export_lines` holds, for each
  // document line whose CR LF lies in this piece, in order, the number of the
  // export file's line that was being read when that document line was
  // written (0 before the first line was read). Both stay valid only for
  // the call. An exception thrown here ends the conversion.
  virtual void Write(std::string_view bytes, std::span<const long> export_lines) = 0;
};
