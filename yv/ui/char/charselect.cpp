// The character select window.
#include "yv/ui/char/charselect.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/char/uichdelete.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/char/uichinfo.h"
#include "yv/ui/char/uichmodel.h"
#include "yv/ui/char/uichrename.h"
#include "yv/ui/char/uichsummary.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uiwindow.h"

namespace {

// Runs the character select window: it lists the account's characters, keeps one selected by name
// and turns presses into dialogs, host requests and notifications to the parent. Rebuild sends the
// same sequence of slots to the parent and to the selector child, so both must get the same clear,
// add, remove and rename steps. Deleting, and playing a character that isn't the current one, wait
// for a reply: the window is disabled behind a wait dialog until OnNetEvent closes it and finishes
// the work. Buttons follow m_selectedChar, so UpdateButtons has to run after the selection or the
// character count changes.
enum : int32_t {
  CHILD_LOGOUT = 6,
  CHILD_PLAY = 7,
  CHILD_PLAY_NO_CHAR = 8,
  CHILD_CREATE = 10,
  CHILD_CREATE_NO_CHAR = 11,
  CHILD_DELETE = 12,
  CHILD_EDIT_ACCOUNT = 13,
  CHILD_INFO = 14,
  CHILD_DELETE_DIALOG = 15,
  CHILD_RENAME = 16,
  CHILD_STATUS_OVERRIDE = 17,
  CHILD_STORE = 18,
  CHILD_RENAME_CONFIRMED_DIALOG = 19,
  CHILD_RENAME_DIALOG = 20,
  CHILD_SELECTOR = 21,
  CHILD_SLOT_COUNT = 22,
  CHILD_SORT = 23,
  CHILD_WAIT_DELETE = 24,
  CHILD_WAIT_SELECT = 25,
  CHILD_ERROR = 26,
};

enum : uint32_t {
  PREF_ENUM_CHAR_SORT = 0,
  TEXT_SLOT_COUNT = 41843,
  TEXT_SORT_LABEL = 36213,
  TEXT_STORE = 33141,
  SOUND_PRESS = 175328,
  BUTTON_PRESS = 70,  // a button's programmatic press
  NOTIFY_PRESSED = 6,
  NOTIFY_DIALOG_OPENED = 2,
  NOTIFY_DIALOG_CLOSING = 3,
  NOTIFY_VALUE = 7,
  // Notification numbers are shared between children: 7 is a cancel from a wait dialog but a
  // chosen card from the selector. A number means something only together with the child code.
  NOTIFY_CANCEL = 7,
  CARD_CHOSEN = 7,
  DIALOG_STYLE = 48,
};

constexpr float FADE_SECONDS = 0.25f;

bool DefaultGetSummaryByIndex(uint32_t index, GcCharacterSummary *out) {
  return GcGetCharacterSummaryByIndex(index, out);
}

// The login client keeps no count of purchased slots yet: every account has
// the base two.
uint32_t DefaultExtraSlots() {
  return 0;
}

constexpr CharSelectHost DEFAULT_HOST = {DefaultGetSummaryByIndex, GcDeleteCharacter,
                                         GcPlayCharacter, GcCancel, DefaultExtraSlots};
// Can be changed through CharSelectHostGet. Summaries by name come from UiCharHostGet instead, so
// replacing this table alone doesn't redirect them.
CharSelectHost s_host = DEFAULT_HOST;

// Gives 1 or 0 for a summary that decodes as it stands, and -1 when decoding fails or sets
// updated.
int32_t PvpOf(const CharacterInfo &info) {
  UiCharSummary summary;
  uint32_t updated = 0;
  if (!UiCharSummaryDecode(&summary, info.bytes, info.data, &updated) || updated)
    return -1;
  return summary.isPvp ? 1 : 0;
}

// ---- Sort control ------------------------------------------------------------

const uint32_t SORT_TEXTS[] = {33901, 33903, 34767};
enum : uint32_t {
  SORT_CHILD_LIST = 0,
  SORT_CHILD_LABEL = 1,
  // Label: left, centred, its own width; list: left, top, its own width.
  SORT_PLACE_LABEL = FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER,
  SORT_PLACE_LIST = FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
};

// Places the label and, half a line to its right, the list. Layout and measure go through the same
// children, placements and gap in the same order; a change to one needs the same change in the
// other, or the reported size no longer fits the content.
int32_t CharSortProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      uint32_t drop = FrameCreate(hdr->frameId, 0x300, 0, UiCtlDropListProc, nullptr, nullptr);
      for (uint32_t text : SORT_TEXTS)
        CtlDropListAddItem(drop, TextEncodeId(text), 0);
      // The preference is an item index here and the sort mode in Rebuild, so the order of
      // SORT_TEXTS has to match the CHAR_SORT values.
      CtlDropListSetSelection(drop, PrefGetEnum(PREF_ENUM_CHAR_SORT));
      uint32_t label = FrameCreate(hdr->frameId, 0x8300, 1, CtlTextProc, nullptr, nullptr);
      CtlTextSetCodedText(label, TextEncodeId(TEXT_SORT_LABEL));
      CtlTextSetLayoutParam(label, 8);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      const FrameNotifyRec *n = (const FrameNotifyRec *)param;
      // Passed up under this control's own code, so the window sees a choice in the list as coming
      // from CHILD_SORT. Numbers up to 5 stay inside.
      if (n->childCode == 0 && n->notifyId > 5)
        FrameNotifyParent(hdr->frameId, n->notifyId, n->a, n->b);
      break;
    }
    case FRAME_MSG_LAYOUT: {
      const FrameLayoutRec *layout = (const FrameLayoutRec *)param;
      if (!layout)
        break;
      // The label first, then the list after half a line of space.
      FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
      if (uint32_t label = FrameGetChild(hdr->frameId, SORT_CHILD_LABEL))
        FrameMarginsPlace(label, SORT_PLACE_LABEL, &margins, nullptr);
      // Takes the gap from the space the label has left: a font height of 16 moves the list 8
      // units further.
      FrameMarginsShrink(FrameGetFontHeight(hdr->frameId) / 2, FRAME_MARGINS_LEFT, &margins);
      if (uint32_t drop = FrameGetChild(hdr->frameId, SORT_CHILD_LIST))
        FrameMarginsPlace(drop, SORT_PLACE_LIST, &margins, nullptr);
      break;
    }
    case FRAME_MSG_MEASURE: {
      // The default runs first because the desired size is written over its answer below; its
      // return value is kept.
      int32_t result = FrameDefProc(hdr, param, extra);
      FrameMeasureRec *measure = (FrameMeasureRec *)param;
      if (!measure || !measure->desired)
        return result;
      FrameRect margins = {0, 0, measure->availWidth, measure->availHeight};
      FramePoint used = {0, 0};
      if (uint32_t label = FrameGetChild(hdr->frameId, SORT_CHILD_LABEL))
        FrameMarginsMeasure(label, SORT_PLACE_LABEL, &margins, &used, nullptr);
      FrameMarginsReserve(FrameGetFontHeight(hdr->frameId) / 2, FRAME_MARGINS_LEFT, &margins,
                          &used);
      if (uint32_t drop = FrameGetChild(hdr->frameId, SORT_CHILD_LIST))
        FrameMarginsMeasure(drop, SORT_PLACE_LIST, &margins, &used, nullptr);
      *measure->desired = used;
      return result;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Art ---------------------------------------------------------------------

enum : uint32_t {
  ART_HEADER = 164426,
  ART_INFO_BACKGROUND = 296984,
};

// The source area runs from 0, 0 to dims, so dims must be the picture's own size for all of it to
// show.
void AddArt(uint32_t frame, const FrameRect &rect, uint32_t fileId, Coord2u dims) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  FrameContentAddArt(frame, rect, path, dims, FramePoint{0, 0},
                     FramePoint{(float)dims.x, (float)dims.y}, 0, 0, 0, nullptr);
}

// Added to the info panel: its background reaches 36 units below it.
int32_t CharInfoBackgroundProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && param) {
    const FrameDrawRec *draw = (const FrameDrawRec *)param;
    if (draw->dirtyLayers & 1) {
      FrameRect rect = draw->frameRect;
      // Y grows upwards, so a smaller y0 reaches further down: a panel with its bottom at 100 gets
      // a background that starts at 64.
      rect.y0 -= 36;
      AddArt(hdr->frameId, rect, ART_INFO_BACKGROUND, Coord2u(128, 128));
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- The window --------------------------------------------------------------

class CharSelectWindow : public CUiWindow {
public:
  void OnCreate(void *createParam) override;
  void OnDraw(const FrameDrawRec *draw) override;
  void OnEnable(uintptr_t enabled) override;
  void OnNetEvent(const FrameRawEventRec *event) override;
  void OnChildNotify(const FrameNotifyRec *notify) override;
  void OnShow(uintptr_t shown) override;

  void Rebuild(uint32_t mode);
  void Select(const char16_t *name, bool notify);
  void Play();
  uint32_t CreateSlot() const { return m_createSlot; }

private:
  uint32_t Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
  // Panels 3 and 4 come only from a form; without them nothing fades.
  void Fade(int32_t code, float from, float to, float seconds, uint32_t flags) {
    if (uint32_t child = Child(code))
      FrameFadeOpacity(child, from, to, seconds, flags);
  }
  void MakeButton(int32_t code, const char16_t *name, uint32_t style, uint32_t textId);
  void BuildList(TArray<CharListEntry> *list);
  void ShowInfo(const char16_t *name);
  void FadeInfoOut();
  void UpdateButtons();
  void PlayNow();
  void RemoveCharacter(const char16_t *name);
  uint32_t SelectorSelection();
  void OpenWait(int32_t code);

  // Characters only, without the empty slots that fill up the list.
  uint32_t m_charCount = 0;
  // Stays -1 until child 3 sends a count. Any value but zero lets child 3 fade in again after
  // child 4.
  int32_t m_panelCount = -1;
  // Empty when no character is selected, as on an empty card.
  char16_t m_selectedChar[64] = {};
  // Points into the object itself, so a copied window would still point at the first one's buffer.
  const char16_t *m_selectedPtr = m_selectedChar;  // the dialogs' create argument points here
  // The card for a new character when the selector reports no selection.
  uint32_t m_createSlot = 0;
  uint32_t m_slotTotal = 0;
  // Kept so that a server reply can rebuild the list in the order now in use.
  uint32_t m_sortMode = 0;
};

void CharSelectWindow::MakeButton(int32_t code, const char16_t *name, uint32_t style,
                                  uint32_t textId) {
  uint32_t button = FrameCreate(m_frameId, style, code, UiCtlBtnProc, nullptr, name);
  CtlBtnSetCodedText(button, TextEncodeId(textId));
}

void CharSelectWindow::OnCreate(void *) {
  FrameSetMouseFlags(m_frameId, 0, (uint32_t)-1);
  // Play and create each have two buttons with the same text. UpdateButtons shows one pair while a
  // character is selected and the NO_CHAR pair otherwise.
  MakeButton(CHILD_PLAY, u"Play", 0x620000, 451);
  MakeButton(CHILD_CREATE, u"CharCreate", 0x220000, 447);
  MakeButton(CHILD_PLAY_NO_CHAR, u"PlayNoChar", 0x220000, 451);
  MakeButton(CHILD_CREATE_NO_CHAR, u"CharCreateNoChar", 0x620000, 447);
  MakeButton(CHILD_DELETE, u"CharDelete", 0x220002, 448);
  MakeButton(CHILD_LOGOUT, u"Logout", 0x222000, 450);
  MakeButton(CHILD_EDIT_ACCOUNT, u"EditAcct", 0x220000, 449);
  MakeButton(CHILD_RENAME, u"CharRename", 0x220002, 87533);
  MakeButton(CHILD_STORE, u"Store", 0x220000, TEXT_STORE);

  uint32_t status =
      FrameCreate(m_frameId, 0, CHILD_STATUS_OVERRIDE, UiCtlDropListProc, nullptr, u"StatusOverride");
  // Pairs of text and status. The order shown isn't the order of the values, so the status goes
  // along as item data: index 1 holds status 3, and the preset index 0 holds status 1.
  const uint32_t STATUS_ENTRIES[4][2] = {{72995, 1}, {72992, 3}, {72993, 2}, {72994, 0}};
  for (const auto &entry : STATUS_ENTRIES)
    CtlDropListAddItem(status, TextEncodeId(entry[0]), entry[1]);
  CtlDropListSetSelection(status, 0);

  uint32_t selector = FrameCreate(m_frameId, 0, CHILD_SELECTOR, CharSelectorProc, nullptr, u"Selector");
  FrameSetZOrder(selector, -1);
  uint32_t sort = FrameCreate(m_frameId, 0x300, CHILD_SORT, CharSortProc, nullptr, u"Sort");
  FrameSetZOrder(sort, 2);
  uint32_t slotCount = FrameCreate(m_frameId, 0x4000, CHILD_SLOT_COUNT, CtlTextProc, nullptr, u"SlotCount");
  CtlTextSetLayoutParam(slotCount, 8);

  m_selectedChar[0] = 0;
  // Needs the selector and the slot count, which it fills, so it comes after their creation. With
  // the name empty it takes the host's current character as the selection.
  Rebuild(PrefGetEnum(PREF_ENUM_CHAR_SORT));
  FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
  // An account without characters gets the create button pressed for it at once.
  if (!m_charCount)
    FrameSendMessage(Child(CHILD_CREATE), BUTTON_PRESS, nullptr, nullptr);
  FrameSetFormName(m_frameId, u"UiCharSelect");
  FrameRegisterMessage(m_frameId, FRAME_MSG_RAW_EVENT);
}

void CharSelectWindow::OnDraw(const FrameDrawRec *draw) {
  if (!(draw->dirtyLayers & 1))
    return;
  const FrameRect &r = draw->frameRect;
  // The strip is the top 64 units: with y1 at 768 it runs from 704 to 768.
  AddArt(m_frameId, FrameRect{r.x0, r.y1 - 64, r.x1, r.y1}, ART_HEADER, Coord2u(256, 64));
}

void CharSelectWindow::BuildList(TArray<CharListEntry> *list) {
  CharListEntry entry = {};
  entry.index = -1;
  for (uint32_t i = 0; s_host.getSummaryByIndex(i, &entry.info); ++i) {
    // An entry with a nonzero state is left out but doesn't end the loop, so a place in the list
    // can differ from the host's index.
    if (!entry.info.state)
      list->Add(entry);
  }
  m_charCount = list->Count();
  m_slotTotal = CHAR_SELECT_SLOTS_BASE + s_host.extraCharacterSlots();
  if (uint32_t slotCount = Child(CHILD_SLOT_COUNT))
    CtlTextSetCodedText(slotCount,
                        TextEncodeIdArgs(TEXT_SLOT_COUNT, 1, m_slotTotal, 2, m_charCount, 0));
  if (list->Count() >= 2)
    CharSelectSortByName(list);
  CharListEntry empty = {};
  empty.index = -1;
  // Comes after the sort by name, so the empty slots start out last. Three characters and five
  // slots give two empty entries; an account with more characters than slots gets none and loses
  // none.
  while (list->Count() < m_slotTotal)
    list->Add(empty);
}

// Reads the characters again and replaces the slots in both views, then restores the selection. A
// mode without a case here keeps the order by name that BuildList made.
void CharSelectWindow::Rebuild(uint32_t mode) {
  m_sortMode = mode;
  TArray<CharListEntry> list;
  BuildList(&list);
  switch (mode) {
    case CHAR_SORT_CUSTOM: {
      TArray<uint8_t> order;
      CharSelectReadOrderPref(&order);
      // When CharSelectApplyOrder returns true, the order is taken from the list again and written
      // back to the preference.
      if (CharSelectApplyOrder(&list, order.Ptr(), order.Count())) {
        CharSelectSaveOrder(list, &order);
        CharSelectWriteOrderPref(order);
      }
      CharSelectSortByIndex(&list);
      break;
    }
    case CHAR_SORT_PVP_FIRST:
      CharSelectSortPvpFirst(&list, PvpOf);
      break;
  }

  // Both receivers are cleared before the first add. They then get the slots in one order, empty
  // ones included, so a card index means the same slot to both.
  FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_CLEAR_SLOTS, nullptr, nullptr);
  uint32_t selector = Child(CHILD_SELECTOR);
  FrameSendMessage(selector, CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr);
  for (uint32_t i = 0; i < list.Count(); ++i) {
    CharSelectorAdd add = {};
    UiCharModel *model = nullptr;
    if (list[i].info.name[0]) {
      // Only a named slot gets a model; an empty one sends null pointers. The reference taken here
      // lasts for the two sends, so a receiver that keeps the model needs a reference of its own.
      model = UiCharModelCreate();
      model->AddRef();
      add = {&list[i].info, model};
    }
    FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_ADD_SLOT, &add, nullptr);
    FrameSendMessage(selector, CHAR_SELECTOR_MSG_ADD, &add, nullptr);
    if (model)
      model->Release();
  }

  if (m_selectedChar[0]) {
    // Select copies its argument into m_selectedChar, so passing that buffer itself would make
    // source and target the same.
    char16_t name[64];
    StrCopy(name, m_selectedChar, 64);
    Select(name, true);
  } else {
    CharacterInfo current;
    // A null name asks for the current character. A nonzero state or an empty name counts as
    // having none.
    UiCharHostGet()->getCharacterSummary(nullptr, &current);
    const char16_t *name = current.state || !current.name[0] ? nullptr : current.name;
    StrCopy(m_selectedChar, name ? name : u"", 64);
    if (name)
      ShowInfo(name);
    UpdateButtons();
    // The name points into a local record, so a receiver must copy it if it wants to keep it.
    FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_SELECTED, (void *)name, nullptr);
    FrameSendMessage(selector, CHAR_SELECTOR_MSG_SELECT, (void *)name, nullptr);
  }
  // Read last, when the selector has its new cards and its selection.
  m_createSlot = SelectorSelection();
}

// The preset -1 means no selection and becomes card 0, so the result can be used as a card index
// at once.
uint32_t CharSelectWindow::SelectorSelection() {
  int32_t selection = -1;
  FrameSendMessage(Child(CHILD_SELECTOR), CHAR_SELECTOR_MSG_GET_SELECTION, nullptr, &selection);
  return selection == -1 ? 0 : (uint32_t)selection;
}

// A null or empty name clears the selection, and receivers then get null and not an empty string.
// CharSelectProc passes false for notify, so that a selection requested by message isn't announced
// to the parent.
void CharSelectWindow::Select(const char16_t *name, bool notify) {
  StrCopy(m_selectedChar, name ? name : u"", 64);
  if (m_selectedChar[0])
    ShowInfo(m_selectedChar);
  else
    FadeInfoOut();
  UpdateButtons();
  const char16_t *selected = m_selectedChar[0] ? m_selectedChar : nullptr;
  if (notify)
    FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_SELECTED, (void *)selected, nullptr);
  FrameSendMessage(Child(CHILD_SELECTOR), CHAR_SELECTOR_MSG_SELECT, (void *)selected, nullptr);
}

// The panel is created on first use and then kept: FadeInfoOut only makes it invisible, and a
// later call updates it and fades it back in.
void CharSelectWindow::ShowInfo(const char16_t *name) {
  if (uint32_t info = Child(CHILD_INFO)) {
    FrameSendMessage(info, CHAR_INFO_MSG_UPDATE, (void *)name, nullptr);
    FrameFadeOpacity(info, 0, 1, FADE_SECONDS, 0);
    return;
  }
  uint32_t info = FrameCreate(m_frameId, 0, CHILD_INFO, CharInfoProc, (void *)name, u"Info");
  // Set again now that the form has one more child to lay out.
  FrameSetFormName(m_frameId, u"UiCharSelect");
  FrameAddClass(info, CharInfoBackgroundProc, 0);
  FrameSetZOrder(info, 1);
  FrameFadeOpacity(info, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
}

void CharSelectWindow::FadeInfoOut() {
  if (uint32_t info = Child(CHILD_INFO))
    FrameFadeOpacity(info, 1, 0, FADE_SECONDS, 0);
}

void CharSelectWindow::UpdateButtons() {
  // Each enable below also depends on the window's own state, which is why OnEnable calls this
  // method.
  bool e = FrameIsEnabled(m_frameId);
  bool s = m_selectedChar[0] != 0;
  auto set = [this](int32_t code, bool enable) {
    if (uint32_t child = Child(code))
      FrameEnable(child, enable);
  };
  auto show = [this](int32_t code, bool shown) {
    if (uint32_t child = Child(code))
      FrameShow(child, shown);
  };
  show(CHILD_PLAY, s);
  show(CHILD_CREATE, s);
  show(CHILD_PLAY_NO_CHAR, !s);
  show(CHILD_CREATE_NO_CHAR, !s);
  // With as many characters as slots both create buttons are disabled, whichever of them is
  // showing.
  bool room = m_charCount < m_slotTotal;
  set(CHILD_CREATE, e && room);
  set(CHILD_CREATE_NO_CHAR, e && room);
  set(CHILD_DELETE, e && m_charCount > 0 && s);
  set(CHILD_RENAME, e && m_charCount > 0 && s);
  set(CHILD_EDIT_ACCOUNT, e);
  set(CHILD_LOGOUT, e);
  set(CHILD_STORE, e);
  set(CHILD_PLAY, e && s);
  set(CHILD_PLAY_NO_CHAR, e && s);
  set(CHILD_STATUS_OVERRIDE, e && s);
}

// Leaves the window disabled; the reply in OnNetEvent enables it again. The code must be the one
// that the reply looks for, and it also decides which request a cancel applies to.
void CharSelectWindow::OpenWait(int32_t code) {
  FrameEnable(m_frameId, false);
  FrameCreate(m_frameId, 0, code, DlgNetCancelProc, nullptr, nullptr);
}

// Needs a selected character. A pending rename opens the rename dialog and any other nonzero
// status an error box; the host's current character plays at once. Otherwise a select request goes
// out, and PlayNow follows when OnNetEvent gets result 0.
void CharSelectWindow::Play() {
  ASSERT_MSG(m_selectedChar[0], "m_selectedChar[0]");
  CharacterInfo info;
  UiCharHostGet()->getCharacterSummary(m_selectedChar, &info);
  if (info.value == CHAR_SELECT_STATUS_RENAME) {
    uint32_t dialog = FrameCreate(m_frameId, DIALOG_STYLE, CHILD_RENAME_DIALOG, CharRenameProc,
                                  &m_selectedPtr, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    return;
  }
  if (info.value) {
    UiErrorBoxShowCode(m_frameId, CHILD_ERROR, info.value);
    return;
  }
  CharacterInfo current;
  UiCharHostGet()->getCharacterSummary(nullptr, &current);
  // StrCmp gives 0 for equal names, so this is the case where the selected character is already
  // the current one.
  if (!current.state && !StrCmp(current.name, m_selectedChar)) {
    PlayNow();
    return;
  }
  // The dialog opens before the request goes out, so even an immediate reply finds it there to
  // close.
  OpenWait(CHILD_WAIT_SELECT);
  uint32_t words[2] = {0, 0};
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, words, nullptr);
  s_host.selectCharacter(m_selectedChar);
}

// Reached both directly from Play and from the server's reply, so it fetches the summary itself.
void CharSelectWindow::PlayNow() {
  CharacterInfo info;
  UiCharHostGet()->getCharacterSummary(m_selectedChar, &info);
  ASSERT_MSG(!StrCmp(m_selectedChar, info.name), "!StrCmp(characterName, characterInfo.characterName)");
  uint32_t status = Child(CHILD_STATUS_OVERRIDE);
  int32_t selection = CtlDropListGetSelection(status);
  // A negative index means that nothing is chosen, and the status falls back to 0.
  uint32_t statusOverride = selection < 0 ? 0 : CtlDropListGetItemData(status, (uint32_t)selection);
  ASSERT_MSG(statusOverride < FRIEND_STATUSES, "statusOverride < FRIEND_STATUSES");
  CharPlayRecord record = {};
  memcpy(record.characterId, info.id, sizeof(record.characterId));
  StrCopy(record.characterName, info.name, GC_CHARACTER_CHARS);
  // The record holds at most the summary's room, whatever the count says.
  record.summaryBytes = info.bytes <= GC_SUMMARY_DATA_BYTES ? info.bytes : GC_SUMMARY_DATA_BYTES;
  memcpy(record.summary, info.data, record.summaryBytes);
  record.statusOverride = statusOverride;
  // The record lives on the stack, so the parent has to copy what it needs before it returns.
  FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_PLAY, &record, nullptr);
}

// Takes the character out of both views first, then out of the saved order, and rebuilds the list
// at the end. It must be called while m_charCount still includes the character.
void CharSelectWindow::RemoveCharacter(const char16_t *deleted) {
  ASSERT_MSG(m_charCount, "m_charCount");
  char16_t name[GC_CHARACTER_CHARS];
  StrCopy(name, deleted, GC_CHARACTER_CHARS);
  // A handler of the messages below may destroy this window. The id is kept in a local variable so
  // that it can be checked before a member is touched again.
  uint32_t frame = m_frameId;
  FrameNotifyParent(frame, CHAR_SELECT_NOTIFY_REMOVE_SLOT, name, nullptr);
  if (!FrameIsValid(frame))
    return;
  FrameSendMessage(Child(CHILD_SELECTOR), CHAR_SELECTOR_MSG_REMOVE, name, nullptr);
  if (!FrameIsValid(frame))
    return;
  m_selectedChar[0] = 0;
  UpdateButtons();
  FadeInfoOut();

  TArray<CharListEntry> list;
  // Puts the deleted name back into the list that CharSelectOrderWithout works on. When the host
  // lists three characters, BuildList counts four with this entry, and the decrement below brings
  // the count back to three.
  CharListEntry stand = {};
  stand.index = -1;
  StrCopy(stand.info.name, name, GC_CHARACTER_CHARS);
  list.Add(stand);
  BuildList(&list);
  TArray<uint8_t> order, saved;
  CharSelectReadOrderPref(&order);
  CharSelectOrderWithout(&list, name, order.Ptr(), order.Count(), &saved);
  CharSelectWriteOrderPref(saved);
  // BuildList counted the stand-in: the count is the one before the delete.
  --m_charCount;
  if (!m_charCount) {
    m_selectedChar[0] = 0;
    FadeInfoOut();
    UpdateButtons();
    FrameSendMessage(Child(CHILD_SELECTOR), CHAR_SELECTOR_MSG_SELECT, nullptr, nullptr);
    // With the last character gone, the parent is asked to create a new one on card 0.
    FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_CREATE, (void *)(uintptr_t)0, nullptr);
  }
  Rebuild(m_sortMode);
}

void CharSelectWindow::OnEnable(uintptr_t) {
  UpdateButtons();
}

// The selector is switched on its own here, whatever the other children do.
void CharSelectWindow::OnShow(uintptr_t shown) {
  if (uint32_t selector = Child(CHILD_SELECTOR))
    FrameShow(selector, shown != 0);
}

void CharSelectWindow::OnNetEvent(const FrameRawEventRec *event) {
  // Only network events large enough to hold the head go on; this also keeps the subtraction below
  // from wrapping around.
  if (event->header[1] != EVENT_NETWORK || event->header[2] < sizeof(EventNetworkHead))
    return;
  EventNetworkHead head;
  memcpy(&head, event->payload, sizeof(head));
  const uint8_t *data = (const uint8_t *)event->payload + sizeof(head);
  // The data begins with a four-byte result, so anything shorter is dropped. The second test keeps
  // head.bytes within what the event really carries.
  if (head.bytes < 4 || event->header[2] - sizeof(head) < head.bytes)
    return;
  uint32_t result;
  // Copied byte by byte, since nothing promises that the payload is aligned for a direct read.
  memcpy(&result, data, 4);
  UiErrorReply reply = {};
  reply.code = result;
  switch (head.kind) {
    case GC_KIND_DELETE_CHARACTER: {
      // The wait dialog is closed and the window enabled whatever the result is, or a failed
      // request would leave the player locked out.
      if (uint32_t wait = Child(CHILD_WAIT_DELETE))
        FrameDestroy(wait);
      FrameEnable(m_frameId, true);
      // Result 0 removes the character, 1 ends quietly and any other code opens an error box. The
      // play reply below follows the same scheme.
      if (result == 0) {
        char16_t name[GC_CHARACTER_CHARS] = {};
        // After the result comes the name in two-byte units: 24 bytes give (24 - 4) / 2 = 10
        // characters. The cap leaves the last element of the zeroed array as the terminator.
        uint32_t chars = (head.bytes - 4) / 2;
        if (chars > GC_CHARACTER_CHARS - 1)
          chars = GC_CHARACTER_CHARS - 1;
        memcpy(name, data + 4, chars * 2);
        RemoveCharacter(name);
      } else if (result != 1) {
        UiErrorBoxCreateForError(m_frameId, CHILD_ERROR, GC_KIND_DELETE_CHARACTER, reply);
      }
      break;
    }
    case GC_KIND_PLAY_CHARACTER:
      if (uint32_t wait = Child(CHILD_WAIT_SELECT))
        FrameDestroy(wait);
      FrameEnable(m_frameId, true);
      if (result == 0) {
        // The selection may have been cleared during the wait; then there is nothing to play.
        if (m_selectedChar[0])
          PlayNow();
      } else if (result != 1) {
        UiErrorBoxCreateForError(m_frameId, CHILD_ERROR, GC_KIND_PLAY_CHARACTER, reply);
      }
      break;
    case GC_KIND_CREATE_CHARACTER:
      // The result isn't looked at: the list is read from the host again in either case.
      Rebuild(m_sortMode);
      break;
  }
}

void CharSelectWindow::OnChildNotify(const FrameNotifyRec *n) {
  // Goes by the number alone, so a choice in the sort list, a confirmed dialog or a 6 from child 3
  // makes the sound as well.
  if (n->notifyId == NOTIFY_PRESSED && n->childCode != 0)
    UiCharHostGet()->playSound(SOUND_PRESS);
  switch (n->childCode) {
    case 3:
      if (n->notifyId == 6) {
        // Children 3 and 4 take turns: this 6 brings in 4 and fades out 3, and an 8 from 4 turns
        // it round while the count isn't zero.
        Fade(4, 0, 1, 0.5f, FRAME_FADE_FOCUS);
        Fade(3, 1, 0, 0.5f, 0);
      } else if (n->notifyId == 7) {
        m_panelCount = (int32_t)(intptr_t)n->a;
        if (m_panelCount)
          Fade(3, 0, 1, 0.5f, 0);
      }
      break;
    case 4:
      if (n->notifyId == 8) {
        // A nonzero argument takes one off the count. From 2 it drops to 1 and child 3 fades in;
        // from 1 it drops to 0 and child 3 fades out.
        if (n->a)
          --m_panelCount;
        if (m_panelCount)
          Fade(3, 0, 1, 0.5f, 0);
        else
          Fade(3, 1, 0, 0.5f, 0);
        Fade(4, 1, 0, 0.5f, 0);
      }
      break;
    case CHILD_LOGOUT:
      if (n->notifyId == NOTIFY_PRESSED)
        FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_LOGOUT, nullptr, nullptr);
      break;
    case CHILD_PLAY:
    case CHILD_PLAY_NO_CHAR:
      if (n->notifyId == NOTIFY_PRESSED)
        Play();
      break;
    case CHILD_CREATE:
    case CHILD_CREATE_NO_CHAR:
      if (n->notifyId == NOTIFY_PRESSED) {
        int32_t selection = -1;
        FrameSendMessage(Child(CHILD_SELECTOR), CHAR_SELECTOR_MSG_GET_SELECTION, nullptr,
                         &selection);
        // The selector's present selection comes first; the remembered card is used only when
        // there is none.
        uint32_t card = selection == -1 ? m_createSlot : (uint32_t)selection;
        FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_CREATE, (void *)(uintptr_t)card, nullptr);
        // With the name cleared, the Rebuild after a creation reply selects the host's current
        // character and not the earlier one.
        m_selectedChar[0] = 0;
      }
      break;
    case CHILD_DELETE:
      if (n->notifyId == NOTIFY_PRESSED) {
        ASSERT_MSG(m_selectedChar[0], "m_selectedChar[0]");
        // Opening the dialog deletes nothing. The request is sent when the dialog reports
        // NOTIFY_PRESSED with the name, under CHILD_DELETE_DIALOG.
        uint32_t dialog = FrameCreate(m_frameId, DIALOG_STYLE, CHILD_DELETE_DIALOG,
                                      CharDeleteProc, &m_selectedPtr, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
      }
      break;
    case CHILD_EDIT_ACCOUNT:
      if (n->notifyId == NOTIFY_PRESSED)
        FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_EDIT_ACCOUNT, nullptr, nullptr);
      break;
    case CHILD_STORE:
      if (n->notifyId == NOTIFY_PRESSED) {
        // The store's front page: no context, no features, no promotion.
        UiStoreParam store = {0, 0, 0};
        FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_STORE, &store, nullptr);
      }
      break;
    case CHILD_DELETE_DIALOG:
      if (n->notifyId == NOTIFY_DIALOG_OPENED) {
        FrameEnable(m_frameId, false);
      } else if (n->notifyId == NOTIFY_DIALOG_CLOSING) {
        FrameEnable(m_frameId, true);
      } else if (n->notifyId == NOTIFY_PRESSED) {
        const char16_t *name = (const char16_t *)n->a;
        ASSERT_MSG(name, "characterName");
        // Opened before the request, as in Play, so that the reply finds the dialog.
        OpenWait(CHILD_WAIT_DELETE);
        s_host.deleteCharacter(name);
      }
      break;
    case CHILD_RENAME:
      if (n->notifyId == NOTIFY_PRESSED) {
        uint32_t dialog = FrameCreate(m_frameId, DIALOG_STYLE, CHILD_RENAME_CONFIRMED_DIALOG,
                                      CharPaidRenameProc, &m_selectedPtr, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
      }
      break;
    case CHILD_RENAME_CONFIRMED_DIALOG:
    case CHILD_RENAME_DIALOG:
      if (n->notifyId == NOTIFY_DIALOG_OPENED) {
        FrameEnable(m_frameId, false);
      } else if (n->notifyId == NOTIFY_DIALOG_CLOSING) {
        FrameEnable(m_frameId, true);
      } else if (n->notifyId == NOTIFY_PRESSED && n->a) {
        CharSelectorRename rename;
        // Works on a copy, so that both names can be given a terminator without writing to the
        // sender's record.
        memcpy(&rename, n->a, sizeof(rename));
        rename.oldName[GC_CHARACTER_CHARS - 1] = rename.newName[GC_CHARACTER_CHARS - 1] = 0;
        FadeInfoOut();
        ShowInfo(rename.newName);
        // Written directly and not through Select, which would send the new name to the selector
        // before the rename message below has told it that name.
        StrCopy(m_selectedChar, rename.newName, 64);
        FrameNotifyParent(m_frameId, CHAR_SELECT_NOTIFY_RENAMED, &rename, nullptr);
        FrameSendMessage(Child(CHILD_SELECTOR), CHAR_SELECTOR_MSG_RENAME, &rename, nullptr);
      }
      break;
    case CHILD_SELECTOR:
      if (n->notifyId == CARD_CHOSEN && n->a) {
        const CharSelectorChoice *choice = (const CharSelectorChoice *)n->a;
        Select(choice->name, true);
        m_createSlot = choice->cardIndex == -1 ? 0 : (uint32_t)choice->cardIndex;
        // Comes after Select, so Play already finds the name. A card without a name presses create
        // instead, with m_createSlot set to that card.
        if (choice->doubleClick)
          FrameSendMessage(Child(choice->name ? CHILD_PLAY : CHILD_CREATE), BUTTON_PRESS, nullptr,
                           nullptr);
      }
      break;
    case CHILD_SORT:
      if (n->notifyId == NOTIFY_PRESSED) {
        // The argument carries the chosen mode, which is stored as the preference and used for the
        // rebuild.
        uint32_t mode = (uint32_t)(uintptr_t)n->a;
        PrefSetEnum(PREF_ENUM_CHAR_SORT, mode);
        Rebuild(mode);
      }
      break;
    case CHILD_WAIT_DELETE:
      // Only passes the cancel on to the host; closing the dialog and enabling the window are left
      // to the reply in OnNetEvent.
      if (n->notifyId == NOTIFY_CANCEL)
        s_host.cancel(CHAR_SELECT_CANCEL_DELETE);
      break;
    case CHILD_WAIT_SELECT:
      if (n->notifyId == NOTIFY_CANCEL)
        s_host.cancel(CHAR_SELECT_CANCEL_SELECT);
      break;
  }
}

}  // namespace

int32_t CharSelectProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The window's own messages are answered only while the frame has an instance. Without one they
  // go to UiCtlInstanceProc like the rest.
  if (hdr->frameId && hdr->param && *hdr->param) {
    CharSelectWindow *window = UiCtlInstance<CharSelectWindow>(hdr);
    switch (hdr->msgId) {
      case CHAR_SELECT_MSG_GET_CREATE_SLOT:
        // The result pointer is optional; without it the message does nothing.
        if (extra)
          *(uint32_t *)extra = window->CreateSlot();
        return 0;
      case CHAR_SELECT_MSG_PLAY:
        // Play works on m_selectedChar, so the name has to be set first, and the sender must pass
        // a name that isn't empty.
        window->Select((const char16_t *)param, false);
        window->Play();
        return 0;
      case CHAR_SELECT_MSG_SELECT:
        window->Select((const char16_t *)param, false);
        return 0;
    }
  }
  return UiCtlInstanceProc<CharSelectWindow>(hdr, param, extra);
}

// Gives the table in use and not a copy, so a changed entry takes effect at the next call through
// it and lasts until CharSelectHostReset.
CharSelectHost *CharSelectHostGet() {
  return &s_host;
}

void CharSelectHostReset() {
  s_host = DEFAULT_HOST;
}
