// The storage menu: the drop-down button of the skill window and of the
// inventory's equipment pane that opens the template windows. Its entries
// follow the windows: one whose window is open is disabled, and every
// open or close of a window of the menu's type rebuilds an open list.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/game/templates/templates_internal.h"

namespace {

// The ICON_ values index ICON_INDEX and pick a pair of images in the icon list, so their order
// must match the art. The TEXT_ values are string ids that AddEntry encodes.
enum : uint32_t {
  MAP_EXPLORABLE = 1,
  TEXT_LOAD = 54455,
  TEXT_MANAGE = 54456,
  TEXT_SAVE = 54457,
  TEXT_CODE = 59953,
  ICON_BUTTON = 0,
  ICON_LOAD = 1,
  ICON_SAVE = 2,
  ICON_MANAGE = 3,
  ICON_CODE = 4,
};
constexpr float BUTTON_SIDE = 23;
constexpr float ICON_SIDE = 23;
// The drop-down is created under this child code, found again by it in Menu, and recognised by it
// when it notifies.
constexpr int32_t CHILD_MENU = 0;

// The messages a menu follows to keep its entries in step.
const uint32_t FOLLOWED[] = {UI_MSG_TEMPLATES_CLOSE, UI_MSG_TEMPLATES_LOAD,
                             UI_MSG_TEMPLATES_MANAGE, UI_MSG_TEMPLATES_SAVE,
                             UI_MSG_TEMPLATES_CODE};

// Made when the first menu is created, released with the last.
HFrameImageList sm_backgroundImageList;
// Holds two images for each icon, the plain one at 2 * icon and the open or hovered one right
// after it.
HFrameImageList sm_iconImageList;
HFrameImageList sm_highlightImageList;
// Counts the living menus that share the three lists; the step from 0 to 1 loads them and the step
// from 1 to 0 closes them.
uint32_t s_menus;

HFrameImageList ListFromArt(uint32_t fileId, uint32_t side, Coord2u art, uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(0, 7, 0, Coord2u(side, side), art, path, count);
}

// The test sees the count before the increment, so just the first menu goes on to load the art.
void ImagesAddRef() {
  if (s_menus++)
    return;
  sm_backgroundImageList = ListFromArt(TEMPLATES_ART_BACKGROUND, 24, Coord2u(64, 32), 2);
  // Five icons with two states make 10 images; cells of 24 fit 5 across and 2 down in art of 128
  // by 64.
  sm_iconImageList = ListFromArt(TEMPLATES_ART_ICONS, 24, Coord2u(128, 64), 2 * STORAGE_ICONS);
  sm_highlightImageList = ListFromArt(TEMPLATES_ART_HIGHLIGHT, 32, Coord2u(32, 32), 1);
}

// The first half of the test keeps a release without a matching reference from wrapping the
// unsigned count; the second lets the last menu alone close the lists.
void ImagesRelease() {
  if (!s_menus || --s_menus)
    return;
  for (HFrameImageList *list :
       {&sm_backgroundImageList, &sm_iconImageList, &sm_highlightImageList}) {
    // Each list is also set to null, which the icon procedure tests before it draws and which
    // leaves the variables ready for a later first menu.
    HandleCloseSafe(*list);
    *list = nullptr;
  }
}

// The type starts one past the real template types, which stands for a manage-only menu until the
// owner sends a type. An agent of 0 means none, and hides Load and Save.
struct StorageMenu {
  uint32_t m_frameId = 0;
  uint32_t m_agentId = 0;
  uint32_t m_templateType = ACCOUNT_TEMPLATE_TYPES;
};

// Each entry's icon index lives here, so that the entry's create argument
// can point at it for as long as the entry does.
const uint32_t ICON_INDEX[STORAGE_ICONS] = {0, 1, 2, 3, 4};

// Looked up on each use and not stored in the record; callers must be ready for 0.
uint32_t Menu(const StorageMenu *m) {
  return FrameGetChild(m->m_frameId, CHILD_MENU);
}

// The answer comes back in the query itself. It starts at 0, so a window nobody answers for counts
// as closed.
bool DialogShown(uint32_t dialog) {
  TemplatesShownQuery query = {dialog, 0};
  FrameBroadcastMessage(UI_MSG_TEMPLATES_IS_SHOWN, &query, nullptr);
  return query.shown != 0;
}

// The code given here is what returns to Chosen when the player picks the entry. The icon argument
// is an address inside ICON_INDEX, not the number itself, because the icon procedure reads through
// it on creation.
void AddEntry(uint32_t menu, uint32_t code, uint32_t icon, uint32_t text, bool enabled) {
  UiCtlDropMenuEntry entry = {
      code, {nullptr, TemplatesStorageIconProc, (void *)&ICON_INDEX[icon], TextEncodeId(text)}};
  FrameSendMessage(menu,
                   enabled ? UI_DROPMENU_MSG_ADD_ENTRY : UI_DROPMENU_MSG_ADD_DISABLED_ENTRY,
                   &entry, nullptr);
}

// Runs when the drop-down announces that it is being filled, on opening and after a Refresh, so
// the enabled states are worked out afresh each time. The order of the AddEntry calls is the order
// of the list: load, save, manage, code.
void Fill(StorageMenu *m) {
  const uint32_t menu = Menu(m);
  if (!menu)
    return;
  const uint32_t type = m->m_templateType;
  // The store is read while the player chooses.
  if (type != ACCOUNT_TEMPLATE_TYPES)
    TemplatesSvc().rescan(type);
  // A manage-only menu ends here with one entry, even if it has an agent, and has asked for no
  // rescan.
  if (type == ACCOUNT_TEMPLATE_TYPES) {
    AddEntry(menu, TEMPLATES_STORAGE_MANAGE, ICON_MANAGE, TEXT_MANAGE,
             !DialogShown(TEMPLATES_DLG_MANAGE));
    return;
  }
  const bool skills = type == ACCOUNT_TEMPLATE_TYPE_SKILL;
  // Load and Save act on an agent, so without one the list is just manage and code.
  if (m->m_agentId) {
    const uint32_t load = skills ? TEMPLATES_DLG_LOAD_SKILL : TEMPLATES_DLG_LOAD_EQUIP;
    // Load has a second condition besides its closed window: it is disabled in an explorable map,
    // while Save stays enabled there.
    AddEntry(menu, TEMPLATES_STORAGE_LOAD, ICON_LOAD, TEXT_LOAD,
             !DialogShown(load) && TemplatesSvc().mapKind() != MAP_EXPLORABLE);
    const uint32_t save = skills ? TEMPLATES_DLG_SAVE_SKILL : TEMPLATES_DLG_SAVE_EQUIP;
    AddEntry(menu, TEMPLATES_STORAGE_SAVE, ICON_SAVE, TEXT_SAVE, !DialogShown(save));
  }
  AddEntry(menu, TEMPLATES_STORAGE_MANAGE, ICON_MANAGE, TEXT_MANAGE,
           !DialogShown(TEMPLATES_DLG_MANAGE));
  // Asked of the equipment code window whatever the menu's type.
  AddEntry(menu, TEMPLATES_STORAGE_CODE, ICON_CODE, TEXT_CODE,
           !DialogShown(TEMPLATES_DLG_CODE_EQUIP));
}

// Adds no entries itself: the refill makes the drop-down notify this frame again, and that notice
// leads to Fill.
void Refresh(StorageMenu *m) {
  if (uint32_t menu = Menu(m))
    FrameSendMessage(menu, UI_DROPMENU_MSG_REFILL, nullptr, nullptr);
}

// Turns a picked entry into a broadcast request and opens no window itself. The menu follows these
// same messages, so its own request also comes back to it and passes through Concerns.
void Chosen(StorageMenu *m, uint32_t code) {
  const uint32_t type = m->m_templateType;
  // Only Manage takes the no-type of a manage-only menu.
  if (code != TEMPLATES_STORAGE_MANAGE && type >= ACCOUNT_TEMPLATE_TYPES)
    return;
  switch (code) {
    case TEMPLATES_STORAGE_CODE: {
      // Here the agent comes before the type, the reverse of the load request. The two null
      // pointers mean that no code or name is supplied.
      TemplatesCodeCreate create = {m->m_agentId, type, nullptr, nullptr};
      FrameBroadcastMessage(UI_MSG_TEMPLATES_CODE, &create, nullptr);
      break;
    }
    case TEMPLATES_STORAGE_LOAD: {
      TemplatesLoadCreate create = {type, m->m_agentId};
      FrameBroadcastMessage(UI_MSG_TEMPLATES_LOAD, &create, nullptr);
      break;
    }
    case TEMPLATES_STORAGE_MANAGE: {
      // The game view opens the window only while it is closed.
      if (DialogShown(TEMPLATES_DLG_MANAGE))
        return;
      // The type may be ACCOUNT_TEMPLATE_TYPES here, so whoever receives the request must accept
      // that value.
      TemplatesManageCreate create = {type};
      FrameBroadcastMessage(UI_MSG_TEMPLATES_MANAGE, &create, nullptr);
      break;
    }
    case TEMPLATES_STORAGE_SAVE: {
      // Cleared first, so that the fields other than type and agent go out as zero.
      TemplatesSaveCreate create = {};
      create.type = type;
      create.agent = m->m_agentId;
      FrameBroadcastMessage(UI_MSG_TEMPLATES_SAVE, &create, nullptr);
      break;
    }
    default:
      LogMsgA(2, "templates: storage menu entry %u is none of its own", code);
      break;
  }
}

// Whether a broadcast about the template windows concerns the menu.
bool Concerns(const StorageMenu *m, uint32_t msgId, const void *param) {
  // Managing covers every type, so this is answered before the parameter is looked at and holds
  // even when it is null.
  if (msgId == UI_MSG_TEMPLATES_MANAGE)
    return true;
  if (!param)
    return false;
  // The first word depends on the message: the window's id for a close, the template type for a
  // load or save.
  const uint32_t *word = (const uint32_t *)param;
  switch (msgId) {
    case UI_MSG_TEMPLATES_CLOSE:
      // Window ids are mapped to the template type they belong to. The manage window touches every
      // menu; an id not listed here touches none.
      switch (word[0]) {
        case TEMPLATES_DLG_MANAGE:
          return true;
        case TEMPLATES_DLG_CODE_SKILL:
        case TEMPLATES_DLG_LOAD_SKILL:
        case TEMPLATES_DLG_SAVE_SKILL:
          return m->m_templateType == ACCOUNT_TEMPLATE_TYPE_SKILL;
        case TEMPLATES_DLG_CODE_EQUIP:
        case TEMPLATES_DLG_LOAD_EQUIP:
        case TEMPLATES_DLG_SAVE_EQUIP:
          return m->m_templateType == ACCOUNT_TEMPLATE_TYPE_EQUIP;
        default:
          return false;
      }
    case UI_MSG_TEMPLATES_LOAD:
    case UI_MSG_TEMPLATES_SAVE:
      return word[0] == m->m_templateType;
    case UI_MSG_TEMPLATES_CODE:
      // Read through the struct because the first word of this request is the agent: for agent 12
      // and type 0, word[0] would be 12.
      return ((const TemplatesCodeCreate *)param)->type == m->m_templateType;
    default:
      return false;
  }
}

// Builds the frame in a fixed order: record, shared images, drop-down child, then the art class on
// its button and the message registrations.
void Create(const FrameMsgHdr *hdr) {
  StorageMenu *m = CtlRecordCreate<StorageMenu>(hdr);
  if (!m)
    return;
  m->m_frameId = hdr->frameId;
  // Taken only once the record exists, because destruction gives the reference back only for a
  // frame that has a record.
  ImagesAddRef();
  UiCtlDropMenuCreate create = {nullptr, (void *)(uintptr_t)ICON_BUTTON};
  const uint32_t menu = FrameCreate(m->m_frameId, FRAME_STYLE_FILL_PARENT, CHILD_MENU,
                                    UiCtlDropMenuProc, &create, nullptr);
  uint32_t button = 0;
  // The button's frame id is written into the variable; it stays 0 if there is no answer, and then
  // no art class is added.
  FrameSendMessage(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
  if (button)
    FrameAddClass(button, TemplatesStorageIconProc, 0);
  for (uint32_t msgId : FOLLOWED)
    FrameRegisterMessage(m->m_frameId, msgId);
}

// The icon entry's own record.
struct StorageIcon {
  // Copied from ICON_INDEX on creation and later sent as the value of the art request.
  uint32_t iconIndex = 0;
  // Set by FRAME_MSG_EX; chooses between the plain image and its open twin on the next draw.
  uint32_t hover = 0;
};

}  // namespace

// Gives the index inside the list that belongs to the kind, or -1 when there is nothing to draw.
// Icon 3 as a value gives 6, and as an open value 7. The caller must pick the list by the same
// kind.
int32_t TemplatesStorageMenuImage(uint32_t kind, uint32_t icon) {
  switch (kind) {
    case UI_DROPMENU_ART_FIELD_OPEN:
      return 1;
    case UI_DROPMENU_ART_FIELD:
      return 0;
    case UI_DROPMENU_ART_HOVER:
      return 0;
    case UI_DROPMENU_ART_VALUE_OPEN:
    case UI_DROPMENU_ART_VALUE:
      // Tested before the doubling: icon 5 would otherwise give 10, one past the last image.
      if (icon >= STORAGE_ICONS)
        return -1;
      return (int32_t)(2 * icon + (kind == UI_DROPMENU_ART_VALUE_OPEN ? 1 : 0));
    default:
      return -1;
  }
}

// Owns the StorageMenu record and links the drop-down child to the rest of the interface: notices
// from the child lead to Fill and Chosen, while changes of agent, type or template windows lead to
// Refresh.
int32_t TemplatesStorageMenuProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Handled before the lookup below, since the record does not exist yet.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  StorageMenu *m = CtlRecordGet<StorageMenu>(hdr);
  if (!m)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // Must come before the record is destroyed, as the frame id is read from it.
      for (uint32_t msgId : FOLLOWED)
        FrameUnregisterMessage(m->m_frameId, msgId);
      CtlRecordDestroy<StorageMenu>(hdr);
      ImagesRelease();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_ENABLE:
      if (uint32_t menu = Menu(m))
        FrameEnable(menu, param != nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // Notices from other children go on to the default procedure.
      if (!rec || rec->childCode != CHILD_MENU)
        break;
      if (rec->notifyId == UI_DROPMENU_NOTIFY_FILL)
        Fill(m);
      else if (rec->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
        Chosen(m, (uint32_t)(uintptr_t)rec->a);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = {BUTTON_SIDE, BUTTON_SIDE};
      return 1;
    }
    case TEMPLATES_STORAGE_MSG_SET_AGENT: {
      const uint32_t agent = (uint32_t)(uintptr_t)param;
      // An unchanged agent must not refill, because a refill of an open list also rescans the
      // store.
      if (agent != m->m_agentId) {
        m->m_agentId = agent;
        Refresh(m);
      }
      return 1;
    }
    case TEMPLATES_STORAGE_MSG_SET_TYPE: {
      const uint32_t type = (uint32_t)(uintptr_t)param;
      // The upper limit itself is allowed, as it is the manage-only type.
      ASSERT(type <= ACCOUNT_TEMPLATE_TYPES);
      if (type != m->m_templateType) {
        m->m_templateType = type;
        Refresh(m);
      }
      return 1;
    }
    case UI_MSG_TEMPLATES_CLOSE:
    case UI_MSG_TEMPLATES_LOAD:
    case UI_MSG_TEMPLATES_MANAGE:
    case UI_MSG_TEMPLATES_SAVE:
    case UI_MSG_TEMPLATES_CODE:
      // The message counts as handled even when it concerns another type and nothing is rebuilt.
      if (Concerns(m, hdr->msgId, param))
        Refresh(m);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Added to the drop-down button it answers the button's art requests; as
// an entry's icon it draws the entry's icon.
int32_t TemplatesStorageIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // Added to the button it has no create argument and no record.
      auto *iconIndex = param ? *(const uint32_t **)param : nullptr;
      // The parameter points at a slot that holds the argument, so both levels are tested before
      // the index is read.
      if (!iconIndex)
        break;
      if (StorageIcon *icon = CtlRecordCreate<StorageIcon>(hdr)) {
        icon->iconIndex = *iconIndex;
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<StorageIcon>(hdr);
      break;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      // The range test and the choice of list below both depend on the order of the art kinds: the
      // field kinds come first and the plain value last. Other requests go to the default
      // procedure.
      if (!request || request->kind < UI_DROPMENU_ART_FIELD_OPEN ||
          request->kind > UI_DROPMENU_ART_VALUE)
        break;
      const int32_t image = TemplatesStorageMenuImage(request->kind, request->value);
      // A bad icon is logged and the request still counts as answered, so nothing is drawn for it.
      if (image < 0) {
        LogMsgA(2, "templates: storage menu has no icon %u", request->value);
        return 1;
      }
      HFrameImageList list = request->kind <= UI_DROPMENU_ART_FIELD ? sm_backgroundImageList
                             : request->kind == UI_DROPMENU_ART_HOVER ? sm_highlightImageList
                                                                      : sm_iconImageList;
      if (list)
        FrameContentAddImage(hdr->frameId, request->rect, list, (uint32_t)image, request->layer,
                             request->model);
      return 1;
    }
    case FRAME_MSG_DRAW: {
      // The button has no record, so its draw, hover and measure messages fall through to the
      // default procedure.
      StorageIcon *icon = hdr->param ? (StorageIcon *)*hdr->param : nullptr;
      auto *draw = (const FrameDrawRec *)param;
      if (!icon || !draw)
        break;
      // The icon does not pick an image itself: it adds a request of the same kind the button
      // uses, to be resolved in the content request case above. Icon 3 thus shows image 6, or 7
      // while hovered.
      if (draw->dirtyLayers & 0x1)
        FrameContentAddRequest(hdr->frameId,
                               icon->hover ? UI_DROPMENU_ART_VALUE_OPEN : UI_DROPMENU_ART_VALUE,
                               icon->iconIndex, draw->frameRect, 0, nullptr);
      return 1;
    }
    case FRAME_MSG_EX: {
      StorageIcon *icon = hdr->param ? (StorageIcon *)*hdr->param : nullptr;
      if (!icon)
        break;
      // A parameter other than null means hovered. The content is invalidated because the image is
      // chosen at draw time.
      icon->hover = param != nullptr;
      FrameContentInvalidate(hdr->frameId);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      StorageIcon *icon = hdr->param ? (StorageIcon *)*hdr->param : nullptr;
      auto *measure = (FrameMeasureRec *)param;
      if (!icon || !measure || !measure->desired)
        break;
      *measure->desired = {ICON_SIDE, ICON_SIDE};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
