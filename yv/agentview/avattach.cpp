// What a character looks like beyond its base model: its composite body,
// the items in its hands and the weapon class they imply, transformations,
// team tints and glows, models linked to its attach points and the effect
// models started at it.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avmodel.h"

using IAgentView::CTrigger;
using IAgentView::LinkObject;

namespace {

constexpr uint32_t POINT_MAIN_HAND = 0x5F19EA9B;
constexpr uint32_t POINT_OFF_HAND = 0x0932B878;
constexpr uint32_t POINT_OFF_HAND_2 = 0x002AE38F;
constexpr uint32_t POINT_MARKER = 0x9A20;
constexpr uint32_t POINT_DEFAULT = 0x8EBF;
// An attach id, not a point: a model carrying it is created twice and linked to both hands in
// StartPendingModel.
constexpr uint32_t ATTACH_TWO_HANDED = 0x1D0CF4FE;
constexpr uint32_t PREVIEW_SEQUENCE = 0x8985FC38;
// Bit 15, just below the weapon effect bits. When both are set the weapon effect wins, because
// ShowAlternateWeapon returns at once.
constexpr uint32_t STATUS_ALT_WEAPON = 0x8000;
constexpr uint32_t STATUS_WEAPON_EFFECT = 0x7FFF0000;  // bits 16..30
constexpr uint32_t LINK_ALL = 3;  // the link flags every linked model uses
// Turns a bound radius into a model scale: radius 14 gives 1.0, radius 28 gives 2.0.
constexpr float GHOST_RADIUS_SCALE = 0.071428575f;  // 1/14

// Null until a table is set. Read it through C(), which puts the default table in its place.
const AvCompositeApi *s_composite;

// Link kinds that hold two models, one for each hand. A kind whose attach point depends on the
// loop index in Attach has to be listed here, or its second model is never made.
bool TwoModels(uint32_t kind) {
  return kind == 4 || kind == 5 || kind == 7;
}

// Pending effect models: records whose file is still loading.
struct PendingGhost {
  // An agent id and not a pointer, because the agent may be gone by the time the file has loaded.
  // It is looked up again when the model starts.
  uint32_t owner;
  float duration;
  uint32_t fileId;
  // Null while the record waits in s_pending; filled with a heap copy just before the start. In a
  // record that starts at once it is the caller's own string.
  const char16_t *fileName;
  uint32_t flags;  // 0x1 link, 0x2 scale by radius, 0x4 follow, 0x8 at the point
  uint32_t sequenceId;
  uint32_t teamColor;
  uint32_t ghostFlags;
  uint32_t createFlags;
  float point[3];
  uint32_t target;
};
// Owns its records. Removal moves the last entry into the gap, so the order is not kept.
TArray<PendingGhost *> s_pending;

// Shows one effect model whose file is ready. It is linked to the character model when the record
// asks for that and the model names an attach point; otherwise it becomes a free-standing ghost.
// The name must be set, and the record is neither changed nor freed.
void StartPendingModel(const PendingGhost &p) {
  ASSERT_MSG(p.fileName, "pending.filename");
  const AvModelApi &api = AvModel();
  CAgentView *owner = ManagerFindAgent(p.owner);
  // Bit 0x8 can come from either side: 0xA is 2 with 0x8 added, and StartEffectModel puts 8 into
  // createFlags for the controlled character.
  uint32_t create = p.createFlags | ((p.ghostFlags & 0x4) ? 0xA : 2);
  HModel model = api.create(p.fileName, p.point, create);
  if (!model)
    return;
  api.setRenderLayer(model, 2);
  bool beam = (api.getFileFlags(model) & 0x200) != 0;
  uint32_t header = api.getHeaderFlags(model);
  uint32_t attach = api.getAttachId(model);
  // Linking needs all of these together: the link flag, an attach id, a model that is not a beam,
  // and an owner that still exists and has a model. If one is missing, the effect falls back to a
  // ghost.
  if (!(p.flags & 0x1) || !attach || beam || !owner || !owner->GetModel()) {
    uint32_t ghostFlags = p.ghostFlags | 2;
    Ghost *ghost = (p.flags & 0x8)
                       ? GhostCreate(model, p.sequenceId, p.duration, p.point, ghostFlags)
                       : GhostCreateAtAgent(model, p.sequenceId, p.duration, p.owner, ghostFlags);
    ASSERT_MSG(ghost, "ghost");
    // A ghost placed at a fixed point never follows. One placed at the agent follows if the
    // record, the model's header or the ghost flags ask for it, or if it is a beam.
    if (!(p.flags & 0x8) &&
        ((p.flags & 0x4) || (header & 0x10) || (p.ghostFlags & 0x8) || beam))
      GhostFollowAgent(ghost, p.owner);
    // The target may have gone while the file was loading. For a beam the target is its far end;
    // other models turn towards it only if their header says so.
    if (p.target && AvApiServ().agentExists(p.target)) {
      if (beam)
        GhostBeamTo(ghost, p.target);
      else if (header & 0x20)
        GhostFaceAgent(ghost, p.target);
    }
    if (p.teamColor)
      GhostSetTeamColor(ghost, p.teamColor);
    // The size comes from the owner's bound, so without an owner the model keeps its own scale.
    if ((p.flags & 0x2) && owner)
      GhostSetScale(ghost, owner->GetBound(1).radius * GHOST_RADIUS_SCALE);
    api.close(model);
    return;
  }
  HModel character = owner->GetModel();
  if (attach == ATTACH_TWO_HANDED) {
    // The model made above goes to the off hand and this second one to the main hand. If the
    // second can't be created, the off hand still gets its model.
    HModel second = api.create(p.fileName, p.point, create);
    if (second) {
      api.setRenderLayer(second, 2);
      api.link(character, POINT_MAIN_HAND, second, LINK_ALL);
      api.close(second);
    }
    api.link(character, POINT_OFF_HAND, model, LINK_ALL);
  } else {
    api.link(character, attach, model, LINK_ALL);
  }
  // Ends this function's own hold on the handle; the ghost path above does the same before it
  // returns.
  api.close(model);
}

// For heap records only, whose name is null or a Copy16 result. A record that borrows its caller's
// string, like the local one in StartEffectModel, must not come here.
void FreePending(PendingGhost *p) {
  delete[] p->fileName;
  delete p;
}

char16_t *Copy16(const char16_t *s) {
  size_t n = 0;
  while (s[n])
    ++n;
  // One extra unit for the terminator, which the copy includes: a name of 2 characters takes 3
  // units, or 6 bytes. The caller frees it with delete[].
  char16_t *out = new char16_t[n + 1];
  memcpy(out, s, (n + 1) * sizeof(char16_t));
  return out;
}

}  // namespace

//============================================================================
// The table of calls
//============================================================================

namespace {

// Fills every call with a harmless stand-by, so users of the table needn't test single entries.
// The table starts zeroed, so an entry added to AvCompositeApi without a line here would be a null
// pointer and crash when called.
AvCompositeApi MakeDefaultCompositeApi() {
  AvCompositeApi a = {};
  a.createPlayerFromRecord = [](uint32_t, uint32_t, uint32_t) -> HAvComposite { return nullptr; };
  a.createPlayer = [](uint32_t, uint32_t) -> HAvComposite { return nullptr; };
  a.createMonster = [](uint32_t, uint32_t, const float *) -> HAvComposite { return nullptr; };
  a.hasRecord = [](uint32_t) { return false; };
  a.fullStylePreferred = [] { return false; };
  a.release = [](HAvComposite) {};
  a.setControlledPlayer = [](HAvComposite) {};
  a.getModel = [](HAvComposite) -> HModel { return nullptr; };
  // The scale is 1 and not 0 because ApplyScale reports anything outside 0.05 to 20.
  a.getScale = [](HAvComposite) { return 1.0f; };
  a.setSlotItem = [](HAvComposite, uint32_t, uint32_t, uint32_t) {};
  a.getSlotItem = [](HAvComposite, uint32_t) { return 0u; };
  a.getSlotDye = [](HAvComposite, uint32_t) { return 0u; };
  a.getSlotModel = [](HAvComposite, uint32_t) -> HModel { return nullptr; };
  a.getSlotFlags = [](HAvComposite, uint32_t) { return 0u; };
  a.agentEquipModel = [](uint32_t, uint32_t) { return 0u; };
  a.agentEquipDye = [](uint32_t, uint32_t) { return 0u; };
  a.setPlayerItem = [](HAvComposite, uint32_t, uint32_t, uint32_t) {};
  a.itemModelFile = [](uint32_t) -> const char16_t * { return nullptr; };
  a.clearEmblem = [](HAvComposite) {};
  a.setEmblem = [](HAvComposite, uint32_t, uint32_t) {};
  a.setTeamColor = [](HAvComposite, uint32_t) {};
  a.itemKnown = [](uint32_t) { return false; };
  a.itemType = [](uint32_t) { return (uint32_t)AV_ITEM_TYPE_NONE; };
  a.itemTest = [](uint32_t) { return false; };
  a.itemImpactKind = [](uint32_t) { return 0u; };
  a.itemModel = [](uint32_t) -> HModel { return nullptr; };
  a.guildHasCape = [](uint32_t) { return false; };
  a.propFile = [](uint32_t, uint32_t) -> const char16_t * { return nullptr; };
  a.weaponEffectFile = [](char) -> const char16_t * { return nullptr; };
  a.alternateWeaponFile = [](uint32_t) -> const char16_t * { return nullptr; };
  a.markerFile = []() -> const char16_t * { return nullptr; };
  a.missionType = [] { return 0u; };
  a.teamColorRgba = [](uint32_t) { return 0u; };
  a.glowColor = [](uint32_t) { return 0u; };
  // With an id of 0 StartEffectModel skips the wait for the file and starts the model directly.
  a.archiveFileId = [](const char16_t *) { return 0u; };
  a.archiveFileName = [](uint32_t) -> const char16_t * { return nullptr; };
  return a;
}

const AvCompositeApi DEFAULT_COMPOSITE_API = MakeDefaultCompositeApi();

const AvCompositeApi &C() {
  return s_composite ? *s_composite : DEFAULT_COMPOSITE_API;
}

}  // namespace

const AvCompositeApi &AvComposite() {
  return C();
}

const AvCompositeApi &AvCompositeDefaultApi() {
  return DEFAULT_COMPOSITE_API;
}

// The result is never null: if no table was set, it is the default one, and passing it back later
// restores the same behaviour. Null selects the default table. Only the pointer is kept, so the
// table must outlive its use.
const AvCompositeApi *AvSetCompositeApi(const AvCompositeApi *api) {
  const AvCompositeApi *prev = &C();
  s_composite = api;
  return prev;
}

//============================================================================
// Links
//============================================================================

void CCharView::Attach(uint32_t kind, uint32_t key, const char16_t *file, float scale,
                       uint32_t flags) {
  // Links hang on the current model, so without one there is nothing to attach to. A missing file
  // is accepted quietly, which lets callers pass a lookup result straight in.
  if ((m_viewFlags & CHAR_VIEW_DEAD) || !file || !m_model)
    return;
  const AvModelApi &api = AvModel();
  // Without flag 0x2, a file that is not loaded yet means no link at all; nothing waits and tries
  // again.
  if (!(flags & 0x2) && !api.preload(file))
    return;
  // Flag 0x1 makes a repeated call harmless: a live link with the same kind and key is kept. A
  // fading one doesn't count, so a new link can start while the old one dies away.
  if (flags & 0x1)
    for (uint32_t i = 0; i < m_linkList.Count(); ++i) {
      const LinkObject *l = m_linkList[i];
      if (l->kind == kind && l->key == key && !l->fading)
        return;
    }
  // A character scale other than 1 replaces the scale passed in rather than multiplying it: 1.0
  // passed to a character at 1.5 gives 1.5.
  if (m_scale != 1.0f)
    scale = m_scale;
  LinkObject *link = new LinkObject{kind, key, false, nullptr, nullptr};
  const float origin[3] = {0, 0, 0};
  uint32_t models = TwoModels(kind) ? 2 : 1;
  for (uint32_t i = 0; i < models; ++i) {
    HModel model = api.create(file, origin, 2);
    // A model that can't be created leaves its pointer null. The link is still added, and FreeLink
    // and RemainingEffectTime skip null models.
    if (!model)
      continue;
    if (scale != 0 && scale != 1.0f)
      api.setScale(model, scale);
    api.setRenderLayer(model, 2);
    uint32_t point;
    switch (kind) {
      case CHAR_LINK_ARROW:
      case CHAR_LINK_MAIN_HAND:
        point = POINT_MAIN_HAND;
        break;
      case CHAR_LINK_AURA:
      case CHAR_LINK_STATUS_AURA:
        // Auras name their own point in the model file. An id of 0 ends up at the default point
        // below.
        point = api.getAttachId(model);
        break;
      case CHAR_LINK_MARKER:
        point = POINT_MARKER;
        break;
      case CHAR_LINK_OFF_HAND:
        point = POINT_OFF_HAND;
        break;
      case CHAR_LINK_OFF_HAND_2:
        point = POINT_OFF_HAND_2;
        break;
      case 4:
      case CHAR_LINK_EMOTE_PROP:
      case CHAR_LINK_ALT_WEAPON:
        // The first model goes to the off hand, the second to the main hand.
        point = i == 0 ? POINT_OFF_HAND : POINT_MAIN_HAND;
        break;
      default:
        point = POINT_DEFAULT;
        break;
    }
    // A point the character model lacks falls back to the default one.
    const AvAnimData *data = m_animData;
    // With no animation data, or with an empty point list, there is nothing to check against and
    // any nonzero point is used as it is.
    bool known = point != 0;
    if (known && data && data->actionPointIds.Count()) {
      known = false;
      for (uint32_t j = 0; j < data->actionPointIds.Count(); ++j)
        if (data->actionPointIds[j] == point) {
          known = true;
          break;
        }
    }
    if (!known)
      point = POINT_DEFAULT;
    api.link(m_model, point, model, 0);
    (i == 0 ? link->model1 : link->model2) = model;
  }
  // The model handles stay open and belong to the link from here on; FreeLink closes them.
  m_linkList.Add(link);
}

// Ends a link for good, in whatever state it is. The pointer is invalid afterwards, and because
// the last link moves into the freed place, a loop over m_linkList must look at the same index
// again.
void CCharView::FreeLink(LinkObject *link) {
  const AvModelApi &api = AvModel();
  for (HModel model : {link->model1, link->model2}) {
    if (!model)
      continue;
    if (m_model)
      api.unlink(m_model, 0, model);
    api.close(model);
  }
  // A fading link has a trigger that points at it. It has to be cancelled before the delete, or it
  // would later fire with a dangling pointer. One is enough, since a link already fading is never
  // given a second.
  for (CTrigger *t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
    if (t->m_type == CHAR_TRIGGER_LINK_FADED && t->m_object == link && !t->m_fired) {
      TriggerCancel(t);
      break;
    }
  for (uint32_t i = 0; i < m_linkList.Count(); ++i)
    if (m_linkList[i] == link) {
      // With four links, freeing index 1 moves the link at index 3 there and leaves three.
      m_linkList[i] = m_linkList[m_linkList.Count() - 1];
      m_linkList.SetCount(m_linkList.Count() - 1);
      break;
    }
  delete link;
}

namespace {

// The longer time of the two models, so neither is cut off. A result of 0 tells the caller to free
// the link at once.
float RemainingEffectTime(const LinkObject *link) {
  float t = 0;
  for (HModel model : {link->model1, link->model2})
    if (model)
      t = std::fmax(t, AvModel().getEffectTime(model, 1));
  return t;
}

}  // namespace

// Takes off the live links with this kind and key. One with effect time left is marked as fading
// and stays in the list until its trigger is due; the others are freed now. Callers can't assume
// the list has become shorter.
void CCharView::Detach(uint32_t kind, uint32_t key) {
  for (uint32_t i = 0; i < m_linkList.Count();) {
    LinkObject *link = m_linkList[i];
    if (link->kind != kind || link->key != key || link->fading) {
      ++i;
      continue;
    }
    float t = RemainingEffectTime(link);
    if (t == 0) {
      // No step forward here: another link now stands at index i, or the list has ended.
      FreeLink(link);
      continue;
    }
    link->fading = true;
    AddTrigger(t, CHAR_TRIGGER_LINK_FADED, 0, link);
    ++i;
  }
}

// Spares the links of one kind and takes off the rest. The kind is compared literally, so
// CHAR_LINK_ANY is no wildcard here as it is in LinkCount: callers pass it to spare nothing.
void CCharView::DetachAllExcept(bool immediate, uint32_t kind) {
  for (uint32_t i = 0; i < m_linkList.Count();) {
    LinkObject *link = m_linkList[i];
    if (link->kind == kind) {
      ++i;
      continue;
    }
    // The immediate form also frees links that are already fading. Composite changes need this,
    // because the model those links hang on is about to be replaced.
    if (immediate) {
      FreeLink(link);
      continue;
    }
    // A link already fading keeps the trigger it has; a second one would outlive the link, as
    // FreeLink cancels just one.
    if (!link->fading) {
      float t = RemainingEffectTime(link);
      if (t == 0) {
        FreeLink(link);
        continue;
      }
      link->fading = true;
      AddTrigger(t, CHAR_TRIGGER_LINK_FADED, 0, link);
    }
    ++i;
  }
}

// Fading links are counted as well, since they are still in the list.
uint32_t CCharView::LinkCount(uint32_t kind) const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < m_linkList.Count(); ++i)
    if (kind == CHAR_LINK_ANY || m_linkList[i]->kind == kind)
      ++n;
  return n;
}

//============================================================================
// Effect models at the character
//============================================================================

void CCharView::StartEffectAt(uint32_t fileId, const char16_t *file, uint32_t target) {
  // A given file name wins, and the id is looked up only without one. If the lookup fails too,
  // StartEffectModel receives null and does nothing.
  if (!file && fileId)
    file = C().archiveFileName(fileId);
  StartEffectModel(file, 1, 0, nullptr, target);
}

void CCharView::StartEffectModel(const char16_t *file, uint32_t flagsWord, uint32_t ghostFlags,
                                 const float point[3], uint32_t target) {
  if (!file)
    return;
  // Zeroed first, so duration, sequence and team colour stay 0 for effects started this way.
  PendingGhost p = {};
  p.owner = m_agent;
  p.fileId = C().archiveFileId(file);
  p.fileName = file;
  p.flags = flagsWord;
  p.ghostFlags = ghostFlags;
  p.createFlags = (m_viewFlags & CHAR_VIEW_CONTROLLED) ? 8 : 0;
  // Without a point the character's position at this moment is used, even if the file takes a
  // while to load.
  memcpy(p.point, point ? point : m_position, sizeof(p.point));
  p.target = target;
  if (p.fileId && !AvModel().preload(file)) {
    // Kept by id: the name may not outlive the caller.
    PendingGhost *wait = new PendingGhost(p);
    // The string belongs to the caller. Clearing it also keeps FreePending from deleting it if the
    // record is dropped before its file arrives.
    wait->fileName = nullptr;
    s_pending.Add(wait);
    return;
  }
  StartPendingModel(p);
}

void AvCharEffectsPoll() {
  const AvCompositeApi &c = C();
  for (uint32_t i = 0; i < s_pending.Count();) {
    PendingGhost *p = s_pending[i];
    ASSERT_MSG(p->fileId, "curr->fileId");
    const char16_t *name = c.archiveFileName(p->fileId);
    // A record whose name can't be found or whose file isn't ready stays in the list and is tried
    // again at the next poll.
    if (!name || !AvModel().preload(name)) {
      ++i;
      continue;
    }
    // The last record fills the gap and i stays put, so that record is checked in the same pass.
    // Effects may therefore start in another order than they were asked for.
    s_pending[i] = s_pending[s_pending.Count() - 1];
    s_pending.SetCount(s_pending.Count() - 1);
    // A copy, because FreePending deletes the name together with the record.
    p->fileName = Copy16(name);
    StartPendingModel(*p);
    FreePending(p);
  }
}

void AvCharEffectsFreeAll() {
  for (uint32_t i = 0; i < s_pending.Count(); ++i)
    FreePending(s_pending[i]);
  s_pending.Clear();
}

uint32_t AvCharEffectsPending() {
  return s_pending.Count();
}

void CCharView::PlaySound(const char16_t *file, uint32_t flags) {
  const AvCharServices &cs = AvCharServ();
  // A voice sound that is still playing is not cut short; the new one is dropped.
  if (m_voiceSound && cs.soundIsPlaying(m_voiceSound))
    return;
  // The caller has no say over these two bits: 0x40 is always cleared, and 0x2000 is added for
  // characters with a player.
  flags &= ~0x40u;
  if (m_playerId)
    flags |= 0x2000;
  HHandle sound = AvApiServ().soundPlay3d(file, flags, m_position);
  // A sound that fails to start leaves the previous handle in place; it is closed only once there
  // is a successor.
  if (!sound)
    return;
  cs.soundClose(m_voiceSound);
  m_voiceSound = sound;
  // The lip sync gets a duplicate, as m_voiceSound keeps the original and closes it on its own
  // schedule.
  if (flags & 0x10000)
    StartLipSync(AvApiServ().soundDuplicate(sound));
}

//============================================================================
// Weapons
//============================================================================

namespace {

// One row per main hand item type. A type without a row gets weapon class 0 and sound 0.
struct WeaponRow {
  uint32_t type, weaponClass, sound;
};
// Sound kind 0xFF: the item's own impact kind.
const WeaponRow WEAPONS[] = {
    {2, 2, 2},  {5, 4, 1},  {6, 6, 0},  {15, 3, 3}, {22, 7, 0xFF}, {26, 8, 0xFF},
    {27, 2, 7}, {28, 5, 0}, {42, 5, 0}, {32, 9, 4}, {35, 10, 5},   {36, 11, 6},
};

}  // namespace

// Records what is in the hands and derives the weapon class from it; 0 means an empty hand. It
// doesn't change the models shown, which is the work of SetHandSlot.
void CCharView::SetWeaponClass(uint32_t mainItem, uint32_t offItem) {
  const AvCompositeApi &c = C();
  uint32_t mainType = mainItem ? c.itemType(mainItem) : AV_ITEM_TYPE_NONE;
  uint32_t offType = offItem ? c.itemType(offItem) : AV_ITEM_TYPE_NONE;
  uint32_t cls = 0, sound = 0;
  for (const WeaponRow &row : WEAPONS)
    if (row.type == mainType) {
      cls = row.weaponClass;
      sound = row.sound == 0xFF ? c.itemImpactKind(mainItem) : row.sound;
      // Type 6 is class 6 by the table, but items that pass itemTest count as class 3. The sound
      // is not affected.
      if (mainType == 6 && c.itemTest(mainItem))
        cls = 3;
      break;
    }
  // An off hand item of type 24 overrides the table: main type 2 then gives class 1 instead of 2,
  // with sound still 2. Main types 22 and 36 keep their classes 7 and 11.
  if (offType == 24 && mainType != 22 && mainType != 36)
    cls = 1;
  m_mainItem = mainItem;
  m_offItem = offItem;
  m_mainType = mainType;
  m_offType = offType;
  m_weaponSound = sound;
  // The items are stored even when the class stays the same. The animation restarts only on a
  // class change, and only from animation 2 or 3, so others are not interrupted. The new class is
  // stored before the restart.
  if (cls != m_weaponClass) {
    m_weaponClass = (uint8_t)cls;
    if (m_animation == 2 || m_animation == 3)
      PlayIdleOrMove();
  }
}

// Changes the models only: item 0 empties the slot, and the recorded items and types stay as they
// are. That lets an effect model replace a weapon and the real item be put back later from
// m_mainItem.
void CCharView::SetHandSlot(uint32_t slot, uint32_t item, bool onTransform) {
  const AvCompositeApi &c = C();
  if (m_composite)
    c.setSlotItem(m_composite, slot, item, 0);
  if (onTransform && m_transformComposite)
    c.setSlotItem(m_transformComposite, slot, item, 0);
}

void CCharView::ShowItemsPlainly() {
  SetHandSlot(0, m_mainItem, true);
  SetHandSlot(1, m_offItem, true);
  // Works the class out again from the real items, which undoes a class that an effect had forced.
  SetWeaponClass(m_mainItem, m_offItem);
}

void CCharView::ShowWeaponEffect() {
  for (uint32_t kind : {CHAR_LINK_ALT_WEAPON, CHAR_LINK_OFF_HAND, CHAR_LINK_MAIN_HAND,
                        CHAR_LINK_OFF_HAND_2})
    for (uint32_t i = 0; i < m_linkList.Count(); ++i)
      if (m_linkList[i]->kind == kind) {
        // Detach may free the link and reorder the list, so the inner loop has to stop right after
        // it.
        Detach(kind, m_linkList[i]->key);
        break;
      }
  uint32_t status = m_dataVisible.status;
  // Bits 16 to 23 pick the effect and bits 24 to 30 the off hand part. Status 0x01020000 gives
  // kind 2 and offBits 1: kind 2 chooses main 'B', off hand 'C' and class 1, then offBits 1
  // replaces 'C' with 'F' on the normal off hand link.
  uint32_t kind = (status >> 16) & 0xFF;
  uint32_t offBits = (status >> 24) & 0x7F;
  // With empty hands only kind 5 has something to show. Returning here leaves the hand slots
  // untouched, which is why Unequip empties them itself.
  if (!m_mainItem && !m_offItem && kind != 5)
    return;
  if (m_mainType == 6 || !(status & STATUS_WEAPON_EFFECT)) {
    ShowItemsPlainly();
    return;
  }
  const AvCompositeApi &c = C();
  char mainModel = 0, offModel = 0;
  uint32_t offKind = CHAR_LINK_OFF_HAND;
  // Stays at -1 when no effect forces a class, and the one derived from the items is kept.
  int32_t cls = -1;
  switch (kind) {
    case 1:
      mainModel = 'A';
      cls = 11;
      break;
    case 2:
      mainModel = 'B';
      cls = 1;
      offModel = 'C';
      offKind = CHAR_LINK_OFF_HAND_2;
      break;
    case 3:
      if (m_mainType != 2 && m_mainType != 27)
        return;
      mainModel = 'D';
      cls = 1;
      break;
    case 4:
      mainModel = 'D';
      cls = 9;
      offModel = 'E';
      break;
    case 5:
      mainModel = 'D';
      cls = 2;
      break;
    default:
      break;
  }
  if (offBits == 1) {
    offModel = 'F';
    offKind = CHAR_LINK_OFF_HAND;
  } else if (offBits == 2 && m_mainType == 2) {
    cls = 9;
    offModel = 'G';
    offKind = CHAR_LINK_OFF_HAND;
  }
  // Each hand shows either the effect model or the real item: the slot is emptied before the
  // effect is attached, and filled again when there is none.
  if (mainModel) {
    SetHandSlot(0, 0, true);
    Attach(CHAR_LINK_MAIN_HAND, 0, c.weaponEffectFile(mainModel), 1.0f, 3);
  } else {
    SetHandSlot(0, m_mainItem, true);
  }
  if (offModel) {
    SetHandSlot(1, 0, true);
    Attach(offKind, 0, c.weaponEffectFile(offModel), 1.0f, 3);
  } else {
    SetHandSlot(1, m_offItem, true);
  }
  // Only the class is forced. m_mainType and m_offType still describe the real items, so
  // SetWeaponClass can restore the proper class later.
  if (cls >= 0 && (uint32_t)cls != m_weaponClass) {
    m_weaponClass = (uint8_t)cls;
    if (m_animation == 2 || m_animation == 3)
      PlayIdleOrMove();
  }
}

void CCharView::ShowAlternateWeapon() {
  uint32_t status = m_dataVisible.status;
  // This has to come before the links are removed: they would be the ones ShowWeaponEffect has
  // just attached, as Transform and EndTransform call the two in a row.
  if (status & STATUS_WEAPON_EFFECT)
    return;
  for (uint32_t kind : {CHAR_LINK_ALT_WEAPON, CHAR_LINK_OFF_HAND, CHAR_LINK_MAIN_HAND,
                        CHAR_LINK_OFF_HAND_2})
    for (uint32_t i = 0; i < m_linkList.Count(); ++i)
      if (m_linkList[i]->kind == kind) {
        Detach(kind, m_linkList[i]->key);
        break;
      }
  if (!m_mainItem)
    return;
  // Type 6 has no alternate form, so its real item is shown whatever the status says.
  if (m_mainType == 6 || !(status & STATUS_ALT_WEAPON)) {
    SetHandSlot(0, m_mainItem, true);
    return;
  }
  uint32_t kind;
  // Picks the link kind, and with it the hand or hands, by main item type: type 2 uses the main
  // hand, type 5 the off hand. Types not listed return with the real item left in place.
  switch (m_mainType) {
    case 2:
    case 22:
    case 26:
    case 27:
    case 36:
      kind = CHAR_LINK_MAIN_HAND;
      break;
    case 5:
    case 15:
    case 35:
      kind = CHAR_LINK_OFF_HAND;
      break;
    case 32:
      kind = CHAR_LINK_ALT_WEAPON;
      break;
    default:
      return;
  }
  SetHandSlot(0, 0, true);
  Attach(kind, 0, C().alternateWeaponFile(m_mainType), 1.0f, 3);
}

void CCharView::Equip(uint32_t slot, uint32_t item) {
  if (!C().itemKnown(item)) {
    AvSeqCharLog(NameText(), 2, u"(AgentId=%d) equipped unreported item #%d", (int)m_agent,
                 (int)item);
    return;
  }
  if (slot <= 1) {
    // Must come first, because the two functions below read the recorded items and types. The
    // other hand's item is passed again unchanged.
    SetWeaponClass(slot == 0 ? item : m_mainItem, slot == 1 ? item : m_offItem);
    if (m_dataVisible.status & STATUS_WEAPON_EFFECT) {
      ShowWeaponEffect();
      return;
    }
    // Reached only without a weapon effect, which takes precedence. The alternate weapon concerns
    // the main hand alone, so off hand items go on to the plain path.
    if (slot == 0 && (m_dataVisible.status & STATUS_ALT_WEAPON)) {
      ShowAlternateWeapon();
      return;
    }
  }
  // Hand items are put on the transformation's composite too; other slots go to the character's
  // own composite only.
  SetHandSlot(slot, item, slot <= 1);
}

void CCharView::Unequip(uint32_t slot) {
  if ((slot == 0 && m_mainType != AV_ITEM_TYPE_NONE) ||
      (slot == 1 && m_offType != AV_ITEM_TYPE_NONE)) {
    SetWeaponClass(slot == 0 ? 0 : m_mainItem, slot == 1 ? 0 : m_offItem);
    if (m_dataVisible.status & STATUS_WEAPON_EFFECT) {
      ShowWeaponEffect();
      // ShowWeaponEffect returns early when both hands are empty, so the removed item would stay
      // visible without these two calls.
      if (!m_mainItem)
        SetHandSlot(0, 0, true);
      if (!m_offItem)
        SetHandSlot(1, 0, true);
      return;
    }
    if (slot == 0 && (m_dataVisible.status & STATUS_ALT_WEAPON)) {
      ShowAlternateWeapon();
      // ShowAlternateWeapon returns without touching the slot when there is no main item, so it is
      // emptied here.
      if (!m_mainItem)
        SetHandSlot(0, 0, true);
      return;
    }
  }
  SetHandSlot(slot, 0, slot <= 1);
}

//============================================================================
// Composites
//============================================================================

// The view keeps its own reference to the composite's model.
void CCharView::ShowCompositeModel(HAvComposite composite) {
  HModel model = C().getModel(composite);
  AttachModel(model);
  if (model)
    AvModel().close(model);
}

// The scale comes from the class data: a broken one is reported and the
// view keeps its size rather than ending the program.
void CCharView::ApplyScale(HAvComposite composite) {
  float scale = C().getScale(composite);
  // Both limits are exclusive, and because the accepted range is negated as a whole, NaN is
  // reported as well.
  if (!(scale > 0.05f && scale < 20.0f)) {
    AvSeqCharLog(NameText(), 2, u"(AgentId=%d) composite scale %g out of range", (int)m_agent,
                 (double)scale);
    return;
  }
  SetScale(scale, true);
}

// Makes the character's own composite anew and puts it in place of the old one. While a
// transformation is on, its model stays on screen and only the composite behind it changes. Hand
// items are not carried over; RefreshAppearance does that around this call.
void CCharView::RebuildComposite() {
  const AvCompositeApi &c = C();
  const AvCharServices &cs = AvCharServ();
  bool own = (m_viewFlags & CHAR_VIEW_OWN) != 0;
  // The conditional applies to the whole chain of ors: style 0 if any of the three holds,
  // otherwise 1.
  uint32_t style = own || cs.mapKind() == 1 || c.fullStylePreferred() ? 0 : 1;
  HAvComposite composite;
  bool record = c.hasRecord(m_agent);
  if (record)
    composite = c.createPlayerFromRecord(m_agent, own ? 2 : 0, style);
  else if (m_playerId)
    composite = c.createPlayer(m_agent, style);
  else
    composite = c.createMonster(m_agent, m_classId, m_position);
  // No composite (no data for it yet): the view keeps what it shows.
  if (!composite)
    return;
  // Links go while m_model is still the old model, because FreeLink unlinks them from it. The old
  // composite is released only now that the new one is known to exist.
  DetachAllExcept(true, CHAR_LINK_ANY);
  if (m_animData) {
    ReleaseAnimationData(m_animData);
    m_animData = nullptr;
  }
  if (m_composite)
    c.release(m_composite);
  m_composite = composite;
  if (!m_transformClassId)
    ShowCompositeModel(composite);
  if (record) {
    const AvModelApi &api = AvModel();
    for (uint32_t slot = 0; slot < 5; ++slot) {
      uint32_t value = c.agentEquipModel(m_agent, slot);
      if (!value)
        continue;
      // The low half is the model and the high half the colour: 0x00050123 means model 0x123 with
      // colour 5, and 0x00000123 has no colour and gets 43.
      uint32_t model = value & 0xFFFF, colour = value >> 16;
      if (!colour)
        colour = 43;
      const char16_t *file = c.itemModelFile(model);
      if (slot == 2 && m_model && file) {
        // A piece ready at once goes straight onto the character model.
        HModel piece = api.create(file, m_position, 2);
        if (piece && api.isLoaded(piece)) {
          api.link(m_model, api.getAttachId(piece), piece, 0);
          api.close(piece);
          // Already worn through the link, so it must not be given to the composite as well. A
          // piece that isn't loaded yet is closed and takes the setPlayerItem path.
          continue;
        }
        if (piece)
          api.close(piece);
      }
      c.setPlayerItem(composite, model, c.agentEquipDye(m_agent, slot), colour);
    }
  }
  uint32_t mission = c.missionType();
  // The marker was removed with the other links above and has to be attached again, after the new
  // model is in place.
  if (m_playerId && (mission == 3 || mission == 19))
    Attach(CHAR_LINK_MARKER, 0, c.markerFile(), 1.0f, 3);
  if (own)
    c.setControlledPlayer(composite);
  ApplyScale(composite);
}

// Makes a composite for SwapInComposite to use later. The scale is checked now, so a class with a
// bad one never gets as far as the swap. On failure the shown composite and any prepared earlier
// are left alone.
bool CCharView::PrepareClassComposite(uint32_t classId) {
  const AvCompositeApi &c = C();
  HAvComposite composite = c.createMonster(m_agent, classId, m_position);
  if (!composite) {
    AvSeqCharLog(NameText(), 2, u"(AgentId=%d) no composite for class 0x%x", (int)m_agent,
                 classId);
    return false;
  }
  float scale = c.getScale(composite);
  if (!(scale > 0.05f && scale < 20.0f)) {
    AvSeqCharLog(NameText(), 2, u"(AgentId=%d) class 0x%x scale %g out of range, ignored",
                 (int)m_agent, classId, (double)scale);
    c.release(composite);
    return false;
  }
  // Only one composite is kept ready, so a second call replaces the first.
  if (m_preparedComposite)
    c.release(m_preparedComposite);
  m_preparedComposite = composite;
  return true;
}

void CCharView::SwapInComposite() {
  if (!m_preparedComposite) {
    RebuildComposite();
    return;
  }
  const AvCompositeApi &c = C();
  DetachAllExcept(true, CHAR_LINK_ANY);
  if (m_composite)
    c.release(m_composite);
  // Ownership moves with the pointer. Clearing the prepared one keeps it from being released twice
  // and makes the next swap without a preparation rebuild instead.
  m_composite = m_preparedComposite;
  m_preparedComposite = nullptr;
  if (!m_transformClassId)
    ShowCompositeModel(m_composite);
  ApplyScale(m_composite);
}

// Shows the character as another class while m_composite is kept for EndTransform. If no composite
// can be made, nothing has been touched yet and the current look stays. A transformation may
// replace an earlier one.
void CCharView::Transform(uint32_t classId) {
  const AvCompositeApi &c = C();
  HAvComposite composite = c.createMonster(m_agent, classId, m_position);
  if (!composite)
    return;
  m_transformClassId = classId;
  DetachAllExcept(true, CHAR_LINK_ANY);
  if (m_animDataOverride) {
    ReleaseAnimationData(m_animDataOverride);
    m_animDataOverride = nullptr;
  }
  if (m_transformComposite)
    c.release(m_transformComposite);
  // The flash effect sits on the model being replaced, so it is removed, and its flag cleared,
  // before SetModel.
  if (m_viewFlags & CHAR_VIEW_HIT_FLASH) {
    m_viewFlags &= ~CHAR_VIEW_HIT_FLASH;
    if (m_model)
      AvModel().removeEffect(m_model, 8);
  }
  m_transformComposite = composite;
  HModel model = c.getModel(composite);
  SetModel(model);
  m_animDataOverride = model ? GetAnimationData(model, true) : nullptr;
  if (model)
    AvModel().close(model);
  ApplyScale(composite);
  // The new composite starts without the hand items. They are set before the two Show calls below,
  // which may replace them with effect models.
  c.setSlotItem(composite, 0, m_mainItem, 0);
  c.setSlotItem(composite, 1, m_offItem, 0);
  uint32_t id;
  int32_t index;
  // Animation 15 is held without end if the new model has a sequence for it with this weapon
  // class; otherwise the character goes to idle or move.
  if (m_animDataOverride && FindAnimationSequence(m_animDataOverride, m_weaponClass, 15, &id,
                                                  &index))
    SetAnimation(15, id, index, std::numeric_limits<float>::infinity());
  else
    PlayIdleOrMove();
  ShowWeaponEffect();
  ShowAlternateWeapon();
}

void CCharView::EndTransform() {
  const AvCompositeApi &c = C();
  DetachAllExcept(true, CHAR_LINK_ANY);
  if (m_animDataOverride) {
    ReleaseAnimationData(m_animDataOverride);
    m_animDataOverride = nullptr;
  }
  if (m_transformComposite) {
    c.release(m_transformComposite);
    // Cleared so that SetHandSlot, called through the two Show functions below, no longer reaches
    // the released composite.
    m_transformComposite = nullptr;
  }
  if (m_composite) {
    HModel model = c.getModel(m_composite);
    SetModel(model);
    if (model)
      AvModel().close(model);
    uint32_t mission = c.missionType();
    if (m_playerId && (mission == 3 || mission == 19))
      Attach(CHAR_LINK_MARKER, 0, c.markerFile(), 1.0f, 3);
    ApplyScale(m_composite);
  }
  // Reset before the animation and the weapons are chosen again, so both are worked out for the
  // untransformed character.
  m_transformClassId = 0;
  PlayIdleOrMove();
  ShowWeaponEffect();
  ShowAlternateWeapon();
}

// Builds a composite separate from the one on screen and hands it to the caller, as the view keeps
// no reference to it. A transformed character is previewed in its transformed class; a player's
// preview copies items and dyes from the current composite. Both outputs are null if it can't be
// made.
void CCharView::MakePreviewModel(HAvComposite *composite, HModel *model) {
  const AvCompositeApi &c = C();
  HAvComposite made;
  if (m_transformClassId) {
    made = c.createMonster(m_agent, m_transformClassId, m_position);
  } else if (m_playerId) {
    made = c.createPlayer(m_agent, 0);
    if (made && m_composite)
      for (uint32_t slot = 0; slot < AV_COMPOSITE_SLOTS; ++slot)
        c.setSlotItem(made, slot, c.getSlotItem(m_composite, slot),
                      c.getSlotDye(m_composite, slot));
  } else {
    made = c.createMonster(m_agent, m_classId, m_position);
  }
  *composite = made;
  *model = made ? c.getModel(made) : nullptr;
  if (*model)
    AvModel().playSequence(*model, PREVIEW_SEQUENCE, 0);
}

void CCharView::RefreshAppearance() {
  const AvCompositeApi &c = C();
  uint32_t items[AV_COMPOSITE_SLOTS] = {}, dyes[AV_COMPOSITE_SLOTS] = {};
  if (m_composite)
    for (uint32_t slot = 0; slot < AV_COMPOSITE_SLOTS; ++slot) {
      // Read before RebuildComposite, which releases this composite.
      items[slot] = c.getSlotItem(m_composite, slot);
      dyes[slot] = c.getSlotDye(m_composite, slot);
    }
  RebuildComposite();
  if (m_composite)
    for (uint32_t slot = 0; slot < AV_COMPOSITE_SLOTS; ++slot) {
      // Slots that were empty are written back as 0, so what the rebuild put there is taken off
      // again.
      c.setSlotItem(m_composite, slot, items[slot], dyes[slot]);
      if (slot <= 1 && m_transformComposite)
        c.setSlotItem(m_transformComposite, slot, items[slot], dyes[slot]);
    }
  Tint();
  PlayAnimation(6);
}

//============================================================================
// Tints, glows, props
//============================================================================

void CCharView::Tint() {
  if (!IsAnimated())
    return;
  const AvCompositeApi &c = C();
  bool teams = (AvCharServ().missionFlags() & 0x40000) != 0;
  uint32_t teamColor = m_dataVisible.teamColor;
  bool on = !(m_viewFlags & CHAR_VIEW_TINT_OFF) || (teams && teamColor);
  uint32_t k = on ? teamColor : 0;
  if (m_playerId) {
    if (m_composite) {
      c.clearEmblem(m_composite);
      if (on) {
        uint32_t colour = teams ? k : 0;
        uint32_t guild = m_dataVisible.guildId;
        if (guild && c.guildHasCape(guild))
          c.setEmblem(m_composite, guild, colour);
        else if (colour)
          c.setTeamColor(m_composite, colour);
      }
    }
  } else if (teams && k && m_model) {
    if (!(m_viewFlags & CHAR_VIEW_TINTED)) {
      AvModel().addEffect(m_model, 10);
      m_viewFlags |= CHAR_VIEW_TINTED;
    }
    uint32_t rgba = c.teamColorRgba(k);
    const float value[4] = {(float)(rgba & 0xFF) / 255, (float)((rgba >> 8) & 0xFF) / 255,
                            (float)((rgba >> 16) & 0xFF) / 255, (float)(rgba >> 24) / 255};
    AvModel().setShaderParam(m_model, 0, value);
  } else if ((m_viewFlags & CHAR_VIEW_TINTED) && !(m_viewFlags & CHAR_VIEW_GLOW)) {
    if (m_model)
      AvModel().removeEffect(m_model, 10);
    m_viewFlags &= ~CHAR_VIEW_TINTED;
  }
  bool shown, nearOnly;
  AvTagState(m_flags, &shown, &nearOnly);
  if (shown)
    NotifyTagFlags(m_flags, m_flags, true);
}

void CCharView::Glow(uint32_t index) {
  if (!m_model)
    return;
  m_viewFlags |= CHAR_VIEW_TINTED | CHAR_VIEW_GLOW;
  uint32_t rgb = C().glowColor(index);
  AvModel().addEffect(m_model, 10);
  const float value[4] = {(float)(rgb & 0xFF) / 255, (float)((rgb >> 8) & 0xFF) / 255,
                          (float)((rgb >> 16) & 0xFF) / 255, 1.0f};
  AvModel().setShaderParam(m_model, 0, value);
}

void CCharView::SetTintSwitch(bool on) {
  bool isOn = !(m_viewFlags & CHAR_VIEW_TINT_OFF);
  if (on == isOn)
    return;
  m_viewFlags ^= CHAR_VIEW_TINT_OFF;
  Tint();
}

void CCharView::WeaponStreak(uint32_t streakClass, float seconds) {
  if (!(seconds > 0) || !IsAnimated())
    return;
  HModel weapon = m_composite ? C().getSlotModel(m_composite, 0) : nullptr;
  AvApiServ().streakCreate(weapon ? weapon : m_model, streakClass, seconds);
  if (weapon)
    AvModel().close(weapon);
}

void CCharView::AttachProp(uint32_t index) {
  uint32_t flags = AvCharServ().classFlags(m_classId);
  uint32_t variant = (flags & 0x40) ? 1 : (flags & 0x80) ? 2 : 0;
  for (uint32_t i = 0; i < m_linkList.Count();) {
    LinkObject *l = m_linkList[i];
    if (l->kind == CHAR_LINK_PROP && l->key != index && !l->fading) {
      uint32_t before = m_linkList.Count();
      Detach(CHAR_LINK_PROP, l->key);
      if (m_linkList.Count() != before)
        continue;
    }
    ++i;
  }
  Attach(CHAR_LINK_PROP, index, C().propFile(index, variant), 1.0f, 3);
  m_viewFlags |= CHAR_VIEW_PROP;
  ManagerRefreshNameFlags(this);
}

void CCharView::DetachProps() {
  for (uint32_t i = 0; i < m_linkList.Count();) {
    LinkObject *l = m_linkList[i];
    if (l->kind == CHAR_LINK_PROP && !l->fading) {
      uint32_t before = m_linkList.Count();
      Detach(CHAR_LINK_PROP, l->key);
      if (m_linkList.Count() != before)
        continue;
    }
    ++i;
  }
  m_viewFlags &= ~CHAR_VIEW_PROP;
  ManagerRefreshNameFlags(this);
}

uint32_t CCharView::ArmourSoundFlags(uint32_t slot) {
  uint32_t flags = m_playerId && m_composite ? C().getSlotFlags(m_composite, slot)
                   : m_model                 ? AvModel().getFileFlags(m_model)
                                             : 0;
  static const uint32_t BITS[][2] = {{0x1, 0x1},    {0x8, 0x40},   {0x10, 0x20},
                                     {0x80, 0x80},  {0x100, 0x100}, {0x400, 0x4},
                                     {0x800, 0x2},  {0x2000, 0x10}, {0x4000, 0x200}};
  uint32_t out = 0;
  for (const auto &b : BITS)
    if (flags & b[0])
      out |= b[1];
  return out ? out : 8;
}
