// Column names for the fields of a table: a stored name the server cannot take as a quoted
// name becomes one it can, and each such change is said in the log.
#pragma once

#include <string>
#include <vector>

struct TFieldNames {
  std::vector<std::string> Names;     // one column name per field, index-parallel
  std::vector<std::string> LogLines;  // one line per name that was changed
};

// names: the stored names converted to UTF-8, in field order. Double quotes and control
// characters are removed, blanks around the name too, and the name is cut to 30 characters;
// an empty name becomes "F" and the field's number (counted from 1); a name equal to an
// earlier one (letter case aside) gets "_2", "_3", ... A name holding "." stays as it is:
// it is always quoted.
TFieldNames MapFieldNames(const std::vector<std::string>& names);
