#include "ociemu/server/Passwords.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace ociemu {

namespace {

// Argon2id with 19 MiB and two passes: the smallest cost the usual guidance for password
// storage accepts, a few tens of milliseconds per logon.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19u * 1024 * 1024;

void InitSodium() {
  static const int rc = sodium_init();
  if (rc < 0) throw std::runtime_error("libsodium could not be initialised");
}

// The digest of earlier versions: FNV-1a over "mirotab:USER:password", 16 hex digits.
std::string LegacyDigest(const std::string& user, const std::string& password) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : "mirotab:" + user + ":" + password) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

bool IsLegacyDigest(const std::string& stored) {
  return stored.size() == 16 && stored.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Hashes that this process has verified, so that a program that logs on again and again (a
// window reconnecting, many sessions of one program) pays for the slow hash once. A stored
// hash maps to a keyed digest of the password that matched it; the key is random per process,
// so nothing here helps anyone who does not already control the process.
class VerifiedCache {
 public:
  using Tag = std::array<unsigned char, crypto_generichash_BYTES>;

  VerifiedCache() { crypto_generichash_keygen(key_.data()); }

  bool Has(const std::string& stored, const std::string& password) {
    const Tag tag = TagOf(password);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = verified_.find(stored);
    return it != verified_.end() && sodium_memcmp(it->second.data(), tag.data(), tag.size()) == 0;
  }

  void Add(const std::string& stored, const std::string& password) {
    const Tag tag = TagOf(password);
    std::lock_guard<std::mutex> lock(mutex_);
    verified_[stored] = tag;
  }

 private:
  Tag TagOf(const std::string& password) const {
    Tag tag{};
    crypto_generichash(tag.data(), tag.size(),
                       reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       key_.data(), key_.size());
    return tag;
  }

  std::array<unsigned char, crypto_generichash_KEYBYTES> key_{};
  std::mutex mutex_;
  std::unordered_map<std::string, Tag> verified_;
};

VerifiedCache& Cache() {
  static VerifiedCache cache;
  return cache;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOpsLimit, kMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing the password");
  }
  std::string hash(out);
  Cache().Add(hash, password);
  return hash;
}

PasswordCheck CheckPassword(const std::string& stored, const std::string& user,
                            const std::string& password) {
  InitSodium();
  if (IsLegacyDigest(stored)) {
    const std::string digest = LegacyDigest(user, password);
    return sodium_memcmp(digest.data(), stored.data(), stored.size()) == 0
               ? PasswordCheck::RightUpgrade
               : PasswordCheck::Wrong;
  }
  if (!Cache().Has(stored, password)) {
    if (crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) != 0) {
      return PasswordCheck::Wrong;
    }
    Cache().Add(stored, password);
  }
  return crypto_pwhash_str_needs_rehash(stored.c_str(), kOpsLimit, kMemLimit) == 0
             ? PasswordCheck::Right
             : PasswordCheck::RightUpgrade;
}

}  // namespace ociemu
