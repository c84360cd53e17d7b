// The archive manager's state, for the manager and its tests.
#pragma once

#include "base/rtl/btree.h"
#include "base/rtl/exe/archive.h"
#include "base/rtl/exe/archivemgr.h"

enum : uint32_t {
  STATE_READY = 0,
  STATE_MFT_WRITTEN = 1,     // MFT written, its flush outstanding
  STATE_HEADER_WRITTEN = 2,  // header written, marker outstanding
};

struct ArchiveFreeRun {
  uint64_t offset;
  uint64_t size;  // whole blocks; merged runs may pass 4 GiB
};

// One file id in the directory hash.
struct ArchiveDirNode {
  uint32_t fileId;
  uint32_t recordIndex;
  uint32_t mftIndex;
  ArchiveDirNode *bucketNext;  // also the link of m_hashUnusedList
  ArchiveDirNode *idNext;      // next id naming the same MFT index
};

struct ArchiveMftRef {
  ArchiveDirNode *firstId;
  uint32_t refCount;
};

struct CArchiveMgr {
  void *owner;
  ArchiveMgrCallbacks callbacks;
  ArchiveProgressProc progress;
  uint64_t fileSize;
  bool writable;

  uint8_t header[ARCHIVE_HEADER_SIZE];  // header copy
  ArchiveDescriptor descriptor;
  TArray<ArchiveEntry> m_entryArray;
  TArray<uint32_t> freeEntries;  // most recently freed last

  // Directory.
  TArray<ArchiveDirRecord> records;
  TArray<uint32_t> freeRecords;  // most recently freed last
  ArchiveDirNode **buckets;
  uint32_t bucketCount;
  ArchiveDirNode *m_hashUnusedList;
  uint32_t nodeCount;                // nodes made, used or not
  TArray<ArchiveDirNode *> nodeBlocks;
  TArray<ArchiveMftRef> m_mftArray;  // at least as long as the MFT

  // Free space.
  uint32_t m_blockSize;
  uint64_t archiveEnd;
  Btree freeBySize;
  Btree freeByOffset;
  TArray<ArchiveFreeRun> pendingFrees;    // freed since the last commit
  TArray<ArchiveFreeRun> committedFrees;  // freed by a commit not yet durable

  bool m_dirty;
  uint32_t m_writeState;
  bool autoCommit;

  TArray<uint8_t> writeBuffer;  // the directory or MFT being written
};

// The MFT position in the header copy.
uint64_t ArchiveMgrHeaderMftOffset(const CArchiveMgr *mgr);
