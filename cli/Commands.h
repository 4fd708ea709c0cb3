// Subcommands of mirotab-cli, the batch front end. Each command lives in a source file of its
// own and registers itself here with a static initialiser; the usage text is assembled from
// the registered commands. Handlers take their arguments and the two output streams and
// return the exit code, so tests run them without a process.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// args are the words after the command's name.
using TCliHandler =
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>;

struct TCliCommand {
  std::string Name;         // the word that selects the command
  std::string Synopsis;     // its arguments, e.g. "FILE [--encoding dos|win]"
  std::string Description;  // one or more lines for the usage text
  int Order = 0;            // position in the usage text (ascending; ties by name)
  TCliHandler Handler;
  std::string Options;   // the option lines of "COMMAND --help", each ending with a line break
  std::string Examples;  // the example lines of "COMMAND --help", each ending with a line break
};

// Adds a command; returns true so that a file can register with
//   static const bool registered = RegisterCliCommand({...});
bool RegisterCliCommand(TCliCommand command);
// The registered commands in usage order.
std::vector<TCliCommand> CliCommands();

// The usage text, ending with a line break.
std::string CliUsage();
// The usage of one command: its synopsis, description, options and examples.
std::string CliCommandUsage(const TCliCommand& command);
// "mirotab-cli VERSION" and the OCI library the tool finds, with its version, or why none
// could be loaded; each on a line of its own.
std::string CliVersion();

// Runs mirotab-cli with the words after the program name. "--help" (or "-h") prints the usage
// of the command before it, or the whole usage without a command, on out and gives 0;
// "--version" as the first word prints CliVersion() and gives 0. No command, an unknown
// command or a usage error prints the usage on err and gives 2. An exception that escapes a
// handler prints its message on err and gives 1.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// For handlers: prints message (when not empty) and the usage on err; returns kExitUsage.
int CliUsageError(std::ostream& err, const std::string& message);
