/*
 * Two frame procedures show party rosters in a corner of the game view. The outer one waits for
 * the message that observed parties are ready, makes the list once and pins it to the corner
 * nearest the HUD's own place. The list takes ranking messages into its CObHudRanking, and a
 * change of teams forces a new layout, which creates, hides, reorders and places the rosters.
 * Mouse messages set the flag that holds back rankings while the pointer is inside.
 */
#include "yv/ui/game/observe/obhudwin.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/char/cli/ccpet.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/obhud.h"

namespace {

enum : uint32_t {
  LIST_STYLE = 0x300,
  LIST_TIP_CLASS_FLAGS = 36,
  ROSTER_HIDE_MARK = 0x1,  // frame user data during a layout
  ROSTER_GAP = 4,
};

// Which half of the parent holds the HUD's middle; HudPlaced writes it and HudLayout reads it.
struct PartiesHud {
  bool lowerHalf = false;
  bool leftHalf = false;
};

struct PartiesList {
  CObHudRanking ranking;
};

// ---- Outer frame -----------------------------------------------------------

void HudPlaced(uint32_t frame, PartiesHud *hud, const FramePlacedRec &rec) {
  // Coordinates grow upward, so a middle below half the parent's height is the lower half. In a
  // parent 600 high, y 0 and height 200 put the middle at 100, under 300.
  bool lower = rec.parentHeight / 2 > rec.y + rec.height / 2;
  bool left = rec.x + rec.width / 2 < rec.parentWidth / 2;
  // Only a change of half moves the list, so other moves cost no layout here.
  if (lower == hud->lowerHalf && left == hud->leftHalf)
    return;
  hud->lowerHalf = lower;
  hud->leftHalf = left;
  FrameInvalidateLayout(frame);
}

// The rosters hug the corner nearest to where the HUD sits.
void HudLayout(uint32_t frame, const PartiesHud &hud, const FrameLayoutRec &rec) {
  uint32_t list = FrameGetChild(frame, OB_HUD_CHILD_LIST);
  if (!list)
    return;
  FramePoint size;
  FrameMeasure(&size, list, {rec.clientWidth, 0});
  // Offset 0 is the left or bottom edge; otherwise the list's measured size is taken off so that
  // it ends at the right or top edge.
  float x = hud.leftHalf ? 0 : rec.clientWidth - size.x;
  float y = hud.lowerHalf ? 0 : rec.clientHeight - size.y;
  FrameSetRect(list, {x, y}, size);
}

// ---- Rosters ---------------------------------------------------------------

uint32_t RosterOf(uint32_t frame, uint32_t team) {
  // A roster's child code is the base plus its team id, so team 5 is found at 0x1000005; the
  // result is 0 when it was never made.
  return FrameGetChild(frame, (int32_t)(OB_HUD_ROSTER_CODE + team));
}

uint32_t NextChild(uint32_t frame, uint32_t child) {
  return FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child);
}

void ListLayout(uint32_t frame, const PartiesList &list, const FrameLayoutRec &rec) {
  float w = rec.clientWidth;
  uint32_t n = ObHudVisibleCount(list.ranking, (int32_t)w);
  const uint32_t *teams = list.ranking.teams.Ptr();

  // Rosters are made once and then only hidden, so a team that comes back
  // keeps its roster.
  for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c; c = NextChild(frame, c))
    FrameSetUserData(c, FrameGetUserData(c) | ROSTER_HIDE_MARK);
  // Only the first n teams lose the mark; a roster ranked beyond the width keeps it and gets
  // hidden below.
  for (uint32_t i = 0; i < n; ++i)
    if (uint32_t roster = RosterOf(frame, teams[i]))
      FrameSetUserData(roster, FrameGetUserData(roster) & ~ROSTER_HIDE_MARK);

  // Shown rosters stay where they are; the others take the places of those
  // about to be hidden, in ranking order.
  bool changed = false;
  uint32_t cursor = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t roster = RosterOf(frame, teams[i]);
    if (roster && FrameIsShown(roster))
      continue;
    if (!roster) {
      uint32_t team = teams[i];
      roster = FrameCreate(frame, OB_HUD_ROSTER_STYLE, (int32_t)(OB_HUD_ROSTER_CODE + team),
                           ObSvc().rosterProc, &team, nullptr);
      if (!roster)
        continue;
      // Noted here because the pass below sees a change only where visibility differs from the
      // mark, and a fresh roster may already agree.
      changed = true;
    }
    uint32_t marked = 0;
    for (uint32_t c = cursor; c; c = NextChild(frame, c))
      if (c != roster && (FrameGetUserData(c) & ROSTER_HIDE_MARK)) {
        marked = c;
        break;
      }
    FrameReorder(roster, 1, marked);
    cursor = marked;
  }

  for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c; c = NextChild(frame, c)) {
    bool show = !(FrameGetUserData(c) & ROSTER_HIDE_MARK);
    if (show != FrameIsShown(c)) {
      FrameShow(c, show);
      changed = true;
    }
  }
  // The list's height is that of its tallest shown roster, so a change in which are shown calls
  // for a new measure.
  if (changed)
    FrameRecalcLayout(frame);
  if (!n)
    return;

  FrameRect margins = {0, 0, w, rec.clientHeight};
  bool first = true;
  for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c; c = NextChild(frame, c)) {
    if (!FrameIsShown(c))
      continue;
    if (!first)
      FrameMarginsShrink(ROSTER_GAP, FRAME_MARGINS_LEFT, &margins);
    first = false;
    FrameMarginsParams params = {};
    params.inputMask = FrameMarginsParams::INPUT_WIDTH_FIXED;
    // Each gets an equal share of the width: 600 for 3 rosters gives 200.
    params.width = w / (float)n;
    FrameMarginsPlace(c, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_WIDTH, &margins,
                      &params);
  }
}

void ListMeasure(uint32_t frame, const PartiesList &list, FrameMeasureRec *rec) {
  float height = 0;
  for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c; c = NextChild(frame, c)) {
    if (!FrameIsShown(c))
      continue;
    FramePoint size;
    FrameMeasure(&size, c, {rec->availWidth, 0});
    height = std::max(height, size.y);
  }
  // The width comes from the ranking, not from the rosters, which may not exist before the first
  // layout: 5 teams want 1400, cut to what is available.
  rec->desired->x = (float)ObHudDesiredWidth(list.ranking, (int32_t)rec->availWidth);
  rec->desired->y = height;
}

void ListRanking(uint32_t frame, PartiesList *list, const CharCliObserverNotice *notice) {
  if (!notice)
    return;
  bool changed = ObHudRankingUpdate(&list->ranking, notice->count, notice->tokens);
  // Visibility follows the ranking even if the teams are the same; the layout is redone only when
  // they differ.
  FrameShow(frame, list->ranking.shown);
  if (!changed)
    return;
  FrameInvalidateLayout(frame);
  FrameRecalcLayout(frame);
}

}  // namespace

int32_t ObPartiesHudProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (CtlRecordCreate<PartiesHud>(hdr)) {
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        FrameRegisterMessage(hdr->frameId, UI_MSG_PARTY_OBSERVED_READY);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<PartiesHud>(hdr);
      break;
    case UI_MSG_PARTY_OBSERVED_READY:
      // The message can come again; an existing list is kept.
      if (!FrameGetChild(hdr->frameId, OB_HUD_CHILD_LIST)) {
        if (uint32_t list = FrameCreate(hdr->frameId, LIST_STYLE, OB_HUD_CHILD_LIST, ObPartiesListProc,
                                        nullptr, nullptr))
          FrameAddClass(list, UiCtlTipProc, LIST_TIP_CLASS_FLAGS);
      }
      return 0;
    case FRAME_MSG_PLACED:
      if (PartiesHud *hud = CtlRecordGet<PartiesHud>(hdr); hud && param)
        HudPlaced(hdr->frameId, hud, *(const FramePlacedRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (PartiesHud *hud = CtlRecordGet<PartiesHud>(hdr); hud && param)
        HudLayout(hdr->frameId, *hud, *(const FrameLayoutRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ObPartiesListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (CtlRecordCreate<PartiesList>(hdr)) {
        // Hidden until a ranking names a known team.
        FrameShow(hdr->frameId, false);
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_MOUSE_OVER_FRAME);
        FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_OBSERVER_PARTIES);
        // Asked for only after the registration above, so a ranking sent during the call still
        // reaches this frame.
        ObSvc().refreshParties();
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<PartiesList>(hdr);
      break;
    case FRAME_MSG_MOUSE_OVER_FRAME:
      if (PartiesList *list = CtlRecordGet<PartiesList>(hdr); list && param) {
        uint32_t over = ((const FrameMouseOverRec *)param)->newFrame;
        // Rosters and the frames within them count as inside; a newFrame of 0 counts as outside.
        list->ranking.mouseInside = over && (over == hdr->frameId || FrameIsAncestor(hdr->frameId, over));
      }
      break;
    case UI_MSG_CHAR_OBSERVER_PARTIES:
      if (PartiesList *list = CtlRecordGet<PartiesList>(hdr))
        ListRanking(hdr->frameId, list, (const CharCliObserverNotice *)param);
      return 0;
    case FRAME_MSG_LAYOUT:
      if (PartiesList *list = CtlRecordGet<PartiesList>(hdr); list && param)
        ListLayout(hdr->frameId, *list, *(const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      if (PartiesList *list = CtlRecordGet<PartiesList>(hdr)) {
        if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
          ListMeasure(hdr->frameId, *list, rec);
          return 1;
        }
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
