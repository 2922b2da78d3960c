#include "mapping/gdal/GdalErrors.h"

#include <cpl_error.h>

#include <cctype>
#include <exception>

#include "mapping/core/Warnings.h"

namespace {

// GDAL's messages outside every scope. While a failure unwinds the stack,
// the files it leaves are closed by destructors, and GDAL reports again
// what the failure already says (a full disk gave a dozen lines before the
// one that counts): those are dropped. Otherwise GDAL's own handler prints
// them as before (debug output of CPL_DEBUG among them).
void OutsideScopes(CPLErr level, CPLErrorNum number, const char* message) {
  if (level >= CE_Warning && std::uncaught_exceptions() > 0) return;
  CPLDefaultErrorHandler(level, number, message);
}

// libtiff's messages start with the function that failed
// ("_tiffWriteProc:No space left on device"): the reason is what follows.
std::string WithoutFunction(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) {
    ++i;
  }
  if (i > 0 && i + 1 < text.size() && text[i] == ':' && text[i + 1] != ' ') {
    return text.substr(i + 1);
  }
  return text;
}

}  // namespace

GdalErrorScope::GdalErrorScope(Warnings* warnings, std::string name, std::string* first)
    : warnings_(warnings), name_(std::move(name)), first_(first) {
  static const bool installed = [] {
    CPLSetErrorHandler(OutsideScopes);
    return true;
  }();
  (void)installed;
  CPLPushErrorHandlerEx(
      [](CPLErr level, CPLErrorNum number, const char* message) {
        GdalErrorScope::Handler(static_cast<int>(level), number, message);
      },
      this);
  CPLErrorReset();
}

GdalErrorScope::~GdalErrorScope() { CPLPopErrorHandler(); }

void GdalErrorScope::Handler(int level, int, const char* message) {
  auto* scope = static_cast<GdalErrorScope*>(CPLGetErrorHandlerUserData());
  const std::string text = message ? message : "";
  if (level == CE_Warning) {
    if (scope->warnings_) scope->warnings_->Add(scope->name_, 0, "GDAL: " + text);
  } else if (level >= CE_Failure && scope->last_error_.empty()) {
    // The first failure is the cause; what GDAL says after it follows
    // from it ("No space left on device", then "Write error at scanline").
    scope->last_error_ = WithoutFunction(text);
    if (scope->first_ && scope->first_->empty()) *scope->first_ = scope->last_error_;
  }
}

std::string GdalErrorScope::Reason(const std::string& what) const {
  const std::string& why = last_error_.empty() && first_ ? *first_ : last_error_;
  return why.empty() ? what : what + ": " + why;
}
