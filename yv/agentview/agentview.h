// The agent view: what the player sees of the agents of the loaded map.
// Every visible agent has one view derived from CAgentView, kept by the
// manager in an array indexed by agent id and driven every frame. Views
// share a trigger queue on one clock (actions and effects timed inside
// animations), ghosts (effect models in the world) and the pools of the
// character view's queued records.
//
// World coordinates: x and y span the ground, z grows downward; angles are
// radians, times seconds. Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "engine/agent/agent.h"
#include "engine/model/model.h"
#include "engine/services/partition.h"

//============================================================================
// Constants
//============================================================================

// View type words; they double as filter bits.
enum : uint32_t {
  AV_TYPE_CHAR = 219,
  AV_TYPE_GADGET = 512,
  AV_TYPE_ITEM = 1024,
};

// CAgentView flags.
enum : uint32_t {
  AV_FLAG_GROUND_FAILED = 0x1,
  AV_FLAG_ANIMATED = 0x2,
  AV_FLAG_KEEP_OPACITY = 0x4,
  AV_FLAG_HOVER = 0x8,
  AV_FLAG_HIGHLIGHTED = 0x10,
  AV_FLAG_NEAR = 0x20,
  AV_FLAG_GROUND_ALIGNED = 0x40,
  AV_FLAG_TARGETED = 0x80,
  AV_FLAG_SECONDARY_TARGET = 0x100,
  AV_FLAG_UI_SUPPRESSED = 0x200,
  AV_FLAG_ALWAYS_NAME = 0x400,
  AV_FLAG_NO_NEAR_NAME = 0x800,
  AV_FLAG_NEAR_NAME = 0x1000,
  AV_FLAG_TURNING_POSITIVE = 0x2000,
  AV_FLAG_TURNING_NEGATIVE = 0x4000,
};

// UI messages of the views.
enum : uint32_t {
  UI_MSG_AGENT_FLOATING_TEXT = 0x1000000d,   // 6 words
  UI_MSG_AGENT_FLOATING_VALUE = 0x1000000f,  // 10 words
  UI_MSG_AGENT_FLOATING_EVENT = 0x10000011,  // 10 words
  UI_MSG_AGENT_TAG_ADD = 0x10000019,         // AvTagMessage
  UI_MSG_AGENT_TAG_REMOVE = 0x1000001a,      // plain agent id
  UI_MSG_AGENT_TAG_UPDATE = 0x1000001b,      // AvTagMessage
};

// Manager flags.
enum : uint32_t {
  AV_MANAGER_CINEMATIC = 0x1,
  AV_MANAGER_NO_HOVER = 0x2,
  AV_MANAGER_FOLLOW_OTHER = 0x4,
};

// Trigger types of the ghosts; the views' own types are theirs.
enum : uint32_t {
  TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11,
  TRIGGER_TYPE_GHOST_DESTROY_START = 12,
  TRIGGER_TYPE_SEQUENCE_CHANGE = 17,
};

// Action code of a record that changes a ghost's sequence.
constexpr uint32_t ACTION_GHOST_CHANGE_SEQUENCE = 28;

// Ghost flags.
enum : uint32_t {
  GHOST_FLAG_CENTER_ON_BODY = 0x1,
  GHOST_FLAG_LOAD_FILE = 0x2,       // create from a file that is not preloaded
  GHOST_FLAG_CREATE_FLAGS_10 = 0x4, // model creation flags 10, not 2
  GHOST_FLAG_WATER_EFFECT = 0x8,
  GHOST_FLAG_DESTROYING = 0x10,
  GHOST_FLAG_BEAM = 0x20,
  GHOST_FLAG_ORIENT = 0x40,         // re-apply the orientation this frame
  GHOST_FLAG_FOLLOW_AGENT = 0x80,
  GHOST_FLAG_FACE_AGENT = 0x100,
};

class CAgentView;

//============================================================================
// Triggers and pooled records
//============================================================================

namespace IAgentView {

struct ActionChar;
struct EffectChar;
struct CTrigger;

typedef void (*TriggerCallback)(CTrigger *trigger);

// A moment on the trigger clock. Fires once: its view's OnTrigger, or with
// agent id 0 its callback; then it is freed. Pooled.
struct CTrigger : TPriority {
  TLink<CTrigger> m_ownerLink;  // the owner's trigger list (a ghost's, a view's)
  uint32_t m_agent = 0;         // 0 for a callback trigger
  uint32_t m_fired = 0;
  uint32_t m_type = 0;
  TriggerCallback m_callback = nullptr;
  uint32_t m_value = 0;
  void *m_object = nullptr;
  TList<ActionChar> m_actions;  // records waiting on the trigger (triggerLink)
  float m_fireTime = 0;

  CTrigger();
  ~CTrigger() override;
  uint32_t GetType() const { return m_type; }
};

// A queued character action. Pooled; what the fields mean per code belongs
// to the character view.
struct ActionChar {
  uint32_t code = 0;
  uint32_t agent = 0;
  float time = 0;
  TLink<ActionChar> queueLink;
  TLink<ActionChar> sequenceLink;
  TLink<ActionChar> triggerLink;
  TList<EffectChar> effects;  // over EffectChar::effectLink
  uint32_t payload[6] = {};   // ACTION_GHOST_CHANGE_SEQUENCE: payload[0] the sequence id

  ActionChar();
};

// A queued character state change, applied when its action plays. Pooled.
struct EffectChar {
  uint32_t code = 0;
  uint32_t agent = 0;
  ActionChar *action = nullptr;  // null: free to apply
  TLink<EffectChar> queueLink;
  TLink<EffectChar> effectLink;
  uint32_t payload[6] = {};
};

}  // namespace IAgentView

// Owner lists of triggers and of waiting records.
typedef TList<IAgentView::CTrigger> AvTriggerList;

// Where a link member sits in its record, for a list's SetLinkOffset:
// AvLinkOffset(&IAgentView::CTrigger::m_ownerLink).
template <class T, class L>
int32_t AvLinkOffset(L T::*member) {
  T probe;
  return (int32_t)((const char *)&(probe.*member) - (const char *)&probe);
}

// Fire time = (float) clock + delay; the trigger is queued at once. The
// caller links it into its own list when it may cancel it.
IAgentView::CTrigger *TriggerCreateForAgent(uint32_t type, float delay, uint32_t value,
                                            void *object, uint32_t agent);
IAgentView::CTrigger *TriggerCreateWithCallback(uint32_t type, float delay, uint32_t value,
                                                void *object, IAgentView::TriggerCallback callback);
// Takes it out of the queue and its owner list; frees it unless it has
// fired (then the dispatcher frees it).
void TriggerCancel(IAgentView::CTrigger *trigger);
// Dispatches it now, then frees it.
void TriggerFire(IAgentView::CTrigger *trigger);
// Advances the clock and fires every due trigger, earliest first.
void TriggersAdvance(float elapsed);
void TriggersResetClock();
double TriggersGetClock();
// Every trigger removed and freed, with the pool and the queue's array.
void TriggersClear();
uint32_t TriggersPending();

// Records come back zeroed and unlinked; Free unlinks every link first.
IAgentView::ActionChar *ActionCharAlloc();
void ActionCharFree(IAgentView::ActionChar *record);
IAgentView::EffectChar *EffectCharAlloc();
void EffectCharFree(IAgentView::EffectChar *record);
void CharPoolsDestroy();

//============================================================================
// Ghosts
//============================================================================

struct Ghost;
typedef void (*GhostDestroyCallback)(Ghost *ghost);

struct Ghost {
  uint32_t agent = 0;        // followed (source) agent
  uint32_t attachPoint = 0;  // action-point id on the followed model
  GhostDestroyCallback destroyCallback = nullptr;
  float facing[2] = {1, 0};
  uint32_t flags = 0;
  HModel model = nullptr;
  uint32_t targetAgent = 0;  // beam end or the agent faced
  float position[3] = {};
  AvTriggerList triggers;    // over CTrigger::m_ownerLink
  TLink<Ghost> link;         // active, destroy or free list

  Ghost();
};

// All return the ghost or null. A duration of 0 lives the first sequence's
// length; +infinity until GhostEndAfter or GhostDestroy.
Ghost *GhostCreate(HModel model, uint32_t sequenceId, float duration, const float position[3],
                   uint32_t flags);
Ghost *GhostCreateAtAgent(HModel model, uint32_t sequenceId, float duration, uint32_t agent,
                          uint32_t flags);
// Null while the file is still loading (unless GHOST_FLAG_LOAD_FILE).
Ghost *GhostCreateFromFile(const char16_t *fileName, uint32_t sequenceId, float duration,
                           const float position[3], uint32_t flags);
void GhostDestroy(Ghost *ghost);
void GhostEndAfter(Ghost *ghost, float delay);
void GhostFollowAgent(Ghost *ghost, uint32_t agent);
void GhostBeamTo(Ghost *ghost, uint32_t targetAgent);
void GhostFaceAgent(Ghost *ghost, uint32_t agent);
void GhostSetFacing(Ghost *ghost, const float direction[2]);
void GhostSetScale(Ghost *ghost, float scale);
void GhostSetTeamColor(Ghost *ghost, uint32_t colorId);
void GhostPlaySequence(Ghost *ghost, uint32_t sequenceId);
Ghost *GhostFindWater(uint32_t agent);
// Returns whether the render list grew.
bool GhostsAdvance(float elapsed, ModelRenderList *renderList);
void GhostsDestroyAll();
// The ghosts' trigger callback (types 11, 12 and 17).
void GhostCallback(IAgentView::CTrigger *trigger);
// Counts of the active, destroy and free lists.
void GhostsGetCounts(uint32_t counts[3]);

//============================================================================
// The view base class
//============================================================================

// The name tag a view shows.
struct AvTagInfo {
  const char16_t *name;  // coded string; null shows no tag
  uint32_t full;
  uint32_t colour;
  uint32_t nearColour;  // while shown only for nearness
  uint32_t extra;
};

// Payload of the floating-text messages: words in the order each message
// kind gives them, the text in the third.
struct AvFloatingMessage {
  uint32_t agent;
  uint32_t word1;
  const char16_t *text;
  uint32_t word3;
  uint32_t word4;
  uint32_t word5;
  uint32_t word6;
  uint32_t word7;
  uint32_t word8;
  uint32_t word9;
};

// Payload of UI_MSG_AGENT_TAG_ADD and UI_MSG_AGENT_TAG_UPDATE.
struct AvTagMessage {
  uint32_t agent;
  uint32_t full;
  uint32_t full2;
  const char16_t *name;
  int32_t kind;  // -4 highlighted, -5 targeted, -6 otherwise
  uint32_t colour;
  uint32_t extra;
  uint32_t highlighted;  // 0x100 when highlighted
  const char16_t *secondaryName;
  uint32_t secondaryColour;
  uint32_t secondaryExtra;
};

struct AvBound {
  float radius;
  float height;
};

class CAgentView {
public:
  // Agent 0 sets only the defaults.
  CAgentView(uint32_t agent, uint32_t type);

  // reason 0 highlight, 1 target: out[0] marker colour, out[1] art 0-2.
  virtual void GetSelectArt(uint32_t reason, uint32_t out[2]);
  virtual void GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary);
  virtual ~CAgentView();
  // Derived views call it from theirs.
  virtual void Update(float elapsed);
  virtual void Shutdown();
  // Nonzero on a hit nearer than *distance, which takes the hit.
  virtual uint32_t HitTest(const float origin[3], const float direction[3], float *distance);
  // Nonzero when entries were added to the list.
  virtual uint32_t Render(uint32_t culled, float elapsed, ModelRenderList *list) = 0;
  virtual uint32_t Filter(uint32_t mask, float *priority);
  virtual void OnTrigger(IAgentView::CTrigger *trigger);

  CAgentView(const CAgentView &) = delete;
  CAgentView &operator=(const CAgentView &) = delete;

  void SetModel(HModel model);
  void ReleaseModel();
  void SetScale(float scale, bool applyToModel);
  void SetMaxOpacity(uint8_t opacity) { m_maxOpacity = opacity; }
  void SetKeepOpacity(bool on);
  void SetGroundAligned(bool on);
  void SetHighlighted(bool on);
  void SetTargeted(bool on);
  void SetSecondaryTarget(bool on);
  void SetFlag(uint32_t bits, bool on);
  void NotifyTagFlags(uint32_t oldFlags, uint32_t newFlags, bool force);
  void GetBodyPoint(uint32_t actionPoint, float out[3]);
  void GetVelocity(float out[3]);
  float QueryGround(const float position[3], float normal[3]);
  bool UpdateFacing(float elapsed);
  // Distance fade; derived views call it from their Render.
  void UpdateFade();
  uint32_t HitTestCylinderRay(const float origin[3], const float direction[3], float reach,
                              float slope);
  uint32_t HitTestModel(HGrModel model, const float origin[3], const float direction[3],
                        float *distance);
  void SendFloatingText(uint32_t a, const char16_t *text, uint32_t colour, uint32_t b,
                        uint32_t c);
  void SendFloatingValue(uint32_t value, uint32_t secondValue, uint32_t flag);
  void SendFloatingSkill(uint32_t skill, uint32_t value, uint32_t secondValue, uint32_t flag);
  void SendFloatingEvent(const char16_t *text, uint32_t colour, uint32_t a, uint32_t b);

  uint32_t GetAgent() const { return m_agent; }
  uint32_t GetType() const { return m_type; }
  uint32_t GetFlags() const { return m_flags; }
  bool IsAnimated() const { return (m_flags & AV_FLAG_ANIMATED) != 0; }
  const float *GetPosition() const { return m_position; }
  float GetFacingAngle() const { return m_facingAngle; }
  const float *GetFacing() const { return m_facing; }
  uint8_t GetOpacity() const { return m_opacity; }
  const AvBound &GetBound(uint32_t level) const { return m_bounds[level]; }
  HModel GetModel() const { return m_model; }

  // Fields, in the order every view kind shares.
  // The view's place in the manager's partition; its two words are the
  // visibility stamps: the last render pass in which a cell holding the view
  // was seen, by the first and the second kind of visibility data.
  PartitionNode m_partitionNode = {nullptr, nullptr, {0, 0, 0, 0}, {-1, -1}};
  uint32_t m_spare = 0;
  uint32_t m_queryPass = 0;  // the last area query that gathered the view
  TLink<CAgentView> m_managerLink;
  TLink<CAgentView> m_selectLink;
  uint32_t m_agent = 0;
  float m_groundLevel = 0;
  AvBound m_bounds[3] = {};
  float m_facingAngle = 0;
  float m_facing[2] = {1, 0};
  uint32_t m_flags = 0;
  int32_t m_plane = 0;
  HModel m_model = nullptr;
  float m_groundNormal[3] = {0, 0, -1};
  uint8_t m_opacity = 255;
  uint8_t m_maxOpacity = 255;
  float m_groundCache[2];
  int32_t m_groundCachePlane = -1;
  uint32_t m_groundCacheExtra = 0;
  float m_position[3] = {};
  uint16_t m_renderCount = 0;
  uint16_t m_renderFirst = 0;
  float m_scale = 1.0f;
  HHandle m_selectMarker = nullptr;
  uint32_t m_type = 0;
  float m_velocity[3] = {};
  float m_forward[3] = {1, 0, 0};
  float m_up[3] = {0, 0, -1};

protected:
  void ComputeBasis(const float normal[3]);
  void PlaceModel();
  void CreateSelectionMarker(uint32_t reason);
  void CloseSelectionMarker();
};

// (shown, near-only) of a flags word.
void AvTagState(uint32_t flags, bool *shown, bool *nearOnly);

//============================================================================
// The manager
//============================================================================

CAgentView *ManagerFindAgent(uint32_t agent);
CAgentView *ManagerFindChar(uint32_t agent);
CAgentView *ManagerFindGadget(uint32_t agent);
CAgentView *ManagerFindItem(uint32_t agent);
uint32_t ManagerGetControlledAgent();
// Map load: the partition over the map's rectangle {x0, y0, x1, y1}.
void ManagerInit(const float worldRect[4]);
// Map unload: every view removed, the partition and the arrays freed.
void ManagerDestroy();
void ManagerAddView(CAgentView *view);
// Deletes the view.
void ManagerRemoveView(CAgentView *view);
uint32_t ManagerGetViewCount();  // the array's count, holes included
void ManagerUpdate(float elapsed);
uint32_t ManagerRender(float elapsed, ModelRenderList *renderList);
void ManagerEnumAgents(uint32_t mask, TArray<uint32_t> *ids);
// area {x0, y0, x1, y1}
void ManagerEnumAgentsInArea(const float area[4], uint32_t mask, TArray<uint32_t> *ids);
// Screen point in device coordinates (-1 to 1, y up).
CAgentView *ManagerPickAgent(uint32_t mask, const float screenPoint[2]);
void ManagerSetControlledAgent(uint32_t agent);
void ManagerSetMarker(uint32_t markerId);
uint32_t ManagerGetMarker();
void ManagerSetAlwaysNameMask(uint32_t mask);
void ManagerSetNearNameMask(uint32_t mask);
void ManagerRefreshNameFlags(CAgentView *view);
void ManagerHideAll();
void ManagerShowAll();
bool ManagerIsUiShown();
void ManagerAlertAddRef();
void ManagerAlertRelease();
bool ManagerHasAlert();
void ManagerSetFlag(uint32_t flags);
void ManagerClearFlag(uint32_t flags);
bool ManagerTestFlag(uint32_t flags);
bool ManagerIsFollowingOther();
void ManagerGetMarkerPoint(float point[3]);
void ManagerSetMarkerPoint(const float point[3]);
void AvSetSkillTextOption(bool on);
bool AvGetSkillTextOption();
// A model handle closed at the next ManagerUpdate.
void ManagerDeferRelease(HModel model);

CAgentView *ManagerTargetNearest(uint32_t mask);
CAgentView *ManagerTargetNext(uint32_t mask);
CAgentView *ManagerTargetPrevious(uint32_t mask);
CAgentView *ManagerTargetScreenRight(uint32_t mask);
CAgentView *ManagerTargetScreenLeft(uint32_t mask);
void ManagerTargetReset();
CAgentView *ManagerTargetCurrent();

//============================================================================
// Seams: the systems around the agent view
//============================================================================

// The defaults call the agent engine, the map, the frame system and the
// graphics core; calls into modules of the agent view built on top of
// this one (selection, character view, item view, mannequin) do nothing
// until those install their own.
struct AvServices {
  // Agents, in the client's world.
  void (*agentGetPosition)(AgentPoint *point, uint32_t agent);
  void (*agentGetFacing)(float facing[2], uint32_t agent);
  void (*agentGetMoveDirection)(float direction[2], uint32_t agent);

  // Map.
  bool (*mapQueryAltitude)(float x, float y, int32_t plane, float radius, float *altitude,
                           float normal[3]);
  float (*mapGetWaterAltitude)();
  // Distance along a unit ray to the terrain; false when it is not met.
  bool (*mapQueryTerrainIntersect)(const float origin[3], const float direction[3],
                                   float *distance);
  // Visibility kinds (bit 0 first, bit 1 second) of a partition cell
  // rectangle {x0, y0, x1, y1} from the camera.
  uint32_t (*mapCellVisibility)(const float rect[4]);

  // UI messages (payload a record, or a plain value where stated).
  void (*broadcast)(uint32_t uiMessage, void *payload);

  // Camera.
  void (*cameraEye)(float eye[3]);
  // Device coordinates (-1 to 1) to the near (far false) or far plane.
  void (*screenToWorld)(float out[3], float x, float y, bool far);
  // Device coordinates of a world point; false behind the camera.
  bool (*worldToScreen)(const float point[3], float screen[2]);
  // Around each character view's render: the world transform's save point.
  void (*transformPush)();
  void (*transformPop)();

  // Selection markers: a ground overlay of art 0-2 sized by a radius.
  HHandle (*markerCreate)(uint32_t art, float radius);
  void (*markerSetPosition)(HHandle marker, const AgentPoint &point, const float facing[2]);
  void (*markerSetColor)(HHandle marker, uint32_t colour);
  void (*markerClose)(HHandle marker);
  // Selection: an agent is gone; the UI is suspended or back.
  void (*selectForgetAgent)(uint32_t agent, bool wasChar);
  void (*selectSuspend)(bool suspend);

  // Character module.
  void (*charAdvanceShared)(float elapsed);
  bool (*charQueueCongested)();
  void (*charPreviewShutdown)();
  void (*charSetControlled)(CAgentView *view, bool controlled);
  void (*charAdvancePointer)(float elapsed);
  uint32_t (*playerAgent)();  // the player's own character
  bool (*observerMode)();
  // A marker's position; false for an unknown marker.
  bool (*markerGet)(uint32_t markerId, float position[2]);
  float (*mapGetAltitude)(float x, float y, int32_t plane);
  // Items refresh when the controlled agent changes.
  void (*itemRefresh)(CAgentView *view);
  // The mannequin preview queues its models.
  void (*mannequinRender)(float elapsed, ModelRenderList *list);

  // Constants and text.
  const char16_t *(*skillName)(uint32_t skill);
  // Five tint values {brightness, contrast, hue, saturation, value}.
  bool (*teamTint)(uint32_t colorId, float tint[5]);
  void (*textureAdjustColor)(HGrTexture texture, const float tint[5]);
};

const AvServices &AvServ();
// Null restores the defaults; returns the previous table.
const AvServices *AvSetServices(const AvServices *services);
const AvServices &AvDefaultServices();
