// The network status indicator and the clock.
#include "yv/ui/controls/uidnstat.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/exeaddr.h"
#include "base/os/ostime.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grperf.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/download/download.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uitip.h"

namespace {

enum : uint32_t {
  ART_QUALITY = 277147,   // three 16x16 icons in 64x16
  ART_DOWNLOAD = 8976,
  TEXT_PERF = 47357,
  TEXT_LINE_BREAK = 2,
  TEXT_PING = 47339,
  TEXT_REDIRECT = 47338,
  TEXT_KILOBYTES = 47336,
  TEXT_MEGABYTES = 47337,
  TEXT_WRAP = 8,
  PERF_COUNTER = 4,
  PERF_PERIOD = 3,
  TIMER_UPDATE = 0,
  // Both limits are exclusive upper bounds: 249 is good, 250 to 749 fair, and 750 poor.
  PING_FAIR_MS = 250,
  PING_POOR_MS = 750,
  KILOBYTE = 1024,
  // A megabyte here is 1,000 kilobytes of 1,024 bytes, not 1,048,576 bytes. TENTH_MEGABYTE must
  // stay a tenth of it, or the decimal in UiCtlDnStatFormatBytes goes wrong.
  MEGABYTE = 1024000,
  TENTH_MEGABYTE = 102400,
  CLOCK_TEXT_STYLE = 11,
  CLOCK_LAYOUT_VALUE = 24,
};
constexpr float TIMER_SECONDS = 1.0f;
// How long the icon stays after the byte count last changed, once the download is no longer busy.
constexpr float DOWNLOAD_LINGER_SECONDS = 3.0f;
constexpr float ICON_SIZE = 16.0f;

// ---- Services ----------------------------------------------------------------

void TrackBegin() {
  DnTrackStart(false, false);
}

// Turns the out-parameter into a return value, starting from 0 so that the result is defined even
// if the call writes nothing.
uint32_t TrackGetBytes() {
  uint32_t bytes = 0;
  DnGetDownloadedBytes(&bytes);
  return bytes;
}

uint64_t ServerTime() {
  return MissionCliGetServerTime();
}

// The entries are matched to UiCtlDnStatServices by position, so their order must follow the
// member order in the header.
const UiCtlDnStatServices REAL = {
    GcGetPing,      DnIsActive,          TrackBegin, DnTrackStop,     TrackGetBytes,
    GrPerfGetCounter, MissionCliGetRedirectKey, ServerTime, TimeGetFileTime, TimeGetLocaleTimeFormat,
};
// The table the indicators call through. UiCtlDnStatSetServices fills null members from REAL,
// which is why callers do not test the pointers.
UiCtlDnStatServices s_svc = REAL;

// ---- Program-wide state --------------------------------------------------------

bool s_enabled = true;
// Pairs each trackBegin with one trackEnd: whoever clears it makes the end call. It is shared by
// all indicators, not kept per frame.
bool s_tracking;  // this indicator started the download tracking
HFrameImageList s_qualityIcons;

// The record of one indicator frame, created on FRAME_MSG_CREATE and destroyed on
// FRAME_MSG_DESTROY. Handlers look it up for each message and tolerate its absence.
struct DnStat {
  uint32_t frameId = 0;
  uint32_t lastPing = 0;
  uint32_t averagePing = 0;
  uint32_t bytes = 0;
  bool shown = false;
  uint32_t quality = UI_DNSTAT_QUALITY_NONE;
  // Seconds since the byte count last changed. Infinity stays infinite when tick time is added, so
  // the linger test fails until a download or a change sets it to 0.
  float sinceChange = INFINITY;
  TArray<char16_t> tip{64};  // the tooltip's coded text, terminated
};

// The answer to FRAME_MSG_EX, written through extra into the asker's own variable.
struct DnStatQuery {
  uint32_t quality;
  const char16_t *tip;
};

void SetTooltip(uint32_t frame, const char16_t *coded) {
  if (!coded || !coded[0]) {
    FrameClearTooltip(frame);
    return;
  }
  uint32_t length = 0;
  while (coded[length])
    ++length;
  // The size is in bytes and includes the terminator: five code units give (5 + 1) * 2 = 12.
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
  FrameSetTooltipPlacement(frame, 3, 12, FramePoint{0, 0});
}

// Two breaks leave an empty line between tooltip sections. The caller's pointer is replaced
// because each call returns the extended text.
void AddBreaks(const char16_t **text) {
  *text = TextConcatId(*text, TEXT_LINE_BREAK);
  *text = TextConcatId(*text, TEXT_LINE_BREAK);
}

// Rebuilds the whole tooltip in a fixed order: performance counter, ping, pending server, amount
// downloaded. Sections without a value are left out together with their breaks. It runs at
// creation, on each timer message and when Tick sees a new byte count.
void Update(DnStat *stat) {
  const char16_t *text =
      TextEncodeIdArgs(TEXT_PERF, 1, (uint32_t)s_svc.perfCounter(PERF_COUNTER, PERF_PERIOD), 0);
  if (stat->lastPing || stat->averagePing) {
    AddBreaks(&text);
    text = TextConcatIdArgs(text, TEXT_PING, 1, stat->lastPing, 2, stat->averagePing, 0);
  }
  uint32_t quality = UiCtlDnStatQuality(stat->lastPing, stat->averagePing);
  // The content is invalidated just when the quality level changes, so a ping moving from 100 to
  // 120 alters the tooltip but not the icon.
  if (quality != stat->quality) {
    stat->quality = quality;
    FrameContentInvalidate(stat->frameId);
  }
  uint8_t key[24] = {};
  s_svc.getRedirectKey(key);
  if (key[0]) {
    // The key holds the pending server's address record.
    NetAddress addr;
    // NetAddress has to fit in the 24 bytes of key. Copying avoids reading a byte array through a
    // pointer to another type.
    memcpy(&addr, key, sizeof addr);
    char16_t printed[32];
    AddrToString(&addr, printed, 32, ADDR_FMT_ADDRESS);
    AddBreaks(&text);
    text = TextConcatIdArgs(text, TEXT_REDIRECT, 7, printed, 0);
  }
  if (stat->bytes) {
    AddBreaks(&text);
    text = TextConcatIdArgs(text, TEXT_WRAP, 10, UiCtlDnStatFormatBytes(stat->bytes), 0);
  }
  // Keeps a terminated copy in the record for UiCtlDnStatGetTooltip. Refilling it may move or
  // overwrite the characters, so pointers handed out earlier end here.
  stat->tip.Clear();
  for (const char16_t *c = text; c && *c; ++c)
    stat->tip.Add(*c);
  stat->tip.Add(0);
  SetTooltip(stat->frameId, text);
}

void ShowDownload(DnStat *stat, bool show) {
  stat->shown = show;
  if (uint32_t icon = FrameGetChild(stat->frameId, UI_DNSTAT_CHILD_DOWNLOAD))
    FrameShow(icon, show);
}

// Runs the download icon and the tracking. A busy download starts tracking and shows the icon;
// while tracking, the icon stays for a busy download, a changed count or up to three seconds after
// the last change. When none of these holds, the icon hides and tracking ends.
void Tick(DnStat *stat, const FrameTickRec *tick) {
  stat->sinceChange += tick ? tick->smoothed : 0;
  bool show = false;
  bool changed = false;
  uint32_t bytes = stat->bytes;
  // When disabled, show stays false and the icon hides on this tick. DnStatEnable has already
  // cleared s_tracking, so the end call below is not made twice.
  if (s_enabled) {
    bool busy = s_svc.downloadBusy();
    if (!s_tracking && busy) {
      stat->sinceChange = 0;
      s_tracking = true;
      s_svc.trackBegin();
    }
    if (s_tracking) {
      // The count is read only while tracking. Otherwise bytes keeps the stored value and changed
      // remains false.
      bytes = s_svc.trackGetBytes();
      changed = bytes != stat->bytes;
      show = changed || stat->sinceChange <= DOWNLOAD_LINGER_SECONDS || busy;
    }
  }
  if (show != stat->shown) {
    ShowDownload(stat, show);
    // Ending inside the shown-to-hidden transition makes it happen once, not on each idle tick.
    if (!show && s_tracking) {
      s_tracking = false;
      s_svc.trackEnd();
    }
  }
  if (changed) {
    // Restarts the linger period after show was computed. That order is harmless because a change
    // alone already makes show true.
    stat->sinceChange = 0;
    stat->bytes = bytes;
    Update(stat);
  }
}

void CreateDnStat(const FrameMsgHdr *hdr) {
  DnStat *stat = CtlRecordCreate<DnStat>(hdr);
  if (!stat)
    return;
  uint32_t frame = hdr->frameId;
  stat->frameId = frame;
  FrameSetMouseFlags(frame, 16, 40);
  // Starts from the present total, so bytes counted earlier are not taken for a change on the
  // first tracked tick.
  stat->bytes = s_svc.trackGetBytes();
  FrameRegisterMessage(frame, FRAME_MSG_TICK);
  // The icon starts hidden to agree with shown being false. Tick acts on differences only and
  // would not correct a mismatch.
  uint32_t icon = FrameCreate(frame, 0x100 | FRAME_STYLE_HIDDEN, UI_DNSTAT_CHILD_DOWNLOAD,
                              CtlImgProc, nullptr, nullptr);
  HGrMaterial material = FrameArtGetMaterial(UiCtlArt(ART_DOWNLOAD).text, UI_CTL_TEX_OP, 384);
  CtlImgSetImage(icon, material, FramePoint{0, 0}, FramePoint{1, 1},
                 FramePoint{ICON_SIZE, ICON_SIZE});
  // The record keeps no copy of this handle, so it is closed here once the image has been set.
  HandleCloseSafe(material);
  FrameSetTimer(frame, TIMER_UPDATE, TIMER_SECONDS);
  // The first timer message is a second away, so the tooltip is built now from the perf counter,
  // any pending address and the byte count.
  Update(stat);
}

// The one child centred in the frame.
void LayoutCentred(uint32_t frame, int32_t child, const FrameLayoutRec *rec, uint32_t flags) {
  uint32_t id = FrameGetChild(frame, child);
  if (!id || !rec)
    return;
  FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsPlace(id, flags, &margins, nullptr);
}

}  // namespace

uint32_t UiCtlDnStatQuality(uint32_t lastPing, uint32_t averagePing) {
  // Must come before the range tests, since a last ping of 0 would otherwise count as good. With a
  // last ping of 0 and an average of 300 the result is still good.
  if (!lastPing && !averagePing)
    return UI_DNSTAT_QUALITY_NONE;
  if (lastPing < PING_FAIR_MS)
    return UI_DNSTAT_QUALITY_GOOD;
  if (lastPing < PING_POOR_MS)
    return UI_DNSTAT_QUALITY_FAIR;
  return UI_DNSTAT_QUALITY_POOR;
}

const char16_t *UiCtlDnStatFormatBytes(uint32_t bytes) {
  // The division drops the remainder, so 1 to 1,023 bytes read as 0 kilobytes.
  if (bytes < MEGABYTE)
    return TextEncodeIdArgs(TEXT_KILOBYTES, 1, bytes / KILOBYTE, 0);
  // The decimal is cut off, not rounded: 1,126,399 / 102,400 is 10, whose last digit gives 1.0,
  // while 1,126,400 gives 11 and so 1.1.
  return TextEncodeIdArgs(TEXT_MEGABYTES, 1, bytes / MEGABYTE, 2, (bytes / TENTH_MEGABYTE) % 10, 0);
}

uint32_t UiCtlDnStatGetQuality(uint32_t frame) {
  // Preset to no quality and no text, which is what the caller gets if the frame does not fill in
  // the answer.
  DnStatQuery query = {UI_DNSTAT_QUALITY_NONE, nullptr};
  FrameSendMessage(frame, FRAME_MSG_EX, nullptr, &query);
  return query.quality;
}

const char16_t *UiCtlDnStatGetTooltip(uint32_t frame) {
  DnStatQuery query = {UI_DNSTAT_QUALITY_NONE, nullptr};
  FrameSendMessage(frame, FRAME_MSG_EX, nullptr, &query);
  return query.tip;
}

void DnStatEnable(bool enable) {
  s_enabled = enable;
  // Ends the tracking at once instead of waiting for a tick. The icon itself is hidden by the next
  // Tick.
  if (!enable && s_tracking) {
    s_tracking = false;
    s_svc.trackEnd();
  }
}

UiCtlDnStatServices UiCtlDnStatSetServices(const UiCtlDnStatServices *services) {
  // Copied by value before s_svc is overwritten, so a caller can pass the result back later to
  // restore it.
  const UiCtlDnStatServices previous = s_svc;
  s_svc = REAL;
  if (!services)
    return previous;
  // A generic lambda, because the members are function pointers of different types.
  auto pick = [](auto mine, auto real) { return mine ? mine : real; };
  s_svc.getPing = pick(services->getPing, REAL.getPing);
  s_svc.downloadBusy = pick(services->downloadBusy, REAL.downloadBusy);
  s_svc.trackBegin = pick(services->trackBegin, REAL.trackBegin);
  s_svc.trackEnd = pick(services->trackEnd, REAL.trackEnd);
  s_svc.trackGetBytes = pick(services->trackGetBytes, REAL.trackGetBytes);
  s_svc.perfCounter = pick(services->perfCounter, REAL.perfCounter);
  s_svc.getRedirectKey = pick(services->getRedirectKey, REAL.getRedirectKey);
  s_svc.serverTime = pick(services->serverTime, REAL.serverTime);
  s_svc.localTime = pick(services->localTime, REAL.localTime);
  s_svc.timeFormat = pick(services->timeFormat, REAL.timeFormat);
  return previous;
}

const UiCtlDnStatServices *UiCtlDnStatDefaultServices() {
  return &REAL;
}

int32_t UiCtlDnStatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      // A list left from an earlier init would be lost when the next line assigns a new one.
      ASSERT_MSG(!s_qualityIcons, "!s_qualityIcons");
      // The sheet has room for four cells, but three are used, one for each quality from good to
      // poor.
      s_qualityIcons = UiCtlCreateImageList(17, UI_CTL_TEX_OP, 0, Coord2u(16, 16), Coord2u(64, 16),
                                            ART_QUALITY, 3);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_qualityIcons);
      s_qualityIcons = nullptr;
      break;
    case FRAME_MSG_CREATE:
      CreateDnStat(hdr);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<DnStat>(hdr);
      break;
    case FRAME_MSG_TIMER:
      if (DnStat *stat = CtlRecordGet<DnStat>(hdr)) {
        // The timer is set again on each message, which keeps the updates going. The ping is
        // fetched before Update so that icon and tooltip use the same values.
        FrameSetTimer(hdr->frameId, TIMER_UPDATE, TIMER_SECONDS);
        s_svc.getPing(&stat->lastPing, &stat->averagePing);
        Update(stat);
      }
      return 1;
    case FRAME_MSG_TICK:
      if (DnStat *stat = CtlRecordGet<DnStat>(hdr))
        Tick(stat, (const FrameTickRec *)param);
      break;
    case FRAME_MSG_DRAW: {
      DnStat *stat = CtlRecordGet<DnStat>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      // The quality test also guards the index: UI_DNSTAT_QUALITY_NONE is 3, one past the last
      // image.
      if (stat && draw && (draw->dirtyLayers & 1) && stat->quality < UI_DNSTAT_QUALITY_NONE &&
          s_qualityIcons)
        FrameContentAddImage(hdr->frameId, draw->frameRect, s_qualityIcons, stat->quality, 0,
                             nullptr);
      break;
    }
    case FRAME_MSG_EX:
      // The current icon, for the screens' tests and checks.
      if (DnStat *stat = CtlRecordGet<DnStat>(hdr); stat && extra)
        *(DnStatQuery *)extra = {stat->quality, stat->tip.Count() ? stat->tip.Ptr() : nullptr};
      return 1;
    case FRAME_MSG_LAYOUT:
      LayoutCentred(hdr->frameId, UI_DNSTAT_CHILD_DOWNLOAD, (const FrameLayoutRec *)param,
                    FRAME_MARGINS_CENTER);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default handling runs first so that the fixed icon size written afterwards is the one
      // that stands.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = FramePoint{ICON_SIZE, ICON_SIZE};
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Clock -------------------------------------------------------------------------

uint32_t UiCtlClockFormatFlags(uint32_t osTimeFormat) {
  uint32_t flags = 0;
  // The 24-hour flag wins if both are set. The two-digit flag is independent and combines with
  // either.
  if (osTimeFormat & TIME_FORMAT_24_HOUR)
    flags |= CONST_TIME_CLOCK_24;
  else if (osTimeFormat & TIME_FORMAT_AM_PM)
    flags |= CONST_TIME_CLOCK_AM_PM;
  if (osTimeFormat & TIME_FORMAT_TWO_DIGIT_HOURS)
    flags |= CONST_TIME_CLOCK_TWO_DIGIT_HOUR;
  return flags;
}

namespace {

void ClockTimer(uint32_t frame) {
  // Set again before the early returns, so a clock that is hidden keeps checking the preference
  // each second.
  FrameSetTimer(frame, TIMER_UPDATE, TIMER_SECONDS);
  uint32_t text = FrameGetChild(frame, UI_CLOCK_CHILD_TEXT);
  if (!text)
    return;
  uint32_t flags = UiCtlClockFormatFlags(s_svc.timeFormat());
  uint64_t time = 0;
  switch (PrefGetValue(UI_CLOCK_PREF_MODE)) {
    case 1:
      time = s_svc.localTime();
      break;
    case 2:
      time = s_svc.serverTime();
      flags |= CONST_TIME_CLOCK_UTC;
      break;
    default:
      // Modes other than 1 and 2 hide the text and leave its last contents in place.
      FrameShow(text, false);
      return;
  }
  FrameShow(text, true);
  CtlTextSetCodedText(text, ConstTimeFormatClock(time, flags));
}

}  // namespace

int32_t UiCtlClockProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      uint32_t text = FrameCreate(frame, 0xa4000, UI_CLOCK_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
      FrameSetTextStyle(text, CLOCK_TEXT_STYLE);
      CtlTextSetLayoutParam(text, CLOCK_LAYOUT_VALUE);
      FrameSetMouseFlags(frame, 0, ~0u);
      FrameRegisterMessage(frame, PREF_MSG_VALUE);
      FrameRegisterMessage(frame, FRAME_MSG_TICK);
      FrameSetTimer(frame, TIMER_UPDATE, TIMER_SECONDS);
      break;
    }
    case FRAME_MSG_TIMER:
      ClockTimer(frame);
      return 1;
    case PREF_MSG_VALUE:
      // The notice carries the id of the preference that changed; others are ignored here.
      if (param && *(const uint32_t *)param == UI_CLOCK_PREF_MODE) {
        // Redraw at once rather than up to a second later.
        FrameKillTimer(frame, TIMER_UPDATE);
        // The zero delay leads to ClockTimer, which sets the regular one-second timer again.
        FrameSetTimer(frame, TIMER_UPDATE, 0);
      }
      break;
    case FRAME_MSG_LAYOUT:
      LayoutCentred(frame, UI_CLOCK_CHILD_TEXT, (const FrameLayoutRec *)param, 0x62);
      return 1;
    case FRAME_MSG_MEASURE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // Unlike the network indicator, the clock asks for all the space available, and its text is
      // placed inside that.
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = FramePoint{rec->availWidth, rec->availHeight};
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
