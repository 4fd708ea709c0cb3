// Finding, loading and binding the client library, with made-up Oracle homes and
// stand-in libraries that carry nothing but a version.
#include "oracle/OraCall.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "oracle/OraError.h"

namespace fs = std::filesystem;

TEST(VersionStrToWord, FoldsFourParts) {
  const struct {
    const char* text;
    unsigned expected;
  } cases[] = {
      {"8.1.7.0", 8170},
      {"9.2.0.1", 9201},
      {"10.2.0.1", 10201},
      {"7.3.4", 7340},
      {"8.0.5.0.0", 8050},
      {"11.1.0.6", 11106},
      {" 19.3.0.0.0 ", 19300},
      {"19.1", 19100},
      {"x.1", 100},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(oci::VersionStrToWord(c.text), c.expected) << c.text;
}

namespace {

// Saves an environment variable and puts it back.
class EnvGuard {
 public:
  // Saves the old value only if the variable is set, so an empty old_ means it was unset and the
  // destructor unsets it again rather than leaving it empty.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void Unset() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the guard; every use here passes a string
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Each test starts with no library loaded, call style None, ORACLE_HOME unset and a fresh
// temporary root. The two guards are members, so they take their saved values before SetUp runs
// and put them back after TearDown.
class DetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oci::FreeOCI();
    oci::OCICallStyle = oci::TOCICallStyle::None;
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/mirotab-detect-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    oracleHome_.Unset();
  }
  // Tests assign OCIDLL and OracleHomeName directly, and these are globals, so they are cleared
  // here to keep one test's library or home from steering the next. The error_code overload of
  // remove_all keeps a failed cleanup from throwing out of TearDown.
  void TearDown() override {
    oci::FreeOCI();
    oci::OCIDLL.clear();
    oci::OracleHomeName.clear();
    oci::OCICallStyle = oci::TOCICallStyle::None;
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Copies a stand-in library to root/relative (creating folders).
  std::string Place(const char* library, const std::string& relative) {
    fs::path target = fs::path(root_) / relative;
    fs::create_directories(target.parent_path());
    // overwrite_existing lets a test place a library over a path it already filled.
    fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    return target.string();
  }

  // The text of the plain exception that f raises.
  template <class F>
  static std::string MessageOf(F f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(nothing raised)";
  }

  std::string root_;
  EnvGuard oracleHome_{"ORACLE_HOME"};
  EnvGuard clientVersion_{"FAKEOCI_CLIENT_VERSION"};
};

// The home is taken from the named library's path by dropping the file and its lib folder:
// root/client/lib/libclntsh.so gives root/client. The version string comes from the library
// itself, and 19.3.0.0.0 folds to 19300.
TEST_F(DetectionTest, ExplicitLibraryGivesItsHomeWithoutSearching) {
  std::string lib = Place(MIROTAB_FAKEOCI_VERSIONED, "client/lib/libclntsh.so");
  // A home in ORACLE_HOME is not searched when the host named the library.
  Place(MIROTAB_FAKEOCI_PLAIN, "other/lib/libclntsh.so.11.1");
  oracleHome_.Set(root_ + "/other");
  oci::OCIDLL = lib;
  oci::DetectOCI();
  EXPECT_EQ(oci::OCIDLL, lib);
  EXPECT_EQ(oci::OracleHomePath, root_ + "/client");
  EXPECT_EQ(oci::OCIVersionSt, "19.3.0.0.0");
  EXPECT_EQ(oci::OCIVersion, 19300);
}

TEST_F(DetectionTest, HomeSearchOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;  // library, path under the home
    std::string expected;                                    // path under the home
    const char* version;
  };
  const Case cases[] = {
      {"full client: lib/ first",
       {{MIROTAB_FAKEOCI_VERSIONED, "lib/libclntsh.so"},
        {MIROTAB_FAKEOCI_VERSIONED, "libclntsh.so"}},
       "lib/libclntsh.so",
       "19.3.0.0.0"},
      {"instant client: the home itself",
       {{MIROTAB_FAKEOCI_VERSIONED, "libclntsh.so"}},
       "libclntsh.so",
       "19.3.0.0.0"},
      {"only versioned files: the newest wins and names the version",
       {{MIROTAB_FAKEOCI_PLAIN, "lib/libclntsh.so.11.1"},
        {MIROTAB_FAKEOCI_PLAIN, "lib/libclntsh.so.19.1"},
        {MIROTAB_FAKEOCI_PLAIN, "lib/libclntsh.so.12.1"}},
       "lib/libclntsh.so.19.1",
       "19.1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own home (home0, home1, home2), so files placed for an earlier case
    // cannot win a later search.
    std::string home = "home" + std::to_string(n++);
    for (const auto& [library, path] : c.files) Place(library, home + "/" + path);
    // ORACLE_HOME ends in a slash, but OracleHomePath is expected without one, so detection drops
    // the trailing slash.
    oracleHome_.Set(root_ + "/" + home + "/");
    // Frees the previous case's library so DetectOCI searches again instead of keeping it.
    oci::FreeOCI();
    oci::DetectOCI();
    EXPECT_EQ(oci::OCIDLL, root_ + "/" + home + "/" + c.expected) << c.what;
    EXPECT_EQ(oci::OracleHomePath, root_ + "/" + home) << c.what;
    EXPECT_EQ(oci::OCIVersionSt, c.version) << c.what;
  }
}

// OCIDLL stays the link's own path, while the version comes from the name of the file the link
// points at: 12.1 folds to 12100.
TEST_F(DetectionTest, VersionFromTheFileALinkPointsAt) {
  std::string real = Place(MIROTAB_FAKEOCI_PLAIN, "ic/libclntsh.so.12.1");
  fs::create_symlink(real, root_ + "/ic/libclntsh.so");
  oracleHome_.Set(root_ + "/ic");
  oci::DetectOCI();
  EXPECT_EQ(oci::OCIDLL, root_ + "/ic/libclntsh.so");
  EXPECT_EQ(oci::OCIVersionSt, "12.1");
  EXPECT_EQ(oci::OCIVersion, 12100);
}

TEST_F(DetectionTest, LoadFailures) {
  // No home and no client on the loader's path: the default name does not load.
  EXPECT_EQ(MessageOf([] { oci::DetectOCI(); }), "Cannot load OCI DLL: libclntsh.so");
  // After each failure OCIDLL is left empty, so a later detection does not retry the bad path.
  EXPECT_TRUE(oci::OCIDLL.empty());

  // A file that is not a library.
  fs::create_directories(root_ + "/bad");
  // The stream is a temporary inside a block, so the file is written and closed before LoadOCI
  // opens it.
  std::string junk = root_ + "/bad/libclntsh.so";
  { std::ofstream(junk) << "not a shared library"; }
  oci::OCIDLL = junk;
  EXPECT_EQ(MessageOf([] { oci::LoadOCI(); }), "Cannot load OCI DLL: " + junk);
  EXPECT_TRUE(oci::OCIDLL.empty());
  EXPECT_FALSE(oci::LoadedOCI());

  // A library with no version anywhere.
  std::string plain = Place(MIROTAB_FAKEOCI_PLAIN, "nover/libclient.so");
  oci::OCIDLL = plain;
  // The library loads, but it reports no version and its name carries none, so detection fails
  // with "find" rather than "load".
  EXPECT_EQ(MessageOf([] { oci::DetectOCI(); }), "Cannot find OCI DLL: " + plain);
  EXPECT_TRUE(oci::OCIDLL.empty());

  // A home asked for by name that holds no client.
  oci::OracleHomeName = root_ + "/nothing";
  EXPECT_EQ(MessageOf([] { oci::DetectOCI(); }), "Cannot find OCI DLL: in " + root_ + "/nothing");
}

// OCI73 is possible from 7.3 through 10.x but not from 11.2, and OCI80 is possible from 8.0. The
// chosen style is OCI80 whenever it is possible. OCIClientDLL is set to the library only when the
// folded version is at least 9000. The version the library reports follows FAKEOCI_CLIENT_VERSION,
// as the OCIVersionSt check shows.
TEST_F(DetectionTest, VersionDecidesTheCallStyles) {
  using oci::TOCICallStyle;
  const struct {
    const char* version;
    bool oci73, oci80;
    TOCICallStyle style;
  } cases[] = {
      {"7.3.4.0.0", true, false, TOCICallStyle::OCI73},
      {"8.0.5.0.0", true, true, TOCICallStyle::OCI80},
      {"8.1.7.0.0", true, true, TOCICallStyle::OCI80},
      {"10.2.0.1.0", true, true, TOCICallStyle::OCI80},
      {"11.2.0.4.0", false, true, TOCICallStyle::OCI80},
      {"19.3.0.0.0", false, true, TOCICallStyle::OCI80},
      {"23.4.0.0.0", false, true, TOCICallStyle::OCI80},
  };
  std::string lib = Place(MIROTAB_FAKEOCI_VERSIONED, "v/libclntsh.so");
  for (const auto& c : cases) {
    oci::FreeOCI();
    oci::OCIDLL = lib;
    clientVersion_.Set(c.version);
    oci::DetectOCI();
    EXPECT_EQ(oci::OCIVersionSt, c.version);
    EXPECT_EQ(oci::PossibleOCICallStyles.Contains(TOCICallStyle::OCI73), c.oci73) << c.version;
    EXPECT_EQ(oci::PossibleOCICallStyles.Contains(TOCICallStyle::OCI80), c.oci80) << c.version;
    EXPECT_EQ(oci::OCICallStyle, c.style) << c.version;
    EXPECT_EQ(oci::OCIClientDLL, oci::OCIVersion >= 9000 ? lib : std::string()) << c.version;
  }
  // Versions below 7.3 raise an error and leave nothing loaded.
  for (const char* old : {"7.2.3.0.0", "6.0.0.0.0"}) {
    oci::FreeOCI();
    oci::OCIDLL = lib;
    clientVersion_.Set(old);
    EXPECT_EQ(MessageOf([] { oci::DetectOCI(); }),
              std::string("OCI version ") + old + " is not supported");
    EXPECT_FALSE(oci::LoadedOCI());
  }
}

// LoadOCI binds what the library exports. An entry point it lacks stays callable but raises "OCI
// function is not linked", and InitOCI, which needs such entries, raises the same and leaves
// OCIInited false. FreeOCI then resets the library path, the version and the call style.
TEST_F(DetectionTest, UnboundEntryPointsRaiseWhenCalled) {
  oci::OCIDLL = Place(MIROTAB_FAKEOCI_VERSIONED, "nb/libclntsh.so");
  oci::LoadOCI();
  ASSERT_TRUE(oci::LoadedOCI());
  EXPECT_TRUE(oci::Bound_OCIClientVersion());
  EXPECT_FALSE(oci::Bound_OCIStmtExecute());
  EXPECT_EQ(oci::sqllda, nullptr);
  EXPECT_EQ(
      MessageOf([] { oci::OCIStmtExecute(nullptr, nullptr, nullptr, 1, 0, nullptr, nullptr, 0); }),
      "OCI function is not linked");
  // The environment cannot be made without the entry points.
  EXPECT_EQ(MessageOf([] { oci::InitOCI(); }), "OCI function is not linked");
  EXPECT_FALSE(oci::OCIInited);

  oci::FreeOCI();
  EXPECT_FALSE(oci::LoadedOCI());
  EXPECT_TRUE(oci::OCIDLL.empty());
  EXPECT_EQ(oci::OCIVersion, 0);
  EXPECT_EQ(oci::OCICallStyle, oci::TOCICallStyle::None);
}

TEST_F(DetectionTest, ClientSpeaksUtf8UnlessTheHostChose) {
  // Declared in the test body, so NLS_LANG is put back when the test returns, before TearDown
  // runs.
  EnvGuard nls("NLS_LANG");
  std::string lib = Place(MIROTAB_FAKEOCI_VERSIONED, "u/libclntsh.so");
  // When NLS_LANG is unset, DetectOCI sets it to AMERICAN_AMERICA.AL32UTF8. A value the host set
  // beforehand is left as it is.
  nls.Unset();
  oci::OCIDLL = lib;
  oci::DetectOCI();
  ASSERT_NE(getenv("NLS_LANG"), nullptr);
  EXPECT_STREQ(getenv("NLS_LANG"), "AMERICAN_AMERICA.AL32UTF8");

  oci::FreeOCI();
  nls.Set("RUSSIAN_RUSSIA.AL32UTF8");
  oci::OCIDLL = lib;
  oci::DetectOCI();
  EXPECT_STREQ(getenv("NLS_LANG"), "RUSSIAN_RUSSIA.AL32UTF8");
}

TEST_F(DetectionTest, CallStyleChecks) {
  oci::OCICallStyle = oci::TOCICallStyle::None;
  EXPECT_EQ(MessageOf([] { oci::CheckOCI(); }), "OCI is not inizialized");
  EXPECT_EQ(MessageOf([] { oci::CheckOCI80(); }), "Need Oracle 8 Call Interface");
  EXPECT_EQ(MessageOf([] { oci::CheckOCI73(); }), "Need Oracle 7.3 Call Interface");
  // CheckOCI81 and CheckOCI90 look only at OCIVersion, and 8050 is below both 8.1 and 9.
  oci::OCIVersion = 8050;
  EXPECT_EQ(MessageOf([] { oci::CheckOCI81(); }), "Need Oracle 8i Call Interface");
  EXPECT_EQ(MessageOf([] { oci::CheckOCI90(); }), "Need Oracle 9 Call Interface");
  oci::OCIVersion = 0;
}

}  // namespace

namespace {

// Groups are bound by version. opinit is bound from 7.3 through 9.2 but not at 19.3, OCIBreak from
// 8.0, OCIDirPathAbort from 8.1 and OCIRowidToChar from 9. OCICollTrim is bound from 8.0, but only
// when ObjectVersion is true, which is why the two 8.0.5 rows differ.
TEST_F(DetectionTest, VersionDecidesWhichGroupsAreBound) {
  const struct {
    const char* version;
    bool objectVersion;
    bool oci73, core, objects, v81, v9;
  } cases[] = {
      {"7.3.4.0.0", true, true, false, false, false, false},
      {"8.0.5.0.0", true, true, true, true, false, false},
      {"8.0.5.0.0", false, true, true, false, false, false},
      {"8.1.7.0.0", true, true, true, true, true, false},
      {"9.2.0.1.0", true, true, true, true, true, true},
      {"19.3.0.0.0", true, false, true, true, true, true},
  };
  std::string lib = Place(MIROTAB_FAKEOCI_VERSIONED, "g/libclntsh.so");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    oci::FreeOCI();
    oci::OCICallStyle = oci::TOCICallStyle::None;
    oci::OCIDLL = lib;
    oci::ObjectVersion = c.objectVersion;
    clientVersion_.Set(c.version);
    oci::LoadOCI();
    EXPECT_EQ(oci::Bound_opinit(), c.oci73);
    EXPECT_EQ(oci::Bound_OCIBreak(), c.core);
    EXPECT_EQ(oci::Bound_OCICollTrim(), c.objects);
    EXPECT_EQ(oci::Bound_OCIDirPathAbort(), c.v81);
    EXPECT_EQ(oci::Bound_OCIRowidToChar(), c.v9);
    if (!c.v9) {
      EXPECT_EQ(MessageOf([] { oci::OCIRowidToChar(nullptr, nullptr, nullptr, nullptr); }),
                "OCI function is not linked");
    }
  }
  // ObjectVersion is a global that the loop changes; it is left true for the tests that follow.
  oci::ObjectVersion = true;
}

}  // namespace
