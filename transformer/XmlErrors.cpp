#include "transformer/XmlErrors.h"

#include <libxml/xmlerror.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace {

thread_local XmlErrorCollector* current_collector = nullptr;

constexpr size_t kMaxMessages = 8;

std::string Location(const xmlError& error) {
  std::string where;
  if (error.file != nullptr) where = error.file;
  if (error.line > 0) {
    if (!where.empty()) where += ' ';
    where += "line " + std::to_string(error.line);
  }
  return where;
}

// The libraries' words for their limits, in the program's words: what the
// limit is, never a parser flag or an option the user cannot set.
struct Rewrite {
  const char* contains;
  const char* text;
};
const Rewrite kRewrites[] = {
    {"Excessive depth in document", "document nesting deeper than 256 levels (the parser's limit)"},
    {"xsltApplyXSLTTemplate: A potential infinite template recursion",
     "more than 15000 variables and parameters at once in nested templates (the limit)"},
    {"potential infinite template recursion",
     "template recursion deeper than 3000 calls (the limit of nested template calls)"},
    {"Maximum entity amplification factor exceeded",
     "entity expansion too large (the parser's limit on entity amplification)"},
    {"Huge input lookup", "a single piece of text too large (the parser's limit)"},
    {"use XML_PARSE_HUGE option", "a piece of the document too large (the parser's limit)"},
    {"xmlSAX2Characters: huge text node", "a text node too large (the parser's limit)"},
    {"Detected an entity reference loop", "entity reference loop"},
    {"infinite variable recursion", "variable recursion deeper than the limit"},
};

// A message in the program's words: the place of the library's message is
// kept, its text replaced where it names a limit.
std::string InOwnWords(std::string message) {
  for (const Rewrite& rewrite : kRewrites) {
    size_t at = message.find(rewrite.contains);
    if (at == std::string::npos) continue;
    // The place ("FILE line N: ", "runtime error: file F line N element E: ")
    // stays; the library's text (with the name of its function) goes.
    std::string place;
    size_t line = message.rfind("line ", at);
    size_t colon = line == std::string::npos ? line : message.find(": ", line);
    if (colon != std::string::npos && colon < at) place = message.substr(0, colon + 2);
    return place + rewrite.text;
  }
  return message;
}

// The text after the place of a message in the program's words, or nothing.
std::string_view OwnWordsText(std::string_view message) {
  for (const Rewrite& rewrite : kRewrites) {
    std::string_view text = rewrite.text;
    if (message.size() >= text.size() && message.substr(message.size() - text.size()) == text) {
      return text;
    }
  }
  return {};
}

// Lines that libxslt adds to its recursion message: advice about an option
// the user cannot set.
bool IsLibraryAdvice(const std::string& line) {
  return line.rfind("You can adjust xsltMaxDepth", 0) == 0 ||
         line.rfind("You can adjust maxTemplateVars", 0) == 0;
}

void StructuredError(void*, xmlErrorPtr error) {
  XmlErrorCollector* collector = XmlErrorCollector::Current();
  if (collector == nullptr || error == nullptr) return;
  if (error->code == XML_WAR_UNDECLARED_ENTITY && error->str1 != nullptr) {
    collector->NoteUndeclaredEntity({error->str1, error->line});
  }
  // Warnings (a refused external DTD, say) do not fail a load.
  if (error->level < XML_ERR_ERROR) return;
  std::string text = Location(*error);
  if (!text.empty()) text += ": ";
  if (error->message != nullptr) text += error->message;
  collector->Add(std::move(text), error->code);
}

void GenericError(void*, const char* format, ...) {
  XmlErrorCollector* collector = XmlErrorCollector::Current();
  if (collector == nullptr) return;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  collector->AddPiece(buffer);
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

XmlErrorCollector::XmlErrorCollector(Nesting nesting)
    : nesting_(nesting), previous_(current_collector) {
  current_collector = this;
  xmlSetStructuredErrorFunc(nullptr, StructuredError);
  xmlSetGenericErrorFunc(nullptr, GenericError);
  xsltSetGenericErrorFunc(nullptr, GenericError);
}

XmlErrorCollector::~XmlErrorCollector() {
  current_collector = previous_;
  if (nesting_ == Nesting::kForward && previous_ != nullptr) {
    for (std::string& message : Take()) previous_->Add(std::move(message), first_code_);
    for (EntityUse& use : undeclared_) previous_->NoteUndeclaredEntity(std::move(use));
  }
  if (previous_ == nullptr) {
    // Back to the libraries' defaults.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xsltSetGenericErrorFunc(nullptr, nullptr);
  }
}

XmlErrorCollector* XmlErrorCollector::Current() { return current_collector; }

void XmlErrorCollector::Add(std::string message, int code) {
  if (!context_.empty()) messages_.push_back(std::move(context_));
  context_.clear();
  if (!pending_.empty()) messages_.push_back(WithoutLineEnd(std::move(pending_)));
  pending_.clear();
  if (first_code_ == 0) first_code_ = code;
  message = InOwnWords(WithoutLineEnd(std::move(message)));
  if (!message.empty()) messages_.push_back(std::move(message));
}

void XmlErrorCollector::NoteUndeclaredEntity(EntityUse use) { undeclared_.push_back(std::move(use)); }

void XmlErrorCollector::AddPiece(const std::string& piece) {
  pending_ += piece;
  size_t end;
  while ((end = pending_.find('\n')) != std::string::npos) {
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    line = WithoutLineEnd(std::move(line));
    if (line.empty() || IsLibraryAdvice(line)) continue;
    // libxslt gives the place ("runtime error: file t.xsl line 7 element
    // value-of") on a line of its own before the message: join the two.
    // After its recursion message libxslt dumps the template and variable
    // stacks, up to the next message: of no use to a user.
    if (line == "Templates:" || line == "Variables:") {
      in_stack_dump_ = true;
      continue;
    }
    const bool place = line.rfind("runtime error: ", 0) == 0 ||
                       line.rfind("compilation error: ", 0) == 0 || line == "error" ||
                       line == "runtime error" || line == "compilation error";
    if (in_stack_dump_ && !place) continue;
    in_stack_dump_ = false;
    if (!context_.empty()) {
      if (place) {
        messages_.push_back(std::move(context_));
      } else {
        line = context_ + ": " + line;
      }
      context_.clear();
    }
    if (place) {
      context_ = std::move(line);
    } else {
      messages_.push_back(InOwnWords(std::move(line)));
    }
  }
}

std::vector<std::string> XmlErrorCollector::All() const {
  std::vector<std::string> all;
  auto add = [&all](const std::string& message) {
    // A message the libraries repeat (an entity loop met at every reference,
    // with and without its file) is said once, with the longest place.
    const std::string_view limit = OwnWordsText(message);
    for (std::string& seen : all) {
      if (seen == message) return;
      if (!limit.empty() && OwnWordsText(seen) == limit) {
        if (message.size() > seen.size()) seen = message;
        return;
      }
    }
    all.push_back(message);
  };
  for (const std::string& message : messages_) add(message);
  if (!context_.empty()) add(context_);
  if (!pending_.empty()) add(WithoutLineEnd(pending_));
  return all;
}

std::vector<std::string> XmlErrorCollector::Take() {
  std::vector<std::string> all = All();
  messages_.clear();
  context_.clear();
  pending_.clear();
  return all;
}

std::string XmlErrorCollector::Text() const {
  std::vector<std::string> all = All();
  std::string text;
  for (size_t i = 0; i < all.size() && i < kMaxMessages; ++i) {
    if (i > 0) text += "\r\n";
    text += all[i];
  }
  if (all.size() > kMaxMessages) {
    text += "\r\n(" + std::to_string(all.size() - kMaxMessages) + " more messages)";
  }
  return text;
}
