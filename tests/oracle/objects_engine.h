// A logon to the embedded engine made with plain OCI calls through the layer's entry-point
// table, for tests of the object and collection values that need a service context but not a
// session component.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "oracle/OraCall.h"
#include "oracle/OraObjects.h"

namespace objects_test {

// Points the layer at the engine the build made (other tests of the process may have loaded
// other libraries); the environment goes at exit, so that the leak check sees what the layer
// left behind.
inline void UseEngine() {
  if (!oci::OCIInited || oci::OCIDLL != MIROTAB_ENGINE_PATH) {
    oci::FreeOCI();
    oci::OCIDLL = MIROTAB_ENGINE_PATH;
    oci::InitOCI();
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit([] { oci::FreeOCI(); });
    }
  }
}

// A fresh database file per test, removed again afterwards.
inline std::string FreshDatabase(const std::string& tag) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("mirotab-objects-" + std::to_string(::getpid()) + "-" + tag);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return (dir / "test.db").string();
}

class RawSession {
 public:
  explicit RawSession(const std::string& database) : database_(database) {
    using namespace oci;
    UseEngine();
    Check(OCIHandleAlloc(hOCIEnv, reinterpret_cast<void**>(&svc_), OCI_HTYPE_SVCCTX, 0, nullptr));
    Check(OCIHandleAlloc(hOCIEnv, reinterpret_cast<void**>(&srv_), OCI_HTYPE_SERVER, 0, nullptr));
    Check(OCIHandleAlloc(hOCIEnv, reinterpret_cast<void**>(&ses_), OCI_HTYPE_SESSION, 0, nullptr));
    Check(OCIServerAttach(srv_, hOCIError, reinterpret_cast<const OraText*>(database.data()),
                          static_cast<sb4>(database.size()), 0));
    Check(OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, srv_, 0, OCI_ATTR_SERVER, hOCIError));
    const std::string user = "scott", password = "tiger";
    Check(OCIAttrSet(ses_, OCI_HTYPE_SESSION, const_cast<char*>(user.data()),
                     static_cast<ub4>(user.size()), OCI_ATTR_USERNAME, hOCIError));
    Check(OCIAttrSet(ses_, OCI_HTYPE_SESSION, const_cast<char*>(password.data()),
                     static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, hOCIError));
    Check(OCISessionBegin(svc_, hOCIError, ses_, OCI_CRED_RDBMS, 0));
    Check(OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, ses_, 0, OCI_ATTR_SESSION, hOCIError));
  }

  ~RawSession() { Close(); }

  RawSession(const RawSession&) = delete;
  RawSession& operator=(const RawSession&) = delete;

  // Ends the session as a connection's disconnect does: the cached types go first.
  void Close() {
    using namespace oci;
    if (!svc_) return;
    ObjectTypes.ClearTypes(svc_);
    OCISessionEnd(svc_, hOCIError, ses_, 0);
    OCIServerDetach(srv_, hOCIError, 0);
    OCIHandleFree(ses_, OCI_HTYPE_SESSION);
    OCIHandleFree(srv_, OCI_HTYPE_SERVER);
    OCIHandleFree(svc_, OCI_HTYPE_SVCCTX);
    svc_ = nullptr;
    std::filesystem::remove_all(std::filesystem::path(database_).parent_path());
  }

  // Runs one statement without parameters.
  void Exec(const std::string& sql) {
    using namespace oci;
    OCIStmt* stmt = nullptr;
    Check(OCIHandleAlloc(hOCIEnv, reinterpret_cast<void**>(&stmt), OCI_HTYPE_STMT, 0, nullptr));
    sword status = OCIStmtPrepare(stmt, hOCIError, reinterpret_cast<const OraText*>(sql.data()),
                                  static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, 0);
    if (status == OCI_SUCCESS) {
      status = OCIStmtExecute(svc_, stmt, hOCIError, 1, 0, nullptr, nullptr, 0);
    }
    std::string message;
    if (status != OCI_SUCCESS) GetOraError(status, message);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    ASSERT_EQ(status, OCI_SUCCESS) << sql << ": " << message;
  }

  OCISvcCtx* Svc() const { return svc_; }

 private:
  std::string database_;
  OCISvcCtx* svc_ = nullptr;
  OCIServer* srv_ = nullptr;
  OCISession* ses_ = nullptr;
};

// The loader's three collection types.
inline void CreateLoaderTypes(RawSession& session) {
  session.Exec("CREATE OR REPLACE TYPE  tV_type IS TABLE OF VARCHAR2(1024)");
  session.Exec("CREATE OR REPLACE TYPE  tN_type IS TABLE OF NUMBER(38,2)");
  session.Exec("CREATE OR REPLACE TYPE  tD_type IS TABLE OF DATE");
}

}  // namespace objects_test
