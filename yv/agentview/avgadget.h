// Gadget views: interactive world objects (chests, doors, levers, siege
// devices) with their open, close and launch animations, party colours
// and the projectiles they fire.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "yv/agentview/agentview.h"

enum : uint32_t {
  GADGET_SEQ_IDLE = 0x36F05E31,
  GADGET_SEQ_OPEN = 0x35E6AE29,
  GADGET_SEQ_LAUNCH = 0x6EBF21C4,
  GADGET_BODY_POINT = 0x884E,
  GADGET_FLAG_OPEN = 0x8000,
  GADGET_FLAG_UNSELECTABLE = 0x20000,
  GADGET_STATE_SELECTABLE = 0x6,
  GADGET_TRIGGER_OPENED = 0,
  GADGET_TRIGGER_ARRIVAL = 14,
  GADGET_TRIGGER_LAUNCH = 15,
};

// What the gadget client reports of a gadget.
struct AvGadgetRecord {
  uint32_t modelFile;  // archive file id
  uint32_t state;
  uint8_t scale;       // percent
  uint32_t index;      // in the gadget client's table
};

class CGadgetView : public CAgentView {
public:
  CGadgetView(uint32_t agent, const AvGadgetRecord &record);
  ~CGadgetView() override;

  void GetSelectArt(uint32_t reason, uint32_t out[2]) override;
  void GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary) override;
  void Shutdown() override;
  uint32_t Render(uint32_t culled, float elapsed, ModelRenderList *list) override;
  uint32_t Filter(uint32_t mask, float *priority) override;
  void OnTrigger(IAgentView::CTrigger *trigger) override;

  void Open(uint32_t playFlags);
  void Close(uint32_t playFlags);
  void Launch();
  // point = {x, y, plane}
  void FireProjectile(const float point[3], float flightTime, uint32_t effectId,
                      uint32_t target);
  void WaitArrival(uint32_t value, uint32_t key);
  void SetTeamColor(uint32_t colorIndex);
  void SetPartyColor(uint32_t partyId);
  void SetUnselectable(bool on);
  uint32_t GetGadgetIndex() const { return m_gadgetIndex; }
  uint32_t PendingActions() const;

private:
  IAgentView::CTrigger *PendingTrigger(uint32_t type);
  IAgentView::CTrigger *AddTrigger(uint32_t type, float delay, uint32_t value);

  TList<IAgentView::ActionChar> m_actions;  // over queueLink
  uint32_t m_gadgetIndex;
  uint32_t m_gadgetState;
  AvTriggerList m_triggers;  // over m_ownerLink
};

// The agent-view API's gadget calls; op as AvApiServices::gadgetCall. The
// fire call's first word carries the flight time's float bits.
uint32_t AvGadgetCall(CAgentView *gadget, uint32_t op, const float *point, uint32_t a,
                      uint32_t b, uint32_t c);
CAgentView *AvGadgetCreateView(uint32_t agent, void *record);

struct AvGadgetServices {
  const char16_t *(*name)(uint32_t agent);
  // The team colour of the party's team; false when the party has none.
  bool (*partyColor)(uint32_t partyId, uint32_t *colorIndex);
};

const AvGadgetServices &AvGadgetServ();
// Null restores the defaults; returns the previous table.
const AvGadgetServices *AvGadgetSetServices(const AvGadgetServices *services);
