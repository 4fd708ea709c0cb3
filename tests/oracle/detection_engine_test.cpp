// The client version the engine reports decides the call styles, which groups of
// entry points are bound, how the environment is created and whether statements
// get their prefetch attributes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// Records which environment entry points were called and which prefetch
// attributes were set on statement handles.
struct CallLog {
  // Static members are used because the replacement lambdas capture nothing. They reach the saved
  // original entry points only through these fields.
  static inline std::vector<std::string> calls;
  static inline oci::TOCIEnvCreate envCreate;
  static inline oci::TOCIEnvNlsCreate envNlsCreate;
  static inline oci::TOCIInitialize initialize;
  static inline oci::TOCIEnvInit envInit;
  static inline oci::TOCIAttrSet attrSet;

  // Saves the entry points that are currently bound and replaces them with wrappers that record
  // the call and then forward it. The test builds it after LoadOCI, so the saved pointers are the
  // ones that load bound.
  CallLog() {
    calls.clear();
    envCreate = oci::OCIEnvCreate;
    envNlsCreate = oci::OCIEnvNlsCreate;
    initialize = oci::OCIInitialize;
    envInit = oci::OCIEnvInit;
    attrSet = oci::OCIAttrSet;
    oci::OCIEnvCreate = [](OCIEnv** env, oci::ub4 mode, void* ctx, oci::OCIMallocCallback m,
                           oci::OCIReallocCallback r, oci::OCIFreeCallback f, size_t extra,
                           void** user) {
      calls.push_back("OCIEnvCreate");
      return envCreate(env, mode, ctx, m, r, f, extra, user);
    };
    oci::OCIEnvNlsCreate = [](OCIEnv** env, oci::ub4 mode, void* ctx, oci::OCIMallocCallback m,
                              oci::OCIReallocCallback r, oci::OCIFreeCallback f, size_t extra,
                              void** user, oci::ub2 charset, oci::ub2 ncharset) {
      calls.push_back("OCIEnvNlsCreate " + std::to_string(charset) + " " +
                      std::to_string(ncharset));
      return envNlsCreate(env, mode, ctx, m, r, f, extra, user, charset, ncharset);
    };
    oci::OCIInitialize = [](oci::ub4 mode, void* ctx, oci::OCIMallocCallback m,
                            oci::OCIReallocCallback r, oci::OCIFreeCallback f) {
      calls.push_back("OCIInitialize");
      return initialize(mode, ctx, m, r, f);
    };
    oci::OCIEnvInit = [](OCIEnv** env, oci::ub4 mode, size_t extra, void** user) {
      calls.push_back("OCIEnvInit");
      return envInit(env, mode, extra, user);
    };
    oci::OCIAttrSet = [](void* handle, oci::ub4 type, void* value, oci::ub4 size,
                         oci::ub4 attribute, OCIError* err) {
      // Only the two prefetch attributes set on statement handles are logged. Every other
      // attribute set passes through unrecorded, so an empty log after a query means no prefetch
      // was set.
      if (type == oci::OCI_HTYPE_STMT &&
          (attribute == oci::OCI_ATTR_PREFETCH_ROWS || attribute == oci::OCI_ATTR_PREFETCH_MEMORY))
        calls.push_back("prefetch " + std::to_string(attribute));
      return attrSet(handle, type, value, size, attribute, err);
    };
  }
};

using DetectionEngineTest = EngineTest;

// For each reported version: 8.0.5 binds no OCIEnvCreate, so setup uses OCIInitialize then
// OCIEnvInit. 8.1 uses OCIEnvCreate, and 10.2 and later use OCIEnvNlsCreate. Only 19.3 drops the
// 7.3 style, and only 8.1.6 gets no prefetch attributes.
TEST_F(DetectionEngineTest, ReportedVersionsDriveTheClientRoad) {
  const struct {
    const char* version;
    unsigned number;
    bool oci73;
    bool boundEnvCreate;
    std::vector<std::string> envCalls;
    bool prefetch;
  } cases[] = {
      {"8.0.5.0.0", 8050, true, false, {"OCIInitialize", "OCIEnvInit"}, true},
      {"8.1.6.0.0", 8160, true, true, {"OCIEnvCreate"}, false},
      {"8.1.7.0.0", 8170, true, true, {"OCIEnvCreate"}, true},
      {"10.2.0.1.0", 10201, true, true, {"OCIEnvNlsCreate 873 873"}, true},
      {"19.3.0.0.0", 19300, false, true, {"OCIEnvNlsCreate 873 873"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Each case unloads the engine and loads it again, so the client version is read afresh from
    // the environment variable.
    oci::FreeOCI();
    oci::OCIDLL = MIROTAB_ENGINE_PATH;
    // Overwriting replaces the previous case's version. The fixture's TearDown unsets the variable
    // after the test.
    setenv("MIROTAB_OCIEMU_CLIENT_VERSION", c.version, 1);
    oci::LoadOCI();
    EXPECT_EQ(oci::OCIVersion, c.number);
    EXPECT_EQ(oci::PossibleOCICallStyles.Contains(oci::TOCICallStyle::OCI73), c.oci73);
    EXPECT_TRUE(oci::PossibleOCICallStyles.Contains(oci::TOCICallStyle::OCI80));
    EXPECT_EQ(oci::OCICallStyle, oci::TOCICallStyle::OCI80);
    EXPECT_TRUE(oci::Bound_OCIStmtExecute());                // group 2
    EXPECT_TRUE(oci::Bound_OCICollAppend());                 // group 4
    EXPECT_EQ(oci::Bound_OCIEnvCreate(), c.boundEnvCreate);  // group 5 from 8.1 on

    CallLog log;
    oci::InitOCI();
    ASSERT_TRUE(oci::OCIInited);
    // The calls are copied before connecting, so the environment calls are compared alone.
    std::vector<std::string> envCalls = CallLog::calls;
    EXPECT_EQ(envCalls, c.envCalls);

    // The log is cleared so that only calls made while connecting and running the query decide
    // whether a prefetch was set.
    CallLog::calls.clear();
    auto session = NewSession();
    EXPECT_EQ(QueryInt(*session, "select 3 from dual"), 3);
    const bool prefetchSet = !CallLog::calls.empty();
    EXPECT_EQ(prefetchSet, c.prefetch);
    // The session is dropped and the call style reset before the next case frees and reloads the
    // engine.
    session.reset();
    oci::OCICallStyle = oci::TOCICallStyle::None;
  }
}

}  // namespace
