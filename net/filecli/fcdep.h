// The dependency table: for every base id, the file id of its current
// version and the base ids it needs. Loaded from a file of the archive;
// every call that touches the table takes the dependency lock.
//
// File format (unsigned 32-bit little-endian words): a header word 0, then
// entries to the end of the file, each {file id, base id, the base ids it
// needs, 0}; none of those words is 0.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct FcDepPair {
  uint32_t fileId;
  uint32_t baseId;
};

// Load results; every one but FCDEP_OK marks the table corrupt.
enum : uint32_t {
  FCDEP_OK = 0,
  FCDEP_ERROR_SHORT = 1,         // under 4 bytes, or under 8 where an entry begins
  FCDEP_ERROR_HEADER = 2,        // the header word is not 0
  FCDEP_ERROR_FILE_ID = 3,       // an entry's file id is 0
  FCDEP_ERROR_BASE_ID = 4,       // an entry's base id is 0
  FCDEP_ERROR_UNTERMINATED = 5,  // the file ends inside an entry
  FCDEP_ERROR_REPEATED = 6,      // a base id has a second entry
  FCDEP_ERROR_MISSING = 7,       // a needed base id has no entry
  FCDEP_ERROR_CYCLE = 8,         // a base id needs itself, directly or not
};

// Appends every entry of the file to the table. On an error the entries
// read before it stay. The last two errors are found once every entry is
// in.
uint32_t FcDepLoad(uint32_t bytes, const void *data);
// Frees every entry.
void FcDepClear();

// Scratch of the ordering, kept across the calls of one pass; *scratch is
// null before the first call and again after FcDepFreeScratch.
struct FcDepScratch;
void FcDepFreeScratch(FcDepScratch **scratch);

// Replaces list (pairs whose base ids count; their file ids are ignored)
// by {current file id, base id} for each of them and, unless noExpand,
// everything they need; each base id once, after every base id it needs.
// Base ids without an entry are dropped. False when the table proved
// corrupt on the way (a needed base id without an entry, or a cycle); the
// list then still holds each reachable base id once.
bool FcDepOrder(TArray<FcDepPair> *list, FcDepScratch **scratch, bool noExpand);
// Appends {file id, base id} of every entry, in load order.
void FcDepAll(TArray<FcDepPair> *list);
// The file id of the base id's current version, or 0.
uint32_t FcDepGetFileId(uint32_t baseId);

// Reads a file of the same format without touching the table, appending
// {file id, base id} per entry. Returns a load result (never the last
// three); on an error list keeps the pairs before it.
uint32_t FcDepReadPairs(uint32_t bytes, const void *data, TArray<FcDepPair> *list);
