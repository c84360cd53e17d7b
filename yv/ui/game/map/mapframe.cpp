// The world map frame: zoom and pan, the player marker, location labels,
// the travel panel and travelling, and the inset map.
#include "yv/ui/game/map/mapframe.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grdev.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/maptag.h"
#include "yv/ui/game/map/maptravel.h"
#include "yv/ui/game/map/mapview.h"
#include "yv/ui/game/map/mapwin.h"
#include "yv/ui/game/map/mapwin_internal.h"
#include "yv/ui/uigame.h"

namespace {

// SetUp lets the map zoom when either side of the world is longer than this. A side of exactly
// 2048 does not count.
constexpr float ZOOMABLE_UNITS = 2048.0f;
// The tag fades are timed against this value. Phase 2 of zooming in ends at progress 0.4, which is
// 0.16 seconds, the length of the fade started in Press. Changing one means changing the others.
constexpr float TRANSITION_SECONDS = 0.4f;
constexpr float TRAVEL_CLOSE_SECONDS = 0.5f;
// Press starts a timer of this length, and the zoom out begins when it fires. Move cancels it once
// the pointer has travelled far enough to be a drag.
constexpr float HOLD_TO_ZOOM_OUT_SECONDS = 0.2f;
constexpr float EXPLORE_HALF_SIDE = 52.083332f;
constexpr float INF = INFINITY;
constexpr uint32_t TIMER_CLOSE = 0;
constexpr uint32_t TIMER_ZOOM_OUT = 1;
constexpr uint32_t MSG_GET_RECORD = 79;
constexpr uint32_t MOUSE_FLAGS_OPEN = 21;
constexpr uint32_t ART_CURSOR_DETAIL = 52795;
constexpr uint32_t ART_CURSOR_OVERVIEW = 52793;
constexpr uint32_t ART_CURSOR_DRAG = 89821;
constexpr uint32_t ART_PLAYER = 23867;
constexpr uint32_t PREF_INSET = 70;
constexpr uint32_t KEY_GM_PING = 84;
constexpr uint32_t KEY_INSET = 182;
constexpr uint32_t MISSION_TYPE_GUILD_HALL = 4;
constexpr uint32_t MISSION_FLAG_NO_TRAVEL = 0x10000;
constexpr float INSET_GAP = 28.0f;
constexpr float PANEL_GAP = 28.0f;

enum : uint32_t {
  UI_EXPLORED = 0x1000008e,
  UI_TAGS_A = 0x100000c9,
  UI_TAGS_B = 0x100000ca,
  UI_TAGS_C = 0x100000d9,
  UI_FRONTIER = 0x100000cb,
  UI_CHALLENGE_ADDED = 0x10000149,
  UI_CHALLENGE_CLEARED = 0x1000014b,
  UI_CHALLENGE_ACTIVE = 0x1000014c,
  UI_CHALLENGE_REMOVED = 0x1000014d,
  UI_CHALLENGE_CHANGED = 0x1000014e,
};
// SetUp registers the frame for these ids. A new id needs an entry here as well as a case in
// OnUiMessage.
const uint32_t UI_MESSAGES[] = {UI_EXPLORED,        UI_TAGS_A,           UI_TAGS_B,
                                UI_TAGS_C,          UI_FRONTIER,         UI_CHALLENGE_ADDED,
                                UI_CHALLENGE_CLEARED, UI_CHALLENGE_ACTIVE, UI_CHALLENGE_CHANGED,
                                UI_CHALLENGE_REMOVED};

const WorldMapProcs DEFAULT_PROCS = {MapLocationLabelProc, MapTravelProc};
// Holds the caller's pointer, not a copy, and is read whenever a tag or the travel panel is
// created.
const WorldMapProcs *s_procs = &DEFAULT_PROCS;

// The player's last known world-map point, kept while no agent is valid.
float s_lastPlayerPoint[2];

float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

float SmoothStep(float t) {
  return 3 * t * t - 2 * t * t * t;
}

// Gives null for a mission without a table row, so callers have to check the result before
// indexing it.
const uint32_t *MissionWords(uint32_t mission) {
  const ConstMissionClientData *data = GmWorldHelpSvc().missionData(mission);
  return data ? data->words : nullptr;
}

// The zoom and pan record.
struct Viewport {
  // The centre of the view at full detail, in world units. Input sets target, and Tick moves
  // current towards it.
  SmoothDamp2 smoothing = {0.25f, {}, {}, {}};
  // Stays at 1 by 1 until the first layout. RefreshTags takes that size to mean that tags cannot
  // be placed yet.
  float frameSize[2] = {1, 1};
  // Runs from 0, the whole world, to 1, where one world unit covers one pixel.
  float detail = 0;
  float visible[4] = {};
  // Marks visible as current. Code that changes detail, frameSize or smoothing.current must clear
  // it, or pixels and world points are converted with the old rectangle.
  bool valid = false;
  float worldSize[2] = {};
  float worldRect[4] = {};

  const float *Visible() {
    if (valid)
      return visible;
    // Blends two views by detail. At 1 the half width is half the frame's pixels around the
    // smoothed centre; at 0 it is that times s around the world's centre. For a world of 4096 by
    // 4096 in a frame of 800 by 600, s is 4096 / 600, about 6.83, so the overview is 4096 units
    // high and about 5461 wide.
    const float m = detail, o = 1 - m;
    const float ww = worldRect[2] - worldRect[0], wh = worldRect[3] - worldRect[1];
    const float wx = (worldRect[0] + worldRect[2]) / 2, wy = (worldRect[1] + worldRect[3]) / 2;
    const float s = frameSize[0] < frameSize[1] ? ww / frameSize[0] : wh / frameSize[1];
    const float cx = smoothing.current[0] * m + wx * o, cy = smoothing.current[1] * m + wy * o;
    const float hw = (frameSize[0] * s * o + frameSize[0] * m) / 2;
    const float hh = (frameSize[1] * m + frameSize[1] * s * o) / 2;
    visible[0] = cx - hw;
    visible[1] = cy - hh;
    visible[2] = cx + hw;
    visible[3] = cy + hh;
    valid = true;
    return visible;
  }

  // Keeps a full-detail view inside the world. In a world from 0 to 4096 with a frame 800 wide, a
  // target of 100 becomes 400 and one of 4000 becomes 3696. An axis on which the frame is at least
  // as long as the world is centred instead. With immediate set the view jumps rather than gliding
  // there in Tick.
  void ClampCentre(bool immediate) {
    for (int axis = 0; axis < 2; ++axis) {
      const float lo = worldRect[axis], hi = worldRect[axis + 2];
      if (frameSize[axis] < hi - lo)
        smoothing.target[axis] =
            Clamp(smoothing.target[axis], lo + frameSize[axis] / 2, hi - frameSize[axis] / 2);
      else
        smoothing.target[axis] = (lo + hi) / 2;
      if (immediate)
        smoothing.current[axis] = smoothing.target[axis];
    }
    valid = false;
  }

  // World y and frame y run in opposite directions, hence the 1 - y here and in WorldToFrame. The
  // two are inverses and must be changed together.
  void PixelToWorld(const float px[2], float out[2]) {
    const float *v = Visible();
    out[0] = v[0] + px[0] / frameSize[0] * (v[2] - v[0]);
    out[1] = v[1] + (1 - px[1] / frameSize[1]) * (v[3] - v[1]);
  }

  void WorldToFrame(const float world[2], float out[2]) {
    const float *v = Visible();
    out[0] = (world[0] - v[0]) / (v[2] - v[0]) * frameSize[0];
    out[1] = (1 - (world[1] - v[1]) / (v[3] - v[1])) * frameSize[1];
  }
};

struct CWorldMap {
  uint32_t frame = 0;
  uint32_t world = 0;
  bool zoomable = false;
  // Where a possible drag began, in frame pixels. Move measures its distance from here.
  float pressPoint[2] = {INF, INF};
  Viewport viewport;
  // INF means that no mouse position has arrived yet; Move tests for this before using the point.
  float lastMouse[2] = {INF, INF};
  CMapView *view = nullptr;
  // Set when the current mission's rectangle starts beyond the world's far y edge. The player is
  // then shown at the mission's table point, and the inset becomes available.
  bool outsideWorld = false;
  bool hasPoint = false;
  uint32_t state = WORLD_MAP_BEFORE_SETUP;
  float progress = 1.0f;
  // The current mission's rectangle in world units as x0, y0, x1, y1. It may be a single point,
  // which RectEmpty counts as empty.
  uint32_t locationRect[4] = {};
  // The stage of a zoom. Zooming in counts down 2, 1, 0 and zooming out counts up 0, 1, 2;
  // Overview reads it to pick the look of the tags.
  uint32_t phase = 3;
  // The challenge whose markers are shown, or -1 for none. It lets a removal message for another
  // challenge be ignored.
  int32_t markerId = -1;
  TextWordArray title;
};

bool RectEmpty(const uint32_t r[4]) {
  return !(r[0] < r[2] && r[1] < r[3]);
}

void SetCursor(CWorldMap *m, uint32_t fileId, int32_t hot) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  const int32_t hotSpot[2] = {hot, hot};
  FrameSetCursorArt(m->frame, path, hotSpot);
}

// Mouse positions run from -1 to 1 across the frame, so 0 in a frame 800 wide gives pixel 400.
void MouseToPixels(CWorldMap *m, const FrameMouseMsg &mouse, float out[2]) {
  out[0] = (mouse.x + 1) / 2 * m->viewport.frameSize[0];
  out[1] = (mouse.y + 1) / 2 * m->viewport.frameSize[1];
}

void GetPlayerWorldPoint(CWorldMap *m, float out[2]) {
  // Observers get 0, 0, which SetUp reads as an unknown position.
  if (GmWorldHelpSvc().isObserver()) {
    out[0] = out[1] = 0;
    return;
  }
  if (m->outsideWorld) {
    const MapWorldPoint p = MapGetMissionPoint(GmWorldHelpSvc().missionId());
    out[0] = p.x;
    out[1] = p.y;
    return;
  }
  const GmCompassServices &compass = GmCompassSvc();
  const uint32_t agent = compass.controlledAgent();
  if (agent && compass.validate(agent)) {
    float position[3] = {};
    compass.position(position, agent);
    // The last good point is stored, so the marker stays in place while there is no valid
    // controlled agent.
    const MapWorldPoint p = MapWorldFromGame(m->locationRect, position);
    s_lastPlayerPoint[0] = p.x;
    s_lastPlayerPoint[1] = p.y;
  }
  out[0] = s_lastPlayerPoint[0];
  out[1] = s_lastPlayerPoint[1];
}

// ---- Tags -----------------------------------------------------------------------

bool Overview(const CWorldMap *m) {
  return m->state == WORLD_MAP_OVERVIEW || (m->state == WORLD_MAP_ZOOMING_IN && m->phase == 2) ||
         (m->state == WORLD_MAP_ZOOMING_OUT && (m->phase == 1 || m->phase == 2));
}

bool TagsEnabled(const CWorldMap *m) {
  return m->state == WORLD_MAP_DETAIL || m->state == WORLD_MAP_OVERVIEW ||
         m->state == WORLD_MAP_BEFORE_SETUP;
}

bool IsTag(uint32_t child) {
  return FrameGetCode(child) >= WORLD_MAP_CHILD_TAG_FIRST &&
         FrameGetCode(child) < WORLD_MAP_CHILD_TAG_FIRST + (int32_t)MISSIONS;
}

template <typename F>
void EachTag(CWorldMap *m, F f) {
  for (uint32_t child = FrameGetRelative(m->frame, FRAME_RELATION_FIRST_CHILD, 0); child;) {
    // The next child is read before f runs, so the walk does not depend on the child surviving the
    // call.
    const uint32_t next = FrameGetRelative(m->frame, FRAME_RELATION_NEXT_CHILD, child);
    if (IsTag(child))
      f(child);
    child = next;
  }
}

// Has to follow a change of state or phase, because both the look and the enabled flag of the tags
// are derived from them.
void UpdateTags(CWorldMap *m) {
  const uintptr_t overview = Overview(m) ? 1 : 0;
  const bool enable = TagsEnabled(m);
  EachTag(m, [&](uint32_t tag) {
    FrameSendMessage(tag, MAP_TAG_MSG_SELECT, (void *)overview, nullptr);
    FrameEnable(tag, enable);
  });
}

void FadeTags(CWorldMap *m, float from, float to, float seconds) {
  EachTag(m, [&](uint32_t tag) { FrameFadeOpacity(tag, from, to, seconds, 0); });
}

uint32_t TagMission(uint32_t tag) {
  // MISSIONS is one past the last valid id, so a child that does not answer the message reads as
  // having no mission.
  uint32_t mission = MISSIONS;
  FrameSendMessage(tag, MAP_TAG_MSG_GET_MISSION, &mission, nullptr);
  return mission;
}

void PlaceTag(CWorldMap *m, uint32_t tag) {
  const uint32_t mission = TagMission(tag);
  if (mission >= MISSIONS)
    return;
  const MapWorldPoint p = MapGetMissionPoint(mission);
  const float world[2] = {p.x, p.y};
  float px[2];
  m->viewport.WorldToFrame(world, px);
  FramePoint size = {};
  FrameMeasure(&size, tag, FramePoint{m->viewport.frameSize[0], m->viewport.frameSize[1]});
  // Centres the tag on the mission's point: a tag 60 wide for a point at pixel 400 starts at 370.
  FrameSetRect(tag, FramePoint{px[0] - size.x / 2, px[1] - size.y / 2}, size);
}

void PlaceAllTags(CWorldMap *m) {
  EachTag(m, [&](uint32_t tag) { PlaceTag(m, tag); });
}

bool HasWorldPosition(const uint32_t *w) {
  for (uint32_t i : {MISSION_COL_POINT_X, MISSION_COL_POINT_Y})
    if (w[i])
      return true;
  for (uint32_t i = 0; i < 4; ++i)
    if (w[MISSION_COL_RECT_A + i] || w[MISSION_COL_RECT_B + i])
      return true;
  return false;
}

// Brings the tag children into line with the missions that should have one, creating the absent
// and destroying those no longer wanted. With visibleOnly set, tags outside the padded view are
// removed too; without it the whole world is covered, as the overview needs.
void RefreshTags(CWorldMap *m, bool visibleOnly) {
  if (m->viewport.frameSize[0] <= 1 && m->viewport.frameSize[1] <= 1)
    return;
  const float *v = m->viewport.Visible();
  const float fw = m->viewport.frameSize[0], fh = m->viewport.frameSize[1];
  // Converts a margin of 200 by 100 pixels into world units, so a tag exists before its point
  // scrolls into view. At full detail 200 pixels are 200 units; with 5461 units across 800 pixels
  // they are about 1365.
  const float padX = 200 / fw * (v[2] - v[0]), padY = 100 / fh * (v[3] - v[1]);
  const float area[4] = {v[0] - padX, v[1] - padY, v[2] + padX, v[3] + padY};
  TArray<uint32_t> ports;
  MapGetPortList(m->world, &ports);
  const uint32_t guildHall = MapWinSvc().guildHall();
  const bool onlyGuildHalls = m->world == 3 && !GmWorldHelpSvc().isPvpCharacter() && !ports.Count();
  uint32_t count = 0;
  const uint32_t *missions = MapWinSvc().worldMissions(m->world, &count);
  for (uint32_t i = 0; missions && i < count; ++i) {
    const uint32_t mission = missions[i];
    const uint32_t *w = MissionWords(mission);
    if (!w)
      continue;
    // A mission with the no-travel flag still gets a tag when the port list has entries, and of
    // the guild halls only the player's own qualifies.
    bool wanted = HasWorldPosition(w) &&
                  (!(w[MISSION_COL_FLAGS] & MISSION_FLAG_NO_TRAVEL) || ports.Count()) &&
                  (!onlyGuildHalls || w[MISSION_COL_TYPE] == MISSION_TYPE_GUILD_HALL) &&
                  (w[MISSION_COL_TYPE] != MISSION_TYPE_GUILD_HALL || mission == guildHall) &&
                  (MapGetLocationFlags(mission) & (MAP_LOCATION_POINT | MAP_LOCATION_TAG));
    if (wanted && visibleOnly) {
      const MapWorldPoint p = MapGetMissionPoint(mission);
      wanted = p.x >= area[0] && p.x <= area[2] && p.y >= area[1] && p.y <= area[3];
    }
    const int32_t code = WORLD_MAP_CHILD_TAG_FIRST + (int32_t)mission;
    const uint32_t existing = FrameGetChild(m->frame, code);
    if (wanted && !existing) {
      // The argument is the address of a loop variable, so the label must read the mission while
      // it is being created.
      const uint32_t tag = FrameCreate(m->frame, 256, code, s_procs->label, (void *)&mission, nullptr);
      if (!tag)
        continue;
      FrameSetZOrder(tag, 0);
      // A new tag missed the earlier UpdateTags calls, so it is given the present look and enabled
      // state here.
      FrameSendMessage(tag, MAP_TAG_MSG_SELECT, (void *)(uintptr_t)(Overview(m) ? 1 : 0), nullptr);
      FrameEnable(tag, TagsEnabled(m));
      PlaceTag(m, tag);
    } else if (!wanted && existing) {
      FrameDestroy(existing);
    }
  }
}

// ---- View, marker and inset -----------------------------------------------------

void SetMarkerScale(CWorldMap *m) {
  const float *v = m->viewport.Visible();
  m->view->SetMarkerScale(std::fmin(1.0f, (v[2] - v[0]) / m->viewport.frameSize[0]));
}

void ShowChallenge(CWorldMap *m, uint32_t id, uint32_t map, float x, float y) {
  // INF stands for no marker. A challenge on the current map, or one that names no map, sets only
  // the secondary marker; one on another map puts primary at its own point and secondary at that
  // map's tag.
  float primary[2] = {INF, INF}, secondary[2] = {INF, INF};
  const float game[2] = {x, y};
  const MapWorldPoint p = MapWorldFromGame(m->locationRect, game);
  if (map == MISSIONS || map == GmWorldHelpSvc().missionId()) {
    if (x != INF)
      secondary[0] = p.x, secondary[1] = p.y;
  } else {
    primary[0] = p.x, primary[1] = p.y;
    const MapWorldPoint tag = MapGetMissionTagPoint(m->locationRect, map);
    secondary[0] = tag.x, secondary[1] = tag.y;
  }
  m->markerId = (int32_t)id;
  m->view->SetMarkers((int32_t)id, primary, secondary);
  RefreshTags(m, false);
}

void PlacePlayerMarker(CWorldMap *m) {
  float p[2];
  GetPlayerWorldPoint(m, p);
  m->view->SetPlayerPosition(p);
  // The view has been told the position by now. What follows concerns only the arrow, which needs
  // a location rectangle with some area.
  if (RectEmpty(m->locationRect))
    return;
  const uint32_t marker = FrameGetChild(m->frame, WORLD_MAP_CHILD_PLAYER);
  if (!marker)
    return;
  float px[2];
  m->viewport.WorldToFrame(p, px);
  FrameSetRect(marker, FramePoint{px[0] - 16, px[1] - 16}, FramePoint{32, 32});
  float view[3] = {};
  GmCompassSvc().viewDirection(view, 1);
  const float length = std::sqrt(view[0] * view[0] + view[1] * view[1]);
  // The view direction is reduced to a unit vector on the ground plane. A direction without
  // horizontal length gives 0, 1, for which the matrix below is the identity and the art stays
  // unturned.
  const float hx = length > 0 ? view[0] / length : 0, hy = length > 0 ? view[1] / length : 1;
  // Rotates the art about its centre to the camera's heading.
  const CtlImgTransform turn = {0,
                                {{hy, -hx, 0.5f - 0.5f * hy + 0.5f * hx, 0},
                                 {hx, hy, 0.5f - 0.5f * hx - 0.5f * hy, 0},
                                 {0, 0, 1, 0}}};
  CtlImgSetTransforms(marker, 1, &turn);
}

void InsetRect(CWorldMap *m, float out[4]) {
  const uint32_t *w = MissionWords(GmWorldHelpSvc().missionId());
  const float px = w ? (float)w[MISSION_COL_POINT_X] : 0, py = w ? (float)w[MISSION_COL_POINT_Y] : 0;
  float mapRect[4];
  GmWorldHelpSvc().mapRect(mapRect);
  // The map's size in game units is divided down to world units, so the inset is as large as the
  // area would be on the world map itself.
  const float e = (mapRect[2] - mapRect[0]) / MAP_WORLD_UNIT;
  const float g = (mapRect[3] - mapRect[1]) / MAP_WORLD_UNIT;
  const float *r = m->viewport.worldRect;
  const float x0 = px < (r[2] - r[0]) / 2 ? px + INSET_GAP : px - e - INSET_GAP;
  const float y0 = py < (r[3] - r[1]) / 2 ? py + INSET_GAP : py - g - INSET_GAP;
  out[0] = x0, out[1] = y0, out[2] = x0 + e, out[3] = y0 + g;
}

void PlaceInset(CWorldMap *m) {
  const uint32_t inset = FrameGetChild(m->frame, WORLD_MAP_CHILD_INSET);
  if (!inset)
    return;
  float rect[4];
  InsetRect(m, rect);
  float a[2], b[2];
  // World y is flipped in the frame, so the corner with the larger world y has the smaller frame
  // y. Taking the corners this way keeps the width and height passed below positive.
  const float c0[2] = {rect[0], rect[3]}, c1[2] = {rect[2], rect[1]};
  m->viewport.WorldToFrame(c0, a);
  m->viewport.WorldToFrame(c1, b);
  FrameSetRect(inset, FramePoint{a[0], a[1]}, FramePoint{b[0] - a[0], b[1] - a[1]});
  const uint32_t *w = MissionWords(GmWorldHelpSvc().missionId());
  const float point[2] = {w ? (float)w[MISSION_COL_POINT_X] : 0,
                          w ? (float)w[MISSION_COL_POINT_Y] : 0};
  float tail[2];
  m->viewport.WorldToFrame(point, tail);
  FrameSendMessage(inset, MAP_WINDOW_MSG_TAIL, tail, nullptr);
  FrameContentInvalidate(inset);
}

void OpenInset(CWorldMap *m) {
  // The inset replaces the player arrow; CloseInset and the closing notification in ChildNotify
  // show it again.
  if (const uint32_t player = FrameGetChild(m->frame, WORLD_MAP_CHILD_PLAYER))
    FrameShow(player, false);
  const uint32_t inset = FrameCreate(m->frame, MAP_WINDOW_INSET_STYLE, WORLD_MAP_CHILD_INSET,
                                     MapWindowProc, nullptr, nullptr);
  if (!inset)
    return;
  FrameAddClass(inset, UiCtlDlgProc, 0);
  FrameSetZOrder(inset, 1);
  PlaceInset(m);
  MapWinSvc().setPrefFlag(PREF_INSET, 1);
  float rect[4];
  InsetRect(m, rect);
  const float middle[2] = {(rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2};
  const float *v = m->viewport.Visible();
  // The view pans only when the inset's middle lies outside it. ClampCentre is called without the
  // immediate flag, so Tick carries out the move smoothly.
  const bool inside = middle[0] >= v[0] && middle[0] <= v[2] && middle[1] >= v[1] && middle[1] <= v[3];
  Viewport &vp = m->viewport;
  if (!inside && (middle[0] != vp.smoothing.current[0] || middle[1] != vp.smoothing.current[1])) {
    vp.smoothing.target[0] = middle[0];
    vp.smoothing.target[1] = middle[1];
    vp.ClampCentre(false);
  }
}

void CloseInset(CWorldMap *m) {
  if (const uint32_t inset = FrameGetChild(m->frame, WORLD_MAP_CHILD_INSET))
    FrameDestroy(inset);
  if (const uint32_t player = FrameGetChild(m->frame, WORLD_MAP_CHILD_PLAYER))
    FrameShow(player, true);
  MapWinSvc().setPrefFlag(PREF_INSET, 0);
}

void ToggleInset(CWorldMap *m) {
  if (FrameGetChild(m->frame, WORLD_MAP_CHILD_INSET))
    CloseInset(m);
  else
    OpenInset(m);
}

// ---- Zoom -------------------------------------------------------------------------

void ViewRectChanged(CWorldMap *m) {
  const float *v = m->viewport.Visible();
  m->view->SetChunkWindow(v);
  m->view->SetViewRect(v);
}

void TransitionUpdates(CWorldMap *m, float detail) {
  // The order matters: the cached rectangle must be dropped right after detail changes, because
  // the marker scale, the tags, the arrow and the inset below are all computed from it.
  m->viewport.detail = detail;
  m->viewport.valid = false;
  m->view->SetDetailAmount(detail);
  SetMarkerScale(m);
  PlaceAllTags(m);
  PlacePlayerMarker(m);
  PlaceInset(m);
  m->view->SetViewRect(m->viewport.Visible());
}

void ShowChild(CWorldMap *m, int32_t code, bool show) {
  if (const uint32_t child = FrameGetChild(m->frame, code))
    FrameShow(child, show);
}

void FadeChild(CWorldMap *m, int32_t code, float from, float to) {
  if (const uint32_t child = FrameGetChild(m->frame, code))
    FrameFadeOpacity(child, from, to, 0.08f, 0);
}

void ZoomInStep(CWorldMap *m, float e) {
  m->progress += e / TRANSITION_SECONDS;
  // The phase tests are separate rather than chained with else, so one long frame can pass through
  // both. A step of 0.5 seconds takes progress from 0 to 1.25 and still runs the fade in and the
  // final state change.
  if (m->phase == 2 && m->progress >= 0.4f) {
    m->phase = 1;
    UpdateTags(m);
  }
  if (m->phase == 1 && m->progress >= 0.8f) {
    // At progress 0.8 there are 0.08 seconds of the transition left, which is the length of this
    // fade, so the tags are fully back as the zoom ends.
    FadeTags(m, 0, 1, 0.08f);
    FadeChild(m, WORLD_MAP_CHILD_PLAYER, 0, 1);
    m->phase = 0;
    UpdateTags(m);
  }
  float detail;
  if (m->progress >= 1) {
    m->state = WORLD_MAP_DETAIL;
    ShowChild(m, WORLD_MAP_CHILD_INSET, true);
    ShowChild(m, WORLD_MAP_CHILD_INSET_TOGGLE, true);
    RefreshTags(m, true);
    UpdateTags(m);
    SetCursor(m, ART_CURSOR_DETAIL, 11);
    detail = 1;
  } else {
    // Eases the start and end of the zoom: progress 0.25 gives 0.156, 0.5 gives 0.5 and 0.75 gives
    // 0.844.
    detail = SmoothStep(m->progress);
  }
  TransitionUpdates(m, detail);
}

// Mirrors ZoomInStep with the thresholds reversed. The tags fade back in from progress 0.6, and
// the remaining 0.4 takes 0.16 seconds, the length of that fade. The player arrow is not faded
// back in here; zooming in does that.
void ZoomOutStep(CWorldMap *m, float e) {
  m->progress += e / TRANSITION_SECONDS;
  if (m->phase == 0 && m->progress >= 0.2f) {
    m->phase = 1;
    UpdateTags(m);
  }
  if (m->phase == 1 && m->progress >= 0.6f) {
    FadeTags(m, 0, 1, 0.16f);
    m->phase = 2;
    UpdateTags(m);
  }
  float detail;
  if (m->progress >= 1) {
    m->state = WORLD_MAP_OVERVIEW;
    UpdateTags(m);
    SetCursor(m, ART_CURSOR_OVERVIEW, 11);
    detail = 0;
  } else {
    detail = SmoothStep(1 - m->progress);
  }
  TransitionUpdates(m, detail);
}

void StartZoomOut(CWorldMap *m) {
  m->state = WORLD_MAP_ZOOMING_OUT;
  ShowChild(m, WORLD_MAP_CHILD_INSET, false);
  ShowChild(m, WORLD_MAP_CHILD_INSET_TOGGLE, false);
  m->progress = 0;
  m->phase = 0;
  // Tags for the whole world are created now, before the fade out, so the later fade in covers
  // those that were outside the detail view.
  RefreshTags(m, false);
  UpdateTags(m);
  FadeTags(m, 1, 0, 0.08f);
  FadeChild(m, WORLD_MAP_CHILD_PLAYER, 1, 0);
  if (const uint32_t panel = FrameGetChild(m->frame, WORLD_MAP_CHILD_TRAVEL)) {
    FrameFadeOpacity(panel, 1, 0, 0.08f, 0);
    // The panel is disabled as it fades, so it takes no input while invisible. It stays a child
    // until a drag or another travel panel destroys it.
    FrameEnable(panel, false);
  }
}

// The travel panel was placed for the old view and would not follow the pan, so it is destroyed
// first.
void BeginDrag(CWorldMap *m) {
  if (const uint32_t panel = FrameGetChild(m->frame, WORLD_MAP_CHILD_TRAVEL))
    FrameDestroy(panel);
  m->state = WORLD_MAP_DRAGGING;
  UpdateTags(m);
  SetCursor(m, ART_CURSOR_DRAG, 6);
}

// ---- Travel -----------------------------------------------------------------------

uint32_t Successor(uint32_t mission) {
  const uint32_t *w = MissionWords(mission);
  if (!w || !(w[MISSION_COL_FLAGS] & MISSION_FLAG_REPLACED))
    return mission;
  const uint32_t successor = w[MISSION_COL_SUCCESSOR];
  // A table row that names no successor keeps its own mission.
  if (successor >= MISSIONS) {
    LogMsg(1, u"Mission %u is replaced by no successor.\n", mission);
    return mission;
  }
  return successor;
}

void Travel(CWorldMap *m, uint32_t mission, int32_t territory, int32_t language,
            uint32_t district) {
  const uint32_t *w = MissionWords(mission);
  if (!w || (w[MISSION_COL_FLAGS] & MISSION_FLAG_NO_TRAVEL))
    return;
  // A guild hall is reached through the guild's id, so the territory, language and district are
  // not used for it.
  if (w[MISSION_COL_TYPE] == MISSION_TYPE_GUILD_HALL) {
    FrameBroadcastMessage(UI_MSG_TRAVEL_KEY, (void *)MapWinSvc().guildGuid(), nullptr);
  } else {
    UiDistrictTravel travel = {mission, territory, language, district};
    FrameBroadcastMessage(UI_MSG_TRAVEL_DISTRICT, &travel, nullptr);
  }
  // The map closes after a short delay: the timer handler in WorldMapProc sends a message to the
  // close button, whose notification is passed on to the parent.
  FrameSetTimer(m->frame, TIMER_CLOSE, TRAVEL_CLOSE_SECONDS);
}

void OpenTravelPanel(CWorldMap *m, uint32_t tag) {
  const uint32_t mission = TagMission(tag);
  if (mission >= MISSIONS || !(MapGetLocationFlags(mission) & MAP_LOCATION_TRAVEL))
    return;
  if (const uint32_t old = FrameGetChild(m->frame, WORLD_MAP_CHILD_TRAVEL))
    FrameDestroy(old);
  const uint32_t *w = MissionWords(mission);
  const float point[2] = {(float)w[MISSION_COL_POINT_X], (float)w[MISSION_COL_POINT_Y]};
  float px[2];
  m->viewport.WorldToFrame(point, px);
  MapTravelCreate create = {mission, px[0], px[1]};
  const uint32_t panel =
      FrameCreate(m->frame, 0, WORLD_MAP_CHILD_TRAVEL, s_procs->travel, &create, nullptr);
  if (!panel)
    return;
  FrameSetZOrder(panel, 3);
  FramePoint size = {};
  FrameMeasure(&size, panel, FramePoint{m->viewport.frameSize[0], m->viewport.frameSize[1]});
  // The panel opens towards the middle of the frame. In a frame 800 wide, a point at 300 puts its
  // left edge at 328, while a point at 600 puts its right edge at 572.
  const float x = px[0] < m->viewport.frameSize[0] / 2 ? px[0] + PANEL_GAP : px[0] - size.x - PANEL_GAP;
  const float y = px[1] < m->viewport.frameSize[1] / 2 ? px[1] + PANEL_GAP : px[1] - size.y - PANEL_GAP;
  FrameSetRect(panel, FramePoint{x, y}, size);
}

void ChildNotify(CWorldMap *m, const FrameNotifyRec &n) {
  const int32_t code = n.childCode;
  if (code == WORLD_MAP_CHILD_CLOSE && n.notifyId == FRAME_NOTIFY_EX) {
    // The map does not destroy itself; it asks its parent to do the closing.
    FrameNotifyParent(m->frame, WORLD_MAP_NOTIFY_CLOSE, nullptr, nullptr);
  } else if (code == WORLD_MAP_CHILD_GUILD_HALL && n.notifyId == FRAME_NOTIFY_EX) {
    FrameBroadcastMessage(UI_MSG_TRAVEL_SIMPLE, nullptr, nullptr);
  } else if (code == WORLD_MAP_CHILD_INSET_TOGGLE && n.notifyId == FRAME_NOTIFY_EX) {
    ToggleInset(m);
  } else if (code == WORLD_MAP_CHILD_MISSION_DIALOG && n.notifyId == 11) {
    uint32_t words[4] = {MISSIONS, 0, 0, 0};
    FrameSendMessage(n.childId, 80, words, nullptr);
    if (words[0] >= MISSIONS) {
      LogMsg(1, u"The mission dialog named no mission.\n");
      return;
    }
    Travel(m, words[0], (int32_t)words[1], (int32_t)words[2], words[3]);
  } else if (code == WORLD_MAP_CHILD_TRAVEL && n.notifyId == MAP_TRAVEL_NOTIFY_TRAVEL) {
    // The mission starts as MISSIONS, so a panel that fills in nothing causes no travel.
    TravelDestination d = {18, -1, MISSIONS, 7};
    FrameSendMessage(n.childId, MAP_TRAVEL_MSG_DESTINATION, &d, nullptr);
    if (d.mission < MISSIONS)
      Travel(m, Successor(d.mission), (int32_t)d.territory, (int32_t)d.language,
             (uint32_t)d.district);
    // Travel broadcasts a message and its handlers may already have destroyed the panel, so its id
    // is checked again.
    if (FrameIsValid(n.childId))
      FrameDestroy(n.childId);
  } else if (code == WORLD_MAP_CHILD_INSET && n.notifyId == FRAME_NOTIFY_CLOSING) {
    ShowChild(m, WORLD_MAP_CHILD_PLAYER, true);
    MapWinSvc().setPrefFlag(PREF_INSET, 0);
  } else if (code >= WORLD_MAP_CHILD_TAG_FIRST &&
             code < WORLD_MAP_CHILD_TAG_FIRST + (int32_t)MISSIONS) {
    if (n.notifyId == MAP_TAG_NOTIFY_CLICK) {
      OpenTravelPanel(m, n.childId);
    } else if (n.notifyId == MAP_TAG_NOTIFY_DOUBLE_CLICK) {
      const uint32_t mission = TagMission(n.childId);
      if (mission >= MISSIONS || !(MapGetLocationFlags(mission) & MAP_LOCATION_TRAVEL))
        return;
      // A double click skips the panel and travels with the preferred territory and language and
      // district 0. These are looked up for the tag's mission, before a replaced mission is
      // swapped for its successor.
      int32_t territory = 0, language = 0;
      MapWinSvc().preferredDistrict(mission, &territory, &language);
      Travel(m, Successor(mission), territory, language, 0);
    }
  }
}

// ---- Mouse and keys ---------------------------------------------------------------

void Press(CWorldMap *m, const FrameMouseMsg &mouse) {
  float px[2];
  MouseToPixels(m, mouse, px);
  if (m->state == WORLD_MAP_OVERVIEW && mouse.button == 0) {
    m->progress = 0;
    m->state = WORLD_MAP_ZOOMING_IN;
    m->phase = 2;
    UpdateTags(m);
    float world[2];
    // The clicked point must be converted before ClampCentre moves the centre, as the conversion
    // uses the view the user clicked in.
    m->viewport.PixelToWorld(px, world);
    Viewport &vp = m->viewport;
    vp.smoothing.target[0] = world[0];
    vp.smoothing.target[1] = world[1];
    // The jump is not visible: at detail 0 the smoothed centre has no weight in Visible, and it
    // gains influence only as the zoom proceeds.
    vp.ClampCentre(true);
    // At full detail a unit is a pixel, so half the frame size on each side of the new centre is
    // the rectangle the zoom will end on.
    const float window[4] = {vp.smoothing.current[0] - vp.frameSize[0] / 2,
                             vp.smoothing.current[1] - vp.frameSize[1] / 2,
                             vp.smoothing.current[0] + vp.frameSize[0] / 2,
                             vp.smoothing.current[1] + vp.frameSize[1] / 2};
    m->view->SetChunkWindow(window);
    FadeTags(m, 1, 0, 0.16f);
  } else if (m->state == WORLD_MAP_DETAIL) {
    if (mouse.button == 2) {
      BeginDrag(m);
    } else if (mouse.button == 0 && m->zoomable) {
      FrameSetTimer(m->frame, TIMER_ZOOM_OUT, HOLD_TO_ZOOM_OUT_SECONDS);
      m->pressPoint[0] = px[0];
      m->pressPoint[1] = px[1];
    }
  }
}

void Move(CWorldMap *m, const FrameMouseMsg &mouse) {
  float px[2];
  MouseToPixels(m, mouse, px);
  // The first move seeds both points, which makes its own distance 0 and keeps it from being taken
  // for a drag.
  if (!std::isfinite(m->lastMouse[0])) {
    m->pressPoint[0] = m->lastMouse[0] = px[0];
    m->pressPoint[1] = m->lastMouse[1] = px[1];
  }
  if (m->state == WORLD_MAP_DETAIL) {
    const float dx = px[0] - m->pressPoint[0], dy = px[1] - m->pressPoint[1];
    // Nine is the square of 3 pixels. A move of 2, 2 sums to 8 and is still a click, while 3, 0
    // starts a drag and stops the pending zoom out.
    if ((mouse.buttonState & 1) && dx * dx + dy * dy >= 9) {
      FrameKillTimer(m->frame, TIMER_ZOOM_OUT);
      BeginDrag(m);
    }
  } else if (m->state == WORLD_MAP_DRAGGING) {
    float a[2], b[2];
    m->viewport.PixelToWorld(m->lastMouse, a);
    m->viewport.PixelToWorld(px, b);
    Viewport &vp = m->viewport;
    // Keeps the grabbed world point under the pointer. Moving 10 pixels right at full detail gives
    // a - b = -10, so the centre goes 10 units left. Both points are converted before ClampCentre
    // drops the rectangle they share.
    vp.smoothing.target[0] = vp.smoothing.current[0] + a[0] - b[0];
    vp.smoothing.target[1] = vp.smoothing.current[1] + a[1] - b[1];
    vp.ClampCentre(true);
    ViewRectChanged(m);
    RefreshTags(m, true);
    PlaceAllTags(m);
    PlacePlayerMarker(m);
    PlaceInset(m);
  }
  m->lastMouse[0] = px[0];
  m->lastMouse[1] = px[1];
}

void Release(CWorldMap *m, const FrameMouseMsg &mouse) {
  // A drag lasts while the left button (bit 1) or the middle button (bit 4) is held, so letting go
  // of one while the other is down does not end it.
  if (m->state > 1 || (mouse.buttonState & (1 | 4)))
    return;
  m->state = WORLD_MAP_DETAIL;
  UpdateTags(m);
  if (m->zoomable)
    SetCursor(m, ART_CURSOR_DETAIL, 11);
  else
    FrameClearCursor(m->frame);
}

void Key(CWorldMap *m, const FrameKeyRec &key) {
  // The ping needs a game master and both modifier bits together.
  if (key.key == KEY_GM_PING && MapWinSvc().isGameMaster() && (key.modifiers & 2) &&
      (key.modifiers & 4)) {
    ASSERT_MSG(!GmWorldHelpSvc().isObserver(), "!MissionCliIsObserver()");
    float world[2];
    m->viewport.PixelToWorld(m->lastMouse, world);
    float mapRect[4];
    GmWorldHelpSvc().mapRect(mapRect);
    // Turns a world point back into game units: the offset from the location's corner is scaled up
    // and added to the map's left edge. Game y runs against world y, so that offset is subtracted
    // from the map's far edge.
    const float x = (world[0] - (float)m->locationRect[0]) * MAP_WORLD_UNIT + mapRect[0];
    const float y = mapRect[3] - (world[1] - (float)m->locationRect[1]) * MAP_WORLD_UNIT;
    MapWinSvc().mapPing({x, y, 0, 0});
  } else if (key.key == KEY_INSET && m->state == WORLD_MAP_DETAIL) {
    ToggleInset(m);
  }
}

// ---- Per frame and layout -----------------------------------------------------------

void Tick(CWorldMap *m, float e) {
  Viewport &vp = m->viewport;
  // Compared before the damping step, so the step that brings current onto target still refreshes
  // the view.
  if (vp.smoothing.current[0] != vp.smoothing.target[0] ||
      vp.smoothing.current[1] != vp.smoothing.target[1])
    vp.valid = false;
  MathSmoothDamp2(&vp.smoothing, e);
  if (!vp.valid) {
    ViewRectChanged(m);
    RefreshTags(m, true);
    PlaceAllTags(m);
  }
  if (m->state == WORLD_MAP_DETAIL) {
    PlacePlayerMarker(m);
    PlaceInset(m);
  } else if (m->state == WORLD_MAP_ZOOMING_IN) {
    ZoomInStep(m, e);
  } else if (m->state == WORLD_MAP_ZOOMING_OUT) {
    ZoomOutStep(m, e);
  }
  m->view->Tick(e);
  // The view draws itself in the custom render slot, so the frame's opacity is handed to it on
  // each tick for fades to reach it.
  m->view->SetTransparency(FrameGetOpacity(m->frame));
}

void Layout(CWorldMap *m, float w, float h) {
  // Visible and WorldToFrame divide by the frame size or by spans derived from it, so an empty
  // layout leaves the old size in place.
  if (w == 0 || h == 0)
    return;
  Viewport &vp = m->viewport;
  vp.frameSize[0] = w;
  vp.frameSize[1] = h;
  // The allowed range of the centre depends on the frame size, so it is clamped again at once,
  // without a glide.
  vp.ClampCentre(true);
  m->view->SetViewRect(vp.Visible());
  SetMarkerScale(m);
  if (m->state <= WORLD_MAP_DETAIL) {
    m->view->SetChunkWindow(vp.Visible());
    RefreshTags(m, true);
  } else {
    RefreshTags(m, false);
  }
  PlaceAllTags(m);
  float band = 0;
  // Buttons are placed from the right edge leftwards, 4 pixels apart and at least 120 wide. In a
  // frame 800 wide, a close button of 120 starts at 676, and the next one ends at 672.
  float right = w - 4;
  for (int32_t code : {WORLD_MAP_CHILD_CLOSE, WORLD_MAP_CHILD_GUILD_HALL}) {
    const uint32_t button = FrameGetChild(m->frame, code);
    if (!button)
      continue;
    FramePoint size = {};
    FrameMeasure(&size, button, FramePoint{120.0f, h});
    if (size.x < 120)
      size.x = 120;
    FrameSetRect(button, FramePoint{right - size.x, h - 4 - size.y}, size);
    right -= size.x + 4;
    band = std::fmax(band, size.y);
  }
  if (const uint32_t title = FrameGetChild(m->frame, WORLD_MAP_CHILD_TITLE)) {
    FramePoint size = {};
    FrameMeasure(&size, title, FramePoint{w, h});
    float x = (w - size.x) / 2, y = h - 4 - size.y;
    // A title that would run into the buttons moves down by the height of the tallest one. With
    // right at 672, a centred title 600 wide ends at 700 and is moved.
    if (x + size.x > right)
      y -= band;
    FrameSetRect(title, FramePoint{x, y}, size);
  }
  if (const uint32_t toggle = FrameGetChild(m->frame, WORLD_MAP_CHILD_INSET_TOGGLE)) {
    FramePoint size = {};
    FrameMeasure(&size, toggle, FramePoint{w, h});
    FrameSetRect(toggle, FramePoint{4, 4}, FramePoint{std::fmax(size.x, 120.0f), size.y});
  }
}

void OnUiMessage(CWorldMap *m, uint32_t msgId, const void *record) {
  switch (msgId) {
    case UI_EXPLORED: {
      float p[2];
      GetPlayerWorldPoint(m, p);
      // Only a square of about 104 units a side around the player is refreshed, not the whole
      // world's exploration.
      const float rect[4] = {p[0] - EXPLORE_HALF_SIDE, p[1] - EXPLORE_HALF_SIDE,
                             p[0] + EXPLORE_HALF_SIDE, p[1] + EXPLORE_HALF_SIDE};
      m->view->RefreshExploration(rect);
      break;
    }
    case UI_TAGS_A:
    case UI_TAGS_B:
    case UI_TAGS_C:
      RefreshTags(m, false);
      break;
    case UI_FRONTIER:
      m->view->RebuildFrontier();
      break;
    case UI_CHALLENGE_ADDED:
    case UI_CHALLENGE_ACTIVE:
    case UI_CHALLENGE_CHANGED: {
      if (!record)
        break;
      const uint32_t *words = (const uint32_t *)record;
      uint32_t active = 0, map = 0;
      CharCliPosition position = {};
      // While a challenge is active, news about a different one is dropped. With none active, the
      // record is accepted as it comes.
      if (GmCompassSvc().challengeActive(&active, &position, &map) && active != words[0])
        break;
      float x, y;
      // Words 1 and 2 hold the bits of floats, so they are copied, not converted. Word 5 names the
      // map, so the record must be at least six words long.
      std::memcpy(&x, &words[1], 4);
      std::memcpy(&y, &words[2], 4);
      ShowChallenge(m, words[0], words[5], x, y);
      break;
    }
    case UI_CHALLENGE_CLEARED:
      m->markerId = -1;
      m->view->ClearMarkers();
      break;
    case UI_CHALLENGE_REMOVED:
      if (record && m->markerId == (int32_t)*(const uint32_t *)record) {
        m->markerId = -1;
        m->view->ClearMarkers();
      }
      break;
  }
}

// ---- Creation ---------------------------------------------------------------------

uint32_t CreateButton(CWorldMap *m, int32_t code, uint32_t style, uint32_t text) {
  const uint32_t button = FrameCreate(m->frame, style, code, UiCtlBtnProc, nullptr, nullptr);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

void SetUp(CWorldMap *m) {
  FrameEnableCache(m->frame, false);
  const GmWorldHelpServices &help = GmWorldHelpSvc();
  const uint32_t mission = help.missionId();
  const uint32_t *w = MissionWords(mission);
  bool trail = false;
  // Without a mission row, or for an observer, locationRect stays all zero. The arrow is then
  // hidden, the trail is off and the inset is not offered.
  if (help.isObserver() || !w) {
    TextEncodeIdInto(&m->title, 689);
  } else {
    MapGetMissionRect(mission, m->locationRect);
    uint32_t *r = m->locationRect;
    // A mission without a rectangle is given its point as one of zero size. That still provides an
    // origin for game positions, but RectEmpty holds for it, so the arrow is hidden.
    if (!r[0] && !r[1] && !r[2] && !r[3]) {
      r[0] = r[2] = w[MISSION_COL_POINT_X];
      r[1] = r[3] = w[MISSION_COL_POINT_Y];
    }
    trail = MapShowsTrail(help.mapKind(), help.missionFlags());
    TextWordArray name;
    TextEncodeIdInto(&name, w[MISSION_COL_NAME]);
    TextEncodeIdArgsInto(&m->title, 688, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u);
    // Must be known before GetPlayerWorldPoint is called below, as it decides where that point
    // comes from.
    m->outsideWorld = (float)r[1] > m->viewport.worldRect[3];
    m->hasPoint = w[MISSION_COL_POINT_X] || w[MISSION_COL_POINT_Y];
  }
  const float *wr = m->viewport.worldRect;
  m->zoomable = wr[2] - wr[0] > ZOOMABLE_UNITS || wr[3] - wr[1] > ZOOMABLE_UNITS;
  float p[2];
  GetPlayerWorldPoint(m, p);
  Viewport &vp = m->viewport;
  // Opens in detail when the world is too small to zoom or the player's position is known. A
  // coordinate within 0.0001 of zero on either axis counts as unknown, and a zoomable map then
  // opens as the overview.
  if (!m->zoomable || (std::fabs(p[0]) >= 0.0001f && std::fabs(p[1]) >= 0.0001f)) {
    m->state = WORLD_MAP_DETAIL;
    vp.detail = 1;
    m->view->SetDetailAmount(1);
    const bool known = std::fabs(p[0]) >= 0.0001f && std::fabs(p[1]) >= 0.0001f;
    vp.smoothing.target[0] = known ? p[0] : (wr[0] + wr[2]) / 2;
    vp.smoothing.target[1] = known ? p[1] : (wr[1] + wr[3]) / 2;
    vp.ClampCentre(true);
    SetMarkerScale(m);
    if (m->zoomable)
      SetCursor(m, ART_CURSOR_DETAIL, 11);
  } else {
    m->state = WORLD_MAP_OVERVIEW;
    vp.detail = 0;
    vp.valid = false;
    m->view->SetDetailAmount(0);
    SetMarkerScale(m);
    SetCursor(m, ART_CURSOR_OVERVIEW, 11);
  }
  m->view->SetAreaRect(m->locationRect);
  m->view->EnableTrail(trail);
  uint32_t id = 0, map = 0;
  CharCliPosition position = {};
  // ShowChallenge also calls RefreshTags, which returns at once here because the frame has no size
  // yet. The first layout creates the tags.
  if (GmCompassSvc().challengeActive(&id, &position, &map))
    ShowChallenge(m, id, map, position.x, position.y);

  if (const uint32_t player =
          FrameCreate(m->frame, 0, WORLD_MAP_CHILD_PLAYER, CtlImgProc, nullptr, nullptr)) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_PLAYER, path);
    HGrMaterial material = FrameArtGetMaterial(path, 7, 2451);
    CtlImgSetImage(player, material, {0, 0}, {1, 1}, {32, 32});
    // This function's reference to the material is given up once the image has been set.
    HandleCloseSafe(material);
    FrameShow(player, !RectEmpty(m->locationRect));
  }
  if (const uint32_t title =
          FrameCreate(m->frame, 0x4100, WORLD_MAP_CHILD_TITLE, CtlTextProc, nullptr, nullptr)) {
    TextWordArray text;
    TextAppendCoded(&text, m->title.Ptr());
    TextAppendId(&text, 2);
    FrameSetTextStyle(title, 8);
    CtlTextSetCodedText(title, TextAppendId(&text, 698));
  }
  PlacePlayerMarker(m);
  CreateButton(m, WORLD_MAP_CHILD_CLOSE, 0x22100, 40);
  if (w && w[MISSION_COL_TYPE] == MISSION_TYPE_GUILD_HALL)
    CreateButton(m, WORLD_MAP_CHILD_GUILD_HALL, 0x20100, 512);
  if (MapWinSvc().isGameMaster())
    FrameRegisterKey(m->frame, KEY_GM_PING, 41);
  FrameRegisterMessage(m->frame, FRAME_MSG_TICK);
  // The view draws from the custom render slot.
  FrameRegisterMessage(m->frame, FRAME_MSG_RENDER_CUSTOM);
  // The frame system sends the render message only to frames with this style.
  FrameGetRecord(m->frame)->style |= FRAME_STYLE_RENDER_MSG;
  for (uint32_t msg : UI_MESSAGES)
    FrameRegisterMessage(m->frame, msg);
  // The key and the button exist only for a mission off the world with a table point, which the
  // inset's tail points at. The saved preference then reopens the inset.
  if (m->outsideWorld && m->hasPoint) {
    FrameRegisterKey(m->frame, KEY_INSET, 4);
    CreateButton(m, WORLD_MAP_CHILD_INSET_TOGGLE, 0x20100, 699);
    if (MapWinSvc().prefFlag(PREF_INSET))
      OpenInset(m);
  }
}

void Create(const FrameMsgHdr *hdr, const void *param) {
  // The frame's parameter slot owns this record from here on. Later messages reach it through that
  // slot, and the destroy message deletes it.
  CWorldMap *m = new CWorldMap;
  *hdr->param = m;
  m->frame = hdr->frameId;
  // The create message carries a pointer to the create argument.
  const uint32_t *world = param ? *(const uint32_t *const *)param : nullptr;
  // A missing or out-of-range world number falls back to world 0.
  m->world = world && *world < WORLDS ? *world : 0;
  if (const ConstWorldData *data = GmWorldHelpSvc().worldData(m->world)) {
    m->viewport.worldSize[0] = (float)(data->chunkCX * 512);
    m->viewport.worldSize[1] = (float)(data->chunkCY * 512);
    m->viewport.worldRect[0] = (float)data->originX;
    m->viewport.worldRect[1] = (float)data->originY;
    m->viewport.worldRect[2] = (float)data->width;
    m->viewport.worldRect[3] = (float)data->height;
  }
  // The view has to exist before SetUp, which sets its detail, its area and possibly its markers.
  m->view = new CMapView(m->world, true);
  SetUp(m);
}

}  // namespace

// The table is kept by pointer and must outlive its use. Null restores the defaults, and the
// returned pointer lets a caller put the former table back. Children that already exist keep the
// procedure they were created with.
const WorldMapProcs *WorldMapSetProcs(const WorldMapProcs *procs) {
  const WorldMapProcs *previous = s_procs;
  s_procs = procs ? procs : &DEFAULT_PROCS;
  return previous;
}

const WorldMapProcs *WorldMapDefaultProcs() {
  return &DEFAULT_PROCS;
}

bool WorldMapGetState(uint32_t frame, WorldMapState *out) {
  CWorldMap *m = nullptr;
  // A frame that does not answer this message leaves m null; the function then returns false and
  // out is untouched.
  FrameSendMessage(frame, MSG_GET_RECORD, nullptr, &m);
  if (!m)
    return false;
  out->state = m->state;
  out->progress = m->progress;
  out->phase = m->phase;
  out->detail = m->viewport.detail;
  out->centre[0] = m->viewport.smoothing.current[0];
  out->centre[1] = m->viewport.smoothing.current[1];
  std::memcpy(out->visible, m->viewport.Visible(), sizeof out->visible);
  return true;
}

int32_t WorldMapProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
    // Mouse positions arrive frame-normalised.
    if (auto *query = (FrameBaseClassQuery *)param; query && query->style)
      *query->style |= FRAME_STYLE_NORM_COORDS;
    return FrameDefProc(hdr, param, extra);
  }
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr, param);
    return FrameDefProc(hdr, param, extra);
  }
  // The slot is null before creation and after destruction, and messages in those periods go to
  // the default handling.
  CWorldMap *m = hdr->param ? (CWorldMap *)*hdr->param : nullptr;
  if (!m)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The record is freed before the default handling runs, so the slot is cleared to keep later
      // messages away from it.
      delete m->view;
      delete m;
      *hdr->param = nullptr;
      break;
    case MSG_GET_RECORD:
      if (extra)
        *(CWorldMap **)extra = m;
      return 1;
    case FRAME_MSG_KEY_DOWN:
      if (param)
        Key(m, *(const FrameKeyRec *)param);
      return 1;
    case FRAME_MSG_MOUSE_DOWN:
      if (param)
        Press(m, *(const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_MOUSE_MOVE:
      if (param)
        Move(m, *(const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_MOUSE_UP:
      if (param)
        Release(m, *(const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        ChildNotify(m, *(const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_RENDER_CUSTOM:
      MapDrawBegin();
      m->view->Draw();
      m->view->DrawMarker();
      MapDrawEnd();
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param)
        Layout(m, layout->clientWidth, layout->clientHeight);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired) {
        *measure->desired = {measure->availWidth, measure->availHeight};
        return 1;
      }
      break;
    case FRAME_MSG_TIMER:
      if (auto *timer = (const FrameTimerMsg *)param) {
        // Both timers are meant to fire once, so the timer is stopped before it is acted on.
        FrameKillTimer(m->frame, timer->timerId);
        if (timer->timerId == TIMER_CLOSE) {
          if (const uint32_t close = FrameGetChild(m->frame, WORLD_MAP_CHILD_CLOSE))
            FrameSendMessage(close, FRAME_MSG_EX, nullptr, nullptr);
        } else if (timer->timerId == TIMER_ZOOM_OUT && m->state == WORLD_MAP_DETAIL &&
                   m->zoomable) {
          StartZoomOut(m);
        }
      }
      return 1;
    case FRAME_MSG_TICK:
      Tick(m, param ? ((const FrameTickRec *)param)->smoothed : 0.0f);
      break;
    case WORLD_MAP_MSG_SHOWN:
      if (param && *(const uint32_t *)param)
        FrameSetMouseFlags(m->frame, MOUSE_FLAGS_OPEN, 0);
      else
        FrameSetMouseFlags(m->frame, 0, MOUSE_FLAGS_OPEN);
      return 1;
    default:
      if (hdr->msgId >= 0x10000000)
        OnUiMessage(m, hdr->msgId, param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
