// Recording the events a context delivers into a record file.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osreplace.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/event/evt_internal.h"

#define V EVT_RECORD_VARIABLE
// Payload size of each event id, or V where it varies. Sizes given here are not written to the
// file, so anything that walks the records needs the same table to find where the next one starts.
const uint32_t g_evtRecordSizeof[EVT_RECORD_IDS] = {
    4,  4,  4,  12, V,  4,  0,  16, 0,  0,   // 0 to 9
    4,  4,  28, 8,  8,  V,  0,  V,  12, 12,  // 10 to 19
    V,  0,  12, V,  4,  12, 12, 0,  24, 24,  // 20 to 29
    0,  24, 24, 24, 8,  V,  0,  8,  0,  8,   // 30 to 39
    4,  8,                                   // 40, 41
};
#undef V

namespace {

std::mutex s_hiddenLock;
std::vector<std::u16string> s_hidden;

// Masks every match in place and keeps the length, so the records around it stay where they are.
// It steps byte by byte, which also finds UTF-16 text at odd offsets.
void Overwrite(TArray<uint8_t> *data, const void *pattern, size_t bytes) {
  if (!bytes || bytes > data->Count())
    return;
  uint8_t *p = data->Ptr();
  for (size_t i = 0; i + bytes <= data->Count(); ++i) {
    if (!memcmp(p + i, pattern, bytes)) {
      memset(p + i, 'x', bytes);
      // Together with the loop's own step this continues right after the match.
      i += bytes - 1;
    }
  }
}

void HideSecrets(TArray<uint8_t> *data) {
  std::lock_guard<std::mutex> hold(s_hiddenLock);
  for (const std::u16string &text : s_hidden) {
    // The text is searched in two forms, as little-endian UTF-16 and as UTF-8, since payloads may
    // carry either.
    std::vector<uint8_t> wide(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i)
      BytePutLe16(&wide[i * 2], text[i]);
    Overwrite(data, wide.data(), wide.size());
    // A UTF-16 unit needs at most three bytes in UTF-8; one more leaves room for a terminator.
    std::string narrow(text.size() * 3 + 1, '\0');
    narrow.resize(StrToUtf8(narrow.data(), text.c_str(), (uint32_t)narrow.size()));
    Overwrite(data, narrow.data(), narrow.size());
  }
}

void Drop(EvtRecording *record) {
  // An empty filename marks the recording as off: later events are ignored and EvtRecordWrite
  // returns false.
  record->filename[0] = 0;
  record->data.Clear();
}

}  // namespace

void EventRecordHideText(const char16_t *text) {
  ASSERT(text);
  if (!*text)
    return;
  std::lock_guard<std::mutex> hold(s_hiddenLock);
  // Masking happens when a file is written, so this also covers events recorded before the call.
  // The text stays listed for later recordings.
  s_hidden.push_back(text);
}

void EvtRecordEvent(EvtRecording *record, uint32_t id, uint32_t bytes, const void *payload,
                    bool live) {
  if (!record->filename[0])
    return;
  ASSERT_MSG(id < EVT_RECORD_IDS, "id < arrsize(s_sizeof)");
  ASSERT_MSG(g_evtRecordSizeof[id] == EVT_RECORD_VARIABLE || g_evtRecordSizeof[id] == bytes,
             "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
  ASSERT_MSG(id < HDR_ID_FLAG_SOURCE, "id < HDR_ID_FLAG_SOURCE");
  bool variable = g_evtRecordSizeof[id] == EVT_RECORD_VARIABLE;
  ASSERT(!variable || bytes <= 0xFFFF);
  uint32_t total = 1 + (variable ? 2 : 0) + bytes;
  // The sum is made in 64 bits so it cannot wrap. Passing the limit discards the whole recording,
  // not just this event.
  if (record->data.Count() + (uint64_t)total > record->limit) {
    Drop(record);
    return;
  }
  uint8_t *at = record->data.Grow(total);
  *at++ = (uint8_t)(id | (live ? HDR_ID_FLAG_SOURCE : 0));
  if (variable) {
    // Only variable records carry a length: a 52-byte payload takes 1 + 2 + 52 = 55 bytes.
    BytePutLe16(at, (uint16_t)bytes);
    at += 2;
  }
  if (bytes)
    memcpy(at, payload, bytes);
}

bool EvtRecordWrite(EvtRecording *record) {
  if (!record->filename[0])
    return false;
  HideSecrets(&record->data);
  TArray<uint8_t> out;
  uint8_t *header = out.Grow(EVT_RECORD_HEADER);
  BytePutLe32(header, EVT_RECORD_MAGIC);
  BytePutLe32(header + 4, ProductGetBuild());
  out.Append(record->data.Ptr(), record->data.Count());
  // A session's input holds what the player typed: the file is the user's
  // alone, written whole under a new name and renamed into place, so that
  // a crash never leaves half a recording and a link at the path is
  // replaced, not written through.
  bool ok = OsReplaceFile(record->filename, out.Ptr(), out.Count(), OS_REPLACE_PRIVATE);
  // The recording ends here even if the write failed, so a second call returns false.
  Drop(record);
  return ok;
}
