// Threads: commands of one connection on several threads, and a non-blocking
// command that runs on a thread of its own and reports through its end handler.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "EngineFixture.h"

namespace {

using ThreadTest = EngineTest;

TEST_F(ThreadTest, CommandsOfOneConnectionOnSeveralThreads) {
  auto session = NewSession();
  Exec(*session, "create table t (n number(9))");
  auto* connection = session->OCIConnection();
  ASSERT_TRUE(connection->ThreadSafety());
  constexpr int kThreads = 3, kRows = 40;
  std::vector<std::thread> threads;
  std::vector<std::string> failures(kThreads);
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      try {
        TOCICommand command;
        command.SetConnection(connection);
        command.SetSQL("insert into t values (" + std::to_string(k) + ")");
        for (int i = 0; i < kRows; ++i) command.Execute(1);
      } catch (const std::exception& e) {
        failures[static_cast<std::size_t>(k)] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(QueryInt(*session, "select count(*) from t"), kThreads * kRows);
}

// While the error of a failed statement is read, another thread runs a good
// statement on the same connection; the read must still see the failure.
class InterferingErrorRead {
 public:
  explicit InterferingErrorRead(TOCIConnection* connection) {
    connection_ = connection;
    errorGet_ = oci::OCIErrorGet;
    interfered_ = false;
    oci::OCIErrorGet = [](void* handle, oci::ub4 record, oci::OraText* state, oci::sb4* code,
                          oci::OraText* buffer, oci::ub4 size, oci::ub4 type) {
      if (!interfered_) {
        interfered_ = true;
        other_ = std::async(std::launch::async, [] {
          TOCICommand command;
          command.SetConnection(connection_);
          command.SetSQL("insert into t values (1)");
          command.Execute(1);
        });
        // A reader that holds the connection keeps the other statement waiting.
        other_.wait_for(std::chrono::milliseconds(300));
      }
      return errorGet_(handle, record, state, code, buffer, size, type);
    };
  }
  ~InterferingErrorRead() {
    oci::OCIErrorGet = errorGet_;
    if (other_.valid()) other_.get();
  }
  static bool Interfered() { return interfered_; }

 private:
  static inline TOCIConnection* connection_;
  static inline oci::TOCIErrorGet errorGet_;
  static inline std::atomic<bool> interfered_;
  static inline std::future<void> other_;
};

TEST_F(ThreadTest, FailureIsReadBeforeAnotherThreadUsesTheConnection) {
  auto session = NewSession();
  Exec(*session, "create table t (n number(9))");
  int code = 0;
  {
    InterferingErrorRead interference(session->OCIConnection());
    try {
      Exec(*session, "insert into missing_table values (1)");
    } catch (const EOraError& e) {
      code = e.ErrorCode();
    }
    EXPECT_TRUE(InterferingErrorRead::Interfered());
  }
  EXPECT_EQ(code, 942);
  EXPECT_EQ(QueryInt(*session, "select count(*) from t"), 1);
}

TEST_F(ThreadTest, ConnectionsReportThroughErrorHandlesOfTheirOwn) {
  auto first = NewSession();
  auto second = NewSession();
  first->Connect();
  second->Connect();
  EXPECT_NE(first->OCIConnection()->GetErrorHandle(), second->OCIConnection()->GetErrorHandle());
  EXPECT_NE(first->OCIConnection()->GetErrorHandle(), oci::hOCIError);
}

// Sessions of their own on several threads log on and off at once: each detach
// walks every session of the environment while others log on.
TEST_F(ThreadTest, SessionsLogOnAndOffOnSeveralThreads) {
  NewSession()->Connect();  // creates the database once
  constexpr int kThreads = 3, kRounds = 5;
  std::vector<std::thread> threads;
  std::vector<std::string> failures(kThreads);
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      try {
        auto session = NewSession();
        for (int i = 0; i < kRounds; ++i) {
          session->Connect();
          session->Disconnect();
        }
      } catch (const std::exception& e) {
        failures[static_cast<std::size_t>(k)] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

TEST_F(ThreadTest, NonBlockingCommandEndsThroughItsHandler) {
  auto session = NewSession();
  Exec(*session, "create table t (n number(9))");
  int seenError = 0;
  session->OnError = [&](TCustomDAConnection&, EDAError& e, bool&) { seenError = e.ErrorCode(); };
  {
    TOCICommand command;
    command.SetConnection(session->OCIConnection());
    command.SetProp(prNonBlocking, TVariant::FromBool(true));
    command.SetSQL("insert into t values (1)");
    std::promise<bool> done;
    command.AfterExecute = [&](bool success) { done.set_value(success); };
    command.Execute(1);
    EXPECT_TRUE(done.get_future().get());
  }  // the command waits for its thread
  EXPECT_EQ(QueryInt(*session, "select count(*) from t"), 1);

  {
    // The error of a background execution reaches the error event, not the caller.
    TOCICommand command;
    command.SetConnection(session->OCIConnection());
    command.SetProp(prNonBlocking, TVariant::FromBool(true));
    command.SetSQL("insert into missing_table values (1)");
    std::promise<bool> done;
    command.AfterExecute = [&](bool success) { done.set_value(success); };
    EXPECT_NO_THROW(command.Execute(1));
    EXPECT_FALSE(done.get_future().get());
  }
  EXPECT_EQ(seenError, 942);

  session->SetThreadSafety(false);
  TOCICommand command;
  command.SetConnection(session->OCIConnection());
  command.SetProp(prNonBlocking, TVariant::FromBool(true));
  command.SetSQL("insert into t values (2)");
  bool ended = false;
  command.AfterExecute = [&](bool success) { ended = !success; };
  try {
    command.Execute(1);
    FAIL() << "a non-blocking execution ran on a session that is not thread-safe";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Session must be Thread Safety");
  }
  EXPECT_TRUE(ended);
}

}  // namespace
