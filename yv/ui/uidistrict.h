// District counts: per queried map and key, how many players each
// language's districts hold, as the login server answered, so that the
// district chooser shows populations without asking again too often.
//
// Threads: the UI thread only; answers arrive as network event 35.
#pragma once

#include <cstdint>

// Broadcast when an answer has been stored: param {map id, key}.
constexpr uint32_t UI_MSG_DISTRICT_COUNTS = 0x1000016e;
constexpr uint32_t DISTRICT_COUNT_LANGUAGES = 11;

enum : uint32_t {
  DISTRICT_STATUS_NONE = 0,
  DISTRICT_STATUS_FRESH = 1,  // requested, or answered within 31 s
  DISTRICT_STATUS_STALE = 2,
};

// Asserts "!DistrictCounts::s_context"; registers the answer handler.
void DistrictCountsCreate();
void DistrictCountsDestroy();
// Sends one request per record until it is answered, and none while the
// answer is younger than 31 s.
void DistrictCountsRequest(uint32_t mapId, uint32_t key);
uint32_t DistrictCountsGetStatus(uint32_t mapId, uint32_t key);
// The record must exist (check the status first); language 0 to 10.
uint32_t DistrictCountsGet(uint32_t mapId, uint32_t key, uint32_t language);
// Forgets every record (account change).
void DistrictCountsReset();
// Forgets records answered more than 300,999 ms ago; pending requests stay.
void DistrictCountsExpire();

// The answer handler (network event 35, notice 27).
struct EventRecord;
void DistrictCountsOnNetwork(const EventRecord *event, const void *payload);
