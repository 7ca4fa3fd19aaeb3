// The extended analysis's walk: scopes, statements, functions walked on
// their own and through calls, imports, Foundry transforms, and the
// evaluation of Python expressions into values.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analyzer/flow.hpp"
#include "analyzer/import_state.hpp"
#include "analyzer/session.hpp"
#include "analyzer/walk_stack.hpp"
#include "extended/analysis.hpp"
#include "extended/frame_methods.hpp"
#include "extended/values.hpp"
#include "syntax/node.hpp"
#include "syntax/tree.hpp"

namespace quorlex::extended {

/// One place a name is bound to a frame.
struct Binding {
  std::string name;
  ByteRange range;    ///< the target (or parameter) as written
  std::string scope;  ///< "" at module level; "f", "K.m", "outer.inner" inside functions
  /// The calls through which the walk reached this binding (the same binding
  /// reached through several calls is listed once); empty for a body walked
  /// without a call site, or at module level.
  std::vector<ByteRange> contexts;
  std::shared_ptr<const spark::Frame> frame;  ///< shared with the value bound
};

/// The names of one scope, as a flow's store.
struct Scope {
  using Value = extended::Value;
  /// Looked up by every name the walk reads: hashed, not ordered.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, extended::Value, Hash, std::equal_to<>> names;

  const extended::Value* find(std::string_view name) const {
    auto it = names.find(name);
    return it == names.end() ? nullptr : &it->second;
  }
  void store(std::string name, extended::Value v) { names.insert_or_assign(std::move(name), std::move(v)); }
  /// A frame name keeps its columns, no longer complete.
  void mark_partial(std::string_view name);
  static bool same_but_completeness(const extended::Value& a, const extended::Value& b);
};
using ScopeFlow = analyzer::BasicFlow<Scope>;

/// One walked module: its tree, text and top-level names.
struct Module {
  syntax::Tree tree;
  std::string owned_text;  ///< an imported module's text (the request's is borrowed)
  std::string_view text;
  std::optional<std::string> directory;
  Scope globals;
  bool walked = false;

  /// Whether the text holds a walrus anywhere (asked once: a condition can
  /// bind a name only then).
  bool has_walrus() {
    if (!walrus_) walrus_ = text.find(":=") != std::string_view::npos;
    return *walrus_;
  }

 private:
  std::optional<bool> walrus_;
};

/// One running body: a module's top level, a function's body (for a call or
/// on its own), a class body.
struct Activation {
  Module* module = nullptr;
  Scope* locals = nullptr;  ///< the module's globals at top level
  std::string qualified;    ///< "" at module level
  std::vector<ByteRange> contexts;
  std::vector<Value>* returns = nullptr;
  std::set<std::string, std::less<>> declared_global;
  std::shared_ptr<Instance> class_scope;  ///< a class body: where its names go
  /// A comprehension's own names, looked up first, innermost last.
  std::vector<std::pair<std::string, Value>> comprehension_names;
  ScopeFlow flow;
};

class Walker {
 public:
  Walker(analyzer::Session& session, ExtendedOptions options, ExtendedResult& out);

  /// Walks a module's statements, then every function body of it not walked yet.
  void walk_module(Module& module);

  // --- statements (walker.cpp) ---------------------------------------------------
  void walk_statements(analyzer::WalkStack& stack, Activation& act);
  void walk_statement(syntax::Node s, Activation& act, std::vector<analyzer::WalkStep>& plan);
  void walk_expression_statement(syntax::Node s, Activation& act);
  void assign(syntax::Node target, const Value& value, Activation& act, int depth);
  void bind(std::string_view name, syntax::Node at, const Value& value, Activation& act);
  void rebind_unknown(syntax::Node code, Activation& act, bool into_blocks);
  void define_function(syntax::Node statement, syntax::Node def, Activation& act);
  void define_class(syntax::Node def, Activation& act);
  void process_import(syntax::Node statement, Activation& act);
  /// `import a.b`, `import a.b as m`.
  void import_modules(syntax::Node statement, Activation& act);
  /// `from m import a, b as c, *`.
  void import_from(syntax::Node statement, Activation& act);

  // --- functions (functions.cpp) ---------------------------------------------------
  /// Walks a function's body for a call (bound parameters, `context` the call's range).
  Value instantiate(const Function& fn, const CallArgs& args, const std::shared_ptr<Instance>& self, ByteRange context,
                    const Activation& caller);
  /// Walks a function's body once without a call: parameters unknown.
  void walk_unbound(const Function& fn, const std::shared_ptr<Instance>& self);
  /// The parameters a Foundry transform decorator binds, by keyword.
  /// The inputs a Foundry decorator of `statement` (a def, or its decorated_definition) binds.
  CallArgs foundry_inputs(syntax::Node statement, Activation& act);
  /// What a Foundry Input binds its parameter to under `decorator`.
  Value foundry_parameter(const std::string& parameter, const Value& input, std::string_view decorator,
                          syntax::Node call);
  void walk_pending_functions();

  // --- expressions (evaluate.cpp) --------------------------------------------------
  Value eval(syntax::Node n, Activation& act, int depth);
  Value eval_node(syntax::Node n, Activation& act, int depth);
  Value lookup(std::string_view name, Activation& act);
  CallArgs eval_args(syntax::Node arguments, Activation& act, int depth);
  Value eval_call(syntax::Node call, Activation& act, int depth);
  Value eval_attribute(syntax::Node n, Activation& act, int depth);
  Value eval_subscript(syntax::Node n, Activation& act, int depth);
  Value eval_binary(syntax::Node n, Activation& act, int depth);
  Value eval_string(syntax::Node n, Activation& act, int depth);
  Value eval_comprehension(syntax::Node n, Activation& act, int depth);
  Value eval_concatenated(syntax::Node n, Activation& act, int depth);
  Value eval_sequence(syntax::Node n, Activation& act, int depth);
  Value eval_dictionary(syntax::Node n, Activation& act, int depth);
  Value eval_comparison(syntax::Node n, Activation& act, int depth);
  Value eval_unary(syntax::Node n, Activation& act, int depth);
  Value eval_conditional(syntax::Node n, Activation& act, int depth);

  // --- the PySpark library (library.cpp) -----------------------------------------
  Value call_method(const Value& receiver, std::string_view method, const CallArgs& args, syntax::Node call,
                    Activation& act);
  Value call_frame_method(const Value& receiver, std::string_view method, const CallArgs& args, syntax::Node call,
                          Activation& act);
  Value call_named(std::string_view name, const CallArgs& args, syntax::Node call, Activation& act);
  /// functools.reduce over a list, with a frame method or a walked function.
  Value reduce_call(const CallArgs& args, syntax::Node call, Activation& act);
  Value call_function_module(std::string_view fn, const CallArgs& args);
  Value call_column_method(const ColumnExpr& column, std::string_view method, const CallArgs& args);
  Value call_reader(const Reader& reader, std::string_view method, const CallArgs& args, Activation& act);
  Value call_session(std::string_view method, const CallArgs& args);
  Value data_type_call(std::string_view name, const CallArgs& args);
  Value attribute_of(const Value& object, std::string_view attr, syntax::Node at);
  Value read_table(const Value* name);
  Value read_files(const Reader& reader, const Value* path, std::string_view format, Activation& act);
  Value create_data_frame(const CallArgs& args);
  Value sql_query(const Value* query);
  /// The frame of a Foundry input (`parameter` its name) bound to a dataset path.
  Value foundry_input_frame(const std::string& parameter, const std::string& path, syntax::Node at);

  // --- imports (imports.cpp) --------------------------------------------------------
  /// The workspace module at `path`, walked once; null for a cycle, past a bound, or unreadable.
  Module* load_module(const std::string& path);
  /// The file an import names (`level` leading dots); absent when none exists.
  std::optional<std::string> find_module(const Activation& act, std::string_view dotted, size_t level);
  /// `import a.b as m`: the module's names as attributes.
  static Value module_value(Module& module);

  RuleContext rules() { return RuleContext{*sink_, options_.mode}; }
  /// Where findings go: the result's, while the analyzed module's own code
  /// runs; a scratch buffer while an imported module's code runs.
  DiagnosticBuffer& findings() { return *sink_; }

  /// Points findings at the right buffer for one activation, and counts the
  /// nesting of walks inside walks (calls, class bodies) against a bound
  /// that keeps the machine stack small.
  class Entered {
   public:
    Entered(Walker& w, const Module* module);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
    explicit operator bool() const { return ok_; }

   private:
    Walker& w_;
    DiagnosticBuffer* previous_;
    bool ok_;
  };
  std::string_view text(syntax::Node n, const Activation& act) const;
  /// The operator of a binary or unary operation: its first anonymous child's text.
  std::string_view operator_text(syntax::Node n, const Activation& act) const;

  analyzer::Session& session_;
  ExtendedOptions options_;
  ExtendedResult& out_;
  const Module* root_ = nullptr;
  /// The analyzed text's bindings as the walk makes them.
  std::vector<Binding> bindings_;
  DiagnosticBuffer scratch_;
  DiagnosticBuffer* sink_ = nullptr;
  /// Expression levels being evaluated, across every walk under way.
  int eval_depth_ = 0;
  int nested_walks_ = 0;
  /// Function bodies to walk on their own once the module is done, in order found.
  std::vector<std::pair<std::shared_ptr<const Function>, std::shared_ptr<Instance>>> pending_;
  std::set<const void*> walked_functions_;
  /// Imported workspace modules, by their file.
  std::map<std::string, std::unique_ptr<Module>, std::less<>> modules_;
  analyzer::ImportState imports_;
  /// Temporary views (createOrReplaceTempView) by name, for spark.table and spark.sql.
  std::map<std::string, Frame, std::less<>> views_;
};

}  // namespace quorlex::extended
