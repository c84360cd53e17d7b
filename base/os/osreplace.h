// Replacing a file's whole content so that a kill or a power loss at any
// moment leaves either the old content or the new one, never a mix or a
// cut-short file.
//
// The bytes go to a new file beside the old one (created exclusively and
// never through a symbolic link), are flushed to the disk, and the new file
// is renamed over the old name; the folder is flushed last so that the
// rename itself survives a power loss. A symbolic link at the path is
// replaced, not followed.
#pragma once

#include <cstdint>

// Permission bits of the new file, set whatever the process's umask.
enum : uint32_t {
  OS_REPLACE_PRIVATE = 0600,  // the user's alone: preferences, mail, recordings
  OS_REPLACE_PROGRAM = 0755,  // a program file anyone may run
};

// True when the file at path now holds exactly count bytes, on the disk.
// False (errno set) when the path cannot be made a system path or any step
// fails; up to the rename the old file (or its absence) is left as it was
// and nothing beside it, after it only the folder's flush failed.
bool OsReplaceFile(const char16_t *path, const void *bytes, uint32_t count, uint32_t mode);
// As above with a system path.
bool OsReplaceFileNative(const char *path, const void *bytes, uint32_t count, uint32_t mode);
// Removes what writes of path left beside it when their process was killed
// before the rename: the temporary files of processes that no longer run,
// and this process's own (call it before this process writes the path, as
// at start-up). A write of another running process is left alone.
void OsReplaceRemoveStale(const char *path);
