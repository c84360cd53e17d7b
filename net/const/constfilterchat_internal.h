// The filter's trie, and the seams its tests use.
#pragma once

#include <cstdint>
#include <vector>

#include "net/const/constfilterchat.h"

// What a node does at each filter level when a match reaches it.
enum : uint8_t {
  FILTER_NONE = 0,
  FILTER_TOGETHER = 1,  // the letters stand together
  FILTER_SPREAD = 2,    // spaces or punctuation may stand between them
  FILTER_WORD_START = 3,
  FILTER_WHOLE_WORD = 4,
};
constexpr uint32_t FILTER_LEVELS = 3;

// A node of the trie: every node's children are consecutive and sorted by
// character; the root's children come first.
struct FilterRec {
  uint16_t ch;
  uint16_t child;
  uint16_t children;
  uint8_t level[FILTER_LEVELS];
  uint8_t spare;
};

struct FilterTable {
  const FilterRec *node;
  uint32_t nodes;
  uint32_t rootChildren;
};

// A word in the filter's own (normalised) form and its actions per level.
struct FilterWord {
  const char16_t *word;
  uint8_t action[FILTER_LEVELS];
};
void ChatFilterBuild(const FilterWord *words, uint32_t count, std::vector<FilterRec> *nodes,
                     uint32_t *rootChildren);

// Null restores the built-in table; returns the previous one.
const FilterTable *ChatFilterSetTable(const FilterTable *table);

// The character the filter compares in place of ch (a space for punctuation).
char16_t ChatFilterNormalize(char16_t ch);
