// Threads: commands of one connection on several threads, and a non-blocking
// command that runs on a thread of its own and reports through its end handler.
#include <gtest/gtest.h>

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
