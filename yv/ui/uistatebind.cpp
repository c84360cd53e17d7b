/*
 * Points the shell table's per-pass text update at the text engine.
 */
#include "engine/text/text.h"
#include "yv/ui/uistate_internal.h"

void UiShellBindText(UiShellServices *s) {
  s->textUpdate = TextUpdate;
}
