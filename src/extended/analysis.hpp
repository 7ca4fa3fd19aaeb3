// The extended analysis: PySpark followed as real code is written (every
// function body, chains, readers, aggregations, joins, Foundry transforms),
// every frame typed as Spark 3.5 types it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/session.hpp"
#include "common/diagnostics.hpp"
#include "common/frame_binding.hpp"
#include "common/schema.hpp"
#include "spark/frame.hpp"
#include "spark/types/coercion.hpp"
#include "syntax/tree.hpp"

namespace quorlex::extended {

struct ExtendedOptions {
  spark::types::CoercionMode mode;
  /// Whether the result's `variables` are made: only the request loop's
  /// reply shows them, and an editor keeps a result per open document.
  bool variables = true;
};

struct ExtendedResult {
  /// The module's names bound to frames at the end of its walk, shaped as the
  /// reply's variable_schemas (columns by name; type texts in full).
  VariableSchemas variables;
  /// Every binding of a frame in the analyzed text, in source order (then
  /// scope); a binding reached alike through several calls is listed once
  /// with each call as a context.
  std::vector<FrameBinding> bindings;
  DiagnosticBuffer diagnostics;
};

/// Walks one module text (its tree `tree`) with the request's reads and bounds.
ExtendedResult analyze_extended(analyzer::Session& session, const syntax::Tree& tree, std::string_view text,
                                const std::optional<std::string>& document_directory, ExtendedOptions options);

}  // namespace quorlex::extended
