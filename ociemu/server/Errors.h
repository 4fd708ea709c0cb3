// Oracle error numbers and their standard message texts, and the syntax error
// the PL/SQL parser raises (it becomes a USER_ERRORS row or an ORA-06550).
#pragma once

#include <string>

#include "ociemu/server/Server.h"

namespace ociemu {

// Standard text of an ORA error without the "ORA-NNNNN: " prefix ("" if unknown).
const char* ErrorText(int code);

// Shorthand for MakeError(code, ErrorText(code)).
OraError Ora(int code, int offset = 0);

struct PlsSyntaxError {
  int line = 1, col = 1, offset = 0;
  std::string text;  // "PLS-00103: Encountered the symbol ..."
};

}  // namespace ociemu
