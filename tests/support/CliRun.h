// Runs mirotab-cli for tests: in-process through RunCli with both streams captured, or as
// the executable with standard input from a text and both streams read back.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace testsupport {

struct CliRun {
  int code = -1;
  std::string out, err;
};

inline CliRun RunCliCaptured(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CliRun r;
  r.code = RunCli(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A word quoted for the shell.
inline std::string ShellQuoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the executable with args (shell words, quoted as needed) and input on its standard
// input; scratch is a folder for the streams.
inline CliRun RunCliProcess(const std::string& executable, const std::string& args,
                            const std::string& input, const std::string& scratch) {
  const std::string in = scratch + "/cli.in", out = scratch + "/cli.out",
                    err = scratch + "/cli.err";
  std::ofstream(in, std::ios::binary) << input;
  const int status = std::system((ShellQuoted(executable) + " " + args + " <" + ShellQuoted(in) +
                                  " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err))
                                     .c_str());
  return CliRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out),
                ReadWholeFile(err)};
}

}  // namespace testsupport
