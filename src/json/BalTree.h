// TBalTree: the name index of a JSON object. Maps field names to positions in
// the object's child list, as a level-balanced (AA) binary search tree.
//
// Names are compared by their UTF-16 code units as unsigned numbers (exact,
// case-sensitive, shorter-is-smaller on a common prefix); no locale rules.
// A sentinel node (level 0, both links to itself) stands for every absent
// node; it is never written, so every tree shares one.
// Thread safety: none; a tree is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dar {

struct TBalNode;
using PBalNode = TBalNode*;

struct TBalNode {
  PBalNode left = nullptr;
  PBalNode right = nullptr;
  uint8_t level = 0;
  int32_t key = 0;     // position of the field in the object's child list
  std::u16string nm;   // field name
};

class TBalTree {
 public:
  TBalTree();
  ~TBalTree();
  TBalTree(const TBalTree&) = delete;
  TBalTree& operator=(const TBalTree&) = delete;

  // Frees every node; the tree is empty afterwards.
  void Clear();
  // Enters (ws, x). Returns false and changes nothing when ws is present.
  bool Insert(std::u16string_view ws, int32_t x);
  // Removes ws and lowers by one every stored position greater than the
  // removed one. Returns false and changes nothing when ws is absent.
  bool Delete(std::u16string_view ws);
  // The position stored for ws, or -1.
  int32_t IndexOf(std::u16string_view ws) const;
  // Lowers by one every stored position greater than key.
  void LowerKeysAbove(int32_t key);
  // "Balanced tree root node level is %d" (0 for an empty tree).
  std::string counters() const;

 private:
  void Skew(PBalNode& t);
  void Split(PBalNode& t);
  bool InsertAt(PBalNode& t, std::u16string_view ws, int32_t x);
  bool DeleteAt(PBalNode& t, std::u16string_view ws);
  void FreeNodes(PBalNode t);
  void LowerKeys(PBalNode t, int32_t key);

  PBalNode froot;
  PBalNode fbottom;
  PBalNode fdeleted;
  PBalNode flast;
};

}  // namespace dar
