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
    ClearNodes(list_, store_);
    ResetList(list_);
  }

  IndexNode* Fresh(std::string name) {
    IndexNode* node = &store_.at(used_++);
    node->Name = std::move(name);
    return node;
  }

  void Insert(std::initializer_list<const char*> names) {
    for (const char* name : names) InsertNode(list_, Fresh(name));
  }

  // The names of Current's level, first to last, found by walking the links.
  std::vector<std::string> Level() const {
    const IndexNode* node = CurrentNode(list_);
    std::vector<std::string> names;
    if (node == nullptr) return names;
    while (node->Prior != nullptr) node = node->Prior;
    for (; node != nullptr; node = node->Next) names.push_back(node->Name);
    return names;
  }

  // (CurrentName sets the status: read the status first.)
  std::string Here() {
    std::string name;
    CurrentName(list_, name);
    return name;
  }

  KeywordList list_;
  std::array<IndexNode, 16> store_{};
  std::size_t used_ = 0;
};

using Names = std::vector<std::string>;

TEST_F(KeywordListTest, InsertKeepsCaseBlindOrderAndEqualNamesInArrivalOrder) {
  Insert({"Pear", "apple", "Apple", "banana"});
  EXPECT_EQ(Level(), (Names{"apple", "Apple", "banana", "Pear"}));
  EXPECT_EQ(Here(), "banana");
  EXPECT_EQ(GetListStatus(list_), kListOk);

  // Links agree both ways.
  const IndexNode* first = CurrentNode(list_)->Prior->Prior;
  EXPECT_EQ(first->Prior, nullptr);
  EXPECT_EQ(first->Next->Prior, first);
  EXPECT_EQ(first->Next->Next->Next->Next, nullptr);
}

TEST_F(KeywordListTest, InsertAfterTheWholeRunFromEitherSide) {
  Insert({"b", "a", "B", "c"});  // Current on c: coming down
  InsertNode(list_, Fresh("b"));
  Insert({"a"});  // Current on the last a: coming up
  InsertNode(list_, Fresh("B"));
  std::vector<std::string> level = Level();
  EXPECT_EQ(level, (Names{"a", "a", "b", "B", "b", "B", "c"}));
  // The newest B is the one just put in, last of its run.
  EXPECT_EQ(CurrentNode(list_)->Next->Name, "c");
}

TEST_F(KeywordListTest, FindStepsThroughAnEqualRunOnlyFromInsideIt) {
  Insert({"Pear", "apple", "Apple", "banana"});
  FindName(list_, "APPLE");  // from banana, coming down: the last of the run
  EXPECT_EQ(GetListStatus(list_), kListOk);
  EXPECT_EQ(Here(), "Apple");
  FindName(list_, "APPLE");  // already there: back to the first of the run
  EXPECT_EQ(Here(), "apple");
  FindName(list_, "APPLE");  // and on again
  EXPECT_EQ(Here(), "Apple");

  Insert({"zebra"});
  FindName(list_, "APPLE");  // coming up from smaller names lands on the first
  FindName(list_, "");
  EXPECT_EQ(GetListStatus(list_), kListNotFound);
  EXPECT_EQ(Here(), "apple");
  FindName(list_, "apple");
  EXPECT_EQ(Here(), "Apple");
}

TEST_F(KeywordListTest, FindMissingNameStandsNextToItsPlace) {
  Insert({"Pear", "apple", "Apple", "banana"});
  FindName(list_, "cherry");  // from banana, coming up
  EXPECT_EQ(GetListStatus(list_), kListNotFound);
  EXPECT_EQ(Here(), "Pear");
  FindName(list_, "cherry");  // from Pear, coming down
  EXPECT_EQ(GetListStatus(list_), kListNotFound);
  EXPECT_EQ(Here(), "banana");
  FindName(list_, "zz");
  EXPECT_EQ(Here(), "Pear");
  FindName(list_, "");
  EXPECT_EQ(GetListStatus(list_), kListNotFound);
  EXPECT_EQ(Here(), "apple");
}

TEST_F(KeywordListTest, FindComparesTheFirst31CharactersOnly) {
  const std::string name31(31, 'k');
  Insert({name31.c_str(), "a"});
  FindName(list_, name31 + "123456789");
  EXPECT_EQ(GetListStatus(list_), kListOk);
  EXPECT_EQ(Here(), name31);
}

TEST_F(KeywordListTest, OnlyAToZAreFolded) {
  Insert({"caf\xC9", "caf\xE9", "[", "a"});
  // 0xC9 and 0xE9 stay apart; "[" (91) sorts before the folded "a" (97).
  EXPECT_EQ(Level(), (Names{"[", "a", "caf\xC9", "caf\xE9"}));
  FindName(list_, "CAF\xE9");
  EXPECT_EQ(Here(), "caf\xE9");
  FindName(list_, "CAF\xC9");
  EXPECT_EQ(Here(), "caf\xC9");
}

TEST_F(KeywordListTest, EmptyListGivesStatusOneEverywhere) {
  struct Case {
    const char* what;
    void (*op)(KeywordList&);
  };
  const Case cases[] = {
      {"FindName", [](KeywordList& l) { FindName(l, "x"); }},
      {"NextNode", [](KeywordList& l) { NextNode(l); }},
      {"GoToTopLevel", [](KeywordList& l) { GoToTopLevel(l); }},
      {"EnterSubList", [](KeywordList& l) { EnterSubList(l); }},
      {"LeaveSubList", [](KeywordList& l) { LeaveSubList(l); }},
      {"InsertSubNode", [](KeywordList& l) { InsertSubNode(l, nullptr); }},
      {"InsertNode(null)", [](KeywordList& l) { InsertNode(l, nullptr); }},
  };
  for (const Case& c : cases) {
    SetListStatus(list_, 0);
    c.op(list_);
    EXPECT_EQ(GetListStatus(list_), kListEmpty) << c.what;
    EXPECT_EQ(CurrentNode(list_), nullptr) << c.what;
  }
  IndexNode* orphan = Fresh("x");
  InsertSubNode(list_, orphan);
  EXPECT_EQ(GetListStatus(list_), kListEmpty);
  std::string name = "stale";
  CurrentName(list_, name);
  EXPECT_EQ(GetListStatus(list_), kListEmpty);
  EXPECT_EQ(name, "");
}

TEST_F(KeywordListTest, CursorStatusesAtTheEdges) {
  Insert({"a", "b"});
  NextNode(list_);
  EXPECT_EQ(GetListStatus(list_), kListEmpty);
  EXPECT_EQ(Here(), "b");
  EnterSubList(list_);
  EXPECT_EQ(GetListStatus(list_), kListNoSubList);
  LeaveSubList(list_);
  EXPECT_EQ(GetListStatus(list_), kListTopLevel);
  GoToTopLevel(list_);
  EXPECT_EQ(GetListStatus(list_), kListOk);
  EXPECT_EQ(Here(), "b");
}

TEST_F(KeywordListTest, SubListsAreSortedAndEnteredAtTheLastInserted) {
  Insert({"fruit", "apple"});
  InsertSubNode(list_, Fresh("colours"));
  EXPECT_EQ(GetListStatus(list_), kListOk);
  InsertSubNode(list_, Fresh("Fruit"));
  EXPECT_EQ(Here(), "apple");  // Current stays on the keyword
  EXPECT_EQ(Level(), (Names{"apple", "fruit"}));

  EnterSubList(list_);
  EXPECT_EQ(GetListStatus(list_), kListOk);
  EXPECT_EQ(Here(), "Fruit");
  EXPECT_EQ(CurrentNode(list_)->Owner->Name, "apple");
  FindName(list_, "");
  EXPECT_EQ(GetListStatus(list_), kListNotFound);
  EXPECT_EQ(Here(), "colours");
  NextNode(list_);
  EXPECT_EQ(Here(), "Fruit");
  NextNode(list_);
  EXPECT_EQ(GetListStatus(list_), kListEmpty);

  InsertSubNode(list_, Fresh("x"));  // into the topic's own sub-list
  GoToTopLevel(list_);
  EXPECT_EQ(GetListStatus(list_), kListOk);
  EXPECT_EQ(Here(), "apple");
  LeaveSubList(list_);
  EXPECT_EQ(GetListStatus(list_), kListTopLevel);
}

TEST_F(KeywordListTest, EmptyNameSearchFromAboveStopsOnTheLastEmptyName) {
  Insert({"kiwi"});
  InsertSubNode(list_, Fresh(""));
  InsertSubNode(list_, Fresh(""));
  InsertSubNode(list_, Fresh("Fruit"));
  EnterSubList(list_);
  ASSERT_EQ(Here(), "Fruit");
  const IndexNode* second_empty = CurrentNode(list_)->Prior;
  FindName(list_, "");
  EXPECT_EQ(GetListStatus(list_), kListOk);
  EXPECT_EQ(CurrentNode(list_), second_empty);
  FindName(list_, "");  // from inside the run: back to its first
  EXPECT_EQ(CurrentNode(list_), second_empty->Prior);
}

}  // namespace
}  // namespace indexsupport
