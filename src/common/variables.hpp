// The variables of one analyzer, optionally layered over a caller's.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "common/schema.hpp"

namespace quorlex {

/// A VariableSchemas that may read through to a base: a callee analyzer sees
/// its caller's variables as they stand at the call site without copying them
/// (the caller is suspended while the callee runs, so the base cannot change).
/// Writes always go to this layer.
class Variables {
 public:
  Variables() = default;
  explicit Variables(const Variables* base) : base_(base) {}
  Variables(const Variables& other) : own_(other.own_), base_(other.base_) { reindex(); }
  Variables& operator=(const Variables& other) {
    if (this != &other) {
      own_ = other.own_;
      base_ = other.base_;
      reindex();
    }
    return *this;
  }
  Variables(Variables&&) = default;  // map nodes, and so the index's keys, move along
  Variables& operator=(Variables&&) = default;
  ~Variables() = default;

  const DataFrameSchema* find(std::string_view name) const {
    for (const Variables* v = this; v != nullptr; v = v->base_) {
      if (auto it = v->index_.find(name); it != v->index_.end()) return &it->second->second;
    }
    return nullptr;
  }
  void store(std::string name, DataFrameSchema schema) {
    if (auto it = index_.find(name); it != index_.end()) {
      it->second->second = std::move(schema);
      return;
    }
    auto placed = own_.emplace(std::move(name), std::move(schema)).first;
    index_.emplace(placed->first, placed);
  }
  /// The variable keeps its columns but no longer has the whole schema (it
  /// was rebound by something the rules do not follow). No-op when unknown.
  void mark_partial(std::string_view name) {
    if (auto it = index_.find(name); it != index_.end()) {
      it->second->second.complete = false;
      return;
    }
    const DataFrameSchema* current = find(name);
    if (current == nullptr || !current->complete) return;
    DataFrameSchema copy = *current;
    copy.complete = false;
    store(std::string(name), std::move(copy));
  }
  /// Every variable this layer sees (its own, then its bases' that it does
  /// not shadow), each once.
  template <class Visit>
  void for_each_visible(Visit&& visit) const {
    for (const Variables* v = this; v != nullptr; v = v->base_) {
      for (const auto& [name, schema] : v->own_) {
        if (find(name) == &schema) visit(name, schema);
      }
    }
  }
  /// This layer's entries: all variables of an analyzer without a base.
  const VariableSchemas& own() const { return own_; }
  VariableSchemas take_own() {
    VariableSchemas out = std::move(own_);
    own_.clear();  // left empty, as the cleared index says
    index_.clear();
    return out;
  }

 private:
  void reindex() {
    index_.clear();
    for (auto it = own_.begin(); it != own_.end(); ++it) index_.emplace(it->first, it);
  }
  /// Sorted, as replies list variables.
  VariableSchemas own_;
  /// The same entries by hash: a module's walk looks a name up at nearly
  /// every statement, among thousands of names. Keys view own_'s keys.
  std::unordered_map<std::string_view, VariableSchemas::iterator> index_;
  const Variables* base_ = nullptr;
};

}  // namespace quorlex
