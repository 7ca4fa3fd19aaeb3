// The allocator behind the parser and the process's C++ allocations.
#pragma once

namespace quorlex::syntax {

/// Points tree-sitter at the process's allocator, with failures reported as
/// std::bad_alloc. Idempotent and thread-safe; every `Parser` calls it before
/// it makes a tree-sitter object, so no tree-sitter memory can come from two
/// allocators.
void install_parse_allocator();

/// Hands memory the allocators hold but no longer use back to the system,
/// when enough has gathered to matter. Cheap when there is nothing to give.
void release_free_memory();

}  // namespace quorlex::syntax
