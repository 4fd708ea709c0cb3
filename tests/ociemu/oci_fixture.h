// Shared fixture of the engine's OCI tests: a fresh database in a temporary
// directory, one environment and one logged-on session, and small helpers that
// drive the C entry points the way the access layer does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ociemu/include/ociemu/oci.h"

namespace ocitest {

// A temporary directory removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ociemu-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The error record of an error handle: code and text.
struct OraRecord {
  sb4 code = 0;
  std::string text;
};

inline OraRecord LastError(OCIError* err, ub4 record = 1) {
  OraRecord r;
  OraText buf[1024] = {};
  if (OCIErrorGet(err, record, nullptr, &r.code, buf, sizeof buf, OCI_HTYPE_ERROR) == OCI_SUCCESS)
    r.text = reinterpret_cast<char*>(buf);
  return r;
}

// One logon: environment, error, server, service context and session handles.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  // Returns the status of OCISessionBegin (or of the step that failed first).
  sword open(const std::string& server, const std::string& user, const std::string& password,
             ub4 envMode = OCI_OBJECT | OCI_THREADED) {
    if (OCIEnvCreate(&env, envMode, nullptr, nullptr, nullptr, nullptr, 0, nullptr) != OCI_SUCCESS)
      return OCI_ERROR;
    OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
    sword rc = OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(server.c_str()),
                               static_cast<sb4>(server.size()), OCI_DEFAULT);
    if (rc != OCI_SUCCESS) return rc;
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(user.c_str()),
               static_cast<ub4>(user.size()), OCI_ATTR_USERNAME, err);
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(password.c_str()),
               static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, err);
    rc = OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT);
    if (rc == OCI_SUCCESS) OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    return rc;
  }

  void close() {
    if (env != nullptr) OCIHandleFree(env, OCI_HTYPE_ENV);  // frees every child handle
    env = nullptr;
  }

  // Prepares and executes a statement without binds; returns the execute status.
  sword exec(const std::string& sql, ub4 mode = OCI_DEFAULT) {
    OCIStmt* st = nullptr;
    OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    sword rc = OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql.c_str()),
                              static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
    ub2 type = 0;
    if (rc == OCI_SUCCESS) OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, err);
    // Queries execute with no rows fetched, everything else once.
    ub4 iters = type == OCI_STMT_SELECT ? 0 : 1;
    if (rc == OCI_SUCCESS) rc = OCIStmtExecute(svc, st, err, iters, 0, nullptr, nullptr, mode);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return rc;
  }

  // Runs a statement that must succeed.
  void run(const std::string& sql) {
    sword rc = exec(sql);
    ASSERT_EQ(rc, OCI_SUCCESS) << sql << "\n" << LastError(err).text;
  }

  OCIStmt* prepare(const std::string& sql) {
    OCIStmt* st = nullptr;
    OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    EXPECT_EQ(OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql.c_str()),
                             static_cast<ub4>(sql.size() + 1), OCI_NTV_SYNTAX, OCI_DEFAULT),
              OCI_SUCCESS);
    return st;
  }

  // Single number of a one-row query such as "select count(*) from t".
  long long scalar(const std::string& sql) {
    OCIStmt* st = prepare(sql);
    long long v = -1;
    sb2 ind = 0;
    OCIDefine* def = nullptr;
    OCIDefineByPos(st, &def, err, 1, &v, sizeof v, SQLT_INT, &ind, nullptr, nullptr, OCI_DEFAULT);
    sword rc = OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    EXPECT_EQ(rc, OCI_SUCCESS) << sql << "\n" << LastError(err).text;
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return ind == -1 ? -999 : v;
  }

  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
};

// A connected session on a fresh database file.
class OciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = dir.path() + "/test.db";
    ASSERT_EQ(conn.open(db, "scott", "tiger"), OCI_SUCCESS) << LastError(conn.err).text;
  }

  TempDir dir;
  std::string db;
  Connection conn;
};

}  // namespace ocitest
