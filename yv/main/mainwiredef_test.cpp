// Checks of what start-up installs whose headers clash with the wiring test's.
#include <gtest/gtest.h>

#include "base/os/exe/exetime.h"
#include "base/os/install/ininstall.h"
#include "base/os/oswindow.h"
#include "engine/map/map.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/charcli.h"
#include "yv/download/download.h"
#include "yv/ui/char/uichmodel.h"
#include "yv/ui/loading/ldframe.h"

void CheckAttribHostInstalled() {
  const CharCliAttribHost *host = CharCliAttribSetHost(nullptr);
  CharCliAttribSetHost(host);
  EXPECT_EQ(host->broadcast, CharCliBroadcast);
}

void CheckLoadingInstalled() {
  const LdServices *s = LdGetServices();
  EXPECT_EQ(s->dnCancelAll, DnCancelAll);
  EXPECT_EQ(s->dnTrackEnd, DnTrackStop);
  EXPECT_EQ(s->mapIsCreated, MapIsCreated);
}

// The installer's boxes belong to the current plain dialog window; preview
// composites are dressed by the shell's equipment routine.
void CheckOwnerAndEquipInstalled() {
  InstallOwnerProc owner = InstallSetOwnerProc(nullptr);
  InstallSetOwnerProc(owner);
  EXPECT_EQ(owner, OsWindowGetCurrent);
  UiCharModelEquipProc equip = UiCharModelSetEquipProc(nullptr);
  UiCharModelSetEquipProc(equip);
  EXPECT_EQ(equip, UiCharModelEquipSlot);
}
