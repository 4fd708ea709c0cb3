// The exact number road against the float road of the access layer: 1000-element
// NUMBER collections filled with TOraArray::SetItemAsFloat (the value parsed from
// its text first, as the loader reads a DBF field) or SetItemAsDecimal (the text
// as it is), alone and with the addRec-shaped call that inserts the portion.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "oracle/Ora.h"
#include "oracle/OraObjects.h"
#include "oracle/OraStoredProc.h"

namespace {

constexpr int kPortion = 1000;

// DBF-like number texts: 12.2 amounts with a sign now and then.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (int i = 0; i < kPortion; ++i) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s%d.%02d", i % 7 == 3 ? "-" : "", i * 7919 % 1000000,
                    i % 100);
      t.push_back(buf);
    }
    return t;
  }();
  return texts;
}

struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<TOraSession> session;
  std::unique_ptr<TOraStoredProc> proc;
  TOraArray* array = nullptr;

  Fixture() {
    oci::OCIDLL = MIROTAB_ENGINE_PATH;
    dir = std::filesystem::temp_directory_path() /
          ("mirotab-layer-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    session = std::make_unique<TOraSession>();
    session->SetConnectPrompt(false);
    session->SetUsername("bench");
    session->SetPassword("bench");
    session->SetServer((dir / "bench.db").string());
    session->Connect();
    for (const char* sql : {"CREATE OR REPLACE TYPE tN_type IS TABLE OF NUMBER(38,2)",
                            "CREATE TABLE AMOUNTS (A NUMBER(38,2))",
                            "CREATE OR REPLACE PROCEDURE addRec (p_A0 IN tN_type) AS BEGIN "
                            "forall i in 1..p_A0.count insert into AMOUNTS (A) VALUES (p_A0(i)); "
                            "DELETE FROM AMOUNTS; COMMIT; END;"}) {
      TOraQuery q;
      q.SetSession(session.get());
      q.SQL().SetText(sql);
      q.ExecSQL();
    }
    proc = std::make_unique<TOraStoredProc>();
    proc->SetSession(session.get());
    proc->SetStoredProcName("addRec");
    proc->Prepare();
    TOraParam& param = proc->ParamByName("p_A0");
    param.SetDataType(ftArray);
    array = param.GetAsArray();
  }
  ~Fixture() {
    proc.reset();
    session.reset();
    std::filesystem::remove_all(dir);
  }

  void NewPortion() { array->AllocObject(session->GetOCISvcCtx(), "tN_type"); }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void FillFloat(TOraArray& a) {
  const auto& texts = Texts();
  for (int k = 0; k < kPortion; ++k)
    a.SetItemAsFloat(k, std::strtod(texts[static_cast<size_t>(k)].c_str(), nullptr));
}

void FillDecimal(TOraArray& a) {
  const auto& texts = Texts();
  for (int k = 0; k < kPortion; ++k) a.SetItemAsDecimal(k, texts[static_cast<size_t>(k)]);
}

template <void (*Fill)(TOraArray&)>
void BM_Fill(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    // A fresh collection per portion, as the loader makes, outside the measured time.
    state.PauseTiming();
    f.NewPortion();
    state.ResumeTiming();
    Fill(*f.array);
  }
  state.SetItemsProcessed(state.iterations() * kPortion);
}

template <void (*Fill)(TOraArray&)>
void BM_FillAndCall(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    f.NewPortion();
    Fill(*f.array);
    f.proc->ExecProc();
  }
  state.SetItemsProcessed(state.iterations() * kPortion);
}

BENCHMARK(BM_Fill<FillFloat>)->Name("BM_FillFloat")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill<FillDecimal>)->Name("BM_FillDecimal")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAndCall<FillFloat>)->Name("BM_FillAndCallFloat")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAndCall<FillDecimal>)
    ->Name("BM_FillAndCallDecimal")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
