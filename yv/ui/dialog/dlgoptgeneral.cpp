// The general page of the options window.
#include "yv/ui/dialog/dlgoptgeneral.h"

#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/lang/langapi.h"
#include "yv/net/cli/gcapi.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/dialog/dlgoptions.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uilang.h"
#include "yv/ui/uiwindow.h"

namespace {

// Builds the page from one table of controls and binds each check box, slider and drop list to a
// preference or a language setting. Creation reads the stored values into the controls, and
// OnChildNotify writes each change back at once. The language lists start disabled and are filled
// a second time when the native names have been decoded. Language calls go through s_language,
// which can be exchanged. Size changes of labels and check boxes are gathered behind a timer into
// one new layout.
enum : uint32_t {
  LABEL_STYLE = 0x20000,
  CHECK_STYLE = 0x8000,
  HEADER_TEXT_STYLE = 8,
  LANGUAGE_HIDDEN = 7,  // never offered
  LANGUAGE_FOLLOW_TEXT = 0xFFFF,
  TEXT_FOLLOW_TEXT = 56291,
  TEXT_NAME_WITH_NATIVE = 71289,
  TEXT_REFUSED_RESTRICTED = 1382,
  TEXT_REFUSED_STORE = 40930,
  FRAME_MSG_LANGUAGE_CHANGED = UI_WINDOW_MSG_LANGUAGE,
  RELAYOUT_TIMER = 0,
};

// Selects how OnCreate builds a control and how OnChildNotify reads its notices. CHECK_INVERTED
// shows the opposite of its flag, so a ticked box means a flag of 0.
enum Kind : uint8_t { HEADER, CHECK, CHECK_INVERTED, LABEL, DROP, SLIDER };

// One row of the table below. Labels and drop lists leave pref at 0 and it is not read for them;
// min and max count for sliders alone.
struct Control {
  int32_t code;
  const char16_t *formName;
  Kind kind;
  uint32_t text;
  uint32_t pref;  // flag (check boxes) or value (sliders)
  int32_t min, max;
};

// In the order they are created.
const Control CONTROLS[] = {
    {29, u"HeaderText", HEADER, 38702, 0, 0, 0},
    {DLG_GENERAL_CHILD_RATINGS, u"CheckShowKoreanRatings", CHECK, 73953, 18, 0, 0},
    {0, u"LanguagesText", LABEL, 1377, 0, 0, 0},
    {DLG_GENERAL_CHILD_LANGUAGES, u"LanguagesDropList", DROP, 0, 0, 0, 0},
    {1, u"LanguagesAudioText", LABEL, 56290, 0, 0, 0},
    {DLG_GENERAL_CHILD_AUDIO_LANGUAGES, u"LanguagesAudioDropList", DROP, 0, 0, 0, 0},
    {2, u"FilterText", LABEL, 1378, 0, 0, 0},
    {DLG_GENERAL_CHILD_FILTER, u"FilterDropList", DROP, 0, 0, 0, 0},
    {3, u"ClockText", LABEL, 78873, 0, 0, 0},
    {DLG_GENERAL_CHILD_CLOCK, u"ClockDropList", DROP, 0, 0, 0, 0},
    {7, u"CheckMouseDisableWalk", CHECK_INVERTED, 1393, 23, 0, 0},
    {8, u"CheckMouseInvertVertical", CHECK, 1394, 22, 0, 0},
    {23, u"CheckWalkDoubleTap", CHECK, 1415, 66, 0, 0},
    {5, u"CheckCompassLock", CHECK, 78871, 92, 0, 0},
    {6, u"CheckMouseDisableAction", CHECK_INVERTED, 1392, 21, 0, 0},
    {19, u"CheckTargetEnableAutoForCombat", CHECK, 73529, 57, 0, 0},
    {20, u"CheckTargetEnableAutoForNonCombat", CHECK, 73530, 58, 0, 0},
    {21, u"CheckTargetHighlight", CHECK, 1405, 59, 0, 0},
    {24, u"CheckWindowDisableClose", CHECK, 55111, 69, 0, 0},
    {14, u"CheckSkillHotkeyDisableTip", CHECK, 55110, 52, 0, 0},
    {10, u"CheckSkillDescriptionUseConciseText", CHECK, 76863, 50, 0, 0},
    {11, u"CheckIgnoreNonFriendWhispers", CHECK, 100269, 85, 0, 0},
    {12, u"CheckChatTimestamps", CHECK, 100271, 86, 0, 0},
    {15, u"CheckInventoryCollapseBags", CHECK, 100286, 87, 0, 0},
    {16, u"CheckInventoryShowRarity", CHECK, 100287, 88, 0, 0},
    {17, u"CheckNameplatesShowOther", CHECK, 1476, 89, 0, 0},
    {18, u"CheckNameplatesShowTargets", CHECK, 1478, 90, 0, 0},
    {22, u"CheckTargetTagDistanceFadeEnable", CHECK_INVERTED, 78225, 60, 0, 0},
    {13, u"CheckSkillEffectDisableTip", CHECK, 55297, 51, 0, 0},
    {25, u"CheckFloaterSkillShowText", CHECK, 56289, 17, 0, 0},
    {26, u"FloaterScaleLabel", LABEL, 31686, 0, 0, 0},
    {DLG_GENERAL_CHILD_FLOATER_SCALE, u"FloaterScaleSlider", SLIDER, 0,
     DLG_GENERAL_PREF_VALUE_FLOATER_SCALE, 0, 100},
    {27, u"CameraFovLabel", LABEL, 100272, 0, 0, 0},
    {DLG_GENERAL_CHILD_CAMERA_FOV, u"CameraFovSlider", SLIDER, 0, DLG_GENERAL_PREF_VALUE_CAMERA_FOV,
     50, 100},
    {28, u"CameraRotateLabel", LABEL, 100273, 0, 0, 0},
    {DLG_GENERAL_CHILD_CAMERA_ROTATE, u"CameraRotateSlider", SLIDER, 0,
     DLG_GENERAL_PREF_VALUE_CAMERA_ROTATE, 25, 175},
};

// Label and control of each row, top to bottom.
const int32_t ROWS[][2] = {{0, 30}, {1, 31}, {2, 32}, {3, 4}, {26, 33}, {27, 34}, {28, 35}};
// The order on screen, which differs from the order of creation. A new check box must be entered
// both here and in CONTROLS, or it gets no place in the column. Code 9 comes last and exists only
// in territory 1.
const int32_t CHECK_ORDER[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

const DlgGeneralLanguageProcs DEFAULT_LANGUAGE = {UiLanguageGet, UiLanguageValidate, UiLanguageSet};
// Shared by every use of the page. The pointer is kept, not the contents, so a table put in here
// must live as long as it is set.
const DlgGeneralLanguageProcs *s_language = &DEFAULT_LANGUAGE;

const Control *Find(int32_t code) {
  for (const Control &c : CONTROLS)
    if (c.code == code)
      return &c;
  // Null covers children outside the table, such as the error box with code 36, and OnChildNotify
  // then ignores their notices.
  return nullptr;
}

struct GeneralPage : ctlinstance<GeneralPage> {
  // Indexed by language. An empty string means not decoded yet.
  std::u16string m_decodedNativeLanguageNames[DLG_GENERAL_NATIVE_NAMES];
  // True from the moment the timer is set until Relayout has finished.
  bool m_relayoutPending = false;

  uint32_t Child(int32_t code) const { return FrameGetChild(m_frameId, code); }

  void OnCreate(void *createParam) {
    uint32_t f = m_frameId;
    uint32_t territory = GcGetAccountTerritory();
    for (const Control &c : CONTROLS) {
      // In other territories child 9 does not exist, although the layout still names it.
      if (c.code == DLG_GENERAL_CHILD_RATINGS && territory != 1)
        continue;
      uint32_t frame = 0;
      switch (c.kind) {
        case HEADER:
        case LABEL:
          frame = FrameCreate(f, c.kind == LABEL ? (uint32_t)LABEL_STYLE : 0u, c.code, CtlTextProc, nullptr,
                              c.formName);
          CtlTextSetCodedText(frame, TextEncodeId(c.text));
          if (c.kind == HEADER)
            FrameSetTextStyle(frame, HEADER_TEXT_STYLE);
          break;
        case CHECK:
        case CHECK_INVERTED: {
          frame = FrameCreate(f, CHECK_STYLE, c.code, UiCtlBtnProc, nullptr, c.formName);
          CtlBtnSetCodedText(frame, TextEncodeId(c.text));
          bool flag = PrefGetFlag(c.pref) != 0;
          // With flag 23 set, the inverted box 7 starts unchecked. OnChildNotify applies the same
          // inversion when it stores.
          CtlBtnSetChecked(frame, c.kind == CHECK_INVERTED ? !flag : flag);
          break;
        }
        case DROP:
          frame = FrameCreate(f, 0, c.code, UiCtlDropListProc, nullptr, c.formName);
          break;
        case SLIDER: {
          CtlSliderRange range = {c.min, c.max};
          frame = FrameCreate(f, 0, c.code, UiCtlSliderProc, &range, c.formName);
          // The value is set after creation, since the range goes in with the create call.
          CtlSliderSetValue(frame, (int32_t)PrefGetValue(c.pref));
          break;
        }
      }
    }
    // The language lists wait for the native names.
    FrameEnable(Child(DLG_GENERAL_CHILD_LANGUAGES), false);
    FrameEnable(Child(DLG_GENERAL_CHILD_AUDIO_LANGUAGES), false);
    uint32_t clock = Child(DLG_GENERAL_CHILD_CLOCK);
    // The row number is itself the stored clock value, so the order of these texts must not
    // change. The filter below works the same way.
    for (uint32_t text : {78874u, 78875u, 78876u})
      CtlDropListAddItem(clock, TextEncodeId(text), 0);
    uint32_t mode = PrefGetValue(DLG_GENERAL_PREF_VALUE_CLOCK);
    // A stored value above 2 selects the last row: 0 gives 0, 1 gives 1, and 7 gives 2.
    CtlDropListSetSelection(clock, mode < 2 ? mode : 2);
    uint32_t filter = Child(DLG_GENERAL_CHILD_FILTER);
    for (uint32_t text : {1379u, 1380u, 1381u})
      CtlDropListAddItem(filter, TextEncodeId(text), 0);
    uint32_t level = PrefGetChatFilter();
    CtlDropListSetSelection(filter, level < 2 ? level : 2);
    // The list still shows the stored level, but the player cannot change it.
    if (createParam || territory == 5 || territory == 6)
      FrameEnable(filter, false);
    // Each name decodes in its own language.
    uint32_t before = TextGetLanguage();
    // Counts from 10 down to 0. The language number is passed as the key of the request and comes
    // back in decoded->key, which tells OnDecoded where to put the name.
    for (uint32_t n = DLG_GENERAL_NATIVE_NAMES; n-- > 0;) {
      TextSetLanguage(n);
      FrameSetCodedText(f, TextEncodeId(LangGetNameTextId(n)), n);
    }
    // The loop ends with language 0 set, and without this line the text language would stay there.
    TextSetLanguage(before);
    // At this point the lists get the plain names, as the native ones have not been stored yet.
    FillLanguages();
    BuildLayout();
    FrameRegisterMessage(f, FRAME_MSG_LANGUAGE_CHANGED);
  }

  const char16_t *DisplayName(uint32_t language, int32_t current) {
    const char16_t *name = TextEncodeId(LangGetNameTextId(language));
    // The current text language needs no second name, since its name is already shown in that
    // language. The range test must stand before the array access: languages from 11 up have no
    // slot.
    if ((int32_t)language == current || language >= DLG_GENERAL_NATIVE_NAMES ||
        m_decodedNativeLanguageNames[language].empty())
      return name;
    return TextEncodeIdArgs(TEXT_NAME_WITH_NATIVE, TEXT_PARAM_CODED_FIRST, name,
                            TEXT_PARAM_LITERAL_FIRST, m_decodedNativeLanguageNames[language].c_str(),
                            0);
  }

  // Rebuilds both lists from nothing, so it can run again whenever names or languages change: at
  // creation, after the last native name and after a language change.
  void FillLanguages() {
    int32_t text = s_language->get(LANGUAGE_USE_TEXT);
    int32_t audio = s_language->get(LANGUAGE_USE_AUDIO);
    uint32_t list = Child(DLG_GENERAL_CHILD_LANGUAGES);
    CtlDropListClear(list);
    uint32_t count = LangEnumCount();
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t language = LangEnumGet(i);
      if (language == LANGUAGE_HIDDEN || !s_language->validate(language, LANGUAGE_USE_TEXT, nullptr))
        continue;
      // The language goes in as item data because rows and language numbers differ: with language
      // 7 left out, a later language sits at least one row higher than its number suggests.
      CtlDropListAddItem(list, DisplayName(language, text), language);
      if ((int32_t)language == text)
        CtlDropListSetSelection(list, CtlDropListGetCount(list) - 1);
    }
    uint32_t voices = Child(DLG_GENERAL_CHILD_AUDIO_LANGUAGES);
    CtlDropListClear(voices);
    // This entry must stay in row 0, because the code below and OnVoiceLanguage select it by that
    // number.
    CtlDropListAddItem(voices, TextEncodeId(TEXT_FOLLOW_TEXT), LANGUAGE_FOLLOW_TEXT);
    bool follow = PrefGetFlag(DLG_GENERAL_PREF_FLAG_AUDIO_MATCH_TEXT) != 0;
    if (follow)
      CtlDropListSetSelection(voices, 0);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t language = LangEnumGet(i);
      if (language == LANGUAGE_HIDDEN || !LangIsAudioLanguage(language) ||
          !s_language->validate(language, LANGUAGE_USE_AUDIO, nullptr))
        continue;
      // The text language is passed here too, not the voice language, because it decides which
      // name would be shown twice.
      CtlDropListAddItem(voices, DisplayName(language, text), language);
      // While the voice follows the text, row 0 stays selected even though the language in use
      // also has a row of its own.
      if (!follow && (int32_t)language == audio)
        CtlDropListSetSelection(voices, CtlDropListGetCount(voices) - 1);
    }
  }

  // Selects the first item that carries the data. Without a match the selection stays as it was.
  void SelectData(uint32_t list, uint32_t data) {
    uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
      if (CtlDropListGetItemData(list, i) == data) {
        CtlDropListSetSelection(list, i);
        return;
      }
  }

  void BuildLayout() {
    Ui::CLayout &l = m_layout;
    // Cleared first, because Relayout calls this again on the same layout object.
    l.Clear();
    float labelWidth = 0;
    for (const auto &row : ROWS) {
      uint32_t label = Child(row[0]);
      // Rows whose label does not exist add nothing to the width.
      if (!label)
        continue;
      FramePoint size;
      FrameMeasure(&size, label, {0, 0});
      if (size.x > labelWidth)
        labelWidth = size.x;
    }
    // All label cells get the width of the widest label plus 10, so the controls line up: labels
    // of 80 and 120 both get 130.
    labelWidth += 10;
    l.BeginColumn(3, 0, false);
    l.AddFrame(29, 0, 0, true);
    l.AddMarginFrame(3, 0, 0);
    for (const auto &row : ROWS) {
      l.BeginRow(3, 0, true);
      // The exact width keeps a short label from pulling its control to the left.
      l.AddFrame(row[0], 0, 1, true)->SetDims({labelWidth, 0}, Ui::CLayout::DIMS_EXACT);
      l.AddFrame(row[1], 3, 0, true);
      l.End();
    }
    for (int32_t code : CHECK_ORDER) {
      l.AddMarginFrame(3, 0, 0);
      l.AddFrame(code, 0, 0, true);
    }
    l.End();
  }

  void ShowRefusal(uint32_t language, uint32_t reason) {
    uint32_t text = 0;
    if (reason == LANGUAGE_REFUSED_RESTRICTED)
      text = TEXT_REFUSED_RESTRICTED;
    else if (reason == LANGUAGE_REFUSED_STORE)
      text = TEXT_REFUSED_STORE;
    // Any other reason, 0 included, shows no box.
    if (!text)
      return;
    UiErrorBoxCreate(m_frameId, DLG_GENERAL_CHILD_ERROR,
                     TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST,
                                      TextEncodeId(LangGetNameTextId(language)), 0),
                     false, false);
  }

  void OnTextLanguage(uint32_t index) {
    uint32_t list = Child(DLG_GENERAL_CHILD_LANGUAGES);
    uint32_t language = CtlDropListGetItemData(list, index);
    // Read before the change, because a refusal has to put this language back into the list.
    int32_t current = s_language->get(LANGUAGE_USE_TEXT);
    if ((int32_t)language == current)
      return;
    uint32_t reason = 0;
    if (s_language->set(language, LANGUAGE_USE_TEXT, &reason)) {
      // When the voice follows the text, it is changed along with it. The result is not looked at,
      // so a refused voice leaves the new text language in place and shows no error.
      if (PrefGetFlag(DLG_GENERAL_PREF_FLAG_AUDIO_MATCH_TEXT))
        s_language->set(language, LANGUAGE_USE_AUDIO, nullptr);
      return;
    }
    // The drop list already shows the refused choice, so the old one is selected again before the
    // error box opens.
    SelectData(list, (uint32_t)current);
    ShowRefusal(language, reason);
  }

  void OnVoiceLanguage(uint32_t index) {
    uint32_t list = Child(DLG_GENERAL_CHILD_AUDIO_LANGUAGES);
    uint32_t data = CtlDropListGetItemData(list, index);
    // 0xFFFF is a marker and not a language. It is replaced by the current text language before
    // any language call sees it.
    bool follow = data == LANGUAGE_FOLLOW_TEXT;
    bool wasFollowing = PrefGetFlag(DLG_GENERAL_PREF_FLAG_AUDIO_MATCH_TEXT) != 0;
    if (follow && wasFollowing)
      return;
    PrefSetFlag(DLG_GENERAL_PREF_FLAG_AUDIO_MATCH_TEXT, follow);
    uint32_t target = follow ? (uint32_t)s_language->get(LANGUAGE_USE_TEXT) : data;
    // Only the flag changes when the voice is already right. With text and voice both 0, choosing
    // to follow stores the flag and stops here.
    if ((int32_t)target == s_language->get(LANGUAGE_USE_AUDIO))
      return;
    uint32_t reason = 0;
    if (s_language->set(target, LANGUAGE_USE_AUDIO, &reason))
      return;
    if (wasFollowing) {
      PrefSetFlag(DLG_GENERAL_PREF_FLAG_AUDIO_MATCH_TEXT, 1);
      // Row 0 is the follow entry that FillLanguages adds first.
      CtlDropListSetSelection(list, 0);
    } else {
      int32_t audio = s_language->get(LANGUAGE_USE_AUDIO);
      if (audio >= 0)
        SelectData(list, (uint32_t)audio);
    }
    ShowRefusal(target, reason);
  }

  // Here a is a row number for drop lists and the new value for sliders.
  void OnChildNotify(const FrameNotifyRec *n) {
    int32_t code = n->childCode;
    uint32_t id = n->notifyId;
    uint32_t a = (uint32_t)(uintptr_t)n->a;
    // Notice 4 from children up to code 28 asks for a new layout and is caught before the table
    // lookup, so it never reaches the switch. The header and the children from code 30 up are left
    // out.
    if (code <= 28 && id == 4) {
      if (!m_relayoutPending) {
        // One timer serves a whole burst: if ten labels report in a row, the first sets the timer
        // and the other nine find the flag set.
        m_relayoutPending = true;
        FrameSetTimer(m_frameId, RELAYOUT_TIMER, 0);
      }
      return;
    }
    const Control *c = Find(code);
    if (!c)
      return;
    switch (c->kind) {
      case CHECK:
      case CHECK_INVERTED:
        if (id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED) {
          bool on = id == CTL_BTN_NOTIFY_CHECKED;
          PrefSetFlag(c->pref, c->kind == CHECK_INVERTED ? !on : on);
        }
        break;
      case SLIDER:
        // Values are stored on release, so dragging does not write the preference at each step.
        if (id != CTL_SLIDER_NOTIFY_RELEASED)
          break;
        PrefSetValue(c->pref, a);
        // The two camera sliders also take effect at once, while the floater scale is just stored.
        // Rotation is kept in percent and handed on as a factor: 25 becomes 0.25 and 175 becomes
        // 1.75.
        if (code == DLG_GENERAL_CHILD_CAMERA_FOV)
          GmCamSetFov((float)a);
        else if (code == DLG_GENERAL_CHILD_CAMERA_ROTATE)
          GmCamSetRotationSpeed(a / 100.0f);
        break;
      case DROP:
        if (id != CTL_DROPLIST_NOTIFY_SELECT)
          break;
        // For the clock and the filter the row number is stored as it is. The language lists pass
        // the row on, and the handler looks up the language in the item data.
        if (code == DLG_GENERAL_CHILD_CLOCK) {
          PrefSetValue(DLG_GENERAL_PREF_VALUE_CLOCK, a);
        } else if (code == DLG_GENERAL_CHILD_FILTER) {
          PrefSetChatFilter(a);
          uint32_t word = a;
          // The message carries the address of a local variable, so a receiver must read the level
          // before this call returns.
          FrameBroadcastMessage(DLG_GENERAL_MSG_CHAT_FILTER, &word, nullptr);
        } else if (code == DLG_GENERAL_CHILD_LANGUAGES) {
          OnTextLanguage(a);
        } else if (code == DLG_GENERAL_CHILD_AUDIO_LANGUAGES) {
          OnVoiceLanguage(a);
        }
        break;
      default:
        break;
    }
  }

  void OnDecoded(const FrameDecodedText *decoded) {
    ASSERT_MSG(decoded->key < DLG_GENERAL_NATIVE_NAMES,
               "language < arrsize(m_decodedNativeLanguageNames)");
    // Checked once more after the assert, so that a key out of range does not index the array if
    // execution goes on.
    if (decoded->key >= DLG_GENERAL_NATIVE_NAMES)
      return;
    m_decodedNativeLanguageNames[decoded->key] = decoded->text ? decoded->text : u"";
    // An empty text counts as not decoded, so the lists stay disabled until all 11 names have some
    // text.
    for (const std::u16string &name : m_decodedNativeLanguageNames)
      if (name.empty())
        return;
    FrameEnable(Child(DLG_GENERAL_CHILD_LANGUAGES), true);
    FrameEnable(Child(DLG_GENERAL_CHILD_AUDIO_LANGUAGES), true);
    // The second filling adds the native names, which were missing when the page was created.
    FillLanguages();
  }

  void Relayout() {
    BuildLayout();
    FrameRecalcLayout(m_frameId);
    // Cleared last, so notices that the new layout itself sets off do not start another timer.
    m_relayoutPending = false;
  }
};

}  // namespace

int32_t DlgOptGeneralProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      GeneralPage::Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      // Undoes the registration made at the end of OnCreate, while the page object still exists.
      FrameUnregisterMessage(hdr->frameId, FRAME_MSG_LANGUAGE_CHANGED);
      GeneralPage::Destroy(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        GeneralPage::Ptr(hdr)->OnChildNotify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_DECODED_TEXT:
      if (param)
        GeneralPage::Ptr(hdr)->OnDecoded((const FrameDecodedText *)param);
      return 1;
    case FRAME_MSG_TIMER:
      // The page sets a single timer, so its number need not be checked.
      GeneralPage::Ptr(hdr)->Relayout();
      return 1;
    case FRAME_MSG_LANGUAGE_CHANGED:
      if (GeneralPage *page = GeneralPage::Ptr(hdr)) {
        // The lists are refilled first: which name is shown alone depends on the current text
        // language, and the layout then measures the labels anew.
        page->FillLanguages();
        page->Relayout();
      }
      break;
    case FRAME_MSG_LAYOUT:
      GeneralPage::Layout(hdr, param);
      break;
    case FRAME_MSG_MEASURE: {
      // The default handling runs first and the page's own measurement afterwards, so the page has
      // the last word on the size. The returned result is still the default one.
      int32_t result = FrameDefProc(hdr, param, extra);
      GeneralPage::Measure(hdr, param);
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// A caller can hand the returned pointer back later to undo the change. An open page uses the new
// functions from its next language call on, but its lists are not refilled here.
const DlgGeneralLanguageProcs *DlgOptGeneralSetLanguageProcs(const DlgGeneralLanguageProcs *procs) {
  const DlgGeneralLanguageProcs *before = s_language;
  s_language = procs ? procs : &DEFAULT_LANGUAGE;
  return before;
}

const DlgGeneralLanguageProcs *DlgOptGeneralDefaultLanguageProcs() {
  return &DEFAULT_LANGUAGE;
}
