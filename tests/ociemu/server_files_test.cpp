// The engine's files: owner-only modes, password hashes and their upgrade from the old
// digest, and nothing left behind by a refused logon.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ociemu/server/DatabaseFiles.h"
#include "tests/ociemu/server_fixture.h"

namespace ociemu::test {
namespace {

namespace fs = std::filesystem;

using FilesTest = ServerTest;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs one statement on the database file directly; returns the first column of the first
// row, if any.
std::string Sqlite(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string first;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
      },
      &first, nullptr);
  sqlite3_close(db);
  return first;
}

// The digest earlier versions stored: FNV-1a over "mirotab:USER:password".
std::string OldDigest(const std::string& text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST_F(FilesTest, DatabaseFilesAndDataFolderAreOwnerOnly) {
  UmaskScope umask(022);  // the usual default, which would let everyone read
  const std::string path = dir_ + "/modes.db";
  auto session = Session::Logon(path, "scott", "tiger");
  // An open transaction keeps the write-ahead log and its index on disk.
  std::vector<Value> none;
  session->prepare("create table t (x number)")->execute(none);
  session->prepare("insert into t values (1)")->execute(none);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
  EXPECT_EQ(ModeOf(path + "-shm"), 0600u);
  session.reset();

  setenv("MIROTAB_DATA", (dir_ + "/data/inner").c_str(), 1);
  auto byAlias = Session::Logon("demo", "u", "p");
  unsetenv("MIROTAB_DATA");
  EXPECT_EQ(ModeOf(dir_ + "/data"), 0700u);
  EXPECT_EQ(ModeOf(dir_ + "/data/inner"), 0700u);
  EXPECT_EQ(ModeOf(dir_ + "/data/inner/demo.db"), 0600u);
}

TEST_F(FilesTest, PasswordsAreSaltedSlowHashes) {
  auto other = Session::Logon(path_, "adams", "tiger");
  const std::string scott = Sqlite(path_, "select password from ora_users where username='SCOTT'");
  const std::string adams = Sqlite(path_, "select password from ora_users where username='ADAMS'");
  EXPECT_EQ(scott.rfind("$argon2id$", 0), 0u) << scott;
  EXPECT_NE(scott, adams);  // the same password, another salt
  EXPECT_EQ(scott.find("tiger"), std::string::npos);
  // The hash still admits the right password only.
  EXPECT_NO_THROW(Session::Logon(path_, "scott", "tiger"));
  EXPECT_THROW(Session::Logon(path_, "scott", "tigers"), OraError);
}

TEST_F(FilesTest, OldDigestIsAcceptedOnceAndUpgraded) {
  s.reset();
  const std::string digest = OldDigest("mirotab:SCOTT:tiger");
  Sqlite(path_, "update ora_users set password='" + digest + "' where username='SCOTT'");
  auto stored = [&] {
    return Sqlite(path_, "select password from ora_users where username='SCOTT'");
  };
  ASSERT_EQ(stored(), digest);

  EXPECT_THROW(Session::Logon(path_, "scott", "wrong"), OraError);
  EXPECT_EQ(stored(), digest);  // a refused logon changes nothing

  auto session = Session::Logon(path_, "scott", "tiger");
  const std::string upgraded = stored();
  EXPECT_EQ(upgraded.rfind("$argon2id$", 0), 0u) << upgraded;
  session.reset();
  // From now on only the hash counts: the old digest is gone.
  EXPECT_NO_THROW(Session::Logon(path_, "scott", "tiger"));
  EXPECT_THROW(Session::Logon(path_, "scott", "wrong"), OraError);
  EXPECT_EQ(stored(), upgraded);
}

TEST_F(FilesTest, RefusedLogonLeavesNoFile) {
  // Refused before anything is opened: no data folder, no database.
  setenv("MIROTAB_DATA", (dir_ + "/data").c_str(), 1);
  EXPECT_THROW(Session::Logon("fresh", "scott", ""), OraError);
  EXPECT_THROW(Session::Logon("fresh", "", "tiger"), OraError);
  unsetenv("MIROTAB_DATA");
  EXPECT_FALSE(fs::exists(dir_ + "/data"));

  // A wrong password on an existing database leaves no journal beside it.
  s.reset();
  const std::vector<std::string> before = Entries(dir_);
  EXPECT_THROW(Session::Logon(path_, "scott", "wrong"), OraError);
  EXPECT_EQ(Entries(dir_), before);

  // What a logon creates goes again unless the logon keeps it; what was there stays.
  {
    NewDatabaseFiles created;
    created.Prepare({dir_ + "/a/b/new.db", dir_ + "/a/b"});
    EXPECT_TRUE(created.CreatedFile());
    std::ofstream(dir_ + "/a/b/new.db-wal") << "x";
  }
  EXPECT_FALSE(fs::exists(dir_ + "/a"));
  {
    NewDatabaseFiles created;
    created.Prepare({path_, dir_});
    EXPECT_FALSE(created.CreatedFile());
  }
  EXPECT_TRUE(fs::exists(path_));
}

}  // namespace
}  // namespace ociemu::test
