// The progress tracker's state and its steps with the time given, so that
// tests can drive the clock.
#pragma once

#include <cstdint>

#include "net/filecli/filecli.h"
#include "yv/download/download.h"

enum : uint32_t {
  DNTRACK_FLAG_NO_PROGRESS = 0x1,
  DNTRACK_FLAG_LOADING_SCREEN = 0x2,
  DNTRACK_RING = 8,
};

struct DnTrackRingEntry {
  uint32_t bytes;  // 0 while empty: an entry is stored only for more bytes
  uint32_t time;
};

struct DnTrack {
  uint32_t flags;
  FileCliProgress base;  // at the last start
  uint32_t lastBloatIndex;
  uint32_t lastBloatTime;
  uint32_t extra;     // files that finished faster than one per 10 ms
  uint32_t consumed;  // bytes the position has moved over
  uint32_t position;
  DnTrackRingEntry ring[DNTRACK_RING];
  uint32_t newest;
  uint32_t next;
  uint32_t refreshTime;  // of the last auto-commit hold
};

DnTrack *DnTrackGet();
// The start's reset, from a progress record read by the caller.
void DnTrackReset(DnTrack *track, bool noProgress, bool loadingScreen,
                  const FileCliProgress *progress, uint32_t now);
uint32_t DnTrackEstimate(DnTrack *track, const FileCliProgress *progress, uint32_t now);
// enabled: downloading is on. holdCommit is called when the auto-commit
// hold must be renewed (null: nothing to renew).
void DnTrackCompute(DnTrack *track, bool enabled, EFileCliState state,
                    const FileCliProgress *progress, uint32_t now, void (*holdCommit)(),
                    DnTrackInfo *info);
// The no-progress mark cleared by tracked requests.
void DnTrackClearNoProgress();
