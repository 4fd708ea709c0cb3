// Sessions: logon rules, transactions, several sessions on one file from
// threads and processes, the data dictionary and describe.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/ociemu/server_fixture.h"

namespace ociemu::test {
namespace {

using SessionTest = ServerTest;

// The fixture's logon as scott created the user. Its name is stored upper-cased.
TEST_F(SessionTest, LogonCreatesAndChecksUsers) {
  EXPECT_EQ(s->user(), "SCOTT");
  try {
    Session::Logon(path_, "scott", "wrong");
    FAIL();
  } catch (const OraError& e) {
    EXPECT_EQ(e.text, "ORA-01017: invalid username/password; logon denied");
  }
  // A quoted user name keeps its case. Logging on with an unknown name on an existing file creates
  // that user.
  auto other = Session::Logon(path_, "\"Mixed\"", "pw");
  EXPECT_EQ(other->user(), "Mixed");
  // Each user is a schema: the same table name in two schemas.
  exec("create table t (x number)");
  std::vector<Value> none;
  // This t lands in schema Mixed, so scott's t of the same name stays empty.
  other->prepare("create table t (y varchar2(5))")->execute(none);
  other->prepare("insert into t values ('m')")->execute(none);
  other->commit();
  // The mixed-case schema must be quoted to be found.
  EXPECT_EQ(one("select count(*) from \"Mixed\".t"), "1");
  EXPECT_EQ(one("select count(*) from t"), "0");

  // An alias names a file in the data directory.
  setenv("MIROTAB_DATA", (dir_ + "/data").c_str(), 1);
  auto byAlias = Session::Logon("demo", "u", "p");
  // Unset right away so later logons in the test are not redirected.
  unsetenv("MIROTAB_DATA");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/data/demo.db"));
}

TEST_F(SessionTest, TransactionsFollowOracle) {
  exec("create table t (x number)");
  exec("insert into t values (1)");
  // CREATE TABLE commits the pending insert, so the rollback below has nothing to undo.
  exec("create table t2 (y number)");  // DDL commits the insert
  s->rollback();
  EXPECT_EQ(one("select count(*) from t"), "1");
  exec("insert into t values (2)");
  // ALTER SESSION does not commit, so this rollback removes row 2.
  exec("alter session set nls_date_format = 'DD.MM.YYYY'");  // no commit
  s->rollback();
  EXPECT_EQ(one("select count(*) from t"), "1");
  // A failing statement changes nothing, the transaction goes on.
  exec("insert into t values (3)");
  // Only the failing statement is undone. Row 3 stays pending and is committed next, leaving rows
  // 1 and 3.
  EXPECT_EQ(errorOf("insert into t select 'x' from dual"), 1722);
  s->commit();
  EXPECT_EQ(one("select count(*) from t"), "2");
  // A lost session rolls back and refuses further calls.
  exec("insert into t values (4)");
  // A lost session rolls back its pending insert of 4, and from then on every call throws.
  s->markLost();
  EXPECT_THROW(s->prepare("select 1 from dual"), OraError);
  // Replacing s lets TearDown reset the new session instead of the lost one.
  s = Session::Logon(path_, "scott", "tiger");
  EXPECT_EQ(one("select count(*) from t"), "2");
  EXPECT_EQ(one("select count(*) from t where x = 4"), "0");
}

TEST_F(SessionTest, SessionsOnThreadsAndProcesses) {
  exec("create table t (who varchar2(10), n number)");
  constexpr int kThreads = 4, kRows = 25;
  std::atomic<int> failures{0};
  // Fork before any thread starts: a child forked while threads hold locks
  // could deadlock.
  pid_t child = fork();
  // The child logs on with its own session and commits each of its 25 inserts. Any OraError is
  // reported through the exit code.
  if (child == 0) {
    int rc = 0;
    try {
      auto own = Session::Logon(path_, "scott", "tiger");
      std::vector<Value> b;
      auto ins = own->prepare("insert into t values ('child', 1)");
      for (int i = 0; i < kRows; ++i) {
        ins->execute(b);
        own->commit();
      }
    } catch (const OraError&) {
      rc = 1;
    }
    // _exit ends the child without returning into the test, so the copied fixture never runs
    // TearDown, which would remove dir_.
    _exit(rc);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied so each thread writes its own tag. failures and path_ are shared by reference.
    threads.emplace_back([&, t] {
      try {
        auto own = Session::Logon(path_, "scott", "tiger");
        auto ins = own->prepare("insert into t values (:w, :n)");
        for (int i = 0; i < kRows; ++i) {
          std::vector<Value> b{Value::Text("t" + std::to_string(t)), Value::Int(i)};
          ins->execute(b);
          own->commit();
        }
      } catch (const OraError&) {
        // Atomic, because several threads may fail at once.
        ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  int status = 0;
  // The child is waited for after the threads, so all writers overlap in time.
  waitpid(child, &status, 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Four threads plus one child, 25 rows each, give 125 rows and five distinct tags.
  EXPECT_EQ(one("select count(*) from t"), std::to_string((kThreads + 1) * kRows));
  EXPECT_EQ(one("select count(distinct who) from t"), std::to_string(kThreads + 1));
}

TEST_F(SessionTest, UncommittedWorkIsPrivateAndHoldsTheWriteLock) {
  exec("create table t (x number)");
  // The timeout is taken at logon: other waits only 200 ms for the write lock before failing.
  setenv("MIROTAB_BUSY_TIMEOUT", "200", 1);
  auto other = Session::Logon(path_, "scott", "tiger");
  unsetenv("MIROTAB_BUSY_TIMEOUT");
  exec("insert into t values (1)");
  std::vector<Value> none;
  auto q = other->prepare("select count(*) from t");
  q->execute(none);
  std::vector<Value> row;
  ASSERT_TRUE(q->fetch(row));
  // s's insert is not committed yet, so other still counts 0.
  EXPECT_EQ(Text(row[0]), "0");
  try {
    other->prepare("insert into t values (2)")->execute(none);
    FAIL() << "a second writer got in";
  } catch (const OraError& e) {
    // The second writer cannot get the lock held by s's open transaction and fails with ORA-00054.
    EXPECT_EQ(e.code, 54);
  }
  // Logging on does not wait for the open transaction.
  setenv("MIROTAB_BUSY_TIMEOUT", "200", 1);
  // The third logon succeeds while s still holds its open transaction.
  auto third = Session::Logon(path_, "scott", "tiger");
  unsetenv("MIROTAB_BUSY_TIMEOUT");
  EXPECT_EQ(third->user(), "SCOTT");
  // After s commits, the lock is free, and other's insert goes through.
  s->commit();
  other->prepare("insert into t values (2)")->execute(none);
  other->commit();
  EXPECT_EQ(one("select count(*) from t"), "2");
}

TEST_F(SessionTest, DictionaryAndDescribe) {
  exec(
      "CREATE TABLE T1 (\"DATE\" DATE, \"Level\" NUMBER, v varchar2(10 char), n number(10,2) not "
      "null)");
  auto cols = rows(
      "select column_name, data_type, data_length, data_precision, data_scale, nullable, "
      "char_used from user_tab_columns where table_name = 'T1' order by column_id");
  ASSERT_EQ(cols.size(), 4u);
  // A quoted name keeps its case. DATE columns report length 7 and plain NUMBER reports 22, with
  // null precision and scale.
  EXPECT_EQ(cols[0], (std::vector<std::string>{"DATE", "DATE", "7", "NULL", "NULL", "Y", "NULL"}));
  EXPECT_EQ(cols[1],
            (std::vector<std::string>{"Level", "NUMBER", "22", "NULL", "NULL", "Y", "NULL"}));
  // VARCHAR2(10 CHAR) reports 40 bytes, 4 per character, with char_used C.
  EXPECT_EQ(cols[2], (std::vector<std::string>{"V", "VARCHAR2", "40", "NULL", "NULL", "Y", "C"}));
  EXPECT_EQ(cols[3], (std::vector<std::string>{"N", "NUMBER", "22", "10", "2", "N", "NULL"}));
  EXPECT_EQ(one("select dummy from dual"), "X");
  exec("CREATE OR REPLACE TYPE  tV_type IS TABLE OF VARCHAR2(1024)");
  exec("CREATE OR REPLACE TYPE va IS VARRAY(5) OF NUMBER(38,2)");
  EXPECT_EQ(one("select count(*) from user_types"), "2");
  EXPECT_EQ(
      one("select object_type || ':' || status from user_objects where object_name = 'TV_TYPE'"),
      "TYPE:VALID");

  // Describe of a select list.
  std::vector<Value> none;
  // The select list exercises describe. Unquoted aliases are upper-cased, and count(*) is a NUMBER
  // with precision 0 and scale -127. An expression without an alias is named by its text with the
  // spaces removed, "1+1".
  auto st = s->prepare("select count(*) IsTable, n, v, \"DATE\" d, 1 + 1 from t1");
  auto d = st->describe(none);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].name, "ISTABLE");
  // 2 is the NUMBER type code and 12 the DATE type code these tests expect.
  EXPECT_EQ(d[0].type.dataType, 2);
  EXPECT_EQ(d[0].type.precision, 0);
  EXPECT_EQ(d[0].type.scale, -127);
  EXPECT_EQ(d[1].type.precision, 10);
  EXPECT_EQ(d[1].type.scale, 2);
  EXPECT_FALSE(d[1].nullable);
  EXPECT_EQ(d[2].type.size, 40);
  EXPECT_EQ(d[3].name, "D");
  EXPECT_EQ(d[3].type.dataType, 12);
  EXPECT_EQ(d[4].name, "1+1");

  // Statement classification and function codes.
  EXPECT_EQ(s->prepare("  select 1 from dual")->type(), kStmtSelect);
  // The type is classified from the leading keyword; the select above is recognized despite its
  // leading spaces.
  EXPECT_EQ(s->prepare("begin null; end;")->type(), kStmtBegin);
  EXPECT_EQ(s->prepare("DECLARE x number; begin null; end;")->type(), kStmtDeclare);
  // Each kind of statement reports its own function code: 8 for DROP TABLE, 1 for CREATE TABLE, 52
  // for ALTER SESSION and 77 for CREATE TYPE.
  EXPECT_EQ(exec("DROP TABLE T1 CASCADE CONSTRAINT").sqlFunctionCode, 8);
  EXPECT_EQ(exec("CREATE TABLE T1 (x number)").sqlFunctionCode, 1);
  EXPECT_EQ(exec("ALTER SESSION SET NLS_DATE_FORMAT='DD.MM.YYYY'").sqlFunctionCode, 52);
  EXPECT_EQ(exec("CREATE OR REPLACE TYPE tn IS TABLE OF NUMBER").sqlFunctionCode, 77);

  // Describe of types, procedures, synonyms and missing objects.
  ObjectInfo t = s->describeObject("TV_TYPE");
  EXPECT_EQ(t.kind, ObjectInfo::Kind::Type);
  ASSERT_TRUE(t.collection.has_value());
  EXPECT_FALSE(t.collection->isVarray);
  EXPECT_EQ(t.collection->element.size, 1024);
  // The VARRAY reports its limit of 5 and its element's NUMBER(38,2) precision and scale.
  CollectionTypeInfo va = s->collectionType("SCOTT", "VA");
  EXPECT_TRUE(va.isVarray);
  EXPECT_EQ(va.maxElements, 5);
  EXPECT_EQ(va.element.precision, 38);
  EXPECT_EQ(va.element.scale, 2);
  exec(
      "create or replace function f(a in number, b out varchar2, c in out date) return number is "
      "begin b := 'x'; return a; end;");
  ObjectInfo f = s->describeObject("F");
  ASSERT_EQ(f.subprograms.size(), 1u);
  ASSERT_EQ(f.subprograms[0].arguments.size(), 4u);
  // The function's return value is argument 0, so a, b and c follow at indexes 1 to 3. Mode 1 is
  // OUT (b) and mode 2 is IN OUT (c).
  EXPECT_EQ(f.subprograms[0].arguments[0].position, 0);
  EXPECT_EQ(f.subprograms[0].arguments[2].mode, 1);
  EXPECT_EQ(f.subprograms[0].arguments[3].mode, 2);
  EXPECT_EQ(one("select count(*) from user_arguments where object_name = 'F'"), "4");
  exec("create public synonym pf for scott.f");
  // Describing the public synonym reports the synonym itself and the name of its target.
  ObjectInfo syn = s->describeObject("PF");
  EXPECT_EQ(syn.kind, ObjectInfo::Kind::Synonym);
  EXPECT_EQ(syn.synonymTargetName, "F");
  // An unknown name fails with ORA-04043.
  try {
    s->describeObject("NOSUCH");
    FAIL();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code, 4043);
  }
}

}  // namespace
}  // namespace ociemu::test
