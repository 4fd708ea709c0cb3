// Queries: the loader's count query, empty results, block fetches, the column
// kinds and their values, and the query errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EngineFixture.h"

namespace {

// Records, for each OCIStmtFetch, the rows it asked for and the rows it gave.
class FetchSpy {
 public:
  // OCIStmtFetch is a global function pointer and is swapped for a lambda without captures so that
  // it converts to that pointer type. The original and the log therefore live in static members,
  // and only one spy can be active at a time. Each fetch is forwarded, and then
  // OCI_ATTR_ROWS_FETCHED is read to log how many rows came back.
  FetchSpy() {
    fetch_ = oci::OCIStmtFetch;
    // Clears the log because it is static and would otherwise keep an earlier spy's calls.
    calls_.clear();
    oci::OCIStmtFetch = [](OCIStmt* stmt, OCIError* err, oci::ub4 rows, oci::ub2 orientation,
                           oci::ub4 mode) {
      oci::sword status = fetch_(stmt, err, rows, orientation, mode);
      oci::ub4 fetched = 0;
      oci::OCIAttrGet(stmt, oci::OCI_HTYPE_STMT, &fetched, nullptr, oci::OCI_ATTR_ROWS_FETCHED,
                      err);
      calls_.push_back({rows, fetched});
      return status;
    };
  }
  // Puts the original entry back so later tests fetch without logging.
  ~FetchSpy() { oci::OCIStmtFetch = fetch_; }
  struct Call {
    oci::ub4 asked, fetched;
  };
  static const std::vector<Call>& Calls() { return calls_; }

 private:
  static inline oci::TOCIStmtFetch fetch_;
  static inline std::vector<Call> calls_;
};

using QueryTest = EngineTest;

std::string IsTableSql(const std::string& table) {
  // The table name is pasted in as it is, so it must be upper case to match. Count yields 1 or 0
  // under the alias IsTable.
  return "select count(*) IsTable from user_tables where table_name='" + table + "'";
}

TEST_F(QueryTest, TheLoadersCountQuery) {
  auto session = NewSession();
  Exec(*session, "create table CLIENTS (n number)");
  TOraQuery query;
  query.SetSession(session.get());
  for (auto [table, expected] : {std::pair{"CLIENTS", 1}, std::pair{"NOTHERE", 0}}) {
    query.SQL().Clear();
    query.SQL().Add(IsTableSql(table));
    query.Open();
    TField& field = query.FieldByName("ISTABLE");
    EXPECT_EQ(field.FieldName(), "ISTABLE");
    EXPECT_EQ(field.DataType(), ftFloat);  // an aggregate has no precision
    // The column name is stored in upper case, yet a lookup in mixed case finds the same field
    // object.
    EXPECT_EQ(&query.FieldByName("IsTable"), &field);
    EXPECT_EQ(field.AsInteger(), expected) << table;
    query.Close();
  }
}

TEST_F(QueryTest, EmptyResult) {
  auto session = NewSession();
  Exec(*session, "create table t (n number(5))");
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select n from t");
  query.Open();
  EXPECT_TRUE(query.Active());
  // An empty result is still Active, with Eof true at once. The field reads as null, and AsInteger
  // gives 0.
  EXPECT_TRUE(query.Eof());
  EXPECT_TRUE(query.IsEmpty());
  EXPECT_TRUE(query.FieldByName("N").IsNull());
  EXPECT_EQ(query.FieldByName("N").AsInteger(), 0);
}

TEST_F(QueryTest, RowsArriveInBlocksOfFetchRows) {
  auto session = NewSession();
  Exec(*session, "create table t (n number(9))");
  TOraQuery insert;
  insert.SetSession(session.get());
  insert.SQL().SetText("insert into t values (:n)");
  for (int i = 1; i <= 60; ++i) {
    insert.ParamByName("n").SetAsInteger(i);
    insert.ExecSQL();
  }
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select n from t order by n");
  EXPECT_EQ(query.FetchRows(), 25);
  // Created after the inserts and before Open, so only this query's fetches are logged.
  FetchSpy spy;
  query.Open();
  int count = 0, sum = 0;
  for (; !query.Eof(); query.Next()) {
    ++count;
    sum += query.Fields(0).AsInteger();
  }
  EXPECT_EQ(count, 60);
  EXPECT_EQ(sum, 60 * 61 / 2);
  // 60 rows in blocks of 25 take three fetches that give 25, 25 and 10. The short third block ends
  // the data, so no fourth call is made.
  ASSERT_EQ(FetchSpy::Calls().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FetchSpy::Calls()[i].asked, 25u);
  EXPECT_EQ(FetchSpy::Calls()[0].fetched, 25u);
  EXPECT_EQ(FetchSpy::Calls()[1].fetched, 25u);
  EXPECT_EQ(FetchSpy::Calls()[2].fetched, 10u);
}

TEST_F(QueryTest, ColumnKindsAndValues) {
  auto session = NewSession();
  Exec(*session,
       "create table k (v40 varchar2(40), v20 varchar2(20), c char(5), n9 number(9), "
       "n50 number(5,0), n10 number(10), n92 number(9,2), n number, f float, d date, r raw(10), "
       "nn number(9) not null)");
  Exec(*session,
       "insert into k values ('Съешь ещё этих', 'short', 'ab', 123456789, -5, "
       "1234567890, 1234.56, 0.125, 2.5, to_date('30.11.1992 15:17:00', 'DD.MM.YYYY HH24:MI:SS'), "
       "hextoraw('00FF10'), 7)");
  Exec(*session, "insert into k (nn) values (8)");

  // Each row pairs a column with its field type and its internal data kind. number with precision
  // up to 9 and no scale maps to integer, while precision 10 or no precision maps to float.
  // varchar2(40) gets the external string kind and varchar2(20) the plain one.
  const struct {
    const char* column;
    TFieldType type;
    std::uint16_t dataType;
  } kinds[] = {
      {"V40", ftString, dkExtString}, {"V20", ftString, dkString},   {"C", ftString, dkString},
      {"N9", ftInteger, dkInteger},   {"N50", ftInteger, dkInteger}, {"N10", ftFloat, dkFloat},
      {"N92", ftFloat, dkFloat},      {"N", ftFloat, dkFloat},       {"F", ftFloat, dkFloat},
      {"D", ftDateTime, dkDateTime},  {"R", ftVarBytes, dkVarBytes}, {"NN", ftInteger, dkInteger},
  };
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select * from k order by nn");
  query.Open();
  for (const auto& kind : kinds) {
    TField& field = query.FieldByName(kind.column);
    EXPECT_EQ(field.DataType(), kind.type) << kind.column;
    // FieldByNo gives the buffer descriptor, whose kind and byte size can differ from the TField's
    // type.
    EXPECT_EQ(query.Data().FieldByNo(field.FieldNo())->DataType, kind.dataType) << kind.column;
  }
  // Room for 20 characters of up to four UTF-8 bytes each, and the zero byte.
  EXPECT_EQ(query.Data().FieldByNo(query.FieldByName("V20").FieldNo())->Size, 81);
  EXPECT_TRUE(query.FieldByName("NN").Required());
  EXPECT_FALSE(query.FieldByName("N").Required());

  EXPECT_EQ(query.FieldByName("V40").AsString(), "Съешь ещё этих");
  EXPECT_EQ(query.FieldByName("V20").AsString(), "short");
  EXPECT_EQ(query.FieldByName("C").AsString(), "ab");  // blanks of a CHAR trimmed
  EXPECT_EQ(query.FieldByName("N9").AsInteger(), 123456789);
  EXPECT_EQ(query.FieldByName("N50").AsInteger(), -5);
  EXPECT_DOUBLE_EQ(query.FieldByName("N10").AsFloat(), 1234567890.0);
  EXPECT_DOUBLE_EQ(query.FieldByName("N92").AsFloat(), 1234.56);
  EXPECT_DOUBLE_EQ(query.FieldByName("N").AsFloat(), 0.125);
  EXPECT_EQ(query.FieldByName("F").AsInteger(), 2);  // 2.5 rounds to even
  EXPECT_DOUBLE_EQ(query.FieldByName("D").AsDateTime(),
                   EncodeDate(1992, 11, 30) + EncodeTime(15, 17, 0, 0));
  // The raw value contains a zero byte, so the expected string is built with an explicit length of
  // 3.
  EXPECT_EQ(query.FieldByName("R").AsVariant().AsString(), std::string("\x00\xFF\x10", 3));

  // The second row was inserted with only NN set, and ordering by NN puts it after the row with 7.
  query.Next();
  EXPECT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldByName("NN").AsInteger(), 8);
  for (const char* column : {"V40", "V20", "C", "N9", "N", "D", "R"})
    EXPECT_TRUE(query.FieldByName(column).IsNull()) << column;
  query.Next();
  EXPECT_TRUE(query.Eof());
  query.Close();

  // With flat buffers a long string stays inside the record.
  query.Options().FlatBuffers = true;
  query.Open();
  const TFieldDesc* v40 = query.Data().FieldByNo(query.FieldByName("V40").FieldNo());
  EXPECT_EQ(v40->DataType, dkString);
  // 40 characters of up to four bytes each, plus the zero byte: 40*4+1 = 161.
  EXPECT_EQ(v40->Size, 161);
  EXPECT_EQ(query.FieldByName("V40").AsString(), "Съешь ещё этих");
}

TEST_F(QueryTest, LongStringsOffMakesWideColumnsMemos) {
  auto session = NewSession();
  Exec(*session, "create table m (v varchar2(300), s varchar2(255))");
  const std::string text = "Длинная строка " + std::string(200, 'x');
  Exec(*session, "insert into m values ('" + text + "', 'short')");
  Exec(*session, "insert into m values (null, null)");
  TOraQuery query;
  query.SetSession(session.get());
  // With LongStrings off, varchar2(300) turns into a memo while varchar2(255) stays a string.
  // Ordering by S in ascending order puts the null row last.
  query.Options().LongStrings = false;
  query.SQL().SetText("select v, s from m order by s");
  query.Open();
  EXPECT_EQ(query.FieldByName("V").DataType(), ftMemo);
  EXPECT_EQ(query.FieldByName("S").DataType(), ftString);
  EXPECT_EQ(query.FieldByName("V").AsString(), text);
  EXPECT_EQ(query.FieldByName("S").AsString(), "short");
  query.Next();
  EXPECT_TRUE(query.FieldByName("V").IsNull());
}

TEST_F(QueryTest, TextOfASingleByteDatabaseArrivesWhole) {
  // Column sizes count bytes of the database's character set, where a Cyrillic
  // letter takes one; the client receives UTF-8, where it takes two.
  setenv("MIROTAB_OCIEMU_DB_CHARSET", "CL8MSWIN1251", 1);
  auto session = NewSession();
  Exec(*session, "create table w (s varchar2(6), l varchar2(40), c char(6))");
  const std::string longText = "Съешь же ещё этих мягких булок, да выпей";
  Exec(*session, "insert into w values ('Привет', '" + longText + "', 'Мир')");
  // Both LongStrings settings must return the whole value. varchar2(6) holds six letters, which
  // come to twelve bytes in UTF-8.
  for (bool longStrings : {true, false}) {
    TOraQuery query;
    query.SetSession(session.get());
    query.Options().LongStrings = longStrings;
    query.SQL().SetText("select s, l, c from w");
    query.Open();
    EXPECT_EQ(query.FieldByName("S").AsString(), "Привет");
    EXPECT_EQ(query.FieldByName("L").AsString(), longText);
    EXPECT_EQ(query.FieldByName("C").AsString(), "Мир");
  }
}

TEST_F(QueryTest, TruncatedFetchIsAnError) {
  // A define too small for its value gets the value cut and a warning; the
  // warning must not pass in silence.
  auto session = NewSession();
  Exec(*session, "create table w (s varchar2(40))");
  Exec(*session, "insert into w values ('Привет')");
  const auto define = oci::OCIDefineByPos;
  // Static, because the lambda that replaces OCIDefineByPos cannot capture and must still reach
  // the original.
  static oci::TOCIDefineByPos original;
  original = define;
  oci::OCIDefineByPos = [](OCIStmt* stmt, OCIDefine** handle, OCIError* err, oci::ub4 pos,
                           void* value, oci::sb4 size, oci::ub2 type, void* ind, oci::ub2* len,
                           oci::ub2* code, oci::ub4 mode) {
    // Every define is capped at 5 bytes, while "Привет" takes 12 bytes in UTF-8, so the value is
    // cut.
    return original(stmt, handle, err, pos, value, std::min<oci::sb4>(size, 5), type, ind, len,
                    code, mode);
  };
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select s from w");
  // Stays 0 if Open raises nothing, so the check below fails in that case too.
  int code = 0;
  try {
    query.Open();
  } catch (const EOraError& e) {
    code = e.ErrorCode();
  }
  // The original is restored before the checks, so a failing expectation does not leave the cap in
  // place.
  oci::OCIDefineByPos = define;
  // The only block ends the data: the cut shows in the indicator, not the status.
  EXPECT_EQ(code, 1406);
}

TEST_F(QueryTest, QueryErrors) {
  auto session = NewSession();
  Exec(*session, "create table t (n number)");
  Exec(*session, "insert into t values (1)");
  TOraQuery query;
  query.SetSession(session.get());

  query.SQL().SetText("update t set n = 2");
  try {
    query.Open();
    FAIL() << "an update opened as a query";
  } catch (const EDatabaseError&) {
    FAIL() << "the text is a plain exception, not a database error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "SQL statement doesn't return rows");
  }
  EXPECT_FALSE(query.Active());
  // The failed Open did not run the update, so the table still holds 1.
  EXPECT_EQ(QueryInt(*session, "select n from t"), 1);  // nothing was changed

  query.SQL().SetText("select n from t");
  query.Open();
  auto fieldMessage = [&] {
    try {
      query.FieldByName("missing");
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return std::string("(nothing raised)");
  };
  EXPECT_EQ(fieldMessage(), "Field 'missing' not found");
  query.SetName("SmartQuery1");
  // Once the query has a name, the message is prefixed with it.
  EXPECT_EQ(fieldMessage(), "SmartQuery1: Field 'missing' not found");

  // 0 and 10001 are the first values outside the accepted range 1..10000, and 10000 itself is
  // accepted.
  for (int rows : {0, 10001}) {
    try {
      query.SetFetchRows(rows);
      FAIL() << rows;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "FetchRows must be 1..10000.");
    }
  }
  query.SetFetchRows(10000);
  EXPECT_EQ(query.FetchRows(), 10000);

  query.Close();
  query.SQL().SetText("select * from missing_table");
  try {
    query.Open();
    FAIL();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 942);
  }
  // A failed Open leaves the query neither active nor prepared.
  EXPECT_FALSE(query.Active());
  EXPECT_FALSE(query.Prepared());
}

TEST_F(QueryTest, ExecSqlOfASelectOpensIt) {
  auto session = NewSession();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select 5 from dual");
  // ExecSQL of a statement that returns rows opens it as a query.
  query.ExecSQL();
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(query.Fields(0).AsInteger(), 5);
}

TEST_F(QueryTest, ParametersOfAQuery) {
  auto session = NewSession();
  Exec(*session, "create table t (n number(9), s varchar2(30))");
  Exec(*session, "insert into t values (1, 'один')");
  Exec(*session, "insert into t values (2, 'два')");
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select s from t where n = :n");
  query.ParamByName("n").SetAsInteger(2);
  query.Open();
  EXPECT_EQ(query.Fields(0).AsString(), "два");
  // Closing, changing the parameter and opening again returns the row for the new value.
  query.Close();
  query.ParamByName("n").SetAsInteger(1);
  query.Open();
  EXPECT_EQ(query.Fields(0).AsString(), "один");
}

}  // namespace
