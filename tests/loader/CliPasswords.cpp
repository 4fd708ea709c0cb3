// Where mirotab-cli takes the password from (the command line, a prompt without echo on a
// terminal, standard input, MIROTAB_PASSWORD), what it saves, and its help and version.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/Commands.h"
#include "platform/IniFiles.h"
#include "tests/support/CliRun.h"
#include "tests/support/DbfWriter.h"

namespace {

using testsupport::CliRun;
using testsupport::DbfWriter;
using testsupport::ReadWholeFile;
using testsupport::RunCliCaptured;
using testsupport::RunCliProcess;
using testsupport::ShellQuoted;
using testsupport::TempDir;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliPasswordTest : public ::testing::Test {
 protected:
  // Each test gets its own INI file in the temporary directory and starts with no password in the
  // environment, so a value from the shell running the tests can neither supply a password nor be
  // overwritten. MIROTAB_OCI_LIB is set without overwriting, so a library already named there is
  // kept. The two-record table two.dbf is written for the load tests.
  CliPasswordTest() {
    setenv("MIROTAB_OCI_LIB", MIROTAB_ENGINE_PATH, 0);  // another library may be given
    setenv("MIROTAB_INI", Ini().c_str(), 1);
    unsetenv("MIROTAB_PASSWORD");
    db = dir.File("pw.db");
    DbfWriter w;
    w.Field("ID", 'N', 5).Record({"1"}).Record({"2"});
    w.Write(dir.File("two.dbf"));
  }
  // Clears what the constructor set, so a later test does not find this test's INI file or
  // password.
  ~CliPasswordTest() override {
    unsetenv("MIROTAB_INI");
    unsetenv("MIROTAB_PASSWORD");
  }

  std::string Ini() const { return dir.File("mirotab.INI"); }
  // The saved connect string, or "" when the INI file or its Connect/String entry does not exist
  // yet.
  std::string Saved() const { return TIniFile(Ini()).ReadString("Connect", "String", ""); }

  CliRun Cli(const std::vector<std::string>& args) { return RunCliCaptured(args); }
  // The program itself, standard input from the text given.
  CliRun Process(const std::string& args, const std::string& input) {
    // The arguments are one string, which is why callers pass values through ShellQuoted. Input
    // goes to the program's standard input, which the --password-stdin and no-terminal cases need.
    return RunCliProcess(MIROTAB_CLI_PATH, args, input, dir.Path());
  }

  TempDir dir;
  std::string db;
};

TEST_F(CliPasswordTest, CommandLineAndEnvironmentAndSavingOnlyWhenAsked) {
  // The command line form: nothing is saved without --save.
  CliRun r = Cli({"load", dir.File("two.dbf"), "-c", "scott/tiger@" + db, "--create"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Without --save the INI file gets no connect string, even after a successful connect.
  EXPECT_EQ(Saved(), "");
  r = Cli({"sql", "-c", "scott/tiger@" + db, "--save", "SELECT COUNT(*) N FROM TWO"});
  EXPECT_EQ(r.out, "N\n2\n") << r.err;
  EXPECT_EQ(Saved(), "scott/tiger@" + db);  // typed on the command line, saved as typed

  // The environment: the password is used and never saved.
  setenv("MIROTAB_PASSWORD", "tiger", 1);
  // The connect string has no password, so it comes from MIROTAB_PASSWORD. With --save the string
  // is stored as given, still without the password.
  r = Cli({"sql", "-c", "scott@" + db, "--save", "SELECT COUNT(*) N FROM TWO"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "N\n2\n");
  EXPECT_EQ(Saved(), "scott@" + db);
  // ... and it serves the saved string that has no password.
  r = Cli({"load", dir.File("two.dbf")});
  EXPECT_EQ(r.code, 0) << r.err;
  setenv("MIROTAB_PASSWORD", "wrong", 1);
  r = Cli({"sql", "SELECT COUNT(*) N FROM TWO"});
  // A wrong password in the environment makes the command fail with exit code 1 and the database's
  // logon error on standard output.
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.out, "ORA-01017")) << r.out;
  // A password in the connect string wins over the environment.
  r = Cli({"sql", "-c", "scott/tiger@" + db, "SELECT COUNT(*) N FROM TWO"});
  // The 4 rows are the two records loaded at the start plus the two loaded again above.
  EXPECT_EQ(r.out, "N\n4\n") << r.err;
  EXPECT_FALSE(Has(ReadWholeFile(Ini()), "wrong"));
}

TEST_F(CliPasswordTest, PasswordFromStandardInput) {
  ASSERT_EQ(Cli({"sql", "-c", "scott/tiger@" + db, "CREATE TABLE T (X NUMBER)"}).code, 0);
  // The password arrives on standard input with its trailing newline, and the saved string still
  // holds none.
  CliRun r = Process("sql -c " + ShellQuoted("scott@" + db) + " --password-stdin --save " +
                         ShellQuoted("SELECT COUNT(*) N FROM T"),
                     "tiger\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "N\n0\n");
  EXPECT_EQ(Saved(), "scott@" + db);

  struct Case {
    std::string args, input, err;
  };
  // Each case must fail with exit code 1 and the given text on standard error: empty standard
  // input, a password both in the string and on standard input, and a password containing "@",
  // which the error quotes.
  const std::vector<Case> cases = {
      {"sql -c " + ShellQuoted("scott@" + db) + " --password-stdin " +
           ShellQuoted("SELECT 1 FROM DUAL"),
       "", "no password on standard input"},
      {"sql -c " + ShellQuoted("scott/tiger@" + db) + " --password-stdin " +
           ShellQuoted("SELECT 1 FROM DUAL"),
       "tiger\n", "has a password already"},
      // No terminal, no environment, no --password-stdin: nothing to ask.
      {"sql -c " + ShellQuoted("scott@" + db) + " " + ShellQuoted("SELECT 1 FROM DUAL"), "tiger\n",
       "no password for scott"},
      {"sql -c " + ShellQuoted("scott@" + db) + " --password-stdin " +
           ShellQuoted("SELECT 1 FROM DUAL"),
       "ti@ger\n", "\"@\""},
  };
  for (const Case& c : cases) {
    r = Process(c.args, c.input);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_TRUE(Has(r.err, c.err)) << c.args << "\n" << r.err;
  }
}

// The prompt on a terminal: the typed password is not echoed and not saved.
TEST_F(CliPasswordTest, PromptOnATerminalWithoutEcho) {
  ASSERT_EQ(Cli({"sql", "-c", "scott/tiger@" + db, "CREATE TABLE T (X NUMBER)"}).code, 0);
  int master = -1;
  // forkpty gives the child a pseudo-terminal as its standard input and output, so the program
  // sees a terminal and prompts. master is the parent's end of that terminal.
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string connect = "scott@" + db;
    execl(MIROTAB_CLI_PATH, "mirotab-cli", "sql", "-c", connect.c_str(), "--save",
          "SELECT COUNT(*) N FROM T", static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit leaves without running the gtest exit handlers of the
    // forked copy.
    _exit(127);
  }
  std::string seen;
  bool answered = false;
  // Reads until the child closes the terminal or is silent for 30 seconds. The prompt may come
  // split over several reads, so the text is gathered in seen before it is searched.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char buf[256];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program ended
    seen.append(buf, static_cast<std::size_t>(n));
    if (!answered && Has(seen, "Password for scott@" + db + ": ")) {
      ASSERT_EQ(write(master, "tiger\n", 6), 6);
      answered = true;
    }
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(answered) << seen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  // The terminal turns each newline into a carriage return plus a newline, so the result row is
  // matched in that form.
  EXPECT_TRUE(Has(seen, "N\r\n0\r\n")) << seen;
  // With echo off, the typed password is never sent back through the terminal.
  EXPECT_FALSE(Has(seen, "tiger")) << seen;
  EXPECT_EQ(Saved(), "scott@" + db);
}

TEST_F(CliPasswordTest, CommandHelpAndVersion) {
  CliRun r = Cli({"load", "--help"});
  EXPECT_EQ(r.code, 0);
  // rfind from position 0 checks that the output starts with the usage line.
  EXPECT_EQ(r.out.rfind("Usage: mirotab-cli load FILE [-c CONNECT]", 0), 0u) << r.out;
  for (const char* part :
       {"\nOptions:\n", "--password-stdin", "--portion P", "\nExamples:\n", "MIROTAB_PASSWORD"}) {
    EXPECT_TRUE(Has(r.out, part)) << part;
  }
  EXPECT_FALSE(Has(r.out, "mirotab-cli structure")) << "only the command's own usage";
  // -h placed after a statement argument still gives the sql usage.
  EXPECT_EQ(Cli({"sql", "x", "-h"}).out.rfind("Usage: mirotab-cli sql ", 0), 0u);
  EXPECT_EQ(Cli({"--help"}).out, CliUsage());

  r = Process("--version", "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("mirotab-cli 1.", 0), 0u) << r.out;
  // The constructor makes sure MIROTAB_OCI_LIB is set, so getenv does not return null here.
  EXPECT_TRUE(Has(r.out, std::string("\nOCI library: ") + getenv("MIROTAB_OCI_LIB") + ", version "))
      << r.out;
}

}  // namespace
