// The analysis as the front ends see it: one request in, the findings and the
// DataFrame bindings out, without going through reply text. The module's
// variables, which only the request loop's reply shows, are not kept: an
// editor holds one analysis per open document.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/byte_range.hpp"
#include "common/diagnostics.hpp"
#include "common/frame_binding.hpp"
#include "common/schema.hpp"
#include "syntax/tree.hpp"

namespace quorlex::server {

using Binding = FrameBinding;

/// Everything one analysis of a text gives.
struct Analysis {
  /// Every finding in the order made, those of imported modules included
  /// (marked: their ranges are into those modules' texts).
  DiagnosticBuffer diagnostics;
  /// Every binding in source order.
  std::vector<Binding> bindings;
  /// The module files (real paths) the text's imports resolved to, directly or not.
  std::vector<std::string> modules;
  /// The analyzed text's tree; empty when the text could not be parsed.
  syntax::Tree tree;

  /// The findings about the analyzed text itself, in order.
  std::vector<Diagnostic> own_diagnostics() const {
    std::vector<Diagnostic> out;
    for (const auto& d : diagnostics.items()) {
      if (!d.imported) out.push_back(d);
    }
    return out;
  }
};

}  // namespace quorlex::server
