/*
 * Maps a server name to a database file and creates the folders and file a new logon needs.
 * LocateDatabase decides whether the name is a path or an alias. NewDatabaseFiles::Prepare creates
 * whatever is missing and records only what it made itself. The caller then either calls Keep, or
 * lets the destructor remove those recorded files and folders.
 */
#include "ociemu/server/DatabaseFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ociemu {

namespace {

// Empty variables count as unset. With only HOME=/home/u set, the result is
// /home/u/.local/share/mirotab; with no HOME at all, it is ./.local/share/mirotab.
std::string DataDirectory() {
  if (const char* d = std::getenv("MIROTAB_DATA"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/mirotab";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/mirotab";
}

}  // namespace

// "data/x" and "x.db" are used as given, with an empty folder so that nothing is created for them.
// "prod" becomes <data folder>/prod.db, and an empty name becomes <data folder>/default.db.
DatabaseLocation LocateDatabase(const std::string& server) {
  const bool isPath = server.find('/') != std::string::npos ||
                      (server.size() >= 3 && server.compare(server.size() - 3, 3, ".db") == 0);
  if (isPath) return {server, {}};
  DatabaseLocation where;
  where.folder = DataDirectory();
  where.path = where.folder + "/" + (server.empty() ? std::string("default") : server) + ".db";
  return where;
}

void NewDatabaseFiles::Prepare(const DatabaseLocation& where) {
  const std::string& dir = where.folder;
  // Tries each prefix that ends just before a '/', then the whole folder. For "/a/b" that is "/a"
  // and then "/a/b"; p starts at 1, so the empty prefix before a leading '/' is never tried.
  for (std::size_t p = 1; p <= dir.size(); ++p) {
    if (p != dir.size() && dir[p] != '/') continue;
    const std::string folder = dir.substr(0, p);
    if (::mkdir(folder.c_str(), 0700) == 0) {
      folders_.push_back(folder);
    } else if (errno != EEXIST) {
      break;  // opening the database reports it
    }
  }
  // O_EXCL: only a file this logon brings into being is its to remove.
  const int fd = ::open(where.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // A negative fd means the file already exists or could not be made; file_ then stays empty and
  // the destructor leaves the file alone.
  if (fd >= 0) {
    ::close(fd);
    file_ = where.path;
  }
}

// Clearing both lists is all that keeping takes, because the destructor removes only what they
// still name.
void NewDatabaseFiles::Keep() {
  file_.clear();
  folders_.clear();
}

// SQLite's companion files are unlinked before the database file itself; a failed unlink, such as
// for a file that never existed, is ignored.
NewDatabaseFiles::~NewDatabaseFiles() {
  if (!file_.empty()) {
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
      ::unlink((file_ + suffix).c_str());
    }
  }
  // Innermost first; a folder that is not empty stays.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) ::rmdir(it->c_str());
}

}  // namespace ociemu
