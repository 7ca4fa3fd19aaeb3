// The developers' channel: "[sidecar-debug] " lines on standard error, only
// while QUORLEX_DEBUG switches them on.
#pragma once

#include <string_view>

namespace quorlex::service {

/// True when QUORLEX_DEBUG is exactly "1", "true", "TRUE", "yes" or "YES".
/// Read afresh at every call, so the switch takes effect at once.
bool debug_enabled();

/// False when QUORLEX_NO_REUSE is "1", "true", "TRUE", "yes" or "YES": then
/// nothing learned in one request (a document's previous tree, module
/// summaries) serves another. Read afresh at every call.
bool reuse_enabled();

/// Writes "[sidecar-debug] <message>\n" to standard error as one write when
/// debug_enabled(); otherwise does nothing.
void debug_log(std::string_view message);

}  // namespace quorlex::service
