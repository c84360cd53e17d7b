// The icon caches themselves, for the icon unit and its tests.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/gr/grtex.h"

// One cache: entries keyed by a 32-bit key on a recency list, most
// recently used first. The entry count grows with each new entry up to the
// maximum and never shrinks on removal: once it is reached, every new entry
// evicts the least recently used one.
class UiIconCache {
public:
  explicit UiIconCache(uint32_t maxCount);
  virtual ~UiIconCache();
  UiIconCache(const UiIconCache &) = delete;
  UiIconCache &operator=(const UiIconCache &) = delete;

  virtual HGrTexture CreateIcon(uint32_t id);
  virtual HGrTexture CreateIconPair(uint32_t index, uint32_t variant);

  // The cache's own reference; asserts "id".
  HGrTexture GetIcon(uint32_t key);
  HGrTexture GetIconPair(uint32_t index, uint32_t variant);
  void Remove(uint32_t key);
  void Clear();

  bool Holds(uint32_t key) const { return m_keys.count(key) != 0; }
  uint32_t Size() const { return (uint32_t)m_keys.size(); }
  // The keys from the most to the least recently used.
  template <class F>
  void ForEachByRecency(F f) const {
    for (const Node *n = m_head; n; n = n->next)
      f(n->key);
  }

private:
  struct Node {
    uint32_t key;
    HGrTexture texture;
    Node *prev, *next;
  };
  HGrTexture Find(uint32_t key, uint32_t index, uint32_t variant, bool pair);
  void Unlink(Node *node);
  void PushFront(Node *node);
  void Destroy(Node *node);

  uint32_t m_maxCount;
  Node *m_head = nullptr;
  Node *m_tail = nullptr;
  std::unordered_map<uint32_t, Node *> m_keys;
};

enum UiIconCacheKind : uint32_t {
  UI_ICON_CACHE_ITEM,
  UI_ICON_CACHE_PVP_ITEM,
  UI_ICON_CACHE_PVP_UNLOCK,
  UI_ICON_CACHE_SKILL,
  UI_ICON_CACHES,
};
const UiIconCache &UiIconGetCache(UiIconCacheKind kind);
