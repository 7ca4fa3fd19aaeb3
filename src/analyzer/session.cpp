// Request-wide bookkeeping of the analysis.
#include "analyzer/session.hpp"

#include <algorithm>

namespace quorlex::analyzer {

const ModuleSummary* ImportState::find(const std::string& key) const {
  for (const ImportState* s = this; s != nullptr; s = s->base) {
    if (auto it = s->entries.find(key); it != s->entries.end()) return &it->second;
  }
  return nullptr;
}

bool ImportState::on_stack(const std::string& key) const {
  return std::find(module_stack.begin(), module_stack.end(), key) != module_stack.end();
}

Session::CalleeGuard Session::enter_callee(const void* tree, uint32_t definition_start) {
  for (const auto& active : callee_chain_) {
    if (active.tree == tree && active.definition_start == definition_start) return CalleeGuard(nullptr);
  }
  if (callee_chain_.size() >= Limits::kMaxChainDepth || instantiations_ >= Limits::kMaxInstantiations) {
    return CalleeGuard(nullptr);
  }
  ++instantiations_;
  callee_chain_.push_back({tree, definition_start});
  return CalleeGuard(this);
}

Session::ModuleGuard Session::enter_module(ImportState& imports, const std::string& key) {
  if (imports.on_stack(key)) return ModuleGuard(nullptr, nullptr);
  if (module_depth_ >= Limits::kMaxModuleDepth || module_loads_ >= Limits::kMaxModuleLoads) {
    return ModuleGuard(nullptr, nullptr);
  }
  ++module_loads_;
  ++module_depth_;
  imports.module_stack.push_back(key);
  return ModuleGuard(this, &imports);
}

}  // namespace quorlex::analyzer
