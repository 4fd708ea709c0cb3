// Where the engine keeps a database and how its files come into being. A server name that
// contains "/" or ends in ".db" is a path; any other name is an alias stored as
// <data folder>/<alias>.db. The data folder is $MIROTAB_DATA, else $XDG_DATA_HOME/mirotab,
// else ~/.local/share/mirotab.
//
// Database files hold the users' data and password hashes, so a new database file is
// created readable and writable by its owner only (SQLite gives its journal files the
// database file's mode), and folders the engine creates are owner-only too. A logon that
// is refused leaves nothing behind: NewDatabaseFiles removes what it created unless the
// logon keeps it.
#pragma once

#include <string>
#include <vector>

namespace ociemu {

// The database file a server name stands for, and the folder to create for an alias.
struct DatabaseLocation {
  std::string path;
  std::string folder;  // empty for a path: its folder must exist
};
DatabaseLocation LocateDatabase(const std::string& server);

class NewDatabaseFiles {
 public:
  NewDatabaseFiles() = default;
  ~NewDatabaseFiles();
  NewDatabaseFiles(const NewDatabaseFiles&) = delete;
  NewDatabaseFiles& operator=(const NewDatabaseFiles&) = delete;

  // Creates the folder and its missing parents with mode 0700, then the database file
  // with mode 0600 when there is none; remembers what it created.
  void Prepare(const DatabaseLocation& where);
  // Whether Prepare created the database file.
  bool CreatedFile() const { return !file_.empty(); }
  // The logon succeeded, or the file holds another session's work: keep everything.
  void Keep();

 private:
  std::string file_;                  // the database file created, if any
  std::vector<std::string> folders_;  // folders created, outermost first
};

}  // namespace ociemu
