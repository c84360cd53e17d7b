// Helpers of the file object tests: a recorder of the operations the file
// objects hand to the I/O layer, and waits for the background work to end.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/exe/exe_internal.h"
#include "base/rtl/exe/fileobj_internal.h"
#include "base/rtl/exe/testdisk_test.h"  // Bytes, MakeData
#include "testing/files.h"  // ScratchFolder

Bytes ToBytes(const std::string &text);
// Text-like data that compresses well.
Bytes Compressible(uint32_t seed, uint32_t bytes);

// Until the path has no open file object (its last reference gone, its file
// closed); false after five seconds.
bool WaitClosed(const std::u16string &path, uint32_t kind);

// Records every read, write, flush and marker the I/O layer is asked for,
// in order, while alive; the operations still run.
class IoRecorder {
public:
  struct Op {
    uint32_t code;    // NOTIFY_FILE_*
    uint64_t offset;  // flush: the size to set, or IO_FILE_DONT_TRUNCATE
    uint32_t bytes;
    bool sync;
    uint32_t busy;  // writes and flushes issued before and not yet completed
  };
  IoRecorder();
  ~IoRecorder();
  std::vector<Op> Ops();

private:
  IoApi m_saved;
};
