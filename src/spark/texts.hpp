// What the Spark rules say to the user.
#pragma once

#include <string>
#include <string_view>

namespace quorlex::spark::texts {

/// The one finding of the Spark rules: a column a method names that the frame's
/// (complete) schema lacks. The name is written as the source spells it.
inline std::string missing_column(std::string_view column) {
  return "Column '" + std::string(column) + "' does not exist in DataFrame schema";
}

}  // namespace quorlex::spark::texts
