// The score display of a running game: the score boxes of the mission
// status area, the score history chart and the score chart window
// ("ScoreChart" of the game view's dialogs).
//
// The boxes hear the mission client's score entries (0x100000af, removed
// 0x100000b0); the chart reads the character client's score history and
// hears of new series (0x10000159) and time slices (0x1000015a).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---- Score boxes -------------------------------------------------------------------

enum : uint32_t {
  SCORE_BOX_COUNT = 6,            // entry indices 0 to 5
  SCORE_MODE_RIGHT = 0x1,         // the container's centre lies in the right half
  SCORE_MODE_LOWER = 0x2,         // its centre lies below the middle of the screen
  SCORE_MODE_TALL = 0x4,          // it is narrower than high
  SCORE_ICON_NONE = 18,
  SCORE_ENTRY_NAME_STYLE = 0x1,   // name in text style 10
  SCORE_ENTRY_COUNTDOWN = 0x2,
  SCORE_ENTRY_TOOLTIP = 0x4,
  // The children of a box.
  SCORE_BOX_FLASH = 0,
  SCORE_BOX_ICON = 1,
  SCORE_BOX_COUNTDOWN = 2,
  SCORE_BOX_NAME = 3,
  SCORE_BOX_VALUE = 4,
};
constexpr float SCORE_BOX_WIDTH = 150;
constexpr float SCORE_BOX_HEIGHT = 100;

// The container of the boxes (child 0 of the mission status area); its
// children are the boxes, by entry index.
int32_t ScoreBoxListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// One box; control message 70 takes an entry record {index, data}.
int32_t ScoreBoxProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Where a box of the given measured height goes in a container of w x h
// in the given mode: the lower-left corner of its 150-wide slot.
FramePoint ScoreBoxSlot(uint32_t mode, uint32_t index, float w, float h, float boxHeight);

// ---- Score history chart -------------------------------------------------------------

enum : uint32_t {
  SCORE_KIND_COUNT = 3,        // chart kinds 0 to 2
  SCORE_MSG_SERIES_ENABLE = 70,  // {series, enabled}
  SCORE_MSG_SET_KIND = 71,     // the kind
  SCORE_MSG_SET_SCROLL = 72,   // the scroll
  SCORE_NOTIFY_EXTENT = 6,     // to the parent: value = scrollable extent
};

// The chart; the create value is the score kind shown.
int32_t ScoreHistoryProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The extent a chart of the given width can be panned for n samples.
uint32_t ScoreHistoryExtent(uint32_t samples, float width);
// The time label at chart position x (a multiple of 32), UTF-16 into out.
void ScoreHistoryLabelText(uint32_t x, char16_t out[16]);
// What the chart holds, for tests and the window.
struct ScoreHistoryState {
  uint32_t scroll;
  uint32_t scoreKind;
  uint32_t seriesCount;
  uint32_t labelCount;       // labels of the visible stretch
  uint32_t labelCacheCount;  // labels kept built
};
bool ScoreHistoryGetState(uint32_t frame, ScoreHistoryState *out);

// ---- Score chart window and summary ----------------------------------------------------

enum : uint32_t {
  SCORE_SUMMARY_CODE = 100,  // the summary's child code in the game view
  SCORE_SUMMARY_STYLE = 0x100,
  SCORE_MSG_SUMMARY = 70,    // a later summary record (const CharCliChatTwoTexts *)
};

// "ScoreChart": the kind list, the chart and the scroll bar that pans it.
int32_t ScoreChartProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The kind the chart shows when it opens next; kept for the whole run.
uint32_t ScoreChartGetLastKind();
// The HUD's score texts; the create value is the first summary record.
int32_t ScoreSummaryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seams ---------------------------------------------------------------------------

struct ScoreHost {
  uint32_t (*getScoreTimer)(uint32_t index);  // ms left on an entry's countdown
  FrameProc burstProc;                        // the flash of a changed text; may be null
};
// Kept by pointer; null restores the defaults. Returns the previous one.
const ScoreHost *ScoreSetHost(const ScoreHost *host);
const ScoreHost *ScoreGetHost();
