/*
 * Tests a list that owns raw pointers. Get returns null for null entries and for indexes outside
 * [0, size), and Clear(true) deletes from last to first, skipping nulls. A custom deleter already
 * sees the list without the item being deleted, Clear(false) deletes nothing, and the destructor
 * deletes whatever is still listed.
 */
#include "OwnedPtrList.h"

#include <gtest/gtest.h>

#include <vector>

namespace fx {
namespace {

// Appends its id to log when destroyed, so tests can see which objects were deleted and in what
// order.
struct Tracked {
  explicit Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
  ~Tracked() { log->push_back(id); }
  int id;
  std::vector<int>* log;
};

TEST(OwnedPtrList, AddGetAndBounds) {
  std::vector<int> log;
  OwnedPtrList<Tracked> list;
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_EQ(list.Get(0), nullptr);
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(list.Add(new Tracked(i, &log)));
  ASSERT_TRUE(list.Add(nullptr));
  EXPECT_EQ(list.GetSize(), 601);
  EXPECT_EQ(list.Get(599)->id, 599);
  EXPECT_EQ(list.Get(600), nullptr);
  EXPECT_EQ(list.Get(601), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  list.Clear(true);
  EXPECT_EQ(list.GetSize(), 0);
  ASSERT_EQ(log.size(), 600u);
  EXPECT_EQ(log.front(), 599);  // last to first
  EXPECT_EQ(log.back(), 0);
}

TEST(OwnedPtrList, DeleterSeesTheListWithoutTheItem) {
  // These are static so that the captureless deleter lambda can reach them.
  static OwnedPtrList<int>* sList;
  static std::vector<int> sSizes;
  sSizes.clear();
  OwnedPtrList<int> list;
  sList = &list;
  list.Add(new int(1));
  list.Add(nullptr);
  list.Add(new int(3));
  list.Clear(true, [](int* item) {
    sSizes.push_back(sList->GetSize());
    delete item;
  });
  // Item 3 is deleted while the list holds two entries. The null entry is removed without a
  // deleter call, and item 1 is deleted while the list is empty.
  EXPECT_EQ(sSizes, (std::vector<int>{2, 0}));
  EXPECT_EQ(list.GetSize(), 0);
}

TEST(OwnedPtrList, ClearWithoutDeletingLeavesItemsToTheCaller) {
  std::vector<int> log;
  Tracked keep(1, &log);
  {
    OwnedPtrList<Tracked> list;
    // keep lives on the stack, so Clear(false) must leave it alone.
    list.Add(&keep);
    list.Clear(false);
    EXPECT_EQ(list.GetSize(), 0);
  }
  EXPECT_TRUE(log.empty());
}

TEST(OwnedPtrList, DestructorDeletesWhatIsStillListed) {
  std::vector<int> log;
  {
    OwnedPtrList<Tracked> list;
    list.Add(new Tracked(1, &log));
    list.Add(new Tracked(2, &log));
  }
  EXPECT_EQ(log, (std::vector<int>{2, 1}));
}

}  // namespace
}  // namespace fx
