// The progress tracker on hand-made progress records and a hand-driven
// clock: the position's steps and limit, the rate over the ring, phases,
// files left and the combined code.
#include <gtest/gtest.h>

#include "yv/download/dntrack_internal.h"

namespace {

constexpr uint32_t T0 = 100000;  // the clock at the start

FileCliProgress Record(uint32_t total, uint32_t download, uint32_t bloat, uint32_t bytes,
                       uint32_t fileBytes = 0, uint32_t fileBytesDone = 0) {
  FileCliProgress p = {};
  p.totalFileCount = total;
  p.downloadIndex = download;
  p.bloatIndex = bloat;
  p.totalBytes = bytes;
  p.fileBytes = fileBytes;
  p.fileBytesDone = fileBytesDone;
  return p;
}

DnTrackInfo Query(DnTrack *track, EFileCliState state, const FileCliProgress &p, uint32_t now,
                  bool enabled = true) {
  DnTrackInfo info;
  DnTrackCompute(track, enabled, state, &p, now, nullptr, &info);
  return info;
}

TEST(DnTrack, NothingToDownloadIsLoadingAtOnce) {
  DnTrack track;
  FileCliProgress start = Record(5, 5, 5, 7000);
  DnTrackReset(&track, false, false, &start, T0);
  DnTrackInfo info = Query(&track, FILECLI_STATE_COMPLETE, start, T0);
  EXPECT_EQ(info.position, 4096u);
  EXPECT_EQ(info.percent, 100u);
  EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_LOADING);
  EXPECT_EQ(info.bytes, 0u);
  EXPECT_EQ(info.filesLeft, 0);
}

// Ten files to come and none seen: each counts as 15,360 bytes, plus
// 131,072 bytes of headroom, so the first step is worth
// (284,672 + 4,094 + received) / 4,095 bytes.
TEST(DnTrack, FirstStepsFollowTheDefaultFileSize) {
  struct Case {
    uint32_t received, position;
  } cases[] = {
      {0, 0}, {69, 0}, {70, 1}, {139, 1}, {140, 2},
      // Everything expected: stopped by the share of expanded files, one
      // file's worth of 10: (1 x 4,096 + 5) / 10.
      {284672, 410},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.received);
    DnTrack track;
    FileCliProgress p = Record(10, 0, 0, 5000);
    DnTrackReset(&track, false, false, &p, T0);
    p.totalBytes += c.received;
    EXPECT_EQ(DnTrackEstimate(&track, &p, T0 + 1000), c.position);
  }
}

TEST(DnTrack, PositionStopsAtTheShareOfExpandedFiles) {
  DnTrack track;
  FileCliProgress p = Record(4, 0, 0, 0);
  DnTrackReset(&track, false, false, &p, T0);
  p = Record(4, 4, 2, 1u << 30);  // all bytes here, two files expanded
  EXPECT_EQ(DnTrackEstimate(&track, &p, T0 + 1000), (3u * 4096 + 2) / 4);
  EXPECT_EQ(DnTrackEstimate(&track, &p, T0 + 2000), 3072u);  // no more bytes, no move
  p.bloatIndex = 3;
  EXPECT_EQ(DnTrackEstimate(&track, &p, T0 + 3000), 4095u);  // never 4,096 before the last
  p.bloatIndex = 4;
  EXPECT_EQ(DnTrackEstimate(&track, &p, T0 + 4000), 4096u);
}

// Half the files were found saved, the other half are large: the bytes
// still to come (100,000 files of 60,000 bytes) pass 4 GiB. The position
// follows the share of bytes received.
TEST(DnTrack, BytesToComeAbove4GiB) {
  DnTrack track;
  FileCliProgress p = Record(200000, 0, 0, 0);
  DnTrackReset(&track, false, false, &p, T0);
  p = Record(200000, 100000, 100000, 60000000);
  p.skippedCount = 99000;  // 1,000 files arrived, 60,000 bytes each
  uint32_t position = DnTrackEstimate(&track, &p, T0 + 2000000);
  double expected = 6000000000.0 + 131072;
  EXPECT_NEAR(position, 4095.0 * 60000000 / (60000000 + expected), 1.0);
}

// Files found present at once finish faster than one per 10 ms: they count
// as extra and leave the share of the files really downloaded.
TEST(DnTrack, FilesFinishedAtOnceCountAsExtra) {
  struct Case {
    uint32_t after, limit;
  } cases[] = {
      {5, (1u * 4096 + 5) / 10},      // ten in 5 ms: all extra, 10 files left to share
      {2000, (11u * 4096 + 10) / 20}, // the same over 2 s: ordinary progress
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.after);
    DnTrack track;
    FileCliProgress p = Record(20, 0, 0, 0);
    DnTrackReset(&track, false, false, &p, T0);
    p = Record(20, 10, 10, 1u << 30);
    EXPECT_EQ(DnTrackEstimate(&track, &p, T0 + c.after), c.limit);
  }
}

TEST(DnTrack, UnknownProgressHoldsThePosition) {
  DnTrack track;
  FileCliProgress p = Record(10, 0, 0, 0);
  DnTrackReset(&track, true, false, &p, T0);
  p = Record(10, 5, 5, 1u << 20);
  DnTrackInfo info = Query(&track, FILECLI_STATE_CONNECTED, p, T0 + 1000);
  EXPECT_EQ(info.position, 0u);
  EXPECT_EQ(info.filesLeft, -1);
  EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_DOWNLOADING);
  // Waiting for the table hides the count as well.
  DnTrackReset(&track, false, false, &p, T0);
  p.notReady = 1;
  EXPECT_EQ(Query(&track, FILECLI_STATE_CONNECTED, p, T0 + 1000).filesLeft, -1);
  p.notReady = 0;
  EXPECT_EQ(Query(&track, FILECLI_STATE_CONNECTED, p, T0 + 1000).filesLeft, 5);
}

TEST(DnTrack, RateFallsWhenTheDownloadStalls) {
  DnTrack track;
  FileCliProgress p = Record(100, 0, 0, 0);
  DnTrackReset(&track, false, false, &p, T0);
  for (uint32_t i = 1; i <= 3; ++i) {
    p.totalBytes = 1000 * i;
    Query(&track, FILECLI_STATE_CONNECTED, p, T0 + 100 * i);
  }
  struct Case {
    uint32_t now, rate;
  } cases[] = {
      {T0 + 300, 10000},  // 2,000 bytes over 200 ms
      {T0 + 500, 10000},  // within twice the usual interval
      {T0 + 1300, 2000},  // 800 ms beyond it count: 2,000 bytes over 1 s
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.now);
    DnTrackInfo info = Query(&track, FILECLI_STATE_CONNECTED, p, c.now);
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.bytes, 3000u);
  }
}

TEST(DnTrack, RateRingKeepsTheLastEightArrivals) {
  DnTrack track;
  FileCliProgress p = Record(100, 0, 0, 0);
  DnTrackReset(&track, false, false, &p, T0);
  // Slow at first, then 20 arrivals of 1,000 bytes every 10 ms: only the
  // newest eight count.
  p.totalBytes = 10;
  Query(&track, FILECLI_STATE_CONNECTED, p, T0 + 5000);
  for (uint32_t i = 1; i <= 20; ++i) {
    p.totalBytes = 10 + 1000 * i;
    Query(&track, FILECLI_STATE_CONNECTED, p, T0 + 5000 + 10 * i);
  }
  EXPECT_EQ(Query(&track, FILECLI_STATE_CONNECTED, p, T0 + 5200).rate, 100000u);
}

TEST(DnTrack, PhasesByStateAndCounters) {
  struct Case {
    const char *name;
    EFileCliState state;
    FileCliProgress progress;
    uint32_t phase;
  } cases[] = {
      {"looking up", FILECLI_STATE_LOOKING_UP, Record(4, 0, 0, 0), DOWNLOAD_PHASE_CONNECTING},
      {"connecting", FILECLI_STATE_CONNECTING, Record(4, 0, 0, 0), DOWNLOAD_PHASE_CONNECTING},
      {"downloading", FILECLI_STATE_CONNECTED, Record(4, 3, 1, 0), DOWNLOAD_PHASE_DOWNLOADING},
      {"expanding", FILECLI_STATE_CONNECTED, Record(4, 4, 3, 0), DOWNLOAD_PHASE_DECOMPRESSING},
      {"done", FILECLI_STATE_COMPLETE, Record(4, 4, 4, 0), DOWNLOAD_PHASE_LOADING},
      {"failed", FILECLI_STATE_CONNECT_FAILURE, Record(4, 0, 0, 0), DOWNLOAD_PHASE_FAILED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DnTrack track;
    FileCliProgress start = Record(4, 0, 0, 0);
    DnTrackReset(&track, false, false, &start, T0);
    EXPECT_EQ(Query(&track, c.state, c.progress, T0 + 1000).phase, c.phase);
  }
  // Every file expanded but the position held back by the no-progress mark.
  DnTrack track;
  FileCliProgress p = Record(4, 0, 0, 0);
  DnTrackReset(&track, true, false, &p, T0);
  EXPECT_EQ(Query(&track, FILECLI_STATE_COMPLETE, Record(4, 4, 4, 0), T0).phase,
            (uint32_t)DOWNLOAD_PHASE_CONNECTING);
}

TEST(DnTrack, CodeChangesWithEverythingShown) {
  DnTrack track;
  FileCliProgress p = Record(4, 0, 0, 0);
  DnTrackReset(&track, false, false, &p, T0);
  p = Record(4, 4, 4, 4000);
  DnTrackInfo info = Query(&track, FILECLI_STATE_COMPLETE, p, T0 + 100);
  // Phase 4, position 4,096, 4,000 bytes; one arrival gives no rate yet;
  // no file left.
  EXPECT_EQ(info.rate, 0u);
  EXPECT_EQ(info.code, 4u * 0x400000 + 0xC8000000u + 4000u);
  p.totalBytes = 5000;
  info = Query(&track, FILECLI_STATE_COMPLETE, p, T0 + 200);
  EXPECT_EQ(info.rate, 10000u);
  EXPECT_EQ(info.code, 4u * 0x400000 + 0xC8000000u + 5000u + 10000u);

  // Downloading disabled: only the percentage shows.
  struct Case {
    bool noProgress;
    uint32_t percent, position;
  } cases[] = {{false, 100, 4096}, {true, 0, 0}};
  for (const Case &c : cases) {
    DnTrackReset(&track, c.noProgress, false, &p, T0);
    info = Query(&track, FILECLI_STATE_CONNECTED, p, T0, false);
    EXPECT_EQ(info.percent, c.percent);
    EXPECT_EQ(info.position, c.position);
    EXPECT_EQ(info.code, c.percent);
    EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_LOADING);
    EXPECT_EQ(info.filesLeft, -1);
  }
}

TEST(DnTrack, CommitHoldIsRenewedEveryFiveSeconds) {
  static int holds;
  holds = 0;
  DnTrack track;
  FileCliProgress p = Record(4, 0, 0, 0);
  DnTrackReset(&track, false, false, &p, T0);
  DnTrackInfo info;
  for (uint32_t now : {T0 + 4999, T0 + 5000, T0 + 9999, T0 + 10000, T0 + 10001})
    DnTrackCompute(&track, true, FILECLI_STATE_CONNECTED, &p, now, [] { ++holds; }, &info);
  EXPECT_EQ(holds, 2);
}

}  // namespace
