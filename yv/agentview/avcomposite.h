// What the character view asks of the composite models (bodies assembled
// from appearance and equipment) and of the item and guild clients, through
// one table of calls. The defaults answer as a client without composites:
// no composite is ever made and the view keeps the model it was given.
//
// Threads: the UI and game thread only.
#pragma once

#include <cstdint>

#include "engine/model/model.h"

typedef struct AvCompositeTag *HAvComposite;

enum : uint32_t {
  AV_COMPOSITE_SLOTS = 9,
  AV_ITEM_TYPE_NONE = 46,
};

struct AvCompositeApi {
  // Creation. The player forms take the agent (its composite record or its
  // appearance) with composite flags and style (0 full, 1 half texture
  // resolution); the monster form the agent's class id at a position. Null
  // when nothing could be made.
  HAvComposite (*createPlayerFromRecord)(uint32_t agent, uint32_t flags, uint32_t style);
  HAvComposite (*createPlayer)(uint32_t agent, uint32_t style);
  HAvComposite (*createMonster)(uint32_t agent, uint32_t classId, const float position[3]);
  bool (*hasRecord)(uint32_t agent);
  // The player's choice of full-resolution composites for other players.
  bool (*fullStylePreferred)();
  void (*release)(HAvComposite composite);
  void (*setControlledPlayer)(HAvComposite composite);
  // A new handle of the composite's model; its scale.
  HModel (*getModel)(HAvComposite composite);
  float (*getScale)(HAvComposite composite);

  // Slots: item id and dye (0 clears the slot).
  void (*setSlotItem)(HAvComposite composite, uint32_t slot, uint32_t item, uint32_t dye);
  uint32_t (*getSlotItem)(HAvComposite composite, uint32_t slot);
  uint32_t (*getSlotDye)(HAvComposite composite, uint32_t slot);
  // A new handle of the model showing the slot, or null.
  HModel (*getSlotModel)(HAvComposite composite, uint32_t slot);
  uint32_t (*getSlotFlags)(HAvComposite composite, uint32_t slot);
  // The five visible equipment slots of an agent as the character client
  // reports them: low 16 bits the item model, high 16 bits the colour
  // (the dye material); and the slot's dye value.
  uint32_t (*agentEquipModel)(uint32_t agent, uint32_t slot);
  uint32_t (*agentEquipDye)(uint32_t agent, uint32_t slot);
  // A composite id worn with its dye value and dye material.
  void (*setPlayerItem)(HAvComposite composite, uint32_t model, uint32_t dye, uint32_t colour);
  const char16_t *(*itemModelFile)(uint32_t model);

  // Emblems and team colours of player composites.
  void (*clearEmblem)(HAvComposite composite);
  void (*setEmblem)(HAvComposite composite, uint32_t guildId, uint32_t colour);
  void (*setTeamColor)(HAvComposite composite, uint32_t colour);

  // Item client: whether the item is known, its type byte (AV_ITEM_TYPE_NONE
  // when absent), the type-6 test, its colour's impact kind.
  bool (*itemKnown)(uint32_t item);
  uint32_t (*itemType)(uint32_t item);
  bool (*itemTest)(uint32_t item);
  uint32_t (*itemImpactKind)(uint32_t item);
  HModel (*itemModel)(uint32_t item);
  // Guild client: whether the guild has a cape.
  bool (*guildHasCape)(uint32_t guildId);

  // Data of the archive: files of props (by class flags 0, 0x40, 0x80),
  // weapon effect models 'A'..'G', alternate weapons by main-hand type,
  // the marker of special maps; null for none.
  const char16_t *(*propFile)(uint32_t prop, uint32_t variant);
  const char16_t *(*weaponEffectFile)(char model);
  const char16_t *(*alternateWeaponFile)(uint32_t type);
  const char16_t *(*markerFile)();
  // The map's mission type and team colour RGBA; glow colours.
  uint32_t (*missionType)();
  uint32_t (*teamColorRgba)(uint32_t colorId);
  uint32_t (*glowColor)(uint32_t index);
  // An archive file's id (0 for a plain file name) and the name of an id.
  uint32_t (*archiveFileId)(const char16_t *file);
  const char16_t *(*archiveFileName)(uint32_t fileId);
};

const AvCompositeApi &AvComposite();
const AvCompositeApi &AvCompositeDefaultApi();
// Null restores the defaults; returns the previous table.
const AvCompositeApi *AvSetCompositeApi(const AvCompositeApi *api);
