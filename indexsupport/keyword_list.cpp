// keyword_list.cpp - the sorted keyword list and its one cursor.
//
// Searching walks a level one node at a time from wherever Current stands,
// so where a search ends among equal names depends on the direction it came
// from: coming down from greater names it stops on the last of a run of
// equal names, coming up from smaller ones on the first. A search for the
// name that Current already has steps through the run instead, one node per
// call, and then starts the run again. The index writer relies on exactly
// this when it looks for the first node of a level with the empty name.

#include "indexsupport/keyword_list.h"

#include "platform/ascii.h"

namespace indexsupport {
namespace {

std::string_view Significant(std::string_view name) { return name.substr(0, kMaxNameLength); }

int CompareNode(const IndexNode* node, std::string_view target) {
  return CompareNames(node->Name, target);
}

// Walks back at least one node (when there is one) until Current's name is
// not greater than the target or the level begins.
void BackToName(KeywordList& list, std::string_view target) {
  if (list.Current->Prior == nullptr) return;
  do {
    list.Current = list.Current->Prior;
  } while (CompareNode(list.Current, target) > 0 && list.Current->Prior != nullptr);
}

// Walks on at least one node (when there is one) until Current's name is not
// less than the target or the level ends.
void OnToName(KeywordList& list, std::string_view target) {
  if (list.Current->Next == nullptr) return;
  do {
    list.Current = list.Current->Next;
  } while (CompareNode(list.Current, target) < 0 && list.Current->Next != nullptr);
}

void OnOverEqualNames(KeywordList& list, std::string_view target) {
  while (list.Current->Next != nullptr && CompareNode(list.Current->Next, target) == 0) {
    list.Current = list.Current->Next;
  }
}

void LinkBefore(IndexNode* current, IndexNode* node) {
  node->Next = current;
  node->Prior = current->Prior;
  if (node->Prior != nullptr) node->Prior->Next = node;
  current->Prior = node;
  node->Owner = current->Owner;
}

void LinkAfter(IndexNode* current, IndexNode* node) {
  node->Prior = current;
  node->Next = current->Next;
  if (node->Next != nullptr) node->Next->Prior = node;
  current->Next = node;
  node->Owner = current->Owner;
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
  return platform::CompareIgnoringCase(Significant(a), Significant(b));
}

void ClearNodes(KeywordList& list, std::span<IndexNode> nodes) {
  for (IndexNode& node : nodes) node = IndexNode{};
  list.ListStatus = kListOk;
}

std::int16_t GetListStatus(const KeywordList& list) { return list.ListStatus; }

void SetListStatus(KeywordList& list, std::int16_t code) { list.ListStatus = code; }

void ResetList(KeywordList& list) {
  list.Current = nullptr;
  list.ListStatus = kListOk;
}

const IndexNode* CurrentNode(const KeywordList& list) { return list.Current; }

void CurrentName(KeywordList& list, std::string& name) {
  if (list.Current == nullptr) {
    list.ListStatus = kListEmpty;
    name.clear();
    return;
  }
  list.ListStatus = kListOk;
  name = list.Current->Name;
}

void InsertNode(KeywordList& list, IndexNode* node) {
  if (node == nullptr) {
    list.ListStatus = kListEmpty;
    return;
  }
  list.ListStatus = kListOk;
  if (list.Current == nullptr) {
    node->Prior = node->Next = node->Sub = node->Owner = nullptr;
    list.Current = node;
    return;
  }
  const std::string_view target = node->Name;
  const int order = CompareNode(list.Current, target);
  if (order == 0) {
    OnOverEqualNames(list, target);
  } else if (order > 0) {
    BackToName(list, target);
  } else {
    OnToName(list, target);
    if (CompareNode(list.Current, target) == 0) OnOverEqualNames(list, target);
  }
  if (CompareNode(list.Current, target) > 0) {
    LinkBefore(list.Current, node);
  } else {
    LinkAfter(list.Current, node);
  }
  list.Current = node;
}

void FindName(KeywordList& list, std::string_view name) {
  const std::string_view target = name;
  if (list.Current == nullptr) {
    list.ListStatus = kListEmpty;
    return;
  }
  IndexNode*& current = list.Current;
  const int order = CompareNode(current, target);
  if (order > 0) {
    BackToName(list, target);
  } else if (order < 0) {
    OnToName(list, target);
  } else if (current->Next != nullptr && CompareNode(current->Next, target) == 0) {
    // Current already had the name: step through the run of equal names,
    // and from its last node back to its first.
    current = current->Next;
  } else {
    while (current->Prior != nullptr && CompareNode(current->Prior, target) == 0) {
      current = current->Prior;
    }
  }
  list.ListStatus = CompareNode(current, target) == 0 ? kListOk : kListNotFound;
}

void NextNode(KeywordList& list) {
  if (list.Current == nullptr || list.Current->Next == nullptr) {
    list.ListStatus = kListEmpty;
    return;
  }
  list.ListStatus = kListOk;
  list.Current = list.Current->Next;
}

void InsertSubNode(KeywordList& list, IndexNode* node) {
  if (node == nullptr || list.Current == nullptr) {
    list.ListStatus = kListEmpty;
    return;
  }
  list.ListStatus = kListOk;
  IndexNode* const owner = list.Current;
  list.Current = owner->Sub;
  InsertNode(list, node);
  node->Owner = owner;
  list.Current = owner;
  owner->Sub = node;
}

void EnterSubList(KeywordList& list) {
  if (list.Current == nullptr) {
    list.ListStatus = kListEmpty;
  } else if (list.Current->Sub == nullptr) {
    list.ListStatus = kListNoSubList;
  } else {
    list.ListStatus = kListOk;
    list.Current = list.Current->Sub;
  }
}

void LeaveSubList(KeywordList& list) {
  if (list.Current == nullptr) {
    list.ListStatus = kListEmpty;
  } else if (list.Current->Owner == nullptr) {
    list.ListStatus = kListTopLevel;
  } else {
    list.ListStatus = kListOk;
    list.Current = list.Current->Owner;
  }
}

void GoToTopLevel(KeywordList& list) {
  list.ListStatus = kListOk;
  while (list.ListStatus == kListOk) LeaveSubList(list);
  if (list.Current != nullptr) list.ListStatus = kListOk;
}

}  // namespace indexsupport
