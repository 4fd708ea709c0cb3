// mirotab-cli create, drop and load: the window's buttons pressed in the order an
// operator presses them (choose the file, read its structure, connect, then create,
// drop or load), through the same handlers.
//
// Exit codes: 0 every step succeeded; 1 a step was refused or failed, or a portion
// was not loaded; 2 a usage error.

#include <unistd.h>

#include <iostream>
#include <optional>
#include <ostream>

#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/ConnectOptions.h"
#include "loader/Main.h"
#include "platform/Strings.h"

namespace {

// The action picks which options Parse accepts and which button ends the run; all three commands
// share Workflow.
enum class TAction { Create, Drop, Load };

// radio is the encoding index given to the view: 0 for dos, 1 for win. count and portion keep the
// text as typed and go into Edit3 and Edit4 later. bad, when set, becomes the reject path of a
// load.
struct TOptions {
  std::string file;
  TConnectOptions connect;
  int radio = 0;
  std::optional<std::string> count;
  std::optional<std::string> portion;
  bool create = false;
  bool resume = false;
  std::optional<std::string> bad;
};

// Parses the words after the command; returns kExitOk or the usage error's code.
int Parse(TAction action, const std::vector<std::string>& args, TOptions& o, std::ostream& err) {
  // Each word goes first to ParseConnectOption, which may move i past its value; the other
  // branches see only the words it did not take. The value lambda also advances i, so the loop's
  // ++i then steps past the value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      // When the option is the last word, value returns false and leaves into untouched; e.g.
      // "load a.dbf --count" fails with "--count needs a number".
      if (i + 1 == args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    // An empty error means the connect option was taken and parsing goes on; a non-empty one is a
    // usage error.
    if (auto error = ParseConnectOption(args, i, o.connect)) {
      if (!error->empty()) return CliUsageError(err, *error);
    } else if (a == "--encoding") {
      if (!value(v) || (v != "dos" && v != "win")) {
        return CliUsageError(err, "--encoding needs dos or win");
      }
      o.radio = v == "dos" ? 0 : 1;
    } else if (action == TAction::Load && (a == "--count" || a == "--portion")) {
      if (!value(v)) return CliUsageError(err, a + " needs a number");
      // StrToInt only checks that the text is a whole number; its result is dropped and the text
      // is stored as given, so "007" stays "007" in Edit3 and in the resume command.
      try {
        StrToInt(v);
      } catch (const EConvertError&) {
        return CliUsageError(err, a + " needs a whole number, not '" + v + "'");
      }
      (a == "--count" ? o.count : o.portion) = v;
    } else if (action == TAction::Load && a == "--create") {
      o.create = true;
    } else if (action == TAction::Load && a == "--resume") {
      o.resume = true;
    } else if (action == TAction::Load && a == "--bad") {
      if (!value(v) || v.empty()) return CliUsageError(err, "--bad needs a file path");
      o.bad = v;
    } else if (a.size() > 1 && a[0] == '-') {
      return CliUsageError(err, "unknown option '" + a + "'");
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return CliUsageError(err, "more than one file given");
    }
  }
  if (o.file.empty()) return CliUsageError(err, "a DBF file is needed");
  return kExitOk;
}

// The command that continues an interrupted load of the same file. The connect string
// is left out: the one used is saved by the connect step, and a password is not shown.
std::string ResumeCommand(const TOptions& o) {
  // Only options that differ from their defaults are added; e.g. goods.dbf with --encoding win and
  // --portion 500 gives "mirotab-cli load goods.dbf --encoding win --portion 500 --resume".
  std::string command = "mirotab-cli load " + o.file;
  if (o.radio != 0) command += " --encoding win";
  if (o.count) command += " --count " + *o.count;
  if (o.portion) command += " --portion " + *o.portion;
  if (o.bad) command += " --bad " + *o.bad;
  return command + " --resume";
}

// Each pressed step must end Done; the first one that does not ends the run with kExitFailure, so
// no later step runs.
int Workflow(TAction action, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
  TOptions o;
  if (int rc = Parse(action, args, o, err); rc != kExitOk) return rc;

  // The terminal flag is true only when err is the process's standard error and that is a
  // terminal; any other stream passed as err never counts.
  const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  TCliView view(out, err, terminal);
  view.SetRadioIndex(o.radio);
  view.SetFile(o.file);
  TMFOptions options;
  // TMF does not write the connect string itself; SaveConnect below writes it, and only when
  // --save was given.
  options.SaveConnectString = false;
  if (action == TAction::Load) {
    // Without --resume, an unfinished load journal makes the load refuse to start. The resume
    // command is built before the run so the load can show it.
    options.Resume = o.resume ? TResumeMode::Resume : TResumeMode::Refuse;
    if (o.bad) options.RejectPath = *o.bad;
    options.ResumeCommand = ResumeCommand(o);
  }
  TMF mf(view, options);
  // A step counts as done only when Run returns true and LastResult is Done; a handler that ran
  // but was refused or failed yields false.
  auto press = [&mf](void (TMF::*handler)()) {
    return mf.Run(handler) && mf.LastResult() == TStepResult::Done;
  };

  // The password must be in Edit1 before Button2Click connects; count and portion are typed in
  // after the structure steps and before the connect.
  if (!press(&TMF::FormCreate)) return kExitFailure;
  if (!PrepareConnect(o.connect, view, err)) return kExitFailure;
  if (!press(&TMF::SpeedButton1Click) || !press(&TMF::Button1Click)) return kExitFailure;
  if (o.count) view.SetText(TEdit::Edit3, *o.count);
  if (o.portion) view.SetText(TEdit::Edit4, *o.portion);
  if (!press(&TMF::Button2Click)) return kExitFailure;
  // This runs only after Button2Click succeeded, so a connect string that failed to connect is
  // never saved.
  SaveConnect(o.connect, mf.IniPath());

  switch (action) {
    case TAction::Create:
      return press(&TMF::Button3Click) ? kExitOk : kExitFailure;
    case TAction::Drop:
      return press(&TMF::Button4Click) ? kExitOk : kExitFailure;
    case TAction::Load: {
      if (o.create) {
        bool exists = false;
        // The existence check runs through mf.Run; a failed Run ends the run. Only a missing table
        // is created before Button7Click loads.
        if (!mf.Run([&] { exists = mf.TableExists(); })) return kExitFailure;
        if (!exists && !press(&TMF::Button3Click)) return kExitFailure;
      }
      return press(&TMF::Button7Click) ? kExitOk : kExitFailure;
    }
  }
  // Reached only when action holds a value outside the three enumerators.
  return kExitFailure;
}

// This is a std::string so that kConnectOptionsHelp + kEncodingHelp adds a const char* to a
// string.
const std::string kEncodingHelp =
    "  --encoding dos|win     code page of the file's text and field names: CP866 (dos, the\n"
    "                         default) or CP1251 (win)\n";

// Registration happens while the namespace-scope constants are initialised, before any command
// runs.
const bool createRegistered = RegisterCliCommand({
    "create",
    "FILE [-c CONNECT] [--password-stdin] [--save] [--encoding dos|win]",
    "Create the table for a DBF file (named after the file) on the server.",
    20,
    [](const auto& args, auto& out, auto& err) {
      return Workflow(TAction::Create, args, out, err);
    },
    kConnectOptionsHelp + kEncodingHelp + kPasswordSourcesHelp,
    "  mirotab-cli create clients.dbf -c scott@ORCL\n"
    "  mirotab-cli create clients.dbf -c demo/demo@/tmp/demo.db --save\n",
});

const bool dropRegistered = RegisterCliCommand({
    "drop",
    "FILE [-c CONNECT] [--password-stdin] [--save] [--encoding dos|win]",
    "Drop the table of a DBF file, with all its rows, from the server.",
    30,
    [](const auto& args, auto& out, auto& err) { return Workflow(TAction::Drop, args, out, err); },
    kConnectOptionsHelp + kEncodingHelp + kPasswordSourcesHelp,
    "  mirotab-cli drop clients.dbf -c demo/demo@/tmp/demo.db\n",
});

const bool loadRegistered = RegisterCliCommand({
    "load",
    "FILE [-c CONNECT] [--password-stdin] [--save] [--count N] [--portion P] "
    "[--encoding dos|win] [--create] [--resume] [--bad PATH]",
    "Load the records of a DBF file into its table, P records per call (default: all\n"
    "records, in portions of at most 1000). --create creates the table first when it\n"
    "is not there. Text is read as CP866 (dos, the default) or CP1251 (win).\n"
    "--resume continues an interrupted load of the file into the table from the load\n"
    "journal; without it a load that finds one unfinished refuses to start. Records the\n"
    "server refuses are written to PATH (default TABLE.bad.dbf in the current folder).\n"
    "Exit 1 unless every record was loaded with every value.",
    40,
    [](const auto& args, auto& out, auto& err) { return Workflow(TAction::Load, args, out, err); },
    kConnectOptionsHelp + kEncodingHelp +
        "  --count N              load the first N live records (default: all)\n"
        "  --portion P            send P records per server call (default: at most 1000)\n"
        "  --create               create the table first when it is not there\n" +
        kPasswordSourcesHelp,
    "  mirotab-cli load clients.dbf -c demo/demo@/tmp/demo.db --create --portion 500\n"
    "  printf '%s\\n' \"$PASS\" | mirotab-cli load goods.dbf -c scott@ORCL --password-stdin\n"
    "  MIROTAB_PASSWORD=tiger mirotab-cli load goods.dbf -c scott@ORCL --encoding win\n",
});

}  // namespace
