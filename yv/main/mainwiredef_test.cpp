// Default checks of the wiring test whose headers clash with others there.
#include <gtest/gtest.h>

#include "base/os/exe/exetime.h"
#include "engine/map/map.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/charcli.h"
#include "yv/download/download.h"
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
