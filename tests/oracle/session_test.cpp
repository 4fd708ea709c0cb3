// Sessions against the embedded engine: logon, failed logon, external
// credentials, credentials changes, transactions, the error event and lost
// connections.
#include <gtest/gtest.h>

#include <map>

#include "EngineFixture.h"

namespace {

// Counts handles of the per-connection types (service context, server, session)
// that are allocated and freed while it lives.
class HandleCounter {
 public:
  // Saves the live allocate and free entry points, then swaps in capture-free lambdas. Such
  // lambdas convert to the function-pointer types, so they can only reach the saved originals and
  // the counts through static members. Clearing the map makes every counter start from zero.
  HandleCounter() {
    alloc_ = oci::OCIHandleAlloc;
    free_ = oci::OCIHandleFree;
    counts_.clear();
    oci::OCIHandleAlloc = [](const void* parent, void** handle, const oci::ub4 type,
                             const size_t extra, void** user) -> oci::sword {
      oci::sword status = alloc_(parent, handle, type, extra, user);
      // Only a successful allocation is counted, so an allocation the client refused never shows
      // up as an outstanding handle.
      if (status == 0) ++counts_[type];
      return status;
    };
    oci::OCIHandleFree = [](void* handle, const oci::ub4 type) -> oci::sword {
      // The count drops before the real free runs and whatever that free returns. A free of a
      // handle allocated before the counter existed takes its type below zero.
      --counts_[type];
      return free_(handle, type);
    };
  }
  // Puts back the entry points saved at construction. The saved pointers are static, so only one
  // counter may be alive at a time.
  ~HandleCounter() {
    oci::OCIHandleAlloc = alloc_;
    oci::OCIHandleFree = free_;
  }
  // Checking count() before at() lets a type that was never touched read as 0 without adding an
  // entry to the map.
  int Outstanding(oci::ub4 type) const { return counts_.count(type) ? counts_.at(type) : 0; }

 private:
  // Static so the capture-free hooks above can reach the saved originals and the map.
  static inline oci::TOCIHandleAlloc alloc_;
  static inline oci::TOCIHandleFree free_;
  static inline std::map<oci::ub4, int> counts_;
};

// Remembers the credentials type of each OCISessionBegin.
class SessionBeginSpy {
 public:
  // Uses the same swap-and-restore pattern as the handle counter. Resetting to 0 lets a test tell
  // that no session began while the spy lived.
  SessionBeginSpy() {
    begin_ = oci::OCISessionBegin;
    credentials_ = 0;
    oci::OCISessionBegin = [](OCISvcCtx* svc, OCIError* err, OCISession* s, oci::ub4 credt,
                              oci::ub4 mode) {
      // Recorded before the real call, so the credentials type is known even when the logon then
      // fails.
      credentials_ = credt;
      return begin_(svc, err, s, credt, mode);
    };
  }
  ~SessionBeginSpy() { oci::OCISessionBegin = begin_; }
  static oci::ub4 Credentials() { return credentials_; }

 private:
  static inline oci::TOCISessionBegin begin_;
  static inline oci::ub4 credentials_;
};

using SessionTest = EngineTest;

TEST_F(SessionTest, LogonAndLogoff) {
  auto session = NewSession();
  int changes = 0;
  // Connecting adds 1 and disconnecting adds 10, so one sum encodes both counts: 1 means one
  // connect, and 11 means one connect and one disconnect.
  session->OnConnectChange = [&](TOraSession&, bool connected) { changes += connected ? 1 : 10; };
  session->Connect();
  ASSERT_TRUE(session->Connected());
  EXPECT_NE(session->GetOCISvcCtx(), nullptr);
  EXPECT_EQ(session->GetOCICallStyle(), oci::TOCICallStyle::OCI80);
  EXPECT_GE(session->GetOracleVersion(), 10000);
  // Connecting a connected session changes nothing.
  session->Connect();
  // Still 1, so the second Connect raised no connect-change event.
  EXPECT_EQ(changes, 1);
  session->Disconnect();
  EXPECT_FALSE(session->Connected());
  // The service context is dropped on disconnect, and the disconnect event fired exactly once (1 +
  // 10 = 11).
  EXPECT_EQ(session->GetOCISvcCtx(), nullptr);
  EXPECT_EQ(changes, 11);
  // The same component logs on again with new handles.
  session->Connect();
  EXPECT_TRUE(session->Connected());
}

TEST_F(SessionTest, WrongPasswordReleasesEveryConnectionHandle) {
  NewSession()->Connect();  // the first logon makes the user
  // The client is initialised before the counter copies the entry points, so the counter wraps the
  // initialised functions.
  oci::InitOCI();
  HandleCounter counter;
  auto session = NewSession("SCOTT", "wrong");
  try {
    session->Connect();
    FAIL() << "logon with a wrong password succeeded";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 1017);
    EXPECT_NE(e.Message().find("ORA-01017"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->GetOCISvcCtx(), nullptr);
  // Every service-context, server and session handle allocated during the failed logon was freed
  // again, leaving each type's net count at zero.
  EXPECT_EQ(counter.Outstanding(oci::OCI_HTYPE_SVCCTX), 0);
  EXPECT_EQ(counter.Outstanding(oci::OCI_HTYPE_SERVER), 0);
  EXPECT_EQ(counter.Outstanding(oci::OCI_HTYPE_SESSION), 0);
  // The session keeps the code of the last error after the exception has left it.
  EXPECT_EQ(session->GetLastError(), 1017);
  // The right password still works on the same component.
  session->SetPassword("tiger");
  session->Connect();
  EXPECT_TRUE(session->Connected());
}

// An empty user name and password must begin the session with external credentials. The catch
// checks the recorded credentials type before deciding anything, so the choice is verified even
// when the engine answers 1005 and the test is skipped. Any other error is rethrown.
TEST_F(SessionTest, EmptyUserNameLogsOnWithExternalCredentials) {
  oci::InitOCI();
  SessionBeginSpy spy;
  auto session = NewSession("", "");
  try {
    session->Connect();
  } catch (const EOraError& e) {
    EXPECT_EQ(SessionBeginSpy::Credentials(), oci::OCI_CRED_EXT);
    if (e.ErrorCode() == 1005)
      GTEST_SKIP() << "the engine refuses external credentials: " << e.Message();
    throw;
  }
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(SessionBeginSpy::Credentials(), oci::OCI_CRED_EXT);
}

TEST_F(SessionTest, DateFormatOptionIsSetAtLogon) {
  auto session = NewSession();
  session->Options().DateFormat = "YYYY-MM-DD";
  session->Connect();
  TOraQuery query;
  query.SetSession(session.get());
  // to_char without a format uses the session's date format, so the option set before Connect
  // turns 29.02.2024 into 2024-02-29.
  query.SQL().SetText("select to_char(to_date('29.02.2024', 'DD.MM.YYYY')) from dual");
  query.Open();
  EXPECT_EQ(query.Fields(0).AsString(), "2024-02-29");
}

// Setting username, password, server and connect string to the values already in use keeps the
// session connected. Only a real change, here to ADAMS, disconnects it, and the new name is kept.
TEST_F(SessionTest, CredentialChangesDisconnectOnlyWhenTheValueChanges) {
  auto session = NewSession();
  session->Connect();
  session->SetUsername("SCOTT");
  session->SetPassword("tiger");
  session->SetServer(server_);
  session->SetConnectString("SCOTT/tiger@" + server_);
  EXPECT_TRUE(session->Connected());
  session->SetUsername("ADAMS");
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->Username(), "ADAMS");
}

// The second session sees only committed rows. The count runs 1 after the auto-committed insert,
// stays 1 while row 2 is uncommitted, and stays 1 after the rollback. It is 2 after row 3 is
// committed and 3 after the auto-committed row 4.
TEST_F(SessionTest, AutoCommitAndExplicitTransactions) {
  auto session = NewSession();
  auto other = NewSession();
  session->Connect();
  other->Connect();
  Exec(*session, "create table t (n number)");

  // Auto-commit: the other session sees the row at once.
  Exec(*session, "insert into t values (1)");
  EXPECT_EQ(QueryInt(*other, "select count(*) from t"), 1);

  // If the engine lacks the package the transaction start relies on, it fails with 6550 and the
  // test is skipped rather than failed.
  try {
    session->StartTransaction();
  } catch (const EOraError& e) {
    if (e.ErrorCode() == 6550)
      GTEST_SKIP() << "the engine has no sys.dbms_transaction: " << e.Message();
    throw;
  }
  Exec(*session, "insert into t values (2)");
  EXPECT_EQ(QueryInt(*other, "select count(*) from t"), 1);
  session->Rollback();
  EXPECT_EQ(QueryInt(*session, "select count(*) from t"), 1);

  session->StartTransaction();
  Exec(*session, "insert into t values (3)");
  session->Commit();
  EXPECT_EQ(QueryInt(*other, "select count(*) from t"), 2);
  // Auto-commit is back after the transaction.
  Exec(*session, "insert into t values (4)");
  EXPECT_EQ(QueryInt(*other, "select count(*) from t"), 3);
}

TEST_F(SessionTest, InTransactionAsksTheServer) {
  auto session = NewSession();
  session->Connect();
  EXPECT_FALSE(session->InTransaction());
  try {
    session->StartTransaction();
    EXPECT_TRUE(session->InTransaction());
  } catch (const EOraError& e) {
    if (e.ErrorCode() == 6550)
      GTEST_SKIP() << "the engine has no sys.dbms_transaction: " << e.Message();
    throw;
  }
  // A transaction ended by the server (here: by a DDL statement's commit) is
  // noticed.
  Exec(*session, "create table t (n number)");
  // The DDL's implicit commit ends the transaction without any Commit call, so InTransaction must
  // ask the server instead of trusting a local flag. The Commit that follows, with nothing open,
  // is accepted.
  EXPECT_FALSE(session->InTransaction());
  session->Commit();
  EXPECT_FALSE(session->InTransaction());
}

TEST_F(SessionTest, TransactionMisuseTexts) {
  auto session = NewSession();
  // Runs the callable and returns the text of any EDatabaseError, or a placeholder when nothing is
  // raised. The expectations can then compare exact texts, including the trailing period.
  // Exceptions of other types propagate.
  auto messageOf = [](auto f) {
    try {
      f();
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return std::string("(nothing raised)");
  };
  EXPECT_EQ(messageOf([&] { session->StartTransaction(); }),
            "Operation is not allowed when the connection is closed");
  EXPECT_EQ(messageOf([&] { session->Commit(); }),
            "Operation is not allowed when the connection is closed");
  session->Connect();
  try {
    session->StartTransaction();
  } catch (const EOraError& e) {
    if (e.ErrorCode() == 6550)
      GTEST_SKIP() << "the engine has no sys.dbms_transaction: " << e.Message();
    throw;
  }
  // A second StartTransaction while one is open is refused with its own text.
  EXPECT_EQ(messageOf([&] { session->StartTransaction(); }),
            "User transaction is already in progress.");
  session->Commit();
  // Closing the session commits the open transaction.
  Exec(*session, "create table t (n number)");
  session->StartTransaction();
  Exec(*session, "insert into t values (1)");
  session->Disconnect();
  session->Connect();
  // The row inserted inside the transaction is still there after reconnecting, which shows that
  // Disconnect committed it.
  EXPECT_EQ(QueryInt(*session, "select count(*) from t"), 1);
}

TEST_F(SessionTest, ErrorEventThatClearsFailMakesASilentAbort) {
  auto session = NewSession();
  int seen = 0;
  // Clearing fail in the handler turns the error into a silent EAbort instead of an EOraError. The
  // handler still sees the code (942), and the session stays connected.
  session->OnError = [&](TCustomDAConnection&, EDAError& e, bool& fail) {
    seen = e.ErrorCode();
    fail = false;
  };
  session->Connect();
  EXPECT_THROW(Exec(*session, "drop table missing_table"), EAbort);
  EXPECT_EQ(seen, 942);
  EXPECT_TRUE(session->Connected());
}

TEST_F(SessionTest, LostConnectionClosesTheSessionAndStillReportsIt) {
  auto session = NewSession();
  session->Connect();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select 1 from dual");
  // Asks the emulated client to fail an execute with error 3113, a lost connection. The variable
  // is removed again before the next Open.
  setenv("MIROTAB_OCIEMU_FAULT", "execute:1:3113", 1);
  try {
    query.Open();
    FAIL() << "the injected fault did not arrive";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 3113);
  }
  unsetenv("MIROTAB_OCIEMU_FAULT");
  // After the loss the session has closed itself, and the query is neither active nor prepared.
  // The following Open therefore reconnects and prepares from scratch.
  EXPECT_FALSE(session->Connected());
  EXPECT_FALSE(query.Active());
  EXPECT_FALSE(query.Prepared());
  // The next use connects again.
  query.Open();
  EXPECT_EQ(query.Fields(0).AsInteger(), 1);
  EXPECT_TRUE(session->Connected());
}

// Counts OCIServerDetach calls, and those given no server handle.
class DetachSpy {
 public:
  // Uses the same swap pattern. Both counters are reset so each spy counts only detaches made
  // while it lives.
  DetachSpy() {
    detach_ = oci::OCIServerDetach;
    calls_ = nulls_ = 0;
    oci::OCIServerDetach = [](OCIServer* server, OCIError* error, oci::ub4 mode) {
      ++calls_;
      if (server == nullptr) ++nulls_;
      return detach_(server, error, mode);
    };
  }
  ~DetachSpy() { oci::OCIServerDetach = detach_; }
  static int Calls() { return calls_; }
  static int Nulls() { return nulls_; }

 private:
  static inline oci::TOCIServerDetach detach_;
  static inline int calls_, nulls_;
};

// Each scenario runs in its own block, so its spy restores the detach entry point before the next
// one starts. In both cases the session must close once: one AfterDisconnect, one
// OnConnectChange(false) and one detach with a real server handle.
TEST_F(SessionTest, LostSessionClosesOnceAndTellsItsHandlers) {
  // Lost at a statement: the session closes itself.
  {
    auto session = NewSession();
    int after = 0, changedOff = 0;
    session->AfterDisconnect = [&](TCustomDAConnection&) { ++after; };
    session->OnConnectChange = [&](TOraSession&, bool connected) { changedOff += !connected; };
    session->Connect();
    // The spy is built after Connect, so it counts only detaches that follow the loss.
    DetachSpy spy;
    setenv("MIROTAB_OCIEMU_FAULT", "execute:1:3113", 1);
    EXPECT_THROW(Exec(*session, "create table t (n number)"), EOraError);
    unsetenv("MIROTAB_OCIEMU_FAULT");
    EXPECT_FALSE(session->Connected());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(changedOff, 1);
    EXPECT_EQ(DetachSpy::Calls(), 1);
    EXPECT_EQ(DetachSpy::Nulls(), 0);
  }
  // Lost while the disconnect commits the open transaction: the error still
  // reaches the caller, the handlers hear of the close once, and the server
  // handle is detached once.
  {
    auto session = NewSession();
    int after = 0, changedOff = 0;
    session->AfterDisconnect = [&](TCustomDAConnection&) { ++after; };
    session->OnConnectChange = [&](TOraSession&, bool connected) { changedOff += !connected; };
    session->Connect();
    // An open transaction makes Disconnect commit first, and that commit is where the 3113 fault
    // is injected.
    session->StartTransaction();
    DetachSpy spy;
    setenv("MIROTAB_OCIEMU_FAULT", "commit:1:3113", 1);
    try {
      session->Disconnect();
      ADD_FAILURE() << "the lost commit was not reported";
    } catch (const EOraError& e) {
      EXPECT_EQ(e.ErrorCode(), 3113);
    }
    unsetenv("MIROTAB_OCIEMU_FAULT");
    EXPECT_FALSE(session->Connected());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(changedOff, 1);
    EXPECT_EQ(DetachSpy::Calls(), 1);
    EXPECT_EQ(DetachSpy::Nulls(), 0);
  }
}

}  // namespace

// The server is everything after the first '@', so "scott/ti@ger@orcl" keeps "ger@orcl". User and
// password split at the first '/' before that '@', while slashes after it stay in the server. An
// empty part stays empty, as in "/@orcl".
TEST(ConnectString, SplitsAtTheFirstSlashAndAt) {
  const struct {
    const char* text;
    const char* user;
    const char* password;
    const char* server;
  } cases[] = {
      {"scott/tiger@orcl", "scott", "tiger", "orcl"},
      {"scott@orcl", "scott", "", "orcl"},
      {"scott/tiger", "scott", "tiger", ""},
      {"scott", "scott", "", ""},
      {"scott/ti@ger@orcl", "scott", "ti", "ger@orcl"},
      {"scott/tiger@dbhost:1521/service", "scott", "tiger", "dbhost:1521/service"},
      {"scott@dbhost/service", "scott", "", "dbhost/service"},
      {"/@orcl", "", "", "orcl"},
  };
  for (const auto& c : cases) {
    TOraSession session;
    session.SetConnectString(c.text);
    EXPECT_EQ(session.Username(), c.user) << c.text;
    EXPECT_EQ(session.Password(), c.password) << c.text;
    EXPECT_EQ(session.Server(), c.server) << c.text;
  }
  // Building the string back adds "/password" and "@server" only when they are set, giving
  // "scott", then "scott@orcl", then "scott/tiger@orcl".
  TOraSession session;
  session.SetUsername("scott");
  EXPECT_EQ(session.ConnectString(), "scott");
  session.SetServer("orcl");
  EXPECT_EQ(session.ConnectString(), "scott@orcl");
  session.SetPassword("tiger");
  EXPECT_EQ(session.ConnectString(), "scott/tiger@orcl");
}

#ifdef MIROTAB_ENGINE_PATH
namespace {

TEST_F(SessionTest, HomeNameChoosesTheClientAndAChangeReloadsIt) {
  // An Oracle home whose lib/ holds the engine under the client's usual name.
  std::filesystem::create_directories(dir_ + "/home/lib");
  std::filesystem::create_symlink(MIROTAB_ENGINE_PATH, dir_ + "/home/lib/libclntsh.so");
  const char* oracleHome = getenv("ORACLE_HOME");
  std::string savedHome = oracleHome ? oracleHome : "";
  unsetenv("ORACLE_HOME");

  auto session = NewSession();
  session->SetHomeName(dir_ + "/home");
  session->Connect();
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(oci::OCIDLL, dir_ + "/home/lib/libclntsh.so");
  EXPECT_EQ(oci::OracleHomePath, dir_ + "/home");

  // Another home: the session is closed and the client unloaded.
  session->SetHomeName(dir_ + "/nowhere");
  EXPECT_FALSE(session->Connected());
  EXPECT_FALSE(oci::LoadedOCI());
  try {
    session->Connect();
    FAIL() << "connected through a home without a client";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot find OCI DLL: in " + dir_ + "/nowhere");
  }
  // Clears both the session's home name and the global one, and restores ORACLE_HOME, so later
  // tests load the client the usual way.
  session->SetHomeName("");
  oci::OracleHomeName.clear();
  if (!savedHome.empty()) setenv("ORACLE_HOME", savedHome.c_str(), 1);
}

}  // namespace
#endif  // MIROTAB_ENGINE_PATH

namespace {

using UnicodeSessionTest = EngineTest;

// A Unicode session names UTF-16 on its binds and defines; the service context
// has no character-set attribute to carry it (Oracle's client refuses one).
TEST_F(UnicodeSessionTest, WideTextTravelsWithoutServiceContextCharset) {
  auto session = NewSession();
  // With UseUnicode a Cyrillic value bound as ftWideString comes back unchanged, and the fetched
  // field is typed ftWideString.
  session->Options().UseUnicode = true;
  session->Connect();
  Exec(*session, "create table u (s varchar2(20))");
  TOraQuery insert;
  insert.SetSession(session.get());
  insert.SQL().SetText("insert into u values (:s)");
  insert.ParamByName("s").SetDataType(ftWideString);
  insert.ParamByName("s").SetAsString("Привет, мир");
  insert.ExecSQL();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("select s from u");
  query.Open();
  EXPECT_EQ(query.FieldByName("S").DataType(), ftWideString);
  EXPECT_EQ(query.FieldByName("S").AsString(), "Привет, мир");

  // The engine answers a character set on the service context as Oracle does.
  oci::ub2 charset = oci::OCI_UTF16ID;
  EXPECT_EQ(
      oci::OCIAttrSet(session->OCIConnection()->GetSvcCtx(), oci::OCI_HTYPE_SVCCTX, &charset, 0,
                      oci::OCI_ATTR_CHARSET_ID, session->OCIConnection()->GetErrorHandle()),
      oci::OCI_ERROR);
  // The code read from the connection's error handle after the refused attribute is 24315.
  EXPECT_EQ(oci::GetOraError(oci::OCI_ERROR, session->OCIConnection()->GetErrorHandle()), 24315);
}

}  // namespace
