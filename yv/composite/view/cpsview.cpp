/*
 * Connects the composites to the agent view by filling the view's table of calls with functions
 * that forward to the composite API. Agent and guild facts come from a replaceable set of client
 * callbacks, and item facts from the composites' services. Each composite shown is handed out as a
 * small heap object, which the view gives back through the release call. Installing also wraps the
 * view's services, so that pending composites are updated before each render and everything is
 * released when the map's modules unload.
 */
#include "yv/composite/view/cpsview.h"

#include "base/rtl/handle.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsbase.h"
#include "yv/composite/cpstex.h"
#include "yv/composite/view/cpsview_internal.h"
#include "yv/pref/prapi.h"

// The view's handle of a composite keeps the scale it was made with: the
// composite itself does not store it.
struct AvCompositeTag {
  // Owned by the tag: the release call closes it and then deletes the tag.
  HComposite composite;
  float scale;
};

namespace {

constexpr uint32_t PREF_FLAG_COMPOSITE_FULL_STYLE = 82;

CompositeViewClients DefaultClients() {
  CompositeViewClients c = {};
  c.agentRecord = [](uint32_t, uint32_t *) { return false; };
  c.agentEquipModel = [](uint32_t, uint32_t) { return 0u; };
  c.agentEquipDye = [](uint32_t, uint32_t) { return 0u; };
  c.guildCape = [](uint32_t) { return (const uint32_t *)nullptr; };
  return c;
}

CompositeViewClients s_clients = DefaultClients();

// Takes over both handles. The model is closed even when no composite was made, and a null
// composite gives a null view handle.
HAvComposite Wrap(HComposite composite, HModel model, float scale) {
  // The views take their own handles of the model.
  HandleCloseSafe(model);
  if (!composite)
    return nullptr;
  return new AvCompositeTag{composite, scale};
}

HAvComposite CreatePlayer(uint32_t flags, uint32_t style, uint32_t appearance) {
  const float origin[3] = {0, 0, 0};
  HModel model = nullptr;
  float scale = 1.0f;
  HComposite composite = CompositeCreatePlayer(flags, style, appearance, origin, &model, &scale);
  return Wrap(composite, model, scale);
}

bool IsPlayer(HAvComposite h) {
  // Needs a non-null handle. The cast gives null for a composite of another class, such as a
  // monster shape, which is how the player-only calls below filter.
  return dynamic_cast<CICompositePlayer *>(CompositeFromHandle(h->composite)) != nullptr;
}

// Clears the output first, and never asks the item service about item 0.
bool ItemData(uint32_t item, CompositeItemData *data) {
  *data = CompositeItemData{};
  return item && CompositeGetServices().itemGetData(item, data);
}

// The service table that was in place before installing. Non-null also means that the hooks are
// installed.
const AvApiServices *s_previousServices = nullptr;
// Static because the view is handed the addresses of both tables and goes on using them after the
// install call returns.
AvApiServices s_services;
AvCompositeApi s_api;

}  // namespace

// Returns a copy of the old callbacks, so a caller can put them back later. A null member is
// replaced by its default, so a caller may supply only some of them.
CompositeViewClients CompositeViewSetClients(const CompositeViewClients &clients) {
  CompositeViewClients previous = s_clients;
  CompositeViewClients d = DefaultClients();
  s_clients.agentRecord = clients.agentRecord ? clients.agentRecord : d.agentRecord;
  s_clients.agentEquipModel = clients.agentEquipModel ? clients.agentEquipModel : d.agentEquipModel;
  s_clients.agentEquipDye = clients.agentEquipDye ? clients.agentEquipDye : d.agentEquipDye;
  s_clients.guildCape = clients.guildCape ? clients.guildCape : d.guildCape;
  return previous;
}

// Starts from the view's default table, so any call not set here keeps its default. The functions
// look up s_clients when they run, so a change of clients takes effect without building the table
// again.
AvCompositeApi CompositeViewApi() {
  AvCompositeApi a = AvCompositeDefaultApi();
  a.createPlayerFromRecord = [](uint32_t agent, uint32_t flags, uint32_t style) -> HAvComposite {
    uint32_t record = 0;
    if (!s_clients.agentRecord(agent, &record))
      return nullptr;
    return CreatePlayer(flags, style, record);
  };
  // Takes the appearance from CompositeViewPlayerAppearance and passes flags 0, where the call
  // above uses the agent's record and the caller's flags.
  a.createPlayer = [](uint32_t agent, uint32_t style) -> HAvComposite {
    uint32_t appearance = 0;
    if (!CompositeViewPlayerAppearance(agent, &appearance))
      return nullptr;
    return CreatePlayer(0, style, appearance);
  };
  a.createMonster = [](uint32_t agent, uint32_t classId, const float position[3]) {
    HModel model = nullptr;
    float scale = 1.0f;
    HComposite composite = CompositeCreateMonster(agent, classId, position, &model, &scale);
    return Wrap(composite, model, scale);
  };
  a.hasRecord = [](uint32_t agent) {
    uint32_t record;
    return s_clients.agentRecord(agent, &record);
  };
  a.fullStylePreferred = [] { return PrefGetFlag(PREF_FLAG_COMPOSITE_FULL_STYLE) != 0; };
  a.release = [](HAvComposite h) {
    if (!h)
      return;
    // Closed before the delete, since the handle is stored in the object being deleted.
    HandleClose(h->composite);
    delete h;
  };
  a.setControlledPlayer = [](HAvComposite h) {
    // A null or non-player handle clears the controlled player; it does not leave the previous one
    // in place.
    CompositeSetControlledPlayer(h && IsPlayer(h) ? h->composite : nullptr);
  };
  // This call and those below that take a view handle read through it directly, so it must not be
  // null.
  a.getModel = [](HAvComposite h) { return CompositeGetModel(h->composite); };
  a.getScale = [](HAvComposite h) { return h->scale; };

  a.setSlotItem = [](HAvComposite h, uint32_t slot, uint32_t item, uint32_t dye) {
    CompositeSetSlotItem(h->composite, slot, item, dye);
  };
  a.getSlotItem = [](HAvComposite h, uint32_t slot) {
    return CompositeGetSlotItem(h->composite, slot);
  };
  a.getSlotDye = [](HAvComposite h, uint32_t slot) {
    return CompositeGetSlotDye(h->composite, slot);
  };
  a.getSlotModel = [](HAvComposite h, uint32_t slot) {
    return CompositeGetSlotModel(h->composite, slot);
  };
  a.getSlotFlags = [](HAvComposite h, uint32_t slot) {
    return CompositeGetSlotClassFlags(h->composite, slot);
  };
  a.agentEquipModel = [](uint32_t agent, uint32_t slot) {
    return s_clients.agentEquipModel(agent, slot);
  };
  a.agentEquipDye = [](uint32_t agent, uint32_t slot) {
    return s_clients.agentEquipDye(agent, slot);
  };
  a.setPlayerItem = [](HAvComposite h, uint32_t model, uint32_t dye, uint32_t colour) {
    // Model 0 is ignored and does not clear the current item.
    if (model && IsPlayer(h))
      CompositeSetPlayerItem(h->composite, model, dye, colour);
  };

  // Emblems belong to player composites only; a transformed player's
  // monster shape has none.
  a.clearEmblem = [](HAvComposite h) {
    if (IsPlayer(h))
      CompositeClearEmblem(h->composite);
  };
  // A guild without a cape record shows the team colour alone.
  a.setEmblem = [](HAvComposite h, uint32_t guild, uint32_t colour) {
    if (!IsPlayer(h))
      return;
    const uint32_t *cape = s_clients.guildCape(guild);
    CompositeTabard tabard;
    if (cape)
      tabard = CompositeTabardFromCape(cape);
    // With a cape, the tabard is passed along with the colour. Without one, colour 3 gives a null
    // tabard and 3, and colour 0 leaves the present emblem untouched.
    if (cape || colour)
      CompositeSetEmblem(h->composite, cape ? &tabard : nullptr, colour);
  };
  a.guildHasCape = [](uint32_t guild) { return s_clients.guildCape(guild) != nullptr; };
  a.setTeamColor = [](HAvComposite h, uint32_t colour) {
    // Colour 0 means no change, so it cannot be used to remove a team colour.
    if (colour && IsPlayer(h))
      CompositeSetTeamColor(h->composite, colour);
  };

  // The item client answers through the composites' item seam.
  a.itemKnown = [](uint32_t item) {
    CompositeItemData data;
    return ItemData(item, &data);
  };
  a.itemType = [](uint32_t item) {
    CompositeItemData data;
    // An unknown item, or item 0, reports the "none" type.
    return ItemData(item, &data) ? (uint32_t)data.type : (uint32_t)AV_ITEM_TYPE_NONE;
  };
  // The model of a composite item (on the ground, in flight); the server
  // may name any item here, and only composite ones have such a model.
  a.itemModel = [](uint32_t item) -> HModel {
    CompositeItemData data;
    // The flags mean something only once the lookup has succeeded, so that is tested first.
    if (!ItemData(item, &data) || !(data.flags & ITEM_FLAG_COMPOSITE))
      return nullptr;
    const float origin[3] = {0, 0, 0};
    return CompositeGetItemModel(item, origin);
  };
  return a;
}

// Both directions can be repeated. A second install renews the composite table but leaves the
// hooks alone, and removing without a prior install only clears the composite table.
void CompositeViewInstall(bool install) {
  if (!install) {
    if (s_previousServices) {
      AvApiSetServices(s_previousServices);
      // Cleared so that a later install wraps the services again.
      s_previousServices = nullptr;
    }
    AvSetCompositeApi(nullptr);
    return;
  }
  s_api = CompositeViewApi();
  AvSetCompositeApi(&s_api);
  // Wrapping twice would save our own table as the previous one, and renderBefore would then call
  // itself without end.
  if (s_previousServices)
    return;
  // Copies the services now in use, so that all but the two replaced below go on working
  // unchanged.
  s_services = AvApiServ();
  // Composites waiting for their parts are rebuilt before anything else
  // of the frame is drawn.
  s_services.renderBefore = [](float elapsed, ModelRenderList *list) {
    CompositeUpdatePending();
    s_previousServices->renderBefore(elapsed, list);
  };
  // The controlled player's composite and the texture caches go with the
  // map.
  s_services.modulesUnload = [] {
    // The wrapped unload runs first, and the composites are released only after it has finished.
    s_previousServices->modulesUnload();
    CompositeReleaseAll();
  };
  // The hooks use s_previousServices without testing it, so it is stored in the same step that
  // puts them in place.
  s_previousServices = AvApiSetServices(&s_services);
}

// Returns a duplicated handle that the caller must close, so it does not depend on the view
// keeping its own. Null when the agent has no character view or the view shows no composite.
HComposite CompositeViewAgentComposite(uint32_t agent) {
  const CCharView *view = AvFindCharView(agent);
  HAvComposite shown = view ? view->Composite() : nullptr;
  return shown && shown->composite ? HandleDuplicate(shown->composite) : nullptr;
}
