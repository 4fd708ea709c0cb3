/*
 * Turns the DBF reader's structure listing into the window's field lists. MapStructure cuts each
 * fixed-column listing line into name, type letter, length and decimals, and MapFieldType maps
 * them to a server column. ReadOpenTableStructure feeds it the table open in the reader, and the
 * remaining functions build the texts shown afterwards. The five lists are cleared and refilled
 * together, so entry i of each describes the same field.
 */
#include "loader/Structure.h"

#include <limits>

#include "dbf/Dbf.h"
#include "platform/Strings.h"

// Pos and Substring count from 1: "/data/a.b.dbf" leaves "a.b.dbf", whose first "." is at 2, so
// one character is taken and "A" results.
std::string TableNameFromPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return UpperCase(Substring(name, 1, Pos('.', name) - 1));
}

TColumnType MapFieldType(char letter, std::string_view dbfLength, std::string_view dbfDecimals) {
  switch (letter) {
    case 'C':
    case 'V': {
      // A column needs at least one character and holds at most 4000.
      const std::string length = dbfLength == "0" ? "1" : std::string(dbfLength);
      // Digit strings compare as text, which follows numeric order only at equal lengths: five or
      // more digits are over 4000, and at four digits "4001" > "4000" cuts the length to
      // kMaxTextBytes.
      const bool tooLong = length.size() > 4 || (length.size() == 4 && length > "4000");
      return {"VARCHAR2", tooLong ? std::to_string(kMaxTextBytes) : length, "0"};
    }
    case 'N':
      // NUMBER takes at most 38 digits; a wider field gets a plain NUMBER (the scan of the
      // values at the structure read may narrow it).
      if (dbfLength.size() > 2 || (dbfLength.size() == 2 && dbfLength > "38")) {
        return {"NUMBER", "", ""};
      }
      return {"NUMBER", std::string(dbfLength), std::string(dbfDecimals)};
    case 'F':
    case 'B':
    case 'O':
      return {"NUMBER", "38", "0"};
    case 'I':
    case '+':
      return {"NUMBER", "10", "0"};
    case 'Y':
      return {"NUMBER", "19", "4"};
    case 'D':
    case 'T':
    case '@':
      return {"DATE", "8", "0"};
    case 'L':
      return {"VARCHAR2", "1", "0"};
    case 'M':
      // Sized to the longest memo by the scan at the structure read.
      return {"VARCHAR2", "1", "0"};
    case 'G':
    case 'P':
    case 'Q':
    case 'W':
      // CompleteStructure clears these for every BLOB field.
      return {kBinaryTypeWord, std::string(dbfLength), std::string(dbfDecimals)};
    default:
      return {"VARCHAR2", std::string(dbfLength), std::string(dbfDecimals)};
  }
}

TStructureResult MapStructure(const TStringList& listing, std::uint32_t recordCount,
                              TWindowState& state) {
  state.StructureLines.Clear();
  state.FieldNames.Clear();
  state.FieldLengths.Clear();
  state.FieldDecimals.Clear();
  state.FieldTypes.Clear();

  for (const std::string& line : listing) {
    state.StructureLines.Add(line);
    // The name occupies columns 7 to 26 and the type letter column 27.
    state.FieldNames.Add(Trim(Substring(line, 7, 20)));
    const std::string letter = Substring(line, 27, 1);
    // Length and decimals follow the type letter: "<length> <decimals>" from column 29.
    const std::string rest = Substring(line, 29, static_cast<int>(line.size()) - 28);
    const int blank = Pos(' ', rest);
    // For a rest of "10 2", the blank is at 3, so the length is "10" and the decimals, trimmed
    // from the blank on, are "2".
    const std::string decimals =
        Trim(Substring(rest, blank, static_cast<int>(rest.size()) - blank + 1));
    const std::string length = Substring(rest, 1, blank - 1);
    const TColumnType column = MapFieldType(letter.empty() ? '\0' : letter[0], length, decimals);
    state.FieldTypes.Add(column.Type);
    state.FieldLengths.Add(column.Length);
    state.FieldDecimals.Add(column.Decimals);
  }

  // The header holds an unsigned count; the window keeps a signed one, which must not turn
  // negative for a damaged header.
  constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
  // A header count of 3000000000 is held as 2147483647.
  state.RecordCount = static_cast<std::int32_t>(recordCount > kMax ? kMax : recordCount);

  TStructureResult result;
  const std::string count = std::to_string(state.RecordCount);
  result.CountLine = "В файле " + state.TableName + ".DBF  " + count + " записей!";
  result.Edit3 = count;
  // 250 records give a portion of "250"; 5000 give "1000".
  result.Edit4 = state.RecordCount >= kMaxPortion ? std::to_string(kMaxPortion) : count;
  result.FieldLimitExceeded = state.FieldNames.Count() > kMaxFields;
  return result;
}

TStructureResult ReadOpenTableStructure(TWindowState& state) {
  TStringList listing;
  dbf_list_structure(listing);
  TStructureResult result = MapStructure(listing, dbf_record_count(), state);
  // The lists stay filled with the refused structure; only the reader is closed.
  if (result.FieldLimitExceeded) dbf_close();
  return result;
}

std::vector<std::string> StructureMemoLines(const TWindowState& state,
                                            const TStructureResult& result, TCodePage codePage) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(state.StructureLines.Count()) + 1);
  for (const std::string& line : state.StructureLines) lines.push_back(ToUtf8(line, codePage));
  lines.push_back(result.CountLine);
  return lines;
}

std::string OpenFailedMessage() {
  std::string message = std::string(kOpenFailedText) + std::to_string(dbf_last_error());
  const std::string reason = dbf_last_error_text();
  if (!reason.empty()) message += ": " + reason;
  return message;
}
