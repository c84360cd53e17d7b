// Inside the templates folder: the storage menu's art choices.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The image of a drop-down art request (UI_DROPMENU_ART_*) for an icon: a
// background or highlight image, or the icon's pair member; -1 for an
// icon of STORAGE_ICONS or more and for other requests.
int32_t TemplatesStorageMenuImage(uint32_t kind, uint32_t icon);
// Class of the menu's button and of each entry's icon (create argument:
// const uint32_t * * icon index).
int32_t TemplatesStorageIconProc(const FrameMsgHdr *hdr, void *param, void *extra);
