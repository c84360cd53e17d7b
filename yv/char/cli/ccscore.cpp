/*
 * Collects score words from the server and, once a later message says how to read them, unpacks
 * them into samples per series. ScoreDataAppend gathers words in the context's accumScoreList over
 * one or more messages; ScoreHistoryReset or ScoreSliceSet then uses them up, so the data must
 * arrive before the message that consumes it. Both demand an exact word count, and both empty the
 * list whether they accept or refuse. scoreStateWord holds the number of slices so far, which is
 * also the index the next slice must carry.
 */
#include "yv/char/cli/ccscore.h"

#include <bit>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

const CharCliScoreHost DEFAULT_HOST = {
    CharCliBroadcast,
};

const CharCliScoreHost *s_host = &DEFAULT_HOST;

// The words a mask needs for the given number of samples per series.
uint64_t WordsFor(uint32_t mask, uint32_t samples) {
  // One factor is widened first, so the product cannot wrap for any pair of arguments. Mask 0x6
  // with 2 samples needs 2 * 3 * 2 = 12 words.
  return (uint64_t)std::popcount(mask) * CHAR_SCORE_COLUMNS * samples;
}

// Grows the series array to hold `index`, new series empty.
CharCliScoreSlice *SeriesAt(TArray<CharCliScoreSlice *> *series, uint32_t index) {
  // Asking for series 2 of an empty array creates series 0, 1 and 2, the first two without
  // samples; the walk in CharCliScoreEnum passes over such empty series.
  while (series->Count() <= index)
    series->Add(new CharCliScoreSlice);
  return (*series)[index];
}

}  // namespace

const CharCliScoreHost *CharCliScoreSetHost(const CharCliScoreHost *host) {
  const CharCliScoreHost *previous = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

const CharCliScoreHost *CharCliScoreDefaultHost() {
  return &DEFAULT_HOST;
}

uint32_t CharCliScoreEnum(uint32_t *cursor) {
  const TArray<CharCliScoreSlice *> &series = CharCliGetContext()->scoreState;
  for (uint32_t i = *cursor; i < series.Count(); ++i) {
    if (series[i]->samples.Count()) {
      *cursor = i + 1;
      return i;
    }
  }
  return 0;
}

void CharCliScoreGetHistory(uint32_t series, uint32_t column, TArray<uint32_t> *out) {
  const TArray<CharCliScoreSlice *> &all = CharCliGetContext()->scoreState;
  ASSERT_MSG(series < all.Count(), "score < scoreState.Count()");
  ASSERT_MSG(column < CHAR_SCORE_COLUMNS, "column < CHAR_SCORE_COLUMNS");
  const TArray<CharCliScoreSample> &samples = all[series]->samples;
  uint32_t *dest = out->Grow(samples.Count());
  for (uint32_t i = 0; i < samples.Count(); ++i)
    dest[i] = samples[i].words[column];
}

void ScoreDataAppend(uint32_t count, const uint32_t *words) {
  TArray<uint32_t> &list = CharCliGetContext()->accumScoreList;
  // No history needs more words than this; a server that keeps sending
  // must not grow the list without end.
  if ((uint64_t)list.Count() + count > CHAR_SCORE_MAX_WORDS) {
    LogMsgA(2, "ScoreDataAppend (count %u): %u words collected already, ignored", count,
            list.Count());
    return;
  }
  list.Append(words, count);
}

void ScoreHistoryReset(uint32_t sliceCount, uint32_t mask) {
  CharCliContext *c = CharCliGetContext();
  TArray<uint32_t> &words = c->accumScoreList;
  if (sliceCount > CHAR_SCORE_MAX_SLICES) {
    LogMsgA(2, "ScoreHistoryReset (count %u, mask 0x%x): more than %u time slices, ignored",
            sliceCount, mask, CHAR_SCORE_MAX_SLICES);
    words.Clear();
    return;
  }
  // The count must match exactly, because the unpacking below follows the mask alone and does not
  // test for the end of the words.
  if (WordsFor(mask, sliceCount) != words.Count()) {
    LogMsgA(2, "ScoreHistoryReset (count %u, mask 0x%x): %u words collected, ignored", sliceCount,
            mask, words.Count());
    words.Clear();
    return;
  }
  // The old history goes only after both checks have passed, so a refused message leaves it whole.
  CharCliScoreClear(&c->scoreState);
  const uint32_t *next = words.Ptr();
  for (uint32_t i = 0; i < CHAR_SCORE_SERIES_MAX; ++i) {
    if (!(mask & (1u << i)))
      continue;
    TArray<CharCliScoreSample> &samples = SeriesAt(&c->scoreState, i)->samples;
    samples.SetCount(sliceCount);
    for (uint32_t t = 0; t < sliceCount; ++t, next += CHAR_SCORE_COLUMNS)
      for (uint32_t k = 0; k < CHAR_SCORE_COLUMNS; ++k)
        samples[t].words[k] = next[k];
  }
  ASSERT_MSG(next == words.Term(), "scoreDataCurr == scoreData + scoreCount");
  c->scoreStateWord = sliceCount;
  s_host->broadcast(UI_MSG_CHAR_SCORE_HISTORY, nullptr);
  words.Clear();
}

void ScoreSliceSet(uint32_t slice, uint32_t mask) {
  CharCliContext *c = CharCliGetContext();
  TArray<uint32_t> &words = c->accumScoreList;
  // Slices come in order; the count also bounds what a series can grow to.
  if (slice != c->scoreStateWord || slice >= CHAR_SCORE_MAX_SLICES) {
    LogMsgA(2, "ScoreSliceSet (slice %u, mask 0x%x): expected slice %u, ignored", slice, mask,
            c->scoreStateWord);
    words.Trunc(0);
    return;
  }
  if (WordsFor(mask, 1) != words.Count()) {
    LogMsgA(2, "ScoreSliceSet (slice %u, mask 0x%x): %u words collected, ignored", slice, mask,
            words.Count());
    words.Trunc(0);
    return;
  }
  const uint32_t *next = words.Ptr();
  for (uint32_t i = 0; i < CHAR_SCORE_SERIES_MAX; ++i) {
    if (!(mask & (1u << i)))
      continue;
    TArray<CharCliScoreSample> &samples = SeriesAt(&c->scoreState, i)->samples;
    // A series selected for the first time gets zero samples before this one.
    const uint32_t from = samples.Count();
    // A series may also have sat out some slices: with 2 samples and slice 4, from is 2, the count
    // becomes 5, samples 2 to 4 are zeroed and sample 4 is then overwritten.
    if (from < slice + 1) {
      samples.SetCount(slice + 1);
      samples.ZeroRange(from, slice + 1 - from);
    }
    for (uint32_t k = 0; k < CHAR_SCORE_COLUMNS; ++k)
      samples[slice].words[k] = next[k];
    next += CHAR_SCORE_COLUMNS;
  }
  ASSERT_MSG(next == words.Term(), "scoreDataCurr == scoreData + scoreCount");
  // Counted before the broadcast, so a listener that reads the state back finds the new slice
  // included.
  c->scoreStateWord = slice + 1;
  const uint32_t sliceCount = c->scoreStateWord;
  s_host->broadcast(UI_MSG_CHAR_SCORE_SLICE, &sliceCount);
  words.Trunc(0);
}

// True means the message is one of these three, even when its values were refused and nothing
// changed.
bool CharCliScoreRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  auto has = [call](uint32_t count) {
    if (call->valueCount >= count)
      return true;
    LogMsgA(2, "CharCliScoreRecv(message %u): %u values, ignored", call->messageId,
            call->valueCount);
    return false;
  };
  switch (call->messageId) {
    case 192:
      // The list's count, then only the counted words.
      if (!has(1))
        return true;
      // has(1) has passed, so valueCount - 1 cannot wrap below zero; with 4 values sent, a count
      // of up to 3 is accepted.
      if (v[0] > call->valueCount - 1) {
        LogMsgA(2, "ScoreDataAppend (count %u): %u words sent, ignored", v[0],
                call->valueCount - 1);
        return true;
      }
      ScoreDataAppend(v[0], v + 1);
      return true;
    case 194:
      if (has(2))
        ScoreHistoryReset(v[0], v[1]);
      return true;
    case 195:
      if (has(2))
        ScoreSliceSet(v[0], v[1]);
      return true;
  }
  return false;
}

void CharCliScoreClear(TArray<CharCliScoreSlice *> *series) {
  for (uint32_t i = 0; i < series->Count(); ++i)
    delete (*series)[i];
  series->Clear();
}
