// Territory tables: which territories share a region, and the district
// languages each territory offers. Territories run from 0 to 6 (the login
// client's territory).
#pragma once

#include <cstdint>

// False for a above 6. b of -2 stands for "any territory of the first
// region group".
bool GmTerritorySameRegion(uint32_t a, int32_t b);
// The language when the territory offers it, else 0.
uint32_t GmDistrictLanguageValid(uint32_t territory, uint32_t language);
const uint32_t *GmDistrictLanguageList(uint32_t territory, uint32_t *count);
