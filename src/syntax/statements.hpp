// Statement-level queries: which blocks of a compound statement the walk
// enters, and the identifier that names a parameter.
#pragma once

#include <optional>
#include <vector>

#include "syntax/node.hpp"

namespace quorlex::syntax {

/// The blocks of a compound statement that a flow-insensitive walk enters, in
/// source order, appended to `out`:
///   if      its consequence, then each elif's consequence and the else body;
///   for     its body, then each else body;
///   while   its body (its else clause is not entered);
///   try     its body, then the blocks of each except, except* and finally
///           clause, and the else body;
///   with    its body;
///   match   each case's consequence;
///   class   its body (decorated or not).
/// Any other statement has none. Missing fields are skipped.
void walked_blocks(Node statement, std::vector<Node>& out);

/// The identifier that names one parameter of a parameter list: the
/// parameter itself when it is an identifier; for `x: T`, the identifier
/// before the colon; for `x=v` and `x: T = v`, the name field. Star
/// parameters, separators and patterns name nothing (a default value's
/// identifier is never taken for the name).
std::optional<Node> parameter_identifier(Node parameter);

}  // namespace quorlex::syntax
