// The content downloader's fake and its in-memory archive.
#include "testing/ui/uikit.h"

// Keeps files by id and hands out handles that index a growing list of ids, so a test can hold a
// read pending between Put and Complete. Reads by handle resolve through Of to the file as it is
// now, so putting an id again swaps its bytes and makes its reads pending once more.
void UiDownloads::Put(uint32_t fileId, std::vector<uint8_t> bytes) {
  m_files[fileId] = File{std::move(bytes), false};
}

void UiDownloads::Complete(uint32_t fileId) {
  auto it = m_files.find(fileId);
  EXPECT_NE(it, m_files.end()) << "file " << fileId << " was never put";
  if (it != m_files.end())
    it->second.complete = true;
}

void UiDownloads::CompleteAll() {
  for (auto &entry : m_files)
    entry.second.complete = true;
}

uint32_t UiDownloads::Open(uint32_t fileId) {
  if (!m_files.count(fileId))
    return 0;
  opened.push_back(fileId);
  m_handles.push_back(fileId);
  // The new length is the handle: the first open gives 1, and Close leaves its slot behind, so no
  // handle is given out twice.
  return (uint32_t)m_handles.size();
}

const UiDownloads::File *UiDownloads::Of(uint32_t handle) const {
  if (!handle || handle > m_handles.size() || !m_handles[handle - 1])
    return nullptr;
  auto it = m_files.find(m_handles[handle - 1]);
  return it == m_files.end() ? nullptr : &it->second;
}

bool UiDownloads::IsReadComplete(uint32_t handle) const {
  const File *file = Of(handle);
  return file && file->complete;
}

const std::vector<uint8_t> *UiDownloads::Lock(uint32_t handle) const {
  const File *file = Of(handle);
  return file && file->complete ? &file->bytes : nullptr;
}

void UiDownloads::Close(uint32_t handle) {
  if (handle && handle <= m_handles.size())
    m_handles[handle - 1] = 0;
}
