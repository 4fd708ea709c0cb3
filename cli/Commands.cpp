#include "cli/Commands.h"

#include <algorithm>
#include <exception>
#include <ostream>

namespace {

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
  std::vector<TCliCommand> commands = Registry();
  std::stable_sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) {
    return a.Order != b.Order ? a.Order < b.Order : a.Name < b.Name;
  });
  return commands;
}

std::string CliUsage() {
  std::string usage =
      "Usage: mirotab-cli COMMAND [ARGUMENTS]\n"
      "       mirotab-cli --help\n"
      "\n"
      "Loads dBASE (DBF) tables into Oracle tables.\n"
      "\n"
      "Commands:\n";
  for (const TCliCommand& c : CliCommands()) {
    usage += "  " + c.Name + (c.Synopsis.empty() ? "" : " " + c.Synopsis) + "\n";
    std::size_t start = 0;
    while (start < c.Description.size()) {
      std::size_t end = c.Description.find('\n', start);
      if (end == std::string::npos) end = c.Description.size();
      usage += "      " + c.Description.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  usage +=
      "\n"
      "Exit status: 0 success, 1 failure, 2 usage error.\n";
  return usage;
}

int CliUsageError(std::ostream& err, const std::string& message) {
  if (!message.empty()) err << "mirotab-cli: " << message << "\n";
  err << CliUsage();
  return kExitUsage;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (std::any_of(args.begin(), args.end(),
                  [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    out << CliUsage();
    return kExitOk;
  }
  if (args.empty()) return CliUsageError(err, "no command given");
  const std::vector<TCliCommand> commands = CliCommands();
  const auto command = std::find_if(commands.begin(), commands.end(),
                                    [&](const TCliCommand& c) { return c.Name == args[0]; });
  if (command == commands.end()) return CliUsageError(err, "unknown command '" + args[0] + "'");
  try {
    return command->Handler(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  } catch (const std::exception& e) {
    out.flush();
    err << e.what() << "\n";
    return kExitFailure;
  }
}
