// Rows per second of 12-column portions of 1000 rows: through the engine (an
// addRec-shaped procedure with one collection per column, FORALL INSERT and
// COMMIT) and, as the floor, through plain SQLite prepared statements in one
// transaction per portion.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ociemu/server/Server.h"
#include "ociemu/server/Values.h"

namespace {

// Rows per portion; each timed iteration inserts this many rows, so the items processed are
// iterations times this.
constexpr int kPortion = 1000;
constexpr int kPerKind = 4;  // 4 text, 4 number and 4 date columns

// mkdtemp replaces the trailing XXXXXX of the writable array in place and creates the directory;
// each benchmark puts its database there and removes the whole directory at the end.
std::string TempDir() {
  char tmpl[] = "/tmp/mirotab_bench_XXXXXX";
  return mkdtemp(tmpl);
}

struct Portion {
  std::vector<std::string> text[kPerKind];
  std::vector<double> num[kPerKind];
  std::vector<ociemu::DateTime> date[kPerKind];
};

// Builds the same data on every call. For row r of column c the text is "value " + (7r + c), the
// number is 1.25r + c and the date is year 2000 + r%20, month 1 + r%12, day 1 + r%28 at midnight;
// for example, r = 25, c = 1 gives "value 176", 32.25 and 2005-02-26.
Portion MakePortion() {
  Portion p;
  for (int c = 0; c < kPerKind; ++c) {
    for (int r = 0; r < kPortion; ++r) {
      p.text[c].push_back("value " + std::to_string(r * 7 + c));
      p.num[c].push_back(r * 1.25 + c);
      p.date[c].push_back({2000 + r % 20, 1 + r % 12, 1 + r % 28, 0, 0, 0});
    }
  }
  return p;
}

// Gives the twelve quoted names in text, number, date order, with their declared types when
// withTypes: "T0" VARCHAR2(30) through "D3" DATE. Only the first text column skips the separator,
// since s is empty only then.
std::string ColumnList(bool withTypes) {
  std::string s;
  for (int c = 0; c < kPerKind; ++c)
    s += std::string(s.empty() ? "" : ", ") + "\"T" + std::to_string(c) + "\"" +
         (withTypes ? " VARCHAR2(30)" : "");
  for (int c = 0; c < kPerKind; ++c)
    s += ", \"N" + std::to_string(c) + "\"" + (withTypes ? " NUMBER(12,2)" : "");
  for (int c = 0; c < kPerKind; ++c)
    s += ", \"D" + std::to_string(c) + "\"" + (withTypes ? " DATE" : "");
  return s;
}

void BM_EngineForallInsert(benchmark::State& state) {
  using namespace ociemu;
  std::string dir = TempDir();
  {
    auto s = Session::Logon(dir + "/bench.db", "bench", "bench");
    std::vector<Value> none;
    s->prepare("CREATE TABLE PORTIONS (" + ColumnList(true) + ")")->execute(none);
    s->prepare("CREATE OR REPLACE TYPE tV_type IS TABLE OF VARCHAR2(1024)")->execute(none);
    s->prepare("CREATE OR REPLACE TYPE tN_type IS TABLE OF NUMBER(38,2)")->execute(none);
    s->prepare("CREATE OR REPLACE TYPE tD_type IS TABLE OF DATE")->execute(none);
    std::string params, values;
    // Parameter k gets the collection type of column k: 0 to 3 text, 4 to 7 number, 8 to 11 date,
    // in ColumnList's order, so p_A5 fills "N1".
    for (int k = 0; k < 3 * kPerKind; ++k) {
      const char* type = k < kPerKind ? "tV_type" : k < 2 * kPerKind ? "tN_type" : "tD_type";
      params += std::string(k ? ",\n" : "") + "p_A" + std::to_string(k) + " IN  " + type;
      values += std::string(k ? ",\n" : "") + "p_A" + std::to_string(k) + "(i)";
    }
    // Each call inserts the collection elements in one FORALL bounded by p_A0's count and then
    // commits, so every timed iteration includes one commit.
    s->prepare("CREATE OR REPLACE PROCEDURE addRec ( \n" + params +
               ") AS BEGIN forall i in 1..p_A0.count insert into PORTIONS( " + ColumnList(false) +
               ") VALUES (" + values + ");  COMMIT; END; ")
        ->execute(none);
    std::string call = "begin\n  addRec(";
    for (int k = 0; k < 3 * kPerKind; ++k)
      call += std::string(k ? ", " : "") + ":P_A" + std::to_string(k);
    call += ");\nend;";
    // The call block is prepared once, outside the timed loop; only its execution is measured.
    auto stmt = s->prepare(call);

    Portion p = MakePortion();
    std::vector<Value> binds;
    for (int k = 0; k < 3 * kPerKind; ++k) {
      Value v;
      v.kind = Value::Kind::Collection;
      v.coll = std::make_shared<CollectionValue>();
      v.coll->schema = "BENCH";
      // c is the column within its kind; for example, k = 9 takes p.date[1].
      int c = k % kPerKind;
      if (k < kPerKind) {
        // The type names are the upper-case forms of the unquoted names created above, in schema
        // BENCH of the user bench.
        v.coll->typeName = "TV_TYPE";
        for (const std::string& t : p.text[c]) v.coll->items.push_back(Value::Text(t));
      } else if (k < 2 * kPerKind) {
        v.coll->typeName = "TN_TYPE";
        for (double d : p.num[c]) v.coll->items.push_back(Value::Real(d));
      } else {
        v.coll->typeName = "TD_TYPE";
        for (const DateTime& d : p.date[c]) v.coll->items.push_back(Value::Date(d));
      }
      binds.push_back(v);
    }
    for (auto _ : state) {
      // execute gets a fresh copy of the binds on each iteration, so every portion starts from the
      // same values whatever the call does to its argument.
      std::vector<Value> b = binds;
      stmt->execute(b);
    }
    state.SetItemsProcessed(state.iterations() * kPortion);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EngineForallInsert)->Unit(benchmark::kMillisecond);

// Writes the same portions straight to SQLite: one prepared INSERT bound row by row, one
// transaction per timed iteration, and no collections.
void BM_SqliteFloor(benchmark::State& state) {
  std::string dir = TempDir();
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/floor.db").c_str(), &db);
  // The journal and sync settings are part of what this floor measures.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  // The quotes make BENCH.PORTIONS a single table name containing a dot, not a schema and a table.
  sqlite3_exec(db, ("CREATE TABLE \"BENCH.PORTIONS\" (" + ColumnList(true) + ")").c_str(), nullptr,
               nullptr, nullptr);
  std::string marks;
  for (int k = 0; k < 3 * kPerKind; ++k) marks += std::string(k ? "," : "") + "?";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ("INSERT INTO \"BENCH.PORTIONS\" VALUES (" + marks + ")").c_str(), -1, &st,
                     nullptr);
  Portion p = MakePortion();
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int r = 0; r < kPortion; ++r) {
      int idx = 1;
      for (int c = 0; c < kPerKind; ++c)
        sqlite3_bind_text(st, idx++, p.text[c][static_cast<size_t>(r)].c_str(), -1, SQLITE_STATIC);
      for (int c = 0; c < kPerKind; ++c)
        sqlite3_bind_double(st, idx++, p.num[c][static_cast<size_t>(r)]);
      for (int c = 0; c < kPerKind; ++c) {
        const ociemu::DateTime& d = p.date[c][static_cast<size_t>(r)];
        // Dates go in as text such as "2005-02-26 00:00:00". buf is reused for every column, so
        // the binding copies it with SQLITE_TRANSIENT.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                      d.hour, d.minute, d.second);
        sqlite3_bind_text(st, idx++, buf, -1, SQLITE_TRANSIENT);
      }
      sqlite3_step(st);
      // Reset lets the same statement run for the next row, whose values are bound right after.
      sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kPortion);
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
