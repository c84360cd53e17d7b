/*
 * Turns a list of names into character offsets, so a name is found by index without walking the
 * list; the text is not copied and must outlive the pack.
 */
#include "engine/map/services/mspathpack.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"

void MsPathPackBuild(MsPathPack *pack, const char16_t *list) {
  ASSERT_MSG(!pack->m_charIndex.Count(), "!m_charIndex.Count()");
  pack->m_list = list;
  if (!list)
    return;
  // The empty name ends the walk: "a.dds", "b.dds" gives offsets 0 and 6.
  for (const char16_t *name = list; *name; name += StrLen(name) + 1)
    pack->m_charIndex.Add((uint32_t)(name - list));
}

uint32_t MsPathPackCount(const MsPathPack *pack) { return pack->m_charIndex.Count(); }

bool MsPathPackIsValid(const MsPathPack *pack, uint32_t index) {
  return index < pack->m_charIndex.Count();
}

const char16_t *MsPathPackGet(const MsPathPack *pack, uint32_t index) {
  ASSERT_MSG(MsPathPackIsValid(pack, index), "index < m_charIndex.Count()");
  return pack->m_list + pack->m_charIndex[index];
}
