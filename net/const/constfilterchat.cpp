/*
 * Finds filtered words by walking a trie over a normalised copy of the text, so that case, width
 * and kana variants compare alike, while the hyphens go into the text itself. ChatFilterBuild
 * flattens a word list into one array of nodes; ChatFilterApply walks the installed table, or the
 * built-in one made on first use. Each non-blank character opens a candidate match, and the open
 * candidates advance side by side. A candidate that can go no further is closed and its longest
 * match masked. The installed table is process-wide and is held by pointer.
 */
#include "net/const/constfilterchat_internal.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"

namespace {

// The built-in words, in the filter's own form: small letters, hiragana.
const FilterWord WORDS[] = {
    {u"fuck", {FILTER_SPREAD, FILTER_SPREAD, FILTER_TOGETHER}},
    {u"shit", {FILTER_SPREAD, FILTER_TOGETHER, FILTER_WORD_START}},
    {u"cunt", {FILTER_SPREAD, FILTER_SPREAD, FILTER_TOGETHER}},
    {u"bitch", {FILTER_TOGETHER, FILTER_TOGETHER, FILTER_WORD_START}},
    {u"asshole", {FILTER_TOGETHER, FILTER_TOGETHER, FILTER_WORD_START}},
    {u"fag", {FILTER_WHOLE_WORD, FILTER_WHOLE_WORD, FILTER_WHOLE_WORD}},
    {u"nigger", {FILTER_SPREAD, FILTER_SPREAD, FILTER_SPREAD}},
    {u"dick", {FILTER_WHOLE_WORD, FILTER_WHOLE_WORD, FILTER_NONE}},
    {u"twat", {FILTER_TOGETHER, FILTER_WORD_START, FILTER_WHOLE_WORD}},
    {u"whore", {FILTER_TOGETHER, FILTER_TOGETHER, FILTER_WORD_START}},
};

// Half-width katakana U+FF66 to U+FF9F as hiragana (the sound marks as the
// spacing ones, the long-vowel mark as it is).
const char16_t HALF_WIDTH_KANA[58] = {
    0x3092, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085, 0x3087, 0x3063,
    0x30FC, 0x3042, 0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D, 0x304F, 0x3051,
    0x3053, 0x3055, 0x3057, 0x3059, 0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066,
    0x3068, 0x306A, 0x306B, 0x306C, 0x306D, 0x306E, 0x306F, 0x3072, 0x3075, 0x3078,
    0x307B, 0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086, 0x3088, 0x3089,
    0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3093, 0x309B, 0x309C,
};

// Candidates live in a ring with one new entry per non-blank character, so a candidate sees at
// most 17 such characters, its first included. A longer word in a table could not match to its
// end.
constexpr uint32_t CANDIDATES = 17;

// One possible match, begun at start. first and count give the range of nodes that may follow the
// characters taken so far; matchEnd is one past the longest match found.
struct Candidate {
  bool open;
  bool beganWord;
  uint32_t start;
  uint32_t matchEnd;  // 0: no match yet
  uint32_t first;
  uint32_t count;
};

const FilterTable *BuiltIn() {
  // The table points into this vector, so both are static, and the pointer is taken after the
  // build, when the vector no longer grows.
  static std::vector<FilterRec> nodes;
  static FilterTable table;
  static bool built = false;
  if (!built) {
    ChatFilterBuild(WORDS, sizeof(WORDS) / sizeof(WORDS[0]), &nodes, &table.rootChildren);
    table.node = nodes.data();
    table.nodes = (uint32_t)nodes.size();
    built = true;
  }
  return &table;
}

const FilterTable *s_table;

// Binary search among siblings, which relies on their being sorted by character. A leaf has count
// 0 and yields null.
const FilterRec *Find(const FilterTable *table, uint32_t first, uint32_t count, char16_t ch) {
  const FilterRec *begin = table->node + first;
  const FilterRec *end = begin + count;
  const FilterRec *it =
      std::lower_bound(begin, end, ch, [](const FilterRec &r, char16_t c) { return r.ch < c; });
  return (it != end && it->ch == ch) ? it : nullptr;
}

// Masks from start to matchEnd; with matchEnd still 0 the loop does not run. Blanks inside a
// spread match keep their own character, so "b.a.d" becomes "-.-.-".
void Close(Candidate *c, char16_t *text, const char16_t *norm) {
  for (uint32_t i = c->start; i < c->matchEnd; ++i) {
    if (norm[i] != u' ')
      text[i] = u'-';
  }
  c->open = false;
}

// A trie under construction: children by character, kept sorted.
struct BuildNode {
  uint8_t action[FILTER_LEVELS] = {};
  std::map<char16_t, std::unique_ptr<BuildNode>> children;
};

}  // namespace

char16_t ChatFilterNormalize(char16_t ch) {
  // Full-width forms are folded to ASCII first so that the case and punctuation rules below apply
  // to them too: 0xFF31 becomes 'Q' and then 'q'.
  if (ch >= 0xFF01 && ch <= 0xFF5E)
    ch = char16_t(ch - 0xFEE0);
  if (ch >= u'A' && ch <= u'Z')
    return char16_t(ch + 32);
  if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
      (ch >= 0x7B && ch <= 0xBF) || (ch >= 0x2010 && ch <= 0x2670) ||
      (ch >= 0x3000 && ch <= 0x301F) || (ch >= 0xFF61 && ch <= 0xFF65))
    return u' ';
  if (ch >= 0x30A1 && ch <= 0x30F6)
    return char16_t(ch - 0x60);
  if (ch >= 0xFF66 && ch <= 0xFF9F)
    return HALF_WIDTH_KANA[ch - 0xFF66];
  return ch;
}

void ChatFilterBuild(const FilterWord *words, uint32_t count, std::vector<FilterRec> *nodes,
                     uint32_t *rootChildren) {
  BuildNode root;
  for (uint32_t w = 0; w < count; ++w) {
    BuildNode *node = &root;
    for (const char16_t *p = words[w].word; *p; ++p) {
      std::unique_ptr<BuildNode> &child = node->children[*p];
      if (!child)
        child = std::make_unique<BuildNode>();
      node = child.get();
    }
    // The actions sit on the node of the last letter. A word listed twice keeps the later actions.
    std::copy(words[w].action, words[w].action + FILTER_LEVELS, node->action);
  }
  // Breadth first, so that every node's children land side by side.
  nodes->clear();
  // Runs parallel to nodes: order[i] is the source of (*nodes)[i], so the two must be appended to
  // together.
  std::vector<const BuildNode *> order;
  for (auto &kv : root.children) {
    nodes->push_back({kv.first, 0, 0, {}, 0});
    order.push_back(kv.second.get());
  }
  *rootChildren = (uint32_t)nodes->size();
  for (size_t i = 0; i < order.size(); ++i) {
    const BuildNode *node = order[i];
    // This reference is finished with before the loop below appends, since growing the vector may
    // move the records.
    FilterRec &rec = (*nodes)[i];
    std::copy(node->action, node->action + FILTER_LEVELS, rec.level);
    // The children are appended next, so the current size is the index of the first. Indexes are
    // stored in 16 bits, which bounds the size of a table.
    rec.child = (uint16_t)nodes->size();
    rec.children = (uint16_t)node->children.size();
    for (auto &kv : node->children) {
      nodes->push_back({kv.first, 0, 0, {}, 0});
      order.push_back(kv.second.get());
    }
  }
}

// Keeps the pointer, not a copy: the caller's table and nodes must outlive their use here. The
// result may be null and can be passed back as it is.
const FilterTable *ChatFilterSetTable(const FilterTable *table) {
  const FilterTable *prev = s_table;
  s_table = table;
  return prev;
}

void ChatFilterApply(char16_t *text, uint32_t level) {
  ASSERT(text);
  if (level < 1 || level > FILTER_LEVELS)
    return;
  uint32_t levelIndex = level - 1;
  ASSERT_MSG(levelIndex < FILTER_LEVELS, "filterLevelIndex < marrsize(FilterRec, level)");
  const FilterTable *table = s_table ? s_table : BuiltIn();

  uint32_t length = StrLen(text);
  // Matching reads this copy, so hyphens already written to the text cannot disturb overlapping
  // candidates.
  std::vector<char16_t> norm(length + 1);
  for (uint32_t i = 0; i <= length; ++i)
    norm[i] = i < length ? ChatFilterNormalize(text[i]) : 0;

  Candidate slot[CANDIDATES] = {};
  uint32_t next = 0;
  bool wordStart = true;
  // The pass at i == length handles the terminator: it has no node, so the candidates still open
  // are closed and their matches masked.
  for (uint32_t i = 0; i <= length; ++i) {
    char16_t ch = norm[i];
    if (ch == u' ') {
      wordStart = true;
      // Blanks leave open candidates where they are, which is what lets a spread word match across
      // them.
      continue;
    }
    // A candidate that has run this long is dropped for the new one; what it
    // matched so far is still masked.
    Candidate &fresh = slot[next];
    next = (next + 1) % CANDIDATES;
    if (fresh.open)
      Close(&fresh, text, norm.data());
    fresh = {true, wordStart, i, 0, 0, table->rootChildren};
    wordStart = false;

    for (Candidate &c : slot) {
      if (!c.open)
        continue;
      const FilterRec *node = ch ? Find(table, c.first, c.count, ch) : nullptr;
      if (!node) {
        Close(&c, text, norm.data());
        continue;
      }
      c.first = node->child;
      c.count = node->children;
      uint8_t action = node->level[levelIndex];
      bool match = false;
      if (action == FILTER_SPREAD) {
        match = true;
      } else if (action == FILTER_TOGETHER || action == FILTER_WORD_START ||
                 action == FILTER_WHOLE_WORD) {
        // True when no blank lies between the candidate's start and this character.
        match = std::find(norm.begin() + c.start, norm.begin() + i, u' ') == norm.begin() + i;
        if (action != FILTER_TOGETHER)
          match = match && c.beganWord;
        if (action == FILTER_WHOLE_WORD)
          match = match && (norm[i + 1] == u' ' || norm[i + 1] == 0);
      }
      if (match)
        c.matchEnd = i + 1;
    }
  }
}
