// Environment, handles, error records, logon and transactions through the C
// entry points.
#include <cstring>

#include "tests/ociemu/oci_fixture.h"

using namespace ocitest;

namespace {

// An object-mode environment with one error handle and one statement.
TEST(OciHandles, InvalidAndWrongTypeHandlesAreRejected) {
  OCIEnv* env = nullptr;
  ASSERT_EQ(OCIEnvCreate(&env, OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
            OCI_SUCCESS);
  OCIError* err = nullptr;
  ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr),
            OCI_SUCCESS);
  OCIStmt* st = nullptr;
  ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr),
            OCI_SUCCESS);

  // Null parent, a handle of another type as parent, a statement passed as error handle.
  void* h = nullptr;
  // Each misuse here returns OCI_INVALID_HANDLE, not OCI_ERROR: a null parent, an error handle as
  // a parent, a statement as an error handle, a free with the wrong type and an attribute read
  // with the wrong handle type.
  EXPECT_EQ(OCIHandleAlloc(nullptr, &h, OCI_HTYPE_STMT, 0, nullptr), OCI_INVALID_HANDLE);
  EXPECT_EQ(OCIHandleAlloc(err, &h, OCI_HTYPE_STMT, 0, nullptr), OCI_INVALID_HANDLE);
  EXPECT_EQ(OCIStmtPrepare(st, reinterpret_cast<OCIError*>(st),
                           reinterpret_cast<const OraText*>("select 1 from dual"), 18,
                           OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_INVALID_HANDLE);
  EXPECT_EQ(OCIHandleFree(st, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
  ub4 count = 0;
  EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_SVCCTX, &count, nullptr, OCI_ATTR_PARAM_COUNT, err),
            OCI_INVALID_HANDLE);

  // A freed handle is no longer accepted.
  ASSERT_EQ(OCIHandleFree(st, OCI_HTYPE_STMT), OCI_SUCCESS);
  EXPECT_EQ(OCIHandleFree(st, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);

  // Extra user memory comes with the handle.
  void* user = nullptr;
  OCIStmt* st2 = nullptr;
  // Asks for 64 bytes of user memory with the statement. Writing the whole block checks that all
  // 64 bytes are usable.
  ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void**>(&st2), OCI_HTYPE_STMT, 64, &user),
            OCI_SUCCESS);
  ASSERT_NE(user, nullptr);
  std::memset(user, 0xab, 64);

  // Freeing the environment also ends the handles allocated from it, so the error handle is
  // refused afterwards.
  ASSERT_EQ(OCIHandleFree(env, OCI_HTYPE_ENV), OCI_SUCCESS);
  EXPECT_EQ(OCIHandleFree(err, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);  // freed with its env
}

TEST(OciHandles, OlderInitialisationAndEnvironmentAttributes) {
  OCIEnv* env = nullptr;
  // Object and threaded mode are set here. OCIEnvInit passes only OCI_ENV_NO_MUTEX, so
  // OCI_ATTR_OBJECT reading TRUE comes from this call.
  ASSERT_EQ(OCIInitialize(OCI_OBJECT | OCI_THREADED, nullptr, nullptr, nullptr, nullptr),
            OCI_SUCCESS);
  ASSERT_EQ(OCIEnvInit(&env, OCI_ENV_NO_MUTEX, 0, nullptr), OCI_SUCCESS);
  boolean object = FALSE;
  // Environment attributes are read with a null error handle.
  EXPECT_EQ(OCIAttrGet(env, OCI_HTYPE_ENV, &object, nullptr, OCI_ATTR_OBJECT, nullptr),
            OCI_SUCCESS);
  EXPECT_EQ(object, TRUE);
  ub4 heap = 0;
  EXPECT_EQ(OCIAttrGet(env, OCI_HTYPE_ENV, &heap, nullptr, OCI_ATTR_HEAPALLOC, nullptr),
            OCI_SUCCESS);
  OCIHandleFree(env, OCI_HTYPE_ENV);

  // Charset 873 and ncharset 2000 are passed in. The charset id reads back as 873, and its size is
  // 2 bytes, the width of a ub2.
  ASSERT_EQ(
      OCIEnvNlsCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 873, 2000),
      OCI_SUCCESS);
  ub2 cs = 0;
  ub4 size = 0;
  EXPECT_EQ(OCIAttrGet(env, OCI_HTYPE_ENV, &cs, &size, OCI_ATTR_ENV_CHARSET_ID, nullptr),
            OCI_SUCCESS);
  EXPECT_EQ(cs, 873);
  EXPECT_EQ(size, 2u);
  OCIHandleFree(env, OCI_HTYPE_ENV);
}

TEST(OciLogon, FirstLogonCreatesTheDatabaseAndLaterOnesCheckThePassword) {
  TempDir dir;
  std::string db = dir.path() + "/logon.db";
  {
    Connection c;
    // The first logon on a new file succeeds, and the user name reads back as given, in lower
    // case.
    ASSERT_EQ(c.open(db, "scott", "tiger"), OCI_SUCCESS) << LastError(c.err).text;
    OraText* name = nullptr;
    ub4 len = 0;
    ASSERT_EQ(OCIAttrGet(c.ses, OCI_HTYPE_SESSION, &name, &len, OCI_ATTR_USERNAME, c.err),
              OCI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), len), "scott");
  }
  {
    Connection c;
    // The same user with another password fails with 1017, and the text starts with "ORA-01017: ".
    ASSERT_EQ(c.open(db, "scott", "wrong"), OCI_ERROR);
    OraRecord r = LastError(c.err);
    EXPECT_EQ(r.code, 1017);
    EXPECT_EQ(r.text.rfind("ORA-01017: ", 0), 0u) << r.text;
    // The session handle stays unauthenticated: statements fail as not logged on.
    EXPECT_EQ(c.exec("select 1 from dual"), OCI_ERROR);
    EXPECT_EQ(LastError(c.err).code, 1012);
  }
  {
    Connection c;
    // The user name matches regardless of case: "SCOTT" logs on with the password set as "scott".
    EXPECT_EQ(c.open(db, "SCOTT", "tiger"), OCI_SUCCESS) << LastError(c.err).text;
  }
}

TEST(OciLogon, SessionBeginNeedsAnAttachedServer) {
  OCIEnv* env = nullptr;
  OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  OCIError* err = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
  OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
  OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
  OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
  // The service context has no server attribute set, so logon fails with 24327 and commit fails
  // with 3114.
  EXPECT_EQ(OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(err).code, 24327);
  EXPECT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(err).code, 3114);
  OCIHandleFree(env, OCI_HTYPE_ENV);
}

TEST_F(OciTest, ErrorRecordsAreNumberedFromOne) {
  EXPECT_EQ(conn.exec("drop table no_such_table"), OCI_ERROR);
  sb4 code = 0;
  OraText buf[512];
  // Records are numbered from 1. Record 1 holds 942 and a text that starts with "ORA-00942: " and
  // ends with a newline, while records 0 and 2 give OCI_NO_DATA.
  ASSERT_EQ(OCIErrorGet(conn.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR),
            OCI_SUCCESS);
  EXPECT_EQ(code, 942);
  std::string text = reinterpret_cast<char*>(buf);
  EXPECT_EQ(text.rfind("ORA-00942: ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(OCIErrorGet(conn.err, 2, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR),
            OCI_NO_DATA);
  EXPECT_EQ(OCIErrorGet(conn.err, 0, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR),
            OCI_NO_DATA);
  // A small buffer gets a terminated prefix of the text.
  OraText small[8];
  // An 8-byte buffer gets 7 characters plus the terminator.
  ASSERT_EQ(OCIErrorGet(conn.err, 1, nullptr, &code, small, sizeof small, OCI_HTYPE_ERROR),
            OCI_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(small), "ORA-009");
  // A successful call leaves no record behind.
  conn.run("select 1 from dual");
  EXPECT_EQ(OCIErrorGet(conn.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR),
            OCI_NO_DATA);
}

TEST_F(OciTest, ServerVersionBannerAndClientVersion) {
  OraText buf[256] = {};
  ASSERT_EQ(OCIServerVersion(conn.svc, conn.err, buf, sizeof buf, OCI_HTYPE_SVCCTX), OCI_SUCCESS);
  std::string banner = reinterpret_cast<char*>(buf);
  EXPECT_NE(banner.find("Release "), std::string::npos) << banner;
  EXPECT_EQ(banner.rfind("Oracle Database ", 0), 0u) << banner;
  // The banner reads the same through the server handle. Passing the service context with the
  // server handle type is refused as an invalid handle.
  ASSERT_EQ(OCIServerVersion(conn.srv, conn.err, buf, sizeof buf, OCI_HTYPE_SERVER), OCI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), banner);
  EXPECT_EQ(OCIServerVersion(conn.svc, conn.err, buf, sizeof buf, OCI_HTYPE_SERVER),
            OCI_INVALID_HANDLE);

  struct Case {
    const char* setting;
    sword major, minor, update;
  };
  for (const Case& c : {Case{"8.1.7", 8, 1, 7}, Case{"10.2.0.1", 10, 2, 0}}) {
    setenv("MIROTAB_OCIEMU_CLIENT_VERSION", c.setting, 1);
    sword v[5] = {-1, -1, -1, -1, -1};
    OCIClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(v[0], c.major) << c.setting;
    EXPECT_EQ(v[1], c.minor) << c.setting;
    EXPECT_EQ(v[2], c.update) << c.setting;
  }
  unsetenv("MIROTAB_OCIEMU_CLIENT_VERSION");
  sword major = 0, minor = 0;
  OCIClientVersion(&major, &minor, nullptr, nullptr, nullptr);
  EXPECT_GE(major, 19);
}

TEST_F(OciTest, CommitRollbackAndCommitOnSuccess) {
  conn.run("create table t (n number)");
  conn.run("insert into t values (1)");
  // The rollback discards row 1. Row 2 is committed explicitly, and row 3 by
  // OCI_COMMIT_ON_SUCCESS, so the later rollback leaves 2 rows.
  ASSERT_EQ(OCITransRollback(conn.svc, conn.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(conn.scalar("select count(*) from t"), 0);

  conn.run("insert into t values (2)");
  ASSERT_EQ(OCITransCommit(conn.svc, conn.err, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(conn.exec("insert into t values (3)", OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS);
  ASSERT_EQ(OCITransRollback(conn.svc, conn.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(conn.scalar("select count(*) from t"), 2);
}

TEST_F(OciTest, SessionEndCommitsAndFreeingWithoutLogoffRollsBack) {
  conn.run("create table t (n number)");
  conn.run("insert into t values (1)");
  // Ending the session commits the pending row, so the next connection counts 1.
  ASSERT_EQ(OCISessionEnd(conn.svc, conn.err, conn.ses, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(OCIServerDetach(conn.srv, conn.err, OCI_DEFAULT), OCI_SUCCESS);
  conn.close();

  Connection again;
  ASSERT_EQ(again.open(db, "scott", "tiger"), OCI_SUCCESS);
  EXPECT_EQ(again.scalar("select count(*) from t"), 1);
  again.run("insert into t values (2)");
  // The insert of 2 is rolled back when the handles are freed without a logoff, so the third
  // connection still counts 1.
  again.close();  // the environment goes without a logoff

  Connection third;
  ASSERT_EQ(third.open(db, "scott", "tiger"), OCI_SUCCESS);
  EXPECT_EQ(third.scalar("select count(*) from t"), 1);
}

TEST_F(OciTest, ServiceContextAttributes) {
  OCIEnv* env = nullptr;
  ASSERT_EQ(OCIAttrGet(conn.svc, OCI_HTYPE_SVCCTX, &env, nullptr, OCI_ATTR_ENV, conn.err),
            OCI_SUCCESS);
  EXPECT_EQ(env, conn.env);
  OCIServer* srv = nullptr;
  ASSERT_EQ(OCIAttrGet(conn.svc, OCI_HTYPE_SVCCTX, &srv, nullptr, OCI_ATTR_SERVER, conn.err),
            OCI_SUCCESS);
  EXPECT_EQ(srv, conn.srv);
  ub4 status = 0;
  ASSERT_EQ(
      OCIAttrGet(conn.srv, OCI_HTYPE_SERVER, &status, nullptr, OCI_ATTR_SERVER_STATUS, conn.err),
      OCI_SUCCESS);
  EXPECT_EQ(status, static_cast<ub4>(OCI_SERVER_NORMAL));
  // The internal name is set as a zero-terminated text with size 0.
  char name[] = "mirotab";
  // A size of 0 makes the call read the value as a zero-terminated text, and it reads back with
  // length 7.
  EXPECT_EQ(OCIAttrSet(conn.srv, OCI_HTYPE_SERVER, name, 0, OCI_ATTR_INTERNAL_NAME, conn.err),
            OCI_SUCCESS);
  OraText* got = nullptr;
  ub4 len = 0;
  ASSERT_EQ(OCIAttrGet(conn.srv, OCI_HTYPE_SERVER, &got, &len, OCI_ATTR_INTERNAL_NAME, conn.err),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), len), "mirotab");
  // A statement handle is not a server.
  OCIStmt* st = conn.prepare("select 1 from dual");
  // A statement handle set as a server fails with 24328; reading an attribute the service context
  // lacks fails with 24315.
  EXPECT_EQ(OCIAttrSet(conn.svc, OCI_HTYPE_SVCCTX, st, 0, OCI_ATTR_SERVER, conn.err), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 24328);
  // An attribute that the handle does not have.
  ub4 x = 0;
  EXPECT_EQ(OCIAttrGet(conn.svc, OCI_HTYPE_SVCCTX, &x, nullptr, OCI_ATTR_ROW_COUNT, conn.err),
            OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 24315);
}

TEST(OciLogon, ExternalCredentialsLogOnAsTheOsAccount) {
  TempDir dir;
  std::string db = dir.path() + "/ext.db";
  // Builds the handles by hand because logon uses OCI_CRED_EXT, with no user name or password set.
  // The first round creates the account and the second finds it; the name starts with "OPS$".
  for (int round = 0; round < 2; ++round) {  // creates the user, then finds it again
    Connection c;
    ASSERT_EQ(OCIEnvCreate(&c.env, OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              OCI_SUCCESS);
    OCIHandleAlloc(c.env, reinterpret_cast<void**>(&c.err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(c.env, reinterpret_cast<void**>(&c.srv), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(c.env, reinterpret_cast<void**>(&c.svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(c.env, reinterpret_cast<void**>(&c.ses), OCI_HTYPE_SESSION, 0, nullptr);
    ASSERT_EQ(OCIServerAttach(c.srv, c.err, reinterpret_cast<const OraText*>(db.c_str()),
                              static_cast<sb4>(db.size()), OCI_DEFAULT),
              OCI_SUCCESS);
    OCIAttrSet(c.svc, OCI_HTYPE_SVCCTX, c.srv, 0, OCI_ATTR_SERVER, c.err);
    ASSERT_EQ(OCISessionBegin(c.svc, c.err, c.ses, OCI_CRED_EXT, OCI_DEFAULT), OCI_SUCCESS)
        << LastError(c.err).text;
    OCIAttrSet(c.svc, OCI_HTYPE_SVCCTX, c.ses, 0, OCI_ATTR_SESSION, c.err);
    OraText* name = nullptr;
    ub4 len = 0;
    ASSERT_EQ(OCIAttrGet(c.ses, OCI_HTYPE_SESSION, &name, &len, OCI_ATTR_USERNAME, c.err),
              OCI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), len).rfind("OPS$", 0), 0u);
    c.run("select 1 from dual");
  }
  // Database credentials without a password are refused.
  Connection c;
  // An empty password with database credentials fails with 1005.
  EXPECT_EQ(c.open(db, "scott", ""), OCI_ERROR);
  EXPECT_EQ(LastError(c.err).code, 1005);
}

}  // namespace
