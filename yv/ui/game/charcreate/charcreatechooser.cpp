// The world-or-PvP chooser in front of the creation wizard.
#include "yv/ui/game/charcreate/charcreatechooser.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiart.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/uiwindow.h"

namespace {

// Shows two cards with Back and Next and reports the answer to the parent frame. OnCreate builds
// the children from the procedures in s_host and selects the first card. A card's select
// notification and the Next button both end in Choose, which asks the card control for its
// selection, so the window keeps no copy. A host must be installed before the window is created
// for its procedures to count, while its sound function is looked up at each click.
enum : uint32_t {
  SOUND_CLICK = 175328,
  TEXT_TITLE = 379,
  TEXT_BACK = 27,
  TEXT_NEXT = 28,
  CARD_TEXTURE_FLAGS = 32,
  LAYER_FLAGS = 384,
  MATERIAL_PLAIN = 384,
};

struct Card {
  uint32_t art;
  uint32_t labelText;
};
// The position in this table is the card index that Choose reports, so swapping the entries would
// swap the meaning of the answer.
const Card s_cards[2] = {{CHAR_CREATE_ART_CARD_WORLD, 380}, {CHAR_CREATE_ART_CARD_PVP, 382}};

void DefaultPlaySound(uint32_t fileId) {
  UiPlaySoundFile(fileId);
}

const CharChooserHost s_defaults = {CardSelectProc, UiCtlBtnProc, UiCtlTitleProc,
                                    DefaultPlaySound};
// The merged table the window works from. CharChooserSetHost starts from the defaults and skips
// null members, so it has no null entries.
CharChooserHost s_host = s_defaults;
// Kept so that the next CharChooserSetHost can return it; the caller's struct must live that long.
const CharChooserHost *s_installed = nullptr;

class CharChooser : public CUiWindow {
public:
  void OnDraw(const FrameDrawRec *draw) override {
    // A draw in which this layer is not dirty adds no second bar.
    if (draw->dirtyLayers & 1)
      UiArtAddBarModel(m_frameId, FramePoint{draw->clientRect.x1, draw->clientRect.y1}, 0);
  }

  void OnCreate(void *) override {
    uint32_t title = FrameCreate(m_frameId, 0x24000, CHAR_CHOOSER_CHILD_TITLE, s_host.titleProc,
                                 nullptr, u"Title");
    CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
    FrameSetZOrder(title, 1);
    const CardSelectParams params = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};
    uint32_t cards = FrameCreate(m_frameId, 0x80, CHAR_CHOOSER_CHILD_CARDS, s_host.cardsProc,
                                 (void *)&params, nullptr);
    FrameSetZOrder(cards, -1);
    FrameSetTextStyle(cards, 9);
    for (uint32_t i = 0; i < 2; ++i) {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(s_cards[i].art, path);
      HGrTexture texture = GrTextureLoad(path, CARD_TEXTURE_FLAGS);
      const uint32_t texOp = 0, layerFlags = LAYER_FLAGS;
      HGrMaterial material =
          GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, MATERIAL_PLAIN, 0);
      // Closed on each turn, or one texture handle per card would leak.
      HandleCloseSafe(texture);
      CardSelectAdd add = {1, material, 0, 0, 1, 1};
      FrameSendMessage(cards, CARDSELECT_MSG_ADD, &add, nullptr);
      HandleCloseSafe(material);  // the control keeps its own reference
      // i addresses the card just added, so the text has to follow the add message.
      CardSelectSetText text = {i, 0, TextEncodeId(s_cards[i].labelText)};
      FrameSendMessage(cards, CARDSELECT_MSG_SET_TEXT, &text, nullptr);
    }
    // Card 0 starts selected, so Next has an answer before a card is clicked.
    FrameSendMessage(cards, CARDSELECT_MSG_SELECT, (void *)(uintptr_t)0, nullptr);
    uint32_t back = FrameCreate(m_frameId, 0x22000, CHAR_CHOOSER_CHILD_BACK, s_host.buttonProc,
                                nullptr, u"Back");
    CtlBtnSetCodedText(back, TextEncodeId(TEXT_BACK));
    uint32_t next = FrameCreate(m_frameId, 0x24000, CHAR_CHOOSER_CHILD_NEXT, s_host.buttonProc,
                                nullptr, u"Next");
    CtlBtnSetCodedText(next, TextEncodeId(TEXT_NEXT));
    FrameSetFormName(m_frameId, u"CharCreate-PvpPvm");
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    switch (n->childCode) {
      case CHAR_CHOOSER_CHILD_CARDS:
        if (n->notifyId == CARDSELECT_NOTIFY_SELECT && (uintptr_t)n->a)
          Choose();
        break;
      case CHAR_CHOOSER_CHILD_BACK:
        // This 6 comes from the button and merely equals CHAR_CHOOSER_NOTIFY_BACK, which goes to
        // the parent.
        if (n->notifyId == 6) {
          // Disabled first: a second click before the parent reacts does nothing.
          FrameEnable(m_frameId, false);
          FrameNotifyParent(m_frameId, CHAR_CHOOSER_NOTIFY_BACK, nullptr, nullptr);
          s_host.playSound(SOUND_CLICK);
        }
        break;
      case CHAR_CHOOSER_CHILD_NEXT:
        if (n->notifyId == 6) {
          Choose();
          s_host.playSound(SOUND_CLICK);
        }
        break;
    }
  }

  void OnShow(uintptr_t shown) override {
    if (shown == 1)
      if (uint32_t cards = FrameGetChild(m_frameId, CHAR_CHOOSER_CHILD_CARDS))
        FrameSendMessage(cards, CARDSELECT_MSG_RESTART, nullptr, nullptr);
  }

private:
  void Choose() {
    // If the control writes no selection, the parent receives -1.
    int32_t selection = -1;
    FrameSendMessage(FrameGetChild(m_frameId, CHAR_CHOOSER_CHILD_CARDS),
                     CARDSELECT_MSG_GET_SELECTION, nullptr, &selection);
    FrameNotifyParent(m_frameId, CHAR_CHOOSER_NOTIFY_CHOSEN, (void *)(intptr_t)selection,
                      nullptr);
  }
};

}  // namespace

int32_t CharCreateChooserProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CharChooser>(hdr, param, extra);
}

const CharChooserHost *CharChooserSetHost(const CharChooserHost *host) {
  const CharChooserHost *previous = s_installed ? s_installed : &s_defaults;
  s_installed = host;
  // Starting over from the defaults drops what an earlier host had set: a host with just playSound
  // gets the default procedures. Members are copied, so later edits to the struct have no effect
  // until it is installed again.
  s_host = s_defaults;
  if (host) {
    if (host->cardsProc)
      s_host.cardsProc = host->cardsProc;
    if (host->buttonProc)
      s_host.buttonProc = host->buttonProc;
    if (host->titleProc)
      s_host.titleProc = host->titleProc;
    if (host->playSound)
      s_host.playSound = host->playSound;
  }
  return previous;
}

const CharChooserHost *CharChooserDefaultHost() {
  return &s_defaults;
}
