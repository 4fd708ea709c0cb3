// Tables of SQL cases: column checks, conversions, NLS settings and error texts.
#include "tests/ociemu/server_fixture.h"

namespace ociemu::test {
namespace {

// Each test starts with table v, which has one column of each kind under test. The base SetUp runs
// first so the fixture is ready before the CREATE is sent.
class ValuesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    exec(
        "create table v (s varchar2(10), n number(5,2), d date, c varchar2(3 char), p number, i "
        "integer, f char(3))");
  }
};

struct InsertCase {
  const char* column;
  Value value;
  const char* stored;  // text of the stored value, or empty when an error is expected
  // The expected ORA error number, or 0 when the insert must succeed and read back as stored.
  int error;
};

TEST_F(ValuesTest, ColumnChecksOnInsert) {
  // Notable cases: an empty text is stored as NULL. The column c counts characters, so three
  // letters fit and four fail. 999.995 rounds to 1000.00, which needs six digits against precision
  // 5, giving 1438. The integer column rounds halves away from zero, so 2.5 becomes 3 and -2.5
  // becomes -3. char(3) pads 'a' with two blanks.
  const InsertCase cases[] = {
      {"s", Value::Text(""), "NULL", 0},
      {"s", Value::Text(" "), " ", 0},
      {"s", Value::Text("abcdefghij"), "abcdefghij", 0},
      {"s", Value::Text("abcdefghijk"), "", 12899},
      {"s", Value::Text("Привет"), "", 12899},  // 12 bytes in a 10-byte column
      {"c", Value::Text("Жук"), "Жук", 0},
      {"c", Value::Text("Жуки"), "", 12899},
      {"s", Value::Int(12345), "12345", 0},
      {"n", Value::Real(123.456), "123.46", 0},
      {"n", Value::Real(999.994), "999.99", 0},
      {"n", Value::Real(999.995), "", 1438},
      {"n", Value::Real(-0.005), "-0.01", 0},
      {"n", Value::Int(1000), "", 1438},
      {"n", Value::Real(2.675), "2.68", 0},
      {"n", Value::Text("12.5"), "12.5", 0},
      {"n", Value::Text("12,5"), "", 1722},
      {"n", Value::Text("abc"), "", 1722},
      {"i", Value::Real(2.5), "3", 0},
      {"i", Value::Real(-2.5), "-3", 0},
      {"p", Value::Int(1234567890123LL), "1234567890123", 0},
      {"d", Value::Date({1, 1, 1}), "0001-01-01 00:00:00", 0},
      {"d", Value::Date({9999, 12, 31, 23, 59, 59}), "9999-12-31 23:59:59", 0},
      {"d", Value::Date({1500, 2, 29}), "1500-02-29 00:00:00", 0},
      {"d", Value::Text("15-AUG-2008"), "2008-08-15 00:00:00", 0},
      {"d", Value::Text("31-APR-2020"), "", 1839},
      {"d", Value::Int(5), "", 932},
      {"f", Value::Text("a"), "a  ", 0},
  };
  for (const InsertCase& c : cases) {
    // Tags any failure with the column and the value being inserted.
    SCOPED_TRACE(std::string(c.column) + " <- " + Text(c.value));
    // Emptying v before each case lets the read-back see only this case's row. It also lets a
    // refused insert be checked by a count of 0.
    exec("delete from v");
    int err = errorOf(std::string("insert into v (") + c.column + ") values (:x)", {c.value});
    // lastError is printed so that a wrong code shows the server's own message.
    EXPECT_EQ(err, c.error) << lastError;
    if (err == 0)
      EXPECT_EQ(one(std::string("select ") + c.column + " from v"), c.stored);
    else
      EXPECT_EQ(one("select count(*) from v"), "0");
  }
}

// Each statement must fail, and lastError must match the whole message. That includes the quoted
// owner, table and column names and the actual and maximum lengths.
TEST_F(ValuesTest, ErrorTexts) {
  exec("create table nn (a number not null, b varchar2(2))");
  struct {
    const char* sql;
    const char* text;
  } cases[] = {
      {"insert into v (s) values ('abcdefghijk')",
       "ORA-12899: value too large for column \"SCOTT\".\"V\".\"S\" (actual: 11, maximum: 10)"},
      {"insert into v (n) values (1000)",
       "ORA-01438: value larger than specified precision allowed for this column"},
      {"insert into nn (b) values ('x')",
       "ORA-01400: cannot insert NULL into (\"SCOTT\".\"NN\".\"A\")"},
      {"select nosuch from v", "ORA-00904: \"NOSUCH\": invalid identifier"},
      {"select * from nosuch", "ORA-00942: table or view does not exist"},
      {"select * from v;", "ORA-00911: invalid character"},
      {"select * from v where", "ORA-00936: missing expression"},
      {"selec * from v", "ORA-00900: invalid SQL statement"},
      {"select * from v v2 x", "ORA-00933: SQL command not properly ended"},
      {"drop table nosuch", "ORA-00942: table or view does not exist"},
      {"create table v (x number)", "ORA-00955: name is already used by an existing object"},
      {"create table t2 (date DATE)", "ORA-00904: : invalid identifier"},
      {"create table date (x number)", "ORA-00903: invalid table name"},
      {"create table t3 (x varchar2(4001))",
       "ORA-00910: specified length too long for its datatype"},
      {"create table t4 (x text)", "ORA-00902: invalid datatype"},
      {"create table t5 (x number(39))",
       "ORA-01727: numeric precision specifier is out of range (1 to 38)"},
      {"select 1/0 from dual", "ORA-01476: divisor is equal to zero"},
      {"select to_date('32.01.2020','DD.MM.YYYY') from dual",
       "ORA-01847: day of month must be between 1 and last day of month"},
      {"select to_date('01.13.2020','DD.MM.YYYY') from dual", "ORA-01843: not a valid month"},
      {"select to_date('01.01.0000','DD.MM.YYYY') from dual",
       "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
      {"select to_date('01.01.2020x','DD.MM.YYYY') from dual",
       "ORA-01830: date format picture ends before converting entire input string"},
      {"alter session set nls_bogus = 'x'", "ORA-02248: invalid option for ALTER SESSION"},
      {"insert into v (s, n) values ('a')", "ORA-00947: not enough values"},
      {"insert into v (s) values ('a', 1)", "ORA-00913: too many values"},
      {"select 'abc from dual", "ORA-01756: quoted string not properly terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // errorOf returns the error number, which only has to be nonzero here; the exact text is
    // checked on the next line.
    EXPECT_NE(errorOf(c.sql), 0);
    EXPECT_EQ(lastError, c.text);
  }
  // The parse error offset points at the bad token.
  std::vector<Value> none;
  // "select * frm v" must throw OraError 923. Its offset 9 is the zero-based position of "frm",
  // counting s=0 through the blank before it at 8. FAIL() catches the case where nothing is
  // thrown.
  try {
    s->prepare("select * frm v")->execute(none);
    FAIL();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code, 923);
    EXPECT_EQ(e.offset, 9);
  }
}

// Each expression is selected from dual and compared as text. length('') is NULL because the empty
// string is NULL. to_char(0.5) drops the leading zero. The '9999.99' mask leaves a leading blank
// for the sign. Date subtraction counts days: 2020 is a leap year, so March 1 minus one day is
// 29.02, and January 1 to March 1 is 31 + 29 = 60.
TEST_F(ValuesTest, FunctionsAndConversions) {
  struct {
    const char* expr;
    const char* result;
  } cases[] = {
      {"nvl(null, 'x')", "x"},
      {"upper('abc') || lower('DEF')", "ABCdef"},
      {"trim('  a b  ')", "a b"},
      {"substr('abcdef', 2, 3)", "bcd"},
      {"substr('abcdef', -2)", "ef"},
      {"instr('abcabc', 'c', 1, 2)", "6"},
      {"length('')", "NULL"},
      {"length('Жук')", "3"},
      {"lpad('7', 3, '0')", "007"},
      {"rpad('ab', 4, '*')", "ab**"},
      {"replace('a-b-c', '-', '+')", "a+b+c"},
      {"chr(65)", "A"},
      {"'a' || null || 'b'", "ab"},
      {"to_char(1234.5)", "1234.5"},
      {"to_char(0.5)", ".5"},
      {"to_char(1234.5, '9999.99')", " 1234.50"},
      {"to_char(-3, 'FM990')", "-3"},
      {"to_number('1.5') * 2", "3"},
      {"to_char(to_date('15.08.2008', 'DD.MM.YYYY'), 'YYYY-MM-DD')", "2008-08-15"},
      {"to_char(to_date('01.01.0001', 'DD.MM.YYYY'), 'DD.MM.YYYY')", "01.01.0001"},
      {"to_char(to_date('2008-08-15 13:05:09', 'YYYY-MM-DD HH24:MI:SS'), 'DD-MON-YY HH:MI:SS AM')",
       "15-AUG-08 01:05:09 PM"},
      {"to_char(date '2020-03-01' - 1, 'DD.MM')", "29.02"},
      {"to_char(date '2020-03-01' - date '2020-01-01')", "60"},
      {"count(*)", "1"},
      {"decode(1, 1, 'one', 'other')", "one"},
      {"case when 1 = 2 then 'a' else 'b' end", "b"},
      {"round(2.5) + trunc(2.7)", "5"},
      {"7 / 2", "3.5"},
      {"mod(7, 3)", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // lastError is printed so a failing expression shows the server's message.
    EXPECT_EQ(one(std::string("select ") + c.expr + " from dual"), c.result) << lastError;
  }
}

// Session settings last across statements, so the order below matters. With the default format a
// date prints as DD-MON-YY, and after the change text dates are parsed with DD.MM.YYYY.
TEST_F(ValuesTest, SessionNlsSettings) {
  EXPECT_EQ(one("select to_char(to_date('15-AUG-2008')) from dual"), "15-AUG-08");
  exec("ALTER SESSION SET NLS_DATE_FORMAT='DD.MM.YYYY'");
  exec("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '. '");
  EXPECT_EQ(one("select to_char(to_date('01.01.0001')) from dual"), "01.01.0001");
  EXPECT_EQ(one("select to_char(1234.5) from dual"), "1234.5");
  // With '.' as the decimal character, '1,5' is not a number, giving 1722.
  EXPECT_EQ(errorOf("select to_number('1,5') from dual"), 1722);
  exec("insert into v (d, n) values ('15.08.2008', '2.5')");
  EXPECT_EQ(one("select d from v"), "2008-08-15 00:00:00");
  // The text '15.08.2008' is converted with the session date format before it is compared with d.
  EXPECT_EQ(one("select count(*) from v where d = '15.08.2008'"), "1");
  // Switching the decimal character to ',' changes both output (2.5 prints as 2,5) and input
  // parsing ('1,5' becomes 1.5).
  exec("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ', '");
  EXPECT_EQ(one("select to_char(n) from v"), "2,5");
  EXPECT_EQ(one("select to_number('1,5') * 2 from dual"), "3");
  exec("ALTER SESSION SET NLS_DATE_LANGUAGE = RUSSIAN");
  EXPECT_EQ(one("select to_char(d, 'DD MON YYYY') from v"), "15 АВГ 2008");
  // Once the date language is Russian, the English month JAN no longer parses, giving 1843.
  EXPECT_EQ(errorOf("select to_date('01-JAN-2020', 'DD-MON-YYYY') from dual"), 1843);
}

}  // namespace
}  // namespace ociemu::test
