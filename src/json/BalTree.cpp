/*
 * Maps UTF-16 names to integer keys in an AA tree. Every empty link points to one shared sentinel.
 * Insertion rebalances with Skew then Split on the way back up. Deletion uses the two-pointer
 * descent. Removing a name lowers every key above the removed one.
 */
#include "json/BalTree.h"

namespace dar {
namespace {

PBalNode Sentinel() {
  // One sentinel serves every tree; its self-links are set once, at first use.
  static TBalNode sentinel;
  static const bool linked = (sentinel.left = sentinel.right = &sentinel, true);
  (void)linked;
  return &sentinel;
}

}  // namespace

TBalTree::TBalTree() : fbottom(Sentinel()) {
  froot = fbottom;
  fdeleted = fbottom;
  flast = fbottom;
}

TBalTree::~TBalTree() { Clear(); }

// Recursion depth is the tree's height, logarithmic in its size.
void TBalTree::FreeNodes(PBalNode t) {
  if (t == fbottom) return;
  FreeNodes(t->left);
  FreeNodes(t->right);
  delete t;
}

void TBalTree::Clear() {
  FreeNodes(froot);
  froot = fbottom;
  fdeleted = fbottom;
  flast = fbottom;
}

// Neither rotation changes the sentinel: its own links already point to it.
void TBalTree::Skew(PBalNode& t) {
  if (t == fbottom) return;
  if (t->left->level == t->level) {
    PBalNode l = t->left;
    t->left = l->right;
    l->right = t;
    t = l;
  }
}

void TBalTree::Split(PBalNode& t) {
  if (t == fbottom) return;
  if (t->right->right->level == t->level) {
    PBalNode r = t->right;
    t->right = r->left;
    r->left = t;
    ++r->level;
    t = r;
  }
}

bool TBalTree::Insert(std::u16string_view ws, int32_t x) { return InsertAt(froot, ws, x); }

bool TBalTree::InsertAt(PBalNode& t, std::u16string_view ws, int32_t x) {
  if (t == fbottom) {
    PBalNode n = new TBalNode;
    n->key = x;
    n->nm.assign(ws);
    n->left = fbottom;
    n->right = fbottom;
    n->level = 1;
    t = n;
    return true;
  }
  bool result;
  // An equal name returns false and leaves the tree unchanged.
  const int c = ws.compare(t->nm);
  if (c < 0)
    result = InsertAt(t->left, ws, x);
  else if (c > 0)
    result = InsertAt(t->right, ws, x);
  else
    return false;
  // Skew removes a left link at the same level; Split then lifts a node that has two right links
  // at its level.
  Skew(t);
  Split(t);
  return result;
}

bool TBalTree::Delete(std::u16string_view ws) {
  fdeleted = fbottom;
  flast = fbottom;
  const bool result = DeleteAt(froot, ws);
  fdeleted = fbottom;
  flast = fbottom;
  return result;
}

bool TBalTree::DeleteAt(PBalNode& t, std::u16string_view ws) {
  if (t == fbottom) return false;
  // After the descent, flast is the last node visited and fdeleted is the last node where the
  // search went right, which is the match if there is one.
  flast = t;
  bool result;
  if (ws.compare(t->nm) < 0) {
    result = DeleteAt(t->left, ws);
  } else {
    fdeleted = t;
    result = DeleteAt(t->right, ws);
  }
  // The matched node takes the name and key of its in-order neighbour flast. Then flast is freed
  // and replaced by its right link.
  if (t == flast && fdeleted != fbottom && ws == fdeleted->nm) {
    // Example: removing key 2 from keys 0..4 turns keys 3 and 4 into 2 and 3.
    LowerKeysAbove(fdeleted->key);
    fdeleted->key = flast->key;
    fdeleted->nm = flast->nm;
    fdeleted = fbottom;
    t = t->right;
    delete flast;
    flast = fbottom;
    result = true;
  } else if (t->left->level < t->level - 1 || t->right->level < t->level - 1) {
    --t->level;
    if (t->right->level > t->level) t->right->level = t->level;
    Skew(t);
    Skew(t->right);
    Skew(t->right->right);
    Split(t);
    Split(t->right);
  }
  return result;
}

int32_t TBalTree::IndexOf(std::u16string_view ws) const {
  PBalNode t = froot;
  while (t != fbottom) {
    const int c = ws.compare(t->nm);
    if (c == 0) return t->key;
    t = c < 0 ? t->left : t->right;
  }
  return -1;
}

void TBalTree::LowerKeysAbove(int32_t key) { LowerKeys(froot, key); }

void TBalTree::LowerKeys(PBalNode t, int32_t key) {
  if (t == fbottom) return;
  if (t->key > key) --t->key;
  LowerKeys(t->left, key);
  LowerKeys(t->right, key);
}

std::string TBalTree::counters() const {
  // For an empty tree this reports the sentinel's level.
  return "Balanced tree root node level is " + std::to_string(froot->level);
}

}  // namespace dar
