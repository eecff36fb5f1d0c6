// Memory of JSON nodes and of containers' child lists. A tree is built and
// freed node by node, thousands of small blocks at a time; each thread keeps
// the freed blocks (up to kMaxCachedBytes) in free lists by size and hands
// them to the next nodes and lists it makes. Blocks come from and go back to the global operator new/delete, so
// a node may be freed on another thread than the one that made it. A
// thread's cache is emptied when the thread ends.
//
// Under AddressSanitizer nothing is cached: every node goes straight to the
// global operator new/delete, so the sanitizer sees each free (a use of a
// freed node is reported) and its leak check at process end never mistakes
// the cache of a thread that is still ending for a leak.
#include <cstddef>
#include <new>

#include "json/Json.h"

#if defined(__SANITIZE_ADDRESS__)
#define DAR_JSON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAR_JSON_ASAN 1
#endif
#endif

#ifdef DAR_JSON_ASAN
constexpr bool kCacheNodes = false;
#else
constexpr bool kCacheNodes = true;
#endif

namespace dar {
namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = 16;  // blocks of 16 .. 256 bytes
// Enough for the nodes of a tree read from about 1 MB of text; a worker
// thread gives everything back when it ends.
constexpr size_t kMaxCachedBytes = size_t{8} << 20;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so usable until the thread's very end.
struct Cache {
  FreeBlock* head[kClasses];
  size_t bytes;
  bool drainRegistered;
  bool closed;  // the thread is ending: no more caching
};

thread_local Cache tCache{};

void Drain() {
  Cache& c = tCache;
  c.closed = true;
  for (FreeBlock*& head : c.head) {
    while (head) {
      FreeBlock* next = head->next;
      ::operator delete(head);
      head = next;
    }
  }
  c.bytes = 0;
}

struct DrainAtThreadEnd {
  ~DrainAtThreadEnd() { Drain(); }
};

thread_local DrainAtThreadEnd tDrain;

// Size class of a block of `size` bytes, or kClasses when it is not cached.
size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }
size_t BlockSize(size_t cls) { return (cls + 1) * kGranule; }

}  // namespace

void* AllocateNodeMemory(size_t size) {
  const size_t cls = ClassOf(size);
  if (!kCacheNodes || cls >= kClasses) return ::operator new(size);
  Cache& c = tCache;
  if (FreeBlock* block = c.head[cls]) {
    c.head[cls] = block->next;
    c.bytes -= BlockSize(cls);
    return block;
  }
  return ::operator new(BlockSize(cls));
}

void FreeNodeMemory(void* p, size_t size) noexcept {
  if (!p) return;
  const size_t cls = ClassOf(size);
  Cache& c = tCache;
  if (!kCacheNodes || cls >= kClasses || c.closed || c.bytes + BlockSize(cls) > kMaxCachedBytes) {
    ::operator delete(p);
    return;
  }
  if (!c.drainRegistered) {
    c.drainRegistered = true;
    (void)&tDrain;  // its destructor empties the cache when the thread ends
  }
  FreeBlock* block = static_cast<FreeBlock*>(p);
  block->next = c.head[cls];
  c.head[cls] = block;
  c.bytes += BlockSize(cls);
}

}  // namespace dar
