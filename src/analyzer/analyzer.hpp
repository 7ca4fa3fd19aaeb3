// The state of one analysis of one Python module, and the statement walk.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/schema.hpp"
#include "common/variables.hpp"
#include "service/diagnostics.hpp"
#include "service/request.hpp"
#include "spark/source_text.hpp"
#include "syntax/node.hpp"
#include "syntax/tree.hpp"

namespace quorlex {

/// Where dataset schemas come from when the request does not list them (the
/// dataset-schema service client implements it).
class TableSchemaSource {
 public:
  virtual ~TableSchemaSource() = default;
  /// The columns of the dataset named by a path or resource id, or an error text.
  virtual Result<ColumnSchema> get_table_schema(const std::string& table) = 0;
  /// Called before each request is analyzed.
  virtual void begin_request() {}
  /// The tables that are about to be asked for one after the other; a source
  /// may start on all of them at once.
  virtual void prefetch(const std::vector<std::string>& /*tables*/) {}
};

/// Bounds on same-module call instantiation within one request. A callee that
/// is already being instantiated further up the chain yields absent; beyond
/// these limits every further call yields absent as well.
struct InstantiationLimits {
  static constexpr size_t kMaxChainDepth = 16;
  static constexpr size_t kMaxPerRequest = 2000;
  /// Imported modules nest at most this deep (an import chain, not a cycle).
  static constexpr size_t kMaxModuleDepth = 64;
  /// At most this many module files are read and walked per request.
  static constexpr size_t kMaxModuleLoads = 1000;
};

/// What every analyzer of one request shares: the lent objects and the
/// request-wide bookkeeping.
struct AnalyzerContext {
  AnalyzerContext(syntax::Parser& p, const Request& r, TableSchemaSource* c) : parser(p), request(r), client(c) {}
  syntax::Parser& parser;
  const Request& request;
  TableSchemaSource* client;

  // Instantiation bookkeeping (see InstantiationLimits).
  struct ActiveCallee {
    const TSTree* tree;
    uint32_t definition_start;
  };
  std::vector<ActiveCallee> callee_chain;
  size_t instantiations = 0;
  size_t module_depth = 0;
  size_t module_loads = 0;
};

/// A parsed module, shared by the analyzers that walk it (a callee analyzer
/// holds a second handle to its caller's).
struct ParsedModule {
  explicit ParsedModule(std::shared_ptr<TSTree> t) : tree(std::move(t)) {}
  std::shared_ptr<TSTree> tree;
  /// The definition a call of `name` instantiates: the first module-level
  /// function (or class method, at any class nesting) of that exact name in
  /// document order; definitions inside other blocks are not found.
  std::optional<syntax::Node> find_function(std::string_view source, std::string_view name) const;

 private:
  mutable std::optional<std::map<std::string, syntax::Node, std::less<>>> functions_;
};

/// A module's top-level variables after its walk.
struct ModuleSummary {
  VariableSchemas variables;
};

/// Summaries by module path. A callee analyzer reads its caller's cache
/// through `base` and keeps what it loads itself in `entries`, which is the
/// same as working on a copy but costs nothing up front.
struct ModuleCache {
  std::map<std::string, ModuleSummary> entries;
  const ModuleCache* base = nullptr;
  const ModuleSummary* find(const std::string& key) const;
};

class Analyzer {
 public:
  /// The request's analyzer (no tree yet; analyze_module gives it one).
  Analyzer(AnalyzerContext& ctx, std::optional<std::string> document_directory)
      : document_directory(std::move(document_directory)), ctx_(ctx) {}

  /// Walks a whole module: holds the tree for the walk, then releases it.
  void analyze_module(std::shared_ptr<TSTree> tree, std::string_view text);

  // --- fields ----------------------------------------------------------------
  Variables variables;
  DiagnosticBuffer diagnostics;
  std::vector<DataFrameSchema> return_schemas;
  bool collecting_returns = false;
  std::vector<std::string> module_stack;
  ModuleCache module_cache;
  std::optional<std::string> document_directory;
  std::shared_ptr<ParsedModule> tree;

  // --- statement walk --------------------------------------------------------
  /// Walks the direct children of a module or block in order (no recursion on
  /// the machine stack: nested blocks go on an explicit stack).
  void process_suite(syntax::Node suite, const SourceText& source);
  void process_class_definition(syntax::Node node, const SourceText& source, std::vector<syntax::Node>& walk_next);

  // --- assignments -----------------------------------------------------------
  void process_assignment(syntax::Node node, const SourceText& source);
  void handle_method_call(std::string_view receiver, std::optional<std::string_view> target,
                          std::string_view method, syntax::Node arguments, const SourceText& source);
  std::optional<DataFrameSchema> schema_of_expression(syntax::Node node, const SourceText& source);

  // --- functions -------------------------------------------------------------
  /// Runs the transform_df step, and returns the body to walk when it is walked.
  std::optional<syntax::Node> process_function_like(syntax::Node node, const SourceText& source);
  std::optional<DataFrameSchema> instantiate_callee_return_schema(std::string_view callee, std::string_view argument,
                                                                  const SourceText& source);

  // --- imports ---------------------------------------------------------------
  void process_import_statement(syntax::Node node, const SourceText& source);
  void process_import_from_statement(syntax::Node node, const SourceText& source);
  std::optional<std::string> resolve_package_module(std::string_view module_text, bool relative, size_t level) const;
  /// The module's summary, valid until the module cache next changes (callers
  /// copy what they bind at once); empty on failure.
  const ModuleSummary& load_and_summarize_module(const std::string& path);

  // --- transform_df ----------------------------------------------------------
  /// Binds the decorated function's transform_df inputs; returns whether it has any.
  bool bind_transform_df_inputs(syntax::Node decorated, const SourceText& source);

 private:
  void walk_statement(syntax::Node child, const SourceText& source, std::vector<syntax::Node>& walk_next);
  void collect_return(syntax::Node node, const SourceText& source);
  void store(std::string_view name, DataFrameSchema schema) { variables.store(std::string(name), std::move(schema)); }
  /// Schemas from something that lists the frame's columns.
  void store_complete(std::string_view name, ColumnSchema columns) { store(name, {std::move(columns), true}); }
  /// Every plain name that an assignment binds without a rule following it
  /// keeps its columns as a partial schema.
  void mark_rebound(syntax::Node assignment, std::string_view source);

  AnalyzerContext& ctx_;
};

/// The first node of that kind in pre-order over the subtree (root first).
std::optional<syntax::Node> first_descendant_by_kind(syntax::Node node, syntax::Kind kind);

/// A data path of the code resolved against the document directory and the
/// workspace folders; absent when nothing exists and the path is relative.
std::optional<std::string> resolve_data_path(const std::vector<std::string>& workspace_folders,
                                             const std::optional<std::string>& document_directory,
                                             std::string_view path);

struct TransformBinding {
  std::string parameter;
  std::string table;
};
/// (parameter, table) pairs of the transform_df decorators of a decorated definition.
std::vector<TransformBinding> parse_transform_df_bindings(syntax::Node node, std::string_view source);

}  // namespace quorlex
