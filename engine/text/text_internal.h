// The text context and the operations the text files share.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "engine/text/text.h"

enum : uint32_t {
  TEXT_SCRATCH_SPARE = 16,        // free scratch buffers kept between frames
  TEXT_KEEP_MS = 60000,           // an unused string stays this long
  TEXT_EVICT_PER_UPDATE = 128,
  TEXT_RECORD_HEADER_BYTES = 6,
  // Nested coded strings deeper than this are refused: each level costs
  // a few words, so a long message could otherwise exhaust the stack.
  TEXT_MAX_NESTING = 64,
};

inline bool IsParam(char16_t w) {
  return w >= WORD_VALUE_BASE + 1 && w <= WORD_VALUE_BASE + TEXT_PARAM_LAST;
}
inline bool IsParamSegment(char16_t w) {
  return w >= WORD_VALUE_BASE + 10 && w <= WORD_VALUE_BASE + 12;
}
inline bool IsParamLiteral(char16_t w) {
  return w >= WORD_VALUE_BASE + 7 && w <= WORD_VALUE_BASE + 9;
}
inline bool IsParamNumeric(char16_t w) {
  return (w >= WORD_VALUE_BASE + 1 && w <= WORD_VALUE_BASE + 6) ||
         (w >= WORD_VALUE_BASE + 13 && w <= WORD_VALUE_BASE + 15);
}

// ---------------------------------------------------------------------------
// Scratch pool

struct TextScratch {
  TextWordArray buffer;
  TLink<TextScratch> link;
};

struct TextScratchPool {
  uint32_t m_inUseCount = 0;
  TList<TextScratch> m_inUse;
  uint32_t m_freeCount = 0;
  TList<TextScratch> m_free;
};

// ---------------------------------------------------------------------------
// String cache and decode queue

struct TextDecodeRequest;

struct TextCacheString {
  uint32_t textId = 0;
  uint32_t language = 0;
  TArray<TextDecodeRequest *> m_pendingArray{64};
  uint8_t *data = nullptr;  // a copy of the whole record
  uint32_t lastUse = 0;
  TLink<TextCacheString> m_fullLink;  // least recently used first
  TLink<TextCacheString> m_readyLink;
};

struct TextCacheFile {
  bool downloadRequested = false;
  uint32_t pollMs = 0;  // since last linked into the needed list
  char16_t *path = nullptr;
  HFile file = nullptr;
  uint32_t language = 0;
  uint32_t firstId = 0;
  uint32_t endId = 0;
  TLink<TextCacheFile> m_neededLink;
};

struct TextCache {
  TextDownloadFunc m_downloadFunc = nullptr;
  TList<TextCacheString> m_ready;
  std::unordered_map<uint64_t, TextCacheString *> m_table;  // language << 32 | id
  TList<TextCacheString> m_full;
  TArray<TextCacheFile *> m_fileArray[LANGUAGES];
  TList<TextCacheFile> m_needed;
  uint32_t m_stringsPerFile = 0;
  uint32_t m_clock = 0;
  uint32_t m_openTries = 0;  // file opens attempted, for the poll schedule's tests
};

struct TextDecodeRequest {
  TextResultFunc func = nullptr;
  uint32_t param = 0;
  uint32_t current = 0;
  TextWordArray m_buffer[2];
  uint32_t language = 0;
  uint32_t m_pendingCount = 0;
  uint32_t gender = 0;
  TLink<TextDecodeRequest> m_queueLink;  // in the active or the free list
};

struct TextDecodeQueue {
  TList<TextDecodeRequest> m_active;
  TList<TextDecodeRequest> m_free;
};

// ---------------------------------------------------------------------------
// Fixups

struct TextFixupRow {
  uint32_t language;
  uint32_t type;
  uint32_t hash;
  uint32_t position;
};

struct TextSpan {
  const char16_t *first;
  const char16_t *last;  // inclusive
  uint32_t spanType;
  const TextFixupRow *fixupData;
};

// ---------------------------------------------------------------------------
// The context

struct TextContext {
  TextScratchPool scratch;

  const char16_t *parserDebugDataStart = nullptr;
  const char16_t *parserDebugDataTerm = nullptr;
  uint32_t parserSubstId = 0;
  const char16_t *parserSubstTemplate = nullptr;

  TextCache cache;

  TArray<uint8_t> work{256};
  TArray<uint32_t> decodeIdArray{64};
  TextWordArray templ;

  TextDecodeQueue queue;

  TArray<TextSpan> m_spanArray{16};

  uint32_t gender = 0;
  uint32_t language = 0;
  uint32_t strCount = 0;
  const uint32_t *security = nullptr;
  // From TextStartup: the number of text ids and one flag word per id
  // (0 and null until then).
  uint32_t stringCount = 0;
  const uint32_t *stringFlags = nullptr;
};

// The calling thread's context; asserts there is one.
TextContext *TextContextGet();

// Context parts, created and destroyed with the context.
void TextCacheInit(TextContext *context);
void TextCacheDestroy(TextContext *context);
void TextQueueDestroy(TextContext *context);

// Decodes a whole record (header included) with a key (0: stored plain)
// into the context's template buffer, which ends with a 0 word. bytes is
// the record's size as stored.
void TextRecordDecode(TextContext *context, const uint8_t *record, uint64_t key);
// Checks a record header at the start of size bytes: false when it
// overruns them or is malformed.
bool TextRecordValid(const uint8_t *record, uint32_t size);

// The cached string, or null.
TextCacheString *TextCacheFind(TextContext *context, uint32_t language, uint32_t textId);

// ---------------------------------------------------------------------------
// Parser

class CParser {
public:
  // The position after the coded string at data (the end of the data for a
  // whole one). Non-strict: null where strict mode asserts.
  static const char16_t *Validate(const char16_t *data, const char16_t *term, bool strict);
  // Appends the ids of leaf segments, in reading order.
  static void CollectIds(const char16_t *data, const char16_t *term, TArray<uint32_t> *ids);
  // Every segment's id, nested ones included.
  static void CollectAllIds(const char16_t *data, const char16_t *term, TArray<uint32_t> *ids);
  static uint64_t FindKey(const char16_t *data, const char16_t *term, uint32_t textId);
  static void Substitute(const char16_t *data, const char16_t *term, uint32_t textId,
                         const char16_t *templ, TArray<char16_t> *dest, TArray<uint32_t> *ids);
  static void Filter(const char16_t *data, const char16_t *term, uint32_t firstKind,
                     uint32_t lastKind, TextFilterFunc filter, TArray<char16_t> *dest);
  // Formats a template with the parameters starting at params; appends.
  static void Format(const char16_t *templ, const char16_t *params, const char16_t *term,
                     TArray<char16_t> *dest);
};

// ---------------------------------------------------------------------------
// Fixups

const TextFixupRow *TextFixupFind(uint32_t hash, uint32_t language, uint32_t position);
// The fixup table, for its tests.
const TextFixupRow *TextFixupTable(uint32_t *count);
void TextFixupPass(TextContext *context, TArray<char16_t> *dest, const char16_t *source,
                   uint32_t language, uint32_t gender);
