/*
 * Completes the structure read with what only the file's names and values show, after MapStructure
 * has filled the window's lists. CompleteStructure converts the raw field names through the code
 * page and MapFieldNames, turns memo-stored non-M fields into BLOB columns, then reads every
 * record once. That pass sizes each N column to the digits its values hold and each M column to
 * its longest text, and switches a memo or wide text column to CLOB when any value passes
 * kMaxTextBytes bytes. The lists change in place; the returned log lines describe each change.
 */
#include "loader/StructureScan.h"

#include <algorithm>

#include "dbf/Dbf.h"
#include "loader/FieldNames.h"
#include "loader/FieldValues.h"
#include "loader/Structure.h"
#include "platform/CodePages.h"

namespace {

int CharCount(const std::string& s) {
  return static_cast<int>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct NumberScan {
  int index = 0;
  int integerDigits = 0;
  int fractionDigits = 0;
};

// A memo field, or a text field wide enough that its UTF-8 text may pass kMaxTextBytes.
struct TextScan {
  int index = 0;
  bool memo = false;
  int longest = 0;  // characters of the longest text that fits a column
  int tooLong = 0;  // texts of more than kMaxTextBytes bytes
};

// A text field of more characters than this may hold more than kMaxTextBytes bytes of UTF-8
// (a code page letter takes at most three bytes).
constexpr int kSafeTextChars = kMaxTextBytes / 3;

// Digits before and after the point of a number field's text, counted straight from the
// bytes for the plain form ("  -123.4500"); false when the text is blank, "*" or another form
// (an exponent), which then goes the long way.
bool PlainDigits(std::string_view raw, int& whole, int& fraction) {
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  if (i < raw.size() && (raw[i] == '-' || raw[i] == '+')) ++i;
  const std::size_t start = i;
  while (i < raw.size() && raw[i] == '0') ++i;
  const std::size_t firstSignificant = i;
  while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
  whole = static_cast<int>(i - firstSignificant);
  fraction = 0;
  if (i < raw.size() && raw[i] == '.') {
    ++i;
    int digits = 0;
    for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) {
      ++digits;
      // fraction keeps the position of the last nonzero digit, so trailing zeros drop: ".4500"
      // gives 2.
      if (raw[i] != '0') fraction = digits;
    }
  }
  const std::size_t end = i;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\0')) ++i;
  // end > start refuses a blank text or a bare sign; a digit total past kMaxNumberDigits is also
  // refused here and left to ConvertNumber.
  return i == raw.size() && end > start && whole + fraction <= kMaxNumberDigits;
}

}  // namespace

// Keeps the declared NUMBER(width,decimals) when the values fit it. Otherwise it widens to cover
// both the declaration and the values, then the values alone, then drops precision. For example,
// N(5,2) holding 12345.6 has 5 integer digits > 3, so whole = max(3,5) = 5, fraction = max(2,1) =
// 2, and the column becomes NUMBER(7,2).
void FitNumberColumn(int width, int decimals, int integerDigits, int fractionDigits,
                     std::string& length, std::string& scale) {
  if (width >= 1 && width <= kMaxNumberDigits && integerDigits <= width - decimals &&
      fractionDigits <= decimals) {
    length = std::to_string(width);
    scale = std::to_string(decimals);
    return;
  }
  // Wide enough for the field's own declaration where that is possible, else for the values.
  int whole = std::max(width - decimals, integerDigits);
  int fraction = std::max(decimals, fractionDigits);
  if (whole + fraction > kMaxNumberDigits) {
    whole = integerDigits;
    fraction = fractionDigits;
  }
  // Empty length and scale mean a NUMBER without precision.
  if (whole + fraction > kMaxNumberDigits) {
    length.clear();
    scale.clear();
    return;
  }
  // A width-0 field with no digits seen still gets length "1", scale "0".
  length = std::to_string(std::max(1, whole + fraction));
  scale = std::to_string(fraction);
}

std::vector<std::string> CompleteStructure(TWindowState& state, TStringList& rawNames,
                                           const TCodePage& page) {
  std::vector<std::string> log;
  const int count = std::min(dbf_field_count(), state.FieldNames.Count());
  rawNames.Clear();
  std::vector<std::string> converted;
  for (int i = 0; i < count; ++i) {
    // rawNames keeps the names as stored in the file, in the same order as the converted ones.
    rawNames.Add(dbf_field_info(i)->Name);
    converted.push_back(ConvertName(dbf_field_info(i)->Name, page));
  }
  TFieldNames names = MapFieldNames(converted);
  for (int i = 0; i < count; ++i) state.FieldNames[i] = names.Names[static_cast<std::size_t>(i)];
  log.insert(log.end(), names.LogLines.begin(), names.LogLines.end());

  std::vector<NumberScan> numbers;
  std::vector<TextScan> memos;
  bool memoColumns = false;
  for (int i = 0; i < count; ++i) {
    const TDbfFieldInfo& info = *dbf_field_info(i);
    const std::string& name = state.FieldNames[i];
    // A field whose data lies in the memo file but whose letter is not M carries binary data.
    if (info.Memo && info.Type != 'M') state.FieldTypes[i] = kBinaryTypeWord;
    if (state.FieldTypes[i] == kBinaryTypeWord) {
      state.FieldLengths[i].clear();
      state.FieldDecimals[i].clear();
      memoColumns = memoColumns || info.Memo;
      log.push_back("Поле " + name + " (тип " + std::string(1, info.Type) +
                    "): двоичные данные, столбец BLOB");
    } else if (info.Type == 'N') {
      numbers.push_back({i, 0, 0});
    } else if (info.Type == 'M') {
      memoColumns = true;
      memos.push_back({i, true, 0, 0});
    } else if ((info.Type == 'C' || info.Type == 'V') &&
               static_cast<int>(info.Length) > kSafeTextChars) {
      memos.push_back({i, false, 0, 0});
    }
  }
  const std::string memoProblem = dbf_memo_problem();
  // With the memo file unusable, M columns are not scanned and keep the VARCHAR2(1) MapFieldType
  // gave; wide C and V scans remain.
  if (memoColumns && !memoProblem.empty()) {
    log.push_back("Memo-поля загружаются пустыми (NULL): " + memoProblem + "!");
    std::erase_if(memos, [](const TextScan& m) { return m.memo; });
  }
  if (numbers.empty() && memos.empty()) return log;

  std::string memo;
  // One pass over all records serves every scanned field; it runs while the reader returns 0.
  for (int rc = dbf_goto(0); rc == 0; rc = dbf_next()) {
    for (NumberScan& n : numbers) {
      const std::string_view raw = dbf_field(n.index);
      int whole = 0;
      int fraction = 0;
      if (!PlainDigits(raw, whole, fraction)) {
        const TNumberValue v = ConvertNumber(raw, 'N');
        // Values ConvertNumber does not give as a Value are skipped and do not widen the column.
        if (v.Kind != TValueKind::Value) continue;
        DecimalDigits(v.Decimal, whole, fraction);
      }
      n.integerDigits = std::max(n.integerDigits, whole);
      n.fractionDigits = std::max(n.fractionDigits, fraction);
    }
    for (TextScan& m : memos) {
      std::string_view bytes;
      if (m.memo) {
        bool binary = false;
        if (dbf_memo(m.index, memo, binary) != 0 || binary) continue;
        bytes = memo;
      } else {
        if (dbf_field_is_null(m.index)) continue;
        bytes = dbf_field(m.index);
        // Trailing blanks and NULs are not part of the text.
        const std::size_t end = bytes.find_last_not_of(std::string_view(" \0", 2));
        bytes = bytes.substr(0, end == std::string_view::npos ? 0 : end + 1);
      }
      const std::string text = page.ToUtf8(bytes);
      // The byte limit is tested on the UTF-8 text, while longest counts characters, matching the
      // CHAR length of a VARCHAR2 column.
      if (text.size() > static_cast<std::size_t>(kMaxTextBytes)) {
        ++m.tooLong;
      } else {
        m.longest = std::max(m.longest, CharCount(text));
      }
    }
  }

  for (const NumberScan& n : numbers) {
    const TDbfFieldInfo& info = *dbf_field_info(n.index);
    std::string length;
    std::string scale;
    FitNumberColumn(static_cast<int>(info.Length), static_cast<int>(info.Decimals), n.integerDigits,
                    n.fractionDigits, length, scale);
    if (length == state.FieldLengths[n.index] && scale == state.FieldDecimals[n.index]) continue;
    state.FieldLengths[n.index] = length;
    state.FieldDecimals[n.index] = scale;
    const std::string column = length.empty() ? "NUMBER" : "NUMBER(" + length + "," + scale + ")";
    log.push_back("Поле " + state.FieldNames[n.index] + " N(" + std::to_string(info.Length) + "," +
                  std::to_string(info.Decimals) + "): значения в файле не помещаются в описание " +
                  "поля, столбец " + column);
  }
  for (const TextScan& m : memos) {
    if (m.tooLong > 0) {
      // Longer than any VARCHAR2 column: the whole text goes into a CLOB.
      state.FieldTypes[m.index] = kLongTextTypeWord;
      state.FieldLengths[m.index].clear();
      state.FieldDecimals[m.index].clear();
      log.push_back("Поле " + state.FieldNames[m.index] + ": " + std::to_string(m.tooLong) +
                    " значений длиннее " + std::to_string(kMaxTextBytes) + " байт, столбец CLOB");
    } else if (m.memo) {
      // Only M columns are resized, and all-empty memos get length 1; a wide C or V field without
      // long texts keeps its declared length.
      state.FieldLengths[m.index] = std::to_string(std::max(1, m.longest));
    }
  }
  return log;
}
