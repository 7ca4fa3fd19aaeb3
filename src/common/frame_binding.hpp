// One place a name is bound to a DataFrame, as replies, hover and completion
// show it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byte_range.hpp"

namespace quorlex {

/// A frame's columns, (name, dtype) in the frame's own order; a name may
/// repeat.
///
/// An editor keeps every binding of every open document, and successive
/// bindings mostly repeat the same columns (a withColumn adds one to all of
/// its receiver's), so the pairs live once in a pool that the bindings of one
/// analysis share and each binding holds indexes into it. The pool only
/// grows while the analysis is made, and is only read once it is published.
class FrameColumns {
 public:
  using value_type = std::pair<std::string, std::string>;
  using Pool = std::vector<value_type>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = FrameColumns::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;
    const_iterator() = default;
    const_iterator(const Pool* pool, std::vector<uint32_t>::const_iterator at) : pool_(pool), at_(at) {}
    reference operator*() const { return (*pool_)[*at_]; }
    pointer operator->() const { return &(*pool_)[*at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      auto was = *this;
      ++at_;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

   private:
    const Pool* pool_ = nullptr;
    std::vector<uint32_t>::const_iterator at_;
  };
  using iterator = const_iterator;

  /// Hands out the indexes of one pool, each distinct pair added once.
  class Interner {
   public:
    Interner() : pool_(std::make_shared<Pool>()), slots_(64, kEmpty) {}
    /// Columns that read from this interner's pool; filled by `add`.
    FrameColumns make(size_t expected) {
      FrameColumns out;
      out.pool_ = pool_;
      out.index_.reserve(expected);
      return out;
    }
    void add(FrameColumns& columns, std::string_view name, std::string_view dtype) {
      // Open addressing over the pool's own entries: an analysis adds tens of
      // thousands of columns, nearly all of them seen before, and a lookup
      // here builds no key.
      const size_t mask = slots_.size() - 1;
      for (size_t i = hash(name, dtype) & mask;; i = (i + 1) & mask) {
        const uint32_t id = slots_[i];
        if (id == kEmpty) {
          slots_[i] = static_cast<uint32_t>(pool_->size());
          pool_->emplace_back(std::string(name), std::string(dtype));
          columns.index_.push_back(slots_[i]);
          if (pool_->size() * 2 > slots_.size()) grow();
          return;
        }
        const value_type& entry = (*pool_)[id];
        if (entry.first == name && entry.second == dtype) {
          columns.index_.push_back(id);
          return;
        }
      }
    }

   private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    static uint64_t hash(std::string_view name, std::string_view dtype) {
      uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
      for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
      h = (h ^ 0xffU) * 0x100000001b3ULL;  // ("ab", "c") and ("a", "bc") hash apart
      for (const char c : dtype) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
      return h ^ (h >> 29);
    }
    void grow() {
      std::vector<uint32_t> bigger(slots_.size() * 2, kEmpty);
      const size_t mask = bigger.size() - 1;
      for (uint32_t id = 0; id < pool_->size(); ++id) {
        const value_type& entry = (*pool_)[id];
        size_t i = hash(entry.first, entry.second) & mask;
        while (bigger[i] != kEmpty) i = (i + 1) & mask;
        bigger[i] = id;
      }
      slots_ = std::move(bigger);
    }
    std::shared_ptr<Pool> pool_;
    std::vector<uint32_t> slots_;  ///< pool indexes; a power of two long, at most half full
  };

  FrameColumns() = default;
  FrameColumns(std::initializer_list<value_type> columns) { assign(columns.begin(), columns.end()); }

  /// These columns alone, in a pool of their own.
  template <class It>
  void assign(It first, It last) {
    auto pool = std::make_shared<Pool>(first, last);
    index_.resize(pool->size());
    for (size_t i = 0; i < index_.size(); ++i) index_[i] = static_cast<uint32_t>(i);
    pool_ = std::move(pool);
  }
  /// Appends one column. A pool shared with other bindings is never written:
  /// these columns move to a pool of their own first.
  void emplace_back(std::string name, std::string dtype) {
    if (!pool_ || pool_.use_count() > 1) {
      auto own = std::make_shared<Pool>();
      own->reserve(index_.size() + 1);
      for (uint32_t i : index_) own->push_back((*pool_)[i]);
      for (size_t i = 0; i < index_.size(); ++i) index_[i] = static_cast<uint32_t>(i);
      pool_ = std::move(own);
    }
    index_.push_back(static_cast<uint32_t>(pool_->size()));
    pool_->emplace_back(std::move(name), std::move(dtype));
  }

  const_iterator begin() const { return {pool_.get(), index_.begin()}; }
  const_iterator end() const { return {pool_.get(), index_.end()}; }
  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  const value_type& operator[](size_t i) const { return (*pool_)[index_[i]]; }

  friend bool operator==(const FrameColumns& a, const FrameColumns& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

 private:
  std::shared_ptr<Pool> pool_;
  std::vector<uint32_t> index_;
};

struct FrameBinding {
  std::string name;
  ByteRange range;    ///< the bound target's bytes in the analyzed text
  std::string scope;  ///< the enclosing function or method, qualified ("Job.run"); empty at module level
  /// The calls through which this body was reached with these columns; empty
  /// for a body walked without a call site (and at module level).
  std::vector<ByteRange> contexts;
  FrameColumns columns;
  bool complete = false;
  friend bool operator==(const FrameBinding&, const FrameBinding&) = default;
};

}  // namespace quorlex
