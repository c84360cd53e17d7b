// A test owner for the archive manager: the archive file in memory, the
// owner's asynchronous operations in a queue completed in order, and a model
// of what survives a crash (only writes covered by a completed flush are
// sure to be on disk).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/exe/archivemgr.h"
#include "base/rtl/exe/archivemgr_internal.h"

typedef std::vector<uint8_t> Bytes;

struct TestDisk {
  struct Op {
    uint32_t code;     // NOTIFY_FILE_*
    uint64_t seq;      // a flush covers the writes numbered below it
    uint64_t offset;   // reads
    void *buffer;
    uint32_t bytes;
  };
  struct Write {
    uint64_t seq;
    uint64_t offset;
    Bytes data;
  };

  Bytes file;     // what reads see: every write applied when issued
  Bytes durable;  // what a crash keeps for certain
  std::vector<Write> unflushed;
  std::deque<Op> queue;
  uint64_t seq = 0;
  CArchiveMgr *mgr = nullptr;
  EArchiveOpen openResult = ARCHIVE_OPEN_LOADED;

  // Counts of operations started, and fault injection: the Nth write
  // (1-based) is lost, the Nth flush makes nothing durable, the Nth
  // synchronous read or write fails.
  uint32_t writes = 0, flushes = 0, markers = 0, syncReads = 0, syncWrites = 0;
  uint32_t completedFlushes = 0;
  uint32_t loseWrite = 0, failFlush = 0, failSyncRead = 0, failSyncWrite = 0;

  TestDisk() = default;
  explicit TestDisk(Bytes image) : file(image), durable(std::move(image)) {}
  ~TestDisk();
  TestDisk(const TestDisk &) = delete;
  TestDisk &operator=(const TestDisk &) = delete;

  // Opens the manager over the file; null on failure (see openResult).
  CArchiveMgr *Open(bool writable = true, ArchiveProgressProc progress = nullptr);
  // Completes the oldest operation; false when none waits.
  bool Step();
  void Run();  // completes every operation, including those they start
  // Waits for everything, closes the manager and cuts the file as the
  // owner does on close; returns the archive end.
  uint64_t Close();

  // What a crash right now could leave: the durable bytes plus a random
  // subset of the writes not yet flushed (none when keepProbability is 0),
  // applied in order.
  Bytes CrashImage(std::mt19937 &rng, double keepProbability) const;

  // A stream's stored bytes read through the manager (all of them,
  // trailer included); false when missing or when the CRC fails.
  bool ReadStream(uint32_t fileId, uint32_t stream, Bytes *out);
};

// The files of an archive as its readers see them: id -> stream -> bytes.
typedef std::map<uint32_t, std::map<uint32_t, Bytes>> Contents;

// Reads every stream of every file through the manager; streams that fail
// their CRC are recorded as "BAD" so comparisons show them.
Contents ReadContents(TestDisk *disk);
Bytes MakeData(uint32_t seed, uint32_t bytes);
std::string Describe(const Contents &contents);

// The free space in offset order.
std::vector<ArchiveFreeRun> FreeRuns(CArchiveMgr *mgr);
bool IsFree(CArchiveMgr *mgr, uint64_t offset);
// Every block below the archive end belongs to exactly one of: an entry's
// run, a run waiting for a commit to become durable, or the free space; free
// runs are merged and never touch the end.
void CheckSpace(CArchiveMgr *mgr);
