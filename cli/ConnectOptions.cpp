/*
 * Reads the connect options of commands and completes the connect string in the view's first edit
 * with a password when it lacks one; it also saves that string on request. ParseConnectOption is
 * called for each argument a command does not know itself. PrepareConnect then runs before the
 * handler connects, taking the password from standard input, MIROTAB_PASSWORD or a terminal
 * prompt, in that order. SaveConnect writes only the string given with -c.
 */
#include "cli/ConnectOptions.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "loader/Settings.h"
#include "loader/View.h"

const char* const kConnectOptionsHelp =
    "  -c, --connect CONNECT  user/password@server, or user@server to give the password\n"
    "                         another way; without -c the saved connect string is used\n"
    "  --password-stdin       read the password from the first line of standard input\n"
    "  --save                 save the -c connect string (a password only when it is in it)\n"
    "                         for the window and later commands\n";

const char* const kPasswordSourcesHelp =
    "\n"
    "The password of a connect string that has none comes from --password-stdin, else\n"
    "from MIROTAB_PASSWORD, else from a prompt when standard input is a terminal.\n";

// Returns nullopt when args[i] is none of these options, an empty string when it was consumed, and
// an error text otherwise; for -c it also advances i past the value.
std::optional<std::string> ParseConnectOption(const std::vector<std::string>& args, std::size_t& i,
                                              TConnectOptions& options) {
  const std::string& a = args[i];
  if (a == "-c" || a == "--connect") {
    if (i + 1 == args.size()) return a + " needs a connect string";
    options.connect = args[++i];
    return std::string();
  }
  if (a == "--password-stdin") {
    options.passwordStdin = true;
    return std::string();
  }
  if (a == "--save") {
    options.save = true;
    return std::string();
  }
  return std::nullopt;
}

// For example, "scott/tiger@db" gives user scott, password tiger and server db; "scott@db" and
// "scott/@db" give no password; "scott@host/svc" takes the slash after "@" as part of the server.
TConnectParts SplitConnect(const std::string& connect) {
  TConnectParts parts;
  const std::size_t at = connect.find('@');
  const std::size_t slash = connect.find('/');
  const std::string head = connect.substr(0, at);
  if (at != std::string::npos) parts.server = connect.substr(at + 1);
  if (slash != std::string::npos && (at == std::string::npos || slash < at)) {
    parts.user = head.substr(0, slash);
    std::string password = head.substr(slash + 1);
    if (!password.empty()) parts.password = std::move(password);
  } else {
    parts.user = head;
  }
  return parts;
}

namespace {

// Terminal echo off for the life of the object.
class EchoOff {
 public:
  // ECHONL keeps the newline echoed so the cursor leaves the prompt line. The settings are
  // restored only when they were changed, and TCSAFLUSH drops input typed before the switch.
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// Asks on the terminal of standard input; nothing when there is none or nothing was typed.
std::optional<std::string> Prompt(const std::string& question, std::ostream& err) {
  if (::isatty(STDIN_FILENO) != 1) return std::nullopt;
  std::string line;
  {
    // Echo goes off before the question shows, so nothing typed after it is echoed.
    EchoOff quiet(STDIN_FILENO);
    err << question << std::flush;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') line += c;
  }
  StripLineEnd(line);
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace

bool PrepareConnect(const TConnectOptions& options, IMainView& view, std::ostream& err) {
  if (options.connect) view.SetText(TEdit::Edit1, *options.connect);
  const std::string connect = view.Text(TEdit::Edit1);
  TConnectParts parts = SplitConnect(connect);
  // A password in the string itself rules out --password-stdin, so two sources never compete.
  if (parts.password) {
    if (options.passwordStdin) {
      err << "mirotab-cli: the connect string has a password already; --password-stdin is not "
             "needed\n";
      return false;
    }
    return true;
  }
  // Without a user name there is nothing to ask a password for; Connect reports it.
  if (parts.user.empty()) return true;

  std::optional<std::string> password;
  if (options.passwordStdin) {
    std::string line;
    std::getline(std::cin, line);
    StripLineEnd(line);
    if (!line.empty()) password = line;
    if (!password) {
      err << "mirotab-cli: no password on standard input\n";
      return false;
    }
  } else if (const char* env = std::getenv("MIROTAB_PASSWORD"); env != nullptr && *env) {
    password = env;
  } else {
    password = Prompt(
        "Password for " + parts.user + (parts.server ? "@" + *parts.server : "") + ": ", err);
  }
  if (!password) {
    err << "mirotab-cli: no password for " << parts.user
        << ": give it in -c user/password@server, with --password-stdin or in "
           "MIROTAB_PASSWORD\n";
    return false;
  }
  // Connect splits at the first "@": a password cannot hold one.
  if (password->find('@') != std::string::npos) {
    err << "mirotab-cli: a password with \"@\" cannot be used in a connect string\n";
    return false;
  }
  // The composed string replaces the edit's text, so Connect sees user/password@server; for
  // example, "scott@db" with password tiger becomes "scott/tiger@db".
  view.SetText(TEdit::Edit1,
               parts.user + "/" + *password + (parts.server ? "@" + *parts.server : ""));
  return true;
}

void SaveConnect(const TConnectOptions& options, const std::string& iniPath) {
  // Saves the -c text as given, not the composed one, so a password from standard input, the
  // environment or a prompt is never saved.
  if (options.save && options.connect) WriteConnectString(iniPath, *options.connect);
}
