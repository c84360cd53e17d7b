// Replaying a record file: the playback source feeds its records into the
// context's playback queue.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/event/evt_internal.h"

// A read position in one locked record file. curr and term are byte offsets into data: curr is the
// start of the next record to feed, term the end of the file.
struct EvtPlayback {
  char16_t path[EVT_PATH_CHARS];
  EventContext *context;
  HFile file;
  const uint8_t *data;  // the whole file, locked
  uint32_t curr;
  uint32_t term;
};

namespace {

[[noreturn]] void Fatal(const char *format, const char16_t *path, uint32_t a = 0,
                        uint32_t b = 0) {
  // One UTF-16 unit takes at most three bytes in UTF-8, which sizes this buffer; text adds 128
  // bytes for the message around the path.
  char narrow[EVT_PATH_CHARS * 3];
  StrToUtf8(narrow, path, sizeof(narrow));
  char text[EVT_PATH_CHARS * 3 + 128];
  StrPrintfA(text, sizeof(text), format, narrow, a, b);
  ErrAssert(text, __FILE__, __LINE__);
}

}  // namespace

EvtPlayback *EvtPlaybackAttach(EventContext *context, const char16_t *path) {
  auto *playback = new (MEM_ALLOC(sizeof(EvtPlayback), MEM_FLAG_ZERO)) EvtPlayback();
  ASSERT_MSG(!playback->context, "!m_context");
  ASSERT_MSG(!playback->file, "!m_file");
  StrCopy(playback->path, path, EVT_PATH_CHARS);
  playback->context = context;

  playback->file = FileOpen(path, FILE_OPEN_READ, nullptr);
  if (!playback->file)
    Fatal("Failed to open playback file '%s'", path);
  uint32_t bytes = 0;
  playback->data = (const uint8_t *)FileLock(playback->file, &bytes);
  ASSERT_MSG(playback->data, "m_data");
  // The length is tested first, so the magic is not read from a file shorter than the header.
  if (bytes < EVT_RECORD_HEADER || ByteGetLe32(playback->data) != EVT_RECORD_MAGIC)
    Fatal("Invalid playback file '%s'", path);
  uint32_t build = ByteGetLe32(playback->data + 4);
  if (build != ProductGetBuild())
    Fatal("Incorrect build id for playback file '%s': found %u, expected %u", path, build,
          ProductGetBuild());
  playback->curr = EVT_RECORD_HEADER;
  playback->term = bytes;
  context->flags |= EVT_FLAG_UNPACED;
  return playback;
}

void EvtPlaybackDelete(EvtPlayback *playback) {
  if (!playback)
    return;
  // The data is unlocked while the file handle it came from is still open.
  if (playback->data)
    FileUnlock(playback->file, playback->data);
  if (playback->file)
    HandleClose(playback->file);
  playback->~EvtPlayback();
  MemFree(playback);
}

// Offers the whole remainder each time and advances by what was consumed. False means that no
// record could be taken: the file is at its end, its last record is cut short or the next id is
// invalid.
bool EvtPlaybackFeed(EvtPlayback *playback) {
  uint32_t taken = EventPostStream(playback->context, playback->data + playback->curr,
                                   playback->term - playback->curr);
  playback->curr += taken;
  ASSERT_MSG(playback->curr <= playback->term, "m_curr <= m_term");
  return taken != 0;
}

// Returns the bytes consumed, which end on a record boundary. A record is an id byte with the
// source flag, a 16-bit length if the id's size is variable, then the payload. A variable record
// of length 5 at pos 0 moves at to 1 and then 3, and pos to 8.
uint32_t EventPostStream(EventContext *context, const uint8_t *data, uint32_t bytes) {
  uint32_t pos = 0;
  while (pos < bytes) {
    uint8_t hdr = data[pos];
    uint32_t id = hdr & ~HDR_ID_FLAG_SOURCE;
    // pos stays on the bad byte, so feeding the same data from there stops again at once.
    if (id >= EVT_RECORD_IDS) {
      LogMsg(2, u"Event log file invalid");
      break;
    }
    uint32_t at = pos + 1;
    uint32_t payload = g_evtRecordSizeof[id];
    if (payload == EVT_RECORD_VARIABLE) {
      if (bytes - at < 2)
        break;
      payload = ByteGetLe16(data + at);
      at += 2;
    }
    // A record cut short waits for the next feed.
    if (bytes - at < payload)
      break;
    // A recorded quit is never replayed, and would close the queue.
    if (id != EVENT_QUIT) {
      bool posted = EvtQueueAppend(&context->replay, id, payload, data + at, 0, nullptr,
                                   (hdr & HDR_ID_FLAG_SOURCE) != 0);
      ASSERT(posted);
    }
    pos = at + payload;
  }
  return pos;
}
