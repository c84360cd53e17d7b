// Item views: items lying on the ground, with their drop animation,
// marker, owner and pick-up; and the lists that tie loot to the chest or
// character it comes from.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "yv/agentview/agentview.h"

enum : uint32_t {
  ITEM_SEQ_IDLE = 0x303E5306,
  ITEM_DROP_ATTACH = 0x8EBF,
  ITEM_VIEW_SHOWN = 0x8000,
  ITEM_VIEW_FROZEN = 0x10000,  // being picked up
  ITEM_VIEW_GREYED = 0x800,
  ITEM_TRIGGER_DROP_END = 20,
  ITEM_FLAG_UNUSABLE = 0x8,
  ITEM_FLAG_NO_MARKER = 0x2000,
  ITEM_MASK_OWN_ONLY = 0x1000000,
  UI_MSG_ITEM_PICKED_UP = 0x100000F4,  // plain item id
};

// What the item client knows of an item.
struct AvItemInfo {
  uint32_t flags;
  uint32_t type;
  bool composite;  // its model comes from the composite module
  const char16_t *modelFile;
  uint32_t dye;  // 0: its own colours
};

class CItemView : public CAgentView {
public:
  CItemView(uint32_t agent, uint32_t itemId);
  ~CItemView() override;

  void GetSelectArt(uint32_t reason, uint32_t out[2]) override;
  void GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary) override;
  void Update(float elapsed) override;
  uint32_t HitTest(const float origin[3], const float direction[3], float *distance) override;
  uint32_t Render(uint32_t culled, float elapsed, ModelRenderList *list) override;
  uint32_t Filter(uint32_t mask, float *priority) override;
  void OnTrigger(IAgentView::CTrigger *trigger) override;

  void SetOwner(uint32_t owner);
  void RefreshModel();
  void RefreshGreyed();
  void Show();
  void ShowWithDrop();
  uint32_t GetItem() const { return m_item; }
  uint32_t GetOwner() const { return m_owner; }

private:
  void BuildModel();
  bool OwnedByOther() const;

  uint32_t m_owner = 0;
  uint32_t m_item;
  HModel m_dropEffect = nullptr;
  HModel m_marker = nullptr;
};

// The item client reports an item dropped by a source before the item's
// agent appears: it waits hidden for its chest to open or its character
// to die.
void ItemDropped(uint32_t itemAgent, uint32_t sourceAgent);
// The source's loot is shown with the drop animation.
void ItemShowLoot(uint32_t sourceAgent);
void ItemAddPickUp(CItemView *item, uint32_t picker);
// The picker's pick-up animation reached its moment.
void ItemPickUpMoment(uint32_t picker);
// Map unload: the lists are emptied.
void ItemModuleShutdown();

// The agent-view API's item calls; op as AvApiServices::itemCall.
uint32_t AvItemCall(CAgentView *item, uint32_t op, uint32_t a, uint32_t b);
CAgentView *AvItemCreateView(uint32_t agent, uint32_t itemId);
uint32_t AvItemViewFlags(CAgentView *item);
void AvItemRefresh(CAgentView *item);

struct AvItemServices {
  // False when the item client does not know the item.
  bool (*info)(uint32_t item, AvItemInfo *out);
  // Recolours the texture by the item's dye (its dye value, flags and
  // material together say what the dye is).
  void (*applyDye)(HGrTexture texture, uint32_t item);
  const char16_t *(*name)(uint32_t item, uint32_t style);
  const char16_t *(*displayName)(uint32_t item);
  // The display name (or null) with the owning character's name.
  const char16_t *(*ownerText)(const char16_t *displayName, uint32_t owner);
  bool (*agentIsChar)(uint32_t agent);
  const char16_t *(*sound)(uint32_t type, bool pickUp);
  const char16_t *(*markerFile)();
  const char16_t *(*dropEffectFile)();
};

const AvItemServices &AvItemServ();
// Null restores the defaults; returns the previous table.
const AvItemServices *AvItemSetServices(const AvItemServices *services);
