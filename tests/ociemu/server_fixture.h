// Test fixture for the engine's server side: a fresh database in a temporary
// directory, a logged-on session and helpers that run SQL through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ociemu/server/Server.h"

namespace ociemu::test {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirotab_srv_XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/test.db";
    s = Session::Logon(path_, "scott", "tiger");
  }
  void TearDown() override {
    s.reset();
    std::filesystem::remove_all(dir_);
  }

  ExecResult exec(const std::string& sql, std::vector<Value> binds = {}) {
    auto st = s->prepare(sql);
    binds.resize(std::max(binds.size(), st->placeholders().size()));
    return st->execute(binds);
  }

  // Runs a query and returns its rows, every value as text ("NULL" for null,
  // dates as YYYY-MM-DD HH:MM:SS).
  std::vector<std::vector<std::string>> rows(const std::string& sql,
                                             std::vector<Value> binds = {}) {
    auto st = s->prepare(sql);
    binds.resize(std::max(binds.size(), st->placeholders().size()));
    st->execute(binds);
    std::vector<std::vector<std::string>> out;
    std::vector<Value> row;
    while (st->fetch(row)) {
      std::vector<std::string> r;
      for (const Value& v : row) r.push_back(Text(v));
      out.push_back(r);
    }
    return out;
  }

  std::string one(const std::string& sql, std::vector<Value> binds = {}) {
    auto r = rows(sql, std::move(binds));
    if (r.empty() || r[0].empty()) return "<no rows>";
    return r[0][0];
  }

  // The ORA number a statement fails with, 0 when it succeeds.
  int errorOf(const std::string& sql, std::vector<Value> binds = {}) {
    try {
      auto st = s->prepare(sql);
      binds.resize(std::max(binds.size(), st->placeholders().size()));
      st->execute(binds);
      std::vector<Value> row;
      while (st->fetch(row)) {
      }
    } catch (const OraError& e) {
      lastError = e.text;
      return e.code;
    }
    return 0;
  }

  static std::string Text(const Value& v) {
    char buf[64];
    switch (v.kind) {
      case Value::Kind::Null:
        return "NULL";
      case Value::Kind::Integer:
        return std::to_string(v.i);
      case Value::Kind::Real:
        std::snprintf(buf, sizeof buf, "%.15g", v.d);
        return buf;
      case Value::Kind::Text:
      case Value::Kind::Raw:
      case Value::Kind::Decimal:
        return v.s;
      case Value::Kind::Date:
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.dt.year, v.dt.month,
                      v.dt.day, v.dt.hour, v.dt.minute, v.dt.second);
        return buf;
      case Value::Kind::Collection:
        return "<collection>";
    }
    return "?";
  }

  std::string dir_, path_;
  std::unique_ptr<Session> s;
  std::string lastError;
};

}  // namespace ociemu::test
