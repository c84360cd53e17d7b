/*
 * Connects the shell table's two URL entries to the URL service.
 */
#include "base/services/url.h"
#include "yv/ui/uistate_internal.h"

void UiShellBindUrl(UiShellServices *s) {
  s->openUrlId = [](uint32_t urlId) { UrlLaunchId(urlId); };
  s->urlLaunch = UrlLaunch;
}
