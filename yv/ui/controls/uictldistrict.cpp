// The district chooser: the compact control and its selection dialog.
#include "yv/ui/controls/uictldistrict.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/gamelib/gmterritory.h"
#include "yv/lang/langapi.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uidistrict.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uilang.h"

namespace {

constexpr float POPUP_HEIGHT = 150;
constexpr uint32_t COUNTS_STALE = DISTRICT_STATUS_STALE;
constexpr uint32_t MAP_TYPE_INTERNATIONAL = 19;
constexpr uint32_t NO_ENTRY = 0xFFFFFFFFu;
// Packed like the data of the other rows: territory 7, language 18, type 2, instance 0.
// EntryChosen drops the territory and language of the "more" row, so only the type field matters
// there.
constexpr uint32_t ENTRY_MORE_DATA = 0x07122000;

enum : uint32_t {
  PREF_VALUE_LAST_LANGUAGE_ABROAD = 5,
  PREF_VALUE_LAST_TERRITORY_ABROAD = 6,
};

enum : uint32_t {
  TEXT_ENTRY = 68159,
  TEXT_DISTRICT = 68160,
  TEXT_ANY_INSTANCE = 68155,
  TEXT_INSTANCE = 68157,
  TEXT_MORE = 68165,
  TEXT_INTERNATIONAL_LANGUAGE = 3,
  TEXT_OK = 35,
  TEXT_OK_TRAVEL = 687,
  TEXT_CANCEL = 24,
  TEXT_CONFIRM = 1144,
  TEXT_YES = 25,
  TEXT_NO = 26,
};

constexpr uint32_t CONFIRM_STYLE = 0x254000;
constexpr uint32_t DIALOG_STYLE = 0x10;
constexpr uint32_t DIALOG_STYLE_TRAVEL = 0x1000;
constexpr uint32_t OK_STYLE = 0x24300;
constexpr uint32_t CANCEL_STYLE = 0x22300;
constexpr float BUTTON_MIN_WIDTH = 100;

// ---- Territories and regions --------------------------------------------------

// Territory 0 to 6; -2 the international one.
const int32_t WALK_ORDER[] = {0, 2, 1, 4, 3, 6, 5, DISTRICT_TERRITORY_INTERNATIONAL};
// The order of the rows in the dialog's region list. Each value indexes the offered array in
// BuildRegions, so it has to stay below DISTRICT_REGIONS.
const uint32_t REGION_ORDER[] = {0, 4, 3, 1, 2, 5};

// A territory's one language, or -1 where it offers several.
int32_t FixedLanguage(int32_t territory) {
  // Languages 1, 6 and 8 have to agree with UiDistrictGetTerritory, which uses them to get from
  // region 3 back to territories 1, 3 and 4.
  switch (territory) {
    case 1: return 1;
    case 3: return 6;
    case 4: return 8;
    case 5:
    case 6: return 7;
    default: return -1;
  }
}

// Regions 1 to 3 share one text, so a row's region is read from its item data and not from its
// caption. A region outside 0 to 5 is fatal, which is why DistrictName checks the range first.
uint32_t RegionTextId(uint32_t region) {
  switch (region) {
    case 0: return 68161;
    case 1:
    case 2:
    case 3: return 68162;
    case 4: return 68163;
    case 5: return 68164;
    DEFAULT_FATAL(region);
  }
}

// Gives the language the game library accepts for the territory. AddOtherDistrict also uses it as
// a test: a pair is valid when the language comes back unchanged.
int32_t DistrictLanguage(int32_t territory, int32_t language) {
  return (int32_t)GmDistrictLanguageValid((uint32_t)territory, (uint32_t)language);
}

const uint32_t *TerritoryLanguages(int32_t territory, uint32_t *count) {
  return GmDistrictLanguageList((uint32_t)territory, count);
}

// Judged from the account's territory, not from the one the player is in at the moment.
bool Reachable(int32_t territory) {
  const UiServices &svc = UiSvc();
  return svc.territoryIsReachable(svc.gcGetAccountTerritory(), territory);
}

bool Same(const UiDistrict &a, const UiDistrict &b) {
  return a.mission == b.mission && a.territory == b.territory && a.language == b.language &&
         a.instance == b.instance;
}

// The instances the counts of (mission, territory) name for a language; 0
// when they are not known.
bool CountsKnown(uint32_t mission, int32_t territory) {
  // Stale counts are treated as unknown, so opening a drop-down asks for them again instead of
  // listing old numbers.
  uint32_t status = DistrictCountsGetStatus(mission, (uint32_t)territory);
  return status != DISTRICT_STATUS_NONE && status != COUNTS_STALE;
}

uint32_t KnownCount(uint32_t mission, int32_t territory, int32_t language) {
  // A negative language must be caught before the cast, which would turn it into a huge index. The
  // 0 returned here looks the same as a known count of 0; Adjusted tells the two apart through
  // CountsKnown.
  if (!CountsKnown(mission, territory) || language < 0 ||
      (uint32_t)language >= DISTRICT_COUNT_LANGUAGES)
    return 0;
  return DistrictCountsGet(mission, (uint32_t)territory, (uint32_t)language);
}

// How many numbered instances a list offers: the count, else 1.
uint32_t InstanceCount(uint32_t mission, int32_t territory, int32_t language) {
  uint32_t n = KnownCount(mission, territory, language);
  return n ? n : 1;
}

// A language with no districts among known counts stands for any instance.
UiDistrict Adjusted(UiDistrict d) {
  // Example: instance 3 of a language whose known count is 0 becomes instance 0. While the counts
  // are unknown the choice is passed on as it was made.
  if (CountsKnown(d.mission, d.territory) && !KnownCount(d.mission, d.territory, d.language))
    d.instance = 0;
  return d;
}

// ---- Texts ------------------------------------------------------------------

const char16_t *DistrictName(TextWordArray *out, int32_t territory, int32_t language) {
  uint32_t region = UiDistrictGetRegion(territory);
  ASSERT_MSG(region < DISTRICT_REGIONS, "No valid case for switch variable 'territory'");
  // Keeps an unknown territory out of RegionTextId, where it would be fatal, and gives a
  // substitute text instead.
  if (region >= DISTRICT_REGIONS)
    return TextEncodeIdInto(out, 100298);
  // The international region is named alone, without a language.
  if (region == 5)
    return TextEncodeIdInto(out, RegionTextId(region));
  TextWordArray regionName, languageName;
  // A territory's fixed language overrides the one passed in, so territory 3 is named with
  // language 6 whatever the caller gives.
  int32_t fixed = FixedLanguage(territory);
  TextEncodeIdInto(&regionName, RegionTextId(region));
  TextEncodeIdInto(&languageName, LangGetNameTextId((uint32_t)(fixed >= 0 ? fixed : language)));
  return TextEncodeIdArgsInto(out, TEXT_DISTRICT, TEXT_PARAM_CODED_FIRST, regionName.Ptr(),
                              TEXT_PARAM_CODED_FIRST + 1, languageName.Ptr(), 0);
}

const char16_t *InstanceText(TextWordArray *out, uint32_t instance) {
  return instance ? TextEncodeIdArgsInto(out, TEXT_INSTANCE, TEXT_PARAM_NUM_FIRST, instance, 0)
                  : TextEncodeIdInto(out, TEXT_ANY_INSTANCE);
}

// ---- Drop lists ---------------------------------------------------------------

int32_t FindData(uint32_t list, uint32_t data) {
  // The first match wins, so if two rows carry the same data, the upper one gets selected.
  uint32_t count = CtlDropListGetCount(list);
  for (uint32_t i = 0; i < count; ++i)
    if (CtlDropListGetItemData(list, i) == data)
      return (int32_t)i;
  return -1;
}

uint32_t SelectedData(uint32_t list) {
  int32_t selection = CtlDropListGetSelection(list);
  return selection >= 0 ? CtlDropListGetItemData(list, (uint32_t)selection) : NO_ENTRY;
}

bool SelectData(uint32_t list, uint32_t data) {
  int32_t index = FindData(list, data);
  if (index < 0)
    return false;
  CtlDropListSetSelection(list, (uint32_t)index);
  return true;
}

// ---- Compact control ---------------------------------------------------------

struct DistrictCtl {
  uint32_t frameId = 0;
  // The district set through UI_DISTRICT_MSG_SET. Choosing a row leaves it alone; only SetCurrent
  // changes it, and a cancelled choice goes back to it.
  UiDistrict current = {DISTRICT_MISSION_NONE, DISTRICT_TERRITORY_NONE, DISTRICT_LANGUAGE_NONE,
                        DISTRICT_INSTANCE_NONE};
  // The district the list displays. It runs ahead of current while a preview, a confirmation or a
  // travel request is pending.
  UiDistrict shown = current;
  // One bit for each thing being waited for: counts, dialog, confirmation, travel. While at least
  // one is set, the list is disabled.
  uint32_t waitFlags = 0;
  bool reopening = false;  // our own reopening of the drop-down
};

// Returns 0 if the list does not exist, so callers test the result even though the assertion
// covers that case.
uint32_t ListOf(const DistrictCtl *c) {
  uint32_t list = FrameGetChild(c->frameId, UI_DISTRICT_CHILD_LIST);
  ASSERT_MSG(list, "droplistFrameId");
  return list;
}

void ApplyEnable(const DistrictCtl *c) {
  if (uint32_t list = ListOf(c))
    FrameEnable(list, FrameIsEnabled(c->frameId) && !c->waitFlags);
}

// The list is touched only when the flags go from none to some or back. Setting the first bit
// disables it, a second bit changes nothing, and it comes back only when the last bit is cleared.
void SetWait(DistrictCtl *c, uint32_t flag, bool on) {
  uint32_t before = c->waitFlags;
  c->waitFlags = on ? before | flag : before & ~flag;
  if (!before != !c->waitFlags)
    ApplyEnable(c);
}

void AddEntry(uint32_t list, int32_t territory, int32_t language, uint32_t type, uint32_t instance) {
  TextWordArray name, suffix, text;
  DistrictName(&name, territory, language);
  // Rows that are not for a numbered instance pass 0 here and so get the "any instance" text.
  InstanceText(&suffix, type == UI_DISTRICT_ENTRY_INSTANCE ? instance : 0);
  TextEncodeIdArgsInto(&text, TEXT_ENTRY, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                       TEXT_PARAM_CODED_FIRST + 1, suffix.Ptr(), 0);
  CtlDropListAddItem(list, text.Ptr(), UiDistrictEntryData(territory, language, type, instance));
}

// Has to pack a district exactly as Rebuild packs its rows, since SelectData compares the whole
// word. Instance 0 and DISTRICT_INSTANCE_NONE both lead to the row for the district as a whole.
uint32_t EntryOf(const UiDistrict &d) {
  bool any = d.instance == 0 || d.instance == DISTRICT_INSTANCE_NONE;
  return UiDistrictEntryData(d.territory, d.language,
                             any ? UI_DISTRICT_ENTRY_DISTRICT : UI_DISTRICT_ENTRY_INSTANCE,
                             any ? 0 : d.instance);
}

// The one other district: the last one visited outside the international
// territory, or the international one.
void AddOtherDistrict(uint32_t list, const UiDistrict &cur) {
  const UiServices &svc = UiSvc();
  uint32_t mapType = svc.mapGetType(cur.mission);
  // On an international map with the international territory reachable, the list gets neither
  // another district nor the "more" row.
  if (mapType == MAP_TYPE_INTERNATIONAL && Reachable(DISTRICT_TERRITORY_INTERNATIONAL))
    return;
  bool found = false;
  // The walk only answers whether some reachable district differs from the current one in
  // territory or language. Which one it finds does not matter; without one there is nothing to
  // switch to and both extra rows are left out.
  for (int32_t t : WALK_ORDER) {
    if (!Reachable(t))
      continue;
    uint32_t count = 0;
    const uint32_t *languages = TerritoryLanguages(t, &count);
    for (uint32_t i = 0; i < count && !found; ++i)
      found = t != cur.territory || (int32_t)languages[i] != cur.language;
    if (found)
      break;
  }
  if (!found)
    return;
  if (cur.territory == DISTRICT_TERRITORY_INTERNATIONAL) {
    int32_t t = (int32_t)PrefGetValue(PREF_VALUE_LAST_TERRITORY_ABROAD);
    int32_t l = (int32_t)PrefGetValue(PREF_VALUE_LAST_LANGUAGE_ABROAD);
    // The stored pair may be out of range, no longer reachable or not a valid combination. In each
    // case the account's territory with the language matching the user interface takes its place.
    if (t < 0 || t > 6 || l < 0 || l > 10 || !Reachable(t) || DistrictLanguage(t, l) != l) {
      t = (int32_t)svc.gcGetAccountTerritory();
      l = DistrictLanguage(t, UiLanguageGetCurrent(0));
    }
    AddEntry(list, t, l, UI_DISTRICT_ENTRY_DISTRICT, 0);
  } else if (Reachable(DISTRICT_TERRITORY_INTERNATIONAL)) {
    AddEntry(list, DISTRICT_TERRITORY_INTERNATIONAL,
             DistrictLanguage(DISTRICT_TERRITORY_INTERNATIONAL, 0), UI_DISTRICT_ENTRY_DISTRICT, 0);
  }
  // Added even if the international territory is not reachable and no other district was listed
  // above, because the walk has shown that there is something else to choose.
  TextWordArray more;
  CtlDropListAddItem(list, TextEncodeIdInto(&more, TEXT_MORE), ENTRY_MORE_DATA);
}

// Fills the list from current and shown, then restores the selection. The rows come in this order:
// the current district as a whole, its instances, the shown district if not yet covered, other
// languages, another district, "more". Selection goes by item data, so it survives rows moving to
// other positions.
void Rebuild(DistrictCtl *c) {
  uint32_t list = ListOf(c);
  if (!list)
    return;
  uint32_t remembered = SelectedData(list);
  CtlDropListClear(list);
  const UiDistrict &cur = c->current;
  AddEntry(list, cur.territory, cur.language, UI_DISTRICT_ENTRY_DISTRICT, 0);
  uint32_t n = InstanceCount(cur.mission, cur.territory, cur.language);
  for (uint32_t i = 1; i <= n; ++i)
    AddEntry(list, cur.territory, cur.language, UI_DISTRICT_ENTRY_INSTANCE, i);
  // Example: with a count of 3 and the player in instance 5, the rows are any, 1, 2, 3 and 5.
  // Without the extra row, EntryOf(cur) would match nothing and the assertions on entryWasFound
  // would fail.
  if (cur.instance != DISTRICT_INSTANCE_NONE && cur.instance > n)
    AddEntry(list, cur.territory, cur.language, UI_DISTRICT_ENTRY_INSTANCE, cur.instance);

  const UiDistrict &shown = c->shown;
  bool elsewhere = shown.territory != cur.territory || shown.language != cur.language;
  // ShowDistrict selects the shown district after rebuilding, so it needs a row too. With a count
  // of 3 and current instance 5, a shown instance 7 gets its own row, while a shown 5 already has
  // one.
  bool unlisted = shown.instance != DISTRICT_INSTANCE_NONE && shown.instance > n &&
                  shown.instance != cur.instance;
  if ((elsewhere || unlisted) && shown.mission != DISTRICT_MISSION_NONE) {
    if (shown.instance)
      AddEntry(list, shown.territory, shown.language, UI_DISTRICT_ENTRY_INSTANCE, shown.instance);
    else
      AddEntry(list, shown.territory, shown.language, UI_DISTRICT_ENTRY_DISTRICT, 0);
  }

  uint32_t count = 0;
  const uint32_t *languages = TerritoryLanguages(cur.territory, &count);
  int32_t uiLanguage = UiLanguageGetCurrent(0);
  // Of the territory's other languages, only language 0 and the language of the user interface are
  // offered here; the dialog offers the rest.
  for (uint32_t i = 0; i < count; ++i) {
    int32_t l = (int32_t)languages[i];
    if (l != cur.language && (l == 0 || l == uiLanguage))
      AddEntry(list, cur.territory, l, UI_DISTRICT_ENTRY_DISTRICT, 0);
  }
  AddOtherDistrict(list, cur);

  // The row selected before may be gone after the rebuild. The current district has a row in each
  // rebuild and serves as the fallback.
  if (remembered == NO_ENTRY || !SelectData(list, remembered)) {
    bool entryWasFound = SelectData(list, EntryOf(cur));
    ASSERT_MSG(entryWasFound, "entryWasFound");
  }
}

// Stores the district before calling Rebuild, which reads c->shown to add a row for it. The
// selection is set even if the district is unchanged, because the user may have moved the list to
// another row meanwhile.
void ShowDistrict(DistrictCtl *c, const UiDistrict &d) {
  if (!Same(c->shown, d)) {
    c->shown = d;
    Rebuild(c);
  }
  if (uint32_t list = ListOf(c)) {
    bool entryWasFound = SelectData(list, EntryOf(d));
    ASSERT_MSG(entryWasFound, "entryWasFound");
  }
}

void RequestTravel(DistrictCtl *c, const UiDistrict &d) {
  UiDistrict target = Adjusted(d);
  UiDistrictTravel travel = {target.mission, target.territory, target.language, target.instance};
  // Set before the broadcast, so that a handler refusing the travel at once clears a flag that is
  // already there. The refusal, cancel and entering messages take it off again.
  SetWait(c, UI_DISTRICT_WAIT_TRAVEL, true);
  FrameBroadcastMessage(UI_MSG_TRAVEL_DISTRICT, &travel, nullptr);
}

// Creates the dialog as a child, presets it with the target and only then measures it, as its size
// comes from the texts the preset puts into the lists. The travel style is passed on because it
// decides the caption of the OK button.
void OpenDialog(DistrictCtl *c, const UiDistrict &target) {
  ASSERT_MSG(!FrameGetChild(c->frameId, CHILD_SELECTION_DIALOG),
             "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
  bool travel = FrameTestStyles(c->frameId, UI_DISTRICT_STYLE_TRAVEL) != 0;
  uint32_t dialog = FrameCreate(c->frameId, DIALOG_STYLE | (travel ? DIALOG_STYLE_TRAVEL : 0),
                                CHILD_SELECTION_DIALOG, UiCtlDistrictDialogProc, nullptr, nullptr);
  FrameSendMessage(dialog, UI_DISTRICT_MSG_SET, (void *)&target, nullptr);
  // Centred on the screen at its own size.
  FramePoint screen = {}, size = {}, centre = {};
  FrameGetScreenSize(&screen);
  FrameMeasure(&size, dialog, screen);
  // Worked out in screen coordinates and then converted to this frame's. On a 1000 by 700 screen a
  // 300 by 100 dialog starts at (350, 300) before the conversion.
  FrameConvertPoint(&centre, 0, {(screen.x - size.x) / 2, (screen.y - size.y) / 2}, c->frameId);
  FrameSetRect(dialog, centre, size);
  SetWait(c, UI_DISTRICT_WAIT_DIALOG, true);
}

// Compares with the live game state rather than with c->current, which holds whatever the owner
// last set.
bool IsWhereThePlayerIs(const UiDistrict &d) {
  const UiServices &svc = UiSvc();
  return d.mission == svc.mcGetMissionId() && d.territory == (int32_t)svc.gcGetTerritory() &&
         d.language == (int32_t)svc.mcGetDistrictLanguage() &&
         d.instance == (uint32_t)svc.mcGetDistrict();
}

void EntryChosen(DistrictCtl *c, int32_t index) {
  uint32_t list = ListOf(c);
  if (!list || index < 0)
    return;
  uint32_t data = CtlDropListGetItemData(list, (uint32_t)index);
  // The signed casts bring negative values back from their single byte: 0xFE in the top byte
  // becomes -2, the international territory.
  int32_t territory = (int8_t)(data >> 24);
  int32_t language = (int8_t)(data >> 16);
  uint32_t type = (data >> 12) & 0xF;
  uint32_t instance = data & 0xFFF;
  const UiDistrict &cur = c->current;
  UiDistrict target = {cur.mission, territory, language, 0};
  switch (type) {
    case UI_DISTRICT_ENTRY_DISTRICT:
    case UI_DISTRICT_ENTRY_DIALOG:
      break;
    case UI_DISTRICT_ENTRY_MORE:
      // The row's own territory and language are placeholders, so the dialog starts from the
      // current district instead.
      target = {cur.mission, cur.territory, cur.language, 0};
      break;
    case UI_DISTRICT_ENTRY_INSTANCE:
      ASSERT_MSG(instance > 0, "instance > 0");
      target.instance = instance;
      break;
    DEFAULT_FATAL(entryType);
  }
  // Must come before the branches below: the confirmation box carries no district of its own, and
  // a "yes" travels to c->shown.
  ShowDistrict(c, target);
  if (type == UI_DISTRICT_ENTRY_DIALOG || type == UI_DISTRICT_ENTRY_MORE) {
    OpenDialog(c, target);
  } else if (!FrameTestStyles(c->frameId, UI_DISTRICT_STYLE_TRAVEL)) {
    // The parent gets the adjusted district, while the list goes on showing the row that was
    // picked.
    UiDistrict chosen = Adjusted(target);
    FrameNotifyParent(c->frameId, UI_DISTRICT_NOTIFY_CHOSEN, &chosen, nullptr);
  } else if (!IsWhereThePlayerIs(target)) {
    // In travel mode a different district is confirmed first. Choosing the place the player is
    // already in ends here without a box or a request.
    uint32_t box = FrameCreate(c->frameId, CONFIRM_STYLE, UI_DISTRICT_CHILD_CONFIRM, DlgMsgProc,
                               nullptr, nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0);
    DlgMsgSetText(box, TextEncodeId(TEXT_CONFIRM));
    FrameSendMessage(box, DLG_MSG_MSG_SET_YES_TEXT, (void *)TextEncodeId(TEXT_YES), nullptr);
    FrameSendMessage(box, DLG_MSG_MSG_SET_NO_TEXT, (void *)TextEncodeId(TEXT_NO), nullptr);
    SetWait(c, UI_DISTRICT_WAIT_CONFIRM, true);
  }
}

// The list is closed at once, because its rows may be out of date. With known counts it is rebuilt
// and opened again; otherwise the counts are requested, and the UI_MSG_DISTRICT_COUNTS handler
// does the rebuilding and opening when they arrive.
void DropDownOpened(DistrictCtl *c) {
  uint32_t list = ListOf(c);
  if (!list || c->reopening)
    return;
  const UiDistrict &cur = c->current;
  CtlDropListClose(list);
  if (!CountsKnown(cur.mission, cur.territory)) {
    DistrictCountsRequest(cur.mission, (uint32_t)cur.territory);
    SetWait(c, UI_DISTRICT_WAIT_COUNTS, true);
    return;
  }
  Rebuild(c);
  // Opening the list from code can send the same notification that led here. The flag makes that
  // nested call return, which would otherwise close and open the list without end.
  c->reopening = true;
  CtlDropListOpen(list);
  c->reopening = false;
}

// Handles the drop list, the selection dialog and the confirmation box. The dialog's previews and
// a pending confirmation change only what is shown; cancelling or answering "no" puts the current
// district back.
void ChildNotify(DistrictCtl *c, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case UI_DISTRICT_CHILD_LIST:
      if (n->notifyId == CTL_DROPLIST_NOTIFY_OPENED)
        DropDownOpened(c);
      else if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT && (intptr_t)n->a != -1)
        EntryChosen(c, (int32_t)(intptr_t)n->a);
      break;
    case CHILD_SELECTION_DIALOG:
      if (n->notifyId == UI_DISTRICT_DIALOG_NOTIFY_CHOSEN && n->a) {
        // Copied because the record belongs to the sender, which passes it as const, and the copy
        // is adjusted below.
        UiDistrict chosen = *(const UiDistrict *)n->a;
        SetWait(c, UI_DISTRICT_WAIT_DIALOG, false);
        if (FrameTestStyles(c->frameId, UI_DISTRICT_STYLE_TRAVEL)) {
          RequestTravel(c, chosen);
        } else {
          chosen = Adjusted(chosen);
          FrameNotifyParent(c->frameId, UI_DISTRICT_NOTIFY_CHOSEN, &chosen, nullptr);
        }
      } else if (n->notifyId == UI_DISTRICT_DIALOG_NOTIFY_CANCELLED) {
        SetWait(c, UI_DISTRICT_WAIT_DIALOG, false);
        ShowDistrict(c, c->current);
      } else if (n->notifyId == UI_DISTRICT_DIALOG_NOTIFY_PREVIEW && n->a) {
        ShowDistrict(c, *(const UiDistrict *)n->a);
      }
      break;
    case UI_DISTRICT_CHILD_CONFIRM:
      if (n->notifyId == DLG_MSG_NOTIFY_YES) {
        SetWait(c, UI_DISTRICT_WAIT_CONFIRM, false);
        // c->shown still holds the target, since the list has been disabled from the moment the
        // box was created.
        RequestTravel(c, c->shown);
      } else if (n->notifyId == DLG_MSG_NOTIFY_NO) {
        SetWait(c, UI_DISTRICT_WAIT_CONFIRM, false);
        ShowDistrict(c, c->current);
      }
      break;
    default:
      break;
  }
}

void SetCurrent(DistrictCtl *c, const UiDistrict &d) {
  if (Same(c->current, d))
    return;
  c->current = d;
  uint32_t list = ListOf(c);
  if (!list)
    return;
  CtlDropListClose(list);
  Rebuild(c);
  // A disabled list usually means that a dialog, a confirmation or a travel request is pending.
  // The shown district is then kept, so a new current district does not replace the target the
  // user is being asked about.
  if (FrameIsEnabled(list))
    ShowDistrict(c, d);
}

// ---- Dialog -----------------------------------------------------------------------

struct DistrictDialog {
  uint32_t frameId = 0;
  float widths[3] = {};  // instance, language and region lists; they only grow
  // Arrives with UI_DISTRICT_MSG_SET. The dialog has no list for it, so it stays the same whatever
  // is selected.
  uint32_t mission = DISTRICT_MISSION_NONE;
  // Non-zero from the request for counts until the answer for the same mission and territory; all
  // three lists are disabled meanwhile.
  uint32_t m_waitingForDistrictCountUpdate = 0;
  bool reopening = false;  // our own reopening of the instance drop-down
};

// The order is shared with widths, and DialogLayout places the first two from the right edge
// inwards. Reordering the entries would move the lists and break that pairing.
const int32_t DIALOG_LISTS[3] = {UI_DISTRICT_DIALOG_CHILD_INSTANCES,
                                 UI_DISTRICT_DIALOG_CHILD_LANGUAGES,
                                 UI_DISTRICT_DIALOG_CHILD_REGIONS};

uint32_t DlgChild(const DistrictDialog *d, int32_t code) {
  return FrameGetChild(d->frameId, code);
}

// An empty selection becomes DISTRICT_REGIONS, one past the valid values, so a single range check
// covers it.
uint32_t SelectedRegion(const DistrictDialog *d) {
  uint32_t data = SelectedData(DlgChild(d, UI_DISTRICT_DIALOG_CHILD_REGIONS));
  return data == NO_ENTRY ? DISTRICT_REGIONS : data;
}

int32_t SelectedLanguage(const DistrictDialog *d) {
  uint32_t data = SelectedData(DlgChild(d, UI_DISTRICT_DIALOG_CHILD_LANGUAGES));
  return data == NO_ENTRY ? DISTRICT_LANGUAGE_NONE : (int32_t)data;
}

// The territory is not stored anywhere; it follows from two lists. In region 3 the language
// decides, for example 6 gives territory 3, and a language other than 1, 6 or 8 gives none.
int32_t SelectedTerritory(const DistrictDialog *d) {
  uint32_t region = SelectedRegion(d);
  return region < DISTRICT_REGIONS ? UiDistrictGetTerritory(region, SelectedLanguage(d))
                                   : DISTRICT_TERRITORY_NONE;
}

// A list with fewer than two rows offers no choice and is disabled, as are all of them while
// counts are awaited.
void ApplyListEnable(const DistrictDialog *d) {
  for (int32_t code : DIALOG_LISTS)
    if (uint32_t list = DlgChild(d, code))
      FrameEnable(list, !d->m_waitingForDistrictCountUpdate && CtlDropListGetCount(list) >= 2);
}

void BuildRegions(const DistrictDialog *d) {
  uint32_t list = DlgChild(d, UI_DISTRICT_DIALOG_CHILD_REGIONS);
  uint32_t remembered = SelectedData(list);
  bool offered[DISTRICT_REGIONS] = {};
  // DISTRICT_TERRITORY_NONE serves as the end of the numbered territories. Each of them needs a
  // region in UiDistrictGetRegion, because the result is used as an index.
  for (int32_t t = 0; t < DISTRICT_TERRITORY_NONE; ++t)
    if (Reachable(t))
      offered[UiDistrictGetRegion(t)] = true;
  if (Reachable(DISTRICT_TERRITORY_INTERNATIONAL))
    offered[5] = true;
  CtlDropListClear(list);
  for (uint32_t region : REGION_ORDER)
    if (offered[region])
      CtlDropListAddItem(list, TextEncodeId(RegionTextId(region)), region);
  // Falls back to the region of the territory the player is in.
  if (remembered == NO_ENTRY || !SelectData(list, remembered))
    SelectData(list, UiDistrictGetRegion((int32_t)UiSvc().gcGetTerritory()));
}

void BuildLanguages(const DistrictDialog *d) {
  uint32_t list = DlgChild(d, UI_DISTRICT_DIALOG_CHILD_LANGUAGES);
  uint32_t remembered = SelectedData(list);
  uint32_t region = SelectedRegion(d);
  CtlDropListClear(list);
  // The international region gets a single row whose caption is a fixed text; its data is still a
  // real language, the first in the territory's list.
  if (region == 5) {
    uint32_t count = 0;
    const uint32_t *languages = TerritoryLanguages(DISTRICT_TERRITORY_INTERNATIONAL, &count);
    ASSERT_MSG(count, "outpostLanguageCount");
    if (count)
      CtlDropListAddItem(list, TextEncodeId(TEXT_INTERNATIONAL_LANGUAGE), languages[0]);
  } else {
    // Several territories can share a region, so languages are first collected as flags, which
    // drops duplicates and sorts them by id. With all its territories reachable, region 3 yields
    // 1, 6 and 8 from territories 1, 3 and 4.
    bool offered[DISTRICT_LANGUAGE_NONE] = {};
    for (int32_t t = 0; t < DISTRICT_TERRITORY_NONE; ++t) {
      if (UiDistrictGetRegion(t) != region || !Reachable(t))
        continue;
      if (int32_t fixed = FixedLanguage(t); fixed >= 0) {
        offered[fixed] = true;
        continue;
      }
      uint32_t count = 0;
      const uint32_t *languages = TerritoryLanguages(t, &count);
      for (uint32_t i = 0; i < count; ++i)
        if (languages[i] < DISTRICT_LANGUAGE_NONE)
          offered[languages[i]] = true;
    }
    for (uint32_t l = 0; l < (uint32_t)DISTRICT_LANGUAGE_NONE; ++l)
      if (offered[l])
        CtlDropListAddItem(list, TextEncodeId(LangGetNameTextId(l)), l);
  }
  // Keeps the language across a change of region if the new region offers it too, else takes the
  // first row.
  if (remembered == NO_ENTRY || !SelectData(list, remembered))
    if (CtlDropListGetCount(list))
      CtlDropListSetSelection(list, 0);
}

// Lists "any", the instances 1 to n, and the asked instance if it lies beyond n: a count of 1 with
// 4 asked gives any, 1 and 4. Needs the region and language lists to be filled already, as they
// determine the territory.
void BuildInstances(const DistrictDialog *d, uint32_t asked) {
  uint32_t list = DlgChild(d, UI_DISTRICT_DIALOG_CHILD_INSTANCES);
  uint32_t remembered = SelectedData(list);
  CtlDropListClear(list);
  TextWordArray text;
  CtlDropListAddItem(list, InstanceText(&text, 0), 0);
  int32_t territory = SelectedTerritory(d);
  uint32_t n = 1;
  if (territory != DISTRICT_TERRITORY_NONE)
    n = InstanceCount(d->mission, territory, DistrictLanguage(territory, SelectedLanguage(d)));
  for (uint32_t i = 1; i <= n; ++i)
    CtlDropListAddItem(list, InstanceText(&text, i), i);
  if (asked != DISTRICT_INSTANCE_NONE && asked > n)
    CtlDropListAddItem(list, InstanceText(&text, asked), asked);
  if (remembered == NO_ENTRY || !SelectData(list, remembered))
    SelectData(list, 0);
  // The number of rows has just changed, and with it whether the list is worth enabling.
  ApplyListEnable(d);
}

// The international region has only one language row, so that list is hidden. The layout has to
// run again because DialogLayout gives the space of a hidden list to the regions.
void ShowLanguages(const DistrictDialog *d) {
  if (uint32_t list = DlgChild(d, UI_DISTRICT_DIALOG_CHILD_LANGUAGES))
    FrameShow(list, SelectedRegion(d) != 5);
  FrameInvalidateLayout(d->frameId);
}

UiDistrict Selection(const DistrictDialog *d) {
  int32_t territory = SelectedTerritory(d);
  int32_t language = SelectedLanguage(d);
  uint32_t instance = SelectedData(DlgChild(d, UI_DISTRICT_DIALOG_CHILD_INSTANCES));
  // The language is passed through DistrictLanguage so that the receiver gets one valid for the
  // territory; missing selections come out as the NONE values for territory and language.
  return {d->mission, territory,
          territory == DISTRICT_TERRITORY_NONE || language == DISTRICT_LANGUAGE_NONE
              ? DISTRICT_LANGUAGE_NONE
              : DistrictLanguage(territory, language),
          instance};
}

void Preview(const DistrictDialog *d) {
  UiDistrict district = Selection(d);
  FrameNotifyParent(d->frameId, UI_DISTRICT_DIALOG_NOTIFY_PREVIEW, &district, nullptr);
}

// Each list is built from the selections in the lists before it, so the order is region, language,
// instance, with each selection made before the next list is built. Territory 4, for example,
// selects region 3 and language 8.
void Preset(DistrictDialog *d, const UiDistrict &district) {
  d->mission = district.mission;
  BuildRegions(d);
  bool entryWasFound =
      SelectData(DlgChild(d, UI_DISTRICT_DIALOG_CHILD_REGIONS), UiDistrictGetRegion(district.territory));
  ASSERT_MSG(entryWasFound, "entryWasFound");
  BuildLanguages(d);
  int32_t fixed = FixedLanguage(district.territory);
  uint32_t language = district.territory == DISTRICT_TERRITORY_INTERNATIONAL
                          ? CtlDropListGetItemData(DlgChild(d, UI_DISTRICT_DIALOG_CHILD_LANGUAGES), 0)
                          : (uint32_t)(fixed >= 0 ? fixed : district.language);
  entryWasFound = SelectData(DlgChild(d, UI_DISTRICT_DIALOG_CHILD_LANGUAGES), language);
  ASSERT_MSG(entryWasFound, "entryWasFound");
  BuildInstances(d, district.instance);
  entryWasFound = SelectData(DlgChild(d, UI_DISTRICT_DIALOG_CHILD_INSTANCES), district.instance);
  ASSERT_MSG(entryWasFound, "entryWasFound");
  ShowLanguages(d);
}

void InstanceDropDownOpened(DistrictDialog *d) {
  // The list is disabled during the wait, so it should not be opened then. The same conditions are
  // tested again below and lead to a plain return.
  ASSERT_MSG(!d->m_waitingForDistrictCountUpdate, "!m_waitingForDistrictCountUpdate");
  int32_t territory = SelectedTerritory(d);
  ASSERT_MSG(territory != DISTRICT_TERRITORY_NONE, "TERRITORIES != selectedTerritory");
  uint32_t list = DlgChild(d, UI_DISTRICT_DIALOG_CHILD_INSTANCES);
  if (d->m_waitingForDistrictCountUpdate || territory == DISTRICT_TERRITORY_NONE || !list)
    return;
  // The same close, request and reopen scheme as in DropDownOpened, except that the counts are
  // those of the selected territory, which may differ from the current one.
  CtlDropListClose(list);
  if (!CountsKnown(d->mission, territory)) {
    DistrictCountsRequest(d->mission, (uint32_t)territory);
    d->m_waitingForDistrictCountUpdate = 1;
    ApplyListEnable(d);
    return;
  }
  // Passing the selected instance keeps its row even if it is above the new count.
  BuildInstances(d, SelectedData(list));
  d->reopening = true;
  CtlDropListOpen(list);
  d->reopening = false;
}

void DialogChosen(const DistrictDialog *d) {
  UiDistrict district = Selection(d);
  ASSERT_MSG(district.mission != DISTRICT_MISSION_NONE, "MISSIONS != district.mission");
  ASSERT_MSG(district.territory != DISTRICT_TERRITORY_NONE, "TERRITORIES != district.territory");
  ASSERT_MSG(district.language != DISTRICT_LANGUAGE_NONE, "LANGUAGES != district.language");
  ASSERT_MSG(district.instance != DISTRICT_INSTANCE_NONE, "(unsigned)-1 != district.instance");
  // The frame id is copied because the parent may destroy the dialog while handling the
  // notification, and d with it. After that call only the local copy may be used, and the validity
  // check avoids destroying the frame twice. Cancelling works the same way.
  uint32_t frame = d->frameId;
  FrameNotifyParent(frame, UI_DISTRICT_DIALOG_NOTIFY_CHOSEN, &district, nullptr);
  if (FrameIsValid(frame))
    FrameDestroy(frame);
}

void DialogNotify(DistrictDialog *d, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case UI_DISTRICT_DIALOG_CHILD_OK:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        DialogChosen(d);
      break;
    case UI_DISTRICT_DIALOG_CHILD_CANCEL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        uint32_t frame = d->frameId;
        FrameNotifyParent(frame, UI_DISTRICT_DIALOG_NOTIFY_CANCELLED, nullptr, nullptr);
        if (FrameIsValid(frame))
          FrameDestroy(frame);
      }
      break;
    case UI_DISTRICT_DIALOG_CHILD_REGIONS:
      if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
        // A new region changes which languages exist, and both decide the instances, so the lists
        // are rebuilt in that order before the preview reads them.
        BuildLanguages(d);
        BuildInstances(d, 0);
        ShowLanguages(d);
        Preview(d);
      }
      break;
    case UI_DISTRICT_DIALOG_CHILD_LANGUAGES:
      if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
        BuildInstances(d, 0);
        Preview(d);
      }
      break;
    case UI_DISTRICT_DIALOG_CHILD_INSTANCES:
      if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
        Preview(d);
      else if (n->notifyId == CTL_DROPLIST_NOTIFY_OPENED && !d->reopening)
        InstanceDropDownOpened(d);
      break;
    default:
      break;
  }
}

void DialogCreate(DistrictDialog *d, uint32_t frame, uint32_t style) {
  d->frameId = frame;
  uint32_t ok = FrameCreate(frame, OK_STYLE, UI_DISTRICT_DIALOG_CHILD_OK, UiCtlBtnProc, nullptr, nullptr);
  // The travel style, set by OpenDialog, only changes the caption; the button sends the same
  // notification either way.
  CtlBtnSetCodedText(ok, TextEncodeId((style & DIALOG_STYLE_TRAVEL) ? TEXT_OK_TRAVEL : TEXT_OK));
  uint32_t cancel =
      FrameCreate(frame, CANCEL_STYLE, UI_DISTRICT_DIALOG_CHILD_CANCEL, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_CANCEL));
  for (int32_t code : DIALOG_LISTS) {
    uint32_t list = FrameCreate(frame, 0x300, code, UiCtlDropListProc, nullptr, nullptr);
    if (code == UI_DISTRICT_DIALOG_CHILD_INSTANCES)
      CtlDropListSetMaxHeight(list, POPUP_HEIGHT);
  }
  // Without this registration the answer to a request for counts would not arrive and the lists
  // would stay disabled.
  FrameRegisterMessage(frame, UI_MSG_DISTRICT_COUNTS);
}

// Example: a button measuring 64 gets 100, one measuring 130 keeps 130. DialogMeasure applies the
// same minimum, so the two have to change together.
float ButtonWidth(uint32_t button, float height) {
  FramePoint size = {};
  FrameMeasure(&size, button, {0, height});
  return std::max(size.x, BUTTON_MIN_WIDTH);
}

// Buttons go along the bottom from the right, Cancel first and so outermost. The lists share the
// space above them: instances at the right, then languages, with the regions filling what is left.
// The widths come from DialogMeasure, which therefore has to run first.
void DialogLayout(DistrictDialog *d, float w, float h) {
  FrameRect margins = {0, 0, w, h};
  FrameRect saved = margins;
  float tallest = 0;
  for (int32_t code : {UI_DISTRICT_DIALOG_CHILD_CANCEL, UI_DISTRICT_DIALOG_CHILD_OK}) {
    uint32_t button = DlgChild(d, code);
    if (!button)
      continue;
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, ButtonWidth(button, h), 0,
                                 0, 0, 0, 0};
    FrameMarginsPlace(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                      &margins, &params);
    tallest = std::max(tallest, params.outHeight);
  }
  // Placing the buttons changed the margins in place. The lists start again from the full
  // rectangle, less the height of the tallest button.
  margins = saved;
  FrameMarginsShrink(tallest, FRAME_MARGINS_BOTTOM, &margins);
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t list = DlgChild(d, DIALOG_LISTS[i]);
    if (!list || !FrameIsShown(list))
      continue;
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, d->widths[i], 0, 0, 0, 0, 0};
    FrameMarginsPlace(list, FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_USE_WIDTH,
                      &margins, &params);
  }
  if (uint32_t regions = DlgChild(d, UI_DISTRICT_DIALOG_CHILD_REGIONS))
    FrameMarginsPlace(regions, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &margins, nullptr);
}

void DialogMeasure(DistrictDialog *d, FrameMeasureRec *m) {
  float widths = 0, tallestList = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    // Visibility is not checked here, so the dialog keeps its width when the language list is
    // hidden.
    uint32_t list = DlgChild(d, DIALOG_LISTS[i]);
    if (!list)
      continue;
    FramePoint size = {};
    FrameMeasure(&size, list, {m->availWidth, m->availHeight});
    // Taking the maximum with the earlier width keeps the dialog from shrinking when a list is
    // refilled with shorter texts.
    d->widths[i] = std::max(d->widths[i], size.x);
    widths += d->widths[i];
    tallestList = std::max(tallestList, size.y);
  }
  float buttons = 0, tallestButton = 0;
  for (int32_t code : {UI_DISTRICT_DIALOG_CHILD_OK, UI_DISTRICT_DIALOG_CHILD_CANCEL}) {
    uint32_t button = DlgChild(d, code);
    if (!button)
      continue;
    FramePoint size = {};
    FrameMeasure(&size, button, {m->availWidth, m->availHeight});
    buttons += std::max(size.x, BUTTON_MIN_WIDTH);
    tallestButton = std::max(tallestButton, size.y);
  }
  *m->desired = {std::max(widths, buttons), tallestList + tallestButton};
}

}  // namespace

// Packs a row into one word: territory in bits 24 to 31, language in 16 to 23, type in 12 to 15,
// instance in 0 to 11. Territory 2, language 3, type 1, instance 5 gives 0x02031005. Instances
// have to fit into 0 to 4095; EntryChosen reads the fields back.
uint32_t UiDistrictEntryData(int32_t territory, int32_t language, uint32_t type, uint32_t instance) {
  return ((uint32_t)territory & 0xFF) << 24 | ((uint32_t)language & 0xFF) << 16 | (type & 0xF) << 12 |
         (instance & 0xFFF);
}

// Territories 1, 3 and 4 share region 3, so the way back through UiDistrictGetTerritory needs the
// language as well. Unknown territories give DISTRICT_REGIONS, which callers can catch with a
// range check.
uint32_t UiDistrictGetRegion(int32_t territory) {
  switch (territory) {
    case 0: return 0;
    case 1:
    case 3:
    case 4: return 3;
    case 2: return 4;
    case 5: return 2;
    case 6: return 1;
    case DISTRICT_TERRITORY_INTERNATIONAL: return 5;
    default: return DISTRICT_REGIONS;
  }
}

// The language counts only in region 3; the other regions stand for one territory each.
int32_t UiDistrictGetTerritory(uint32_t region, int32_t language) {
  switch (region) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 5;
    case 3: return language == 1 ? 1 : language == 6 ? 3 : language == 8 ? 4 : DISTRICT_TERRITORY_NONE;
    case 4: return 2;
    case 5: return DISTRICT_TERRITORY_INTERNATIONAL;
    default: return DISTRICT_TERRITORY_NONE;
  }
}

// Window procedure of the compact control. Cases that return handle the message completely, while
// those that break still go on to FrameDefProc. Each frame has its own DistrictCtl record, which
// lives from create to destroy.
int32_t UiCtlDistrictProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
      DistrictCtl *c = CtlRecordCreate<DistrictCtl>(hdr);
      if (!c)
        break;
      c->frameId = frame;
      uint32_t list = FrameCreate(frame, 0, UI_DISTRICT_CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
      CtlDropListSetMaxHeight(list, POPUP_HEIGHT);
      for (uint32_t msg : {UI_MSG_DISTRICT_COUNTS, (uint32_t)UI_MSG_PARTY_REFUSED,
                           (uint32_t)UI_MSG_PARTY_ENTERING, (uint32_t)UI_MSG_TRAVEL_CANCELLED})
        FrameRegisterMessage(frame, msg);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<DistrictCtl>(hdr);
      break;
    case FRAME_MSG_ENABLE:
      if (DistrictCtl *c = CtlRecordGet<DistrictCtl>(hdr)) {
        // The default handling comes first, so that ApplyEnable sees the frame's new state; the
        // list is then kept disabled if something is still being waited for.
        int32_t result = FrameDefProc(hdr, param, extra);
        ApplyEnable(c);
        return result;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (DistrictCtl *c = CtlRecordGet<DistrictCtl>(hdr); c && param)
        ChildNotify(c, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT: {
      auto *layout = (const FrameLayoutRec *)param;
      uint32_t list = FrameGetChild(frame, UI_DISTRICT_CHILD_LIST);
      if (!layout || !list)
        return 1;
      FramePoint size = {};
      FrameMeasure(&size, list, {layout->clientWidth, layout->clientHeight});
      // Without this style the list keeps its measured width at the left, even though the control
      // asks for all the available width when measured.
      if (hdr->style & UI_DISTRICT_STYLE_FILL_WIDTH)
        size.x = layout->clientWidth;
      FrameSetRect(list, {0, 0}, size);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *m = (FrameMeasureRec *)param;
      uint32_t list = FrameGetChild(frame, UI_DISTRICT_CHILD_LIST);
      if (!m || !m->desired || !list)
        return 1;
      FramePoint size = {};
      FrameMeasure(&size, list, {m->availWidth, m->availHeight});
      *m->desired = {m->availWidth, size.y};
      return 1;
    }
    case UI_DISTRICT_MSG_SET:
      if (DistrictCtl *c = CtlRecordGet<DistrictCtl>(hdr); c && param)
        SetCurrent(c, *(const UiDistrict *)param);
      return 1;
    case UI_MSG_DISTRICT_COUNTS: {
      DistrictCtl *c = CtlRecordGet<DistrictCtl>(hdr);
      auto *ids = (const uint32_t *)param;
      // The message is not addressed to one control, so it counts only if this one is waiting and
      // both mission and territory match its current district.
      if (c && ids && (c->waitFlags & UI_DISTRICT_WAIT_COUNTS) && ids[0] == c->current.mission &&
          ids[1] == (uint32_t)c->current.territory) {
        SetWait(c, UI_DISTRICT_WAIT_COUNTS, false);
        Rebuild(c);
        if (uint32_t list = ListOf(c)) {
          c->reopening = true;
          CtlDropListOpen(list);
          c->reopening = false;
        }
      }
      return 1;
    }
    case UI_MSG_PARTY_REFUSED:
    case UI_MSG_TRAVEL_CANCELLED:
    case UI_MSG_PARTY_ENTERING: {
      DistrictCtl *c = CtlRecordGet<DistrictCtl>(hdr);
      // An entering message with a non-zero value is left alone. With the value 0 it is treated
      // like a refusal or a cancelled journey: the wait ends and the current district is shown
      // again.
      if (!c || (hdr->msgId == UI_MSG_PARTY_ENTERING && (!param || *(const uint32_t *)param)))
        return 1;
      SetWait(c, UI_DISTRICT_WAIT_TRAVEL, false);
      if (c->current.mission != DISTRICT_MISSION_NONE)
        ShowDistrict(c, c->current);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlDistrictDialogProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    // Builds on the skinned dialog class and adds the popup style; the style pointer may be null.
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseProc = UiCtlDlgProc;
      *query->baseFlags = 0;
      if (query->style)
        *query->style |= FRAME_STYLE_POPUP;
      return 1;
    }
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
      DistrictDialog *d = CtlRecordCreate<DistrictDialog>(hdr);
      if (d)
        DialogCreate(d, frame, hdr->style);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<DistrictDialog>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (DistrictDialog *d = CtlRecordGet<DistrictDialog>(hdr); d && param)
        DialogNotify(d, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (DistrictDialog *d = CtlRecordGet<DistrictDialog>(hdr); d && param) {
        auto *layout = (const FrameLayoutRec *)param;
        DialogLayout(d, layout->clientWidth, layout->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      // If there is no record yet, or no place for the result, the base class does the measuring.
      if (DistrictDialog *d = CtlRecordGet<DistrictDialog>(hdr); d && param &&
                                                                 ((FrameMeasureRec *)param)->desired) {
        DialogMeasure(d, (FrameMeasureRec *)param);
        return 1;
      }
      break;
    case UI_DISTRICT_MSG_SET:
      if (DistrictDialog *d = CtlRecordGet<DistrictDialog>(hdr); d && param)
        Preset(d, *(const UiDistrict *)param);
      return 1;
    case UI_MSG_DISTRICT_COUNTS: {
      DistrictDialog *d = CtlRecordGet<DistrictDialog>(hdr);
      auto *ids = (const uint32_t *)param;
      if (d && ids && d->m_waitingForDistrictCountUpdate == 1 && ids[0] == d->mission &&
          ids[1] == (uint32_t)SelectedTerritory(d)) {
        // Has to be cleared before ApplyListEnable, which reads it; the list is thus enabled and
        // refilled before it is opened again.
        d->m_waitingForDistrictCountUpdate = 0;
        ApplyListEnable(d);
        uint32_t list = DlgChild(d, UI_DISTRICT_DIALOG_CHILD_INSTANCES);
        BuildInstances(d, SelectedData(list));
        d->reopening = true;
        CtlDropListOpen(list);
        d->reopening = false;
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
