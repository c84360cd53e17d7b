// Default checks of the wiring test whose headers clash with others there.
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

void CheckAttribHostDefault() {
  const CharCliAttribHost *installed = CharCliAttribSetHost(nullptr);
  const CharCliAttribHost *host = CharCliAttribSetHost(installed);
  EXPECT_EQ(host->broadcast, CharCliBroadcast);
}

void CheckLoadingDefault() {
  const LdServices *installed = LdGetServices();
  LdSetServices(nullptr);
  const LdServices *s = LdGetServices();
  LdSetServices(installed);
  EXPECT_EQ(s->dnCancelAll, DnCancelAll);
  EXPECT_EQ(s->dnTrackEnd, DnTrackStop);
  EXPECT_EQ(s->mapIsCreated, MapIsCreated);
}

// The installer's boxes belong to the current plain dialog window; preview
// composites are dressed by the shell's equipment routine.
void CheckOwnerAndEquipDefaults() {
  InstallOwnerProc owner = InstallSetOwnerProc(nullptr);
  EXPECT_EQ(InstallSetOwnerProc(owner), OsWindowGetCurrent);
  UiCharModelEquipProc equip = UiCharModelSetEquipProc(nullptr);
  EXPECT_EQ(UiCharModelSetEquipProc(equip), UiCharModelEquipSlot);
}
