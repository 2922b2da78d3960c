// Collects what libxml2 and libxslt report while a load or a transformation
// runs, so that a failure can name the file and line the libraries give.
#pragma once

#include <string>
#include <vector>

class XmlErrorCollector {
 public:
  enum class Nesting {
    kOwn,      // keeps what it collects
    kForward,  // hands what it collected to the collector it replaced, when it ends
  };
  // An entity reference that no declaration read so far gives.
  struct EntityUse {
    std::string name;
    int line = 0;
  };

  // Installs the collector as the receiver of the libraries' errors on this
  // thread; the destructor puts the previous receiver back (collectors nest).
  explicit XmlErrorCollector(Nesting nesting = Nesting::kOwn);
  XmlErrorCollector(const XmlErrorCollector&) = delete;
  XmlErrorCollector& operator=(const XmlErrorCollector&) = delete;
  ~XmlErrorCollector();

  // The innermost live collector of this thread, or null.
  static XmlErrorCollector* Current();

  // Adds one complete message (a trailing line end is dropped).
  void Add(std::string message, int code = 0);
  // Adds library output that may arrive in pieces; a line end completes a message.
  void AddPiece(const std::string& piece);

  bool Empty() const { return messages_.empty() && pending_.empty() && context_.empty(); }
  // The first library error code seen (0 when none carried one).
  int FirstCode() const { return first_code_; }
  // The messages, joined by CR LF; at most a handful, then a note of how many more.
  std::string Text() const;
  // Every message, once each, in order; the collector is empty afterwards.
  std::vector<std::string> Take();

  void NoteUndeclaredEntity(EntityUse use);
  const std::vector<EntityUse>& UndeclaredEntities() const { return undeclared_; }

 private:
  std::vector<std::string> All() const;

  std::vector<std::string> messages_;
  std::vector<EntityUse> undeclared_;
  Nesting nesting_;
  std::string pending_;
  std::string context_;  // a place line of libxslt waiting for its message
  bool in_stack_dump_ = false;
  int first_code_ = 0;
  XmlErrorCollector* previous_;
};
