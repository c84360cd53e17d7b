// The compass frame: its record, its coordinates, the hero-command state
// and the messages that drive its parts (gmcompass*.cpp).
#include "yv/ui/game/gmcompass.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/sound/sound.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avflag.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmcompass_internal.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/uiapi.h"

namespace {

// CompassFrameProc answers this message by writing the record pointer through the extra argument;
// GmCompassGet is the sending side.
constexpr uint32_t MSG_GET_RECORD = 79;  // the frame's record, for its parts and tests
constexpr uint32_t PREF_FIXED_COMPASS = 92;
constexpr float COMMAND_SECONDS = 0.2f;  // a second press within this clears the flag
constexpr uint32_t TIMER_COMMAND = 0;
constexpr float ASPECT = 1.1f;  // height over width
constexpr uint32_t ART_BUTTONS = 256681;
constexpr uint32_t ART_FLAGS = 256682;
constexpr uint32_t ART_NO_DROP = 89820;

// No selection of map markers reaches the agent view yet.
uint32_t NoSelectedMarker() {
  return 0;
}
// The handle is closed as soon as playback is requested, so the caller has nothing to keep or
// release and no way to stop the sound later.
void PlayArchiveSound(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HandleCloseSafe(SndPlay(path, 0));
}
void PlayUiSound(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HandleCloseSafe(UiPlaySound(path, nullptr));
}
uint32_t CharColour(uint32_t agent) {
  return AvGetCharColor(agent);
}
void SetHeroFlag(uint32_t flag, const float point[3]) {
  AvSetHeroFlag(flag, point);
}
void ClearHeroFlag(uint32_t flag) {
  AvClearHeroFlag(flag);
}

// The initialiser is positional: entries must stay in the field order of GmCompassServices, or a
// call lands on the wrong function.
const GmCompassServices DEFAULT_SERVICES = {
    AvGetControlledAgent,   AvValidate,          AvGetPosition,
    AgentGetPosition2d,     AvGetTarget,         AvEnumAgents,
    CharColour,             NoSelectedMarker,    SetHeroFlag,
    ClearHeroFlag,          GmCamGetViewDirection, PrefGetFlag,
    TimeGetMs,              CharCliHeroEnumActive, CharCliHeroGetActiveCount,
    CharCliHeroGetPartyFlag, CharCliHeroFlagAll, CharCliHeroFlagMove,
    CharCliDrawMinimapPath, CharCliMarkerGet,    CharCliMarkerEnum,
    CharCliChallengeGetActive, CharCliAgentGetName, PartyCliIsLeader,
    PartyCliGetPlayerPartyId, PartyCliGetHenchmanCount, PartyCliGetHeroCount,
    MapQueryRayIntersect,   PlayArchiveSound,    PlayUiSound,
};
// One table shared by every compass in the process. It is read at each call, so a swap through
// GmCompassSetServices takes effect on the next use.
const GmCompassServices *s_svc = &DEFAULT_SERVICES;

// Create registers the frame for each of these, and each has a case in UiMessage. A new client
// message needs an entry in both places.
const uint32_t UI_MESSAGES[] = {
    UI_MSG_CHAR_MINIMAP_PATH,
    UI_MSG_CHAR_MINIMAP_PING,
    UI_MSG_PARTY_MARK,
    0x10000119,
    0x1000011a,
    0x1000011c,
    0x1000011d,
    0x10000120,
    0x1000013f,
    UI_MSG_CHAR_MAP_EXPLORED,
    UI_MSG_CHAR_MAP_MARKER,
    UI_MSG_CHAR_HERO_FLAG,
    UI_MSG_CHAR_HERO_FLAG_ALL,
    UI_MSG_CHAR_CHALLENGE_ADDED,
    UI_MSG_CHAR_CHALLENGE_ACTIVE_MARKER,
    UI_MSG_CHAR_CHALLENGE_SET_ACTIVE,
    UI_MSG_CHAR_CHALLENGE_MARKER,
    UI_MSG_CHAR_CHALLENGE_CLEARED,
    UI_MSG_CHAR_CHALLENGE_REMOVED,
};

// Takes a snapshot for the coordinate functions and the parts. It carries the heading the disc is
// drawn with (used), not the camera heading, so clicks and drawing agree when the compass is
// fixed.
GmCompassView ViewOf(const GmCompass *c) {
  GmCompassView view;
  view.centre[0] = c->centre.current[0];
  view.centre[1] = c->centre.current[1];
  view.heading[0] = c->used[0];
  view.heading[1] = c->used[1];
  std::memcpy(view.rect, c->rect, sizeof(view.rect));
  return view;
}

// Rejects NaN and infinity. Infinite coordinates do occur here, because GmCompassRemoveFlag uses
// them to mean "no flag".
bool Finite(const float point[2]) {
  return std::isfinite(point[0]) && std::isfinite(point[1]);
}

void Redraw(GmCompass *c) {
  FrameContentInvalidate(c->frame);
}

void Disarm(GmCompass *c) {
  c->armed = AI_COMMAND_NONE;
  Redraw(c);
}

// Asks for a drag only on the step from no command to some command. Switching from command 1 to
// command 3 keeps the running drag and only changes what it will place.
void Arm(GmCompass *c, uint32_t command) {
  if (c->armed == AI_COMMAND_NONE)
    c->startDrag = true;
  c->armed = command;
  Redraw(c);
}

// ---- Content and render ------------------------------------------------------------

bool WantsRing() {
  // The ring needs a nonzero map kind, and then either an active hero or a party led by this
  // player that has henchmen or heroes. Content asks this only while no ring exists, so a ring
  // stays once created.
  if (!GmWorldHelpSvc().mapKind())
    return false;
  const GmCompassServices &svc = *s_svc;
  if (svc.heroActiveCount())
    return true;
  if (!svc.isLeader())
    return false;
  const uint32_t party = svc.playerPartyId();
  return svc.henchmanCount(party) || svc.heroCount(party);
}

void Render(GmCompass *c, float elapsed);

// Lays out the disc, creates the parts on the first draw and resizes them on later ones, then
// hands each part's content to the frame. The parts are made here and not in Create because they
// need the rectangle, which depends on the client size.
void Content(GmCompass *c, const FrameDrawRec *draw) {
  const float w = draw->clientSize[0], h = draw->clientSize[1];
  // The side s is limited by both the width and the height divided by ASPECT. A client area of 200
  // by 110 gives s = 100 and the rectangle {0, 10, 100, 110}, which leaves 10 units of height
  // outside the disc.
  const float s = std::fmin(w, h / ASPECT);
  if (w * ASPECT != h) {
    const float rect[4] = {0, h - s, h / ASPECT, h};
    std::memcpy(c->rect, rect, sizeof(rect));
  } else {
    const float rect[4] = {0, h - s, w, h};
    std::memcpy(c->rect, rect, sizeof(rect));
  }
  const float size[2] = {s, s};
  if (c->aiControl)
    GmCompassRingSetSize(c->aiControl, size);
  else if (WantsRing())
    c->aiControl = GmCompassRingCreate(size, c->buttonImages);
  if (!c->markers)
    c->markers = GmCompassMarkersCreate(c->rect);
  else
    GmCompassMarkersSetRect(c->markers, c->rect);
  if (!c->model)
    c->model = GmCompassRoseCreate(c->rect);
  else
    GmCompassRoseSetRect(c->model, c->rect);
  if (!c->map)
    c->map = GmCompassMapCreate(c->rect);
  else
    GmCompassMapSetRect(c->map, c->rect);
  if (!c->target)
    c->target = GmCompassTargetCreate(c->frame, c->rect);
  else
    GmCompassTargetSetRect(c->target, c->rect);
  if (!c->canvas)
    c->canvas = GmCompassCanvasCreate(c->frame, c->rect, c->flagImages);
  else
    GmCompassCanvasSetRect(c->canvas, c->rect);
  if (c->aiControl)
    GmCompassRingAddContent(c->aiControl, c->frame);
  GmCompassMarkersAddContent(c->markers, c->frame);
  GmCompassCanvasAddContent(c->canvas, c->frame);
  GmCompassRoseAddContent(c->model, c->frame);
  GmCompassMapAddContent(c->map, c->frame);
  GmCompassTargetAddContent(c->target, c->frame);
  // Brings new or resized parts up to date at once. Zero elapsed time keeps the layout pass from
  // advancing any animation.
  Render(c, 0);
}

// Advances one frame: starts a requested drag, finds the centre and the heading, then passes the
// same view to the parts. The centre and heading must be settled before ViewOf is called, or the
// parts would draw from the previous frame's values.
void Render(GmCompass *c, float elapsed) {
  // Key, timer and mouse handlers only set startDrag; the drag itself begins here, once per
  // request. This comes before the map check, so a request is honoured even when the parts do not
  // exist yet.
  if (c->startDrag) {
    FrameDragBegin(c->frame, 0, FRAME_DRAG_CLICK, 0, nullptr, 0);
    Redraw(c);
    c->startDrag = false;
  }
  // Content creates the map together with the other parts, so a missing map means there has been
  // no draw yet and nothing to update.
  if (!c->map)
    return;
  const GmCompassServices &svc = *s_svc;
  const uint32_t agent = svc.controlledAgent();
  // If there is neither a valid agent nor a usable marker, the target keeps its last value and the
  // compass stays where it was.
  if (agent && svc.validate(agent)) {
    float at[3];
    svc.position(at, agent);
    c->centre.target[0] = at[0];
    c->centre.target[1] = at[1];
  } else if (const uint32_t marker = svc.selectedMarker()) {
    CharCliMarkerInfo info;
    if (svc.markerGet(marker, &info)) {
      // The marker record holds its coordinates as raw 32-bit words. Copying the bytes reads them
      // as floats; a plain assignment would convert the integer value instead.
      std::memcpy(&c->centre.target[0], &info.words[0], 4);
      std::memcpy(&c->centre.target[1], &info.words[1], 4);
    }
  }
  // Observers glide to the new centre, using the smoothing time set in Create. Otherwise the
  // centre follows the agent exactly, with no lag.
  if (GmWorldHelpSvc().isObserver()) {
    MathSmoothDamp2(&c->centre, elapsed);
  } else {
    c->centre.current[0] = c->centre.target[0];
    c->centre.current[1] = c->centre.target[1];
  }
  float v[3] = {0, 0, 0};
  svc.viewDirection(v, 0);
  const float lengthSq = v[0] * v[0] + v[1] * v[1];
  // When the camera looks almost straight up or down, the flat part of its direction is too short
  // to normalise, so the last heading is kept. Otherwise (3, 4) becomes (0.6, 0.8).
  if (lengthSq > 0.001f) {
    const float inv = 1 / std::sqrt(lengthSq);
    c->heading[0] = v[0] * inv;
    c->heading[1] = v[1] * inv;
  }
  // A fixed compass is drawn with heading (0, 1), while c->heading keeps following the camera. The
  // target part gets both, through the view and as a separate argument.
  if (svc.prefFlag(PREF_FIXED_COMPASS)) {
    c->used[0] = 0;
    c->used[1] = 1;
  } else {
    c->used[0] = c->heading[0];
    c->used[1] = c->heading[1];
  }
  const GmCompassView view = ViewOf(c);
  GmCompassCanvasUpdate(c->canvas, view);
  GmCompassRoseUpdate(c->model, c->used);
  GmCompassMapUpdate(c->map, view.centre, c->used);
  GmCompassTargetUpdate(c->target, view, c->heading, elapsed);
  GmCompassMarkersUpdate(c->markers, view);
}

// ---- Commands ----------------------------------------------------------------------

void RemoveAllFlags() {
  GmCompassCanvasRemoveFlags(AI_COMMAND_NONE);
}

// Handles a command key, with AI_COMMAND_NONE as cancel. A first press only records the command
// and starts the timer; arming waits for CommandTimer so that a quick second press can clear the
// flag. Pressing 2 at 0 s and again at 0.1 s removes flag 2. Pressing at 0 s and 0.3 s arms it at
// 0.2 s and disarms it at 0.5 s.
void CommandKey(GmCompass *c, uint32_t command) {
  if (command == AI_COMMAND_NONE) {
    FrameKillTimer(c->frame, TIMER_COMMAND);
    if (c->armed != AI_COMMAND_NONE) {
      Disarm(c);
      FrameDragCancel();
    }
    c->pending = AI_COMMAND_NONE;
    return;
  }
  ASSERT_MSG(command < AI_COMMAND_FLAGS, "aiFlag < AI_COMMAND_FLAGS");
  // Repeats the asserted condition so that an out-of-range command also stops here if execution
  // continues past the assertion.
  if (command >= AI_COMMAND_FLAGS)
    return;
  if (!c->aiControl || !GmCompassRingIsAvailable(command))
    return;
  // Stops the earlier press's timer first. A different command within the interval therefore
  // replaces the pending one and gets a full interval of its own.
  FrameKillTimer(c->frame, TIMER_COMMAND);
  if (command == c->pending) {
    // A second press with no flag on the map just forgets the first press: nothing is armed and
    // nothing is removed.
    if (GmCompassFlagPlaced(command)) {
      GmCompassRemoveFlag(command);
      Disarm(c);
      FrameDragCancel();
    }
    c->pending = AI_COMMAND_NONE;
  } else {
    FrameSetTimer(c->frame, TIMER_COMMAND, COMMAND_SECONDS);
    c->pending = command;
  }
}

// Runs when no second press came in time, and toggles: a command that is already armed is put
// away, any other becomes the armed one. pending is valid here because the code that clears it
// elsewhere also kills the timer.
void CommandTimer(GmCompass *c) {
  if (c->armed == c->pending) {
    c->armed = AI_COMMAND_NONE;
    Redraw(c);
    FrameDragCancel();
  } else {
    if (c->armed == AI_COMMAND_NONE)
      c->startDrag = true;
    c->armed = c->pending;
    Redraw(c);
  }
  c->pending = AI_COMMAND_NONE;
}

void PlaceArmed(GmCompass *c, const CharCliPosition &point) {
  // Also filters out AI_COMMAND_NONE, so callers may place without checking whether a command is
  // armed.
  if (c->armed < AI_COMMAND_FLAGS)
    GmCompassPlaceFlag(c->armed, point);
}

// Resolves a release against the ring first and then lets the canvas finish its own press. The
// release also drops a key press still waiting on the timer, which would otherwise toggle the
// command just chosen by mouse.
void ButtonUp(GmCompass *c, const FrameMouseMsg *mouse) {
  const float point[2] = {mouse->x, mouse->y};
  if (!Finite(point))
    return;
  c->pending = AI_COMMAND_NONE;
  FrameKillTimer(c->frame, TIMER_COMMAND);
  if (c->aiControl) {
    const uint32_t before = c->armed;
    const GmCompassRingHit hit = GmCompassRingButtonAt(c->aiControl, point);
    // A disabled button and a miss both leave nothing armed. Only a miss that is not on the clear
    // button cancels the drag as well.
    c->armed = hit.command == AI_COMMAND_NONE || hit.disabled ? AI_COMMAND_NONE : hit.command;
    if (hit.clearHit)
      RemoveAllFlags();
    else if (hit.command == AI_COMMAND_NONE && !hit.disabled)
      FrameDragCancel();
    // before is the state ahead of this release, so moving from one button to another does not
    // request a second drag.
    if (c->armed != AI_COMMAND_NONE && before == AI_COMMAND_NONE)
      c->startDrag = true;
    Redraw(c);
  }
  if (c->canvas)
    GmCompassCanvasRelease(c->canvas, ViewOf(c), point);
}

// Ends a placement drag. The tests run in a fixed order: double click, clear button, command
// button, map marker, then the bare disc. A drop that matches none of them places nothing and
// leaves the command armed unless a disabled button was hit.
void Drop(GmCompass *c, const FrameDragMsg *drop) {
  if (!c->aiControl)
    return;
  const float point[2] = {drop->x, drop->y};
  if (!Finite(point))
    return;
  const GmCompassRingHit hit = GmCompassRingButtonAt(c->aiControl, point);
  if (hit.disabled)
    Disarm(c);
  if (drop->doubleClick) {
    // Off the buttons hit.command is AI_COMMAND_NONE, the same value RemoveAllFlags passes, so a
    // double click there clears every flag, while one on a button concerns that command.
    GmCompassCanvasRemoveFlags(hit.command);
    Disarm(c);
    return;
  }
  if (hit.clearHit) {
    RemoveAllFlags();
    Disarm(c);
    return;
  }
  if (hit.command != AI_COMMAND_NONE) {
    if (hit.disabled)
      return;
    // Dropping on the button of the armed command puts it away; dropping on another button
    // switches to that one.
    if (hit.command == c->armed)
      Disarm(c);
    else
      Arm(c, hit.command);
    return;
  }
  float at[2];
  if (c->markers) {
    // Markers are tried before the disc so that a flag dropped on an icon lands on the marker's
    // stored position and plane, not on the approximate point under the cursor.
    if (const uint32_t marker = GmCompassMarkersPick(c->markers, point, at)) {
      CharCliMarkerInfo info;
      if (s_svc->markerGet(marker, &info)) {
        CharCliPosition p = {};
        std::memcpy(&p.x, &info.words[0], 4);
        std::memcpy(&p.y, &info.words[1], 4);
        p.plane = info.words[2];
        PlaceArmed(c, p);
      }
      Disarm(c);
      return;
    }
  }
  const GmCompassView view = ViewOf(c);
  if (GmCompassIsOnDisc(view, point)) {
    GmCompassToGame(view, point, at);
    PlaceArmed(c, {at[0], at[1], 0, 0});
    Disarm(c);
  }
}

// Accepts the drag, then updates the ring's hover state and the marker tooltip as the cursor
// moves. Acceptance is set before the position is checked, so a bad coordinate does not turn the
// drop down.
void DragOver(GmCompass *c, const FrameDragMsg *drag) {
  if (drag->type != 0)
    return;
  if (drag->accept)
    *drag->accept = 1;
  const float point[2] = {drag->x, drag->y};
  if (!Finite(point))
    return;
  if (c->aiControl)
    GmCompassRingHover(c->aiControl, c->frame, point);
  if (!c->markers)
    return;
  float at[2];
  const uint32_t id = GmCompassMarkersPick(c->markers, point, at);
  c->markers->hovered = id;
  // The tooltip is rebuilt only when the marker under the cursor changes. Code that clears the
  // tooltip elsewhere must also zero hoveredMarker, or returning to the same marker would show
  // nothing.
  if (id == c->hoveredMarker)
    return;
  c->hoveredMarker = id;
  CharCliMarkerInfo info;
  if (!id || !s_svc->markerGet(id, &info) || !info.name || !info.name[0]) {
    FrameClearTooltip(c->frame);
    return;
  }
  uint32_t length = 0;
  while (info.name[length])
    ++length;
  // The size is in bytes and includes the terminator: a two-character name gives (2 + 1) * 2 = 6.
  FrameSetTooltip(c->frame, 0, UiTipTextProc, (void *)info.name, (length + 1) * sizeof(char16_t));
  FramePoint origin = {}, rootSize = {}, pos = {};
  FrameConvertPoint(&origin, c->frame, {0, 0}, 0);
  FrameGetPlacement(0, &pos, &rootSize, nullptr, nullptr);
  // Moves the tip 12 units towards the middle of the root frame, so it opens away from the nearer
  // edges. With a 1000 by 800 root, an origin of (100, 600) gives (+12, -12) and placement 10;
  // (900, 100) gives (-12, +12) and 12 - 7 = 5.
  float dx = 12, dy = -12;
  uint32_t placement = 10;
  if (origin.x >= rootSize.x / 2) {
    dx = -12;
    placement = 12;
  }
  if (!(origin.y > rootSize.y / 2)) {
    dy = 12;
    placement -= 7;
  }
  FrameSetTooltipPlacement(c->frame, 3, placement, {at[0] + dx, at[1] + dy});
}

void DragFeedback(GmCompass *c, const FrameDragMsg *drag) {
  uint32_t art = 265536;
  switch (c->armed) {
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
      art = 265538;
      break;
    case 2:
      art = 265540;
      break;
    case 3:
      art = 265542;
      break;
    default:
      break;
  }
  // A refused drop overrides the picture chosen for the armed command, whichever it is.
  if (!drag->dropAccepted)
    art = ART_NO_DROP;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(art, path);
  const int32_t hotspot[2] = {0, 0};
  FrameSetCursorArt(c->frame, path, hotspot);
}

// ---- Messages from the clients -----------------------------------------------------

void HeroFlagMoved(GmCompass *c, uint32_t heroAgent, const CharCliPosition &point) {
  if (!c->canvas)
    return;
  const float game[2] = {point.x, point.y};
  const bool onMarker =
      c->markers && Finite(game) && GmCompassMarkersFlagOnMarker(c->markers, ViewOf(c), game);
  GmCompassCanvasSetFlag(c->canvas, heroAgent, point, onMarker);
}

void Challenge(GmCompass *c, const CharCliChallengeNotice *notice) {
  if (!c->target || !notice)
    return;
  uint32_t active = 0, map = 0;
  CharCliPosition position = {};
  // While some challenge is active, notices about any other are ignored. With none active, every
  // notice is let through.
  if (s_svc->challengeActive(&active, &position, &map) && active != notice->id)
    return;
  const float point[2] = {notice->x, notice->y};
  if (Finite(point))
    GmCompassTargetShowQuest(c->target, (int32_t)notice->id, point, true);
  else
    GmCompassTargetHideQuest(c->target);
}

// Passes client notices on to the parts. A known message counts as handled even when its data is
// null or the part does not exist yet; false sends it on to the default frame procedure.
bool UiMessage(GmCompass *c, uint32_t msg, void *param) {
  switch (msg) {
    case UI_MSG_CHAR_MINIMAP_PATH:
      if (auto *notice = (const CharCliMinimapPathNotice *)param; notice && c->canvas)
        GmCompassCanvasAddReceivedPath(c->canvas, (int32_t)notice->owner, (int32_t)notice->path,
                                       notice->count, notice->knots);
      return true;
    case UI_MSG_CHAR_MINIMAP_PING:
      if (auto *ping = (const CharCliMinimapPingNotice *)param; ping && c->canvas) {
        // Pings arrive in steps of 96 game units, so an x of 10 becomes 960.
        const float at[2] = {(float)ping->x * 96, (float)ping->y * 96};
        GmCompassCanvasAddPing(c->canvas, at, ping->value, 0, 0);
      }
      return true;
    case UI_MSG_PARTY_MARK:
      if (auto *words = (const uint32_t *)param; words && words[1] && c->canvas) {
        // This ping is tied to words[1] instead of a place, so its point is only a filler.
        const float none[2] = {0, 0};
        GmCompassCanvasAddPing(c->canvas, none, COMPASS_PING_RED, words[1], 1);
      }
      return true;
    case 0x10000119:
    case 0x1000011a:
    case 0x1000011c:
    case 0x1000011d:
    case 0x10000120:
    case 0x1000013f:
      Redraw(c);
      return true;
    case UI_MSG_CHAR_MAP_EXPLORED:
      if (c->markers)
        GmCompassMarkersRefreshVisibility(c->markers);
      return true;
    case UI_MSG_CHAR_MAP_MARKER:
      if (c->markers)
        GmCompassMarkersAddOrUpdate(c->markers, (uint32_t)(uintptr_t)param);
      return true;
    case UI_MSG_CHAR_HERO_FLAG:
      if (auto *notice = (const CharCliHeroFlagNotice *)param; notice && notice->agent)
        HeroFlagMoved(c, notice->agent, notice->point);
      return true;
    case UI_MSG_CHAR_HERO_FLAG_ALL:
      if (auto *point = (const CharCliPosition *)param)
        HeroFlagMoved(c, 0, *point);
      return true;
    case UI_MSG_CHAR_CHALLENGE_ADDED:
    case UI_MSG_CHAR_CHALLENGE_ACTIVE_MARKER:
    case UI_MSG_CHAR_CHALLENGE_SET_ACTIVE:
    case UI_MSG_CHAR_CHALLENGE_MARKER:
      Challenge(c, (const CharCliChallengeNotice *)param);
      return true;
    case UI_MSG_CHAR_CHALLENGE_CLEARED:
      if (c->target)
        GmCompassTargetHideQuest(c->target);
      return true;
    case UI_MSG_CHAR_CHALLENGE_REMOVED:
      // Here param does point to the id. The quest mark is hidden only if it belongs to the
      // removed challenge.
      if (auto *id = (const uint32_t *)param; id && c->target && c->target->questId == (int32_t)*id)
        GmCompassTargetHideQuest(c->target);
      return true;
    default:
      return false;
  }
}

// ---- Control messages --------------------------------------------------------------

void PlaceAtScreen(GmCompass *c, const float screen[2], bool *armed) {
  // Reported before Disarm, so the caller learns whether a command was waiting when the call came
  // in.
  if (armed)
    *armed = c->armed != AI_COMMAND_NONE;
  if (c->armed == AI_COMMAND_NONE)
    return;
  float nearPoint[3], farPoint[3];
  GrTransformScreenToWorld(nearPoint, screen[0], screen[1], false);
  GrTransformScreenToWorld(farPoint, screen[0], screen[1], true);
  float dir[3] = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1],
                  farPoint[2] - nearPoint[2]};
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (len > 0) {
    float hit[3];
    uint32_t plane = 0;
    for (float &d : dir)
      d /= len;
    if (s_svc->rayIntersect(nearPoint, dir, hit, &plane))
      PlaceArmed(c, {hit[0], hit[1], plane, 0});
  }
  Disarm(c);
}

// Serves requests from other UI code. Queries write their result through extra, and the two that
// name a command carry it in the value of param rather than behind it.
int32_t Control(GmCompass *c, uint32_t msg, void *param, void *extra) {
  switch (msg) {
    case COMPASS_MSG_PLACE_AT_SCREEN:
      if (param)
        PlaceAtScreen(c, (const float *)param, (bool *)extra);
      return 1;
    case COMPASS_MSG_PLACE_AT_POINT:
      if (param && c->armed != AI_COMMAND_NONE) {
        const float *p = (const float *)param;
        PlaceArmed(c, {p[0], p[1], 0, 0});
        Disarm(c);
      }
      return 1;
    case COMPASS_MSG_IS_ARMED:
      if (extra)
        *(bool *)extra = c->armed != AI_COMMAND_NONE;
      return 1;
    case COMPASS_MSG_SHOW_PATH:
      if (auto *path = (const CompassPathRec *)param; path && c->canvas)
        GmCompassCanvasShowExternalPath(c->canvas, path->count, path->points);
      return 1;
    case COMPASS_MSG_COMMAND_KEY:
      CommandKey(c, (uint32_t)(uintptr_t)param);
      return 1;
    case COMPASS_MSG_CLEAR_FLAGS:
      RemoveAllFlags();
      Disarm(c);
      FrameDragCancel();
      return 1;
    case COMPASS_MSG_GET_ARMED:
      if (extra)
        *(uint32_t *)extra = c->armed;
      return 1;
    case COMPASS_MSG_IS_PLACED:
      if (extra)
        *(bool *)extra = GmCompassFlagPlaced((uint32_t)(uintptr_t)param);
      return 1;
    default:
      return 0;
  }
}

// Sets up the record, the image lists and the message registrations. The parts stay null until
// Content runs, which is why handlers test them before use.
void Create(const FrameMsgHdr *hdr) {
  GmCompass *c = CtlRecordCreate<GmCompass>(hdr);
  if (!c)
    return;
  std::memset(c, 0, sizeof(*c));
  // These cannot stay zero, because 0 is a real command: the flag for the whole party.
  c->armed = c->pending = AI_COMMAND_NONE;
  // A unit heading must exist from the start, since Render leaves it alone when the camera gives
  // no usable direction.
  c->heading[1] = c->used[1] = 1;
  c->frame = hdr->frameId;
  c->centre.smoothTime = 0.5f;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(ART_BUTTONS, path);
  c->buttonImages = FrameImageListCreateFromArt(2, 7, 18, Coord2u(64, 64), Coord2u(256, 512), path,
                                                27);
  FileIdToPath(ART_FLAGS, path);
  c->flagImages = FrameImageListCreateFromArt(17, 7, 18, Coord2u(32, 32), Coord2u(128, 64), path,
                                              8);
  FrameRegisterMessage(c->frame, FRAME_MSG_RENDER);
  for (uint32_t msg : UI_MESSAGES)
    FrameRegisterMessage(c->frame, msg);
  FrameSetMouseFlags(c->frame, MOUSE_FLAG_DROP, 0);
}

void Destroy(const FrameMsgHdr *hdr) {
  CtlRecordDestroy<GmCompass>(hdr, [](GmCompass *c) {
    // The parts go before the image lists, because the canvas and the ring were created with those
    // handles.
    GmCompassCanvasDestroy(c->canvas);
    GmCompassRoseDestroy(c->model);
    GmCompassMapDestroy(c->map);
    GmCompassTargetDestroy(c->target);
    GmCompassMarkersDestroy(c->markers);
    GmCompassRingDestroy(c->aiControl);
    HandleCloseSafe(c->buttonImages);
    HandleCloseSafe(c->flagImages);
  });
}

}  // namespace

// Null restores the defaults. Only the pointer is stored, so the table must outlive its use; the
// returned pointer lets the caller put the previous one back.
const GmCompassServices *GmCompassSetServices(const GmCompassServices *services) {
  const GmCompassServices *previous = s_svc;
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmCompassServices *GmCompassDefaultServices() {
  return &DEFAULT_SERVICES;
}

const GmCompassServices &GmCompassSvc() {
  return *s_svc;
}

// ---- Coordinates -------------------------------------------------------------------

void GmCompassToFrame(const GmCompassView &view, const float game[2], float out[2]) {
  const float w = view.rect[2] - view.rect[0], h = view.rect[3] - view.rect[1];
  const float e = (game[0] - view.centre[0]) * COMPASS_K;
  const float f = (game[1] - view.centre[1]) * COMPASS_K;
  const float hx = view.heading[0], hy = view.heading[1];
  out[0] = w * (0.5f + e * hy - f * hx);
  out[1] = view.rect[1] + h * (0.5f + e * hx + f * hy);
}

// Applies the opposite rotation to GmCompassToFrame: a frame point becomes a fraction of the
// rectangle measured from its middle, is turned back by the heading and scaled to game units. The
// rectangle must have a nonzero size.
void GmCompassToGame(const GmCompassView &view, const float frame[2], float out[2]) {
  const float w = view.rect[2] - view.rect[0], h = view.rect[3] - view.rect[1];
  const float e = frame[0] / w - 0.5f, f = (frame[1] - view.rect[1]) / h - 0.5f;
  const float hx = view.heading[0], hy = view.heading[1];
  out[0] = view.centre[0] + COMPASS_UNITS * (hy * e + hx * f);
  out[1] = view.centre[1] + COMPASS_UNITS * (hy * f - hx * e);
}

// Compares squared distances, in fractions of the rectangle, so no root is needed. Before the
// first layout the rectangle is all zero; the division then gives infinity or NaN, and the
// comparison is false.
bool GmCompassIsOnDisc(const GmCompassView &view, const float frame[2]) {
  const float w = view.rect[2] - view.rect[0], h = view.rect[3] - view.rect[1];
  const float e = frame[0] / w - 0.5f, f = (frame[1] - view.rect[1]) / h - 0.5f;
  return e * e + f * f < COMPASS_DISC_SQ;
}

// Moves a point that lies further than r from the middle back onto that circle, keeping its
// direction. r is a fraction of the size, and point is measured from the rectangle's corner. For
// 200 by 200 and r = 0.4, (200, 100) has length 0.5 and becomes (180, 100).
void GmCompassPullIn(const GmCompassView &view, float point[2], float r) {
  const float w = view.rect[2] - view.rect[0], h = view.rect[3] - view.rect[1];
  float q[2] = {point[0] / w - 0.5f, point[1] / h - 0.5f};
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1]);
  if (len <= r)
    return;
  q[0] = q[0] * r / len + 0.5f;
  q[1] = q[1] * r / len + 0.5f;
  point[0] = q[0] * w;
  point[1] = q[1] * h;
}

// ---- Hero flags --------------------------------------------------------------------

uint32_t GmCompassHeroAgent(uint32_t command) {
  ASSERT_MSG(command < AI_COMMAND_FLAGS, "commandFlag < AI_COMMAND_FLAGS");
  uint32_t cursor = 0, n = 0;
  while (const CharCliHero *hero = s_svc->heroEnumActive(&cursor))
    if (++n == command)
      return hero->agent;
  return 0;
}

// Command 0 moves the party flag; any other moves one hero's flag, and does nothing if that slot
// has no active hero.
void GmCompassPlaceFlag(uint32_t command, const CharCliPosition &point) {
  if (command == 0) {
    s_svc->heroFlagAll(point);
  } else if (const uint32_t agent = GmCompassHeroAgent(command)) {
    s_svc->heroFlagMove(agent, point);
  }
}

void GmCompassRemoveFlag(uint32_t command) {
  // Removal is a placement at infinity, the value GmCompassFlagPlaced reads as no flag.
  GmCompassPlaceFlag(command, {INFINITY, INFINITY, 0, 0});
}

bool GmCompassFlagPlaced(uint32_t command) {
  if (command >= AI_COMMAND_FLAGS)
    return false;
  float x, y;
  if (command == 0) {
    uint32_t flag[4];
    // The party flag comes back as four raw words, of which the first two are the x and y floats.
    s_svc->partyFlag(flag);
    std::memcpy(&x, &flag[0], 4);
    std::memcpy(&y, &flag[1], 4);
  } else {
    uint32_t cursor = 0, n = 0;
    const CharCliHero *found = nullptr;
    while (const CharCliHero *hero = s_svc->heroEnumActive(&cursor))
      if (++n == command) {
        found = hero;
        break;
      }
    if (!found)
      return false;
    x = found->flagPoint.x;
    y = found->flagPoint.y;
  }
  // One coordinate other than infinity is enough to count as placed.
  return x != INFINITY || y != INFINITY;
}

// ---- The frame ---------------------------------------------------------------------

GmCompass *GmCompassGet(uint32_t frame) {
  GmCompass *c = nullptr;
  FrameSendMessage(frame, MSG_GET_RECORD, nullptr, &c);
  return c;
}

// Routes the frame's messages. Creation and destruction come first, because the record is made and
// freed there; everything else needs it. A case that returns has finished the message, while one
// that breaks lets FrameDefProc see it too.
int32_t CompassFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  if (hdr->msgId == FRAME_MSG_DESTROY) {
    Destroy(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  GmCompass *c = CtlRecordGet<GmCompass>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case MSG_GET_RECORD:
      if (extra)
        *(GmCompass **)extra = c;
      return 1;
    case FRAME_MSG_DRAW:
      if (param)
        Content(c, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_HIT_TEST_CLIENT: {
      auto *hit = (FrameHitTestRec *)param;
      if (!hit || !hit->result)
        break;
      const float point[2] = {hit->x, hit->y};
      float at[2];
      *hit->result = (c->aiControl && GmCompassRingTakesPress(c->aiControl, point)) ||
                     (c->markers && GmCompassMarkersPick(c->markers, point, at)) ||
                     GmCompassIsOnDisc(ViewOf(c), point);
      return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      // NAN stands in for a missing message so that the point can be built before the null test
      // below.
      const float point[2] = {mouse ? mouse->x : NAN, mouse ? mouse->y : NAN};
      if (!mouse || mouse->button != 0 || !Finite(point))
        break;
      // Presses on the ring are left for ButtonUp, so they do not start a stroke on the canvas.
      if (c->aiControl && GmCompassRingTakesPress(c->aiControl, point))
        break;
      if (c->canvas)
        GmCompassCanvasPress(c->canvas, ViewOf(c), point, false);
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      if (!param && c->aiControl)
        GmCompassRingClearHover(c->aiControl, c->frame);
      break;
    case FRAME_MSG_DRAG_END: {
      auto *drag = (const FrameDragMsg *)param;
      if (!drag || drag->type != 0)
        break;
      FrameSetCursor(c->frame, 0);
      c->hoveredMarker = 0;
      if (c->markers)
        c->markers->hovered = 0;
      FrameClearTooltip(c->frame);
      // An accepted drop leaves the armed state to Drop, which may just have switched to another
      // command; disarming here would undo that.
      if (!drag->dropAccepted)
        Disarm(c);
      break;
    }
    case FRAME_MSG_DRAG_MOVE:
      if (param)
        DragFeedback(c, (const FrameDragMsg *)param);
      break;
    case FRAME_MSG_DROP:
      if (param)
        Drop(c, (const FrameDragMsg *)param);
      break;
    case FRAME_MSG_DRAG_HOVER:
      if (!param) {
        c->hoveredMarker = 0;
        FrameClearTooltip(c->frame);
      }
      break;
    case FRAME_MSG_DRAG_OVER:
      if (param)
        DragOver(c, (const FrameDragMsg *)param);
      break;
    case FRAME_MSG_MOUSE_MOVE: {
      auto *mouse = (const FrameMouseMsg *)param;
      const float point[2] = {mouse ? mouse->x : NAN, mouse ? mouse->y : NAN};
      if (!mouse || !Finite(point))
        break;
      if (c->aiControl)
        GmCompassRingHover(c->aiControl, c->frame, point);
      if (c->canvas)
        GmCompassCanvasDrag(c->canvas, ViewOf(c), point);
      break;
    }
    case FRAME_MSG_MOUSE_UP:
      if (param)
        ButtonUp(c, (const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (!measure || !measure->desired)
        break;
      const float w = measure->availWidth, h = measure->availHeight;
      // Asks for the largest size of the fixed proportion that fits the space. 200 by 110 is too
      // wide and gives 100 by 110; 100 by 200 is too tall and also gives 100 by 110.
      if (h < ASPECT * w)
        *measure->desired = {h / ASPECT, h};
      else if (w < h / ASPECT)
        *measure->desired = {w, ASPECT * w};
      else
        *measure->desired = {w, h};
      return 1;
    }
    case FRAME_MSG_TIMER:
      if (auto *timer = (const FrameTimerMsg *)param; timer && timer->timerId == TIMER_COMMAND) {
        // Killed on firing so that it acts once per key press.
        FrameKillTimer(c->frame, TIMER_COMMAND);
        CommandTimer(c);
      }
      return 1;
    case FRAME_MSG_RENDER:
      Render(c, param ? *(const float *)param : 0);
      break;
    default:
      // The range test relies on the control messages being numbered without gaps between these
      // two ends. A new one must fall inside them to reach Control.
      if (hdr->msgId >= COMPASS_MSG_PLACE_AT_SCREEN && hdr->msgId <= COMPASS_MSG_IS_PLACED)
        return Control(c, hdr->msgId, param, extra);
      if (UiMessage(c, hdr->msgId, param))
        return 1;
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
