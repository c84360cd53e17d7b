// What the gold units share: the coin images and the small helpers of
// their children.
#pragma once

#include <cstdint>

#include "engine/frame/frimglist.h"

// The coin sheet cut in two, made on first use; the caller keeps no
// reference. Released with the classes.
HFrameImageList GmGoldCoins();
void GmGoldCoinsRelease();

// Tooltips of the coins: platinum 766, gold 765.
void GmGoldSetCoinTip(uint32_t frame, uint32_t image);

// Numbers as the fields show them.
const char16_t *GmGoldNumberText(uint32_t value);

// "%u" of value into out (at least 11 characters).
void GmGoldFormat(uint32_t value, char16_t *out);

// The word a notification's a points at, 0 without one.
uint32_t GmGoldWord(const void *a, uint32_t index);
