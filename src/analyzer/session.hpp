// What lives for one request while its analyzers walk: the lent parser,
// request and schema source, and the bookkeeping that bounds instantiations
// and imports across every analyzer of the request.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/schema.hpp"
#include "common/schema_source.hpp"
#include "service/request.hpp"
#include "syntax/tree.hpp"

namespace quorlex::analyzer {

/// Bounds that keep one request's analysis small whatever the code holds. A
/// callee already being instantiated further up the chain yields absent;
/// past these limits every further call or import yields absent or nothing.
struct Limits {
  static constexpr size_t kMaxChainDepth = 16;
  static constexpr size_t kMaxInstantiations = 2000;
  /// Imported modules nest at most this deep (an import chain, not a cycle).
  static constexpr size_t kMaxModuleDepth = 64;
  /// At most this many module files are read and walked per request.
  static constexpr size_t kMaxModuleLoads = 1000;
};

/// A module's top-level variables after its walk.
struct ModuleSummary {
  VariableSchemas variables;
};

/// The summaries and the import chain an analyzer works with. The request's
/// analyzer and the module analyzers it starts share one; a callee analyzer
/// reads its caller's summaries through `base` and keeps what it loads itself
/// in `entries` (as if working on a copy, at no cost up front), with an import
/// chain of its own that starts empty.
struct ImportState {
  std::map<std::string, ModuleSummary> entries;
  const ImportState* base = nullptr;
  std::vector<std::string> module_stack;  ///< real paths being summarised, innermost last

  const ModuleSummary* find(const std::string& key) const;
  bool on_stack(const std::string& key) const;
};

class Session {
 public:
  Session(syntax::Parser& parser, const service::Request& request, TableSchemaSource* client)
      : parser_(parser), request_(request), client_(client) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  syntax::Parser& parser() const { return parser_; }
  const service::Request& request() const { return request_; }
  TableSchemaSource* client() const { return client_; }
  ImportState& imports() { return imports_; }

  /// One callee instantiation on the chain; popped when it goes out of scope.
  class CalleeGuard {
   public:
    ~CalleeGuard() {
      if (session_ != nullptr) session_->callee_chain_.pop_back();
    }
    CalleeGuard(const CalleeGuard&) = delete;
    CalleeGuard& operator=(const CalleeGuard&) = delete;
    explicit operator bool() const { return session_ != nullptr; }

   private:
    friend class Session;
    explicit CalleeGuard(Session* s) : session_(s) {}
    Session* session_;
  };
  /// Enters an instantiation of the definition at `definition_start` of the
  /// tree `tree`; an empty guard when it is already on the chain or a bound is
  /// reached (the call then yields absent).
  [[nodiscard]] CalleeGuard enter_callee(const void* tree, uint32_t definition_start);

  /// One module being summarised: on the import chain and counted in the
  /// nesting depth until it goes out of scope.
  class ModuleGuard {
   public:
    ~ModuleGuard() {
      if (session_ == nullptr) return;
      --session_->module_depth_;
      imports_->module_stack.pop_back();
    }
    ModuleGuard(const ModuleGuard&) = delete;
    ModuleGuard& operator=(const ModuleGuard&) = delete;
    explicit operator bool() const { return session_ != nullptr; }

   private:
    friend class Session;
    ModuleGuard(Session* s, ImportState* imports) : session_(s), imports_(imports) {}
    Session* session_;
    ImportState* imports_;
  };
  /// Enters the module with real path `key` on `imports`' chain; an empty
  /// guard for a cycle or past a bound (the import then gives an empty summary).
  [[nodiscard]] ModuleGuard enter_module(ImportState& imports, const std::string& key);

 private:
  syntax::Parser& parser_;
  const service::Request& request_;
  TableSchemaSource* client_;
  ImportState imports_;

  struct ActiveCallee {
    const void* tree;
    uint32_t definition_start;
  };
  std::vector<ActiveCallee> callee_chain_;
  size_t instantiations_ = 0;
  size_t module_depth_ = 0;
  size_t module_loads_ = 0;
};

}  // namespace quorlex::analyzer
