/*
 * Both helpers throw and never return: Exception or EOraError.
 */
#include "oracle/OraError.h"

void RaiseError(const std::string& message) {
  throw Exception(message);
}

void RaiseOraError(int errorCode, const std::string& message) {
  throw EOraError(errorCode, message);
}
