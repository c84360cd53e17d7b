// Download progress as the player sees it: a position in 4,096 steps that
// follows the bytes received but never runs ahead of the files expanded, a
// rate over the last few arrivals, and a phase for the status text. While
// tracking, the archive's auto-commit is held off so that writing its tables
// does not compete with loading.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/time.h"
#include "yv/download/download.h"
#include "yv/download/dntrack_internal.h"

namespace {

// Until a file has been seen, each one counts as this many bytes; the
// estimate blends towards the measured average over the first 32 files.
constexpr uint32_t DEFAULT_FILE_BYTES = 15360;
constexpr uint32_t BLEND_FILES = 32;
// Headroom for the file that will be asked for next.
constexpr uint32_t NEXT_FILE_BYTES = 131072;
constexpr uint32_t COMMIT_REFRESH_MS = 4999;

DnTrack s_track;

uint32_t Received(const DnTrack *track, const FileCliProgress *progress) {
  return progress->totalBytes - track->base.totalBytes;
}

void HoldCommit() {
  DnSetArchiveAutoCommit(false);
}

// Bytes per second, rounded to nearest. Reading starts at the slot written next, which holds the
// oldest entry once the ring is full, so eight entries give seven neighbouring pairs and the jump
// from newest back to oldest is left out.
uint32_t Rate(const DnTrack *track, uint32_t now) {
  uint64_t deltaTime = 0, deltaBytes = 0;
  uint32_t pairs = 0;
  for (uint32_t i = 0; i < DNTRACK_RING - 1; ++i) {
    const DnTrackRingEntry &a = track->ring[(track->next + i) % DNTRACK_RING];
    const DnTrackRingEntry &b = track->ring[(track->next + i + 1) % DNTRACK_RING];
    if (!a.bytes)
      continue;
    deltaTime += (uint32_t)(b.time - a.time);
    deltaBytes += b.bytes - a.bytes;
    ++pairs;
  }
  // Fewer than two arrivals, or arrivals all within one millisecond, leave no interval to divide
  // by.
  if (!deltaTime || !pairs)
    return 0;
  // A stall lets the rate fall: time beyond twice the usual interval since
  // the newest arrival counts as well.
  uint64_t sinceNewest = (uint32_t)(now - track->ring[track->newest].time);
  // Three arrivals 100 ms apart give two pairs over 200 ms, so usual is 200; 700 ms after the
  // newest, 500 ms are added to deltaTime.
  uint64_t usual = 2 * deltaTime / pairs;
  if (sinceNewest > usual)
    deltaTime += sinceNewest - usual;
  return (uint32_t)((deltaBytes * 1000 + deltaTime / 2) / deltaTime);
}

}  // namespace

DnTrack *DnTrackGet() {
  return &s_track;
}

void DnTrackReset(DnTrack *track, bool noProgress, bool loadingScreen,
                  const FileCliProgress *progress, uint32_t now) {
  memset(track, 0, sizeof(*track));
  track->flags = (noProgress ? (uint32_t)DNTRACK_FLAG_NO_PROGRESS : 0u) |
                 (loadingScreen ? (uint32_t)DNTRACK_FLAG_LOADING_SCREEN : 0u);
  track->base = *progress;
  track->lastBloatIndex = progress->bloatIndex;
  track->lastBloatTime = now;
  track->refreshTime = now;
  // The newest slot is still empty here; its zero bytes let DnTrackCompute store the first
  // arrival, in slot 0.
  track->newest = DNTRACK_RING - 1;
  track->next = 0;
}

uint32_t DnTrackEstimate(DnTrack *track, const FileCliProgress *progress, uint32_t now) {
  if ((track->flags & DNTRACK_FLAG_NO_PROGRESS) || progress->notReady)
    return track->position;
  uint32_t total = progress->totalFileCount;
  if (progress->bloatIndex == total) {
    track->position = DOWNLOAD_TRACK_STEPS;
    return track->position;
  }
  // Full is kept until the next reset, even if the total grows afterwards.
  if (track->position == DOWNLOAD_TRACK_STEPS)
    return track->position;

  uint32_t received = Received(track, progress);
  uint32_t seen = (progress->downloadIndex - progress->skippedCount) -
                  (track->base.downloadIndex - track->base.skippedCount);
  uint32_t average = DEFAULT_FILE_BYTES;
  if (seen) {
    // The unfinished file's bytes are taken off, so that the average covers whole files.
    average = (received - progress->fileBytesDone) / seen;
    // An average below the default makes the difference wrap, but the sum wraps back: 8 files
    // averaging 7,680 bytes give (8 x 7,680 + 24 x 15,360) / 32 = 13,440.
    if (seen < BLEND_FILES)
      average = ((average - DEFAULT_FILE_BYTES) * seen + DEFAULT_FILE_BYTES * BLEND_FILES) / BLEND_FILES;
  }
  // A file whose size is known is counted by its own remaining bytes, not as one of those left at
  // the average.
  uint32_t downloading = progress->downloadIndex != total && progress->fileBytes != 0;
  ASSERT(progress->downloadIndex + downloading <= progress->totalFileCount);
  uint32_t left = total - progress->downloadIndex - downloading;
  // Sums of many files may pass 4 GB: the bytes still to come are counted
  // in 64 bits.
  uint64_t expected = (uint64_t)left * average + (left ? NEXT_FILE_BYTES : 0) +
                      progress->fileBytes - progress->fileBytesDone;

  // One finished file is allowed per 10 ms since the last call; the surplus becomes extra. Ten
  // files in 40 ms add 6.
  uint32_t elapsed = (now - track->lastBloatTime) / 10;
  uint32_t finished = progress->bloatIndex - track->lastBloatIndex;
  if (finished > elapsed)
    track->extra += finished - elapsed;
  track->lastBloatIndex = progress->bloatIndex;
  track->lastBloatTime = now;

  uint32_t base = track->base.bloatIndex;
  // Extra files leave both sides of the share, and the added one lets the position move through
  // the file now in work. With 20 files, 10 expanded and 6 extra, the limit is (5 x 4,096 + 7) /
  // 14 = 1,463.
  uint32_t counted = total - track->extra - base;
  uint32_t limit = DOWNLOAD_TRACK_STEPS;
  if (counted)
    limit = ((progress->bloatIndex - track->extra - base + 1) * DOWNLOAD_TRACK_STEPS + counted / 2) / counted;

  uint32_t &p = track->position;
  while (p < DOWNLOAD_TRACK_STEPS - 1) {
    uint32_t available = received - track->consumed;
    // The bytes not yet consumed, here or to come, are spread over the steps left and rounded up.
    // Each pass prices the next step anew, so a changed estimate never moves the position back. At
    // 4,094 the divisor is 1, so that step waits until nothing more is expected.
    uint64_t step = (available + expected + (DOWNLOAD_TRACK_STEPS - 2) - p) / (DOWNLOAD_TRACK_STEPS - 1 - p);
    if (available < step || p >= limit)
      break;
    ++p;
    track->consumed += (uint32_t)step;
  }
  return p;
}

void DnTrackCompute(DnTrack *track, bool enabled, EFileCliState state,
                    const FileCliProgress *progress, uint32_t now, void (*holdCommit)(),
                    DnTrackInfo *info) {
  memset(info, 0, sizeof(*info));
  info->filesLeft = -1;
  if (!enabled) {
    bool none = track->flags & DNTRACK_FLAG_NO_PROGRESS;
    info->percent = none ? 0 : 100;
    info->position = none ? 0u : (uint32_t)DOWNLOAD_TRACK_STEPS;
    info->code = info->percent;
    info->phase = DOWNLOAD_PHASE_LOADING;
    return;
  }
  if (now - track->refreshTime > COMMIT_REFRESH_MS) {
    if (holdCommit)
      holdCommit();
    track->refreshTime = now;
  }
  uint32_t p = DnTrackEstimate(track, progress, now);
  info->position = p;
  // Rounded down, so 4,095 shows as 99 and only the full position as 100.
  info->percent = p * 100 / DOWNLOAD_TRACK_STEPS;

  uint32_t received = Received(track, progress);
  // Only growth is stored, which keeps the ring's bytes rising and nonzero as Rate needs; this
  // comes before Rate so that a new arrival counts at once.
  if (received > track->ring[track->newest].bytes) {
    track->ring[track->next] = {received, now};
    track->newest = track->next;
    track->next = (track->next + 1) % DNTRACK_RING;
  }

  uint32_t total = progress->totalFileCount;
  switch (state) {
    case FILECLI_STATE_CONNECTED:
    case FILECLI_STATE_COMPLETE:
      info->bytes = received;
      info->rate = Rate(track, now);
      if (progress->downloadIndex < total)
        info->phase = DOWNLOAD_PHASE_DOWNLOADING;
      else if (progress->bloatIndex < total)
        info->phase = DOWNLOAD_PHASE_DECOMPRESSING;
      else if (p == DOWNLOAD_TRACK_STEPS)
        info->phase = DOWNLOAD_PHASE_LOADING;
      else
        info->phase = DOWNLOAD_PHASE_CONNECTING;
      if (!(track->flags & DNTRACK_FLAG_NO_PROGRESS) && !progress->notReady)
        info->filesLeft = (int32_t)(total - progress->bloatIndex);
      break;
    case FILECLI_STATE_CONNECT_FAILURE:
      info->phase = DOWNLOAD_PHASE_FAILED;
      break;
    case FILECLI_STATE_LOOKING_UP:
    case FILECLI_STATE_CONNECTING:
      info->phase = DOWNLOAD_PHASE_CONNECTING;
      break;
    DEFAULT_FATAL(state);
  }
  // A sum that may wrap, not fields to unpack. The masked term is the whole percentage shifted up
  // 25 bits: position 2,048 gives 50, or 0x64000000, and a move within one percent does not change
  // it.
  info->code = info->phase * 0x400000 + ((p * 819200) & 0xFE000000) + info->bytes + info->rate +
               (uint32_t)info->filesLeft;
}

// The baseline of the last start stays, so bytes that arrived under the mark count at the next
// estimate.
void DnTrackClearNoProgress() {
  s_track.flags &= ~DNTRACK_FLAG_NO_PROGRESS;
}

// ---------------------------------------------------------------------------
// The public face

void DnTrackStart(bool noProgress, bool loadingScreen) {
  DnSetArchiveAutoCommit(false);
  FileCliPoll();
  FileCliProgress progress;
  FileCliGetProgress(&progress);
  DnTrackReset(&s_track, noProgress, loadingScreen, &progress, TimeGetSystemMs());
}

// Only the flags are cleared: DnTrackGetBytes still counts from the last start.
void DnTrackStop() {
  DnSetArchiveAutoCommit(true);
  s_track.flags = 0;
}

bool ITrackIsLoadingScreenActive() {
  return s_track.flags & DNTRACK_FLAG_LOADING_SCREEN;
}

void DnTrackQuery(EFileCliState state, const FileCliProgress *progress, DnTrackInfo *info) {
  DnTrackCompute(&s_track, DownloadIsEnabled(), state, progress, TimeGetSystemMs(), HoldCommit, info);
}

// Leaves the ring and the position alone, so it can be asked between queries without changing the
// rate.
uint32_t DnTrackGetBytes(EFileCliState state, const FileCliProgress *progress) {
  if (state != FILECLI_STATE_CONNECTED && state != FILECLI_STATE_COMPLETE)
    return 0;
  return Received(&s_track, progress);
}
