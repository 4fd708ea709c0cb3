// PL/SQL through the server side: the loader's types and procedure, blocks,
// compilation errors, invalidation and atomicity of calls.
#include "tests/ociemu/server_fixture.h"

namespace ociemu::test {
namespace {

class PlsqlTest : public ServerTest {
 protected:
  // Builds the loader's objects: the CLIENTS table, three collection types and addRec, which
  // inserts the three collections row by row with forall. The original variant uses NUMBER(38,2)
  // elements and follows the insert with an UPDATE that sets DT to null where it equals
  // 01.01.0001. The mended variant uses plain NUMBER and leaves such dates alone.
  void createLoaderObjects(bool mended) {
    exec(
        "CREATE TABLE  CLIENTS ( \"NAME\" VARCHAR2(10) DEFAULT NULL , \"SUMMA\" NUMBER(5,2) "
        "DEFAULT NULL , \"DT\" DATE DEFAULT NULL  ) ");
    exec("CREATE OR REPLACE TYPE  tV_type IS TABLE OF VARCHAR2(1024)");
    exec(mended ? "CREATE OR REPLACE TYPE  tN_type IS TABLE OF NUMBER"
                : "CREATE OR REPLACE TYPE  tN_type IS TABLE OF NUMBER(38,2)");
    exec("CREATE OR REPLACE TYPE  tD_type IS TABLE OF DATE");
    std::string body =
        "CREATE OR REPLACE PROCEDURE addRec ( \np_A0 IN  tV_type,\np_A1 IN  tN_type,\np_A2 IN  "
        "tD_type) AS BEGIN "
        "forall i in 1..p_A0.count insert into CLIENTS( \n\"NAME\",\n\"SUMMA\",\n\"DT\") VALUES "
        "(p_A0(i),\np_A1(i),\np_A2(i));  ";
    if (!mended)
      body += " UPDATE CLIENTS SET DT = NULL WHERE DT = TO_DATE('01.01.0001', 'DD.MM.YYYY'); ";
    body += " COMMIT; END; ";
    ExecResult r = exec(body);
    // The message is streamed only when the assertion fails, that is, when warning holds a value.
    ASSERT_FALSE(r.warning.has_value()) << r.warning->text;
  }

  // Builds a collection bind of the given SCOTT type. Type names are passed in upper case, the
  // form in which the unquoted names from CREATE TYPE are looked up here.
  static Value Coll(const char* type, std::vector<Value> items) {
    Value v;
    v.kind = Value::Kind::Collection;
    v.coll = std::make_shared<CollectionValue>();
    v.coll->schema = "SCOTT";
    v.coll->typeName = type;
    v.coll->items = std::move(items);
    return v;
  }

  ExecResult callAddRec(std::vector<Value> names, std::vector<Value> sums,
                        std::vector<Value> dates) {
    return exec("begin\n  addRec(:P_A0, :P_A1, :P_A2);\nend;",
                {Coll("TV_TYPE", std::move(names)), Coll("TN_TYPE", std::move(sums)),
                 Coll("TD_TYPE", std::move(dates))});
  }
};

TEST_F(PlsqlTest, AddRecInsertsPortionsAndClearsEmptyDates) {
  // Both variants run in one test. The second drops CLIENTS first, because CREATE TABLE has no OR
  // REPLACE, while the types and the procedure are simply replaced.
  for (bool mended : {false, true}) {
    SCOPED_TRACE(mended ? "mended" : "original");
    if (mended) exec("DROP TABLE CLIENTS CASCADE CONSTRAINT");
    createLoaderObjects(mended);
    // 1.005 goes into SUMMA NUMBER(5,2) and reads back as 1.01. Bob's date is year 1, January 1,
    // the value the original UPDATE clears.
    callAddRec({Value::Text("Ann"), Value::Text("Bob")}, {Value::Real(1.005), Value::Int(7)},
               {Value::Date({2008, 8, 15}), Value::Date({1, 1, 1})});
    auto r = rows("select name, summa, dt from clients order by name");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (std::vector<std::string>{"Ann", "1.01", "2008-08-15 00:00:00"}));
    // The original procedure nulls Bob's 0001-01-01 date after the insert, and the mended one
    // keeps it.
    EXPECT_EQ(r[1][2], mended ? "0001-01-01 00:00:00" : "NULL");
    EXPECT_EQ(one("select status from user_objects where object_name = 'ADDREC'"), "VALID");
    ObjectInfo info = s->describeObject("ADDREC");
    ASSERT_EQ(info.subprograms.size(), 1u);
    ASSERT_EQ(info.subprograms[0].arguments.size(), 3u);
    EXPECT_EQ(info.subprograms[0].arguments[0].name, "P_A0");
    // A collection argument is expected to describe with data type code 122, and to carry its type
    // name as the next line checks.
    EXPECT_EQ(info.subprograms[0].arguments[0].type.dataType, 122);
    EXPECT_EQ(info.subprograms[0].arguments[1].type.typeName, "TN_TYPE");
  }
}

TEST_F(PlsqlTest, FailingPortionLeavesNothingAndReportsStack) {
  createLoaderObjects(false);
  // One good row, committed by the procedure's own COMMIT. It is the baseline the counts below
  // compare against.
  callAddRec({Value::Text("ok")}, {Value::Int(1)}, {Value::Date({2000, 1, 1})});
  try {
    // "much too long" has 13 characters against VARCHAR2(10). The first element "a" goes through
    // the same forall and must not remain either.
    callAddRec({Value::Text("a"), Value::Text("much too long")}, {Value::Int(1), Value::Int(2)},
               {Value::Null(), Value::Null()});
    FAIL() << "no error";
  } catch (const OraError& e) {
    EXPECT_EQ(e.code, 12899);
    EXPECT_NE(e.text.find("ORA-12899: value too large for column \"SCOTT\".\"CLIENTS\".\"NAME\" "
                          "(actual: 13, maximum: 10)"),
              std::string::npos);
    EXPECT_NE(e.text.find("ORA-06512: at \"SCOTT.ADDREC\", line"), std::string::npos) << e.text;
    EXPECT_NE(e.text.find("ORA-06512: at line 2"), std::string::npos) << e.text;
  }
  // Collections of different lengths: the subscript error, and no row of the call.
  try {
    // Two names but one sum: p_A1(2) does not exist, so ORA-22160 reports index [2].
    callAddRec({Value::Text("x"), Value::Text("y")}, {Value::Int(1)},
               {Value::Null(), Value::Null()});
    FAIL() << "no error";
  } catch (const OraError& e) {
    EXPECT_EQ(e.code, 22160);
    EXPECT_NE(e.text.find("element at index [2] does not exist"), std::string::npos);
  }
  // Only the row from the first call survives; neither failing call leaves anything.
  EXPECT_EQ(one("select count(*) from clients"), "1");
  // Empty collections make the forall range 1..0, which inserts nothing and raises no error.
  callAddRec({}, {}, {});
  EXPECT_EQ(one("select count(*) from clients"), "1");
}

TEST_F(PlsqlTest, CompilationErrorsAndInvalidCalls) {
  exec("CREATE OR REPLACE TYPE  tV_type IS TABLE OF VARCHAR2(1024)");
  // The body inserts into a table that does not exist yet. CREATE still stores the procedure and
  // reports a warning instead of throwing.
  ExecResult r = exec(
      "CREATE OR REPLACE PROCEDURE addRec ( \np_A0 IN  tV_type) AS BEGIN forall i in 1..p_A0.count "
      "insert into "
      "MISSING( \n\"NAME\") VALUES (p_A0(i));   COMMIT; END; ");
  ASSERT_TRUE(r.warning.has_value());
  // 24344 is the code the warning is expected to carry for a unit stored with compilation errors.
  EXPECT_EQ(r.warning->code, 24344);
  EXPECT_EQ(one("select status from user_objects where object_name = 'ADDREC'"), "INVALID");
  auto errs =
      rows("select line, position, text from user_errors where name = 'ADDREC' order by sequence");
  // USER_ERRORS is expected to hold both the statement error and the "Statement ignored" line, in
  // any order of sequence.
  bool sawTable = false, sawIgnored = false;
  for (auto& e : errs) {
    sawTable |= e[2] == "PL/SQL: ORA-00942: table or view does not exist";
    sawIgnored |= e[2] == "PL/SQL: SQL Statement ignored";
  }
  EXPECT_TRUE(sawTable && sawIgnored);
  // Calling the invalid procedure fails with ORA-06550. lastError holds the full two-part text
  // compared below.
  EXPECT_EQ(errorOf("begin\n  addRec(:P_A0);\nend;"), 6550);
  EXPECT_EQ(lastError,
            "ORA-06550: line 2, column 3:\nPLS-00905: object SCOTT.ADDREC is invalid\n"
            "ORA-06550: line 2, column 3:\nPL/SQL: Statement ignored");
  // Creating the table makes the next call recompile it.
  exec("create table missing (name varchar2(5))");
  Value c;
  c.kind = Value::Kind::Collection;
  // The aggregate fills schema, typeName and items in that order, the same fields Coll sets one by
  // one.
  c.coll =
      std::make_shared<CollectionValue>(CollectionValue{"SCOTT", "TV_TYPE", {Value::Text("a")}});
  // Once MISSING exists, the call recompiles addRec, runs it and leaves it VALID.
  exec("begin\n  addRec(:P_A0);\nend;", {c});
  EXPECT_EQ(one("select count(*) from missing"), "1");
  EXPECT_EQ(one("select status from user_objects where object_name = 'ADDREC'"), "VALID");
  EXPECT_EQ(errorOf("begin\n  nosuch(1);\nend;"), 6550);
  EXPECT_NE(lastError.find("PLS-00201: identifier 'NOSUCH' must be declared"), std::string::npos);
}

// Replacing tn makes total INVALID. The next call recompiles it against NUMBER(10,1) elements, so
// 1.25 becomes 1.3 and the sum is 3.3 rather than 3.25.
TEST_F(PlsqlTest, ReplacingTypeInvalidatesAndRecompiles) {
  exec("CREATE OR REPLACE TYPE tn IS TABLE OF NUMBER");
  exec(
      "create or replace function total(p tn) return number is s number := 0; begin "
      "for i in 1..p.count loop s := s + p(i); end loop; return s; end;");
  exec("CREATE OR REPLACE TYPE tn IS TABLE OF NUMBER(10,1)");
  EXPECT_EQ(one("select status from user_objects where object_name = 'TOTAL'"), "INVALID");
  Value c;
  c.kind = Value::Kind::Collection;
  c.coll = std::make_shared<CollectionValue>(
      CollectionValue{"SCOTT", "TN", {Value::Real(1.25), Value::Int(2)}});
  // Binds are positional: b[0] receives :r and b[1] supplies :c.
  std::vector<Value> b{Value::Null(), c};
  s->prepare("begin :r := total(:c); end;")->execute(b);
  EXPECT_EQ(Text(b[0]), "3.3");
  EXPECT_EQ(one("select status from user_objects where object_name = 'TOTAL'"), "VALID");
}

TEST_F(PlsqlTest, BlocksControlFlowAndExceptions) {
  exec("create table t (n number, s varchar2(20))");
  // Tracing the block: i = 1 and 3 insert n only, 2 and 4 insert 'even' rows, and 5 does nothing.
  // The sum 1+2+3+4 = 10 drops to 5 in the while loop, which stops because 5 > 5 is false. With
  // two 'even' rows, :out is "5/2".
  std::vector<Value> b{Value::Null()};
  s->prepare(
       "declare\n  total number := 0;\n  msg varchar2(20);\nbegin\n"
       "  for i in 1..5 loop\n    if mod(i, 2) = 0 then insert into t values (i, 'even'); "
       "elsif i = 5 then null; else insert into t (n) values (i); end if;\n  end loop;\n"
       "  for r in (select n from t order by n) loop total := total + r.n; end loop;\n"
       "  while total > 5 loop total := total - 5; end loop;\n"
       "  select count(*) into msg from t where s = 'even';\n"
       "  :out := total || '/' || msg;\nend;")
      ->execute(b);
  EXPECT_EQ(Text(b[0]), "5/2");
  EXPECT_EQ(errorOf("begin raise_application_error(-20001, 'bad thing'); end;"), 20001);
  // The message is followed by a newline and further stack lines, so only the first 21 characters
  // are compared.
  EXPECT_EQ(lastError.substr(0, 21), "ORA-20001: bad thing\n");
  std::vector<Value> b2{Value::Null()};
  // The handler catches no_data_found from the empty select and sets :r, so the block itself
  // succeeds.
  s->prepare(
       "declare n number; begin select n into n from t where n = 99; exception when no_data_found "
       "then :r := 'none'; end;")
      ->execute(b2);
  EXPECT_EQ(Text(b2[0]), "none");
  // A block that fails undoes its own uncommitted work, not earlier work.
  exec("insert into t values (100, 'before')");
  // Converting 'abc' to NUMBER fails with ORA-01722. The block's earlier insert of 101 is undone,
  // while the separately executed 100 row stays.
  EXPECT_EQ(
      errorOf("begin insert into t values (101, 'x'); insert into t values ('abc', 'y'); end;"),
      1722);
  EXPECT_EQ(one("select count(*) from t where n >= 100"), "1");
  // The bind 1 maps to true, "not" makes it false, and BOOL_TO_INT returns 0.
  std::vector<Value> b3{Value::Int(1), Value::Null()};
  s->prepare(
       "declare v boolean := sys.DIUTIL.INT_TO_BOOL(:B); begin :R := sys.DIUTIL.BOOL_TO_INT(not "
       "v); end;")
      ->execute(b3);
  EXPECT_EQ(Text(b3[1]), "0");
  // Transaction ids as the session component asks for them.
  s->commit();
  std::vector<Value> id{Value::Null()};
  s->prepare("begin  :result := sys.dbms_transaction.local_transaction_id; end;")->execute(id);
  EXPECT_TRUE(id[0].isNull());
  s->prepare("begin  :result := sys.dbms_transaction.local_transaction_id(true); end;")
      ->execute(id);
  EXPECT_FALSE(id[0].isNull());
}

}  // namespace
}  // namespace ociemu::test

namespace ociemu::test {
namespace {

TEST_F(PlsqlTest, PackagesWithOverloads) {
  exec("create table t (n number)");
  exec(
      "create or replace package pk is\n  procedure put(a number);\n  procedure put(a varchar2, b "
      "number);\n"
      "  function get return number;\nend pk;");
  ExecResult r = exec(
      "create or replace package body pk is\n"
      "  procedure put(a number) is begin insert into t values (a); end;\n"
      "  procedure put(a varchar2, b number) is begin insert into t values (b * 10); end;\n"
      "  function get return number is n number; begin select sum(n) into n from t; return n; "
      "end;\n"
      "end pk;");
  EXPECT_FALSE(r.warning.has_value());
  std::vector<Value> b{Value::Null()};
  // put(1) inserts 1 and put('x', 2) inserts 2 × 10. get returns the sum, 21.
  s->prepare("begin pk.put(1); pk.put('x', 2); :r := pk.get; end;")->execute(b);
  EXPECT_EQ(Text(b[0]), "21");
  ObjectInfo info = s->describeObject("PK");
  EXPECT_EQ(info.kind, ObjectInfo::Kind::Package);
  // The two PUT overloads are numbered 1 and 2 in declaration order. The function GET counts one
  // argument, its return value, as F's describe in the session tests also shows.
  ASSERT_EQ(info.subprograms.size(), 3u);
  EXPECT_EQ(info.subprograms[0].name, "PUT");
  EXPECT_EQ(info.subprograms[0].overload, 1);
  EXPECT_EQ(info.subprograms[1].overload, 2);
  EXPECT_EQ(info.subprograms[1].arguments.size(), 2u);
  EXPECT_TRUE(info.subprograms[2].isFunction);
  EXPECT_EQ(info.subprograms[2].arguments.size(), 1u);
  // A body that misses a declared subprogram compiles with errors.
  r = exec(
      "create or replace package body pk is\n  procedure put(a number) is begin null; end;\nend "
      "pk;");
  // The new body lacks put(varchar2, number) and get, so it compiles with a warning. The PACKAGE
  // BODY row turns INVALID, and calls into the package fail with ORA-06550.
  ASSERT_TRUE(r.warning.has_value());
  EXPECT_EQ(one("select status from user_objects where object_name = 'PK' and object_type = "
                "'PACKAGE BODY'"),
            "INVALID");
  EXPECT_EQ(errorOf("begin pk.put(1); end;"), 6550);
}

}  // namespace
}  // namespace ociemu::test

namespace ociemu::test {
namespace {

// Loader procedures whose date fix-up names a column the way Oracle cannot
// read unquoted: each compiles with errors and is stored INVALID.
TEST_F(PlsqlTest, UnquotedColumnNamesThatDoNotResolve) {
  exec("CREATE OR REPLACE TYPE  tD_type IS TABLE OF DATE");
  // Each case pairs a column name with text that some USER_ERRORS row must start with.
  struct {
    const char* column;
    const char* expected;  // a text that must be among the USER_ERRORS rows
  } cases[] = {
      {"DATE", "PLS-00103: Encountered the symbol \"DATE\""},
      {"dt", "PL/SQL: ORA-00904: \"DT\": invalid identifier"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    std::string table = "T" + std::to_string(++n);
    // The column is created quoted, so both DATE, a reserved word, and lower-case dt are accepted
    // as names here.
    exec("CREATE TABLE  " + table + " ( \"" + c.column + "\" DATE DEFAULT NULL  ) ");
    // The UPDATE names the column unquoted. DATE cannot be parsed as an identifier, and dt folds
    // to DT, which does not match the lower-case column.
    ExecResult r = exec(
        "CREATE OR REPLACE PROCEDURE addRec ( \np_A0 IN  tD_type) AS BEGIN forall i in "
        "1..p_A0.count insert into " +
        table + "( \n\"" + c.column + "\") VALUES (p_A0(i));   UPDATE " + table + " SET " +
        c.column + " = NULL WHERE " + c.column +
        " = TO_DATE('01.01.0001', 'DD.MM.YYYY');  COMMIT; END; ");
    ASSERT_TRUE(r.warning.has_value());
    EXPECT_EQ(one("select status from user_objects where object_name = 'ADDREC'"), "INVALID");
    bool found = false;
    for (auto& row : rows("select text from user_errors where name = 'ADDREC' order by sequence"))
      found |= row[0].find(c.expected) == 0;
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace ociemu::test
