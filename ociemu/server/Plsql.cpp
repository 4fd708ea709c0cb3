#include "ociemu/server/Engine.h"
#include "ociemu/server/Errors.h"

namespace ociemu {
struct PlsqlEngine::Impl {};
PlsqlEngine::PlsqlEngine(SessionImpl&) : impl_(std::make_unique<Impl>()) {}
PlsqlEngine::~PlsqlEngine() = default;
void PlsqlEngine::runBlock(const std::string&, std::vector<Value>&) {
  throw Ora(900);
}
std::optional<OraError> PlsqlEngine::createUnit(const Command&, const std::string&,
                                                const std::string&) {
  throw Ora(900);
}
bool PlsqlEngine::recompile(const std::string&, const std::string&, const std::string&) {
  return false;
}
std::vector<SubprogramInfo> PlsqlEngine::describeUnit(const std::string&, const std::string&,
                                                      const std::string&) {
  return {};
}
void PlsqlEngine::forget() {}
}  // namespace ociemu
