// Query results as text, the way the batch tool prints them: a header line of column
// names, then one line per row, fields separated by tabs; NULL is an empty field,
// numbers use "." and no more digits than they need, dates read dd.mm.yyyy with
// " hh:mm:ss" added when the time is not midnight.
#pragma once

#include <iosfwd>
#include <string>

class TDataSet;
class TField;

std::string FieldText(const TField& field);
// Writes the header and every row from the current one to the end; returns the
// number of rows written.
int WriteRows(TDataSet& dataSet, std::ostream& out);
