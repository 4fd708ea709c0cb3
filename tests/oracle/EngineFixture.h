// Fixture of the tests that run against the embedded engine: each test gets a
// database of its own in a fresh folder, the layer loads the engine the build made,
// and everything the layer loaded is released after the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "oracle/Ora.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef MIROTAB_ENGINE_PATH
    GTEST_SKIP() << "the embedded engine is not part of this build";
#else
    oci::FreeOCI();
    oci::OCIDLL = MIROTAB_ENGINE_PATH;
    char pattern[] = "/tmp/mirotab-oracle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    server_ = dir_ + "/test.db";
#endif
  }

  void TearDown() override {
    unsetenv("MIROTAB_OCIEMU_FAULT");
    unsetenv("MIROTAB_OCIEMU_CLIENT_VERSION");
    unsetenv("MIROTAB_OCIEMU_DB_CHARSET");
    oci::FreeOCI();
    oci::OCICallStyle = oci::TOCICallStyle::None;
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // A session that is set up but not connected.
  std::unique_ptr<TOraSession> NewSession(const std::string& user = "SCOTT",
                                          const std::string& password = "tiger") {
    auto session = std::make_unique<TOraSession>();
    session->SetConnectPrompt(false);
    session->SetUsername(user);
    session->SetPassword(password);
    session->SetServer(server_);
    return session;
  }

  // Runs statements that return no rows.
  static void Exec(TOraSession& session, const std::string& sql) {
    TOraQuery query;
    query.SetSession(&session);
    query.SQL().SetText(sql);
    query.ExecSQL();
  }

  // The first column of the first row as an integer.
  static int QueryInt(TOraSession& session, const std::string& sql) {
    TOraQuery query;
    query.SetSession(&session);
    query.SQL().SetText(sql);
    query.Open();
    return query.Fields(0).AsInteger();
  }

  std::string dir_;
  std::string server_;
};
