// The Oracle error exception and the two raise helpers of the access layer.
#pragma once

#include <string>

#include "dataaccess/DBAccess.h"

// An OCI or server error: the positive Oracle error number and the server's text.
class EOraError : public EDAError {
 public:
  EOraError(int errorCode, std::string message) : EDAError(errorCode, std::move(message)) {}
};

// Raises a plain Exception: the access layer's own conditions.
[[noreturn]] void RaiseError(const std::string& message);
// Raises EOraError.
[[noreturn]] void RaiseOraError(int errorCode, const std::string& message);
