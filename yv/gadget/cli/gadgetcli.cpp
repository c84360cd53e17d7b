// The gadget client's context, the gadget table, the gadget agents and the
// team paint of gadget and prop textures.
#include "yv/gadget/cli/gadgetcli.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtexmod.h"
#include "engine/map/map.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avapi.h"
#include "yv/composite/cpstex.h"
#include "yv/const/programmer/programmer.h"
#include "yv/gadget/cli/gadgetcli_internal.h"
#include "yv/mission/cli/mcgame.h"

namespace {

// View calls of the agent views assert a missing view; a server command for
// a gadget whose view is not there (yet) does nothing instead.
bool HasView(uint32_t agent) {
  return ManagerFindGadget(agent) != nullptr;
}

const GadgetCliServices DEFAULT_SERVICES = {
    [](uint32_t uiMessage, const void *payload) {
      FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
    },
    [](uint32_t agent, const AvGadgetRecord *record) {
      // An agent the view manager already holds does not get a second view.
      if (!ManagerFindAgent(agent))
        AvCreateGadget(agent, (void *)record);
    },
    AvDestroyGadget,
    [](uint32_t agent, uint32_t state) {
      if (HasView(agent))
        AvGadgetActivate(agent, state);
    },
    [](uint32_t agent, uint32_t state) {
      if (HasView(agent))
        AvGadgetDeactivate(agent, state);
    },
    AvGadgetLaunch,
    [](uint32_t agent, uint32_t colorId) {
      if (HasView(agent))
        AvGadgetSetTeamColor(agent, colorId);
    },
    [](uint32_t agent, uint32_t teamToken) {
      if (HasView(agent))
        AvGadgetSetParty(agent, teamToken);
    },
    [](uint32_t agent, bool on) {
      if (HasView(agent))
        AvGadgetSetHidden(agent, on);
    },
    MapPropPlaySequence,
    MapPropSetTint,
    MapPropRestoreTexture,
    MapPropSetTeamPainter,
    MapPropSetPathBlocked,
    MapPropSetSightState,
};
// Never null, because GadgetCliSetServices puts the defaults in place of null; callers use it
// without a check.
const GadgetCliServices *s_services = &DEFAULT_SERVICES;

// The constructor of this static object registers the context procedures during static
// initialisation, before any property context is made in main.
struct GadgetCliRegisterContextAtStart {
  GadgetCliRegisterContextAtStart() { GadgetCliRegisterContext(); }
} s_registerContext;

// Definition 3 has no client data and hears nothing.
void AuxNotify(const AgentNotifyInfo &) {}

void AuxFactory(uint32_t, uint32_t, void *, AgentNotifyProc *notifyProc, void **clientData,
                float *, uint32_t *) {
  *notifyProc = AuxNotify;
  *clientData = nullptr;
}

// Pairs the view with the agent's life. Both cases test the flags copied into the client data by
// the factory, not the table's current ones, so a kind that is redefined in between does not leave
// a view without its destroy call.
void GadgetNotify(const AgentNotifyInfo &info) {
  GadgetCliAgent *data = (GadgetCliAgent *)info.clientData;
  switch (info.type) {
    case AGENT_NOTIFY_CREATED: {
      if (!data || (data->flags & GADGET_FLAG_NO_VIEW))
        break;
      // The index needs no check here: the factory clears GADGET_FLAG_NO_VIEW only for an index
      // inside the table, so an agent that gets this far has a kind.
      const GadgetCliGadget *g = GadgetCliGetGadget(data->index);
      // The scale is cut to its low 8 bits: 150 passes unchanged, while 300 would arrive as 44.
      const AvGadgetRecord record = {g->modelFile, g->flags, (uint8_t)g->scale, data->index};
      s_services->viewCreate(info.agent, &record);
      break;
    }
    case AGENT_NOTIFY_REMOVED:
      ASSERT_MSG(data, "target");
      if (!(data->flags & GADGET_FLAG_NO_VIEW))
        s_services->viewDestroy(info.agent);
      // The client data owns this copy and has no destructor, so the name must be freed before the
      // struct goes.
      MemFree(data->ownName);
      delete data;
      break;
    default:
      break;
  }
}

// The server makes gadget agents after it has sent their kinds; an agent
// whose kind never came gets no view rather than a fault.
void GadgetFactory(uint32_t agent, uint32_t index, void *, AgentNotifyProc *notifyProc,
                   void **clientData, float *, uint32_t *) {
  // Starts out without a view; only a kind found in the table replaces the flag. The data is made
  // in either case, so names and states can still be stored for such an agent.
  GadgetCliAgent *data = new GadgetCliAgent{agent, GADGET_FLAG_NO_VIEW, index, 0, nullptr};
  if (index < GadgetCliGetGadgetCount())
    data->flags = GadgetCliGetGadget(index)->flags;
  else
    LogMsg(2, u"Gadget agent %u: gadget %u is not defined, shown without a view", agent, index);
  *notifyProc = GadgetNotify;
  *clientData = data;
}

// Reads the slot of the current property context, so one holding the gadget client must be set
// before any handler, read or factory runs.
GadgetCliContext *Context() {
  GadgetCliContext *c = (GadgetCliContext *)PropContextGetSlot(PROP_SLOT_GADGET);
  ASSERT(c);
  return c;
}

// Fixes the meaning of the seven cape values by position: three colours, then shape, trim, emblem
// and pattern.
void CapeTabard(const MissionCliTeamCape &cape, CompositeTabard *tabard) {
  tabard->color[0] = cape.values[0];
  tabard->color[1] = cape.values[1];
  tabard->color[2] = cape.values[2];
  tabard->capeShape = cape.values[3];
  tabard->capeTrim = cape.values[4];
  tabard->emblem = cape.values[5];
  tabard->pattern = cape.values[6];
}

const AvGadgetServices VIEW_SERVICES = {
    [](uint32_t agent) -> const char16_t * {
      // GadgetCliGetGadgetName asserts on anything but a gadget agent, so the lookup comes first
      // and other agents answer null.
      return GadgetCliGetAgent(agent) ? GadgetCliGetGadgetName(agent) : nullptr;
    },
    [](uint32_t teamToken, uint32_t *colorIndex) {
      uint32_t team = MissionCliFindTeam(teamToken, 0);
      if (!team)
        return false;
      *colorIndex = MissionCliGetTeamColor(team);
      // A known team without a colour also answers false, with 0 written to the output.
      return *colorIndex != 0;
    },
};

}  // namespace

// Message 273 sends a position in this table, so the entries must keep their order. Positions 14
// and 15 hold the same key.
const uint32_t GADGET_PROP_SEQUENCE_KEYS[GADGET_PROP_SEQUENCES] = {
    0,          0x35e6ae29, 0x3d1f8a72, 0x31d3edc8, 0x30502bc2, 0x30b261b9,
    0x311497b0, 0x3176cda7, 0x31d9039e, 0x36f05e31, 0xf76334bd, 0xcc893a74,
    0x30141df7, 0x6ebf21c4, 0x3036b0ec, 0x3036b0ec, 0x303419c9, 0x4ab1f342,
    0xb303d4b2, 0x8b83b5de, 0x33dcad77, 0x3caf86a8, 0x45825fd9, 0x316d40a5,
};

// ---------------------------------------------------------------------------
// Context

void *GadgetCliContextCreate() {
  AgentRegisterDef(YV_AGENTDEF_GADGET, GadgetFactory);
  AgentRegisterDef(YV_AGENTDEF_GADGET_AUX, AuxFactory);
  return new GadgetCliContext();
}

void GadgetCliContextDestroy(void *context) {
  GadgetCliContext *c = (GadgetCliContext *)context;
  if (!c)
    return;
  // The names are raw heap copies that the array does not free itself. Agents' own names are not
  // reached from here; they go with each agent's removal notice.
  for (uint32_t i = 0; i < c->gadgets.Count(); ++i)
    MemFree(c->gadgets[i].name);
  delete c;
}

void GadgetCliRegisterContext() {
  PropSetCreateProc(PROP_SLOT_GADGET, GadgetCliContextCreate);
  PropSetDestroyProc(PROP_SLOT_GADGET, GadgetCliContextDestroy);
}

GadgetCliContext *GadgetCliGetContext() {
  return Context();
}

// Keeps the pointer, not a copy, so the table must stay alive while it is installed. The returned
// table lets a caller put the earlier one back.
const GadgetCliServices *GadgetCliSetServices(const GadgetCliServices *services) {
  const GadgetCliServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const GadgetCliServices *GadgetCliDefaultServices() {
  return &DEFAULT_SERVICES;
}

const GadgetCliServices *GadgetCliGetServices() {
  return s_services;
}

const AvGadgetServices *GadgetCliViewServices() {
  return &VIEW_SERVICES;
}

// ---------------------------------------------------------------------------
// Reads

uint32_t GadgetCliGetGadgetCount() {
  // This is the highest index filled plus one, not the number of kinds received: a first message
  // for index 3 makes it 4.
  return Context()->gadgets.Count();
}

const GadgetCliGadget *GadgetCliGetGadget(uint32_t index) {
  GadgetCliContext *c = Context();
  ASSERT_MSG(index < c->gadgets.Count(), "index < m_count");
  // Points into the table itself, so a later message for the same index shows through the pointer.
  return &c->gadgets[index];
}

GadgetCliAgent *GadgetCliFindAgent(uint32_t agent) {
  // Starting from 0, which is not the gadget definition, makes a lookup that fills nothing in end
  // in null.
  uint32_t def = 0;
  void *data = nullptr;
  AgentGetInfo(agent, &def, &data);
  return def == YV_AGENTDEF_GADGET ? (GadgetCliAgent *)data : nullptr;
}

const GadgetCliAgent *GadgetCliGetAgent(uint32_t agent) {
  return GadgetCliFindAgent(agent);
}

const char16_t *GadgetCliGetGadgetName(uint32_t agent) {
  uint32_t def = 0;
  void *data = nullptr;
  uint32_t result = AgentGetInfo(agent, &def, &data);
  ASSERT_MSG(result, "result");
  ASSERT_MSG(def == YV_AGENTDEF_GADGET, "agentDef == YV_AGENTDEF_GADGET");
  const GadgetCliAgent *a = (const GadgetCliAgent *)data;
  if (a->ownName)
    return a->ownName;
  // An agent may carry an index the table does not hold, which GadgetCliGetGadget would assert on.
  // The result can be null even for a valid gadget agent, when its kind is absent or has no name.
  return a->index < GadgetCliGetGadgetCount() ? GadgetCliGetGadget(a->index)->name : nullptr;
}

// ---------------------------------------------------------------------------
// Team paint

void GadgetCliPaintTeamTexture(HGrTexture texture, uint32_t teamToken, uint32_t useCape) {
  if (!MissionCliValidateTeam(teamToken)) {
    LogMsg(2, u"Gadget paint: team %u is not known, texture left alone", teamToken);
    return;
  }
  // Messages and props name a team by token, but colour and cape are looked up by the team id
  // found from it.
  uint32_t team = MissionCliFindTeam(teamToken, 0);
  uint32_t color = MissionCliGetTeamColor(team);
  const MissionCliTeamCape *cape = MissionCliGetTeamGuildCape(team);
  // The cape takes precedence over the tint and is painted even for a team whose colour is 0; the
  // test for no colour below applies to the tint alone.
  if (useCape && cape) {
    CompositeTabard tabard;
    CapeTabard(*cape, &tabard);
    CompositeBlitTexture(texture, 0, color, &tabard);
    return;
  }
  // A team without a colour keeps the texture's own.
  if (!color)
    return;
  const float *tint = ConstColorGetTeamTint(color);
  GrTextureAdjustColor(texture, tint[0], tint[1], tint[2], tint[3], tint[4]);
}
