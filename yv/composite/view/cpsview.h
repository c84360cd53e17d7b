// The character views' composites: the table of calls through which the
// agent views reach the player and monster composites, and its
// installation at start-up. It sits above both so that neither includes
// the other. Main thread only.
#pragma once

#include <cstdint>

#include "yv/agentview/avcomposite.h"
#include "yv/composite/cpsapi.h"

// What the character client keeps of an agent's display: a composite
// record (an appearance word), the model and dye of its five visible
// equipment slots. The character client installs these once it keeps such
// records; until then no agent has one.
struct CompositeViewClients {
  bool (*agentRecord)(uint32_t agent, uint32_t *record);
  uint32_t (*agentEquipModel)(uint32_t agent, uint32_t slot);
  uint32_t (*agentEquipDye)(uint32_t agent, uint32_t slot);
  // The guild client's seven cape words of a guild, null without a cape.
  const uint32_t *(*guildCape)(uint32_t guildId);
};
// Null entries take the defaults; returns the previous procs.
CompositeViewClients CompositeViewSetClients(const CompositeViewClients &clients);

// The table that makes composites for the views. The item and guild
// entries keep the agent view's defaults except what the composites' own
// item seam answers.
AvCompositeApi CompositeViewApi();
// Installs that table and the per-frame rebuild of pending composites
// before the views are drawn; false takes both out again.
void CompositeViewInstall(bool install);

// A new handle of the composite the world shows for an agent (a hero, a pet,
// a monster); null when the agent has no view or its view no composite.
HComposite CompositeViewAgentComposite(uint32_t agent);
