// The allocator behind the parser and the process's C++ allocations: mimalloc
// where the build has it (tree-sitter allocates and frees hundreds of
// thousands of small blocks per parse, and the walk's values are small too),
// the C library's otherwise.
#include "syntax/allocator.hpp"

#include <tree_sitter/api.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/platform.hpp"

#ifdef QUORLEX_MIMALLOC
#include <mimalloc.h>
#endif

namespace quorlex::syntax {

namespace {

#ifdef QUORLEX_MIMALLOC
void* raw_malloc(size_t n) { return mi_malloc(n); }
void* raw_calloc(size_t count, size_t size) { return mi_calloc(count, size); }
void* raw_realloc(void* old, size_t n) { return mi_realloc(old, n); }
void raw_free(void* p) { mi_free(p); }
#else
void* raw_malloc(size_t n) { return std::malloc(n); }
void* raw_calloc(size_t count, size_t size) { return std::calloc(count, size); }
void* raw_realloc(void* old, size_t n) { return std::realloc(old, n); }
void raw_free(void* p) { std::free(p); }
#endif

// tree-sitter aborts the process when an allocation fails; these report the
// failure as std::bad_alloc instead, which unwinds through the library (it is
// built with unwind tables) to the request boundary.
void* throwing_malloc(size_t n) {
  void* p = raw_malloc(n);
  if (p == nullptr && n != 0) throw std::bad_alloc();
  return p;
}
void* throwing_calloc(size_t count, size_t size) {
  void* p = raw_calloc(count, size);
  if (p == nullptr && count != 0 && size != 0) throw std::bad_alloc();
  return p;
}
void* throwing_realloc(void* old, size_t n) {
  void* p = raw_realloc(old, n);
  if (p == nullptr && n != 0) throw std::bad_alloc();
  return p;
}

}  // namespace

void install_parse_allocator() {
  static const bool installed = [] {
#ifdef QUORLEX_MIMALLOC
    // Free spans inside a segment are decommitted at once rather than after
    // a delay that only a later allocation would notice: the resident size
    // must come back down after a large request, not at the next one.
    mi_option_set(mi_option_decommit_delay, 0);
#endif
    ts_set_allocator(throwing_malloc, throwing_calloc, throwing_realloc, raw_free);
    return true;
  }();
  (void)installed;
}

void release_free_memory() {
#ifdef QUORLEX_MIMALLOC
  // A full collection walks the heap's pages: worth it only once the
  // committed memory has grown well past what the last one left.
  constexpr size_t kWorthCollecting = size_t{8} << 20;
  static std::atomic<size_t> committed_after_collect{0};
  size_t elapsed = 0, user = 0, system = 0, rss = 0, peak_rss = 0, committed = 0, peak_committed = 0, faults = 0;
  mi_process_info(&elapsed, &user, &system, &rss, &peak_rss, &committed, &peak_committed, &faults);
  if (committed > committed_after_collect.load(std::memory_order_relaxed) + kWorthCollecting) {
    mi_collect(true);
    mi_process_info(&elapsed, &user, &system, &rss, &peak_rss, &committed, &peak_committed, &faults);
    committed_after_collect.store(committed, std::memory_order_relaxed);
  }
#endif
  platform::release_free_memory();
}

}  // namespace quorlex::syntax

#ifdef QUORLEX_MIMALLOC
// Every operator new and delete of the program goes to mimalloc as well (on
// Windows nothing else would route them there). Not mimalloc's own
// replacements: compiled as C, they abort when memory runs out, where these
// throw std::bad_alloc for the request boundary to answer.
namespace {
void* new_or_throw(size_t n) {
  void* p = mi_malloc(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* new_aligned_or_throw(size_t n, std::align_val_t al) {
  void* p = mi_malloc_aligned(n, static_cast<size_t>(al));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(size_t n) { return new_or_throw(n); }
void* operator new[](size_t n) { return new_or_throw(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return mi_malloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return mi_malloc(n); }
void* operator new(size_t n, std::align_val_t al) { return new_aligned_or_throw(n, al); }
void* operator new[](size_t n, std::align_val_t al) { return new_aligned_or_throw(n, al); }
void* operator new(size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return mi_malloc_aligned(n, static_cast<size_t>(al));
}
void* operator new[](size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return mi_malloc_aligned(n, static_cast<size_t>(al));
}
void operator delete(void* p) noexcept { mi_free(p); }
void operator delete[](void* p) noexcept { mi_free(p); }
void operator delete(void* p, size_t) noexcept { mi_free(p); }
void operator delete[](void* p, size_t) noexcept { mi_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { mi_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { mi_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { mi_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { mi_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(p); }
#endif
