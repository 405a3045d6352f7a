// keyword_list.h - the sorted keyword list: keywords, and their topics under
// each, kept in case-blind order and walked through one cursor.
//
// The list is a tree of levels. A level is a chain of nodes linked both ways,
// in ascending name order; equal names stand in the order they were put in.
// A node may own a sub-list: its `Sub` points at the node of that level put
// in last, and every node of the level points back at it through `Owner`.
// The only way in is the cursor `Current`, and every operation leaves its
// outcome in the list status (see the k* codes below). Both live in a
// KeywordList that the caller owns and hands to every operation.
//
// The list never allocates: the caller owns the nodes, names them, and hands
// them over one at a time with empty links. Nodes must not move while linked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace indexsupport {

// Names are compared by their first 31 characters.
inline constexpr std::size_t kMaxNameLength = 31;

// List statuses.
inline constexpr std::int16_t kListOk = 0;          // done; FindName: found
inline constexpr std::int16_t kListEmpty = 1;       // no node to work on, or end of a level
inline constexpr std::int16_t kListNoSubList = 2;   // EnterSubList: Current has none
inline constexpr std::int16_t kListTopLevel = 3;    // LeaveSubList: already on top
inline constexpr std::int16_t kListNotFound = 5;    // FindName: Current stands next to its place
inline constexpr std::int16_t kListStoreFull = -1;  // set by the caller when its nodes run out

struct IndexNode {
  std::string Name;  // as the caller wrote it, letter case kept
  IndexNode* Prior = nullptr;
  IndexNode* Next = nullptr;
  IndexNode* Sub = nullptr;    // the node of the sub-list put in last
  IndexNode* Owner = nullptr;  // null on the top level
};

// The cursor and the status of the last operation.
struct KeywordList {
  IndexNode* Current = nullptr;
  std::int16_t ListStatus = kListOk;
};

// Clears every node of the store: empty name, empty links; status 0.
void ClearNodes(KeywordList& list, std::span<IndexNode> nodes);

[[nodiscard]] std::int16_t GetListStatus(const KeywordList& list);
void SetListStatus(KeywordList& list, std::int16_t code);

// Empties the list; the nodes themselves are left as they are.
void ResetList(KeywordList& list);

// Copies the name of Current into `name` (status 0), or gives the empty
// name with status 1 on an empty list.
void CurrentName(KeywordList& list, std::string& name);

// Links `node` into Current's level at its sorted place, after every equal
// name, and makes it Current. On an empty list it starts the top level.
void InsertNode(KeywordList& list, IndexNode* node);

// Moves Current within its level to a node with `name` (status 0) or next
// to the place it would have (status 5).
void FindName(KeywordList& list, std::string_view name);

// Moves Current on to its Next (status 0); status 1 at the end of a level.
void NextNode(KeywordList& list);

// Links `node` into the sub-list of Current at its sorted place; Current
// stays where it is.
void InsertSubNode(KeywordList& list, IndexNode* node);

// Moves Current to the node of its sub-list put in last (status 0), or
// leaves it (2: no sub-list; 1: empty list).
void EnterSubList(KeywordList& list);

// Moves Current up to its Owner (status 0), or leaves it (3: top level;
// 1: empty list).
void LeaveSubList(KeywordList& list);

// Moves Current up to the top level; status 0, or 1 on an empty list.
void GoToTopLevel(KeywordList& list);

// The cursor itself, for tests and diagnostics.
[[nodiscard]] const IndexNode* CurrentNode(const KeywordList& list);

// Orders two names as the list does: by their first 31 characters, A to Z
// folded to a to z and every other byte kept, bytes as unsigned values, a
// name that is the beginning of the other first. Negative, zero or positive.
[[nodiscard]] int CompareNames(std::string_view a, std::string_view b);

}  // namespace indexsupport
