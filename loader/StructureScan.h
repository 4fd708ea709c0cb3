// The part of the structure read that needs the open table itself, not only its listing:
// column names the server can take, binary fields (BLOB columns), and a scan of the values
// that sizes number columns to what the file really holds, memo columns to the longest memo,
// and makes memo and wide text columns CLOB when a value is longer than VARCHAR2 holds. Runs on the
// table open in the DBF reader; leaves the reader's position undefined (a load positions it
// afresh).
#pragma once

#include <string>
#include <vector>

#include "loader/WindowState.h"
#include "platform/CodePages.h"

// Completes the lists that MapStructure filled from the listing of the open table. rawNames
// receives the names as the file stores them; page is the code page of names and text. Returns the
// lines for the log: each changed name, each binary field, each widened number column,
// each CLOB column, and a memo file that cannot be read.
std::vector<std::string> CompleteStructure(TWindowState& state, TStringList& rawNames,
                                           const TCodePage& page);

// The NUMBER column for an N(width, decimals) field whose values have at most integerDigits
// digits before the point and fractionDigits after it: NUMBER(width,decimals) when they fit,
// otherwise the narrowest NUMBER(p,s) that holds them and what the field declares, or a
// plain NUMBER (empty length) past 38 digits.
void FitNumberColumn(int width, int decimals, int integerDigits, int fractionDigits,
                     std::string& length, std::string& scale);
