// The column schema's order and its rules for repeated names, which replies
// and every rule depend on.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/schema.hpp"

namespace quorlex {
namespace {

using Reference = std::map<std::string, std::string, std::less<>>;

ColumnSchema::Entries entries_of(const ColumnSchema& s) { return {s.begin(), s.end()}; }
ColumnSchema::Entries entries_of(const Reference& m) { return {m.begin(), m.end()}; }

// Every operation against an ordered map doing the same, over random names
// from a small alphabet so that repeats, prefixes and empty names all occur.
TEST(ColumnSchema, AgreesWithAnOrderedMap) {
  std::mt19937 rng(7);
  auto name = [&] {
    std::string s;
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) s.push_back("ab\xc3Z"[rng() % 4]);
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    ColumnSchema schema;
    Reference ref;
    for (int step = 0; step < 40; ++step) {
      const std::string key = name(), value = std::to_string(step);
      switch (rng() % 5) {
        case 0: {
          const bool inserted = schema.insert_or_assign(key, value).second;
          EXPECT_EQ(inserted, ref.insert_or_assign(key, value).second);
          break;
        }
        case 1: {
          const bool inserted = schema.try_emplace(key, value).second;
          EXPECT_EQ(inserted, ref.try_emplace(key, value).second);
          break;
        }
        case 2: EXPECT_EQ(schema.erase(key), ref.erase(key)); break;
        case 3: {
          ColumnSchema::Entries batch;
          Reference other;
          for (int i = static_cast<int>(rng() % 5); i > 0; --i) {
            batch.emplace_back(name(), value + "." + std::to_string(i));
            other.insert_or_assign(batch.back().first, batch.back().second);
          }
          const ColumnSchema right = ColumnSchema::from_entries(batch);
          ASSERT_EQ(entries_of(right), entries_of(other));
          schema.merge_from(right);
          for (const auto& [k, v] : other) ref.insert_or_assign(k, v);
          break;
        }
        default: {
          std::vector<std::string> names{name(), name(), name()};
          std::vector<std::string_view> sorted(names.begin(), names.end());
          std::sort(sorted.begin(), sorted.end());
          schema.erase_sorted(sorted);
          for (const auto& n : names) ref.erase(n);
          break;
        }
      }
      ASSERT_EQ(entries_of(schema), entries_of(ref)) << "round " << round << " step " << step;
      const std::string probe = name();
      EXPECT_EQ(schema.contains(probe), ref.count(probe) == 1);
    }
  }
}

TEST(ColumnSchema, RepeatedNamesInALiteralKeepTheFirstAndInEntriesTheLast) {
  const ColumnSchema literal{{"b", "1"}, {"a", "2"}, {"b", "3"}};
  EXPECT_EQ(entries_of(literal), (ColumnSchema::Entries{{"a", "2"}, {"b", "1"}}));
  const auto built = ColumnSchema::from_entries({{"b", "1"}, {"a", "2"}, {"b", "3"}, {"b", "4"}});
  EXPECT_EQ(entries_of(built), (ColumnSchema::Entries{{"a", "2"}, {"b", "4"}}));
  // Past the few names sorted in place, and already in order, the rule holds.
  for (const bool ordered : {false, true}) {
    ColumnSchema::Entries many;
    Reference ref;
    for (int i = 0; i < 60; ++i) {
      const std::string name = "c" + std::to_string(ordered ? i / 3 + 10 : (i * 7) % 23);
      many.emplace_back(name, std::to_string(i));
      ref.insert_or_assign(name, std::to_string(i));
    }
    EXPECT_EQ(entries_of(ColumnSchema::from_entries(many)), entries_of(ref)) << ordered;
  }
}

// A footer's or a select's many names in reverse order are sorted once, not
// moved along one by one; the order is byte-wise, bytes above 0x7f last.
TEST(ColumnSchema, ManyNamesOutOfOrderSortByteWise) {
  ColumnSchema::Entries entries;
  for (int i = 20000; i > 0; --i) entries.emplace_back("c" + std::to_string(i), "LongType");
  entries.emplace_back("\xc3\xa9", "StringType");
  entries.emplace_back("Z", "StringType");
  const auto schema = ColumnSchema::from_entries(std::move(entries));
  ASSERT_EQ(schema.size(), 20002u);
  EXPECT_EQ(schema.begin()->first, "Z");
  EXPECT_EQ((schema.end() - 1)->first, "\xc3\xa9");
  EXPECT_TRUE(std::is_sorted(schema.begin(), schema.end()));
  EXPECT_EQ(schema.at("c123"), "LongType");
  EXPECT_THROW((void)schema.at("c0"), std::out_of_range);
}

}  // namespace
}  // namespace quorlex
