// Zones: the model records that layers share by name.
#include <span>

#include "base/rtl/str.h"
#include "engine/map/zones/zones_internal.h"

ZoneGroundcover *ZnGroundcoverFind(Zones *zones, const char16_t *name) {
  for (ZoneGroundcover *record : std::span(zones->m_groundcover.Ptr(), zones->m_groundcover.Count())) {
    if (!StrCmpI(record->name, name))
      return record;
  }
  return nullptr;
}

void ZnGroundcoverClear(Zones *zones) {
  for (uint32_t i = 0; i < zones->m_groundcover.Count(); ++i) {
    MemFree(zones->m_groundcover[i]->name);
    delete zones->m_groundcover[i];
  }
  zones->m_groundcover.SetCount(0);
}

void ZnGroundcoverRegister(Zones *zones, const char16_t *const *names, const uint8_t *sizeCodes,
                           uint32_t count) {
  ZnGroundcoverClear(zones);
  for (uint32_t i = 0; i < count; ++i) {
    if (ZnGroundcoverFind(zones, names[i]))
      continue;
    uint32_t code = sizeCodes[i] & 0xF;
    ZoneGroundcover *record = new ZoneGroundcover{};
    record->name = StrDup(names[i]);
    record->index = zones->m_groundcover.Count() + 1;
    record->width = 8u << ((code + 1) >> 1);
    record->height = 8u << (code >> 1);
    zones->m_groundcover.Add(record);
  }
}
