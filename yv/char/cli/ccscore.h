// Score history of a match: a set of score series selected by a 32-bit
// mask (bit i is series i), each holding one sample of three words per time
// slice. The server sends the words first (message 192) and then either
// the whole history (194) or one new time slice (195); the score windows
// read it back series by series. UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_SCORE_HISTORY = 0x10000159,  // no payload
  UI_MSG_CHAR_SCORE_SLICE = 0x1000015a,    // const uint32_t *: the new time-slice count
};

enum : uint32_t {
  CHAR_SCORE_SERIES_MAX = 32,  // one per mask bit
  CHAR_SCORE_COLUMNS = 3,      // words per sample
  // A history longer than this is refused; it bounds what the server can
  // make the client allocate.
  CHAR_SCORE_MAX_SLICES = 0x10000,
  CHAR_SCORE_MAX_WORDS = CHAR_SCORE_SERIES_MAX * CHAR_SCORE_COLUMNS * CHAR_SCORE_MAX_SLICES,
};

struct CharCliScoreSample {
  uint32_t words[CHAR_SCORE_COLUMNS];
};

// One score series: its samples by time slice.
struct CharCliScoreSlice {
  TArray<CharCliScoreSample> samples{21};
};

struct CharCliScoreHost {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
};
// Kept by pointer; null restores the default (no UI). Returns the previous one.
const CharCliScoreHost *CharCliScoreSetHost(const CharCliScoreHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliScoreHost *CharCliScoreDefaultHost();

// ---------------------------------------------------------------------------
// Queries

// From *cursor on (start at 0), the next series holding samples: stores its
// index plus 1 in *cursor and returns the index; 0 when none is left. A
// caller stops at 0, so series 0 is never reported.
uint32_t CharCliScoreEnum(uint32_t *cursor);
// Appends the column's word of every sample of the series, in time order.
// The series must be below the series count and the column below
// CHAR_SCORE_COLUMNS (asserted).
void CharCliScoreGetHistory(uint32_t series, uint32_t column, TArray<uint32_t> *out);

// ---------------------------------------------------------------------------
// From the server's messages. A message whose word count or slice index
// does not fit is logged and ignored; the history stays as it was and the
// collected words are dropped.

void ScoreDataAppend(uint32_t count, const uint32_t *words);
void ScoreHistoryReset(uint32_t sliceCount, uint32_t mask);
void ScoreSliceSet(uint32_t slice, uint32_t mask);

struct CharRecvCall;
// Takes the score messages (192, 194, 195); false for any other.
bool CharCliScoreRecv(const CharRecvCall *call);

// Frees every series (the character client's destruction).
void CharCliScoreClear(TArray<CharCliScoreSlice *> *series);
