/*
 * Keeps one table of callbacks through which the composite code asks about items, characters,
 * missions and the map. Complete puts a stub in each null entry before a table is stored, both at
 * start-up and on replacement, so callers can use an entry without testing it for null.
 */
#include "yv/composite/cpsservices.h"

namespace {

bool NoItem(uint32_t, CompositeItemData *) {
  return false;
}
uint32_t DefaultConfig(const char *, uint32_t defaultValue) {
  return defaultValue;
}
HGrTextureCube NoCube() {
  return nullptr;
}
bool NotOutpost() {
  return false;
}
uint32_t NoCompositeData(uint32_t, uint32_t *, uint32_t) {
  return 0;
}
uint32_t NoFlags(uint32_t) {
  return 0;
}
bool NoClass(uint32_t, CompositeMonsterClass *) {
  return false;
}

CompositeServices Complete(CompositeServices s) {
  if (!s.itemGetData)
    s.itemGetData = NoItem;
  if (!s.missionConfig)
    s.missionConfig = DefaultConfig;
  if (!s.mapEnvironmentCube)
    s.mapEnvironmentCube = NoCube;
  if (!s.mapIsOutpost)
    s.mapIsOutpost = NotOutpost;
  if (!s.charEnumCompositeData)
    s.charEnumCompositeData = NoCompositeData;
  if (!s.charAgentFlags)
    s.charAgentFlags = NoFlags;
  if (!s.monsterClass)
    s.monsterClass = NoClass;
  return s;
}

CompositeServices s_services = Complete({});

}  // namespace

CompositeServices CompositeSetServices(const CompositeServices &services) {
  CompositeServices previous = s_services;
  s_services = Complete(services);
  // The table handed back was completed earlier, so passing it in again restores the previous
  // callbacks, stubs included.
  return previous;
}

const CompositeServices &CompositeGetServices() {
  return s_services;
}
