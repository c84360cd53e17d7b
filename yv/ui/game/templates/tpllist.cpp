// The templates list: the template store of one type as a folder browser.
// A title line names the folder on disk; below it a scrolling list holds
// the parent entry, the sub-folders and the templates of the current
// folder. Templates the owner's target cannot take are greyed and sorted
// last; each carries a tooltip with its summary.
#include <algorithm>
#include <cmath>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/templates/tplwin_internal.h"

namespace {

// Two sets in one enum: the first three are children of the list frame, the ITEM_ ones children of
// an item. Their values overlap because a code only has to be unique under its own parent.
enum : int32_t {
  CHILD_VIEW = 0,
  CHILD_TITLE = 1,
  CHILD_WAIT = 2,
  ITEM_CHILD_HIGHLIGHT = 0,
  ITEM_CHILD_NAME = 1,
  ITEM_CHILD_ICON = 2,
};
enum : uint32_t {
  ITEM_MSG_IS_DIRECTORY = 72,
  ITEM_MSG_COPY_NAME = 73,    // extra: char16_t[TEMPLATES_PATH_CHARS]
  ITEM_MSG_QUERY = 74,        // template: cannot-apply flag; folder: its id
  ITEM_MSG_SET_AGENT = 75,
  ITEM_MSG_KEY = 0x7ffffff0,  // extra: TemplatesListKey *
  // Sent by an item to its list; it reaches Notify wrapped in CTL_FRAMELIST_NOTIFY_ITEM.
  ITEM_NOTIFY_DOUBLE = 8,
  TITLE_TEXT_STYLE = 3,
  COLOR_SELECTED = 0xFFFFEAB8,
  COLOR_NORMAL = 0xFFF0F0F0,
  COLOR_GREY_SELECTED = 0xFFB4B4B4,
  COLOR_GREY = 0xFFA0A0A0,
  TIP_STYLE = 0x2280,
};
// ITEM_MIN_HEIGHT equals ICON_TOP + ICON_SIDE, 4 + 16 = 20, so the lowest item still holds its
// icon.
constexpr float ITEM_INSET_LEFT = 20, ITEM_MIN_HEIGHT = 20, ICON_SIDE = 16, ICON_TOP = 4;

// ---- Icons -------------------------------------------------------------------------

// The items' 16 x 16 icons: a folder image list (0 a folder, 1 the parent
// entry) and a template image list (2 a template), each cut from a 64 x 16
// art image.
enum : uint32_t {
  ICON_FOLDER = 0,
  ICON_PARENT = 1,
  ICON_TEMPLATE = 2,
  ICON_IMAGES = 3,
  ICON_FORMAT = 17,
  ICON_TEX_OP = 7,
};
// Shared by the icon children of all items: made once on class init, closed on class shutdown.
// Drawing skips a null handle.
HFrameImageList s_folderIcons, s_templateIcons;

HFrameImageList IconSheet(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(ICON_FORMAT, ICON_TEX_OP, 0, Coord2u(16, 16),
                                     Coord2u(64, 16), path, ICON_IMAGES);
}

// The icon child: its image index is its create argument.
int32_t IconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      s_folderIcons = IconSheet(TEMPLATES_ART_FOLDER_ICONS);
      s_templateIcons = IconSheet(TEMPLATES_ART_TEMPLATE_ICONS);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      // Walks over pointers to the handles, so that the globals themselves are set to null after
      // closing.
      for (HFrameImageList *list : {&s_folderIcons, &s_templateIcons}) {
        HandleCloseSafe(*list);
        *list = nullptr;
      }
      return 1;
    case FRAME_MSG_CREATE:
      if (hdr->param)
        *hdr->param = param ? *(void **)param : nullptr;
      FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      break;
    case FRAME_MSG_DESTROY:
      if (hdr->param)
        *hdr->param = nullptr;
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      const uint32_t image = hdr->param ? (uint32_t)(uintptr_t)*hdr->param : ICON_FOLDER;
      // The parent entry's image lies in the folder sheet, so only ICON_TEMPLATE picks the other
      // one.
      HFrameImageList list = image == ICON_TEMPLATE ? s_templateIcons : s_folderIcons;
      if (draw && (draw->dirtyLayers & 1) && list)
        FrameContentAddImage(hdr->frameId, draw->clientRect, list, image, 0, nullptr);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Items -------------------------------------------------------------------------

// The list's items, a small family: the parent entry and folders, and
// templates.
class ListItem {
public:
  // Virtual because ItemProc deletes items through a ListItem pointer.
  virtual ~ListItem() = default;
  // DisplayName gives the text shown and CopyName the store's name, by which SelectByName finds an
  // item again. Both write up to TEMPLATES_PATH_CHARS into out.
  virtual void DisplayName(char16_t *out) const = 0;
  virtual void CopyName(char16_t *out) const = 0;
  // ItemProc casts to DirItem or TemplateItem on this answer alone, so a new kind of item has to
  // fit one of the two.
  virtual bool IsDirectory() const = 0;
  virtual uint32_t Color() const { return m_selected ? COLOR_SELECTED : COLOR_NORMAL; }
  uint32_t m_frameId = 0;
  bool m_selected = false;
};

// Names are kept from the item's making: the store forgets its records
// before it tells the lists.
class DirItem : public ListItem {
public:
  // Folder id 0 stands for the parent entry, which has no record in the store and is named "..".
  explicit DirItem(uint32_t dir) : m_dirId(dir) {
    StrCopy(m_path, dir ? AccountCliTemplateDirGetName(dir) : u"..", TEMPLATES_PATH_CHARS);
  }
  void DisplayName(char16_t *out) const override {
    // A folder's name is its path from the root: "pvp\monk" is shown as "monk". The ".." entry has
    // no backslash and is shown whole.
    const char16_t *slash = StrRChr(m_path, u'\\');
    StrCopy(out, slash ? slash + 1 : m_path, TEMPLATES_PATH_CHARS);
  }
  void CopyName(char16_t *out) const override { StrCopy(out, m_path, TEMPLATES_PATH_CHARS); }
  bool IsDirectory() const override { return true; }
  uint32_t m_dirId;
  char16_t m_path[TEMPLATES_PATH_CHARS];
};

class TemplateItem : public ListItem {
public:
  explicit TemplateItem(uint32_t id) : m_templateId(id) {
    StrCopy(m_name, AccountCliTemplateGetName(id), TEMPLATES_PATH_CHARS);
  }
  void DisplayName(char16_t *out) const override { StrCopy(out, m_name, TEMPLATES_PATH_CHARS); }
  void CopyName(char16_t *out) const override { DisplayName(out); }
  bool IsDirectory() const override { return false; }
  uint32_t Color() const override {
    if (m_cannotApply)
      return m_selected ? COLOR_GREY_SELECTED : COLOR_GREY;
    return ListItem::Color();
  }
  // Whether the target cannot take the template; a template that does not
  // load counts as one it cannot take.
  bool Evaluate() const {
    // Without a target nothing is greyed.
    if (!m_agent)
      return false;
    uint32_t error = ACCOUNT_TEMPLATE_OK;
    // Every type other than skill is loaded as equipment here, so a third template type would need
    // its own branch.
    if (AccountCliTemplateGetType(m_templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL) {
      AccountTemplateDataSkill d;
      return !AccountCliTemplateLoadSkill(m_templateId, &d, &error) ||
             !TemplatesSkillsCanApply(m_agent, d, nullptr);
    }
    AccountTemplateDataEquip d;
    return !AccountCliTemplateLoadEquip(m_templateId, &d, &error) ||
           !TemplatesEquipmentCanApply(m_agent, d, nullptr, nullptr);
  }
  uint32_t m_templateId;
  char16_t m_name[TEMPLATES_PATH_CHARS];
  uint32_t m_agent = 0;
  // The last result of Evaluate. Colour, sort key and ITEM_MSG_QUERY read this flag instead of
  // loading the template again, so it has to be refreshed whenever the target or the template
  // changes.
  bool m_cannotApply = false;
};

struct TipCreate {
  uint32_t templateId;
  uint32_t agent;
};

// Declared ahead because ItemSetTip names it before its definition.
int32_t TipProc(const FrameMsgHdr *hdr, void *param, void *extra);

void ItemPaint(ListItem *item) {
  uint32_t name = FrameGetChild(item->m_frameId, ITEM_CHILD_NAME);
  if (!name)
    return;
  char16_t text[TEMPLATES_PATH_CHARS];
  item->DisplayName(text);
  // The name is plain text while the control takes coded text, hence the conversion.
  CtlTextSetCodedText(name, TplLiteralText(text));
  CtlTextSetColor(name, item->Color());
}

void ItemSetTip(TemplateItem *item) {
  // The tip is given the target of this moment, so a new target needs a new call.
  TipCreate create = {item->m_templateId, item->m_agent};
  FrameSetTooltip(item->m_frameId, 0, TipProc, &create, sizeof(create));
}

void ItemReevaluate(TemplateItem *item) {
  bool cannot = item->Evaluate();
  // An unchanged result stops here and saves the repaint and the sorting.
  if (cannot == item->m_cannotApply)
    return;
  // Stored before the resort, because SortFunc asks the item for its key and that key is read from
  // this flag.
  item->m_cannotApply = cannot;
  ItemPaint(item);
  // The list sorts the item anew.
  if (uint32_t list = FrameGetParent(item->m_frameId))
    CtlFrameListResortItem(list, (uint32_t)FrameGetCode(item->m_frameId));
}

int32_t ItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  ListItem *item = hdr->param ? (ListItem *)*hdr->param : nullptr;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The frame code says what the item is: bit 0 marks a template, the rest is the id. Code 11
      // is template 5, code 10 is folder 5 and code 0 the parent entry.
      const uint32_t code = (uint32_t)FrameGetCode(frame);
      if (!hdr->param)
        break;
      item = code & 1 ? (ListItem *)new TemplateItem(code >> 1) : new DirItem(code >> 1);
      // ItemPaint, ItemSetTip and ItemReevaluate find the frame through this field, so it is set
      // before any of them runs.
      item->m_frameId = frame;
      *hdr->param = item;
      FrameCreate(frame, 0, ITEM_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
      FrameCreate(frame, 0, ITEM_CHILD_NAME, CtlTextProc, nullptr, nullptr);
      {
        const uintptr_t image = code & 1 ? ICON_TEMPLATE : code ? ICON_FOLDER : ICON_PARENT;
        FrameCreate(frame, 0, ITEM_CHILD_ICON, IconProc, (void *)image, nullptr);
      }
      if (code & 1) {
        auto *t = (TemplateItem *)item;
        t->m_agent = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
        // Evaluated directly: ItemReevaluate would also ask the list to sort an item that is still
        // being made.
        t->m_cannotApply = t->Evaluate();
        ItemSetTip(t);
        // Only templates listen; folders have no state that these messages could change.
        FrameRegisterMessage(frame, UI_MSG_ACCOUNT_TEMPLATE_REPLACED);
        FrameRegisterMessage(frame, UI_MSG_TPL_SECONDARY);
      }
      // Comes last because it needs the name child and, for the colour, m_cannotApply.
      ItemPaint(item);
      break;
    }
    case FRAME_MSG_DESTROY:
      delete item;
      if (hdr->param)
        *hdr->param = nullptr;
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0) {
        FrameNotifyParent(frame, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
        // Selecting notifies the parent, and whoever reacts may destroy this item, so the frame is
        // checked before the second notice. That one can clear the whole list through Enter, so
        // nothing of the item is touched afterwards.
        if (FrameIsValid(frame) && (mouse->doubleClick & 1))
          FrameNotifyParent(frame, ITEM_NOTIFY_DOUBLE, nullptr, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
      FrameSendMessage(FrameGetChild(frame, ITEM_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_HOVER,
                       param, nullptr);
      break;
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
      if (item) {
        // One case serves both messages; the flag is set before ItemPaint, which takes the colour
        // from it.
        item->m_selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT;
        FrameSendMessage(FrameGetChild(frame, ITEM_CHILD_HIGHLIGHT),
                         GM_CTL_SELECTION_MSG_SET_SELECTED, (void *)(uintptr_t)item->m_selected,
                         nullptr);
        ItemPaint(item);
      }
      return 1;
    case ITEM_MSG_IS_DIRECTORY:
      return item && item->IsDirectory();
    case ITEM_MSG_COPY_NAME:
      if (item && extra)
        item->CopyName((char16_t *)extra);
      return 1;
    case ITEM_MSG_QUERY:
      if (!item)
        return 0;
      // The meaning of the answer depends on the kind, so the asker has to know it. The parent
      // entry answers 0, as does an item that was not made.
      return item->IsDirectory() ? (int32_t)((DirItem *)item)->m_dirId
                                 : ((TemplateItem *)item)->m_cannotApply;
    case ITEM_MSG_SET_AGENT:
      if (item && !item->IsDirectory()) {
        auto *t = (TemplateItem *)item;
        t->m_agent = (uint32_t)(uintptr_t)param;
        // Set even if the item's state stays the same, because the tip's summary depends on the
        // target and ItemReevaluate may return early.
        ItemSetTip(t);
        ItemReevaluate(t);
      }
      return 1;
    case ITEM_MSG_KEY:
      // Fills the flags only; the name in the key is written by the separate ITEM_MSG_COPY_NAME
      // that KeyOf sends.
      if (item && extra) {
        auto *key = (TemplatesListKey *)extra;
        key->isTemplate = !item->IsDirectory();
        key->isParent = item->IsDirectory() && !((DirItem *)item)->m_dirId;
        key->cannotApply = !item->IsDirectory() && ((TemplateItem *)item)->m_cannotApply;
      }
      return 1;
    case UI_MSG_ACCOUNT_TEMPLATE_REPLACED:
      // The message reaches each template item, and only the one with the replaced id loads its
      // data again. Its tip needs no change, as the id is the same.
      if (item && !item->IsDirectory() &&
          (uint32_t)(uintptr_t)param == ((TemplateItem *)item)->m_templateId)
        ItemReevaluate((TemplateItem *)item);
      break;
    case UI_MSG_TPL_SECONDARY:
      // Here param points to the agent's id instead of carrying it. Items without a target are
      // left alone, since nothing can grey them.
      if (item && !item->IsDirectory() && param && ((TemplateItem *)item)->m_agent &&
          *(const uint32_t *)param == ((TemplateItem *)item)->m_agent)
        ItemReevaluate((TemplateItem *)item);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // In an item 20 units high the icon lands at x = (20 - 16) / 2 = 2 and y = 20 - 4 - 16 =
        // 0, and the name starts to its right at x = 20.
        FrameRect all = {0, 0, rec->clientWidth, rec->clientHeight};
        if (uint32_t h = FrameGetChild(frame, ITEM_CHILD_HIGHLIGHT))
          FrameMarginsPlace(h, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &all, nullptr);
        // The icon 4 units below the top (frames count y from the bottom).
        if (uint32_t icon = FrameGetChild(frame, ITEM_CHILD_ICON))
          FrameSetRect(icon, {(ITEM_INSET_LEFT - ICON_SIDE) / 2, rec->clientHeight - ICON_TOP - ICON_SIDE},
                       {ICON_SIDE, ICON_SIDE});
        FrameRect text = {ITEM_INSET_LEFT, 0, rec->clientWidth, rec->clientHeight};
        if (uint32_t name = FrameGetChild(frame, ITEM_CHILD_NAME))
          FrameMarginsPlace(name, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &text,
                            nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        // The width is at least what is available and grows for long names: with 200 available, a
        // name of 190 needs 190 + 20 = 210. A name 14 high still gives an item of 20.
        FramePoint size = {0, 0};
        if (uint32_t name = FrameGetChild(frame, ITEM_CHILD_NAME))
          FrameMeasure(&size, name, {rec->availWidth, 0});
        *rec->desired = {std::max(rec->availWidth, size.x + ITEM_INSET_LEFT),
                         std::max(size.y, ITEM_MIN_HEIGHT)};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The key points into the caller's buffer, so that buffer must outlive the key. It has to hold
// TEMPLATES_PATH_CHARS.
TemplatesListKey KeyOf(uint32_t item, char16_t *name) {
  TemplatesListKey key = {false, false, false, name};
  // Leaves an empty name if the item does not answer.
  name[0] = 0;
  FrameSendMessage(item, ITEM_MSG_KEY, nullptr, &key);
  FrameSendMessage(item, ITEM_MSG_COPY_NAME, nullptr, name);
  if (!key.isTemplate) {
    // Folders sort by their last part, as shown.
    const char16_t *slash = StrRChr(name, u'\\');
    if (slash)
      StrCopy(name, TplLiteral(slash + 1).text, TEMPLATES_PATH_CHARS);
  }
  return key;
}

// Returns 1 when TemplatesListAfter holds for A against B. The keys are asked from the items at
// each comparison, four messages in all, so nothing is cached here; an item whose key changes must
// be resorted, as ItemReevaluate does.
uint32_t SortFunc(uint32_t itemA, uint32_t itemB) {
  char16_t nameA[TEMPLATES_PATH_CHARS], nameB[TEMPLATES_PATH_CHARS];
  TemplatesListKey a = KeyOf(itemA, nameA), b = KeyOf(itemB, nameB);
  return TemplatesListAfter(a, b) ? 1u : 0u;
}

// ---- Tooltip -----------------------------------------------------------------------

int32_t TipProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *create = (const TipCreate *)(param ? *(void **)param : nullptr);
      // Without a template id the tip stays without a summary child, and the layout and measure
      // cases skip it.
      if (!create || !create->templateId)
        break;
      if (uint32_t summary = FrameCreate(hdr->frameId, TIP_STYLE, 0, TemplatesSummaryProc,
                                         nullptr, nullptr)) {
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT,
                         (void *)(uintptr_t)create->agent, nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE,
                         (void *)(uintptr_t)create->templateId, nullptr);
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        FrameRect all = {0, 0, rec->clientWidth, rec->clientHeight};
        if (uint32_t summary = FrameGetChild(hdr->frameId, 0))
          FrameMarginsPlace(summary, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &all,
                            nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        // The tip takes its size from the summary, which the layout case then stretches over the
        // whole client area.
        if (uint32_t summary = FrameGetChild(hdr->frameId, 0))
          FrameMeasure(rec->desired, summary, {rec->availWidth, rec->availHeight});
        return 1;
      }
      break;
    default:
      break;
  }
  // Ends in UiCtlTipProc instead of FrameDefProc, so the tip control handles what is not answered
  // here.
  return UiCtlTipProc(hdr, param, extra);
}

// ---- List --------------------------------------------------------------------------

struct List {
  uint32_t m_frameId = 0;
  // The current folder with a backslash at both ends: "\" is the root, and Enter writes the folder
  // "pvp" as "\pvp\".
  char16_t m_path[TEMPLATES_PATH_CHARS] = u"\\";
  // The target whose fitness greys the templates; 0 greys none. It is handed to each template item
  // as it is made.
  uint32_t m_agent = 0;
  // ACCOUNT_TEMPLATE_TYPES itself means that no type is chosen; the list then stays empty and the
  // title is left as it is.
  uint32_t m_type = ACCOUNT_TEMPLATE_TYPES;
  // A reload's selection, until the list is filled again.
  bool m_reselect = false;
  // Tells a template from a folder, since both may bear the wanted name.
  bool m_reselectTemplate = false;
  char16_t m_reselectName[TEMPLATES_PATH_CHARS] = {};
};

// The items live in the frame list that is the view's page, not in the list frame itself. The
// result is looked up at each call and not stored.
uint32_t Items(const List *l) {
  return CtlViewGetPage(FrameGetChild(l->m_frameId, CHILD_VIEW));
}

// The store's filter for the current folder: the path without its
// leading "\".
const char16_t *Filter(const List *l) {
  // Points into m_path and changes with it: "\pvp\" yields "pvp\".
  return l->m_path + 1;
}

void SetTitle(List *l) {
  uint32_t title = FrameGetChild(l->m_frameId, CHILD_TITLE);
  if (!title || l->m_type >= ACCOUNT_TEMPLATE_TYPES)
    return;
  char16_t dir[TEMPLATES_PATH_CHARS];
  AccountCliTemplateGetDirectory(l->m_type, ACCOUNT_TEMPLATE_STORE_LOCAL, dir);
  std::u16string text = dir;
  // m_path brings its own leading backslash, so no separator is added: "T" and "\pvp\" make
  // "T\pvp\".
  text += l->m_path;
  CtlTextSetCodedText(title, TplLiteralText(text.c_str()));
}

void AddTemplate(List *l, uint32_t id) {
  const uint32_t items = Items(l);
  const uint32_t code = TemplatesListItemCode(id, true);
  // An id already listed is left alone, so an added message for a template that Fill has picked up
  // makes no second item.
  if (!items || CtlFrameListGetItemFrameId(items, code))
    return;
  CtlFrameListAddItem(items, 0, code, ItemProc, (void *)(uintptr_t)l->m_agent);
}

// Selects the item of that kind and name, if listed.
void SelectByName(List *l, bool isTemplate, const char16_t *name) {
  const uint32_t items = Items(l);
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(items, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    char16_t other[TEMPLATES_PATH_CHARS] = {};
    FrameSendMessage(item, ITEM_MSG_COPY_NAME, nullptr, other);
    // Bit 0 of the code must agree with the wanted kind. Folders are compared by their full path,
    // so equal last parts in different folders do not match.
    if ((code & 1) == (isTemplate ? 1u : 0u) && !StrCmp(other, name)) {
      CtlFrameListSelectItem(items, code);
      return;
    }
    // Moves on from the current code; the walk ends when no further item is given. Without a match
    // the selection stays as it was.
    CtlFrameListGetRelativeItem(items, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
}

void Fill(List *l) {
  const uint32_t items = Items(l);
  if (!items)
    return;
  uint32_t selected = 0;
  // Read before CtlFrameListClear, which removes the selected item along with the others.
  const bool hadSelection = CtlFrameListGetSelection(items, &selected);
  CtlFrameListClear(items);
  if (l->m_type >= ACCOUNT_TEMPLATE_TYPES)
    return;
  // The root is the one-character path "\" and has no parent entry; "\pvp\" has length 5 and gets
  // one under code 0.
  if (StrLen(l->m_path) > 1)
    CtlFrameListAddItem(items, 0, 0, ItemProc, nullptr);
  // The enumerators keep their place in this variable: they start from 0 and put the next id into
  // it until they return false.
  uint32_t dir = 0;
  while (AccountCliTemplateDirEnum(l->m_type, Filter(l), &dir))
    CtlFrameListAddItem(items, 0, TemplatesListItemCode(dir, false), ItemProc, nullptr);
  uint32_t id = 0;
  while (AccountCliTemplateEnum(l->m_type, Filter(l), &id))
    AddTemplate(l, id);
  // A selection remembered by Reload is used once and goes before the old code, whose id no longer
  // counts after a rescan.
  if (l->m_reselect) {
    l->m_reselect = false;
    SelectByName(l, l->m_reselectTemplate, l->m_reselectName);
  } else if (hadSelection && CtlFrameListGetItemFrameId(items, selected)) {
    CtlFrameListSelectItem(items, selected);
  }
}

void Reload(List *l) {
  // The store gives its templates new ids: the selection is found again
  // by its name.
  char16_t selectedName[TEMPLATES_PATH_CHARS] = {};
  // Stays 0 if nothing is selected; m_reselect is then false and the kind and name stored below go
  // unused.
  uint32_t selected = 0;
  const bool hadSelection = CtlFrameListGetSelection(Items(l), &selected);
  if (hadSelection)
    if (uint32_t item = CtlFrameListGetItemFrameId(Items(l), selected))
      FrameSendMessage(item, ITEM_MSG_COPY_NAME, nullptr, selectedName);
  // Kept in the record because Fill may run only later, when the store reports that it is ready.
  l->m_reselect = hadSelection;
  l->m_reselectTemplate = (selected & 1) != 0;
  StrCopy(l->m_reselectName, selectedName, TEMPLATES_PATH_CHARS);
  // Takes away the wait child of an earlier reload, so that its code is free for a new one.
  FrameDestroy(FrameGetChild(l->m_frameId, CHILD_WAIT));
  if (l->m_type >= ACCOUNT_TEMPLATE_TYPES) {
    Fill(l);
    return;
  }
  // The selected name has to be saved by now, as clearing takes the old ids out of the store.
  AccountCliTemplateClearType(l->m_type);
  AccountCliTemplateRescan(l->m_type);
  SetTitle(l);
  // A ready message sent during the rescan is ignored, because no wait child exists then; this
  // test fills the list in that case. Otherwise the wait child is made and the message handler
  // fills the list.
  if (AccountCliTemplateIsReady(l->m_type)) {
    Fill(l);
  } else if (uint32_t wait = FrameCreate(l->m_frameId, 0, CHILD_WAIT, UiCtlTipProc, nullptr,
                                         nullptr)) {
    // Layout gives the wait child the same rectangle as the view, so the z-order decides which of
    // them is seen.
    FrameSetZOrder(wait, 1);
  }
}

// Enters the folder of the item code; the parent entry climbs one level.
bool Enter(List *l, uint32_t code) {
  if (code & 1)
    return false;
  if (!code) {
    if (!TemplatesListParentPath(l->m_path))
      return false;
  } else {
    // Built from the root and not added to m_path, because the store's folder name is already the
    // whole path: "pvp\monk" becomes "\pvp\monk\".
    std::u16string path = u"\\";
    path += AccountCliTemplateDirGetName(code >> 1);
    path += u'\\';
    // size() leaves out the terminator, so a path that just fills the buffer is refused as well
    // instead of being cut.
    if (path.size() >= TEMPLATES_PATH_CHARS)
      return false;
    StrCopy(l->m_path, path.c_str(), TEMPLATES_PATH_CHARS);
  }
  SetTitle(l);
  // Runs after the path has changed, because Filter reads the new folder from m_path.
  Fill(l);
  return true;
}

// Turns the frame list's notices into those of the templates list; notices from other children are
// dropped.
void Notify(List *l, const FrameNotifyRec *rec) {
  if (rec->childCode != CHILD_VIEW)
    return;
  const uint32_t frame = l->m_frameId;
  switch (rec->notifyId) {
    case CTL_FRAMELIST_NOTIFY_SELECTED: {
      const uint32_t code = (uint32_t)(uintptr_t)rec->a;
      // Splits the item code into id and kind: 11 becomes {5, 1}, template 5.
      TemplatesListSelection sel = {code >> 1, code & 1};
      FrameNotifyParent(frame, TEMPLATES_LIST_NOTIFY_SELECTED, &sel, nullptr);
      break;
    }
    case CTL_FRAMELIST_NOTIFY_DESELECTED: {
      const uint32_t code = (uint32_t)(uintptr_t)rec->a;
      // Only a deselected template is reported; for a folder the parent hears nothing.
      if (code & 1)
        FrameNotifyParent(frame, TEMPLATES_LIST_NOTIFY_CHANGED, (void *)(uintptr_t)(code >> 1),
                          nullptr);
      break;
    }
    case CTL_FRAMELIST_NOTIFY_ITEM: {
      // The item's own notice is nested in the outer one; its childCode is the item code.
      auto *item = (const FrameNotifyRec *)rec->a;
      if (!item || item->notifyId != ITEM_NOTIFY_DOUBLE)
        break;
      // Copied out first, because Enter clears the list and with it the item that sent the notice.
      const uint32_t code = (uint32_t)item->childCode;
      if (code & 1)
        FrameNotifyParent(frame, TEMPLATES_LIST_NOTIFY_ACTIVATED, (void *)(uintptr_t)code, nullptr);
      else if (Enter(l, code))
        FrameNotifyParent(frame, TEMPLATES_LIST_NOTIFY_CHANGED, nullptr, nullptr);
      break;
    }
    default:
      break;
  }
}

void Create(List *l, uint32_t frame) {
  l->m_frameId = frame;
  if (uint32_t title = TplStatic(frame, CHILD_TITLE, 0, nullptr))
    FrameSetTextStyle(title, TITLE_TEXT_STYLE);
  if (uint32_t view = FrameCreate(frame, 0, CHILD_VIEW, UiCtlViewProc, nullptr, nullptr)) {
    const CtlViewPage page = {0, CtlFrameListSelProc, nullptr};
    CtlViewSetPage(view, &page);
    // The sort function is in place before the first item: with no type chosen yet, the list is
    // filled only after TEMPLATES_LIST_MSG_SET_TYPE.
    if (uint32_t items = CtlViewGetPage(view))
      CtlFrameListSetSortFunc(items, SortFunc);
  }
  for (uint32_t msg : {UI_MSG_ACCOUNT_TEMPLATE_ADDED, UI_MSG_ACCOUNT_TEMPLATE_REMOVED,
                       UI_MSG_ACCOUNT_TEMPLATE_READY})
    FrameRegisterMessage(frame, msg);
}

void Layout(List *l, const FrameLayoutRec *rec) {
  const uint32_t frame = l->m_frameId;
  const float half = std::ceil(FrameGetFontHeight(frame) / 2);
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  if (uint32_t title = FrameGetChild(frame, CHILD_TITLE)) {
    FrameMarginsParams used = {};
    FrameMarginsPlace(title, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &used);
    // The title takes the height it needs, and the rest is left for the items.
    FrameMarginsShrink(used.outHeight, FRAME_MARGINS_TOP, &m);
  }
  FrameMarginsShrink(half, FRAME_MARGINS_TOP, &m);
  FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &m);
  // In a very low frame the margins would cross. With a height of 20, a title of 12 and gaps of 8,
  // y1 falls to 0 and y0 rises to 8; y1 is then set to 8, an empty rectangle.
  if (m.y1 < m.y0)
    m.y1 = m.y0;
  for (int32_t code : {CHILD_VIEW, CHILD_WAIT})
    if (uint32_t child = FrameGetChild(frame, code)) {
      // A copy for each child, as FrameMarginsPlace gets a pointer it can write through and both
      // children need the full area.
      FrameRect r = m;
      FrameMarginsPlace(child, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
    }
}

}  // namespace

int32_t TemplatesListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  List *l = nullptr;
  // On create the record does not exist yet, and a class query is passed on without one; the other
  // cases check l before using it.
  if (hdr->msgId != FRAME_MSG_CREATE && hdr->msgId != FRAME_MSG_CLASS_QUERY)
    l = CtlRecordGet<List>(hdr);
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if ((l = CtlRecordCreate<List>(hdr)))
        Create(l, hdr->frameId);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<List>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (l && param) {
        Notify(l, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case TEMPLATES_LIST_MSG_GET_PATH:
      if (l && param)
        StrCopy((char16_t *)param, l->m_path, TEMPLATES_PATH_CHARS);
      return 1;
    case TEMPLATES_LIST_MSG_GET_SELECTION:
      if (l && param) {
        auto *sel = (TemplatesListSelection *)param;
        uint32_t code = 0;
        if (CtlFrameListGetSelection(Items(l), &code))
          *sel = {code >> 1, code & 1};
        else
          *sel = {0, 1};
      }
      return 1;
    case TEMPLATES_LIST_MSG_ENTER:
      if (l) {
        uint32_t code = 0;
        // Does what a double click on a folder does, but sends no TEMPLATES_LIST_NOTIFY_CHANGED;
        // the sender has to react by itself.
        if (CtlFrameListGetSelection(Items(l), &code))
          Enter(l, code);
      }
      return 1;
    case TEMPLATES_LIST_MSG_RELOAD:
      if (l)
        Reload(l);
      return 1;
    case TEMPLATES_LIST_MSG_SELECT:
      if (l && param) {
        auto *sel = (const TemplatesListSelection *)param;
        const uint32_t items = Items(l);
        const uint32_t code = TemplatesListItemCode(sel->id, sel->isTemplate != 0);
        // Id 0 names an item only as a folder, the parent entry, and only below the root. The pair
        // {0, 1} that GET_SELECTION gives for no selection therefore clears the selection here.
        const bool wanted = sel->id || (!sel->isTemplate && StrLen(l->m_path) > 1);
        if (wanted && CtlFrameListGetItemFrameId(items, code))
          CtlFrameListSelectItem(items, code);
        else
          CtlFrameListClearSelection(items);
      }
      return 1;
    case TEMPLATES_LIST_MSG_SET_AGENT:
      if (l) {
        // Stored for templates added later; those already listed get the new target by message
        // below.
        l->m_agent = (uint32_t)(uintptr_t)param;
        const uint32_t items = Items(l);
        uint32_t item = 0, code = 0;
        CtlFrameListGetRelativeItem(items, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
          FrameSendMessage(item, ITEM_MSG_SET_AGENT, param, nullptr);
          CtlFrameListGetRelativeItem(items, CTL_FRAMELIST_NEXT, code, &item, &code);
        }
      }
      return 1;
    case TEMPLATES_LIST_MSG_SET_TYPE:
      if (l) {
        const uint32_t type = (uint32_t)(uintptr_t)param;
        ASSERT_MSG(type <= ACCOUNT_TEMPLATE_TYPES, "type <= ACCOUNT_TEMPLATE_TYPES");
        // Setting the type already shown does nothing; a fresh scan of the same type takes
        // TEMPLATES_LIST_MSG_RELOAD.
        if (type <= ACCOUNT_TEMPLATE_TYPES && type != l->m_type) {
          l->m_type = type;
          Reload(l);
        }
      }
      return 1;
    case UI_MSG_ACCOUNT_TEMPLATE_ADDED:
      if (l && l->m_type < ACCOUNT_TEMPLATE_TYPES) {
        const uint32_t id = (uint32_t)(uintptr_t)param;
        if (AccountCliTemplateGetType(id) != l->m_type)
          break;
        // Only a template of the current folder joins the list.
        uint32_t walk = 0;
        bool here = false;
        while (AccountCliTemplateEnum(l->m_type, Filter(l), &walk))
          here = here || walk == id;
        if (here)
          AddTemplate(l, id);
      }
      break;
    case UI_MSG_ACCOUNT_TEMPLATE_REMOVED:
      if (l) {
        // The item is looked up by its code alone; the store is not asked about the id, as it may
        // have forgotten the template already.
        const uint32_t code = TemplatesListItemCode((uint32_t)(uintptr_t)param, true);
        if (const uint32_t items = Items(l); items && CtlFrameListGetItemFrameId(items, code))
          CtlFrameListRemoveItem(items, code);
      }
      break;
    case UI_MSG_ACCOUNT_TEMPLATE_READY:
      // Acts only while the wait child stands, that is when Reload has left the filling to this
      // message.
      if (l && (uint32_t)(uintptr_t)param == l->m_type &&
          FrameGetChild(l->m_frameId, CHILD_WAIT)) {
        FrameDestroy(FrameGetChild(l->m_frameId, CHILD_WAIT));
        Fill(l);
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (l && param) {
        Layout(l, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
