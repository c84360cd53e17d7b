// Item views and the loot and pick-up lists around them.
#include "yv/agentview/avitem.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avcomposite.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avutil.h"

namespace {

// Passed to every model this module creates from a file: the item itself, its marker and its drop
// effect.
constexpr uint32_t ITEM_CREATE_FLAGS = 2;
constexpr uint32_t ITEM_NAME_STYLE_OTHER = 254;
constexpr uint32_t ITEM_NAME_STYLE = 255;
constexpr uint32_t ITEM_OTHER_COLOUR = 0xFF808080;

struct ItemPair {
  uint32_t item;
  uint32_t other;  // the source or the picker
};

// Work waiting for a later event. The loot lists hold items until ItemShowLoot names their source,
// hidden holds agents whose view has yet to be constructed, and pickUps holds items until
// ItemPickUpMoment or the view's destruction.
struct ItemLists {
  TArray<ItemPair> chestLoot;
  TArray<ItemPair> charLoot;
  TArray<uint32_t> hidden;
  TArray<ItemPair> pickUps;
};

ItemLists s_items;

// Answers once per entry: the match is removed, so a later view with the same agent id starts
// shown unless it is reported again.
bool ItemTakeHidden(uint32_t agent) {
  for (uint32_t i = 0; i < s_items.hidden.Count(); ++i)
    if (s_items.hidden[i] == agent) {
      s_items.hidden.DeleteOrdered(i);
      return true;
    }
  return false;
}

void ItemShowLootFrom(TArray<ItemPair> *list, uint32_t source) {
  for (uint32_t i = 0; i < list->Count();) {
    if ((*list)[i].other != source) {
      ++i;
      continue;
    }
    uint32_t item = (*list)[i].item;
    // The next entry moves into slot i, so i stays put here and advances only past entries of
    // other sources.
    list->DeleteOrdered(i);
    if (CItemView *view = static_cast<CItemView *>(ManagerFindItem(item)))
      view->ShowWithDrop();
  }
}

bool ItemAgentLive(uint32_t agent) {
  return agent && AvApiServ().agentExists(agent);
}

void ItemPlaySound(uint32_t item, bool pickUp, const float position[3]) {
  AvItemInfo info = {};
  // An unknown item asks for the sound of type 0; a null file name plays nothing.
  uint32_t type = AvItemServ().info(item, &info) ? info.type : 0;
  if (const char16_t *file = AvItemServ().sound(type, pickUp))
    AvApiServ().soundPlay3d(file, 0, position);
}

HModel ItemCreateModel(const char16_t *file, const float position[3]) {
  return file ? AvModel().create(file, position, ITEM_CREATE_FLAGS) : nullptr;
}

// In use until AvItemSetServices installs a table. With info returning false BuildModel gives up
// early, and Show, finding neither marker file nor sound, only refreshes the greyed flag.
const AvItemServices ITEM_DEFAULT_SERVICES = {
    [](uint32_t, AvItemInfo *) { return false; },
    [](HGrTexture, uint32_t) {},
    [](uint32_t, uint32_t) -> const char16_t * { return nullptr; },
    [](uint32_t) -> const char16_t * { return nullptr; },
    [](const char16_t *name, uint32_t) { return name; },
    [](uint32_t agent) { return ManagerFindChar(agent) != nullptr; },
    [](uint32_t, bool) -> const char16_t * { return nullptr; },
    []() -> const char16_t * { return nullptr; },
    []() -> const char16_t * { return nullptr; },
};
const AvItemServices *s_itemServices = &ITEM_DEFAULT_SERVICES;

}  // namespace

const AvItemServices &AvItemServ() {
  return *s_itemServices;
}

const AvItemServices *AvItemSetServices(const AvItemServices *services) {
  const AvItemServices *old = s_itemServices;
  s_itemServices = services ? services : &ITEM_DEFAULT_SERVICES;
  return old;
}

//============================================================================
// The view
//============================================================================

CItemView::CItemView(uint32_t agent, uint32_t itemId)
    : CAgentView(agent, AV_TYPE_ITEM), m_item(itemId) {
  BuildModel();
  // ItemDropped came first for this agent. Without the shown flag Render draws nothing, and the
  // marker and sound wait for ShowWithDrop.
  if (ItemTakeHidden(agent))
    return;
  SetFlag(ITEM_VIEW_SHOWN, true);
  Show();
}

CItemView::~CItemView() {
  // A view can go before its picker's moment, so its entry goes with it.
  for (uint32_t i = 0; i < s_items.pickUps.Count(); ++i)
    if (s_items.pickUps[i].item == m_agent) {
      s_items.pickUps.DeleteOrdered(i);
      break;
    }
  const AvModelApi &api = AvModel();
  if (m_dropEffect) {
    // RefreshModel can leave the view without a model, hence the test before unlinking.
    if (m_model)
      api.unlink(m_dropEffect, ITEM_DROP_ATTACH, m_model);
    api.close(m_dropEffect);
  }
  if (m_marker)
    api.close(m_marker);
}

// The model comes from the composite module or from the item's file, and only the latter is dyed
// here. For an unknown item or a failed creation m_model is not set, which the other methods have
// to allow for.
void CItemView::BuildModel() {
  const AvModelApi &api = AvModel();
  AvItemInfo info = {};
  if (!AvItemServ().info(m_item, &info)) {
    LogMsg(2, u"Item view %u: item %u unknown", m_agent, m_item);
    return;
  }
  HModel model = nullptr;
  if (info.composite) {
    model = AvComposite().itemModel(m_item);
  } else {
    model = ItemCreateModel(info.modelFile, m_position);
    if (model && info.dye) {
      if (HGrTexture texture = api.getBlitTexture(model, 1)) {
        AvItemServ().applyDye(texture, m_item);
        HandleClose(texture);
      }
    }
  }
  if (!model)
    return;
  SetModel(model);
  // The local handle has done its work once SetModel has run; the lines below use the view's
  // m_model.
  api.close(model);
  api.playSequence(m_model, ITEM_SEQ_IDLE, 3);
  // Zero height keeps the item level whatever its heading.
  const float forward[3] = {m_facing[0], m_facing[1], 0};
  api.setPositionFacing(m_model, m_position, forward);
}

bool CItemView::OwnedByOther() const {
  return ItemAgentLive(m_owner) && m_owner != ManagerGetControlledAgent();
}

// Greyed means unusable, or owned by an agent other than the controlled one. With no controlled
// view ManagerGetControlledAgent gives 0, so an owned item greys. The flag has to be renewed when
// either id changes, as SetOwner and AvItemRefresh do.
void CItemView::RefreshGreyed() {
  AvItemInfo info = {};
  bool valid = AvItemServ().info(m_item, &info);
  bool greyed = (valid && (info.flags & ITEM_FLAG_UNUSABLE)) ||
                (m_owner && m_owner != ManagerGetControlledAgent());
  SetFlag(ITEM_VIEW_GREYED, greyed);
}

// Last step of each way into view: straight from the constructor, from ShowWithDrop when no
// animation can play, or from OnTrigger after one. Callers set ITEM_VIEW_SHOWN themselves. The
// marker is made once, and an item the service does not know gets one too; the sound is asked for
// at each call.
void CItemView::Show() {
  AvItemInfo info = {};
  bool valid = AvItemServ().info(m_item, &info);
  if (!m_marker && !(valid && (info.flags & ITEM_FLAG_NO_MARKER)))
    m_marker = ItemCreateModel(AvItemServ().markerFile(), m_position);
  ItemPlaySound(m_item, false, m_position);
  RefreshGreyed();
}

// Plays the drop effect with the item's model linked to it and leaves Show to the trigger that
// marks its end, so marker and sound appear as the item lands.
void CItemView::ShowWithDrop() {
  SetFlag(ITEM_VIEW_SHOWN, true);
  const AvModelApi &api = AvModel();
  HModel effect = ItemCreateModel(AvItemServ().dropEffectFile(), m_position);
  uint32_t count = 0, first = 0;
  if (effect)
    api.findSequence(effect, 0, &count, &first);
  // Without a playable sequence or a model to carry there is no end to wait for, so the item is
  // shown at once.
  if (!count || !m_model) {
    if (effect)
      api.close(effect);
    Show();
    return;
  }
  if (m_dropEffect)
    api.close(m_dropEffect);
  // The view now holds the effect handle; OnTrigger or the destructor closes it.
  m_dropEffect = effect;
  api.link(m_dropEffect, ITEM_DROP_ATTACH, m_model, 0);
  AvModelSequenceInfo seq;
  api.getSequenceInfo(m_dropEffect, first, &seq);
  TriggerCreateForAgent(ITEM_TRIGGER_DROP_END, seq.duration, 0, nullptr, m_agent);
}

void CItemView::OnTrigger(IAgentView::CTrigger *trigger) {
  if (trigger->m_type != ITEM_TRIGGER_DROP_END || !m_dropEffect)
    return;
  const AvModelApi &api = AvModel();
  if (m_model)
    api.unlink(m_dropEffect, ITEM_DROP_ATTACH, m_model);
  api.close(m_dropEffect);
  // Cleared so that Render returns to the item's own model and the destructor does not close the
  // effect again.
  m_dropEffect = nullptr;
  Show();
}

void CItemView::SetOwner(uint32_t owner) {
  if (owner == m_owner)
    return;
  m_owner = owner;
  AvCharServ().selectRefreshAgent(m_agent);
  // A hidden item needs no greying yet, since Show does it later.
  if (m_flags & ITEM_VIEW_SHOWN)
    RefreshGreyed();
}

void CItemView::RefreshModel() {
  ReleaseModel();
  BuildModel();
}

// Reason 1 gets the full-strength green, any other the same green with 0x60 in the top byte.
void CItemView::GetSelectArt(uint32_t reason, uint32_t out[2]) {
  out[0] = reason == 1 ? 0xFF00FF00 : 0x6000FF00;
  out[1] = 1;
}

void CItemView::GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary) {
  const AvItemServices &sv = AvItemServ();
  AvItemInfo info;
  if (!sv.info(m_item, &info)) {
    *tag = AvTagInfo{};
    if (secondary)
      *secondary = AvTagInfo{};
    return;
  }
  bool other = OwnedByOther();
  uint32_t colour = other ? ITEM_OTHER_COLOUR : 0;
  *tag = AvTagInfo{sv.name(m_item, other ? ITEM_NAME_STYLE_OTHER : ITEM_NAME_STYLE), 1, colour,
                   colour, 0};
  if (!secondary)
    return;
  const char16_t *second = sv.displayName(m_item);
  // The owner is dropped here once its agent no longer exists, so the tag stops naming it.
  if (m_owner && !ItemAgentLive(m_owner))
    m_owner = 0;
  if (m_owner && sv.agentIsChar(m_owner))
    second = sv.ownerText(second, m_owner);
  *secondary = AvTagInfo{second, 0, 0, 0, 0};
}

void CItemView::Update(float elapsed) {
  if (!(m_flags & ITEM_VIEW_FROZEN))
    CAgentView::Update(elapsed);
}

// The cylinder is more generous than the bounds: radius 20 and height 10 give a radius of 30 and a
// span from 25 below m_position[2] up to it. The incoming distance is passed on to the ray test
// and is overwritten only on a hit.
uint32_t CItemView::HitTest(const float origin[3], const float direction[3], float *distance) {
  if (!m_opacity)
    return 0;
  const AvBound &b = m_bounds[1];
  float hit;
  if (!AvRayCylinder(origin, direction, m_position, 1.5f * b.radius,
                     m_position[2] - std::max(b.height, 25.0f), m_position[2], *distance, &hit))
    return 0;
  *distance = hit;
  return 1;
}

uint32_t CItemView::Render(uint32_t culled, float elapsed, ModelRenderList *list) {
  if (culled)
    return 0;
  if (ManagerTestFlag(AV_MANAGER_CINEMATIC)) {
    AvItemInfo info = {};
    AvItemServ().info(m_item, &info);
    // In a cinematic only these two types are drawn; an unknown item keeps type 0 and stays out.
    if (info.type != 6 && info.type != 21)
      return 0;
  }
  // The fade has to be brought up to date before m_opacity is read. A culled view returns earlier,
  // so its fade waits.
  UpdateFade();
  if (!(m_flags & ITEM_VIEW_SHOWN) || !m_opacity)
    return 0;
  const AvModelApi &api = AvModel();
  // The effect carries the linked model while it lasts, so just one of the two is submitted.
  if (HModel shown = m_dropEffect ? m_dropEffect : m_model)
    api.render(shown, elapsed, list, 0);
  if (m_marker)
    api.render(m_marker, elapsed, list, 0);
  SetFlag(AV_FLAG_ANIMATED, true);
  return 1;
}

// Items have no priority of their own, so distance alone ranks them in picking. A frozen item is
// already being taken and no longer answers to any mask.
uint32_t CItemView::Filter(uint32_t mask, float *priority) {
  if (priority)
    *priority = 0;
  if (!(mask & AV_TYPE_ITEM) || (m_flags & ITEM_VIEW_FROZEN))
    return 0;
  return !((mask & ITEM_MASK_OWN_ONLY) && OwnedByOther());
}

//============================================================================
// Lists
//============================================================================

void ItemDropped(uint32_t itemAgent, uint32_t sourceAgent) {
  CAgentView *source = ManagerFindAgent(sourceAgent);
  if (!source)
    return;
  // Read by the CItemView constructor, so this has to run before the item's view is created.
  s_items.hidden.Add(itemAgent);
  if (source->GetType() == AV_TYPE_CHAR)
    s_items.charLoot.Add(ItemPair{itemAgent, sourceAgent});
  else if (source->GetType() == AV_TYPE_GADGET)
    s_items.chestLoot.Add(ItemPair{itemAgent, sourceAgent});
}

void ItemShowLoot(uint32_t sourceAgent) {
  ItemShowLootFrom(&s_items.chestLoot, sourceAgent);
  ItemShowLootFrom(&s_items.charLoot, sourceAgent);
}

// Freezing stops Update and Filter, but the view stays drawn until ItemPickUpMoment removes it.
void ItemAddPickUp(CItemView *item, uint32_t picker) {
  s_items.pickUps.Add(ItemPair{item->GetAgent(), picker});
  item->SetFlag(ITEM_VIEW_FROZEN, true);
}

void ItemPickUpMoment(uint32_t picker) {
  for (uint32_t i = 0; i < s_items.pickUps.Count();) {
    ItemPair pair = s_items.pickUps[i];
    if (pair.other != picker) {
      ++i;
      continue;
    }
    // Removed before the view is, because the view's destructor searches the same list. The pair
    // was copied out for this reason.
    s_items.pickUps.DeleteOrdered(i);
    CItemView *view = static_cast<CItemView *>(ManagerFindItem(pair.item));
    if (!view)
      continue;
    // Only the controlled agent's own pick-ups are heard and announced.
    if (picker == ManagerGetControlledAgent()) {
      ItemPlaySound(view->GetItem(), true, view->GetPosition());
      AvServ().broadcast(UI_MSG_ITEM_PICKED_UP, (void *)(uintptr_t)view->GetItem());
    }
    view->SetFlag(ITEM_VIEW_FROZEN, false);
    ManagerRemoveView(view);
  }
}

// Left-over entries would match agents that get the same ids on the next map.
void ItemModuleShutdown() {
  s_items.chestLoot.Clear();
  s_items.charLoot.Clear();
  s_items.hidden.Clear();
  s_items.pickUps.Clear();
}

//============================================================================
// The API's calls
//============================================================================

CAgentView *AvItemCreateView(uint32_t agent, uint32_t itemId) {
  return new CItemView(agent, itemId);
}

uint32_t AvItemViewFlags(CAgentView *item) {
  return item->GetFlags();
}

void AvItemRefresh(CAgentView *item) {
  CItemView *view = static_cast<CItemView *>(item);
  if (view->GetFlags() & ITEM_VIEW_SHOWN)
    view->RefreshGreyed();
}

// Operands by op: 0 takes the owner in a, 3 the picker in a, 4 the item's agent in a and its
// source in b. Op 4 never touches the view, as that item's view does not exist yet. Only op 1
// returns a value of its own; the rest give 0.
uint32_t AvItemCall(CAgentView *item, uint32_t op, uint32_t a, uint32_t b) {
  CItemView *view = static_cast<CItemView *>(item);
  switch (op) {
    case 0:
      view->SetOwner(a);
      break;
    case 1:
      return view->GetItem();
    case 2:
      view->RefreshModel();
      break;
    case 3:
      ItemAddPickUp(view, a);
      break;
    case 4:
      ItemDropped(a, b);
      break;
    default:
      break;
  }
  return 0;
}
