// The agent-view API: the frame, map changes, view creation and the thin
// forwarding calls on views of any kind.
#include "yv/agentview/avapi.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/agentview/avflag.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avgadget.h"
#include "yv/agentview/avitem.h"
#include "yv/agentview/avmannequin.h"
#include "yv/agentview/avproj.h"
#include "yv/agentview/avselect.h"
#include "yv/agentview/avshadow.h"
#include "yv/agentview/avsound.h"
#include "yv/agentview/avstreak.h"
#include "yv/agentview/avutil.h"

namespace {

// The camera as the game view last reported it.
float s_cameraPoint[3];
float s_cameraTarget[3];
// Both directions start as unit vectors, so they can be read before the first AvSetCamera.
float s_viewDir[3] = {1, 0, 0};
float s_viewDir2d[2] = {1, 0};
// The shadow quality to restore at the end of a cinematic.
uint32_t s_cinematicShadow;

// Scales the first n components to length 1. A zero vector is left as it is, which avoids dividing
// by zero.
void Normalise(float *v, uint32_t n) {
  float len = 0;
  for (uint32_t i = 0; i < n; ++i)
    len += v[i] * v[i];
  len = std::sqrt(len);
  if (len > 0)
    for (uint32_t i = 0; i < n; ++i)
      v[i] /= len;
}

// For calls that require a view: a missing one is a caller's error, not an empty answer.
CAgentView *FindOrAssert(uint32_t agent) {
  CAgentView *view = ManagerFindAgent(agent);
  ASSERT_MSG(view, "ptr");
  return view;
}

// The agent id itself travels in the pointer argument; receivers must cast it back and not
// dereference it.
void Broadcast(uint32_t message, uint32_t agent) {
  AvServ().broadcast(message, (void *)(uintptr_t)agent);
}

// Shared by both character creation calls. The agent id must be nonzero and must not have a view
// of any type yet; unlike AvCreateItem, this never replaces one.
void CreateCharView(uint32_t agent, uint32_t classId, uint32_t playerId) {
  ASSERT_MSG(agent, "agent");
  ASSERT_MSG(!ManagerFindAgent(agent), "!ManagerFindAgent(agent)");
  const AvApiServices &s = AvApiServ();
  CCharView *view = new CCharView(agent, classId, s.charAgentKind(agent), playerId);
  // The view is registered before the composite, the remembered selection and the broadcast, so a
  // listener that looks the agent up on the created message finds it.
  ManagerAddView(view);
  view->RebuildComposite();
  s.selectRestoreRemembered(agent);
  Broadcast(UI_MSG_AGENT_VIEW_CREATED, agent);
}

}  // namespace

//============================================================================
// Frame and map
//============================================================================

void AvUpdate(float elapsed) {
  // A frame with no elapsed time changes nothing: neither agents, effects, selection nor views are
  // stepped.
  if (elapsed == 0)
    return;
  const AvApiServices &s = AvApiServ();
  // Agent time runs in whole milliseconds, rounded to nearest: 0.0166 s becomes 17. A step under
  // half a millisecond becomes 0 here, while the calls below still get the unrounded seconds.
  float ms = std::nearbyint(elapsed * 1000.0f);
  // The limit is 4194303 ms, about 70 minutes. The check also rejects negative and NaN times
  // before the cast to unsigned, which could not represent them.
  ASSERT_MSG(ms >= 0 && ms <= (float)0x3FFFFF, "ms <= 0x3FFFFF");
  s.agentAdvanceTime((uint32_t)ms);
  AvCharEffectsPoll();
  s.frameAdvance(elapsed);
  SelectTick(elapsed);
  ShadowsTick();
  ShadowsFinishTransitions();
  TriggersAdvance(elapsed);
  ManagerUpdate(elapsed);
  s.frameLate();
}

// Fills the list in three stages and reports where the views' models lie in it. The order is what
// gives first and count their meaning.
void AvRender(float elapsed, ModelRenderList *list, uint32_t *first, uint32_t *count) {
  const AvApiServices &s = AvApiServ();
  s.renderBefore(elapsed, list);
  // Ghosts go in before the start index is taken, so they lie outside the reported range. If the
  // list holds 5 entries at this point, first is 5, and whatever renderAfter appends falls behind
  // the views. With a null list first is 0.
  GhostsAdvance(elapsed, list);
  *first = list ? list->Count() : 0;
  *count = ManagerRender(elapsed, list);
  s.renderAfter(elapsed, list);
}

void AvLoadMap() {
  const AvApiServices &s = AvApiServ();
  // The manager is set up with the world's bounds before any other module starts.
  float rect[4];
  s.mapWorldRect(rect);
  ManagerInit(rect);
  s.modulesLoadEarly();
  ShadowsInit();
  AvCharModuleInit();
  s.modulesLoadLate();
  SelectInit();
  TriggersResetClock();
}

void AvUnloadMap() {
  const AvApiServices &s = AvApiServ();
  // Removal notifications destroy the views while everything else exists.
  s.agentRemoveAll(true);
  AvActionPointsFree();
  AvCharDancersFreeAll();
  GhostsDestroyAll();
  s.modulesUnload();
  SelectShutdown();
  ShadowsShutdown();
  FlagShutdown();
  ItemModuleShutdown();
  TriggersClear();
  AvCharEffectsFreeAll();
  // Views left over still reach the shared records from their destructors,
  // so they go before the character module frees those.
  ManagerDestroy();
  AvCharModuleShutdown();
  // Drops only records that no view holds, so it must follow ManagerDestroy; a record still in use
  // would be skipped and stay cached.
  AnimationDataReleaseAll();
  CharPoolsDestroy();
}

void AvSaveLog() {
  LogMsg(2, u"AgentView log saved to disk");
}

// Stores the camera and derives both view directions from it. An offset of (3, 0, -4) gives (0.6,
// 0, -0.8) in space and (1, 0) on the ground. Looking straight down leaves the ground direction at
// (0, 0), since there is nothing to scale.
void AvSetCamera(const float point[3], const float target[3]) {
  for (int i = 0; i < 3; ++i) {
    s_cameraPoint[i] = point[i];
    s_cameraTarget[i] = target[i];
    s_viewDir[i] = target[i] - point[i];
  }
  Normalise(s_viewDir, 3);
  s_viewDir2d[0] = s_viewDir[0];
  s_viewDir2d[1] = s_viewDir[1];
  Normalise(s_viewDir2d, 2);
}

void AvGetCameraPoint(float out[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = s_cameraPoint[i];
}

void AvGetViewDir2d(float out[2]) {
  out[0] = s_viewDir2d[0];
  out[1] = s_viewDir2d[1];
}

float AvGetCameraDistance(const float point[3]) {
  float d[3] = {point[0] - s_cameraPoint[0], point[1] - s_cameraPoint[1],
                point[2] - s_cameraPoint[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Must be paired with AvEndCinematic: a second begin in between would save the lowered quality of
// 1 as the one to restore.
void AvBeginCinematic() {
  ManagerSetFlag(AV_MANAGER_CINEMATIC);
  ManagerHideAll();
  const AvApiServices &s = AvApiServ();
  s_cinematicShadow = s.shadowGetQuality();
  s.shadowSetQuality(1);
}

// Undoes AvBeginCinematic, then brings every character view back from its cinematic pose: the
// custom sequence ends and the items now in both hands are queued for equipping again.
void AvEndCinematic() {
  const AvApiServices &s = AvApiServ();
  ManagerClearFlag(AV_MANAGER_CINEMATIC);
  ManagerShowAll();
  TArray<uint32_t> ids;
  ManagerEnumAgents(AV_TYPE_CHAR, &ids);
  for (uint32_t i = 0; i < ids.Count(); ++i) {
    CCharView *view = AvFindCharView(ids[i]);
    // The ids were just listed as characters, so each of them must still resolve to a character
    // view.
    ASSERT_MSG(view, "charAgent");
    view->EndCustomSequence();
    for (uint32_t slot = 0; slot < 2; ++slot)
      if (uint32_t item = s.charHandItem(ids[i], slot))
        view->QueueEquip(slot, item);
  }
  s.shadowSetQuality(s_cinematicShadow);
}

bool AvIsCinematic() {
  return ManagerTestFlag(AV_MANAGER_CINEMATIC);
}

void AvHideAll() {
  ManagerHideAll();
}

void AvShowAll() {
  ManagerShowAll();
}

//============================================================================
// Creation and destruction
//============================================================================

void AvCreateChar(uint32_t agent, uint32_t classId) {
  CreateCharView(agent, classId, 0);
}

void AvCreateCharEx(uint32_t agent, uint32_t classId, uint32_t playerId) {
  CreateCharView(agent, classId, playerId);
}

void AvCreateGadget(uint32_t agent, void *gadget) {
  ASSERT_MSG(!ManagerFindAgent(agent), "!ManagerFindAgent(agent)");
  // The service may decline by returning null; the agent then simply has no view.
  if (CAgentView *view = AvApiServ().gadgetCreate(agent, gadget))
    ManagerAddView(view);
}

void AvCreateItem(uint32_t agent, uint32_t itemId) {
  // An item may take over an id that still has a view of any type. The old view goes first, so the
  // manager does not hold two views for one agent.
  if (CAgentView *old = ManagerFindAgent(agent)) {
    LogMsg(2, u"Agentview type %d replaced by item", (int)old->GetType());
    ManagerRemoveView(old);
  }
  if (CAgentView *view = AvApiServ().itemCreate(agent, itemId))
    ManagerAddView(view);
}

void AvDestroyChar(uint32_t agent) {
  // A missing character view is tolerated, and the destroyed message is sent regardless. It goes
  // out after the removal, so a listener can no longer look the view up.
  if (CAgentView *view = ManagerFindChar(agent))
    ManagerRemoveView(view);
  Broadcast(UI_MSG_AGENT_VIEW_DESTROYED, agent);
}

void AvDestroyGadget(uint32_t agent) {
  CAgentView *view = ManagerFindGadget(agent);
  // Stricter than the character and item calls: destroying a gadget that has no view asserts.
  ASSERT_MSG(view, "ptr");
  ManagerRemoveView(view);
}

void AvDestroyItem(uint32_t agent) {
  CAgentView *view = ManagerFindItem(agent);
  // A view in the middle of being picked up is left alone here, even though its agent is being
  // destroyed.
  if (view && !(AvApiServ().itemViewFlags(view) & ITEM_VIEW_PICKING_UP))
    ManagerRemoveView(view);
}

//============================================================================
// Queries and settings
//============================================================================

bool AvValidate(uint32_t agent) {
  // Both halves are needed: a view can be registered under an id whose agent no longer exists, and
  // an agent can exist without a view.
  return ManagerFindAgent(agent) && AvApiServ().agentExists(agent);
}

uint32_t AvGetType(uint32_t agent) {
  CAgentView *view = ManagerFindAgent(agent);
  return view ? view->GetType() : 0;
}

void AvGetPosition(float out[3], uint32_t agent) {
  const float *p = FindOrAssert(agent)->GetPosition();
  for (int i = 0; i < 3; ++i)
    out[i] = p[i];
}

void AvGetFacing(float out[2], uint32_t agent) {
  const float *f = FindOrAssert(agent)->GetFacing();
  out[0] = f[0];
  out[1] = f[1];
}

void AvGetVelocity(float out[3], uint32_t agent) {
  FindOrAssert(agent)->GetVelocity(out);
}

float AvGetHeight(uint32_t agent) {
  return FindOrAssert(agent)->GetBound(1).height;
}

void AvSetMaxOpacity(uint32_t agent, uint8_t value) {
  FindOrAssert(agent)->SetMaxOpacity(value);
}

bool AvFilterAgent(uint32_t agent, uint32_t mask) {
  CAgentView *view = ManagerFindAgent(agent);
  // Filter insists on an output for the priority; only its yes or no matters here.
  float priority = 0;
  return view && view->Filter(mask, &priority);
}

void AvEnumAgents(uint32_t mask, TArray<uint32_t> *ids) {
  ManagerEnumAgents(mask, ids);
}

void AvEnumAgentsInArea(const float area[4], uint32_t mask, TArray<uint32_t> *ids) {
  ManagerEnumAgentsInArea(area, mask, ids);
}

uint32_t AvGetAgentAtPoint(uint32_t mask, const float screenPoint[2]) {
  CAgentView *view = ManagerPickAgent(mask, screenPoint);
  // Agent id 0 stands for no agent, so it doubles as the answer when nothing lies under the point.
  return view ? view->GetAgent() : 0;
}

uint32_t AvGetControlledAgent() {
  return ManagerGetControlledAgent();
}

void AvSetControlledAgent(uint32_t agent) {
  // The manager switches before the broadcast, so listeners that ask for the controlled agent get
  // the new one.
  ManagerSetControlledAgent(agent);
  Broadcast(UI_MSG_AGENT_CONTROLLED, agent);
}

void AvSetMarker(uint32_t markerId) {
  // The view controlled so far is released first, while the manager can still be asked which agent
  // it is.
  if (CCharView *view = AvFindCharView(ManagerGetControlledAgent()))
    view->SetControlled(false);
  ManagerSetMarker(markerId);
  // Word 0 is the marker id and words 1 to 4 take the marker's record. The array lives on the
  // stack, so receivers must not keep the pointer.
  uint32_t payload[5] = {markerId};
  bool result = AvApiServ().charMarkerGet(markerId, payload + 1);
  ASSERT_MSG(result, "result");
  AvServ().broadcast(UI_MSG_AGENT_INIT_REPORTING, payload);
}

uint32_t AvGetMarker() {
  return ManagerGetMarker();
}

void AvSetAlwaysNameMask(uint32_t mask) {
  ManagerSetAlwaysNameMask(mask);
}

void AvSetNearNameMask(uint32_t mask) {
  ManagerSetNearNameMask(mask);
}

const void *AvGetWalkedGrid(uint32_t *width, uint32_t *height) {
  return AvApiServ().walkedGrid(width, height);
}

void AvPlayMusic(uint32_t track, uint32_t flags) {
  AvApiServ().musicPlay(track, flags);
}

void AvFlagShow(uint32_t agent, const float point[3]) {
  AvApiServ().flagShow(agent, point);
}

void AvFlagHide(uint32_t agent) {
  AvApiServ().flagHide(agent);
}

//============================================================================
// Targets and selection
//============================================================================

uint32_t AvGetTarget() {
  return AvApiServ().selectGet(AV_SELECT_TARGET);
}

uint32_t AvGetAutoTarget() {
  return AvApiServ().selectGet(AV_SELECT_AUTO);
}

uint32_t AvGetManualTarget() {
  return AvApiServ().selectGet(AV_SELECT_MANUAL);
}

uint32_t AvGetHighlight() {
  return AvApiServ().selectGet(AV_SELECT_HIGHLIGHT);
}

void AvSetTarget(uint32_t agent) {
  AvApiServ().selectSetManual(agent);
}

void AvSetHighlight(uint32_t agent) {
  AvApiServ().selectSetHighlight(agent);
}

namespace {

// Makes the manager's pick the manual target and returns its id. When nothing matches the mask,
// the pick is null, so the manual target is set to 0 as well and the previous one is lost.
uint32_t TargetResult(CAgentView *view) {
  uint32_t agent = view ? view->GetAgent() : 0;
  AvApiServ().selectSetManual(agent);
  return agent;
}

}  // namespace

uint32_t AvTargetNearest(uint32_t mask) {
  return TargetResult(ManagerTargetNearest(mask));
}

uint32_t AvTargetNext(uint32_t mask) {
  return TargetResult(ManagerTargetNext(mask));
}

uint32_t AvTargetPrevious(uint32_t mask) {
  return TargetResult(ManagerTargetPrevious(mask));
}

uint32_t AvTargetScreenRight(uint32_t mask) {
  return TargetResult(ManagerTargetScreenRight(mask));
}

uint32_t AvTargetScreenLeft(uint32_t mask) {
  return TargetResult(ManagerTargetScreenLeft(mask));
}

void AvTargetClear() {
  // Resets the manager's targeting as well as the two selections, where agent 0 means none.
  ManagerTargetReset();
  AvApiServ().selectSetManual(0);
  AvApiServ().selectSetHighlight(0);
}

void AvSetScoreTargeting(bool on) {
  AvApiServ().selectSetOption(AV_SELECT_OPTION_SCORE, on);
}

void AvSetNearestFallback(bool on) {
  AvApiServ().selectSetOption(AV_SELECT_OPTION_NEAREST, on);
}

void AvShowTargetCursor(const float screenPoint[2]) {
  AvApiServ().targetCursorShow(screenPoint);
}

//============================================================================
// Gadgets, items, mannequins
//============================================================================

namespace {

// The positions are the operation codes passed to gadgetCall, 0 to 8. Inserting an entry in the
// middle would renumber the later ones and break the agreement with the service.
enum : uint32_t {
  GADGET_ACTIVATE,
  GADGET_DEACTIVATE,
  GADGET_GET_DATA,
  GADGET_FIRE,
  GADGET_ACTION,
  GADGET_LAUNCH,
  GADGET_TEAM_COLOR,
  GADGET_PARTY,
  GADGET_HIDDEN,
};
// Operation codes for itemCall, 0 to 4, bound to their order in the same way.
enum : uint32_t { ITEM_OWNER, ITEM_GET_ID, ITEM_REFRESH, ITEM_PICK_UP, ITEM_DROP };

// Common path of the gadget calls. With required set, a missing view asserts; otherwise the call
// is dropped and returns 0, which a caller cannot tell from a service result of 0.
uint32_t Gadget(uint32_t agent, bool required, uint32_t op, const float *point = nullptr,
                uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
  CAgentView *view = ManagerFindGadget(agent);
  if (required)
    ASSERT_MSG(view, "ptr");
  return view ? AvApiServ().gadgetCall(view, op, point, a, b, c) : 0;
}

// Unlike Gadget, this never asserts: without an item view the call does nothing and returns 0.
uint32_t Item(uint32_t agent, uint32_t op, uint32_t a = 0) {
  CAgentView *view = ManagerFindItem(agent);
  return view ? AvApiServ().itemCall(view, op, a, 0) : 0;
}

// The index is unsigned, so a negative number passed by a caller turns into a huge one and fails
// the same test. The call name is only for the log line.
bool MannequinIndexValid(const char16_t *call, uint32_t index) {
  if (index < AV_MANNEQUINS)
    return true;
  LogMsg(2, u"%s: mannequin index %u out of range, ignored", call, index);
  return false;
}

}  // namespace

void AvGadgetActivate(uint32_t agent, uint32_t flags) {
  Gadget(agent, true, GADGET_ACTIVATE, nullptr, flags);
}
void AvGadgetDeactivate(uint32_t agent, uint32_t flags) {
  Gadget(agent, true, GADGET_DEACTIVATE, nullptr, flags);
}
uint32_t AvGadgetGetData(uint32_t agent) {
  return Gadget(agent, true, GADGET_GET_DATA);
}
// Fire, action and launch may arrive for a gadget that has no view and are then ignored, unlike
// the other gadget calls, which assert.
void AvGadgetFire(uint32_t agent, const float point[3], uint32_t a, uint32_t b, uint32_t c) {
  Gadget(agent, false, GADGET_FIRE, point, a, b, c);
}
void AvGadgetAction(uint32_t agent, uint32_t a, uint32_t b) {
  Gadget(agent, false, GADGET_ACTION, nullptr, a, b);
}
void AvGadgetLaunch(uint32_t agent) {
  Gadget(agent, false, GADGET_LAUNCH);
}
void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId) {
  Gadget(agent, true, GADGET_TEAM_COLOR, nullptr, colorId);
}
void AvGadgetSetParty(uint32_t agent, uint32_t party) {
  Gadget(agent, true, GADGET_PARTY, nullptr, party);
}
void AvGadgetSetHidden(uint32_t agent, bool hidden) {
  Gadget(agent, true, GADGET_HIDDEN, nullptr, hidden);
}

void AvSetItemOwner(uint32_t agent, uint32_t owner) {
  Item(agent, ITEM_OWNER, owner);
}
uint32_t AvGetItemId(uint32_t agent) {
  return Item(agent, ITEM_GET_ID);
}
void AvRefreshItem(uint32_t agent) {
  Item(agent, ITEM_REFRESH);
}
void AvPickUpItem(uint32_t agent, uint32_t charAgent) {
  CAgentView *view = ManagerFindItem(agent);
  if (!view)
    return;
  // The item service handles the pick-up only if the character has a view; otherwise the item's
  // view is removed at once.
  if (ManagerFindChar(charAgent))
    AvApiServ().itemCall(view, ITEM_PICK_UP, charAgent, 0);
  else
    ManagerRemoveView(view);
}
void AvDropItem(uint32_t itemAgent, uint32_t droppingAgent) {
  // No view is looked up: the service gets null and both agent ids, so dropping does not depend on
  // the item already having a view.
  AvApiServ().itemCall(nullptr, ITEM_DROP, itemAgent, droppingAgent);
}

void MannequinCreate(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *items,
                     const uint32_t *dyes, const uint32_t *dyeFlags) {
  if (MannequinIndexValid(u"MannequinCreate", index))
    AvApiServ().mannequinCreate(index, appearance, count, items, dyes, dyeFlags);
}

void MannequinRelease(uint32_t index) {
  if (MannequinIndexValid(u"MannequinRelease", index))
    AvApiServ().mannequinRelease(index);
}

void MannequinPlace(uint32_t index, float facing, const float position[3]) {
  if (MannequinIndexValid(u"MannequinPlace", index))
    AvApiServ().mannequinPlace(index, facing, position);
}

//============================================================================
// Seams
//============================================================================

namespace {

void QuietVoid() {}
uint32_t ZeroAgent(uint32_t) {
  return 0;
}

// Builds the table that forwards to the real modules or gives fixed, neutral answers. The calls in
// this file do not check entries for null, so a new service needs an entry here as well as a
// field.
AvApiServices MakeDefaultApiServices() {
  AvApiServices s = {};
  s.agentAdvanceTime = AgentAdvanceTime;
  s.agentRemoveAll = AgentRemoveAll;
  s.agentExists = AgentExists;
  // The low corner comes first, then the high one: a square of 65536 units centred on the origin.
  s.mapWorldRect = [](float rect[4]) {
    rect[0] = rect[1] = -32768.0f;
    rect[2] = rect[3] = 32768.0f;
  };
  s.modulesLoadEarly = [] {
    AvMapInit();
    DecalsInit();
    FootprintsInit();
  };
  s.modulesLoadLate = [] {
    ReusableFileInit();
    AvMusicInit();
  };
  // The modules started early are shut down in reverse, so footprints and decals are gone before
  // the map data is released.
  s.modulesUnload = [] {
    AvSoundsShutdown();
    AvMusicShutdown();
    ProjectilesDestroyAll();
    StreaksDestroyAll();
    FootprintsShutdown();
    DecalsShutdown();
    AvMapRelease();
  };
  s.frameAdvance = [](float elapsed) {
    DecalsAdvance(elapsed);
    AvMusicTick(elapsed);
  };
  s.frameLate = QuietVoid;
  // Footprints are gathered around the point last given to AvSetCamera and enter the list ahead of
  // the views' range.
  s.renderBefore = [](float, ModelRenderList *list) {
    FootprintsCollect(s_cameraPoint[0], s_cameraPoint[1], list);
  };
  // Projectiles and streaks are appended after the views have been counted, so they are not part
  // of the range AvRender reports.
  s.renderAfter = [](float elapsed, ModelRenderList *list) {
    ProjectilesAdvance(elapsed, list);
    StreaksAdvance(elapsed, list);
  };
  s.selectRestoreRemembered = SelectRestoreRemembered;
  s.selectGet = SelectGet;
  s.selectSetManual = AvSelectSetTarget;
  s.selectSetHighlight = AvSelectSetHighlight;
  s.selectSetOption = SelectSetOption;
  s.targetCursorShow = SelectShowTargetCursorAt;
  s.shadowGetQuality = ShadowGetQuality;
  s.shadowSetQuality = ShadowSetQuality;
  s.walkedGrid = [](uint32_t *w, uint32_t *h) -> const void * {
    return AvGetWalkedGridCells(w, h);
  };
  // The flags given to AvPlayMusic are dropped here; only the track reaches the music module.
  s.musicPlay = [](uint32_t track, uint32_t) { AvMusicPlayTrack(track); };
  s.flagShow = FlagSet;
  s.flagHide = FlagClear;
  s.gadgetCreate = AvGadgetCreateView;
  s.itemCreate = AvItemCreateView;
  s.itemViewFlags = AvItemViewFlags;
  s.gadgetCall = AvGadgetCall;
  s.itemCall = AvItemCall;
  s.mannequinCreate = AvMannequinCreate;
  s.mannequinRelease = AvMannequinRelease;
  s.mannequinPlace = AvMannequinPlaceAngle;
  s.charAgentKind = ZeroAgent;
  // Reports success with an empty record, so the assertion in AvSetMarker holds and the broadcast
  // carries the marker id followed by four zeros.
  s.charMarkerGet = [](uint32_t, uint32_t record[4]) {
    for (int i = 0; i < 4; ++i)
      record[i] = 0;
    return true;
  };
  // Always an empty hand, so with this table AvEndCinematic queues no equipment.
  s.charHandItem = [](uint32_t, uint32_t) { return 0u; };
  s.classProfession = ZeroAgent;
  s.soundPlay3d = [](const char16_t *, uint32_t, const float *) -> HHandle { return nullptr; };
  s.soundDuplicate = [](HHandle h) { return h; };
  s.streakCreate = [](HModel model, uint32_t streakClass, float seconds) {
    // Classes come from the skill records; one out of range draws nothing.
    if (streakClass < STREAK_CLASSES)
      StreakCreate(streakClass, model, seconds, STREAK_FIRE_AND_FORGET);
  };
  s.impactSoundPlay = [](HModel model, uint32_t kind, uint32_t armour, const float *position,
                         uint32_t extra, bool critical, bool dead, bool controlled) {
    ImpactSoundPlay(model, kind, armour, position, (float)extra, critical, dead, controlled);
  };
  s.musicCombatEvent = AvMusicCombatEvent;
  // False means no such skill; the output record is not touched, so callers must test the result
  // before reading it.
  s.skillGet = [](uint32_t, AvSkillInfo *) { return false; };
  s.effectModelFile = [](uint32_t, uint32_t) -> const char16_t * { return nullptr; };
  s.classSex = ZeroAgent;
  s.mapSurfaceType = [](float, float, int32_t) { return 0u; };
  s.missionId = [] { return 0u; };
  s.tileSoundPlay = [](HModel model, uint32_t foot, uint32_t profession, uint32_t tile,
                       const float *position, bool controlled) {
    // Tile 0 plays no footstep.
    if (tile)
      TileSoundPlay(model, foot, profession, tile, position, controlled);
  };
  s.stateSoundPlay = [](uint32_t armour, const float *position, bool controlled) {
    StateSoundPlay(0, armour, position, controlled);
  };
  s.footprintAdd = FootprintAdd;
  s.projectileCreate = [](HModel model, const char16_t *file, const float *start,
                          const float *target, float flightTime, uint32_t streak) {
    // A ready model takes precedence over the file name, which is read only when the model is
    // null.
    Projectile *p = model ? ProjectileCreateWithModel(model, start, target, flightTime, 0)
                          : ProjectileCreate(file, start, target, flightTime, 0);
    // Creation may yield null, so that is checked first. A streak number of STREAK_CLASSES or
    // above means the projectile flies without one.
    if (p && streak < STREAK_CLASSES)
      ProjectileSetStreak(p, streak);
  };
  s.whooshSoundPlay = [](float flightTime, const float *from, const float *to) {
    WhooshSoundPlay(flightTime, from, to, false);
  };
  s.swingSoundPlay = [](HModel, uint32_t, bool) {};
  return s;
}

// Filled in while static objects are being initialised, though the pointer below is valid from the
// start. Static initialisers in other files must not call through the table, as its entries may
// still be null then.
const AvApiServices DEFAULT_API_SERVICES = MakeDefaultApiServices();
const AvApiServices *s_apiServices = &DEFAULT_API_SERVICES;

}  // namespace

// Fetched anew by each API call, so a table swapped in takes effect at the next call; a function
// already running keeps the reference it took.
const AvApiServices &AvApiServ() {
  return *s_apiServices;
}

const AvApiServices &AvApiDefaultServices() {
  return DEFAULT_API_SERVICES;
}

// Null brings back the defaults. Only the pointer is stored, so the caller's table must stay alive
// while installed; the returned one can be passed back to restore the earlier state.
const AvApiServices *AvApiSetServices(const AvApiServices *services) {
  const AvApiServices *prev = s_apiServices;
  s_apiServices = services ? services : &DEFAULT_API_SERVICES;
  return prev;
}
