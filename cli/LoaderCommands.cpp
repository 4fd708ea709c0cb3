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
#include "loader/CodePageDetect.h"
#include "loader/Main.h"
#include "platform/Strings.h"

namespace {

enum class TAction { Create, Drop, Load };

struct TOptions {
  std::string file;
  std::optional<std::string> connect;
  std::string encoding = "auto";
  std::optional<std::string> count;
  std::optional<std::string> portion;
  bool create = false;
};

// Parses the words after the command; returns kExitOk or the usage error's code.
int Parse(TAction action, const std::vector<std::string>& args, TOptions& o, std::ostream& err) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 == args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "-c" || a == "--connect") {
      if (!value(v)) return CliUsageError(err, a + " needs a connect string");
      o.connect = v;
    } else if (a == "--encoding") {
      std::optional<TCodePage> page;
      if (!value(v)) return CliUsageError(err, "--encoding needs auto, dos, win or a code page");
      if (!ParseCodePageChoice(v, page)) return CliUsageError(err, "unknown code page '" + v + "'");
      o.encoding = v;
    } else if (action == TAction::Load && (a == "--count" || a == "--portion")) {
      if (!value(v)) return CliUsageError(err, a + " needs a number");
      try {
        StrToInt(v);
      } catch (const EConvertError&) {
        return CliUsageError(err, a + " needs a whole number, not '" + v + "'");
      }
      (a == "--count" ? o.count : o.portion) = v;
    } else if (action == TAction::Load && a == "--create") {
      o.create = true;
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

int Workflow(TAction action, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
  TOptions o;
  if (int rc = Parse(action, args, o, err); rc != kExitOk) return rc;

  const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  TCliView view(out, err, terminal);
  view.SetCodePageChoice(o.encoding);
  view.SetFile(o.file);
  TMF mf(view);
  auto press = [&mf](void (TMF::*handler)()) {
    return mf.Run(handler) && mf.LastResult() == TStepResult::Done;
  };

  if (!press(&TMF::FormCreate)) return kExitFailure;
  if (o.connect) view.SetText(TEdit::Edit1, *o.connect);
  if (!press(&TMF::SpeedButton1Click) || !press(&TMF::Button1Click)) return kExitFailure;
  if (o.count) view.SetText(TEdit::Edit3, *o.count);
  if (o.portion) view.SetText(TEdit::Edit4, *o.portion);
  if (!press(&TMF::Button2Click)) return kExitFailure;

  switch (action) {
    case TAction::Create:
      return press(&TMF::Button3Click) ? kExitOk : kExitFailure;
    case TAction::Drop:
      return press(&TMF::Button4Click) ? kExitOk : kExitFailure;
    case TAction::Load: {
      if (o.create) {
        bool exists = false;
        if (!mf.Run([&] { exists = mf.TableExists(); })) return kExitFailure;
        if (!exists && !press(&TMF::Button3Click)) return kExitFailure;
      }
      return press(&TMF::Button7Click) ? kExitOk : kExitFailure;
    }
  }
  return kExitFailure;
}

const bool createRegistered = RegisterCliCommand({
    "create",
    "FILE [-c CONNECT] [--encoding auto|dos|win|NAME]",
    "Create the table for a DBF file (named after the file) on the server.\n"
    "CONNECT is user/password@server; without -c the connect string saved by the\n"
    "window (or by an earlier command) is used.",
    20,
    [](const auto& args, auto& out, auto& err) {
      return Workflow(TAction::Create, args, out, err);
    },
});

const bool dropRegistered = RegisterCliCommand({
    "drop",
    "FILE [-c CONNECT] [--encoding auto|dos|win|NAME]",
    "Drop the table of a DBF file from the server.",
    30,
    [](const auto& args, auto& out, auto& err) { return Workflow(TAction::Drop, args, out, err); },
});

const bool loadRegistered = RegisterCliCommand({
    "load",
    "FILE [-c CONNECT] [--count N] [--portion P] [--encoding auto|dos|win|NAME] [--create]",
    "Load the records of a DBF file into its table, P records per call (default: all\n"
    "records, in portions of at most 1000). --create creates the table first when it\n"
    "is not there. The code page of the text comes from --encoding: dos (CP866), win\n"
    "(CP1251) or a code page name (UTF-8, CP1252, KOI8-R, ...); auto, the default, takes\n"
    "it from a .cpg file beside the table or the header, checked against the text.",
    40,
    [](const auto& args, auto& out, auto& err) { return Workflow(TAction::Load, args, out, err); },
});

}  // namespace
