/*
 * Tests TIniFile against a file in a fresh temporary directory for each test. Reads fall back to
 * the given default when the file, section or key is missing. Writes create the file or rewrite
 * it, keeping the other lines. A write that cannot reach its path throws EIniFileException naming
 * that path. SetUp makes the directory with mkdtemp and TearDown removes it together with its
 * contents.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/IniFiles.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirotab-ini-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the real directory
    // name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/mirotab.INI";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Content() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The file is opened in binary mode so that "\r\n" reaches the file exactly as given.
  void Put(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

  std::string dir_;
  std::string path_;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsAsTheDefault) {
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("Connect", "String", ""), "");
  // The file appears only after the TIniFile was built, and the next read still sees it, so reads
  // consult the file each time.
  Put("[Other]\nString=x\n[Connect]\nName=y\n");
  EXPECT_EQ(ini.ReadString("Connect", "String", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Missing", "String", ""), "");
}

TEST_F(IniFileTest, WritesANewFileAndReadsItBack) {
  TIniFile ini(path_);
  ini.WriteString("Connect", "String", "scott/tiger@orcl");
  EXPECT_EQ(Content(), "[Connect]\nString=scott/tiger@orcl\n");
  EXPECT_EQ(ini.ReadString("Connect", "String", ""), "scott/tiger@orcl");
  ini.WriteString("Connect", "String", "");  // the empty text is written too
  // A key that is present with an empty value is not the same as a missing key: the read returns
  // "" and not the default.
  EXPECT_EQ(ini.ReadString("Connect", "String", "dflt"), "");
}

TEST_F(IniFileTest, ReplacesTheKeyAndKeepsEverythingElse) {
  Put("; comment\r\n[Other]\r\nString=keep\r\n\r\n[connect]\r\nstring = old \r\nMore=1\r\n");
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("Connect", "String", ""), "old");  // names ignore case
  ini.WriteString("Connect", "String", "u/p@s");
  EXPECT_EQ(ini.ReadString("Connect", "String", ""), "u/p@s");
  EXPECT_EQ(ini.ReadString("Other", "String", ""), "keep");
  EXPECT_EQ(ini.ReadString("Connect", "More", ""), "1");
  ini.WriteString("Connect", "Added", "2");
  ini.WriteString("New", "Key", "3");
  // The rewrite turns CRLF into LF and keeps the section name as the file spells it. The key takes
  // the case it was written with, and the blanks around the old value are gone. An added key goes
  // to the end of its section, and a new section follows after a blank line.
  EXPECT_EQ(Content(),
            "; comment\n[Other]\nString=keep\n\n[connect]\nString=u/p@s\nMore=1\nAdded=2\n\n"
            "[New]\nKey=3\n");
}

TEST_F(IniFileTest, AFailedWriteNamesThePath) {
  const std::string path = dir_ + "/no-such-dir/mirotab.INI";
  TIniFile ini(path);
  try {
    ini.WriteString("Connect", "String", "x");
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + path);
  }
  // A directory in the file's place can be neither read nor written.
  std::filesystem::create_directory(path_);
  // Both writing and reading fail against the directory, because path_ now names a directory.
  EXPECT_THROW(TIniFile(path_).WriteString("Connect", "String", "x"), EIniFileException);
  EXPECT_EQ(TIniFile(path_).ReadString("Connect", "String", "d"), "d");
}

}  // namespace
