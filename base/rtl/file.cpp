#include "base/rtl/file.h"

#include <atomic>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"

namespace {

constexpr uint32_t FILE_KEY = HandleKey("file");
constexpr uint32_t ID_CHAR_BASE = 256;
constexpr uint32_t ID_CHAR_RANGE = 65280;  // characters 256 to 65535

// The object behind an HFile: a loose file.
class CFile : public CRefObject {
public:
  ~CFile() override;

  CStandaloneFile *m_standalone = nullptr;
  uint32_t m_flags = 0;
  std::atomic<uint32_t> m_lockCount{0};
};

CFile::~CFile() {
  ASSERT(!m_lockCount);
  ASSERT(m_standalone);
  ExeFileRelease(m_standalone);
}

CFile *Lookup(HFile file) {
  CFile *filePtr = static_cast<CFile *>(HandleGetObject(file, FILE_KEY));
  ASSERT(filePtr);
  return filePtr;
}

void SetError(uint32_t *error, uint32_t code) {
  if (error)
    *error = code;
}

// The full path of an ordinary path, or false with FILE_ERROR_BAD_PATH.
bool FullPath(const char16_t *path, char16_t (&full)[MAX_PATH], uint32_t *error) {
  if (PathFromString(full, path, MAX_PATH))
    return true;
  SetError(error, FILE_ERROR_BAD_PATH);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Archive file ids as paths

void FileIdToPath(uint32_t fileId, char16_t *out) {
  FileIdToPathStream(fileId, 0, out);
}

void FileIdToPathStream(uint32_t fileId, uint32_t stream, char16_t *out) {
  ASSERT(fileId);
  ASSERT(out);
  // Two characters reach only so far: a higher id must not wrap around to
  // name another file.
  if (fileId > FILE_ID_PATH_MAX) {
    out[0] = 0;
    return;
  }
  out[0] = (char16_t)((fileId - 1) % ID_CHAR_RANGE + ID_CHAR_BASE);
  out[1] = (char16_t)((fileId - 1) / ID_CHAR_RANGE + ID_CHAR_BASE);
  out[2] = 0;
  if (stream & 0xFF) {
    out[2] = (char16_t)((stream & 0xFF) | 0x100);
    out[3] = 0;
  }
}

uint32_t ExtractArchiveFileId(const char16_t *data, uint32_t *stream) {
  ASSERT(data);
  if (data[0] < ID_CHAR_BASE || data[1] < ID_CHAR_BASE)
    return 0;
  if (data[2] && (data[2] < ID_CHAR_BASE || data[3]))
    return 0;
  if (stream)
    *stream = data[2] & 0xFF;
  return (uint32_t)(data[1] - ID_CHAR_BASE) * ID_CHAR_RANGE + (data[0] - ID_CHAR_BASE) + 1;
}

// ---------------------------------------------------------------------------
// Files

HFile FileOpen(const char16_t *path, uint32_t flags, uint32_t *error) {
  ASSERT(path);
  char16_t full[MAX_PATH];
  if (!FullPath(path, full, error))
    return nullptr;
  uint32_t code = 0;
  CStandaloneFile *standalone = ExeFileOpen(full, flags, &code);
  if (!standalone) {
    SetError(error, code);
    return nullptr;
  }
  CFile *file = new CFile;
  file->m_standalone = standalone;
  file->m_flags = flags;
  return HandleCreate(file, "HFile", FILE_KEY, nullptr, nullptr);
}

bool FileDelete(const char16_t *path, uint32_t *error) {
  ASSERT(path);
  char16_t full[MAX_PATH];
  if (!FullPath(path, full, error))
    return false;
  uint32_t code = 0;
  if (ExeFileDelete(full, &code))
    return true;
  SetError(error, code);
  return false;
}

const void *FileLock(HFile file, uint32_t *bytes) {
  CFile *filePtr = Lookup(file);
  ASSERT(bytes);
  ASSERT_MSG(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
  filePtr->m_lockCount.fetch_add(1);
  return ExeFileLock(filePtr->m_standalone, bytes);
}

const char16_t *FileLockText(HFile file, uint32_t *chars) {
  ASSERT(chars);
  uint32_t bytes;
  const void *data = FileLock(file, &bytes);
  return ExeFileToText(data, bytes, chars);
}

void FileUnlock(HFile file, const void *data) {
  CFile *filePtr = Lookup(file);
  ASSERT_MSG(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
  ASSERT(filePtr->m_lockCount);
  filePtr->m_lockCount.fetch_sub(1);
  ExeFileUnlock(data);
}

bool FileIsReadComplete(HFile file) {
  CFile *filePtr = Lookup(file);
  ASSERT_MSG(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
  return ExeFileIsReadComplete(filePtr->m_standalone);
}

void FileWrite(HFile file, const void *buffer, uint32_t bytes) {
  CFile *filePtr = Lookup(file);
  ASSERT(buffer);
  ASSERT_MSG(filePtr->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
  ExeFileWrite(filePtr->m_standalone, buffer, bytes, (filePtr->m_flags & FILE_OPEN_ORDERED) != 0);
}

uint64_t FileGetSize(HFile file) {
  return ExeFileGetSize(Lookup(file)->m_standalone);
}

void *FileGetImpl(HFile file) {
  return Lookup(file)->m_standalone;
}
