// The skill list's menu buttons (sort method, view mode, sealed deck): a
// drop menu whose button and entries show the choices' icons.
#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlsklist_internal.h"

namespace {

// Wraps a drop menu in a button frame that serves one of three menus, chosen by the mode given at
// creation. Each mode has a table of choices; the menu is filled from it on request, and a pick is
// looked up in it, shown on the button and reported to the parent. One item procedure supplies the
// art both for the button and for the icons in the opened menu. The image lists it draws from are
// shared and counted by the buttons alive.
constexpr uint32_t ART_BACKGROUNDS = 293022;  // 64 x 64, three 24 x 24 images
constexpr uint32_t ART_ICONS = 277156;        // 256 x 128, 36 24 x 24 images
constexpr uint32_t ART_HIGHLIGHT = 152636;    // one 32 x 32 image
// One past the last index GmCtlSkillListMenuImage has an icon for, so an enabled button shows no
// icon until a choice is set.
constexpr uint32_t ICON_NONE = 17;
constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_DISABLED = 3;
constexpr float ITEM_SIDE = 23;
constexpr int32_t CHILD_MENU = 0;

HFrameImageList s_backgrounds;
HFrameImageList s_icons;
HFrameImageList s_highlight;
uint32_t s_buttons;

HFrameImageList ListFromArt(uint32_t fileId, uint32_t side, Coord2u art, uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(0, 7, 0, Coord2u(side, side), art, path, count);
}

// The image lists live while any menu button does.
void ImagesAddRef() {
  // Tests the old count, so only the first button creates the lists.
  if (s_buttons++)
    return;
  s_backgrounds = ListFromArt(ART_BACKGROUNDS, 24, Coord2u(64, 64), 3);
  s_icons = ListFromArt(ART_ICONS, 24, Coord2u(256, 128), 36);
  s_highlight = ListFromArt(ART_HIGHLIGHT, 32, Coord2u(32, 32), 1);
}

void ImagesRelease() {
  // The zero test keeps an extra release from wrapping the unsigned count; the lists are closed
  // when the last button goes.
  if (!s_buttons || --s_buttons)
    return;
  for (HFrameImageList *list : {&s_backgrounds, &s_icons, &s_highlight}) {
    // Cleared as well as closed, because the item procedure tests the handle before it draws.
    HandleCloseSafe(*list);
    *list = nullptr;
  }
}

// value is what the menu reports and the owner sets; icon is an index for GmCtlSkillListMenuImage,
// and label and tip are text ids. value is unrelated to the position in the table: the first view
// choice has value 2.
struct Choice {
  uint32_t value;
  uint32_t icon;
  uint32_t label;
  uint32_t tip;
};

const Choice SORT_CHOICES[] = {
    {0, 5, 901, 57811},     {4, 8, 57816, 57817},   {6, 10, 57825, 57826},
    {2, 7, 57814, 57815},   {7, 11, 57827, 57828},  {5, 9, 57823, 57824},
    {3, 2, 59867, 59868},   {1, 6, 57812, 57813},
};
const Choice VIEW_CHOICES[] = {
    {2, 14, 57751, 57752}, {1, 13, 57755, 57756}, {0, 12, 57753, 57754},
};
const Choice DECK_CHOICES[] = {
    {1, 15, 89070, 89071}, {0, 16, 89072, 89073},
};

struct Choices {
  const Choice *first;
  uint32_t count;
};

// An unknown mode ends in DEFAULT_FATAL, so callers get a table that is not empty.
Choices ChoicesOf(uint32_t mode) {
  switch (mode) {
    case SKILL_LIST_MENU_SORT: return {SORT_CHOICES, (uint32_t)std::size(SORT_CHOICES)};
    case SKILL_LIST_MENU_VIEW: return {VIEW_CHOICES, (uint32_t)std::size(VIEW_CHOICES)};
    case SKILL_LIST_MENU_DECK: return {DECK_CHOICES, (uint32_t)std::size(DECK_CHOICES)};
    DEFAULT_FATAL(m_menuMode);
  }
}

// Returns null for a value that is not in this mode's table; callers then leave the button as it
// is.
const Choice *FindChoice(uint32_t mode, uint32_t value) {
  Choices choices = ChoicesOf(mode);
  for (uint32_t i = 0; i < choices.count; ++i)
    if (choices.first[i].value == value)
      return &choices.first[i];
  return nullptr;
}

struct MenuButton {
  uint32_t m_frameId = 0;
  uint32_t m_menuMode = 0;
  uint32_t iconIndex = ICON_NONE;
  uint32_t label = TEXT_NONE;
  uint32_t tip = TEXT_NONE;
};

uint32_t Menu(const MenuButton *b) {
  return FrameGetChild(b->m_frameId, CHILD_MENU);
}

// Picks the text by the menu's enabled state, so it must run again after that state or the
// choice's tip changes.
void RefreshTooltip(MenuButton *b) {
  uint32_t menu = Menu(b);
  bool enabled = menu && FrameIsEnabled(menu);
  const char16_t *coded = TextEncodeId(enabled ? b->tip : TEXT_DISABLED);
  uint32_t length = StrLen(coded);
  // The size is in bytes and includes the terminator: 9 characters make 10 x 2 = 20 bytes.
  FrameSetTooltip(b->m_frameId, 0, UiTipTextProc, (void *)coded,
                  (length + 1) * sizeof(char16_t));
}

// Changes the button's looks without telling the parent. The menu's value is set to the icon index
// rather than choice.value, since the art is looked up by icon.
void Show(MenuButton *b, const Choice &choice) {
  b->iconIndex = choice.icon;
  b->label = choice.label;
  b->tip = choice.tip;
  if (uint32_t menu = Menu(b))
    FrameSendMessage(menu, UI_DROPMENU_MSG_SET_VALUE, (void *)(uintptr_t)choice.icon, nullptr);
  RefreshTooltip(b);
}

// Answers the menu's request for entries, adding them in table order.
void Fill(MenuButton *b) {
  uint32_t menu = Menu(b);
  Choices choices = ChoicesOf(b->m_menuMode);
  for (uint32_t i = 0; i < choices.count; ++i) {
    const Choice &c = choices.first[i];
    // The item procedure is given the address of the icon index. It points into the constant
    // table, so it stays valid after this local entry is gone.
    UiCtlDropMenuEntry entry = {c.value,
                                {nullptr, GmCtlSkillListMenuItemProc, (void *)&c.icon,
                                 TextEncodeId(c.label)}};
    FrameSendMessage(menu, UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
  }
}

// The button is updated before the parent hears of the choice, so a handler that looks at it sees
// the new state.
void Chosen(MenuButton *b, uint32_t value) {
  const Choice *choice = FindChoice(b->m_menuMode, value);
  if (!choice)
    return;
  Show(b, *choice);
  uint32_t notify = b->m_menuMode == SKILL_LIST_MENU_SORT ? SKILL_LIST_MENU_NOTIFY_SORT
                                                          : SKILL_LIST_MENU_NOTIFY_CHOICE;
  FrameNotifyParent(b->m_frameId, notify, (void *)(uintptr_t)value, nullptr);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  MenuButton *b = CtlRecordCreate<MenuButton>(hdr);
  if (!b)
    return;
  b->m_frameId = hdr->frameId;
  // The casts apply to the dereferenced pointer; the star is not a multiplication. The creation
  // argument is the mode itself stored as a pointer, and without one the mode is 0.
  b->m_menuMode = param ? (uint32_t)(uintptr_t) * (void **)param : 0;
  // Called only for its check, so that a bad mode is caught here and not when the menu is first
  // opened.
  ChoicesOf(b->m_menuMode);
  // Taken before the menu is created, so the lists exist by the time its button asks for art. A
  // button whose record could not be made returns above without counting itself.
  ImagesAddRef();
  UiCtlDropMenuCreate create = {nullptr, (void *)(uintptr_t)ICON_NONE};
  uint32_t menu = FrameCreate(b->m_frameId, FRAME_STYLE_FILL_PARENT, CHILD_MENU, UiCtlDropMenuProc,
                              &create, nullptr);
  uint32_t button = 0;
  FrameSendMessage(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
  if (button)
    FrameAddClass(button, GmCtlSkillListMenuItemProc, 0);
  // The deck menu starts on its second choice, value 0, without notifying the parent. The others
  // start with no choice and just need their tooltip.
  if (b->m_menuMode == SKILL_LIST_MENU_DECK)
    Show(b, DECK_CHOICES[1]);
  else
    RefreshTooltip(b);
}

// The menu item's own record: the icon it shows as an entry's icon.
struct MenuIcon {
  uint32_t iconIndex = 0;
  uint32_t hover = 0;
};

}  // namespace

// Maps a part and its state to an image number, or -1 for nothing to draw. Parts 1 and 2 number
// the backgrounds, 3 the highlight, 4 and 5 the icons; the CONTENT_REQUEST handler must pick the
// list by the same split.
int32_t GmCtlSkillListMenuImage(uint32_t part, uint32_t iconIndex, bool enabled) {
  static const uint8_t BASE[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};
  switch (part) {
    case 1:
    case 2:
      return enabled ? (part == 1 ? 2 : 1) : 0;
    case 3:
      return 0;
    case 4:
    case 5:
      if (!enabled) {
        switch (iconIndex) {
          case 0: case 1: case 2: return 11;
          case 3: case 4: return 6;
          DEFAULT_FATAL(skillMenuIconIndex);
        }
      }
      if (iconIndex >= std::size(BASE))
        return -1;
      // Part 4, used for a hovered entry, is the image right after the one for part 5.
      return BASE[iconIndex] + (part == 4 ? 1 : 0);
    default:
      return -1;
  }
}

int32_t GmCtlSkillListMenuButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr, param);
    return FrameDefProc(hdr, param, extra);
  }
  MenuButton *b = CtlRecordGet<MenuButton>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<MenuButton>(hdr);
      // Matches the count taken in Create: reaching this point needs a record, and Create counts
      // only buttons that have one.
      ImagesRelease();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_ENABLE:
      // The menu is switched first because RefreshTooltip reads the enabled state from it.
      if (uint32_t menu = Menu(b))
        FrameEnable(menu, param != nullptr);
      RefreshTooltip(b);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (!rec || rec->childCode != CHILD_MENU)
        break;
      if (rec->notifyId == UI_DROPMENU_NOTIFY_FILL)
        Fill(b);
      else if (rec->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
        Chosen(b, (uint32_t)(uintptr_t)rec->a);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = {24, 24};
      return 1;
    }
    // The three messages act alike: the value is looked up in this button's own table, whichever
    // of them is sent. The parent gets no notification, so an owner can set a choice without
    // hearing it back.
    case SKILL_LIST_MENU_MSG_SET_SORT:
    case SKILL_LIST_MENU_MSG_SET_VIEW:
    case SKILL_LIST_MENU_MSG_SET_DECK:
      if (const Choice *choice = FindChoice(b->m_menuMode, (uint32_t)(uintptr_t)param))
        Show(b, *choice);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Added to the drop menu's button, it answers the button's art requests;
// as an entry's icon it draws the choice's icon.
int32_t GmCtlSkillListMenuItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // Added to a button it has no create argument and no record.
      auto *iconIndex = param ? *(const uint32_t **)param : nullptr;
      if (!iconIndex)
        break;
      if (MenuIcon *icon = CtlRecordCreate<MenuIcon>(hdr)) {
        icon->iconIndex = *iconIndex;
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<MenuIcon>(hdr);
      break;
    // The request's value is the icon index, whether it comes from the button's menu value or from
    // the DRAW case below. The message counts as handled even if there is no image to add.
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (!request || request->kind < 1 || request->kind > 5)
        break;
      bool enabled = FrameIsEffectivelyEnabled(hdr->frameId);
      int32_t image = GmCtlSkillListMenuImage(request->kind, request->value, enabled);
      HFrameImageList list = request->kind <= 2 ? s_backgrounds
                             : request->kind == 3 ? s_highlight
                                                  : s_icons;
      if (image >= 0 && list)
        FrameContentAddImage(hdr->frameId, request->rect, list, (uint32_t)image, request->layer,
                             request->model);
      return 1;
    }
    // The record slot is empty when the procedure was added to a button, so only an entry's icon
    // draws here. It files a request for part 4 or 5 and leaves the choice of image to the
    // CONTENT_REQUEST case.
    case FRAME_MSG_DRAW: {
      MenuIcon *icon = hdr->param ? (MenuIcon *)*hdr->param : nullptr;
      auto *draw = (const FrameDrawRec *)param;
      if (!icon || !draw)
        break;
      if (draw->dirtyLayers & 0x1)
        FrameContentAddRequest(hdr->frameId, icon->hover ? 4 : 5, icon->iconIndex, draw->frameRect,
                               0, nullptr);
      return 1;
    }
    // A nonnull parameter turns the hover look on, null turns it off; the invalidation makes the
    // icon draw again with the other part.
    case FRAME_MSG_EX: {
      MenuIcon *icon = hdr->param ? (MenuIcon *)*hdr->param : nullptr;
      if (!icon)
        break;
      icon->hover = param != nullptr;
      FrameContentInvalidate(hdr->frameId);
      return 1;
    }
    // Without a record the size is left to the default handling, so the button this is added to
    // does not shrink to an entry icon's size.
    case FRAME_MSG_MEASURE: {
      MenuIcon *icon = hdr->param ? (MenuIcon *)*hdr->param : nullptr;
      auto *measure = (FrameMeasureRec *)param;
      if (!icon || !measure || !measure->desired)
        break;
      *measure->desired = {ITEM_SIDE, ITEM_SIDE};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
