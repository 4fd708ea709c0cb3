// The structure read: from the DBF reader's structure listing to the window's five field
// lists, with the DBF-to-Oracle type mapping, the record count line of the log, the proposed
// record count and portion size, and the 255-field limit. Shared by the window and the batch
// tool; it shows nothing itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loader/WindowState.h"
#include "platform/CodePages.h"
#include "platform/StringList.h"

// Message shown when dbf_open fails, followed by the system error code in decimal.
inline constexpr std::string_view kOpenFailedText = "Не могу открыть файл ";
// The refusal of a table with more than kMaxFields fields (two lines).
inline constexpr std::string_view kFieldLimitText =
    "Данная версия программы выгружает в формат DBF не более 255 полей!\n"
    "В следующей версии программы планируется снять это ограничение!";
inline constexpr int kMaxFields = 255;
// The largest proposed portion.
inline constexpr std::int32_t kMaxPortion = 1000;

// TableName for a chosen file: the name part of the path, cut before its first ".", in upper
// case ("a.b.dbf" gives "A"; a name without "." gives the empty string).
std::string TableNameFromPath(std::string_view path);

// The server column of one DBF field.
struct TColumnType {
  std::string Type;      // "VARCHAR2", "NUMBER" or "DATE"
  std::string Length;    // decimal text
  std::string Decimals;  // decimal text
};

// C and N keep the DBF length and decimals (VARCHAR2, NUMBER); F and B become NUMBER 38, 0;
// D becomes DATE 8, 0. Any other letter (L, M, ...) becomes VARCHAR2 with the DBF length and
// decimals: its text loads as it stands, where a DATE column would stop every load at the
// first value that is not blank. Letters compare exactly.
TColumnType MapFieldType(char letter, std::string_view dbfLength, std::string_view dbfDecimals);

struct TStructureResult {
  std::string CountLine;            // "В файле <TableName>.DBF  <count> записей!"
  std::string Edit3;                // proposed number of records to load
  std::string Edit4;                // proposed portion size
  bool FieldLimitExceeded = false;  // more than kMaxFields fields: the table is refused
};

// Replaces the five lists of state with those of the listing and sets RecordCount (a header
// count above the 32-bit signed range is held as its largest value). state.TableName must be
// set; it names the table in the count line.
TStructureResult MapStructure(const TStringList& listing, std::uint32_t recordCount,
                              TWindowState& state);

// MapStructure over the table open in the DBF reader; closes the reader when the table is
// refused for its number of fields.
TStructureResult ReadOpenTableStructure(TWindowState& state);

// The lines the log shows after a structure read, as UTF-8: the listing lines, whose field
// names are stored in the file's code page, then the count line.
std::vector<std::string> StructureMemoLines(const TWindowState& state,
                                            const TStructureResult& result,
                                            const TCodePage& codePage);
