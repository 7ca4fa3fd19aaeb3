// A binding's columns share one pool with the other bindings of an analysis:
// each reads its own columns, in order, and changing one never shows in
// another.
#include <gtest/gtest.h>

#include "common/frame_binding.hpp"

namespace quorlex {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairs(const FrameColumns& columns) { return {columns.begin(), columns.end()}; }

TEST(FrameColumns, BindingsOfOnePoolEachReadTheirOwnColumnsInOrder) {
  FrameColumns::Interner pool;
  FrameColumns wide = pool.make(3), narrow = pool.make(2), repeated = pool.make(2);
  pool.add(wide, "id", "LongType");
  pool.add(wide, "amount", "DecimalType(10,2)");
  pool.add(narrow, "amount", "DecimalType(10,2)");
  pool.add(wide, "day", "DateType");
  pool.add(narrow, "id", "StringType");  // the same name with another type is another column
  pool.add(repeated, "id", "LongType");
  pool.add(repeated, "id", "LongType");  // a name may repeat in a frame
  EXPECT_EQ(pairs(wide), (Pairs{{"id", "LongType"}, {"amount", "DecimalType(10,2)"}, {"day", "DateType"}}));
  EXPECT_EQ(pairs(narrow), (Pairs{{"amount", "DecimalType(10,2)"}, {"id", "StringType"}}));
  EXPECT_EQ(pairs(repeated), (Pairs{{"id", "LongType"}, {"id", "LongType"}}));
  EXPECT_EQ(repeated[1].second, "LongType");
  // Equal by their columns, whatever pool holds them.
  EXPECT_EQ(narrow, (FrameColumns{{"amount", "DecimalType(10,2)"}, {"id", "StringType"}}));
  EXPECT_FALSE(wide == narrow);
}

TEST(FrameColumns, AppendingToACopyLeavesTheOthersAsTheyWere) {
  FrameColumns::Interner pool;
  FrameColumns a = pool.make(1), b = pool.make(1);
  pool.add(a, "id", "LongType");
  pool.add(b, "name", "StringType");
  FrameColumns copy = a;
  copy.emplace_back("extra", "IntegerType");
  EXPECT_EQ(pairs(copy), (Pairs{{"id", "LongType"}, {"extra", "IntegerType"}}));
  EXPECT_EQ(pairs(a), (Pairs{{"id", "LongType"}}));
  EXPECT_EQ(pairs(b), (Pairs{{"name", "StringType"}}));
  FrameColumns alone;
  alone.emplace_back("x", "LongType");
  alone.emplace_back("y", "LongType");
  EXPECT_EQ(pairs(alone), (Pairs{{"x", "LongType"}, {"y", "LongType"}}));
}

}  // namespace
}  // namespace quorlex
