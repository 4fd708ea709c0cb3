// Conversion of DBF field values: numbers, dates, texts in both code pages.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <optional>

#include "loader/FieldValues.h"

namespace {

// A zero-filled field buffer as the loader hands it over.
struct Buffer {
  // The buffer is zero-filled, so every test string shorter than it is followed by zero bytes.
  char bytes[256] = {};
  explicit Buffer(const std::string& s) { std::memcpy(bytes, s.data(), s.size()); }
};

TEST(FieldValues, Numbers) {
  struct Case {
    std::string raw;
    TValueKind kind;
    double number;
  };
  // Leading spaces are allowed. Blank, empty and all-asterisk fields are Null; a comma as the
  // decimal mark, a second point or letters make the value Failed.
  const std::vector<Case> cases = {
      {"    12.50", TValueKind::Value, 12.5},
      {"-0.0001", TValueKind::Value, -0.0001},
      {"42", TValueKind::Value, 42},
      {"          ", TValueKind::Null, 0},
      {"", TValueKind::Null, 0},
      {"******", TValueKind::Null, 0},
      {"12,50", TValueKind::Failed, 0},
      {"1.2.3", TValueKind::Failed, 0},
      {"abc", TValueKind::Failed, 0},
  };
  for (const Case& c : cases) {
    Buffer b(c.raw);
    TNumberValue v = ConvertNumber(c.raw, 'N');
    EXPECT_EQ(v.Kind, c.kind) << c.raw;
    // Only values have their number compared; the Null and Failed cases check the kind alone.
    if (c.kind == TValueKind::Value) {
      EXPECT_DOUBLE_EQ(v.Number, c.number) << c.raw;
    }
  }
}

TEST(FieldValues, BinaryDoubleIsReadRaw) {
  const double value = -1234.5678;
  char field[256] = {};
  // For 'B' the eight bytes of a double are taken as they are, with no text parsing.
  std::memcpy(field, &value, 8);  // little-endian machine, as the file stores it
  TNumberValue v = ConvertNumber(std::string_view(field, 8), 'B');
  EXPECT_EQ(v.Kind, TValueKind::Value);
  EXPECT_EQ(v.Number, value);
}

TEST(FieldValues, Dates) {
  struct Case {
    std::string raw;
    TValueKind kind;
    int y, m, d;
  };
  // Fields are YYYYMMDD, and year 1 is a valid date. Blanks and all zeros are Null; 30 February, 7
  // digits, dashes and month 13 are Failed.
  const std::vector<Case> cases = {
      {"20080815", TValueKind::Value, 2008, 8, 15}, {"00010101", TValueKind::Value, 1, 1, 1},
      {"        ", TValueKind::Null, 0, 0, 0},      {"00000000", TValueKind::Null, 0, 0, 0},
      {"20080230", TValueKind::Failed, 0, 0, 0},    {"2008081", TValueKind::Failed, 0, 0, 0},
      {"2008-8-1", TValueKind::Failed, 0, 0, 0},    {"20081301", TValueKind::Failed, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Buffer b(c.raw);
    TDateValue v = ConvertDate(b.bytes);
    EXPECT_EQ(v.Kind, c.kind) << c.raw;
    if (c.kind == TValueKind::Value) {
      EXPECT_EQ(v.Date, EncodeDate(c.y, c.m, c.d)) << c.raw;
    }
  }
}

TEST(FieldValues, TextInBothCodePages) {
  // The second argument picks the page: 0 for CP866 and 1 for CP1251, as the two buffers show.
  // Trailing spaces are trimmed, so an all-blank field gives "".
  Buffer dos("\x8F\xE0\xA8\xA2\xA5\xE2   ");  // "Привет" in CP866
  Buffer win("\xCF\xF0\xE8\xE2\xE5\xF2");     // "Привет" in CP1251
  EXPECT_EQ(ConvertText(dos.bytes, 0), "Привет");
  EXPECT_EQ(ConvertText(win.bytes, 1), "Привет");
  EXPECT_EQ(ConvertText(Buffer("   ").bytes, 0), "");
  // The name ends at the first zero byte.
  EXPECT_EQ(ConvertName(std::string("\x8F\x8E\x8B\x85\0\0", 6), 0), "ПОЛЕ");
}

TEST(FieldValues, ExactDecimalsAsWritten) {
  struct Case {
    std::string text;
    std::optional<std::string> decimal;
  };
  // The result is the shortest decimal: "+" and leading zeros go, as do trailing fraction zeros
  // and a trailing point. "-0.000" becomes "0", and exponents are written out, so 1.111049E-01
  // gives 0.1111049 and 1E-130 gives a point, 129 zeros and a 1. Up to 38 significant digits pass,
  // not counting zeros right after the point; 39 digits, 1E200 and malformed text give nullopt.
  const std::vector<Case> cases = {
      {"40817810099910004312", "40817810099910004312"},
      {" 99999999999999.99", "99999999999999.99"},
      {"1234567890.123456", "1234567890.123456"},
      {"1366417754.0000000000000", "1366417754"},
      {"1.111049E-01", "0.1111049"},
      {"-1.5e3", "-1500"},
      {"+0.50", "0.5"},
      {"-0.000", "0"},
      {"007", "7"},
      {".25", "0.25"},
      {"5.", "5"},
      {"1E-130", "0." + std::string(129, '0') + "1"},
      {std::string(38, '9'), std::string(38, '9')},
      {"0.000" + std::string(38, '7') + "000", "0.000" + std::string(38, '7')},
      {std::string(39, '9'), std::nullopt},  // 39 significant digits
      {"1E200", std::nullopt},
      {"12,5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CanonicalDecimal(c.text), c.decimal) << c.text;
}

TEST(FieldValues, BinaryNumbersByTypeLetter) {
  struct Case {
    std::string raw;
    char letter;
    bool level7;
    std::string decimal;
  };
  // Lays out the low n bytes of v, least significant first.
  auto le = [](std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> 8 * i);
    return s;
  };
  // 'I' and '+' are little-endian 32-bit integers, but at level 7 'I' is big-endian with its top
  // bit flipped: 0x80000007 gives 7, and 0x7FFFFFF9 becomes 0xFFFFFFF9, which is -7. 'Y' counts
  // ten-thousandths in 64 bits, so 12345678 gives 1234.5678 and -922337203685477580 gives
  // -92233720368547.758 once the trailing zero is dropped. Doubles give short text: "0.1", and
  // 1e20 written in full.
  const std::vector<Case> cases = {
      {le(static_cast<std::uint32_t>(-7), 4), 'I', false, "-7"},
      {le(2147483647u, 4), '+', false, "2147483647"},
      {std::string("\x80\x00\x00\x07", 4), 'I', true, "7"},
      {std::string("\x7F\xFF\xFF\xF9", 4), 'I', true, "-7"},
      {le(12345678, 8), 'Y', false, "1234.5678"},
      {le(static_cast<std::uint64_t>(-922337203685477580LL), 8), 'Y', false, "-92233720368547.758"},
      {le(std::bit_cast<std::uint64_t>(0.1), 8), 'B', false, "0.1"},
      {le(std::bit_cast<std::uint64_t>(-1e-5), 8), 'O', false, "-0.00001"},
      {le(std::bit_cast<std::uint64_t>(1e20), 8), 'B', false, "100000000000000000000"},
  };
  for (const Case& c : cases) {
    const TNumberValue v = ConvertNumber(c.raw, c.letter, c.level7);
    EXPECT_EQ(v.Kind, TValueKind::Value) << c.letter << " " << c.decimal;
    EXPECT_EQ(v.Decimal, c.decimal) << c.letter;
    // The double must agree with the decimal text.
    EXPECT_DOUBLE_EQ(v.Number, std::stod(c.decimal)) << c.letter;
  }
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite double is Failed rather than a value.
  EXPECT_EQ(ConvertNumber(le(std::bit_cast<std::uint64_t>(inf), 8), 'B').Kind, TValueKind::Failed);
}

TEST(FieldValues, DateTimesLogicalsAndTexts) {
  // Eight bytes: the day number, then milliseconds since midnight, both little-endian.
  auto dt = [](std::uint32_t day, std::uint32_t ms) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(day >> 8 * i);
    for (int i = 0; i < 4; ++i) s += static_cast<char>(ms >> 8 * i);
    return s;
  };
  TDateValue v = ConvertDateTime(dt(2440588, 0), 'T');  // 01.01.1970
  EXPECT_EQ(v.Kind, TValueKind::Value);
  EXPECT_EQ(v.Date, EncodeDate(1970, 1, 1));
  // 45,045,600 ms is 12:30:45.600, which the conversion rounds to 12:30:46.
  v = ConvertDateTime(dt(2454694, (12 * 3600 + 30 * 60 + 45) * 1000 + 600), 'T');
  EXPECT_DOUBLE_EQ(v.Date, EncodeDate(2008, 8, 15) + EncodeTime(12, 30, 46, 0));
  // Day 0 and a blank field are Null. 90,000,000 ms is more than a day's 86,400,000, so that value
  // is Failed.
  EXPECT_EQ(ConvertDateTime(dt(0, 0), 'T').Kind, TValueKind::Null);
  EXPECT_EQ(ConvertDateTime(std::string(8, ' '), 'T').Kind, TValueKind::Null);
  EXPECT_EQ(ConvertDateTime(dt(2440588, 90000000), 'T').Kind, TValueKind::Failed);

  // T, t, Y and y read as "T" and F, f, N and n as "F". "?" and a space are Null, and "x" is
  // Failed.
  for (char c : std::string("TtYy")) EXPECT_EQ(ConvertLogical(std::string(1, c)).Text, "T") << c;
  for (char c : std::string("FfNn")) EXPECT_EQ(ConvertLogical(std::string(1, c)).Text, "F") << c;
  EXPECT_EQ(ConvertLogical("?").Kind, TValueKind::Null);
  EXPECT_EQ(ConvertLogical(" ").Kind, TValueKind::Null);
  EXPECT_EQ(ConvertLogical("x").Kind, TValueKind::Failed);

  // Leading spaces stay and trailing ones go. Text also ends at the first zero byte, and the space
  // before that byte is trimmed too.
  EXPECT_EQ(ConvertText(" None   ", 1), " None");
  EXPECT_EQ(ConvertText(std::string("ab \0\0", 5), 1), "ab");
}

// The logged line for a value that failed to convert quotes the raw text and the field name.
TEST(FieldValues, FailureLine) {
  EXPECT_EQ(ConversionFailureLine("12,5", "SUMMA"),
            "Неудачная попытка переконвертации 12,5, для SUMMA");
}

}  // namespace
