// keyword_list_test.cpp - order, cursor moves and statuses of the keyword list.

#include "indexsupport/keyword_list.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace indexsupport {
namespace {

class KeywordListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearNodes(store_);
    ResetList();
  }

  IndexNode* Fresh(std::string name) {
    IndexNode* node = &store_.at(used_++);
    node->Name = std::move(name);
    return node;
  }

  void Insert(std::initializer_list<const char*> names) {
    for (const char* name : names) InsertNode(Fresh(name));
  }

  // The names of Current's level, first to last, found by walking the links.
  static std::vector<std::string> Level() {
    const IndexNode* node = CurrentNode();
    std::vector<std::string> names;
    if (node == nullptr) return names;
    while (node->Prior != nullptr) node = node->Prior;
    for (; node != nullptr; node = node->Next) names.push_back(node->Name);
    return names;
  }

  // (CurrentName sets the status: read the status first.)
  static std::string Here() {
    std::string name;
    CurrentName(name);
    return name;
  }

  std::array<IndexNode, 16> store_{};
  std::size_t used_ = 0;
};

using Names = std::vector<std::string>;

TEST_F(KeywordListTest, InsertKeepsCaseBlindOrderAndEqualNamesInArrivalOrder) {
  Insert({"Pear", "apple", "Apple", "banana"});
  EXPECT_EQ(Level(), (Names{"apple", "Apple", "banana", "Pear"}));
  EXPECT_EQ(Here(), "banana");
  EXPECT_EQ(GetListStatus(), kListOk);

  // Links agree both ways.
  const IndexNode* first = CurrentNode()->Prior->Prior;
  EXPECT_EQ(first->Prior, nullptr);
  EXPECT_EQ(first->Next->Prior, first);
  EXPECT_EQ(first->Next->Next->Next->Next, nullptr);
}

TEST_F(KeywordListTest, InsertAfterTheWholeRunFromEitherSide) {
  Insert({"b", "a", "B", "c"});  // Current on c: coming down
  InsertNode(Fresh("b"));
  Insert({"a"});  // Current on the last a: coming up
  InsertNode(Fresh("B"));
  std::vector<std::string> level = Level();
  EXPECT_EQ(level, (Names{"a", "a", "b", "B", "b", "B", "c"}));
  // The newest B is the one just put in, last of its run.
  EXPECT_EQ(CurrentNode()->Next->Name, "c");
}

TEST_F(KeywordListTest, FindStepsThroughAnEqualRunOnlyFromInsideIt) {
  Insert({"Pear", "apple", "Apple", "banana"});
  FindName("APPLE");  // from banana, coming down: the last of the run
  EXPECT_EQ(GetListStatus(), kListOk);
  EXPECT_EQ(Here(), "Apple");
  FindName("APPLE");  // already there: back to the first of the run
  EXPECT_EQ(Here(), "apple");
  FindName("APPLE");  // and on again
  EXPECT_EQ(Here(), "Apple");

  Insert({"zebra"});
  FindName("APPLE");  // coming up from smaller names lands on the first
  FindName("");
  EXPECT_EQ(GetListStatus(), kListNotFound);
  EXPECT_EQ(Here(), "apple");
  FindName("apple");
  EXPECT_EQ(Here(), "Apple");
}

TEST_F(KeywordListTest, FindMissingNameStandsNextToItsPlace) {
  Insert({"Pear", "apple", "Apple", "banana"});
  FindName("cherry");  // from banana, coming up
  EXPECT_EQ(GetListStatus(), kListNotFound);
  EXPECT_EQ(Here(), "Pear");
  FindName("cherry");  // from Pear, coming down
  EXPECT_EQ(GetListStatus(), kListNotFound);
  EXPECT_EQ(Here(), "banana");
  FindName("zz");
  EXPECT_EQ(Here(), "Pear");
  FindName("");
  EXPECT_EQ(GetListStatus(), kListNotFound);
  EXPECT_EQ(Here(), "apple");
}

TEST_F(KeywordListTest, FindComparesTheFirst31CharactersOnly) {
  const std::string name31(31, 'k');
  Insert({name31.c_str(), "a"});
  FindName(name31 + "123456789");
  EXPECT_EQ(GetListStatus(), kListOk);
  EXPECT_EQ(Here(), name31);
}

TEST_F(KeywordListTest, OnlyAToZAreFolded) {
  Insert({"caf\xC9", "caf\xE9", "[", "a"});
  // 0xC9 and 0xE9 stay apart; "[" (91) sorts before the folded "a" (97).
  EXPECT_EQ(Level(), (Names{"[", "a", "caf\xC9", "caf\xE9"}));
  FindName("CAF\xE9");
  EXPECT_EQ(Here(), "caf\xE9");
  FindName("CAF\xC9");
  EXPECT_EQ(Here(), "caf\xC9");
}

TEST_F(KeywordListTest, EmptyListGivesStatusOneEverywhere) {
  struct Case {
    const char* what;
    void (*op)();
  };
  const Case cases[] = {
      {"FindName", [] { FindName("x"); }},
      {"NextNode", [] { NextNode(); }},
      {"GoToTopLevel", [] { GoToTopLevel(); }},
      {"EnterSubList", [] { EnterSubList(); }},
      {"LeaveSubList", [] { LeaveSubList(); }},
      {"InsertSubNode", [] { InsertSubNode(nullptr); }},
      {"InsertNode(null)", [] { InsertNode(nullptr); }},
  };
  for (const Case& c : cases) {
    SetListStatus(0);
    c.op();
    EXPECT_EQ(GetListStatus(), kListEmpty) << c.what;
    EXPECT_EQ(CurrentNode(), nullptr) << c.what;
  }
  IndexNode* orphan = Fresh("x");
  InsertSubNode(orphan);
  EXPECT_EQ(GetListStatus(), kListEmpty);
  std::string name = "stale";
  CurrentName(name);
  EXPECT_EQ(GetListStatus(), kListEmpty);
  EXPECT_EQ(name, "");
}

TEST_F(KeywordListTest, CursorStatusesAtTheEdges) {
  Insert({"a", "b"});
  NextNode();
  EXPECT_EQ(GetListStatus(), kListEmpty);
  EXPECT_EQ(Here(), "b");
  EnterSubList();
  EXPECT_EQ(GetListStatus(), kListNoSubList);
  LeaveSubList();
  EXPECT_EQ(GetListStatus(), kListTopLevel);
  GoToTopLevel();
  EXPECT_EQ(GetListStatus(), kListOk);
  EXPECT_EQ(Here(), "b");
}

TEST_F(KeywordListTest, SubListsAreSortedAndEnteredAtTheLastInserted) {
  Insert({"fruit", "apple"});
  InsertSubNode(Fresh("colours"));
  EXPECT_EQ(GetListStatus(), kListOk);
  InsertSubNode(Fresh("Fruit"));
  EXPECT_EQ(Here(), "apple");  // Current stays on the keyword
  EXPECT_EQ(Level(), (Names{"apple", "fruit"}));

  EnterSubList();
  EXPECT_EQ(GetListStatus(), kListOk);
  EXPECT_EQ(Here(), "Fruit");
  EXPECT_EQ(CurrentNode()->Owner->Name, "apple");
  FindName("");
  EXPECT_EQ(GetListStatus(), kListNotFound);
  EXPECT_EQ(Here(), "colours");
  NextNode();
  EXPECT_EQ(Here(), "Fruit");
  NextNode();
  EXPECT_EQ(GetListStatus(), kListEmpty);

  InsertSubNode(Fresh("x"));  // into the topic's own sub-list
  GoToTopLevel();
  EXPECT_EQ(GetListStatus(), kListOk);
  EXPECT_EQ(Here(), "apple");
  LeaveSubList();
  EXPECT_EQ(GetListStatus(), kListTopLevel);
}

TEST_F(KeywordListTest, EmptyNameSearchFromAboveStopsOnTheLastEmptyName) {
  Insert({"kiwi"});
  InsertSubNode(Fresh(""));
  InsertSubNode(Fresh(""));
  InsertSubNode(Fresh("Fruit"));
  EnterSubList();
  ASSERT_EQ(Here(), "Fruit");
  const IndexNode* second_empty = CurrentNode()->Prior;
  FindName("");
  EXPECT_EQ(GetListStatus(), kListOk);
  EXPECT_EQ(CurrentNode(), second_empty);
  FindName("");  // from inside the run: back to its first
  EXPECT_EQ(CurrentNode(), second_empty->Prior);
}

}  // namespace
}  // namespace indexsupport
