// Agent flags: one ghost per flag index.
#include "yv/agentview/avflag.h"

#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avcomposite.h"

namespace {

TArray<Ghost *> s_flagGhostArray;

void FlagGhostEnded(Ghost *ghost) {
  uint32_t index = 0, count = s_flagGhostArray.Count();
  while (index != count && s_flagGhostArray[index] != ghost)
    ++index;
  ASSERT_MSG(index != count, "index != count");
  s_flagGhostArray[index] = nullptr;
}

// The game view's own table of flag models: flag k is the archive's model
// file AV_FLAG_MODEL_FIRST + k, named through the composites' archive.
const char16_t *FlagModelFile(uint32_t flag) {
  return flag < AV_FLAGS ? AvComposite().archiveFileName(AV_FLAG_MODEL_FIRST + flag) : nullptr;
}

const AvFlagServices FLAG_DEFAULT_SERVICES = {FlagModelFile};
const AvFlagServices *s_flagServices = &FLAG_DEFAULT_SERVICES;

}  // namespace

const AvFlagServices &AvFlagServ() {
  return *s_flagServices;
}

const AvFlagServices *AvFlagSetServices(const AvFlagServices *services) {
  const AvFlagServices *old = s_flagServices;
  s_flagServices = services ? services : &FLAG_DEFAULT_SERVICES;
  return old;
}

const AvFlagServices *AvFlagDefaultServices() {
  return &FLAG_DEFAULT_SERVICES;
}

void FlagSet(uint32_t flag, const float point[3]) {
  ASSERT_MSG(flag < AV_FLAGS, "flag < AV_FLAGS");
  if (flag >= s_flagGhostArray.Count()) {
    uint32_t old = s_flagGhostArray.Count();
    s_flagGhostArray.SetCount(flag + 1);
    s_flagGhostArray.ZeroRange(old, flag + 1 - old);
  }
  FlagClear(flag);
  if (!ManagerIsUiShown())
    return;
  int32_t plane = (int32_t)point[2];
  float ground[3] = {point[0], point[1], AvServ().mapGetAltitude(point[0], point[1], plane)};
  // The model is data of the archive: a missing one shows no flag.
  const char16_t *file = AvFlagServ().modelFile(flag);
  Ghost *ghost = file ? GhostCreateFromFile(file, 0, std::numeric_limits<float>::infinity(),
                                            ground, GHOST_FLAG_LOAD_FILE)
                      : nullptr;
  if (!ghost) {
    LogMsg(2, u"FlagSet(%u): no flag model, none shown", flag);
    return;
  }
  ghost->destroyCallback = FlagGhostEnded;
  s_flagGhostArray[flag] = ghost;
}

void FlagClear(uint32_t flag) {
  if (flag >= s_flagGhostArray.Count() || !s_flagGhostArray[flag])
    return;
  Ghost *ghost = s_flagGhostArray[flag];
  s_flagGhostArray[flag] = nullptr;
  // Released by us: its end must not come looking for the slot.
  ghost->destroyCallback = nullptr;
  GhostDestroy(ghost);
}

Ghost *FlagGetGhost(uint32_t flag) {
  return flag < s_flagGhostArray.Count() ? s_flagGhostArray[flag] : nullptr;
}

void FlagShutdown() {
  s_flagGhostArray.Clear();
}
