// What the composites ask of the item, character, mission and map clients.
// Those clients install their procs at start-up; until then (and in tests)
// the defaults answer that nothing is known. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"

enum : uint32_t {
  ITEM_EQUIP_SLOTS = 9,
  ITEM_FLAG_COMPOSITE = 0x4,
};

// An item's data record.
struct CompositeItemData {
  uint32_t fileId;    // the item's model file, or its composite id
  uint8_t type;       // decides the link of a linked item
  uint8_t material;   // dye material
  uint16_t dyeValue;
  uint32_t value;
  uint32_t flags;
};

// A monster class record.
enum : uint32_t {
  MONSTER_CLASS_COMPOSITE = 0x4,  // enumerate the character's composite ids
  MONSTER_CLASS_OUTPOST_SOUNDS = 0x8000,
};
struct CompositeMonsterClass {
  uint32_t flags;
  uint32_t modelFileId;
  uint32_t textureFileId;  // skin texture, 0 for none
};

struct CompositeServices {
  // False when the item is unknown.
  bool (*itemGetData)(uint32_t itemId, CompositeItemData *data);
  // A value of the mission configuration.
  uint32_t (*missionConfig)(const char *name, uint32_t defaultValue);
  // A new handle of the current map's environment cube, or null.
  HGrTextureCube (*mapEnvironmentCube)();
  bool (*mapIsOutpost)();
  // The composite ids of a character, up to max of them into ids; returns
  // how many there are.
  uint32_t (*charEnumCompositeData)(uint32_t agentId, uint32_t *ids, uint32_t max);
  // Hue byte, two signed percentage bytes and a size byte.
  uint32_t (*charAgentFlags)(uint32_t agentId);
  bool (*monsterClass)(uint32_t classValue, CompositeMonsterClass *record);
};

// Null entries take the defaults; returns the previous procs.
CompositeServices CompositeSetServices(const CompositeServices &services);
const CompositeServices &CompositeGetServices();
