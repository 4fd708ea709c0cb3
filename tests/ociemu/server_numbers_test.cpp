// Exact NUMBER values on the server side: storage, column checks, comparison,
// ordering and arithmetic of numbers a double cannot hold.
#include "ociemu/server/Number.h"
#include "ociemu/server/Values.h"
#include "tests/ociemu/server_fixture.h"

namespace ociemu::test {
namespace {

// Adds table x on top of the base fixture. Column id is number(9), n is an unconstrained NUMBER,
// and p is number(20,2), which leaves 18 digits before the decimal point.
class NumbersTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    exec("create table x (id number(9), n number, p number(20,2))");
  }
};

// The table gives, for each text, the kind that NumberFromText is expected to choose and the text
// DecimalText gives back. Values inside the 64-bit range stay Integer, and one past either end
// becomes Decimal. Short fractions such as 15 significant digits stay Real, while 16 or more
// significant digits become Decimal.
TEST_F(NumbersTest, KindsOfNumbers) {
  struct Case {
    const char* text;
    Value::Kind kind;
    const char* canonical;
  };
  const Case cases[] = {
      {"9223372036854775807", Value::Kind::Integer, "9223372036854775807"},
      {"-9223372036854775808", Value::Kind::Integer, "-9223372036854775808"},
      {"9223372036854775808", Value::Kind::Decimal, "9223372036854775808"},
      {"123456789012.345", Value::Kind::Real, "123456789012.345"},
      {"99999999999999.99", Value::Kind::Decimal, "99999999999999.99"},
      {"-0.0000071082999999999998", Value::Kind::Decimal, "-0.0000071082999999999998"},
      {"1.5e25", Value::Kind::Real, "15000000000000000000000000"},
      {"12345678901234567890123456789012345678901", Value::Kind::Decimal,
       "12345678901234567890123456789012345678900"},  // rounded to 40 digits
      {"0001.2300", Value::Kind::Real, "1.23"},
  };
  // The 41-digit case loses its last digit: rounding to 40 significant digits turns the trailing
  // "01" into "00". "0001.2300" drops its leading and trailing zeros and prints as "1.23".
  for (const Case& c : cases) {
    auto v = NumberFromText(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind, c.kind) << c.text;
    EXPECT_EQ(DecimalText(*v), c.canonical) << c.text;
  }
  // Malformed text gives an empty result rather than a partial number: here an exponent with no
  // digits, and digits followed by a letter.
  EXPECT_FALSE(NumberFromText("1e"));
  EXPECT_FALSE(NumberFromText("12a"));
}

TEST_F(NumbersTest, StoredAndReadBackExactly) {
  const char* values[] = {"40817810099910004312", "-40817810099910004312", "40817810099910004311",
                          "99999999999999.99",    "1234567890.123456",     "-71.082999999999998",
                          "0.12345678901234567",  "9223372036854775808",   "100000000000000000000"};
  // Each value gets ids id, 100+id and 200+id, one per way of inserting it, so every value has
  // three rows.
  int id = 0;
  for (const char* v : values) {
    ++id;
    // As a literal, as a text bind and as a Decimal bind: the same number each time.
    exec("insert into x (id, n) values (" + std::to_string(id) + ", " + v + ")");
    exec("insert into x (id, n) values (:1, :2)", {Value::Int(100 + id), Value::Text(v)});
    exec("insert into x (id, n) values (:1, :2)", {Value::Int(200 + id), *NumberFromText(v)});
    // to_char prints a fraction without its leading zero, so for "0.1234…" the expected text
    // starts one character later.
    for (int base : {0, 100, 200})
      EXPECT_EQ(one("select to_char(n) from x where id = " + std::to_string(base + id)),
                std::string(v[0] == '0' ? v + 1 : v))
          << v;
    // The literal, the text bind and the Decimal bind compare equal, so each value matches all
    // three of its rows.
    EXPECT_EQ(one(std::string("select count(*) from x where n = ") + v), "3") << v;
  }
  // The three copies of each value count as one distinct number, which gives nine.
  EXPECT_EQ(one("select count(distinct n) from x"), std::to_string(std::size(values)));
  // Numeric order across integers, doubles and decimal texts.
  auto r = rows("select to_char(n) from x where id < 100 order by n desc");
  std::vector<std::string> sorted;
  for (auto& row : r) sorted.push_back(row[0]);
  // Only the literal rows (id < 100) are sorted, so each value appears once, in true numeric
  // order, even where a double would tie the two 2081… values.
  EXPECT_EQ(sorted, (std::vector<std::string>{
                        "100000000000000000000", "40817810099910004312", "40817810099910004311",
                        "9223372036854775808", "99999999999999.99", "1234567890.123456",
                        ".12345678901234567", "-71.082999999999998", "-40817810099910004312"}));
  // Four values lie above the 64-bit maximum: 1e20, the two 4081… values and 9223372036854775808.
  EXPECT_EQ(one("select count(*) from x where id < 100 and n > 9223372036854775807"), "4");
  EXPECT_EQ(one("select count(*) from x where id < 100 and n <= -71.082999999999998"), "2");
  // 40817810099910004311 is the third value, so its rows have ids 3, 103 and 203. Nothing equals
  // 0.5, so the maximum id is 203.
  EXPECT_EQ(one("select max(id) from x where n in (40817810099910004311, 0.5)"), "203");
}

// Rounding to scale 2 goes half away from zero: .125 becomes .13 and -.124 becomes -.12.
// 999999999999999999.995 rounds up to 19 integer digits, which exceeds p's 18 and raises
// ORA-01438, as does the 19-digit integer.
TEST_F(NumbersTest, ScaleRoundingAndPrecisionCheckAreExact) {
  exec("insert into x (id, p) values (1, '123456789012345678.125')");
  exec("insert into x (id, p) values (2, -123456789012345678.124)");
  EXPECT_EQ(one("select to_char(p) from x where id = 1"), "123456789012345678.13");
  EXPECT_EQ(one("select to_char(p) from x where id = 2"), "-123456789012345678.12");
  EXPECT_EQ(errorOf("insert into x (id, p) values (3, 999999999999999999.995)"), 1438);
  EXPECT_EQ(errorOf("insert into x (id, p) values (3, 1234567890123456789)"), 1438);
}

TEST_F(NumbersTest, ArithmeticIsExact) {
  // The sum leaves the Integer range, and the result stays exact instead of wrapping or losing
  // digits.
  EXPECT_EQ(one("select to_char(9223372036854775807 + 1) from dual"), "9223372036854775808");
  // The result is exactly .3, not the binary double sum of 0.1 and 0.2.
  EXPECT_EQ(one("select to_char(0.1 + 0.2) from dual"), ".3");
  EXPECT_EQ(one("select to_char(40817810099910004312 - 40817810099910004311) from dual"), "1");
  EXPECT_EQ(one("select to_char(12345678901 * 98765432109) from dual"), "1219326311336229232209");
  EXPECT_EQ(one("select to_char(-(99999999999999.99)) from dual"), "-99999999999999.99");
  EXPECT_EQ(one("select to_char(abs(-40817810099910004312)) from dual"), "40817810099910004312");
  // Rounding to 10 places gives .1234567890, and the trailing zero is dropped when printed.
  EXPECT_EQ(one("select to_char(round(1234567890.123456789012, 10)) from dual"),
            "1234567890.123456789");
  EXPECT_EQ(one("select to_char(trunc(-1234567890.123456789012, 11)) from dual"),
            "-1234567890.12345678901");
  exec(
      "create or replace procedure twice(a in out number) as begin a := a * 2 + 0.01; "
      "insert into x (id, n) values (1, a); end;");
  // 20408905049955002156 × 2 + 0.01 = 40817810099910004312.01. The procedure's result has to keep
  // all 23 digits through the in-out bind and the insert.
  std::vector<Value> binds = {*NumberFromText("20408905049955002156")};
  exec("begin twice(:1); end;", binds);
  EXPECT_EQ(one("select to_char(n) from x where id = 1"), "40817810099910004312.01");
}

}  // namespace
}  // namespace ociemu::test
