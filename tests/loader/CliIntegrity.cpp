// mirotab-cli loads as separate processes against one engine database: several loads of
// one user at once, and loads killed with SIGKILL at several moments and then resumed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "tests/support/DbfWriter.h"

#ifdef MIROTAB_CLI_PATH

namespace {

using testsupport::DbfWriter;
using testsupport::TempDir;

struct Child {
  pid_t pid = -1;
  std::string log;  // stdout and stderr of the child
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class CliIntegrityTest : public ::testing::Test {
 protected:
  CliIntegrityTest() {
    setenv("MIROTAB_OCI_LIB", MIROTAB_ENGINE_PATH, 0);
    setenv("MIROTAB_INI", dir.File("mirotab.INI").c_str(), 1);
    connect = "scott/tiger@" + dir.File("cli.db");
  }
  ~CliIntegrityTest() override { unsetenv("MIROTAB_INI"); }

  // Starts mirotab-cli with args in the test folder; fault is MIROTAB_OCIEMU_FAULT.
  Child Start(const std::vector<std::string>& args, const std::string& fault = {}) {
    Child child;
    child.log = dir.File("log" + std::to_string(++children_) + ".txt");
    child.pid = ::fork();
    if (child.pid == 0) {
      const int fd = ::open(child.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
      if (fault.empty()) {
        unsetenv("MIROTAB_OCIEMU_FAULT");
      } else {
        setenv("MIROTAB_OCIEMU_FAULT", fault.c_str(), 1);
      }
      std::vector<char*> argv;
      std::string program = MIROTAB_CLI_PATH;
      argv.push_back(program.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    return child;
  }

  // The wait status of the child.
  static int Wait(const Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return status;
  }

  int Run(const std::vector<std::string>& args, const std::string& fault = {},
          std::string* log = nullptr) {
    const Child child = Start(args, fault);
    const int status = Wait(child);
    if (log != nullptr) *log = ReadText(child.log);
    return status;
  }

  std::string Sql(const std::string& sql) {
    std::ostringstream out, err;
    RunCli({"sql", "-c", connect, sql}, out, err);
    return out.str();
  }

  // Records ID first..first+n-1.
  std::string File(const std::string& name, int first, int n) {
    DbfWriter w;
    w.Field("ID", 'N', 7).Field("NAME", 'C', 12);
    for (int i = first; i < first + n; ++i) w.Record({std::to_string(i), "r" + std::to_string(i)});
    w.Write(dir.File(name));
    return dir.File(name);
  }

  TempDir dir;
  std::string connect;
  int children_ = 0;
};

bool ExitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Four loads of one user at once into four tables, and two at once into one table: every
// table holds exactly its records.
TEST_F(CliIntegrityTest, ConcurrentLoadsOfOneUserStayApart) {
  std::vector<Child> children;
  for (int k = 1; k <= 4; ++k) {
    const std::string file = File("t" + std::to_string(k) + ".dbf", k * 100000, 3000 + 500 * k);
    children.push_back(Start({"load", file, "-c", connect, "--portion", "250", "--create"}));
  }
  for (const Child& c : children) {
    EXPECT_TRUE(ExitedWith(Wait(c), 0)) << ReadText(c.log);
  }
  for (int k = 1; k <= 4; ++k) {
    const int n = 3000 + 500 * k;
    EXPECT_EQ(Sql("SELECT COUNT(*) N, COUNT(DISTINCT ID) D, MIN(ID) LO FROM T" + std::to_string(k)),
              "N\tD\tLO\n" + std::to_string(n) + "\t" + std::to_string(n) + "\t" +
                  std::to_string(k * 100000) + "\n");
  }

  const std::string a = File("shared.dbf", 1, 2500);
  ASSERT_TRUE(ExitedWith(Run({"create", a, "-c", connect}), 0));
  const std::string b = dir.File("other");
  ::mkdir(b.c_str(), 0755);
  const std::string copy = File("other/shared.dbf", 5001, 2500);
  const Child first = Start({"load", a, "-c", connect, "--portion", "200"});
  const Child second = Start({"load", copy, "-c", connect, "--portion", "300"});
  EXPECT_TRUE(ExitedWith(Wait(first), 0)) << ReadText(first.log);
  EXPECT_TRUE(ExitedWith(Wait(second), 0)) << ReadText(second.log);
  EXPECT_EQ(Sql("SELECT COUNT(*) N, COUNT(DISTINCT ID) D FROM SHARED"), "N\tD\n5000\t5000\n");
  // Nothing of the loads is left on the server but the rows and the journal.
  EXPECT_EQ(Sql("SELECT COUNT(*) N FROM USER_OBJECTS WHERE OBJECT_TYPE <> 'TABLE'"), "N\n0\n");
}

// A load killed at any moment, then resumed, gives every record exactly once. The executes
// of the first run: 2 session settings, 3 table checks and creation, journal look-up and
// creation, unfinished entry (8), new entry, 2 types, procedure, validity check (13), 7
// portions (14-20), journal done, counts, drops (23-25). The commits: the new entry (1), then
// one per portion, taken between the portion's insert and its commit. So the moments are:
// before the journal entry, with the objects made, between portions, inside the 2nd and the
// 5th portion call, and while the finished load tidies up.
TEST_F(CliIntegrityTest, KilledLoadResumesToEveryRecordOnce) {
  const std::string file = File("killed.dbf", 1, 40);
  const std::vector<std::string> moments = {"execute:8:kill",    "execute:13:kill",
                                            "execute:16:kill",   "txn-commit:3:kill",
                                            "txn-commit:6:kill", "execute:23:kill"};
  for (const std::string& moment : moments) {
    SCOPED_TRACE(moment);
    // Each moment starts from an empty schema, so the moments stay where they are.
    Sql("DROP TABLE KILLED");
    Sql("DROP TABLE MIROTAB_LOAD_JOURNAL");
    std::string log;
    const int killed =
        Run({"load", file, "-c", connect, "--portion", "6", "--create"}, moment, &log);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << log;

    const int resumed = Run({"load", file, "-c", connect, "--portion", "6", "--resume"}, {}, &log);
    EXPECT_TRUE(ExitedWith(resumed, 0)) << log;
    EXPECT_EQ(Sql("SELECT COUNT(*) N, COUNT(DISTINCT ID) D FROM KILLED"), "N\tD\n40\t40\n");
  }
}

}  // namespace

#endif  // MIROTAB_CLI_PATH
