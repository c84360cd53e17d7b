// Gadget views: open, close, launch and fire, with the triggers that time
// them inside their animations.
#include "yv/agentview/avgadget.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avcomposite.h"
#include "yv/agentview/avitem.h"
#include "yv/agentview/avmodel.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

constexpr uint32_t GADGET_CREATE_FLAGS = 2;
constexpr int32_t GADGET_RENDER_LAYER = 3;
constexpr uint32_t GADGET_ACTION_FIRE = 11;
constexpr uint32_t GADGET_ACTION_ARRIVAL = 12;
constexpr uint32_t GADGET_EXECUTE_EVENT = 1;

// Action payloads are 32-bit words, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000. GadgetFloat reverses this.
uint32_t GadgetBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

float GadgetFloat(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// A variant of the sequence, as index; false when the model has none.
bool GadgetFindSequence(HModel model, uint32_t sequenceId, uint32_t *index) {
  // Variants of a sequence lie side by side: with first 10 and count 3 the pick is 10, 11 or 12.
  // When there are none, *index is left as the caller set it.
  uint32_t count = 0, first = 0;
  AvModel().findSequence(model, sequenceId, &count, &first);
  if (!count)
    return false;
  *index = first + (count > 1 ? (uint32_t)rand() % count : 0);
  return true;
}

// The sequence's execute moment, in seconds; false when it has none.
bool GadgetExecuteTime(HModel model, uint32_t index, float *time) {
  // The first matching event wins. Without one the time is set to 0, so a caller that ignores the
  // result gets a trigger without delay.
  TArray<AvModelEvent> events;
  AvModel().getSequenceEvents(model, index, &events);
  for (uint32_t i = 0; i < events.Count(); ++i)
    if (events[i].id == GADGET_EXECUTE_EVENT) {
      *time = events[i].time;
      return true;
    }
  *time = 0;
  return false;
}

// Stand in until a client installs its own table: gadgets have no name, and no party has a colour.
const AvGadgetServices GADGET_DEFAULT_SERVICES = {
    [](uint32_t) -> const char16_t * { return nullptr; },
    [](uint32_t, uint32_t *) { return false; },
};
const AvGadgetServices *s_gadgetServices = &GADGET_DEFAULT_SERVICES;

}  // namespace

const AvGadgetServices &AvGadgetServ() {
  return *s_gadgetServices;
}

// The table is kept by pointer, so it must outlive its use. Since null selects the defaults,
// AvGadgetServ can dereference without a check.
const AvGadgetServices *AvGadgetSetServices(const AvGadgetServices *services) {
  const AvGadgetServices *old = s_gadgetServices;
  s_gadgetServices = services ? services : &GADGET_DEFAULT_SERVICES;
  return old;
}

//============================================================================
// The view
//============================================================================

CGadgetView::CGadgetView(uint32_t agent, const AvGadgetRecord &record)
    : CAgentView(agent, AV_TYPE_GADGET), m_gadgetIndex(record.index),
      m_gadgetState(record.state) {
  // Both lists thread through a link inside their elements, so the offsets must be set before
  // anything is linked.
  m_actions.SetLinkOffset(AvLinkOffset(&ActionChar::queueLink));
  m_triggers.SetLinkOffset(AvLinkOffset(&CTrigger::m_ownerLink));
  m_flags &= ~0x18000u;  // open and frozen
  const AvModelApi &api = AvModel();
  const char16_t *file = AvComposite().archiveFileName(record.modelFile);
  HModel model = file ? api.create(file, m_position, GADGET_CREATE_FLAGS) : nullptr;
  if (!model) {
    // The view lives on without a model; the methods that need m_model test it first.
    LogMsg(2, u"Gadget %u: model file %u not found", agent, record.modelFile);
    return;
  }
  SetModel(model);
  // Gives up only the handle that create returned; from here on the view works through m_model.
  api.close(model);
  api.setRenderLayer(m_model, GADGET_RENDER_LAYER);
  // The scale is a percentage: 50 becomes 0.5, and 100 needs no call.
  if (record.scale != 100)
    SetScale(record.scale * 0.01f, true);
  api.playSequence(m_model, GADGET_SEQ_IDLE, 7);
}

// Cancels triggers without firing them, so waits still owed are completed only if Shutdown ran
// before.
CGadgetView::~CGadgetView() {
  while (CTrigger *t = m_triggers.Head())
    TriggerCancel(t);
  while (ActionChar *a = m_actions.Head())
    ActionCharFree(a);
}

void CGadgetView::GetSelectArt(uint32_t reason, uint32_t out[2]) {
  out[0] = reason == 1 ? 0xFF00FF00 : 0x6000FF00;
  out[1] = 1;
}

void CGadgetView::GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary) {
  *tag = AvTagInfo{AvGadgetServ().name(m_agent), 0, 0xFFFFFF00, 0xC0FFFF00, 0};
  if (secondary)
    *secondary = AvTagInfo{nullptr, 0, 0, 0, 0};
}

// Arrivals still owed complete, so that nobody waits on a gadget that is
// gone; launches and openings do not happen any more.
void CGadgetView::Shutdown() {
  // The successor is fetched before TriggerFire, which may take the trigger off the list. Arrivals
  // that have already fired are passed over, so they do not complete twice. The actions and
  // triggers left over are then dropped without effect, queued shots among them.
  CTrigger *next;
  for (CTrigger *t = m_triggers.Head(); t; t = next) {
    next = m_triggers.Next(t);
    if (t->m_type == GADGET_TRIGGER_ARRIVAL && !t->m_fired)
      TriggerFire(t);
  }
  while (ActionChar *a = m_actions.Head())
    ActionCharFree(a);
  while (CTrigger *t = m_triggers.Head())
    TriggerCancel(t);
}

uint32_t CGadgetView::Render(uint32_t culled, float elapsed, ModelRenderList *list) {
  if (culled)
    return 0;
  // Must come before the opacity test, which decides by the faded value whether there is anything
  // to draw.
  UpdateFade();
  if (!m_opacity || !m_model)
    return 0;
  AvModel().render(m_model, elapsed, list, 0);
  SetFlag(AV_FLAG_ANIMATED, true);
  return 1;
}

// The priority is written even when the gadget is rejected. Either of the two bits in
// GADGET_STATE_SELECTABLE is enough: a state of 2 or 4 passes, 1 does not.
uint32_t CGadgetView::Filter(uint32_t mask, float *priority) {
  if (priority)
    *priority = 0;
  return (mask & AV_TYPE_GADGET) && (m_gadgetState & GADGET_STATE_SELECTABLE) &&
         !(m_flags & GADGET_FLAG_UNSELECTABLE);
}

// Lets FireProjectile and WaitArrival join a trigger that is still to come instead of starting
// another.
CTrigger *CGadgetView::PendingTrigger(uint32_t type) {
  for (CTrigger *t = m_triggers.Head(); t; t = m_triggers.Next(t))
    if (t->m_type == type && !t->m_fired)
      return t;
  return nullptr;
}

// Linking the trigger into the view's list is what lets PendingTrigger find it and Shutdown or the
// destructor cancel it.
CTrigger *CGadgetView::AddTrigger(uint32_t type, float delay, uint32_t value) {
  CTrigger *t = TriggerCreateForAgent(type, delay, value, nullptr, m_agent);
  m_triggers.Link(t, LIST_LINK_BEFORE, nullptr);
  return t;
}

// Counts the shots and arrival waits that have not been freed yet.
uint32_t CGadgetView::PendingActions() const {
  uint32_t n = 0;
  for (ActionChar *a = m_actions.Head(); a; a = m_actions.Next(a))
    ++n;
  return n;
}

void CGadgetView::Open(uint32_t playFlags) {
  uint32_t index;
  float time = 0;
  if (m_model && GadgetFindSequence(m_model, GADGET_SEQ_OPEN, &index)) {
    // Bit 8 of playFlags removes 4 from the play mode and bit 2 removes 3: flags 0 give 7, 2 gives
    // 4, 8 gives 3 and 10 gives 0.
    AvModel().playSequenceIndex(m_model, index,
                                (~(playFlags >> 1) & 4) | ((playFlags & 2) ? 0 : 3));
    GadgetExecuteTime(m_model, index, &time);
  }
  // Without an opening animation the loot still shows, at once.
  AddTrigger(GADGET_TRIGGER_OPENED, time, GADGET_SEQ_OPEN);
  // The flag changes right away, while the loot waits for the trigger.
  SetFlag(GADGET_FLAG_OPEN, true);
}

void CGadgetView::Close(uint32_t playFlags) {
  uint32_t index;
  // Closing returns to the idle pose, or to sequence 0 when the model has no idle one. The play
  // mode is built as in Open, except that bit 4 takes the place of bit 2.
  if (m_model && (GadgetFindSequence(m_model, GADGET_SEQ_IDLE, &index) ||
                  GadgetFindSequence(m_model, 0, &index)))
    AvModel().playSequenceIndex(m_model, index,
                                (~(playFlags >> 1) & 4) | ((playFlags & 4) ? 0 : 3));
  SetFlag(GADGET_FLAG_OPEN, false);
}

void CGadgetView::Launch() {
  // Index 0 is the fallback: a model without a launch sequence plays its first one, and the
  // execute time is looked up there. The trigger is added even with no model, with delay 0, so
  // that a shot can still attach to it.
  uint32_t index = 0;
  float time = 0;
  if (m_model && !GadgetFindSequence(m_model, GADGET_SEQ_LAUNCH, &index))
    LogMsg(2, u"Gadget lacks launch animation");
  if (m_model) {
    AvModel().playSequenceIndex(m_model, index, 4);
    if (!GadgetExecuteTime(m_model, index, &time))
      LogMsg(2, u"Gadget launch animation lacks execute trigger");
  }
  AddTrigger(GADGET_TRIGGER_LAUNCH, time, 0);
}

void CGadgetView::FireProjectile(const float point[3], float flightTime, uint32_t effectId,
                                 uint32_t target) {
  // After Launch the shot joins its pending trigger and leaves at the animation's execute moment.
  // With no launch pending it gets a trigger of its own with delay 0.
  CTrigger *t = PendingTrigger(GADGET_TRIGGER_LAUNCH);
  if (!t)
    t = AddTrigger(GADGET_TRIGGER_LAUNCH, 0, 0);
  ActionChar *a = ActionCharAlloc();
  a->code = GADGET_ACTION_FIRE;
  a->agent = m_agent;
  // OnTrigger reads these slots back by number, so both places must change together. The plane is
  // stored as an integer, the other floats as bits.
  a->payload[0] = target;
  a->payload[1] = GadgetBits(flightTime);
  a->payload[2] = effectId;
  a->payload[3] = GadgetBits(point[0]);
  a->payload[4] = GadgetBits(point[1]);
  a->payload[5] = (uint32_t)(int32_t)point[2];
  // The action sits on two lists at once: the view's, for counting and clean-up, and the
  // trigger's, where OnTrigger picks it up.
  m_actions.Link(a, LIST_LINK_BEFORE, nullptr);
  t->m_actions.Link(a, LIST_LINK_BEFORE, nullptr);
}

void CGadgetView::WaitArrival(uint32_t value, uint32_t key) {
  // If a projectile is in flight, its arrival trigger is already pending and the wait ends with
  // it; otherwise a trigger with delay 0 ends the wait without a flight.
  CTrigger *t = PendingTrigger(GADGET_TRIGGER_ARRIVAL);
  if (!t)
    t = AddTrigger(GADGET_TRIGGER_ARRIVAL, 0, 0);
  ActionChar *a = ActionCharAlloc();
  a->code = GADGET_ACTION_ARRIVAL;
  a->agent = m_agent;
  a->payload[0] = value;
  m_actions.Link(a, LIST_LINK_BEFORE, nullptr);
  t->m_actions.Link(a, LIST_LINK_BEFORE, nullptr);
  // The key goes only to the preview character; the action keeps just the value, which
  // CompleteArrivalWait gets later.
  if (CCharView *preview = AvCharPreview())
    preview->QueueArrivalWait(value, key);
}

void CGadgetView::SetTeamColor(uint32_t colorIndex) {
  if (!m_model)
    return;
  const AvModelApi &api = AvModel();
  // Texture 2 is preferred, with texture 1 as the fallback. The handle belongs to this method and
  // is closed at the end whether or not a tint was applied.
  HGrTexture texture = api.getBlitTexture(m_model, 2);
  if (!texture)
    texture = api.getBlitTexture(m_model, 1);
  if (!texture)
    return;
  float tint[5];
  // Colour 0 means no team, and the texture then stays as it is.
  if (colorIndex && AvServ().teamTint(colorIndex, tint))
    AvServ().textureAdjustColor(texture, tint);
  HandleClose(texture);
}

void CGadgetView::SetPartyColor(uint32_t partyId) {
  ASSERT_MSG(partyId, "partyId");
  // Stays 0 when the party has no colour, so SetTeamColor below changes nothing.
  uint32_t colorIndex = 0;
  if (!AvGadgetServ().partyColor(partyId, &colorIndex))
    LogMsg(2, u"Gadget %u: party %u has no team", m_agent, partyId);
  SetTeamColor(colorIndex);
}

void CGadgetView::SetUnselectable(bool on) {
  SetFlag(GADGET_FLAG_UNSELECTABLE, on);
  if (!on)
    return;
  // A gadget that can no longer be selected must not remain a target. Making it selectable again
  // does not bring the targeting back.
  if (m_flags & AV_FLAG_TARGETED)
    SetTargeted(false);
  SetSecondaryTarget(false);
}

void CGadgetView::OnTrigger(CTrigger *trigger) {
  switch (trigger->m_type) {
    case GADGET_TRIGGER_OPENED:
      if (trigger->m_value == GADGET_SEQ_OPEN)
        ItemShowLoot(m_agent);
      break;
    case GADGET_TRIGGER_LAUNCH: {
      ActionChar *a = trigger->m_actions.Head();
      // The launch animation may reach its execute moment before any shot is queued. Nothing flies
      // then, and a later FireProjectile makes its own trigger.
      if (!a)
        break;
      float flightTime = GadgetFloat(a->payload[1]);
      float start[3];
      GetBodyPoint(GADGET_BODY_POINT, start);
      float x = GadgetFloat(a->payload[3]), y = GadgetFloat(a->payload[4]);
      // The altitude is looked up when the shot leaves, as the call supplied only x, y and the
      // plane.
      float target[3] = {x, y, AvServ().mapGetAltitude(x, y, (int32_t)a->payload[5])};
      const char16_t *file = AvCharServ().effectFile(a->payload[2]);
      if (file)
        AvApiServ().projectileCreate(nullptr, file, start, target, flightTime, 0);
      else
        LogMsg(2, u"Gadget %u: effect %u has no model", m_agent, a->payload[2]);
      // Added even when the effect has no model, so that an arrival is still due after the flight
      // time.
      AddTrigger(GADGET_TRIGGER_ARRIVAL, flightTime, 0);
      ActionCharFree(a);
      break;
    }
    case GADGET_TRIGGER_ARRIVAL: {
      ActionChar *a = trigger->m_actions.Head();
      if (!a)
        break;
      // The preview is fetched anew, since it may have gone since WaitArrival; the action is freed
      // either way.
      if (CCharView *preview = AvCharPreview())
        preview->CompleteArrivalWait(a->payload[0]);
      ActionCharFree(a);
      break;
    }
    default:
      break;
  }
}

//============================================================================
// The API's calls
//============================================================================

CAgentView *AvGadgetCreateView(uint32_t agent, void *record) {
  if (!record)
    return nullptr;
  return new CGadgetView(agent, *(const AvGadgetRecord *)record);
}

// The view is cast without a check, so callers must pass a gadget view. Only op 3 reads point,
// with a as the flight time's bits, b as the effect and c as the target. Only op 2 returns a value
// of its own; the other ops, unknown ones included, return 0.
uint32_t AvGadgetCall(CAgentView *view, uint32_t op, const float *point, uint32_t a, uint32_t b,
                      uint32_t c) {
  CGadgetView *g = static_cast<CGadgetView *>(view);
  switch (op) {
    case 0:
      g->Open(a);
      break;
    case 1:
      g->Close(a);
      break;
    case 2:
      return g->GetGadgetIndex();
    case 3:
      g->FireProjectile(point, GadgetFloat(a), b, c);
      break;
    case 4:
      g->WaitArrival(a, b);
      break;
    case 5:
      g->Launch();
      break;
    case 6:
      g->SetTeamColor(a);
      break;
    case 7:
      g->SetPartyColor(a);
      break;
    case 8:
      g->SetUnselectable(a != 0);
      break;
    default:
      break;
  }
  return 0;
}
