// Statements that return no rows: DDL, session settings, DML under the commit
// rules, PL/SQL blocks with parameters, compilation errors, failed statements;
// and the text handling before the server sees a statement.
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "EngineFixture.h"

namespace {

// Records the mode of every OCIStmtExecute.
class ExecuteSpy {
 public:
  // Copies the execute entry point and wraps it. Clearing the static list makes each spy record
  // only executes made while it lives.
  ExecuteSpy() {
    execute_ = oci::OCIStmtExecute;
    modes_.clear();
    oci::OCIStmtExecute = [](OCISvcCtx* svc, OCIStmt* stmt, OCIError* err, oci::ub4 iters,
                             oci::ub4 rowoff, const OCISnapshot* in, OCISnapshot* out,
                             oci::ub4 mode) {
      modes_.push_back(mode);
      return execute_(svc, stmt, err, iters, rowoff, in, out, mode);
    };
  }
  ~ExecuteSpy() { oci::OCIStmtExecute = execute_; }
  static const std::vector<oci::ub4>& Modes() { return modes_; }

 private:
  static inline oci::TOCIStmtExecute execute_;
  static inline std::vector<oci::ub4> modes_;
};

using StatementTest = EngineTest;

// Only when both the session and the query auto-commit is the statement executed with
// OCI_COMMIT_ON_SUCCESS and seen at once by the other session. For example, the case {true, false}
// executes in OCI_DEFAULT and the other session counts 0.
TEST_F(StatementTest, AutoCommitCombinations) {
  const struct {
    bool sessionAutoCommit, queryAutoCommit;
    oci::ub4 mode;
    bool committed;
  } cases[] = {
      {true, true, oci::OCI_COMMIT_ON_SUCCESS, true},
      {true, false, oci::OCI_DEFAULT, false},
      {false, true, oci::OCI_DEFAULT, false},
      {false, false, oci::OCI_DEFAULT, false},
  };
  auto session = NewSession();
  auto other = NewSession();
  session->Connect();
  other->Connect();
  Exec(*session, "create table t (n number)");
  for (const auto& c : cases) {
    session->SetAutoCommit(c.sessionAutoCommit);
    TOraQuery query;
    query.SetSession(session.get());
    query.SetAutoCommit(c.queryAutoCommit);
    query.SQL().SetText("insert into t values (1)");
    // The spy is built just before ExecSQL, so exactly one execute must be recorded. The rollback
    // and delete at the end leave the table empty for the next case.
    ExecuteSpy spy;
    query.ExecSQL();
    ASSERT_EQ(ExecuteSpy::Modes().size(), 1u);
    EXPECT_EQ(ExecuteSpy::Modes()[0], c.mode);
    EXPECT_EQ(query.RowsAffected(), 1);
    EXPECT_EQ(QueryInt(*other, "select count(*) from t"), c.committed ? 1 : 0);
    session->Rollback();
    Exec(*session, "delete from t");
  }
}

TEST_F(StatementTest, SessionSettingsAndSqlType) {
  auto session = NewSession();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("ALTER SESSION SET NLS_DATE_FORMAT='DD.MM.YYYY'");
  // Prepare connects the session first. The statement type of this ALTER SESSION is 0 until the
  // statement has run and non-zero afterwards, and it affects no rows.
  query.Prepare();  // connects the session first
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(query.SQLType(), 0);
  query.ExecSQL();
  EXPECT_NE(query.SQLType(), 0);
  EXPECT_EQ(query.RowsAffected(), 0);
  query.UnPrepare();

  query.SQL().SetText("select * from dual");
  query.Prepare();
  EXPECT_EQ(query.SQLType(), SQL_SELECT);
  query.SQL().SetText("begin null; end;");
  // Setting new text unprepares the query. A select is typed SQL_SELECT and a block SQL_PLSQL as
  // soon as they are prepared.
  EXPECT_FALSE(query.Prepared());  // a new text unprepares
  query.Prepare();
  EXPECT_EQ(query.SQLType(), SQL_PLSQL);
}

TEST_F(StatementTest, PlSqlBlockWithInOutAndInOutParameters) {
  auto session = NewSession();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().Add("begin");
  query.SQL().Add("  :doubled := :n * 2;");
  query.SQL().Add("  :text := :text || '-' || :n;");
  query.SQL().Add("  :stamp := :day + 1;");
  query.SQL().Add("end;");
  // Markers repeated in the block (:n, :text) are listed once, in order of first appearance:
  // doubled, n, text, day, stamp. ParamByName("N") finds n regardless of case.
  ASSERT_EQ(query.Params().Count(), 5);
  EXPECT_EQ(query.Params()[0].Name(), "doubled");
  EXPECT_EQ(query.Params()[1].Name(), "n");

  query.ParamByName("N").SetAsInteger(21);
  TOraParam& doubled = query.ParamByName("doubled");
  doubled.SetDataType(ftInteger);
  doubled.SetParamType(ptOutput);
  TOraParam& text = query.ParamByName("text");
  text.SetAsString("Привет");
  text.SetParamType(ptInputOutput);
  // The in-out text needs room for its longer result, so a size of 100 is set.
  text.SetSize(100);
  query.ParamByName("day").SetAsDateTime(EncodeDate(2024, 2, 28));
  TOraParam& stamp = query.ParamByName("stamp");
  stamp.SetDataType(ftDateTime);
  stamp.SetParamType(ptOutput);
  query.ExecSQL();
  // The results are 21 × 2 = 42, 'Привет' || '-' || 21, and 28 Feb 2024 + 1 = 29 Feb, since 2024
  // is a leap year.
  EXPECT_EQ(doubled.AsInteger(), 42);
  EXPECT_EQ(text.AsString(), "Привет-21");
  EXPECT_DOUBLE_EQ(stamp.AsDateTime(), EncodeDate(2024, 2, 29));

  // The values survive a change of the text for parameters that keep their names.
  query.SQL().SetText("begin :doubled := :n + 1; end;");
  EXPECT_EQ(query.ParamByName("n").AsInteger(), 21);
  query.ExecSQL();
  EXPECT_EQ(query.ParamByName("doubled").AsInteger(), 22);
}

// Records the value size of every OCIBindByName.
class BindSpy {
 public:
  // Copies and wraps OCIBindByName, recording the value size of each bind. Clearing makes the list
  // per spy.
  BindSpy() {
    bind_ = oci::OCIBindByName;
    sizes_.clear();
    oci::OCIBindByName = [](OCIStmt* stmt, OCIBind** bind, OCIError* err, const oci::OraText* name,
                            oci::sb4 nameLength, void* value, oci::sb4 size, oci::ub2 type,
                            void* ind, oci::ub2* alen, oci::ub2* rcode, oci::ub4 maxarr,
                            oci::ub4* curele, oci::ub4 mode) {
      sizes_.push_back(size);
      return bind_(stmt, bind, err, name, nameLength, value, size, type, ind, alen, rcode, maxarr,
                   curele, mode);
    };
  }
  ~BindSpy() { oci::OCIBindByName = bind_; }
  static const std::vector<oci::sb4>& Sizes() { return sizes_; }

 private:
  static inline oci::TOCIBindByName bind_;
  static inline std::vector<oci::sb4> sizes_;
};

TEST_F(StatementTest, StringInputsAreBoundWithTheirLengthOutputsWithTheirSize) {
  auto session = NewSession();
  Exec(*session, "create table t (s varchar2(2000))");
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("insert into t values (:s)");
  TOraParam& input = query.ParamByName("s");
  input.SetAsString("hello");
  input.SetSize(1024);
  input.SetParamType(ptInput);
  {
    BindSpy spy;
    query.ExecSQL();
    // An input string is bound with its value length plus one, "hello" giving 6, even though its
    // size is 1024.
    EXPECT_EQ(BindSpy::Sizes(), std::vector<oci::sb4>{6});
  }
  query.SQL().SetText("begin :s := 'hello'; end;");
  TOraParam& output = query.ParamByName("s");
  output.SetDataType(ftString);
  output.SetSize(1024);
  output.SetParamType(ptOutput);
  {
    BindSpy spy;
    query.ExecSQL();
    // An output string is bound with its full size plus one, 1024 giving 1025, so the server has
    // room to write any result up to the size.
    EXPECT_EQ(BindSpy::Sizes(), std::vector<oci::sb4>{1025});
  }
  EXPECT_EQ(output.AsString(), "hello");
}

TEST_F(StatementTest, ArrayExecutionInsertsOneRowPerElement) {
  auto session = NewSession();
  Exec(*session, "create table t (n number(9), s varchar2(20))");
  TOraSQL sql;
  sql.SetSession(session.get());
  sql.SQL().SetText("insert into t values (:n, :s)");
  // Array items are numbered from 1. Execute(3) inserts one row per element: the sum is 10 + 20 +
  // 30 = 60, and the empty third string arrives as null.
  sql.SetArrayLength(3);
  const char* texts[] = {"a", "longer text", ""};
  for (int i = 1; i <= 3; ++i) {
    sql.Params().ParamByName("n").SetItemAsInteger(i, i * 10);
    sql.Params().ParamByName("s").SetItemAsString(i, texts[i - 1]);
  }
  sql.Execute(3);
  EXPECT_EQ(sql.RowsAffected(), 3);
  EXPECT_EQ(QueryInt(*session, "select sum(n) from t"), 60);
  EXPECT_EQ(QueryInt(*session, "select count(*) from t where s = 'longer text'"), 1);
  EXPECT_EQ(QueryInt(*session, "select count(*) from t where s is null"), 1);

  sql.SetArrayLength(2);
  try {
    // With the array length cut to 2, executing three rows is refused. The message names n, the
    // first parameter.
    sql.Execute(3);
    FAIL() << "an array shorter than the execution count was bound";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "n parameter must be array with length 3");
  }
}

TEST_F(StatementTest, DateParametersLoseTheirTimeOfDay) {
  auto session = NewSession();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("begin :o := :d; end;");
  TOraParam& in = query.ParamByName("d");
  in.SetDataType(ftDate);
  // 12.5 is day 12 plus half a day. An ftDate parameter drops the fraction, so the output reads
  // exactly 12.0.
  in.SetAsVariant(TVariant::FromDateTime(12.5));
  TOraParam& out = query.ParamByName("o");
  out.SetDataType(ftDateTime);
  out.SetParamType(ptOutput);
  query.ExecSQL();
  EXPECT_DOUBLE_EQ(out.AsDateTime(), 12.0);
}

TEST_F(StatementTest, NullAndFloatParametersInDml) {
  auto session = NewSession();
  Exec(*session, "create table t (n number, s varchar2(20), f number)");
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("insert into t values (:n, :s, :f)");
  query.ParamByName("n").SetAsInteger(1);
  // A parameter given only a data type and no value is bound as null, while 2.5 arrives exactly.
  query.ParamByName("s").SetDataType(ftString);  // no value: null
  query.ParamByName("f").SetAsFloat(2.5);
  query.ExecSQL();
  EXPECT_EQ(QueryInt(*session, "select count(*) from t where s is null and f = 2.5"), 1);
}

TEST_F(StatementTest, CarriageReturnsReachTheServerOnlyInsideLiterals) {
  auto session = NewSession();
  Exec(*session, "create table t (s varchar2(20))");
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().Add("insert into t -- the row");
  query.SQL().Add("values ('a");
  query.SQL().Add("b')");
  // The lines are joined with CR LF. The CR is removed outside the literal but kept inside 'a…b',
  // so the stored value is a, CR, LF, b, and its length is 4.
  query.ExecSQL();
  EXPECT_EQ(QueryInt(*session, "select length(s) from t"), 4);  // a CR LF b
}

TEST_F(StatementTest, ProcedureWithCompilationErrorsListsThem) {
  auto session = NewSession();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().Add("create or replace procedure p_bad is");
  query.SQL().Add("begin");
  query.SQL().Add("  x := ;");
  query.SQL().Add("end;");
  try {
    // The server answers a procedure that does not compile with 24344. The layer then replaces the
    // message with the listing of the compilation errors.
    query.ExecSQL();
    FAIL() << "a procedure that does not compile raised nothing";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 24344);
    // line/position padded to 8, the message, a carriage return at the end
    EXPECT_TRUE(std::regex_search(e.Message(), std::regex(R"(^\d+/\d+ +\S)"))) << e.Message();
    EXPECT_EQ(e.Message().back(), '\r') << e.Message();
    EXPECT_EQ(e.Message().find('\n'), std::string::npos) << e.Message();
  }
  query.SQL().SetText("create or replace procedure p_good is begin null; end;");
  query.ExecSQL();
  // For a procedure that compiles the lookup answers "No errors". For a statement that creates no
  // stored unit it answers an empty string.
  EXPECT_EQ(session->GetCompilationError("create or replace procedure p_good is begin null; end;"),
            "No errors");
  EXPECT_EQ(session->GetCompilationError("drop table x"), "");
}

TEST_F(StatementTest, FailedStatementLeavesTheQueryUsable) {
  auto session = NewSession();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("drop table missing_table");
  try {
    query.ExecSQL();
    FAIL() << "dropping a missing table raised nothing";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 942);
    EXPECT_NE(e.Message().find("ORA-00942"), std::string::npos);
  }
  // A failed execute leaves the query unprepared, so the next text is prepared from scratch and
  // runs.
  EXPECT_FALSE(query.Prepared());
  query.SQL().SetText("create table t (n number)");
  query.ExecSQL();
  EXPECT_EQ(QueryInt(*session, "select count(*) from t"), 0);
}

TEST_F(StatementTest, ExecSqlConnectsAndNeedsASession) {
  auto session = NewSession();
  TOraQuery query;
  query.SQL().SetText("begin null; end;");
  try {
    query.ExecSQL();
    FAIL();
  } catch (const EDatabaseError& e) {
    // Without a session ExecSQL refuses with this exact text. Once a session is set, ExecSQL
    // connects it.
    EXPECT_EQ(e.Message(), "Connection is not defined.");
  }
  query.SetSession(session.get());
  query.ExecSQL();
  EXPECT_TRUE(session->Connected());
}

}  // namespace

TEST(RemoveCRSymbols, KeepsLiteralsAndDropsLineEndCarriageReturns) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"select 1\r\nfrom dual", "select 1\nfrom dual"},
      {"a\rb", "a\nb"},
      {"'x\r\ny'", "'x\r\ny'"},
      {"'it''s\r\n'\r\n", "'it''s\r\n'\n"},
      {"-- note ' \r\nx", "-- note ' \nx"},
      {"/* ' */\r\n'\r'", "/* ' */\n'\r'"},
      {"/* a\r\nb */", "/* a\nb */"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveCRSymbols(c.text), c.expected) << c.text;

  std::vector<int> map;
  EXPECT_EQ(RemoveCRSymbols("ab\r\ncd", &map), "ab\ncd");
  // 'c' (converted position 3) was at position 4 before the conversion.
  ASSERT_EQ(map.size(), 6u);
  EXPECT_EQ(map[3], 4);
  EXPECT_EQ(map[5], 6);
}

TEST(ScanParams, FindsMarkersOutsideLiteralsAndComments) {
  struct Case {
    const char* sql;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"select :a, :B, :a from dual where x = :b", {"a", "B"}},
      {"begin :x := 1; end;", {"x"}},
      {"select ':no' from dual where c = :yes -- :c\n /* :d */", {"yes"}},
      {"insert into t values (:\"Quoted\", :1)", {"Quoted", "1"}},
      {"create trigger tr before insert on t for each row begin :new.x := 1; end;", {}},
      {"begin x:=y; end;", {}},
      {"select : spaced from dual", {"spaced"}},
  };
  // Markers are matched regardless of case and keep the spelling of their first appearance, so :a,
  // :B, :a, :b yields a and B. Markers in literals and comments are skipped, as are :new.x inside
  // a trigger body and ":=". A quoted name keeps its case, numeric names are accepted, and a space
  // after the colon still makes a marker.
  for (const Case& c : cases) {
    TOCICommand command;
    command.SetSQL(c.sql);
    std::vector<std::string> names;
    for (int i = 0; i < command.Params().Count(); ++i)
      names.push_back(command.Params()[i].GetName());
    EXPECT_EQ(names, c.names) << c.sql;
  }
  TOCICommand command;
  command.SetSQL("select :\"Quoted\", :plain from dual");
  EXPECT_TRUE(static_cast<TOraParamDesc&>(command.Params()[0]).IsQuoted());
  EXPECT_FALSE(static_cast<TOraParamDesc&>(command.Params()[1]).IsQuoted());
}

TEST(TOraParamDesc, BuffersFollowTypeSizeAndLength) {
  TOraParamDesc desc;
  // A string of size 1024 reports 1025. A 2000-character value is cut to 1024, and an empty string
  // makes the value null.
  desc.SetDataType(dkString);
  desc.SetSize(1024);
  EXPECT_EQ(desc.GetSize(), 1025);
  desc.SetValue(TVariant::FromString("hello"));
  EXPECT_EQ(desc.ValueLength(), 5);
  EXPECT_FALSE(desc.GetNull());
  EXPECT_EQ(desc.GetValue().AsString(), "hello");
  desc.SetValue(TVariant::FromString(std::string(2000, 'x')));
  EXPECT_EQ(desc.ValueLength(), 1024);  // cut to the buffer
  desc.SetValue(TVariant::FromString(""));
  EXPECT_TRUE(desc.GetNull());

  // An unknown type takes its type from the first value assigned, here dkInteger.
  desc.SetDataType(dkUnknown);
  desc.SetValue(TVariant::FromInt(5));
  EXPECT_EQ(desc.GetDataType(), dkInteger);
  EXPECT_EQ(desc.GetValue().AsInteger(), 5);

  // A length of 3 turns the parameter into an array numbered from 1. Item 2 holds the null, and
  // indexes 0 and 4 are out of range.
  desc.SetLength(3);
  desc.SetValue(TVariant::FromArray({TVariant::FromInt(1), TVariant(), TVariant::FromInt(3)}));
  EXPECT_TRUE(desc.GetItemNull(2));
  EXPECT_EQ(desc.GetItemAsVariant(3).AsInteger(), 3);
  EXPECT_THROW(desc.GetItemAsVariant(4), ERangeError);
  EXPECT_THROW(desc.SetItemAsInteger(0, 1), ERangeError);

  TOraParamDesc date;
  date.SetDataType(dkDateTime);
  const TDateTime value = EncodeDate(1992, 11, 30) + EncodeTime(15, 17, 0, 0);
  date.SetValue(TVariant::FromDateTime(value));
  const auto* bytes = reinterpret_cast<const unsigned char*>(date.ValueBuffer());
  // The seven stored bytes must equal this fixed table, and reading the value back must give the
  // same date and time.
  EXPECT_EQ(std::vector<int>(bytes, bytes + 7), (std::vector<int>{119, 192, 11, 30, 16, 18, 1}));
  EXPECT_DOUBLE_EQ(date.GetValue().AsDateTime(), value);
}
