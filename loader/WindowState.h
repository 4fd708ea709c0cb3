// State that the main window's handlers share: the target table's name, the DBF record count
// and the five index-parallel field lists (entry i of each list belongs to field i). The
// structure read fills them; table creation and loading read them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/StringList.h"

struct TWindowState {
  // The chosen file's name without directory, cut before its first ".", in upper case;
  // empty until a file is chosen and for a name without ".".
  std::string TableName;
  // The DBF header's record count, deleted records included.
  std::int32_t RecordCount = 0;
  TStringList StructureLines;  // one listing line per field (format of dbf_list_structure)
  TStringList FieldNames;      // field name = server column name, bytes as stored in the file
  TStringList FieldLengths;    // column length or precision, decimal text
  TStringList FieldDecimals;   // column scale, decimal text
  TStringList FieldTypes;      // "VARCHAR2", "NUMBER" or "DATE"
};
