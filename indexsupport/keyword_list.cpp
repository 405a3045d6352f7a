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

#include <algorithm>

namespace indexsupport {
namespace {

constinit IndexNode* Current = nullptr;
constinit std::int16_t ListStatus = kListOk;

// -1, 0 or 1 as `a` is less than, equal to or greater than `b`, byte by byte
// as unsigned values; a name that is the beginning of the other is smaller.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Compares the name of `node` with a target already in LowerName form.
int CompareNode(const IndexNode* node, std::string_view target) {
  return CompareFolded(LowerName(node->Name), target);
}

// Walks back at least one node (when there is one) until Current's name is
// not greater than the target or the level begins.
void BackToName(std::string_view target) {
  if (Current->Prior == nullptr) return;
  do {
    Current = Current->Prior;
  } while (CompareNode(Current, target) > 0 && Current->Prior != nullptr);
}

// Walks on at least one node (when there is one) until Current's name is not
// less than the target or the level ends.
void OnToName(std::string_view target) {
  if (Current->Next == nullptr) return;
  do {
    Current = Current->Next;
  } while (CompareNode(Current, target) < 0 && Current->Next != nullptr);
}

void OnOverEqualNames(std::string_view target) {
  while (Current->Next != nullptr && CompareNode(Current->Next, target) == 0) {
    Current = Current->Next;
  }
}

void LinkBefore(IndexNode* node) {
  node->Next = Current;
  node->Prior = Current->Prior;
  if (node->Prior != nullptr) node->Prior->Next = node;
  Current->Prior = node;
  node->Owner = Current->Owner;
}

void LinkAfter(IndexNode* node) {
  node->Prior = Current;
  node->Next = Current->Next;
  if (node->Next != nullptr) node->Next->Prior = node;
  Current->Next = node;
  node->Owner = Current->Owner;
}

}  // namespace

std::string LowerName(std::string_view name) {
  std::string lower(name.substr(0, kMaxNameLength));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

void ClearNodes(std::span<IndexNode> nodes) {
  for (IndexNode& node : nodes) node = IndexNode{};
  ListStatus = kListOk;
}

std::int16_t GetListStatus() { return ListStatus; }

void SetListStatus(std::int16_t code) { ListStatus = code; }

void ResetList() {
  Current = nullptr;
  ListStatus = kListOk;
}

const IndexNode* CurrentNode() { return Current; }

void CurrentName(std::string& name) {
  if (Current == nullptr) {
    ListStatus = kListEmpty;
    name.clear();
    return;
  }
  ListStatus = kListOk;
  name = Current->Name;
}

void InsertNode(IndexNode* node) {
  if (node == nullptr) {
    ListStatus = kListEmpty;
    return;
  }
  ListStatus = kListOk;
  if (Current == nullptr) {
    node->Prior = node->Next = node->Sub = node->Owner = nullptr;
    Current = node;
    return;
  }
  const std::string target = LowerName(node->Name);
  const int order = CompareNode(Current, target);
  if (order == 0) {
    OnOverEqualNames(target);
  } else if (order > 0) {
    BackToName(target);
  } else {
    OnToName(target);
    if (CompareNode(Current, target) == 0) OnOverEqualNames(target);
  }
  if (CompareNode(Current, target) > 0) {
    LinkBefore(node);
  } else {
    LinkAfter(node);
  }
  Current = node;
}

void FindName(std::string_view name) {
  const std::string target = LowerName(name);
  if (Current == nullptr) {
    ListStatus = kListEmpty;
    return;
  }
  const int order = CompareNode(Current, target);
  if (order > 0) {
    BackToName(target);
  } else if (order < 0) {
    OnToName(target);
  } else if (Current->Next != nullptr && CompareNode(Current->Next, target) == 0) {
    // Current already had the name: step through the run of equal names,
    // and from its last node back to its first.
    Current = Current->Next;
  } else {
    while (Current->Prior != nullptr && CompareNode(Current->Prior, target) == 0) {
      Current = Current->Prior;
    }
  }
  ListStatus = CompareNode(Current, target) == 0 ? kListOk : kListNotFound;
}

void NextNode() {
  if (Current == nullptr || Current->Next == nullptr) {
    ListStatus = kListEmpty;
    return;
  }
  ListStatus = kListOk;
  Current = Current->Next;
}

void InsertSubNode(IndexNode* node) {
  if (node == nullptr || Current == nullptr) {
    ListStatus = kListEmpty;
    return;
  }
  ListStatus = kListOk;
  IndexNode* const owner = Current;
  Current = owner->Sub;
  InsertNode(node);
  node->Owner = owner;
  Current = owner;
  owner->Sub = node;
}

void EnterSubList() {
  if (Current == nullptr) {
    ListStatus = kListEmpty;
  } else if (Current->Sub == nullptr) {
    ListStatus = kListNoSubList;
  } else {
    ListStatus = kListOk;
    Current = Current->Sub;
  }
}

void LeaveSubList() {
  if (Current == nullptr) {
    ListStatus = kListEmpty;
  } else if (Current->Owner == nullptr) {
    ListStatus = kListTopLevel;
  } else {
    ListStatus = kListOk;
    Current = Current->Owner;
  }
}

void GoToTopLevel() {
  ListStatus = kListOk;
  while (ListStatus == kListOk) LeaveSubList();
  if (Current != nullptr) ListStatus = kListOk;
}

}  // namespace indexsupport
