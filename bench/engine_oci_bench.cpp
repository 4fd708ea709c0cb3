// The same 12-column portions of 1000 rows as BM_EngineForallInsert, but through the
// engine's OCI entry points as the loader drives them: one collection instance
// per column filled with OCICollAppend, bound with OCIBindObject, and one
// execute of the addRec call block per portion. Client-side collection
// building is part of the measured time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ociemu/include/ociemu/oci.h"

namespace {

constexpr int kPortion = 1000;
constexpr int kPerKind = 4;
// Twelve columns: four each of text, number and date, in that order.
constexpr int kColumns = 3 * kPerKind;

// Holds the handle chain of one logon (environment, error, server, service context and session),
// which open joins in that order.
struct Conn {
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
  // Only the environment is freed; in OCI the other handles were allocated under it and go with
  // it.
  ~Conn() {
    if (env) OCIHandleFree(env, OCI_HTYPE_ENV);
  }
  // Returns false at the first failing step among environment creation, attach and session begin.
  // OCI_OBJECT is what allows the collection types and object calls used below.
  bool open(const std::string& db) {
    if (OCIEnvCreate(&env, OCI_OBJECT | OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0,
                     nullptr) != OCI_SUCCESS)
      return false;
    OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
    if (OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(db.c_str()),
                        static_cast<sb4>(db.size()), OCI_DEFAULT) != OCI_SUCCESS)
      return false;
    // The server goes into the service context before the session begins; the session is set into
    // the context only after OCISessionBegin succeeds.
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    // The length 5 is that of "bench", for both name and password.
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("bench"), 5, OCI_ATTR_USERNAME, err);
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("bench"), 5, OCI_ATTR_PASSWORD, err);
    if (OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT) != OCI_SUCCESS) return false;
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    return true;
  }
  // The caller owns the returned statement handle and frees it with OCIHandleFree.
  OCIStmt* prepare(const std::string& sql) {
    OCIStmt* st = nullptr;
    OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql.c_str()),
                   static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
    return st;
  }
  // Executes once with an iteration count of 1, for DDL and blocks without binds, and frees the
  // statement either way; returns true only on OCI_SUCCESS.
  bool run(const std::string& sql) {
    OCIStmt* st = prepare(sql);
    sword rc = OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return rc == OCI_SUCCESS;
  }
  // Looks up a type descriptor by name for the session's duration; tdo stays null unless the
  // lookup fills it.
  OCIType* type(const char* name) {
    OCIType* tdo = nullptr;
    OCITypeByName(env, err, svc, nullptr, 0, reinterpret_cast<const OraText*>(name),
                  static_cast<ub4>(std::strlen(name)), nullptr, 0, OCI_DURATION_SESSION,
                  OCI_TYPEGET_HEADER, &tdo);
    return tdo;
  }
};

// Same names and types as ColumnList of the engine benchmark, built in one loop; for example, k =
// 6 gives kind 'N' and "N2".
std::string Columns(bool withTypes) {
  std::string s;
  for (int k = 0; k < kColumns; ++k) {
    char kind = k < kPerKind ? 'T' : k < 2 * kPerKind ? 'N' : 'D';
    const char* type = kind == 'T' ? " VARCHAR2(30)" : kind == 'N' ? " NUMBER(12,2)" : " DATE";
    s += std::string(k ? ", " : "") + "\"" + kind + std::to_string(k % kPerKind) + "\"" +
         (withTypes ? type : "");
  }
  return s;
}

void BM_OciForallInsert(benchmark::State& state) {
  char tmpl[] = "/tmp/mirotab_ocibench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  {
    Conn c;
    if (!c.open(dir + "/bench.db")) {
      state.SkipWithError("logon failed");
      return;
    }
    c.run("CREATE TABLE PORTIONS (" + Columns(true) + ")");
    c.run("CREATE OR REPLACE TYPE  tV_type IS TABLE OF VARCHAR2(1024)");
    c.run("CREATE OR REPLACE TYPE  tN_type IS TABLE OF NUMBER(38,2)");
    c.run("CREATE OR REPLACE TYPE  tD_type IS TABLE OF DATE");
    // The call block is built in the same loop as the parameters, so :P_Ak binds to p_Ak; its
    // lines are separated by carriage returns.
    std::string params, values, call = "begin\r  addRec(";
    for (int k = 0; k < kColumns; ++k) {
      const char* type = k < kPerKind ? "tV_type" : k < 2 * kPerKind ? "tN_type" : "tD_type";
      params += std::string(k ? ",\n" : "") + "p_A" + std::to_string(k) + " IN  " + type;
      values += std::string(k ? ",\n" : "") + "p_A" + std::to_string(k) + "(i)";
      call += std::string(k ? ", " : "") + ":P_A" + std::to_string(k);
    }
    call += ");\rend;";
    // Creating the procedure is the one DDL step whose result is checked; without it no call can
    // run.
    if (!c.run("CREATE OR REPLACE PROCEDURE addRec ( \n" + params +
               ") AS BEGIN forall i in 1..p_A0.count insert into PORTIONS( " + Columns(false) +
               ") VALUES (" + values + ");  COMMIT; END; ")) {
      state.SkipWithError("procedure not created");
      return;
    }
    // The type descriptors are indexed by kind, so tdo[k / kPerKind] picks the collection type of
    // column k; for example, k = 5 gives TN_TYPE.
    OCIType* tdo[3] = {c.type("TV_TYPE"), c.type("TN_TYPE"), c.type("TD_TYPE")};
    // Prepared once; the binds are remade on every iteration because each iteration makes new
    // collection instances.
    OCIStmt* st = c.prepare(call);
    std::vector<std::string> texts;
    // The same 1000 texts feed all four text columns.
    for (int r = 0; r < kPortion; ++r) texts.push_back("value " + std::to_string(r));
    for (auto _ : state) {
      // inst and ind hold the collection instance and its indicator for each column of this
      // portion.
      void* inst[kColumns] = {};
      void* ind[kColumns] = {};
      for (int k = 0; k < kColumns; ++k) {
        OCIObjectNew(c.env, c.err, c.svc, OCI_TYPECODE_NAMEDCOLLECTION, tdo[k / kPerKind], nullptr,
                     OCI_DURATION_SESSION, TRUE, &inst[k]);
        OCIObjectGetInd(c.env, c.err, inst[k], &ind[k]);
        auto* coll = static_cast<OCIColl*>(inst[k]);
        OCIInd notNull = OCI_IND_NOTNULL;
        OCIString* s = nullptr;
        for (int r = 0; r < kPortion; ++r) {
          if (k < kPerKind) {
            // One OCIString s is reassigned for every row and handed to OCICollAppend with a
            // not-null indicator.
            OCIStringAssignText(
                c.env, c.err,
                reinterpret_cast<const OraText*>(texts[static_cast<size_t>(r)].data()),
                static_cast<ub4>(texts[static_cast<size_t>(r)].size()), &s);
            OCICollAppend(c.env, c.err, s, &notNull, coll);
          } else if (k < 2 * kPerKind) {
            // The value is 1.25r + k, with k the overall column index 4 to 7; for example, r = 2,
            // k = 5 gives 7.5.
            double v = r * 1.25 + k;
            OCINumber n;
            OCINumberFromReal(c.err, &v, sizeof v, &n);
            OCICollAppend(c.env, c.err, &n, &notNull, coll);
          } else {
            // The seven bytes follow the OCIDate layout: a two-byte year in host byte order, then
            // month, day, hour, minute and second. For example, r = 25 gives 2005-02-26 00:00:00.
            unsigned char buf[7];
            sb2 year = static_cast<sb2>(2000 + r % 20);
            std::memcpy(buf, &year, 2);
            buf[2] = static_cast<unsigned char>(1 + r % 12);
            buf[3] = static_cast<unsigned char>(1 + r % 28);
            buf[4] = buf[5] = buf[6] = 0;
            OCICollAppend(c.env, c.err, buf, &notNull, coll);
          }
        }
        // The scratch string is resized to zero once its column is filled.
        if (s) OCIStringResize(c.env, c.err, 0, &s);
        OCIBind* b = nullptr;
        std::string name = "P_A" + std::to_string(k);
        // scalarInd is the indicator of the plain bind; the object's null state comes from ind[k],
        // passed to OCIBindObject.
        sb2 scalarInd = 0;
        // SQLT_NTY with no value pointer or size marks a named-type bind, whose type and instance
        // OCIBindObject then supplies.
        OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText*>(name.c_str()),
                      static_cast<sb4>(name.size()), nullptr, 0, SQLT_NTY, &scalarInd, nullptr,
                      nullptr, 0, nullptr, OCI_DEFAULT);
        OCIBindObject(b, c.err, tdo[k / kPerKind], &inst[k], nullptr, &ind[k], nullptr);
      }
      // One execute runs the whole portion through addRec, including its commit; a failure stops
      // the benchmark with an error.
      if (OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS) {
        state.SkipWithError("execute failed");
        break;
      }
      // The instances are freed on every iteration, after the execute that used them;
      // OCI_OBJECTFREE_FORCE frees them regardless of pin or dirty state.
      for (void* i : inst) OCIObjectFree(c.env, c.err, i, OCI_OBJECTFREE_FORCE);
    }
    state.SetItemsProcessed(state.iterations() * kPortion);
    OCIHandleFree(st, OCI_HTYPE_STMT);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OciForallInsert)->Unit(benchmark::kMillisecond);

}  // namespace
