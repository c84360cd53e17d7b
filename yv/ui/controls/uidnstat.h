// The two corner indicators of the character list and the game view: the
// network status (connection quality by the last ping, a download icon
// while content downloads in the background, and a tooltip with the frame
// time, the ping, a pending server address and the amount downloaded), and
// the clock (local or server time, or nothing, by the ClockMode preference).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Form names the screens give them.
#define UI_DNSTAT_FORM_NAME u"DnStat"
#define UI_CLOCK_FORM_NAME u"StClock"

enum : uint32_t {
  UI_DNSTAT_QUALITY_GOOD = 0,
  UI_DNSTAT_QUALITY_FAIR = 1,
  UI_DNSTAT_QUALITY_POOR = 2,
  UI_DNSTAT_QUALITY_NONE = 3,  // no ping yet: no icon
  UI_DNSTAT_CHILD_DOWNLOAD = 0,  // the download icon
  UI_CLOCK_CHILD_TEXT = 0,
  UI_CLOCK_PREF_MODE = 40,  // value preference: 0 none, 1 local, 2 server time
};

int32_t UiCtlDnStatProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlClockProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Program-wide; disabling while this indicator tracks the download ends
// the tracking.
void DnStatEnable(bool enable);

// The icon for the last and average ping: by the last one, and none while
// both are 0.
uint32_t UiCtlDnStatQuality(uint32_t lastPing, uint32_t averagePing);
// The indicator's current icon (UI_DNSTAT_QUALITY_*).
uint32_t UiCtlDnStatGetQuality(uint32_t frame);
// The coded text of the indicator's tooltip, valid until its next update.
const char16_t *UiCtlDnStatGetTooltip(uint32_t frame);
// The coded tooltip line for an amount downloaded (kilobytes of 1,024 bytes
// below 1,024,000, else megabytes of 1,024,000 with one decimal), without
// the line breaks before it; a scratch text.
const char16_t *UiCtlDnStatFormatBytes(uint32_t bytes);
// The clock's format flags (CONST_TIME_CLOCK_*) from the system's time
// format flags (TIME_FORMAT_*).
uint32_t UiCtlClockFormatFlags(uint32_t osTimeFormat);

// ---- Seams ------------------------------------------------------------------
// Where the indicators read the session, the download module, the mission
// client and the clocks. A null member, or a null table, keeps the real
// module's entry.
struct UiCtlDnStatServices {
  void (*getPing)(uint32_t *last, uint32_t *average);
  bool (*downloadBusy)();
  void (*trackBegin)();
  void (*trackEnd)();
  uint32_t (*trackGetBytes)();
  uint64_t (*perfCounter)(uint32_t counter, uint32_t period);
  void (*getRedirectKey)(uint8_t key[24]);
  uint64_t (*serverTime)();
  uint64_t (*localTime)();
  uint32_t (*timeFormat)();
};
// Null restores the real services; returns the previous ones.
UiCtlDnStatServices UiCtlDnStatSetServices(const UiCtlDnStatServices *services);
// The real entries, which null restores (start-up installs them).
const UiCtlDnStatServices *UiCtlDnStatDefaultServices();
