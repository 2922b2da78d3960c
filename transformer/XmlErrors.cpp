#include "transformer/XmlErrors.h"

#include <libxml/xmlerror.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>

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

void StructuredError(void*, xmlErrorPtr error) {
  XmlErrorCollector* collector = XmlErrorCollector::Current();
  if (collector == nullptr || error == nullptr) return;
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

XmlErrorCollector::XmlErrorCollector() : previous_(current_collector) {
  current_collector = this;
  xmlSetStructuredErrorFunc(nullptr, StructuredError);
  xmlSetGenericErrorFunc(nullptr, GenericError);
  xsltSetGenericErrorFunc(nullptr, GenericError);
}

XmlErrorCollector::~XmlErrorCollector() {
  current_collector = previous_;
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
  message = WithoutLineEnd(std::move(message));
  if (!message.empty()) messages_.push_back(std::move(message));
}

void XmlErrorCollector::AddPiece(const std::string& piece) {
  pending_ += piece;
  size_t end;
  while ((end = pending_.find('\n')) != std::string::npos) {
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    line = WithoutLineEnd(std::move(line));
    if (line.empty()) continue;
    // libxslt gives the place ("runtime error: file t.xsl line 7 element
    // value-of") on a line of its own before the message: join the two.
    const bool place = line.rfind("runtime error: ", 0) == 0 ||
                       line.rfind("compilation error: ", 0) == 0 || line == "error";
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
      messages_.push_back(std::move(line));
    }
  }
}

std::string XmlErrorCollector::Text() const {
  std::vector<std::string> all = messages_;
  if (!context_.empty()) all.push_back(context_);
  if (!pending_.empty()) all.push_back(WithoutLineEnd(pending_));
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
