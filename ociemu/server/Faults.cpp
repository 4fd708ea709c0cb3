/*
 * Injects failures for tests. Each FaultPoint call rereads the environment setting and counts
 * calls per kind under one mutex. Match then looks for a comma-separated item whose call number or
 * range fits, and the call returns that item's error code or raises SIGKILL. A changed setting
 * resets every count, and an unset or empty one disarms.
 */
#include "ociemu/server/Faults.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace ociemu {

namespace {

struct FaultState {
  std::mutex mu;
  bool armed = false;  // a setting has been seen and not yet cleared
  std::string setting;
  std::map<std::string, long> counts;
};

FaultState& Faults() {
  // Heap-allocated and never deleted, so the state is still usable by calls made late during
  // process exit.
  static auto* f = new FaultState;
  return *f;
}

constexpr int kKill = -1;

// The action of the item that matches the nth call of kind, 0 when none does.
int Match(const std::string& setting, const char* kind, long n) {
  std::size_t start = 0;
  while (start <= setting.size()) {
    const std::size_t end = setting.find(',', start);
    const std::string item =
        setting.substr(start, end == std::string::npos ? std::string::npos : end - start);
    char k[32] = {};
    char action[16] = {};
    long at = 0;
    int used = 0;
    if (std::sscanf(item.c_str(), "%31[^:]:%ld%n", k, &at, &used) == 2 &&
        std::strcmp(k, kind) == 0) {
      // This is the character after the number. For an item like "fetch:3+:1403", the plus makes
      // call 3 and every later fetch match.
      const bool onwards = item[static_cast<std::size_t>(used)] == '+';
      const char* rest = item.c_str() + used + (onwards ? 1 : 0);
      if (std::sscanf(rest, ":%15s", action) == 1 && (at == n || (onwards && n >= at))) {
        if (std::strcmp(action, "kill") == 0) return kKill;
        const int code = std::atoi(action);
        if (code != 0) return code;
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}

}  // namespace

int FaultPoint(const char* kind) {
  const char* env = std::getenv("MIROTAB_OCIEMU_FAULT");
  FaultState& f = Faults();
  std::lock_guard lock(f.mu);
  if (env == nullptr || *env == 0) {
    if (f.armed) {
      f.armed = false;
      f.setting.clear();
      f.counts.clear();
    }
    return 0;
  }
  f.armed = true;
  if (f.setting != env) {
    f.setting = env;
    f.counts.clear();
  }
  // The counter is incremented before matching, so the first call of a kind is number 1.
  const int action = Match(f.setting, kind, ++f.counts[kind]);
  if (action == kKill) std::raise(SIGKILL);
  return action;
}

}  // namespace ociemu
