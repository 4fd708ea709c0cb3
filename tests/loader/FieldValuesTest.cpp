// Conversion of DBF field values: numbers, dates, texts in both code pages.
#include <gtest/gtest.h>

#include <cstring>

#include "loader/FieldValues.h"

namespace {

// A zero-filled field buffer as the loader hands it over.
struct Buffer {
  char bytes[256] = {};
  explicit Buffer(const std::string& s) { std::memcpy(bytes, s.data(), s.size()); }
};

TEST(FieldValues, Numbers) {
  struct Case {
    std::string raw;
    TValueKind kind;
    double number;
  };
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
    TNumberValue v = ConvertNumber(b.bytes, c.raw.size(), 'N');
    EXPECT_EQ(v.Kind, c.kind) << c.raw;
    if (c.kind == TValueKind::Value) {
      EXPECT_DOUBLE_EQ(v.Number, c.number) << c.raw;
    }
  }
}

TEST(FieldValues, BinaryDoubleIsReadRaw) {
  const double value = -1234.5678;
  char field[256] = {};
  std::memcpy(field, &value, 8);  // little-endian machine, as the file stores it
  TNumberValue v = ConvertNumber(field, 8, 'B');
  EXPECT_EQ(v.Kind, TValueKind::Value);
  EXPECT_EQ(v.Number, value);
}

TEST(FieldValues, Dates) {
  struct Case {
    std::string raw;
    TValueKind kind;
    int y, m, d;
  };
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
  Buffer dos("\x8F\xE0\xA8\xA2\xA5\xE2   ");  // "Привет" in CP866
  Buffer win("\xCF\xF0\xE8\xE2\xE5\xF2");     // "Привет" in CP1251
  EXPECT_EQ(ConvertText(dos.bytes, TCodePage::Cp866()), "Привет");
  EXPECT_EQ(ConvertText(win.bytes, TCodePage::Cp1251()), "Привет");
  EXPECT_EQ(ConvertText(Buffer(" \tcaf\xC3\xA9 ").bytes, TCodePage::Utf8()), "café");
  EXPECT_EQ(ConvertText(Buffer("   ").bytes, TCodePage::Cp866()), "");
  EXPECT_EQ(ConvertName(std::string("\x8F\x8E\x8B\x85\0\0", 6), TCodePage::Cp866()), "ПОЛЕ");
}

TEST(FieldValues, FailureLine) {
  EXPECT_EQ(ConversionFailureLine("12,5", "SUMMA"),
            "Неудачная попытка переконвертации 12,5, для SUMMA");
}

}  // namespace
