// The alliance page's list: one collapsible category per alliance standing,
// each a selectable list of guild entries sorted by name; the invited
// category also carries its note and the alliance invite editor.
#include "yv/ui/game/guild/guildalliance.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ostime.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/game/guild/guildinvite.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/uitabard.h"
#include "yv/ui/uiwindow.h"

namespace {

// Shows the alliance's guilds as a list of categories, each holding entries, with one window class
// per level. Guild entries and commands travel down as frame messages, and each level's procedure
// turns them into calls on its instance. Mouse presses travel up as notifications: an entry asks
// its frame list for selection, the category reports it, and the list clears the other categories
// before telling the page. Frame codes tie the levels together, since a category's code is its
// kind and an entry's code is its guild id. Every level measures and places itself with one shared
// routine, working from the top down.
enum : uint32_t {
  TEXT_EMPTY = 100298,
  TEXT_COUNT = 33692,
  TEXT_GUILD = 510,
  TEXT_FACTION = 34456,
  TEXT_INVITED_ON = 31678,
  TEXT_JOINED_ON = 566,
  HEADER_STYLE = 0x300,
  NOTE_FORMAT = 16,
  NOTIFY_CLICKED = 6,
  // While set, the invited category stays even with no guilds in it.
  LIST_FLAG_GUILD_VIEW = 0x1,
  STYLE_TEXT = 0x80000,
  STYLE_TABARD = 0x6000,
  COLOR_PLAIN = 0xFFF0F0F0,
  COLOR_SELECTED = 0xFFFFEAB8,
  DATE_FLAG = 1,
  // Entry children.
  ENTRY_CHILD_SELECTION = 0,
  ENTRY_CHILD_TABARD = 1,
  ENTRY_CHILD_FACTION = 2,
  ENTRY_CHILD_TITLE = 3,
  ENTRY_CHILD_DATE = 4,
};

// ---- Member entry ---------------------------------------------------------------

class CGuildAllianceMember : public CUiWindow {
public:
  // 0 until the first Fill. The procedure compares it with the guild named in information
  // messages.
  uint32_t m_guildId = 0;

  uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, (int32_t)code); }

  void OnCreate(void *createParam) override {
    ASSERT_MSG(createParam, "msg.createParam");
    const uint32_t tabard =
        FrameCreate(m_frameId, STYLE_TABARD, ENTRY_CHILD_TABARD, UiTabardProc, nullptr, u"Tabard");
    // Hidden until RefreshGuild finds a cape, so that Place reserves no room for it.
    FrameShow(tabard, false);
    const uint32_t faction = FrameCreate(m_frameId, STYLE_TEXT, ENTRY_CHILD_FACTION, CtlTextProc,
                                         nullptr, u"TxtFaction");
    FrameSetTextStyle(faction, 2);
    CtlTextSetLayoutParam(faction, 16);
    const uint32_t title =
        FrameCreate(m_frameId, 0, ENTRY_CHILD_TITLE, CtlTextProc, nullptr, u"TxtTitle");
    FrameSetTextStyle(title, 7);
    CtlTextSetColor(title, COLOR_PLAIN);
    CtlTextSetLayoutParam(title, 16);
    const uint32_t date =
        FrameCreate(m_frameId, 0, ENTRY_CHILD_DATE, CtlTextProc, nullptr, u"TxtJoinDate");
    FrameSetTextStyle(date, 2);
    CtlTextSetLayoutParam(date, 16);
    const uint32_t selection = FrameCreate(m_frameId, 0, ENTRY_CHILD_SELECTION,
                                           GmCtlSelectionProc, nullptr, u"Selection");
    // Place gives this child the whole entry, the same area as the cape and the texts, which is
    // why its z order is set explicitly.
    FrameSetZOrder(selection, -1);
    FrameSetFormName(m_frameId, u"GuildAllianceMember");
    // These messages name one guild but reach each entry; GuildAllianceMemberProc picks out its
    // own.
    FrameRegisterMessage(m_frameId, UI_MSG_GUILD_INFO);
    FrameRegisterMessage(m_frameId, UI_MSG_GUILD_INFO_FULL);
    if (createParam)
      Fill((const GuildCliAllianceEntry *)createParam);
  }

  // Runs at creation and again for each refill, so it must set everything that depends on the
  // entry.
  void Fill(const GuildCliAllianceEntry *entry) {
    // Stored first, because RefreshGuild at the end reads the guild from this field.
    m_guildId = entry->guildId;
    const char16_t *name = GuildCliGetGuildName(m_guildId), *tag = GuildCliGetGuildTag(m_guildId);
    ASSERT_MSG(name && tag, "guildName && guildTag");
    // Both objects must live until the title has been encoded, since the call below takes their
    // strings.
    const GuildLiteral n(name, GUILD_NAME_CHARS), t(tag, GUILD_TAG_CHARS);
    CtlTextSetCodedText(Child(ENTRY_CHILD_TITLE),
                        TextEncodeIdArgs(TEXT_GUILD, TEXT_PARAM_LITERAL_FIRST, n.str,
                                         TEXT_PARAM_LITERAL_FIRST + 1, t.str, 0u));
    const uint32_t date = Child(ENTRY_CHILD_DATE);
    // A value of 0 means that there is no date: the text is left as it was and the child is hidden
    // below. Otherwise it is a packed time that is converted before formatting.
    if (entry->value) {
      const uint32_t text =
          entry->kind == GUILD_ALLIANCE_KIND_INVITED ? TEXT_INVITED_ON : TEXT_JOINED_ON;
      const uint64_t time = TimePackedToFileTime(entry->value);
      CtlTextSetCodedText(date, TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST,
                                                 ConstTimeFormatDateNumeric(time, DATE_FLAG), 0u));
    }
    FrameShow(date, entry->value != 0);
    RefreshGuild();
  }

  // The faction points and the cape, which guild information changes.
  void RefreshGuild() {
    uint32_t faction = 0, points = 0;
    // The call returns both the faction and its points, but the entry displays just the points.
    GuildCliGetGuildFaction(m_guildId, &faction, &points);
    CtlTextSetCodedText(Child(ENTRY_CHILD_FACTION),
                        TextEncodeIdArgs(TEXT_FACTION, TEXT_PARAM_NUM_FIRST, points, 0u));
    const uint32_t tabard = Child(ENTRY_CHILD_TABARD);
    const uint32_t *cape = GuildCliGetGuildCape(m_guildId);
    UiTabardRequest request = {0, cape};
    FrameSendMessage(tabard, UI_TABARD_MSG_SET_CAPE, &request, nullptr);
    // A cape that appears or goes shifts the texts sideways, hence the new layout below.
    FrameShow(tabard, cape != nullptr);
    FrameInvalidateLayout(m_frameId);
  }

  // Called when the category's frame list selects or deselects this item; the entry does not mark
  // itself on a mouse press.
  void Select(bool selected) {
    CtlTextSetColor(Child(ENTRY_CHILD_TITLE), selected ? COLOR_SELECTED : COLOR_PLAIN);
    FrameSendMessage(Child(ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                     (void *)(uintptr_t)selected, nullptr);
  }

  void OnMouseDown(const FrameMouseMsg *m) override {
    // A press with button 0 asks the frame list to select this item, and a double click activates
    // instead. Neither carries a guild id: the list knows the item, and activation applies to the
    // page's current selection.
    if (m && m->button == 0)
      FrameNotifyParent(m_frameId, m->doubleClick ? (uint32_t)GUILD_ALLIANCE_NOTIFY_ACTIVATE
                                                  : (uint32_t)CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME,
                        nullptr, nullptr);
  }
  void OnMouseOver(uintptr_t entered) override {
    // The value is handed on unchanged as the hover flag.
    FrameSendMessage(Child(ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER,
                     (void *)entered, nullptr);
  }

  // Cape on the left, the title and the date beside it, the faction points
  // on the right of the title's line.
  float Place(float width, float height, bool place) {
    // Serves measuring and layout alike. With place false no frame is moved and the given height
    // is not used, so both passes agree on the row height.
    const float line = FrameGetFontHeight(m_frameId);
    // Two text lines and 6 units of margin. With a font height of 14 the row is 34 high: the date
    // covers 3 to 17 and the title 17 to 31, counted from the bottom.
    const float rowHeight = line * 2 + 6;
    float x = 4;
    if (const uint32_t tabard = Child(ENTRY_CHILD_TABARD); tabard && FrameIsShown(tabard)) {
      const FramePoint size = UiTabardCalcMeasure(rowHeight, rowHeight);
      if (place)
        FrameSetRect(tabard, {x, height - size.y}, size);
      // The texts move right by the cape's width and a gap; without a cape they start at 4.
      x += size.x + 4;
    }
    FramePoint faction = {0, 0};
    // The faction text is measured against a third of the width, which leaves the rest to the
    // title.
    FrameMeasure(&faction, Child(ENTRY_CHILD_FACTION), {width / 3, 0});
    if (place) {
      FrameSetRect(Child(ENTRY_CHILD_SELECTION), {0, 0}, {width, height});
      FrameSetRect(Child(ENTRY_CHILD_FACTION), {width - faction.x - 4, height - line - 3},
                   {faction.x, line});
      // The 8 is the right margin of 4 and a gap of 4. At width 300 without a cape and with 60 for
      // the faction, the title gets 300 - 4 - 60 - 8 = 228. It ends at 232, and the faction starts
      // at 236.
      const float textWidth = std::max(width - x - faction.x - 8, 0.0f);
      FrameSetRect(Child(ENTRY_CHILD_TITLE), {x, height - line - 3}, {textWidth, line});
      FrameSetRect(Child(ENTRY_CHILD_DATE), {x, height - 2 * line - 3}, {textWidth, line});
    }
    return rowHeight;
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    Place(rec->clientWidth, rec->clientHeight, true);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    // An entry takes all the width it is offered and reports the fixed row height.
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, Place(rec->availWidth, 0, false)};
  }
};

// ---- Category -------------------------------------------------------------------

enum : uint32_t {
  // CGuildAllianceList also uses the list's code, to look into a category from outside.
  CAT_CHILD_HEADER = 0,
  CAT_CHILD_INVITE = 1,
  CAT_CHILD_LIST = 2,
  CAT_CHILD_NOTE = 3,
};

uint32_t HeaderText(uint32_t kind) {
  switch (kind) {
    case GUILD_ALLIANCE_KIND_INVITED: return 506;
    case GUILD_ALLIANCE_KIND_MEMBER: return 505;
    case GUILD_ALLIANCE_KIND_LEADER: return 504;
    default: return TEXT_EMPTY;
  }
}

// Entries by guild name; a guild whose name is unknown keeps its place.
uint32_t ByName(uint32_t a, uint32_t b) {
  // The frame code of an item is its guild id, because Add passes the id as the item's code.
  const char16_t *na = GuildCliGetGuildName((uint32_t)FrameGetCode(a));
  const char16_t *nb = GuildCliGetGuildName((uint32_t)FrameGetCode(b));
  // Nonzero means that a belongs after b. Equal or unknown names give 0, so they ask for no
  // exchange.
  return na && nb && StrCmp(na, nb, GUILD_NAME_CHARS) > 0;
}

// One standing of the alliance: a header that collapses it and a sorted frame list of entries. The
// invited one also has a note and, when allowed, an invite editor.
class CGuildAllianceCategory : public CUiWindow {
public:
  // Also the category's frame code in the list and its bit number in the collapsed mask.
  uint32_t m_kind = 0;
  // Has to match the number of items in the frame list; Add and Remove keep it so, and the header
  // displays it.
  uint32_t m_count = 0;

  uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, (int32_t)code); }
  uint32_t List() const { return Child(CAT_CHILD_LIST); }
  bool Collapsed() const {
    // The state lives in the shared context and not in the window, so a category that is destroyed
    // and made again keeps it. Without a context the category counts as expanded.
    const GuildUiContext *ctx = GuildUiContextGet();
    // Kind 2 tests mask 4, for example. The range check keeps the shift within the 32 bits of the
    // mask.
    return ctx && m_kind < 32 && (ctx->allianceCollapsed & (1u << m_kind));
  }

  void OnCreate(void *createParam) override {
    // Set before anything else, because the header text, the collapsed state and the choice of
    // children depend on it.
    m_kind = (uint32_t)(uintptr_t)createParam;
    FrameCreate(m_frameId, HEADER_STYLE, CAT_CHILD_HEADER, UiCtlBtnProc, nullptr, nullptr);
    const uint32_t list =
        FrameCreate(m_frameId, 0, CAT_CHILD_LIST, CtlFrameListSelProc, nullptr, nullptr);
    // Set while the list is still empty, so that entries are sorted from the first one on.
    CtlFrameListSetSortFunc(list, ByName);
    // The other categories have no note child, and RefreshNote recognises them by its absence.
    if (m_kind == GUILD_ALLIANCE_KIND_INVITED) {
      const uint32_t note =
          FrameCreate(m_frameId, HEADER_STYLE, CAT_CHILD_NOTE, CtlTextMlProc, nullptr, nullptr);
      CtlTextMlSetFormat(note, NOTE_FORMAT);
      // Registered by the invited category alone; these are the events after which the note and
      // the editor are worked out again.
      for (uint32_t msg : {UI_MSG_GUILD_ALLIANCE_ADDED, UI_MSG_GUILD_RANK, UI_MSG_GUILD_FACTION,
                           UI_MSG_GUILD_LEVEL})
        FrameRegisterMessage(m_frameId, msg);
    }
    RefreshHeader();
    ShowParts();
  }

  void RefreshHeader() {
    const char16_t *title = TextEncodeId(HeaderText(m_kind));
    CtlBtnSetCodedText(Child(CAT_CHILD_HEADER),
                       m_count > 1 ? TextEncodeIdArgs(TEXT_COUNT, TEXT_PARAM_CODED_FIRST, title,
                                                      TEXT_PARAM_NUM_FIRST, m_count, 0u)
                                   : title);
  }

  // The invited category's note and invite editor follow the player's
  // standing; the others have neither.
  void RefreshNote() {
    // Returning here also keeps the invite editor out of the member and leader categories.
    const uint32_t note = Child(CAT_CHILD_NOTE);
    if (!note)
      return;
    const GuildAllianceInvitedView view = GuildAllianceGetInvitedView();
    CtlTextMlSetCodedText(note, TextEncodeId(view.noteText ? view.noteText : TEXT_EMPTY));
    // Even when the standing calls for a note, a collapsed category hides it.
    FrameShow(note, view.noteText && !Collapsed());
    uint32_t editor = Child(CAT_CHILD_INVITE);
    if (!view.inviteEditor) {
      // Destroyed and not just hidden, so a player who may invite again later gets a new editor.
      FrameDestroy(editor);
    } else {
      // An existing editor is kept, so a refresh does not replace the one the player may be typing
      // in.
      if (!editor)
        editor = FrameCreate(m_frameId, 0, CAT_CHILD_INVITE, GuildInviteEditProc,
                             (void *)(uintptr_t)GUILD_INVITE_TYPE_GUILD, nullptr);
      FrameShow(editor, !Collapsed());
    }
    FrameInvalidateLayout(m_frameId);
  }

  // Applies the collapsed state to the entries, the note and the editor.
  void ShowParts() {
    FrameShow(List(), !Collapsed());
    RefreshNote();
    FrameInvalidateLayout(m_frameId);
    // The parent has to lay out again as well, because the categories below move when this one
    // changes its height.
    FrameInvalidateLayout(FrameGetParent(m_frameId));
  }

  void Add(const GuildCliAllianceEntry *entry) {
    ASSERT_MSG(entry, "msg.data");
    // A guild that is already listed is ignored; otherwise the count would rise a second time for
    // the same item.
    if (!entry || !entry->guildId || CtlFrameListGetItemFrameId(List(), entry->guildId))
      return;
    CtlFrameListAddItem(List(), 0, entry->guildId, GuildAllianceMemberProc, (void *)entry);
    ++m_count;
    RefreshHeader();
    FrameInvalidateLayout(m_frameId);
  }

  // The result tells the list whether this category held the guild, which is how the list finds
  // the right category.
  bool Remove(uint32_t guildId) {
    if (!guildId || !CtlFrameListGetItemFrameId(List(), guildId))
      return false;
    CtlFrameListRemoveItem(List(), guildId);
    ASSERT_MSG(m_count, "m_count");
    // The test keeps an unsigned count of 0 from wrapping round.
    if (m_count)
      --m_count;
    RefreshHeader();
    FrameInvalidateLayout(m_frameId);
    return true;
  }

  // Refills the entry when this category holds it.
  bool Update(const GuildCliAllianceEntry *entry) {
    // A null entry and a guild held elsewhere both give 0 and return false; the list then moves
    // the guild.
    const uint32_t item = entry ? CtlFrameListGetItemFrameId(List(), entry->guildId) : 0;
    if (!item)
      return false;
    FrameSendMessage(item, GUILD_ALLIANCE_ENTRY_MSG_FILL, (void *)entry, nullptr);
    // The name decides the place and may have changed since the item was added.
    CtlFrameListResortItem(List(), entry->guildId);
    return true;
  }

  // Selects the first shown item in sorted order and returns its guild id, or 0 when there is
  // none.
  uint32_t SelectFirst() {
    uint32_t frame = 0, code = 0;
    CtlFrameListGetRelativeShownItem(List(), CTL_FRAMELIST_FIRST, 0, &frame, &code);
    if (frame)
      CtlFrameListSelectItem(List(), code);
    return frame ? code : 0;
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    if (n->childCode == (int32_t)CAT_CHILD_HEADER && n->notifyId == NOTIFY_CLICKED) {
      // The exclusive or flips this category's bit alone: kind 3 toggles mask 8 and leaves the
      // others untouched.
      if (GuildUiContext *ctx = GuildUiContextGet(); ctx && m_kind < 32)
        ctx->allianceCollapsed ^= 1u << m_kind;
      ShowParts();
      return;
    }
    if (n->childCode != (int32_t)CAT_CHILD_LIST)
      return;
    if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
      // The frame list wraps an item's notification in its own, so the original record is reached
      // through a. Activation is the one kind passed on from here.
      auto *item = (const FrameNotifyRec *)n->a;
      if (item && item->notifyId == GUILD_ALLIANCE_NOTIFY_ACTIVATE)
        FrameNotifyParent(m_frameId, GUILD_ALLIANCE_NOTIFY_ACTIVATE, nullptr, nullptr);
    } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
      // Copied to a local because the first notification may end with this window destroyed, after
      // which the member could not be read for the check.
      const uint32_t frame = m_frameId;
      // The other categories are cleared before the selection is reported, so at most one category
      // still has a selection when the page hears of it.
      FrameNotifyParent(frame, GUILD_ALLIANCE_NOTIFY_CLEAR_OTHERS, nullptr, nullptr);
      if (FrameIsValid(frame))
        FrameNotifyParent(frame, GUILD_ALLIANCE_NOTIFY_SELECTED, n->a, nullptr);
    }
  }

  // Header, note, invite editor and the entries from the top down, with
  // gaps of half a line.
  float Stack(float width, float height, bool place) {
    // The routine is shared by measuring and layout; with place false it just adds up the heights.
    const float gap = FrameGetFontHeight(m_frameId) / 2;
    float y = 0;
    for (uint32_t code : {CAT_CHILD_HEADER, CAT_CHILD_NOTE, CAT_CHILD_INVITE, CAT_CHILD_LIST}) {
      const uint32_t child = Child(code);
      // Absent and hidden children take neither height nor gap, so a collapsed category shrinks to
      // its header.
      if (!child || !FrameIsShown(child))
        continue;
      FramePoint size = {0, 0};
      FrameMeasure(&size, child, FramePoint{width, 0});
      // Offsets count from the top while frames are placed from the bottom. With height 134, gap
      // 7, a header of 20 and a list of 100, the header goes to 114 and the list to 134 - 27 - 100
      // = 7.
      if (place)
        FrameSetRect(child, FramePoint{0, height - y - size.y}, FramePoint{width, size.y});
      y += size.y + gap;
    }
    // Includes the gap after the last child, which separates this category from the next one.
    return y;
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    Stack(rec->clientWidth, rec->clientHeight, true);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, Stack(rec->availWidth, 0, false)};
  }
};

// ---- List -------------------------------------------------------------------------

class CGuildAllianceList : public CUiWindow {
public:
  // The guild last reported as selected, or 0. Remove compares against it to know when the page
  // must be told.
  uint32_t m_selected = 0;
  uint32_t m_flags = 0;
  TArray<uint32_t> m_kinds{4};  // the categories, in shown order

  uint32_t Category(uint32_t kind) const { return FrameGetChild(m_frameId, (int32_t)kind); }

  // The sort key is the complement of the kind: leader, members, invited.
  uint32_t EnsureCategory(uint32_t kind) {
    // An existing category is reused, so there is at most one frame for each kind.
    if (uint32_t category = Category(kind))
      return category;
    const uint32_t category = FrameCreate(m_frameId, 0, (int32_t)kind, GuildAllianceCategoryProc,
                                          (void *)(uintptr_t)kind, nullptr);
    if (!category)
      return 0;
    uint32_t at = 0;
    // As unsigned numbers ~3 < ~2 < ~1, so higher kinds come first. Inserting 2 into {3, 1} passes
    // the 3, stops at the 1 and gives {3, 2, 1}.
    while (at < m_kinds.Count() && ~m_kinds[at] < ~kind)
      ++at;
    m_kinds.Insert(kind, at);
    FrameInvalidateLayout(m_frameId);
    return category;
  }

  // Removes the frame and its kind together, since the loops over m_kinds look up a frame for each
  // kind in it.
  void DestroyCategory(uint32_t kind) {
    FrameDestroy(Category(kind));
    for (uint32_t i = 0; i < m_kinds.Count(); ++i)
      if (m_kinds[i] == kind) {
        // The ordered deletion keeps the remaining categories in shown order.
        m_kinds.DeleteOrdered(i);
        break;
      }
    FrameInvalidateLayout(m_frameId);
  }

  bool Empty(uint32_t kind) {
    return CtlFrameListIsEmpty(FrameGetChild(Category(kind), CAT_CHILD_LIST));
  }

  void Add(const GuildCliAllianceEntry *entry) {
    ASSERT_MSG(entry, "msg.data");
    if (!entry || !entry->guildId)
      return;
    Remove(entry->guildId);  // the server named it twice
    // Remove may have destroyed the category that held the guild, so the category is looked up or
    // created after it.
    FrameSendMessage(EnsureCategory(entry->kind), GUILD_ALLIANCE_CAT_MSG_ADD, (void *)entry,
                     nullptr);
  }

  void Remove(uint32_t guildId) {
    // Asks each category in turn until one reports that it held the guild.
    for (uint32_t i = 0; i < m_kinds.Count(); ++i) {
      const uint32_t kind = m_kinds[i];
      bool removed = false;
      FrameSendMessage(Category(kind), GUILD_ALLIANCE_CAT_MSG_REMOVE, (void *)(uintptr_t)guildId,
                       &removed);
      if (!removed)
        continue;
      // The page keeps its own copy of the selection, and the null argument tells it that nothing
      // is selected now.
      if (guildId == m_selected) {
        m_selected = 0;
        FrameNotifyParent(m_frameId, GUILD_ALLIANCE_LIST_NOTIFY_SELECT, nullptr, nullptr);
      }
      // The invited category is kept for an alliance leader even when empty, because it carries
      // the note and the invite editor. Any other category goes with its last guild.
      const bool keep = kind == GUILD_ALLIANCE_KIND_INVITED && (m_flags & LIST_FLAG_GUILD_VIEW);
      if (!keep && FrameIsValid(m_frameId) && Empty(kind))
        DestroyCategory(kind);
      // Stops at the first hit; DestroyCategory may have shortened m_kinds, so the loop must not
      // simply run on.
      return;
    }
  }

  void Update(const GuildCliAllianceEntry *entry) {
    ASSERT_MSG(entry, "msg.data");
    if (!entry)
      return;
    bool updated = false;
    // Tries the category of the entry's current kind. If the guild is not there, Add takes it out
    // of its old category and puts it into this one.
    if (uint32_t category = Category(entry->kind))
      FrameSendMessage(category, GUILD_ALLIANCE_CAT_MSG_UPDATE, (void *)entry, &updated);
    if (!updated)
      Add(entry);  // the standing changed: it moves
  }

  void SetGuildView(bool on) {
    if (on) {
      m_flags |= LIST_FLAG_GUILD_VIEW;
      // The category has to exist at once, even before any guild has been invited.
      EnsureCategory(GUILD_ALLIANCE_KIND_INVITED);
      return;
    }
    m_flags &= ~LIST_FLAG_GUILD_VIEW;
    // Switching the view off removes the category only when it is empty; invited guilds stay
    // visible to members.
    if (Category(GUILD_ALLIANCE_KIND_INVITED) && Empty(GUILD_ALLIANCE_KIND_INVITED))
      DestroyCategory(GUILD_ALLIANCE_KIND_INVITED);
  }

  // Clears the selection here and in the categories without notifying the page, so the sender has
  // to account for it.
  void ClearSelection() {
    m_selected = 0;
    for (uint32_t i = 0; i < m_kinds.Count(); ++i)
      FrameSendMessage(Category(m_kinds[i]), GUILD_ALLIANCE_CAT_MSG_CLEAR_SEL, nullptr, nullptr);
  }

  uint32_t SelectFirst() {
    uint32_t guildId = 0;
    // The walk follows the shown order and ends with the first category that yields a guild.
    for (uint32_t i = 0; i < m_kinds.Count() && !guildId; ++i) {
      const uint32_t category = Category(m_kinds[i]);
      // The entry list of a collapsed category is hidden, so its guilds are passed over.
      if (FrameIsShown(FrameGetChild(category, CAT_CHILD_LIST)))
        FrameSendMessage(category, GUILD_ALLIANCE_CAT_MSG_FIRST, &guildId, nullptr);
    }
    return guildId;
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    // The children are all categories that send the same ids, so the id alone decides.
    switch (n->notifyId) {
      case GUILD_ALLIANCE_NOTIFY_CLEAR_OTHERS:
        for (uint32_t i = 0; i < m_kinds.Count(); ++i)
          if (Category(m_kinds[i]) != n->childId)
            FrameSendMessage(Category(m_kinds[i]), GUILD_ALLIANCE_CAT_MSG_CLEAR_SEL, nullptr,
                             nullptr);
        break;
      case GUILD_ALLIANCE_NOTIFY_SELECTED:
        m_selected = (uint32_t)(uintptr_t)n->a;
        FrameNotifyParent(m_frameId, GUILD_ALLIANCE_LIST_NOTIFY_SELECT, n->a, nullptr);
        break;
      case GUILD_ALLIANCE_NOTIFY_ACTIVATE:
        FrameNotifyParent(m_frameId, GUILD_ALLIANCE_LIST_NOTIFY_ACTIVATE, nullptr, nullptr);
        break;
      default:
        break;
    }
  }

  float Stack(float width, float height, bool place) {
    // No gap is added here, because the height of each category already ends with one.
    float y = 0;
    for (uint32_t i = 0; i < m_kinds.Count(); ++i) {
      const uint32_t category = Category(m_kinds[i]);
      FramePoint size = {0, 0};
      FrameMeasure(&size, category, FramePoint{width, 0});
      if (place)
        FrameSetRect(category, FramePoint{0, height - y - size.y}, FramePoint{width, size.y});
      y += size.y;
    }
    return y;
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    Stack(rec->clientWidth, rec->clientHeight, true);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, Stack(rec->availWidth, 0, false)};
  }
};

}  // namespace

GuildAllianceInvitedView GuildAllianceGetInvitedView() {
  GuildAllianceInvitedView view = {0, false};
  // An observer gets no note and no editor, whatever the guild's standing.
  if (MissionCliIsObserver())
    return view;
  uint32_t faction = 0, points = 0;
  GuildCliGetGuildFaction(0, &faction, &points);
  // The first condition that fails picks the note: not leading the alliance, then too low a level,
  // then no faction. The last text is used when all three are met.
  if (!GuildCliIsAllianceLeader())
    view.noteText = 33164;
  else if (GuildCliGetGuildLevel(0) < GUILD_LEVEL_CAPE)
    view.noteText = 33165;
  else if (faction == GUILD_NO_FACTION)
    view.noteText = 33162;
  else
    view.noteText = 514;
  // The same three conditions as above, so the editor appears exactly with the last note; a change
  // to one place has to be made in the other.
  view.inviteEditor = GuildCliIsAllianceLeader() && GuildCliGetGuildLevel(0) >= GUILD_LEVEL_CAPE &&
                      faction != GUILD_NO_FACTION;
  return view;
}

int32_t GuildAllianceMemberProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The instance pointer is empty until the window has been created, so earlier messages go
  // straight to the shared instance procedure, as do those not handled here.
  if (hdr->param && *hdr->param) {
    auto *entry = UiCtlInstance<CGuildAllianceMember>(hdr);
    switch (hdr->msgId) {
      case CTL_FRAMELIST_ITEM_MSG_DESELECT:
      case CTL_FRAMELIST_ITEM_MSG_SELECT:
        entry->Select(hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT);
        return 1;
      case GUILD_ALLIANCE_ENTRY_MSG_FILL:
        if (param)
          entry->Fill((const GuildCliAllianceEntry *)param);
        return 1;
      case UI_MSG_GUILD_INFO:
      case UI_MSG_GUILD_INFO_FULL:
        // The first field is the guild id; information about other guilds is taken without a
        // refresh.
        if (param && (uint32_t)((const MsgFieldValue *)param)[0] == entry->m_guildId)
          entry->RefreshGuild();
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildAllianceMember>(hdr, param, extra);
}

// Answers for the list travel through the param and extra pointers, each of which may be null. The
// return value just marks the message as handled.
int32_t GuildAllianceCategoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *cat = UiCtlInstance<CGuildAllianceCategory>(hdr);
    switch (hdr->msgId) {
      case GUILD_ALLIANCE_CAT_MSG_CLEAR_SEL:
        CtlFrameListClearSelection(cat->List());
        return 1;
      case GUILD_ALLIANCE_CAT_MSG_ADD:
        cat->Add((const GuildCliAllianceEntry *)param);
        return 1;
      case GUILD_ALLIANCE_CAT_MSG_REMOVE: {
        const bool removed = cat->Remove((uint32_t)(uintptr_t)param);
        if (extra)
          *(bool *)extra = removed;
        return 1;
      }
      case GUILD_ALLIANCE_CAT_MSG_FIRST: {
        const uint32_t guildId = cat->SelectFirst();
        if (param)
          *(uint32_t *)param = guildId;
        return 1;
      }
      case GUILD_ALLIANCE_CAT_MSG_UPDATE: {
        const bool updated = cat->Update((const GuildCliAllianceEntry *)param);
        if (extra)
          *(bool *)extra = updated;
        return 1;
      }
      case GUILD_ALLIANCE_CAT_MSG_COUNT:
        if (param)
          *(uint32_t *)param = cat->m_count;
        return 1;
      case UI_MSG_GUILD_ALLIANCE_ADDED: {
        // Only the own guild's entry changes who leads.
        auto *e = param ? (const GuildCliAllianceEntry *)((const MsgFieldValue *)param)[0] : nullptr;
        // Joining or changing standing in the alliance can alter whether the player may invite.
        if (e && e->guildId == GuildCliGetPlayerGuildId())
          cat->RefreshNote();
        break;
      }
      case UI_MSG_GUILD_RANK:
      case UI_MSG_GUILD_FACTION:
      case UI_MSG_GUILD_LEVEL:
        cat->RefreshNote();
        // Leaves the switch instead of returning, so the shared instance procedure sees these
        // messages too.
        break;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildAllianceCategory>(hdr, param, extra);
}

int32_t GuildAllianceListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *list = UiCtlInstance<CGuildAllianceList>(hdr);
    switch (hdr->msgId) {
      case GUILD_ALLIANCE_LIST_MSG_ADD:
        list->Add((const GuildCliAllianceEntry *)param);
        return 1;
      case GUILD_ALLIANCE_LIST_MSG_UPDATE:
        list->Update((const GuildCliAllianceEntry *)param);
        return 1;
      case GUILD_ALLIANCE_LIST_MSG_REMOVE:
        list->Remove((uint32_t)(uintptr_t)param);
        return 1;
      case GUILD_ALLIANCE_LIST_MSG_CLEAR_SEL:
        list->ClearSelection();
        return 1;
      case GUILD_ALLIANCE_LIST_MSG_GUILD_VIEW:
        // The pointer is a plain flag here, as the page sends it.
        list->SetGuildView(param != nullptr);
        return 1;
      case GUILD_ALLIANCE_LIST_MSG_FIRST: {
        const uint32_t guildId = list->SelectFirst();
        if (param)
          *(uint32_t *)param = guildId;
        return 1;
      }
      case GUILD_ALLIANCE_LIST_MSG_CLEAR:
        // DestroyCategory takes the kind out of m_kinds, so the first element is a new one each
        // time and the loop ends when none are left. The invited category goes too, even in the
        // leader's view.
        while (list->m_kinds.Count())
          list->DestroyCategory(list->m_kinds[0]);
        // The page is not notified; it resets its own selection before it sends this message.
        list->m_selected = 0;
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildAllianceList>(hdr, param, extra);
}
