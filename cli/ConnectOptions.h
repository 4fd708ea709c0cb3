// The options of the commands that log on: -c/--connect CONNECT, --password-stdin and --save,
// and where the password comes from.
//
// CONNECT is user/password@server. A connect string without a password (user@server, or the
// saved string when it has none) takes the password from standard input (--password-stdin),
// else from MIROTAB_PASSWORD, else from a prompt without echo when standard input is a
// terminal. The connect string given with -c is saved in the INI file only with --save, and
// then as it was given: a password read from elsewhere is never written.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class IMainView;

struct TConnectOptions {
  std::optional<std::string> connect;  // -c
  bool passwordStdin = false;          // --password-stdin
  bool save = false;                   // --save
};

// The help lines of the three options, and the paragraph that follows a command's options.
extern const char* const kConnectOptionsHelp;
extern const char* const kPasswordSourcesHelp;

// When args[i] is one of the options, takes it (moving i past its value) and returns the
// usage error, empty when there is none; std::nullopt when args[i] is not one of them.
std::optional<std::string> ParseConnectOption(const std::vector<std::string>& args, std::size_t& i,
                                              TConnectOptions& options);

// The parts of a connect string as the batch tool reads it: the password is the text between
// the first "/" and the first "@" when a "/" comes before any "@".
struct TConnectParts {
  std::string user;
  std::optional<std::string> password;  // nothing when the string carries none
  std::optional<std::string> server;    // the text after the first "@"
};
TConnectParts SplitConnect(const std::string& connect);

// Before Connect: puts the connect string (-c, else the saved one already in Edit1) into
// Edit1 with its password. False, with the reason on err, when no password can be had.
bool PrepareConnect(const TConnectOptions& options, IMainView& view, std::ostream& err);

// After a successful Connect: writes the -c connect string to the INI file when --save was
// given.
void SaveConnect(const TConnectOptions& options, const std::string& iniPath);
