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

// Pieces of files in a scratch folder, for files of gigabytes that are
// mostly holes. ReadAt gives fewer bytes at the end of the file.
Bytes ReadAt(const ScratchFolder &folder, const char *name, uint64_t offset, size_t bytes);
// Writes the bytes at an offset of a file, made when missing.
void WriteAt(const ScratchFolder &folder, const char *name, uint64_t offset, const Bytes &bytes);
// Cuts or extends the file, made when missing; an extension is a hole that
// takes no disk space.
void Resize(const ScratchFolder &folder, const char *name, uint64_t bytes);
uint64_t FileSize(const ScratchFolder &folder, const char *name);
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
