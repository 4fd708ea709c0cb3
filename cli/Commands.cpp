/*
 * Keeps the registered subcommands, orders them for the usage text and dispatches a command line
 * to the command named by its first word. Commands add themselves through RegisterCliCommand,
 * usually from static initialisers, and every reader takes a sorted copy through CliCommands.
 * RunCli answers help and version itself and turns an exception escaping a handler into exit code
 * 1.
 */
#include "cli/Commands.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "loader/MessageText.h"
#include "loader/Settings.h"
#include "oracle/OraCall.h"

namespace {

// A function-local static is constructed on first use, so registrations from static initialisers
// in other files find it ready whatever the order of initialisation.
std::vector<TCliCommand>& Registry() {
  static std::vector<TCliCommand> commands;
  return commands;
}

}  // namespace

bool RegisterCliCommand(TCliCommand command) {
  Registry().push_back(std::move(command));
  return true;
}

std::vector<TCliCommand> CliCommands() {
  // Sorts a copy, so the registry keeps its registration order; stable_sort leaves entries with
  // the same order and name in that order.
  std::vector<TCliCommand> commands = Registry();
  std::stable_sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) {
    return a.Order != b.Order ? a.Order < b.Order : a.Name < b.Name;
  });
  return commands;
}

namespace {

// The lines of text, each indented.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string result;
  std::size_t start = 0;
  // A trailing line break adds no empty line: "a\nb\n" with indent "  " gives "  a\n  b\n", and
  // empty text gives empty.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result += indent + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return result;
}

std::string SynopsisLine(const TCliCommand& c) {
  return c.Name + (c.Synopsis.empty() ? "" : " " + c.Synopsis);
}

}  // namespace

std::string CliUsage() {
  std::string usage =
      "Usage: mirotab-cli COMMAND [ARGUMENTS]\n"
      "       mirotab-cli COMMAND --help\n"
      "       mirotab-cli --help | --version\n"
      "\n"
      "Loads dBASE (DBF) tables into Oracle tables.\n"
      "\n"
      "Commands:\n";
  for (const TCliCommand& c : CliCommands()) {
    usage += "  " + SynopsisLine(c) + "\n" + Indented(c.Description, "      ");
  }
  usage +=
      "\n"
      "Exit status: 0 success, 1 failure, 2 usage error.\n";
  return usage;
}

std::string CliCommandUsage(const TCliCommand& c) {
  std::string usage =
      "Usage: mirotab-cli " + SynopsisLine(c) + "\n\n" + Indented(c.Description, "");
  if (!c.Options.empty()) usage += "\nOptions:\n" + c.Options;
  if (!c.Examples.empty()) usage += "\nExamples:\n" + c.Examples;
  usage += "\nExit status: 0 success, 1 failure, 2 usage error.\n";
  return usage;
}

std::string CliVersion() {
  std::string text = "mirotab-cli " MIROTAB_VERSION "\n";
  try {
    // The library is loaded only once; a name already set in OCIDLL is kept, otherwise
    // ChooseOciLibrary picks one.
    if (!oci::LoadedOCI()) {
      if (oci::OCIDLL.empty()) oci::OCIDLL = ChooseOciLibrary();
      oci::LoadOCI();
    }
    text += "OCI library: " + oci::OCIDLL + ", version " + oci::OCIVersionSt + "\n";
  } catch (const std::exception& e) {
    text += "OCI library: none could be loaded (" + std::string(e.what()) + ")\n";
  }
  return text;
}

int CliUsageError(std::ostream& err, const std::string& message) {
  if (!message.empty()) err << "mirotab-cli: " << message << "\n";
  err << CliUsage();
  return kExitUsage;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::vector<TCliCommand> commands = CliCommands();
  // A command is found only when the first word names it; otherwise the iterator stays at end().
  const auto command = std::find_if(commands.begin(), commands.end(), [&](const TCliCommand& c) {
    return !args.empty() && c.Name == args[0];
  });
  // Help anywhere among the words wins before the version and unknown-command checks, so "bogus
  // --help" prints the whole usage and gives 0.
  if (std::any_of(args.begin(), args.end(),
                  [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    out << (command != commands.end() ? CliCommandUsage(*command) : CliUsage());
    return kExitOk;
  }
  if (!args.empty() && args[0] == "--version") {
    out << CliVersion();
    return kExitOk;
  }
  if (args.empty()) return CliUsageError(err, "no command given");
  if (command == commands.end()) return CliUsageError(err, "unknown command '" + args[0] + "'");
  try {
    // The handler gets only the words after the command name.
    return command->Handler(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  } catch (const std::exception& e) {
    out.flush();
    err << MessageText(e.what()) << "\n";
    return kExitFailure;
  }
}
