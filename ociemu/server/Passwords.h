// How the engine keeps logon passwords: an Argon2id hash with a random salt (libsodium's
// password hashing string, "$argon2id$v=19$m=...,t=...,p=1$salt$hash"). Databases written by
// earlier versions hold a 64-bit FNV-1a digest instead; it is still accepted, and the caller
// replaces it with a hash at that logon.
#pragma once

#include <string>

namespace ociemu {

// A new hash of password, for ora_users.password.
std::string HashPassword(const std::string& password);

enum class PasswordCheck {
  Wrong,         // the password does not match
  Right,         // it matches and the stored value is current
  RightUpgrade,  // it matches, but the stored value is an old digest or a hash with weaker
                 // parameters: store HashPassword(password) in its place
};

// Checks password against the stored value of user (the normalised user name, which old
// digests include).
PasswordCheck CheckPassword(const std::string& stored, const std::string& user,
                            const std::string& password);

}  // namespace ociemu
