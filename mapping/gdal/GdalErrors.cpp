#include "mapping/gdal/GdalErrors.h"

#include <cpl_error.h>

#include "mapping/core/Warnings.h"

GdalErrorScope::GdalErrorScope(Warnings* warnings, std::string name)
    : warnings_(warnings), name_(std::move(name)) {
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
  } else if (level >= CE_Failure) {
    scope->last_error_ = text;
  }
}

std::string GdalErrorScope::Reason(const std::string& what) const {
  return last_error_.empty() ? what : what + ": " + last_error_;
}
