// The ROWID of the row an INSERT, UPDATE or DELETE affected last, as text.
#pragma once

#include <string>

#include "oracle/OraCall.h"

// Reads OCI_ATTR_ROWID of an executed statement through a ROWID descriptor;
// empty when the server names no row.
std::string ReadRowId(OCIStmt* stmt, OCIError* error);
