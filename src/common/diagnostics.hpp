// Findings for the editor user, in the order the analysis made them.
#pragma once

#include <string>
#include <vector>

#include "common/byte_range.hpp"

namespace quorlex {

/// A finding for the editor's user: a message and the bytes of the analyzed
/// text it is about ({0, 0} when it concerns no place). A finding made in an
/// imported module keeps offsets into that module's text.
struct Diagnostic {
  std::string message;
  ByteRange range;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

/// An append-only list: nothing is merged, sorted or removed, so the same
/// finding may stand twice.
class DiagnosticBuffer {
 public:
  void push(std::string message, ByteRange range) { items_.push_back({std::move(message), range}); }
  /// Appends all of `other`'s findings after ours, in their order.
  void append_all(DiagnosticBuffer&& other) {
    if (items_.empty()) {
      items_ = std::move(other.items_);
    } else {
      items_.insert(items_.end(), std::make_move_iterator(other.items_.begin()),
                    std::make_move_iterator(other.items_.end()));
    }
    other.items_.clear();
  }
  const std::vector<Diagnostic>& items() const { return items_; }
  size_t size() const { return items_.size(); }

 private:
  std::vector<Diagnostic> items_;
};

}  // namespace quorlex
