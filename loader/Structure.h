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
// The message after a failed dbf_open: kOpenFailedText, the error code, ": " and why
// ("Не могу открыть файл 2: No such file or directory").
std::string OpenFailedMessage();
// The refusal of a table with more than kMaxFields fields (two lines).
inline constexpr std::string_view kFieldLimitText =
    "Данная версия программы выгружает в формат DBF не более 255 полей!\n"
    "В следующей версии программы планируется снять это ограничение!";
inline constexpr int kMaxFields = 255;
// The refusal of a load without a structure read since the last load.
inline constexpr const char* kStructureNeededText =
    "Структура файла не прочитана: нажмите кнопку \"Прочитать структуру\" перед загрузкой";
// The largest proposed portion.
inline constexpr std::int32_t kMaxPortion = 1000;

// TableName for a chosen file: the name part of the path, cut before its first ".", in upper
// case ("a.b.dbf" gives "A"; a name without "." gives the empty string).
std::string TableNameFromPath(std::string_view path);

// The most bytes a VARCHAR2 column (and a text element of a collection) holds.
inline constexpr int kMaxTextBytes = 4000;
// Type word of fields whose bytes are binary data (G, P, Q, W, binary memos): a BLOB column.
inline constexpr const char* kBinaryTypeWord = "BLOB";
// Type word of text fields whose longest value (found by the scan at the structure read) is
// more than a VARCHAR2 column holds: a CLOB column.
inline constexpr const char* kLongTextTypeWord = "CLOB";

// The server column of one DBF field.
struct TColumnType {
  std::string Type;      // "VARCHAR2", "NUMBER", "DATE", "CLOB" or "BLOB"
  std::string Length;    // decimal text; empty for a NUMBER without precision
  std::string Decimals;  // decimal text
};

// C(n) and V(n) become VARCHAR2(n CHAR) (n = 0 gives 1, more than 4000 gives 4000); N(w,d)
// NUMBER(w,d), wider than 38 digits a plain NUMBER; F, B and O NUMBER 38, 0 (created as plain
// NUMBER); I and + NUMBER(10); Y NUMBER(19,4); D, T and @ DATE; L VARCHAR2(1); M VARCHAR2
// sized later to the longest memo (CLOB past 4000 bytes); G, P, Q and W BLOB. Any other letter
// becomes VARCHAR2 with the DBF length and decimals: its text loads as it stands. Letters
// compare exactly.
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
