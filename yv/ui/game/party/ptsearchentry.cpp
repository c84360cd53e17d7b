// An advertised party in the party search's list: the request icon, the
// leader, the member count, where the party is and its description, with
// the same facts (and what was asked) in its tooltip.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/lang/langapi.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptsearchwin.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Shows one advertised party as a row and keeps that row in step with the party client. The row's
// frame code is the search id; PtSearchPartyEntryProc stores it in an Entry, builds the children
// and calls Refresh, which looks the party up, encodes its texts and hands them to the children.
// After that the owning list drives the row by messages: select recolours it, refresh reads the
// party again, and a query returns the stored request state. Clicks only go up as notices, and the
// highlight waits for the list's answer. SearchEntryTip likewise holds just the id and looks the
// party up when its text is asked for.
enum : uint32_t {
  TEXT_LITERAL = 8,
  TEXT_LEADER = 1222,
  TEXT_TIP_COUNT = 57778,
  TEXT_TIP_LOCATION = 57776,
  TEXT_TIP_DESCRIPTION = 57775,
  TEXT_DESCRIPTION = 57736,
  TEXT_TIP_SEPARATOR = 2,
  TEXT_STYLE = CTLTEXT_STYLE_SINGLE_LINE,
  COLOR_SELECTED = 0xFFFFEAB8,
  COLOR_NORMAL = 0xFFF0F0F0,
  COLOR_OWN_SELECTED = 0xFFB4B4B4,
  COLOR_OWN = 0xFFA0A0A0,
  FLAG_SELECTED = 1,
};
constexpr float ICON_WIDTH = 32, ICON_HEIGHT = 16, LEADER_WIDTH = 200, COUNT_WIDTH = 50,
                LOCATION_WIDTH = 60, ROW_HEIGHT = 22;

// Shared by the icons of all rows: IconProc makes it at class init and closes it at class
// shutdown, and the asserts there hold that pairing.
HFrameImageList s_iconList;

// A row's record. It keeps the id and not a pointer to the party, since the party client owns its
// entries and may drop one while the row still stands.
struct Entry {
  uint32_t frame;
  uint32_t searchId;
  uint32_t flags;
  // The request state as of the last Refresh, 0 for the own party. The icon is chosen from it, and
  // PT_SEARCH_ENTRY_MSG_GET_REQUESTS hands it out.
  uint32_t requests;
};

// Looked up again at each use; the result can be null and must be tested.
const PartyCliSearchEntry *Party(const Entry *e) {
  return PartyCliGetSearchEntry(e->searchId);
}

// An own id of 0 means that nothing is advertised, so the first test keeps an id of 0 from
// counting as a match with it.
bool IsOwn(uint32_t searchId) {
  return searchId && searchId == PartyCliGetOwnSearchId();
}

// Turns plain words into a coded text by making them the literal parameter of text 8, so that they
// can go where a coded parameter is wanted.
const char16_t *Literal(const char16_t *text) {
  return TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0u);
}

// The leader's professions and level, then his name.
const char16_t *LeaderText(const PartyCliSearchEntry &party) {
  // One unit longer than the name field and zeroed: copy_n takes the whole field, so a name that
  // fills it still ends in a null.
  char16_t name[PARTY_SEARCH_NAME_CHARS + 1] = {};
  std::copy_n(party.name, PARTY_SEARCH_NAME_CHARS, name);
  TextWordArray info;
  TextAppendCoded(&info, GmAgentInfoText(party.values[2], PtSearchProfession(party.values[0]),
                                          PtSearchProfession(party.values[1])));
  // Two coded parameters: the professions and level first, the name second. A text of "%str2%", as
  // the render test sets, draws the name alone.
  return TextEncodeIdArgs(TEXT_LEADER, TEXT_PARAM_CODED_FIRST, info.Ptr(),
                          TEXT_PARAM_CODED_FIRST + 1, Literal(name), 0u);
}

// PtSearchCountText picks the wording from whether the party is ours, our own member count, the
// entry and the tip flag. The three numbers are passed whatever it picks, and the wording uses
// those it needs: "%num1%/%num2%" with value6 at 2 and a maximum of 8 reads 2/8.
const char16_t *CountText(const PartyCliSearchEntry &party, bool tip) {
  uint32_t text = PtSearchCountText(IsOwn(party.searchId), PtUtilGetMemberCountNoHenchmen(0),
                                    party, tip);
  return TextEncodeIdArgs(text, TEXT_PARAM_NUM_FIRST, party.value6, TEXT_PARAM_NUM_FIRST + 1,
                          PtUtilGetMaxPartySize(), TEXT_PARAM_NUM_FIRST + 2, party.value7, 0u);
}

const char16_t *LocationText(const PartyCliSearchEntry &party, bool tip) {
  // The row's place column is only 60 wide, so it takes the language's short text; the tooltip has
  // room for the full name.
  uint32_t language = tip ? LangGetNameTextId(party.value) : PtSearchLanguageShortText(party.value);
  TextWordArray name;
  TextAppendId(&name, language);
  return TextEncodeIdArgs(PtSearchLocationText(IsOwn(party.searchId), party),
                          TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_NUM_FIRST,
                          party.value16, 0u);
}

// Another player's words: censored and shown as they stand, never as
// markup. Null when the entry shows no description.
const char16_t *DescriptionText(const PartyCliSearchEntry &party, bool tip) {
  // A text of 0 means this entry shows no description at all. That null travels on to SetText,
  // which hides the child, and to the tooltip, which leaves the line out.
  uint32_t outer = PtSearchDescriptionText(IsOwn(party.searchId), party);
  if (!outer)
    return nullptr;
  // Not cleared first: PtSearchEntryText ends whatever it writes with a null, even when the
  // description is empty, so the test of the first unit below reads a set value.
  char16_t description[PARTY_SEARCH_COMMENT_CHARS + 1];
  PtSearchEntryText(party, description, PARTY_SEARCH_COMMENT_CHARS + 1);
  // An empty description still shows the outer text, without a parameter.
  if (!description[0])
    return TextEncodeId(outer);
  TextWordArray inner;
  // Three layers: the player's words become a literal, the literal fills the row's or the
  // tooltip's description text, and that result fills the outer text chosen above.
  TextAppendCoded(&inner, TextEncodeIdArgs(tip ? TEXT_TIP_DESCRIPTION : TEXT_DESCRIPTION,
                                           TEXT_PARAM_CODED_FIRST, Literal(description), 0u));
  return TextEncodeIdArgs(outer, TEXT_PARAM_CODED_FIRST, inner.Ptr(), 0u);
}

// The tooltip: the leader, what either party asked, the members, the
// place and the description, a line each.
class SearchEntryTip : public UiTipContent {
public:
  explicit SearchEntryTip(uint32_t searchId) : m_searchId(searchId) {}

  // Reads the party anew each time, so the tooltip follows changes, and gives null once the party
  // has gone. The result points into m_text: it lasts until the next call or the end of this
  // object.
  const char16_t *GetText() override {
    const PartyCliSearchEntry *party = PartyCliGetSearchEntry(m_searchId);
    if (!party)
      return nullptr;
    // The same object can be asked more than once. Without both resets the new lines would follow
    // the old ones, with a separator before the first.
    m_text.Clear();
    m_lines = 0;
    Line(LeaderText(*party));
    // A text of 0 means no request stands between the two parties, and the line is left out.
    if (uint32_t request = PtSearchRequestText(PtSearchRequestState(m_searchId))) {
      char16_t name[PARTY_SEARCH_NAME_CHARS + 1] = {};
      std::copy_n(party->name, PARTY_SEARCH_NAME_CHARS, name);
      Line(TextEncodeIdArgs(request, TEXT_PARAM_CODED_FIRST, Literal(name), 0u));
    }
    Wrapped(TEXT_TIP_COUNT, CountText(*party, true));
    Wrapped(TEXT_TIP_LOCATION, LocationText(*party, true));
    if (const char16_t *description = DescriptionText(*party, true))
      Line(description);
    return m_text.Ptr();
  }
  // Says yes to exactly the messages that GetMessages asks for. Both treat the ids from ADDED to
  // TO as one unbroken run, so change the two together.
  bool HandleMessage(const FrameMsgHdr *hdr, void *, void *) override {
    return hdr->msgId >= UI_MSG_PARTY_SEARCH_ADDED && hdr->msgId <= UI_MSG_PARTY_SEARCH_TO;
  }
  void GetMessages(TArray<uint32_t> *messages) override {
    for (uint32_t msg = UI_MSG_PARTY_SEARCH_ADDED; msg <= UI_MSG_PARTY_SEARCH_TO; ++msg)
      messages->Add(msg);
  }

  // The block handed over with the tooltip. The factory's part comes first, so the address of the
  // whole block is also the address of that part; Make casts it back to reach the id behind it.
  struct Create {
    UiTipFactoryCreate base;
    uint32_t searchId;
  };
  // Gives a new object to the caller, who then owns it; nothing here deletes it.
  static UiTipContent *Make(const void *block) {
    return new SearchEntryTip(((const Create *)block)->searchId);
  }

private:
  // The separator goes before every line but the first, which the old value of the counter tells:
  // three lines get two separators, and none trails.
  void Line(const char16_t *coded) {
    if (m_lines++)
      TextAppendId(&m_text, TEXT_TIP_SEPARATOR);
    TextAppendCoded(&m_text, coded);
  }
  // Sets an encoded value into a labelled tooltip text and adds the result as a line.
  void Wrapped(uint32_t text, const char16_t *coded) {
    TextWordArray inner;
    TextAppendCoded(&inner, coded);
    Line(TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST, inner.Ptr(), 0u));
  }
  uint32_t m_searchId;
  uint32_t m_lines = 0;
  TextWordArray m_text;
};

// A null text hides the child and leaves its old words in place unseen; a later text shows it
// again. A child that could not be made is passed over.
void SetText(uint32_t frame, uint32_t code, const char16_t *coded) {
  if (uint32_t text = FrameGetChild(frame, (int32_t)code)) {
    FrameShow(text, coded != nullptr);
    if (coded)
      CtlTextSetCodedText(text, coded);
  }
}

// Needs only the stored id and flags, so it works even when the party's entry is gone. Being the
// own party and being selected are independent, which gives four colours; the highlight child
// follows the selection alone.
void Recolor(Entry *e) {
  bool own = IsOwn(e->searchId), selected = e->flags & FLAG_SELECTED;
  uint32_t color = own ? (selected ? COLOR_OWN_SELECTED : COLOR_OWN)
                       : (selected ? COLOR_SELECTED : COLOR_NORMAL);
  if (uint32_t selection = FrameGetChild(e->frame, PT_SEARCH_ENTRY_CHILD_SELECTION))
    FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_SELECTED, (void *)(uintptr_t)selected,
                     nullptr);
  for (uint32_t code : {PT_SEARCH_ENTRY_CHILD_LEADER, PT_SEARCH_ENTRY_CHILD_COUNT,
                        PT_SEARCH_ENTRY_CHILD_LOCATION, PT_SEARCH_ENTRY_CHILD_DESCRIPTION})
    if (uint32_t text = FrameGetChild(e->frame, (int32_t)code))
      CtlTextSetColor(text, color);
}

// Brings every child up to date from the party client. If the party has gone the row stays as it
// was, and removing it is left to the list.
void Refresh(Entry *e) {
  const PartyCliSearchEntry *party = Party(e);
  if (!party)
    return;
  // The own party asks nobody: it never shows the icon.
  e->requests = IsOwn(e->searchId) ? 0 : PtSearchRequestState(e->searchId);
  if (uint32_t icon = FrameGetChild(e->frame, PT_SEARCH_ENTRY_CHILD_ICON)) {
    // A negative image means there is nothing to show and hides the icon. Otherwise the index is
    // left in the icon's user data, where IconProc reads it on the next draw; the invalidation
    // asks for that draw.
    int32_t image = PtSearchRequestIcon(e->requests);
    FrameShow(icon, image >= 0);
    FrameSetUserData(icon, (uint32_t)image);
    FrameContentInvalidate(icon);
  }
  SetText(e->frame, PT_SEARCH_ENTRY_CHILD_LEADER, LeaderText(*party));
  SetText(e->frame, PT_SEARCH_ENTRY_CHILD_COUNT, CountText(*party, false));
  SetText(e->frame, PT_SEARCH_ENTRY_CHILD_LOCATION, LocationText(*party, false));
  SetText(e->frame, PT_SEARCH_ENTRY_CHILD_DESCRIPTION, DescriptionText(*party, false));
  Recolor(e);
  FrameInvalidateLayout(e->frame);
}

// Serves two kinds of message: class init and shutdown manage the shared image list, and the rest
// concern one icon frame.
int32_t IconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_iconList, "!s_imageList");
      // A sheet of 128 by 16 in cells of 32 by 16, four across. The cell matches ICON_WIDTH and
      // ICON_HEIGHT, so change them together.
      s_iconList = UiCtlCreateImageList(2, UI_CTL_TEX_OP, 0, Coord2u(32, 16), Coord2u(128, 16),
                                        PT_ART_SEARCH_REQUEST, 3);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(s_iconList, "s_imageList");
      HandleCloseSafe(s_iconList);
      s_iconList = nullptr;
      break;
    case FRAME_MSG_CREATE:
      // With its mouse flags cleared the icon takes no presses, and they go to the row beneath it,
      // which handles selection.
      FrameSetMouseFlags(frame, 0, ~0u);
      break;
    case FRAME_MSG_DRAW:
      // Adds the image only when its layer is to be redrawn and the shared list exists; the
      // message counts as handled either way.
      if (auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1) && s_iconList)
        FrameContentAddImage(frame, draw->clientRect, s_iconList, FrameGetUserData(frame), 0,
                             nullptr);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {ICON_WIDTH, ICON_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Left to right: icon, leader (200 wide), count (50), place (60), then the
// description over the rest.
void Layout(Entry *e, const FrameLayoutRec *rec) {
  // In a row 22 high the highlight covers 2 to 20, the texts 4 to 18, and the icon starts at 3.
  float w = rec->clientWidth, h = rec->clientHeight;
  if (uint32_t selection = FrameGetChild(e->frame, PT_SEARCH_ENTRY_CHILD_SELECTION))
    FrameSetRect(selection, {0, 2}, {w, std::max(0.0f, h - 4)});
  float x = 4, inner = std::max(0.0f, h - 8), y = 4;
  // The icon is found here even while hidden, so its room stays reserved and the texts start at 4
  // + 32 + 2 = 38 in every row, in line with the column titles.
  if (uint32_t icon = FrameGetChild(e->frame, PT_SEARCH_ENTRY_CHILD_ICON)) {
    FrameSetRect(icon, {x, (h - ICON_HEIGHT) / 2}, {ICON_WIDTH, ICON_HEIGHT});
    x += ICON_WIDTH + 2;
  }
  // A width of 0 takes what is left of the row; the advance adds a gap of 2. The columns start at
  // 38, 240, 292 and 354, and in a row 440 wide the description gets 440 - 4 - 354 = 82.
  // ColumnsProc repeats these widths for the titles.
  const struct {
    uint32_t code;
    float width, advance;
  } COLUMNS[] = {{PT_SEARCH_ENTRY_CHILD_LEADER, LEADER_WIDTH, LEADER_WIDTH + 2},
                 {PT_SEARCH_ENTRY_CHILD_COUNT, COUNT_WIDTH, COUNT_WIDTH + 2},
                 {PT_SEARCH_ENTRY_CHILD_LOCATION, LOCATION_WIDTH, LOCATION_WIDTH + 2},
                 {PT_SEARCH_ENTRY_CHILD_DESCRIPTION, 0, 0}};
  for (const auto &c : COLUMNS) {
    uint32_t child = FrameGetChild(e->frame, (int32_t)c.code);
    float width = c.width ? c.width : std::max(0.0f, w - 4 - x);
    if (child)
      FrameSetRect(child, {x, y}, {width, inner});
    x += c.advance;
  }
}

}  // namespace

int32_t PtSearchPartyEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // The list creates the row with the search id as its frame code, so the id needs no create
    // parameter. It must not be 0.
    uint32_t searchId = (uint32_t)FrameGetCode(hdr->frameId);
    ASSERT_MSG(searchId, "msg.createParam");
    if (Entry *e = CtlRecordCreate<Entry>(hdr)) {
      *e = {hdr->frameId, searchId, 0, 0};
      // Starts hidden; Refresh shows it once the request state calls for an image.
      if (uint32_t icon = FrameCreate(e->frame, 0, PT_SEARCH_ENTRY_CHILD_ICON, IconProc, nullptr,
                                      nullptr))
        FrameShow(icon, false);
      // A z-order of -1 puts the highlight behind the texts.
      if (uint32_t selection = FrameCreate(e->frame, 0, PT_SEARCH_ENTRY_CHILD_SELECTION,
                                           GmCtlSelectionProc, nullptr, u"Selection"))
        FrameSetZOrder(selection, -1);
      for (uint32_t code : {PT_SEARCH_ENTRY_CHILD_LEADER, PT_SEARCH_ENTRY_CHILD_COUNT,
                            PT_SEARCH_ENTRY_CHILD_LOCATION, PT_SEARCH_ENTRY_CHILD_DESCRIPTION})
        if (uint32_t text = FrameCreate(e->frame, TEXT_STYLE, (int32_t)code, CtlTextProc,
                                        nullptr, nullptr))
          FrameSetMouseFlags(text, 0, ~0u);
      // Only now, as Refresh finds the children by code and silently skips those not made yet.
      Refresh(e);
      SearchEntryTip::Create create = {{SearchEntryTip::Make}, searchId};
      FrameSetTooltip(e->frame, 0, UiTipFactoryProc, &create, sizeof create);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Entry *e = CtlRecordGet<Entry>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Entry>(hdr);
      break;
    // The row only reports the press. The list answers with PT_SEARCH_ITEM_MSG_SELECT, so that it
    // can take the highlight off the old row first. A double click sends the activate notice
    // instead, which the list treats as a selection too.
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0 && m->inside) {
        FrameNotifyParent(e->frame, m->doubleClick ? PT_SEARCH_ITEM_NOTIFY_ACTIVATE
                                                   : PT_SEARCH_ITEM_NOTIFY_SELECT,
                          nullptr, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
      if (uint32_t selection = FrameGetChild(e->frame, PT_SEARCH_ENTRY_CHILD_SELECTION))
        FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_HOVER, param, nullptr);
      break;
    // Notices from the row's children end here and do not go on to the default handling.
    case FRAME_MSG_CHILD_NOTIFY:
      return 1;
    case PT_SEARCH_ITEM_MSG_SELECT:
      // The parameter is used as a yes or no: null clears the flag, anything else sets it.
      e->flags = param ? e->flags | FLAG_SELECTED : e->flags & ~(uint32_t)FLAG_SELECTED;
      Recolor(e);
      return 1;
    case PT_SEARCH_ENTRY_MSG_REFRESH:
      Refresh(e);
      return 1;
    case PT_SEARCH_ENTRY_MSG_GET_REQUESTS:
      if (extra)
        *(uint32_t *)extra = e->requests;
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(e, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {m->availWidth, ROW_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
