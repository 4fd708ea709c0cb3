#include "loader/Settings.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/IniFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIniName = "mirotab.INI";

bool Writable(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/mirotab";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.config/mirotab";
}

// True when an Oracle client can be found the way the access layer searches.
bool OracleClientInstalled() {
  if (const char* home = std::getenv("ORACLE_HOME"); home != nullptr && home[0] != '\0') {
    std::string h = home;
    if (Exists(h + "/lib/libclntsh.so") || Exists(h + "/libclntsh.so")) return true;
  }
  if (void* handle = ::dlopen("libclntsh.so", RTLD_LAZY | RTLD_LOCAL)) {
    ::dlclose(handle);
    return true;
  }
  return false;
}

}  // namespace

std::string ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

std::string DefaultIniPath() {
  if (const char* forced = std::getenv("MIROTAB_INI"); forced != nullptr && forced[0] != '\0') {
    return forced;
  }
  return IniPathFor(ExecutableDir());
}

std::string IniPathFor(const std::string& dir) {
  const std::string besideExe = dir + "/" + kIniName;
  if (Exists(besideExe) ? Writable(besideExe) : Writable(dir)) return besideExe;
  return ConfigDir() + "/" + kIniName;
}

std::string ReadConnectString(const std::string& iniPath) {
  return TIniFile(iniPath).ReadString("Connect", "String", "");
}

void WriteConnectString(const std::string& iniPath, const std::string& value) {
  std::error_code ec;
  const fs::path parent = fs::path(iniPath).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  // Create the file owner-only before it is written, and take away any wider
  // permission an older file may have, since it holds a password.
  int fd = ::open(iniPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw EIniFileException("Unable to write to " + iniPath);
  const int chmodResult = ::fchmod(fd, 0600);
  ::close(fd);
  if (chmodResult != 0) throw EIniFileException("Unable to write to " + iniPath);
  TIniFile(iniPath).WriteString("Connect", "String", value);
}

std::string ChooseOciLibrary() {
  if (const char* explicitLib = std::getenv("MIROTAB_OCI_LIB");
      explicitLib != nullptr && explicitLib[0] != '\0') {
    return explicitLib;
  }
  if (OracleClientInstalled()) return {};
  // Beside the executables in the build tree; in lib/ next to bin/ where it is installed (the
  // run path of the installed programs points there too).
  for (const char* place : {"/libociemu.so", "/../lib/libociemu.so"}) {
    const std::string engine = ExecutableDir() + place;
    if (Exists(engine)) return fs::path(engine).lexically_normal().string();
  }
  return {};
}
