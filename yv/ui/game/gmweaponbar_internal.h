// Inside the weapon-set bar: the rules of its layout, fading, key labels
// and cycling, reached by the tests without frames.
#pragma once

#include <cstdint>

// The bar's grid: 1, 2 or 4 columns, whichever fits the bar's shape best;
// neighbouring slots overlap by a quarter cell.
struct GmWeaponBarGrid {
  uint32_t columns, rows;
  float cell;
};
GmWeaponBarGrid GmWeaponBarLayout(float width, float height);
// The size the bar asks for in the given room.
void GmWeaponBarMeasure(float width, float height, float size[2]);
// Slot index's lower-left corner in a bar of the given height.
void GmWeaponBarSlotOrigin(const GmWeaponBarGrid &grid, float height, uint32_t index,
                           float origin[2]);

// A slot's alpha at scale s: transparent at the rest scale 0.75, opaque at 1.
uint32_t GmWeaponBarAlpha(float scale);
// The label sheet's cell of a key code (24: none).
uint32_t GmWeaponBarKeyCell(uint32_t code);
// The next enabled set from start (forward or back), start itself when no
// other is enabled.
uint32_t GmWeaponBarNextSet(uint32_t start, bool forward, uint32_t enabledMask);
