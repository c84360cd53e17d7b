// District counts asked of the login server, cached per map and key.
#include "yv/ui/uidistrict.h"

#include <string.h>

#include <list>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/uiapi_internal.h"

namespace {

// Ages 0 to 30,999 ms are fresh; at 31,000 the status turns stale and a request may go out again.
// The request tests "<" and the status tests "> limit - 1", which switch at the same millisecond
// and must stay paired.
constexpr uint32_t DISTRICT_FRESH_MS = 31000;
constexpr uint32_t DISTRICT_KEEP_MS = 300999;
// Five 4-byte fields come before the counts: 20 + 11 * 4 = 64, so the last count is read at offset
// 60.
constexpr uint32_t DISTRICT_NOTICE_BYTES = 64;  // result, game type, map, key, total, 11 counts

// The two flags are independent. An answer sets answered and clears requested; asking again for a
// stale record leaves both set, with the old counts still readable meanwhile.
struct QueryRecord {
  uint32_t mapId;
  uint32_t key;
  uint32_t districtCounts[DISTRICT_COUNT_LANGUAGES];
  uint32_t answered;
  uint32_t requested;
  uint32_t answerTime;  // TimeGetMs; -1 until the first answer
};

// Records in order of first request.
std::list<QueryRecord> *s_records;

// Linear search. List nodes don't move, so the pointer stays valid until that record is erased by
// a reset, an expiry or the destroy.
QueryRecord *Find(uint32_t mapId, uint32_t key) {
  for (QueryRecord &r : *s_records)
    if (r.mapId == mapId && r.key == key)
      return &r;
  return nullptr;
}

}  // namespace

void DistrictCountsCreate() {
  ASSERT_MSG(!s_records, "!DistrictCounts::s_context");
  if (s_records)
    return;
  s_records = new std::list<QueryRecord>;
  UiSvc().eventRegister(EVENT_NETWORK, DistrictCountsOnNetwork);
}

void DistrictCountsDestroy() {
  UiSvc().eventUnregister(EVENT_NETWORK, DistrictCountsOnNetwork);
  ASSERT_MSG(s_records, "DistrictCounts::s_context");
  delete s_records;
  s_records = nullptr;
}

void DistrictCountsRequest(uint32_t mapId, uint32_t key) {
  ASSERT_MSG(s_records, "DistrictCounts::s_context");
  if (!s_records)
    return;
  QueryRecord *record = Find(mapId, key);
  if (!record) {
    s_records->push_back(QueryRecord{mapId, key, {}, 0, 0, 0xffffffffu});
    record = &s_records->back();
  }
  if (record->requested)
    return;
  // Unsigned subtraction stays right when the millisecond counter wraps: answered at 0xfffffff0
  // and asked at 0x10 gives an age of 32.
  if (record->answered && TimeGetMs() - record->answerTime < DISTRICT_FRESH_MS)
    return;
  const UiServices &svc = UiSvc();
  if (!svc.gcIsAuthConnected())
    svc.gcLoginRenew();
  svc.gcRequestDistrictCounts(svc.mcGetGameType(mapId), mapId, key);
  record->requested = 1;
}

uint32_t DistrictCountsGetStatus(uint32_t mapId, uint32_t key) {
  ASSERT_MSG(s_records, "DistrictCounts::s_context");
  if (!s_records)
    return DISTRICT_STATUS_NONE;
  const QueryRecord *record = Find(mapId, key);
  if (!record)
    return DISTRICT_STATUS_NONE;
  // A record never answered skips the age test, so a first request counts as fresh however long it
  // waits.
  if (record->answered && TimeGetMs() - record->answerTime > DISTRICT_FRESH_MS - 1)
    return DISTRICT_STATUS_STALE;
  return DISTRICT_STATUS_FRESH;
}

uint32_t DistrictCountsGet(uint32_t mapId, uint32_t key, uint32_t language) {
  ASSERT_MSG(s_records, "DistrictCounts::s_context");
  const QueryRecord *record = s_records ? Find(mapId, key) : nullptr;
  ASSERT_MSG(record, "queryRecord");
  ASSERT_MSG(language < DISTRICT_COUNT_LANGUAGES,
             "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
  if (!record || language >= DISTRICT_COUNT_LANGUAGES)
    return 0;
  return record->districtCounts[language];
}

void DistrictCountsReset() {
  ASSERT_MSG(s_records, "DistrictCounts::s_context");
  if (s_records)
    s_records->clear();
}

// A request still waiting for its answer is kept whatever its age: freeing
// it would drop the answer, and a chooser waiting on it would wait forever.
void DistrictCountsExpire() {
  ASSERT_MSG(s_records, "DistrictCounts::s_context");
  if (!s_records)
    return;
  uint32_t now = TimeGetMs();
  // A record with no request pending has been answered, so the initial -1 never enters this age.
  s_records->remove_if([now](const QueryRecord &r) {
    return !r.requested && now - r.answerTime > DISTRICT_KEEP_MS;
  });
}

void DistrictCountsOnNetwork(const EventRecord *event, const void *payload) {
  if (!s_records || event->bytes < sizeof(EventNetworkHead))
    return;
  EventNetworkHead head;
  memcpy(&head, payload, sizeof(head));
  if (head.kind != GC_KIND_DISTRICTS)
    return;
  // The notice comes from the login server's answer: check its size.
  if (head.bytes < DISTRICT_NOTICE_BYTES || event->bytes - sizeof(head) < head.bytes)
    return;
  // The length check above can't wrap: the event was already found to hold at least a head, so its
  // size minus the head is 0 or more.
  const uint8_t *data = (const uint8_t *)payload + sizeof(head);
  if (ByteGetLe32(data) != 0)
    return;
  uint32_t ids[2] = {ByteGetLe32(data + 8), ByteGetLe32(data + 12)};
  QueryRecord *record = Find(ids[0], ids[1]);
  if (!record)
    return;
  for (uint32_t i = 0; i < DISTRICT_COUNT_LANGUAGES; ++i)
    record->districtCounts[i] = ByteGetLe32(data + 20 + 4 * i);
  record->answered = 1;
  record->requested = 0;
  record->answerTime = TimeGetMs();
  // Sent last, so a receiver that reads the counts finds the new ones.
  FrameBroadcastMessage(UI_MSG_DISTRICT_COUNTS, ids, nullptr);
}
