// Where the loader keeps its settings and which OCI library it binds.
//
// The INI file holds the last connect string, password included, so it is created
// readable and writable by its owner only. It lives beside the executables
// (mirotab.INI, shared by the window and the batch tool); when that folder is not
// writable, in the user's configuration folder ($XDG_CONFIG_HOME/mirotab, by default
// ~/.config/mirotab).
//
// The OCI library: MIROTAB_OCI_LIB when set; otherwise an installed Oracle client
// when the standard search finds one (ORACLE_HOME, then libclntsh.so through the
// dynamic loader); otherwise the embedded engine libociemu.so beside the executables (the
// build tree) or in lib/ beside their bin/ folder (an installed copy).
#pragma once

#include <string>

// Folder of the running executable, without a trailing "/".
std::string ExecutableDir();

// The INI file to use: MIROTAB_INI when set; else beside the executables when that folder (or the
// file in it) is writable, else in the user's configuration folder.
std::string DefaultIniPath();
// The same choice for executables in dir.
std::string IniPathFor(const std::string& dir);

// Key "String" of section "Connect"; empty when the file, section or key is missing.
std::string ReadConnectString(const std::string& iniPath);
// Writes key "String" of section "Connect"; the file is owner-only. Raises
// EIniFileException ("Unable to write to <path>") when it cannot be written.
void WriteConnectString(const std::string& iniPath, const std::string& value);

// The library that the access layer is to load, or empty to let it search for an
// installed Oracle client itself.
std::string ChooseOciLibrary();
