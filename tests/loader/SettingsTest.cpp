// Where the connect string is kept, and with which permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "loader/Settings.h"
#include "platform/IniFiles.h"
#include "tests/support/DbfWriter.h"

namespace {

using testsupport::TempDir;

unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(Settings, IniFileBesideExecutablesElseInConfigFolder) {
  TempDir dir;
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  EXPECT_EQ(IniPathFor(dir.Path()), dir.File("mirotab.INI"));
  EXPECT_EQ(IniPathFor(dir.File("no/such/folder")), dir.File("config") + "/mirotab/mirotab.INI");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Settings, ConnectStringIsWrittenOwnerOnly) {
  TempDir dir;
  // A missing folder is made; the file is owner-only from the start.
  const std::string fresh = dir.File("config/mirotab/mirotab.INI");
  WriteConnectString(fresh, "scott/tiger@orcl");
  EXPECT_EQ(ReadConnectString(fresh), "scott/tiger@orcl");
  EXPECT_EQ(Mode(fresh), 0600u);

  // An older file readable by others loses that, and keeps its other lines.
  const std::string old = dir.File("old.INI");
  std::ofstream(old) << "[Other]\nKey=1\n[Connect]\nString=a/b@c\n";
  ::chmod(old.c_str(), 0644);
  WriteConnectString(old, "");
  EXPECT_EQ(Mode(old), 0600u);
  EXPECT_EQ(ReadConnectString(old), "");
  EXPECT_EQ(TIniFile(old).ReadString("Other", "Key", ""), "1");
}

TEST(Settings, OciLibraryFromTheEnvironment) {
  const char* before = std::getenv("MIROTAB_OCI_LIB");
  const std::string saved = before != nullptr ? before : "";
  setenv("MIROTAB_OCI_LIB", "/opt/oracle/libclntsh.so.19.1", 1);
  EXPECT_EQ(ChooseOciLibrary(), "/opt/oracle/libclntsh.so.19.1");
  if (before != nullptr) {
    setenv("MIROTAB_OCI_LIB", saved.c_str(), 1);
  } else {
    unsetenv("MIROTAB_OCI_LIB");
  }
}

}  // namespace
