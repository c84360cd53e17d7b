#include "yv/ui/char/uichhost.h"

#include <cstring>

#include "base/rtl/file.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "yv/const/const.h"
#include "yv/ui/uiapi.h"

namespace {

uint32_t DefaultMapWord(uint32_t mapId, uint32_t word) {
  if (mapId >= UI_CHAR_MAPS || word >= 31)
    return 0;
  return ConstMissionGetClientData(mapId)->words[word];
}

void DefaultPlaySound(uint32_t fileId) {
  UiPlaySoundFile(fileId);
}

constexpr UiCharHost DEFAULT_HOST = {
    GcGetCharacterSummary, GcRenameCharacter, GcRenameCharacterPaid, DefaultMapWord,
    DefaultPlaySound,
};

UiCharHost s_host = DEFAULT_HOST;

}  // namespace

UiCharHost *UiCharHostGet() {
  return &s_host;
}

void UiCharHostReset() {
  s_host = DEFAULT_HOST;
}

bool UiCharClientEvent(const FrameRawEventRec *event, uint32_t *kind, const uint8_t **data,
                       uint32_t *bytes) {
  if (event->header[1] != EVENT_NETWORK || !event->payload ||
      event->header[2] < sizeof(EventNetworkHead))
    return false;
  EventNetworkHead head;
  memcpy(&head, event->payload, sizeof(head));
  if (head.connId != 0 || event->header[2] - sizeof(head) < head.bytes)
    return false;
  *kind = head.kind;
  *data = (const uint8_t *)event->payload + sizeof(head);
  *bytes = head.bytes;
  return true;
}
