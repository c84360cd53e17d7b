// Fuzzing entry of the vendor's service pages: the input opens a vendor
// window with service records of the trainer and unlock kinds, each in the
// shape the character client's vendor feed gives it, then plays a run of
// the feed's messages at it (hero offers, component lists and new ids,
// skill lists, refusals and completions of any kind and code, skills
// gained, statistics and account unlocks changing) mixed with the
// player's presses, over faked character, account and item answers. No
// input may crash, assert or read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/text/text.h"
#include "testing/ui/uipiece.h"
#include "testing/ui/uitext.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/vendor/vnservice.h"
#include "yv/ui/game/vendor/vnunlock.h"
#include "yv/ui/uiicon.h"

namespace {

// Turns one byte string into a session of vendor window traffic. Start builds the frame rig once
// per process and installs service tables whose functions answer by arithmetic on the id or from
// s_answers. For each input, LLVMFuzzerTestOneInput fills s_answers through a Reader, creates the
// window, and lets AddPage and Press and a switch of broadcasts spend the remaining bytes. The
// pages then read the answers back through the tables. This context belongs to the rig and must be
// current while frames are touched; s_outside is put back before returning.
PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

// Sets s_props again after the rig has run, so the caller continues in the rig's context whatever
// the step left current.
void Step(UiRig *rig) {
  rig->Step(16);
  PropContextSet(s_props);
}

// What the faked clients answer; the input sets it.
struct Answers {
  // The table functions below bound their index by the sizes of these two arrays, 16 and 5, so a
  // change of size must be made there too.
  uint32_t stats[16] = {};
  uint32_t unlocks[5] = {};
  uint32_t profession = 0;
  uint32_t missionFlags = 0;
};
// Global because the service tables hold plain function pointers, whose lambdas can't capture
// anything.
Answers s_answers;
ConstSkill s_skills[64];
ConstHero s_heroes[HEROES];

// A skill list that keeps what it is told, as the page's tests fake it.
struct FakeList {
  std::vector<SkillListEntry> entries;
  SkillListEntry selection = {0, 0};
};
// Keyed by frame id. An entry appears with the first list message to a frame and goes when the
// frame is created or destroyed, or when the input ends.
std::map<uint32_t, FakeList> s_lists;

// Stands in for the real list control. Creation and destruction both drop the stored state, so a
// reused frame id starts with an empty list, and messages below FRAME_MSG_EX go on to
// FrameDefProc.
int32_t FakeSkillListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
    s_lists.erase(hdr->frameId);
  if (hdr->msgId < FRAME_MSG_EX)
    return FrameDefProc(hdr, param, extra);
  // A std::map keeps this reference valid when other lists are added, which a parent may do while
  // it handles the notification below.
  FakeList &list = s_lists[hdr->frameId];
  // Meaningful only for the messages that pass a skill id by value; for the others param is a
  // pointer or unused.
  const uint32_t value = (uint32_t)(uintptr_t)param;
  switch (hdr->msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
      list = {};
      return 1;
    case GM_CTL_SKILL_LIST_MSG_ADD_ENTRY:
      if (param)
        list.entries.push_back(*(const SkillListEntry *)param);
      return 1;
    case GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL:
      for (auto it = list.entries.begin(); it != list.entries.end(); ++it)
        if (it->skillId == value) {
          // Removes the first match only, so a skill listed twice stays listed once. The loop must
          // end here because the erase invalidates the iterator.
          list.entries.erase(it);
          break;
        }
      return 1;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
      if (extra)
        *(SkillListEntry *)extra = list.selection;
      return 1;
    case GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT: {
      uint32_t n = 0;
      // A null param matches nothing and the count stays 0. Otherwise this counts the entries with
      // the same skill id, whatever else they hold.
      for (const SkillListEntry &e : list.entries)
        n += param && e.skillId == ((const SkillListEntry *)param)->skillId;
      if (extra)
        *(uint32_t *)extra = n;
      return 1;
    }
    case GM_CTL_SKILL_LIST_MSG_SELECT_SKILL:
      // Cleared before the search, so an id that isn't listed selects {0, 0}. With duplicates the
      // last entry wins, and the parent is notified in either case.
      list.selection = {0, 0};
      for (const SkillListEntry &e : list.entries)
        if (e.skillId == value)
          list.selection = e;
      FrameNotifyParent(hdr->frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, &list.selection, nullptr);
      return 1;
    default:
      return 1;
  }
}

struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  UiPieceWorld pieces;
  uint32_t parent = 0;
};

World *world;

// Builds the world on the first call and returns the same one afterwards. Inside the lambda the
// global is still null, so the setup works through w.
World *Start() {
  if (world)
    return world;
  world = [] {
    auto *w = new World;
    // Saved before the rig exists, since building the rig is what yields the context kept in
    // s_props.
    s_outside = PropContextGet();
    w->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_props = PropContextGet();
    }));
    PropContextSet(s_props);
    // Filled by position, so the entries must keep the member order of VnServices. The closing
    // null is itemTipProc, which leaves the default tooltip in place.
    static const VnServices services = {
        UiPieceWorld::ItemData,     UiPieceWorld::Quantity,     UiPieceWorld::Customized,
        UiPieceWorld::EquippedSlot, UiPieceWorld::SetMask,      UiPieceWorld::InInventory,
        UiPieceWorld::Name,         UiPieceWorld::NameText,     UiPieceWorld::Gold,
        UiPieceWorld::Inventory,    UiPieceWorld::EquippedItem, UiPieceWorld::BagItems,
        UiPieceWorld::BagItemId,    UiPieceWorld::ItemBagSlot,  UiPieceWorld::TransactExecute,
        UiPieceWorld::PrefGetFlag,  UiPieceWorld::PrefSetFlag,  UiPieceWorld::PlaySound,
        nullptr,
    };
    VnSetServices(&services);
    // The carried gold is read from the piece world at call time, so a later SetGold shows here
    // without installing the table again.
    static const GmGoldServices gold = {[] { return g_uiPiece->gold; }, [] { return 0u; },
                                        UiPieceWorld::Quantity, nullptr};
    GmGoldSetServices(&gold);
    // Answers must hold for any 32-bit id, so lookups into arrays test their bounds first: skill
    // 63 gives a record, skill 64 gives null. The rest follows from the id by remainder, so the
    // same item gets the same answer each time: item 8 costs 0 and item 9 costs 900, while items
    // 6, 7 and 8 have target types 99, 2 and 4.
    static const VnUnlockServices unlock = {
        .stat = [](uint32_t stat) { return stat < 16 ? s_answers.stats[stat] : 0u; },
        .unlockCount = [](uint32_t type) { return type < 5 ? s_answers.unlocks[type] : 0u; },
        .unlockName = [](uint32_t type) { return type == 2 ? 100298u : 2100 + type; },
        .sendChoice = [](uint32_t) {},
        .costTable = [](uint32_t index) { return index < 100 ? 100 * index : 0xFFFFFFFFu; },
        .controlledAgent = [] { return 7u; },
        .primaryProfession = [](uint32_t) { return s_answers.profession; },
        .secondaryProfession = [](uint32_t) { return s_answers.profession / 3; },
        .playerProfession = [] { return s_answers.profession; },
        .skill = [](uint32_t id) -> const ConstSkill * { return id < 64 ? &s_skills[id] : nullptr; },
        .skillCopies = [](uint32_t id) { return id % 3; },
        .missionFlags = [] { return s_answers.missionFlags; },
        .missionType = [] { return s_answers.missionFlags & 7; },
        .hero = [](uint32_t id) -> const ConstHero * { return id < HEROES ? &s_heroes[id] : nullptr; },
        .heroComposite = [](uint32_t, uint32_t) -> HComposite { return nullptr; },
        .itemUnlockCost = [](uint32_t item) { return item % 4 ? item * 100 : 0u; },
        .itemTargetType = [](uint32_t item) { return item % 7 == 6 ? 99u : (item % 3) * 2; },
        .itemProfession = [](uint32_t item) { return item % 13; },
        .itemTypeText = [](uint32_t type, uint32_t flags) { return type % 2 ? 100298u : 3000 + type + flags % 7; },
        .skillListProc = FakeSkillListProc,
        .dollProc = FrameDefProc,
    };
    VnUnlockSetServices(&unlock);
    // The crafting, collector, customization and trader pages' answers:
    // elements, formulas and professions follow from the item ids.
    static const VnServiceServices service = {
        .itemElement = [](uint32_t item) { return item % 41; },
        .elementName = [](uint32_t) -> const char16_t * { return nullptr; },
        .itemFormula = [](uint32_t item) { return item % 5 ? item % 8 : (uint32_t)ITEM_FORMULAS; },
        .itemFormulaArg = [](uint32_t item) { return item % 3; },
        .formula =
            [](uint32_t formula, VnFormula *out) {
              *out = {};
              // Formulas 0 to 7 exist. A higher one is refused with the output already zeroed, so
              // the caller never sees stale fields.
              if (formula >= 8)
                return false;
              out->gold = formula * 977;
              out->points = formula % 3;
              // The remainder keeps count between 0 and VN_FORMULA_COMPONENTS, which bounds the
              // loop that fills the components.
              out->count = formula % (VN_FORMULA_COMPONENTS + 1);
              // The entry at i = 0 has a second value of 0 for every formula. For formula 5, the
              // entry at i = 1 is {6, 5000}.
              for (uint32_t i = 0; i < out->count; ++i)
                out->components[i] = {(formula + i) % 41, formula * 1000u * i};
              return true;
            },
        .stat = [](uint32_t stat) { return stat < 16 ? s_answers.stats[stat] : 0u; },
        .itemDef = [](uint32_t item, uint32_t *d) { return (*d = item % 6) != 0; },
        .lootDef = [](uint32_t item, uint32_t *d) { return (*d = item % 4) != 0; },
        .itemProfession = [](uint32_t item) { return item % 13; },
        .colorComponents =
            [](uint32_t item, uint32_t *c) {
              // All four words are written whatever count is returned. Item 20 gives {7, 6, 0, 0}
              // and returns 2.
              c[0] = item % 13, c[1] = item % 7, c[2] = c[3] = 0;
              return item % 3;
            },
        .upgradeTargetType = [](uint32_t item) { return (item % 3) * 2; },
        .canCustomize = [](uint32_t item) { return item % 2 == 0; },
        .controlledAgent = [] { return 7u; },
        .primaryProfession = [](uint32_t) { return s_answers.profession; },
        .requestQuote = [](uint32_t, bool, const CharTransactSide &, const CharTransactSide &) {},
        .cancel = [](uint32_t) {},
    };
    VnServiceSetServices(&service);
    // Skills 0 to 63: some elite, some bought through a pair, some with a
    // pair that is no skill of the table.
    for (uint32_t id = 0; id < 64; ++id) {
      s_skills[id].id = id;
      // The flags overlap on purpose of the remainders: skill 35 is elite and bought through its
      // pair, and skill 0 carries all three flags.
      s_skills[id].flags = (id % 5 == 0 ? VN_SKILL_FLAG_ELITE : 0) | (id % 7 == 0 ? VN_SKILL_FLAG_PAIR_BUYS : 0) |
                           (id % 11 == 0 ? VN_SKILL_FLAG_STACKS : 0);
      // For ids divisible by 4 the result is a multiple of 7 no higher than 63, so the pair lies
      // inside the table: skill 28 has pair 56. The other ids get SKILLS, which is the pair
      // outside it.
      s_skills[id].linkedSkill = id % 4 == 0 ? (id * 7) % 70 : SKILLS;
    }
    for (uint32_t id = 0; id < HEROES; ++id)
      s_heroes[id] = {id, 100 * id, 0, 3000 + id, {4000 + id, 0}};
    // Items 1 to 40: components of every kind, and a few that are none.
    for (uint32_t id = 1; id <= 40; ++id) {
      UiPieceItem &item = w->pieces.items[id];
      // Items 9, 18, 27 and 36 get type 2; the other 36 are components.
      item.data.type = id % 9 == 0 ? 2 : ITEM_TYPE_COMPONENT;
      item.data.value = id * 13;
    }
    w->pieces.gold = 5000;
    w->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(w->parent, {0, 0}, {800, 600});
    // Frames go first, then the rig, both under the rig's context; the outer context is current
    // again before the rest is deleted. The handler can't capture, so it reads the global, which
    // is set by the time it runs. It is registered after s_lists was constructed and so runs
    // before that map is destroyed, which matters because destroying a list frame erases from it.
    atexit([] {
      PropContextSet(s_props);
      FrameDestroy(world->parent);
      world->rig.reset();
      PropContextSet(s_outside);
      delete world;
    });
    return w;
  }();
  return world;
}

// Spends the input from the front and yields zeros once it is used up, so callers need no length
// checks. Id takes the top bit of one byte as a switch: set, it reads a whole Word; clear, it
// takes the next byte modulo small, which must not be 0. That second branch can't exceed 255 even
// for a larger small.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  // Little-endian: the bytes 01 02 00 00 give 513.
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  // Mostly small ids, now and then anything.
  uint32_t Id(uint32_t small) { return Byte() & 0x80 ? Word() : Byte() % small; }
};

// The service kinds of these pages, each sent in the record shape the
// vendor feed gives it.
const uint32_t KINDS[] = {VN_KIND_COLLECT,    VN_KIND_CRAFT,       VN_KIND_CUSTOMIZE,   VN_KIND_LEARN_SKILL,
                          VN_KIND_TRADE_BUY,  VN_KIND_TRADE_SELL,  VN_KIND_UNLOCK_HERO, VN_KIND_UNLOCK_ITEM,
                          VN_KIND_UNLOCK_SKILL};

// Sends one service record. The page receives a pointer to the head and uses the kind to know what
// follows it, so kind and record type must match in each case. Records and vectors live on this
// stack frame, so anything kept past the send has to be copied by the receiver.
void AddPage(uint32_t window, Reader &in) {
  const uint32_t kind = KINDS[in.Byte() % (sizeof KINDS / sizeof KINDS[0])];
  // Braced initializers are evaluated left to right, so the bytes are taken in a fixed order and
  // an input replays the same way.
  const CharCliVendorRecord head = {kind, in.Word(), 0, in.Byte() & 1u};
  std::vector<uint32_t> words(in.Byte() % 12);
  // Ids below 70 run past the 64 skills and 40 items set up in Start, so unknown ids turn up even
  // without the Word branch.
  for (uint32_t &word : words)
    word = in.Id(70);
  switch (kind) {
    case VN_KIND_LEARN_SKILL: {
      std::vector<CharCliVendorPair> pairs(words.size());
      for (size_t i = 0; i < words.size(); ++i)
        pairs[i] = {words[i], in.Byte() & 1u};
      const CharCliVendorPairList record = {head, (uint32_t)pairs.size(), pairs.data()};
      FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&record.head, nullptr);
      return;
    }
    case VN_KIND_COLLECT: {
      const char16_t *text = in.Byte() & 1 ? TextEncodeId(in.Id(2000)) : nullptr;
      const CharCliVendorTextList record = {head, 1.0f, (uint32_t)words.size(), words.data(), text, in.Id(44)};
      FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&record.head, nullptr);
      return;
    }
    case VN_KIND_CRAFT: {
      // Any bit pattern may become the price factor, including negative numbers, infinities and
      // NaN (0x7FC00000, for one). The copy through memcpy avoids reading an integer as a float
      // through a cast pointer.
      const uint32_t bits = in.Word();
      float factor;
      std::memcpy(&factor, &bits, sizeof factor);
      const CharCliVendorFloatList record = {head, factor, {(uint32_t)words.size(), words.data()}};
      FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&record.head, nullptr);
      return;
    }
    case VN_KIND_TRADE_BUY:
    case VN_KIND_TRADE_SELL: {
      const CharCliVendorValues record = {head, {in.Id(300), in.Id(300), 0}};
      FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&record.head, nullptr);
      return;
    }
    // Customizing and the three unlock kinds carry nothing after the head. The words read above
    // are dropped, but they have still used up input.
    default:
      FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&head, nullptr);
      return;
  }
}

std::vector<uint32_t> Ids(Reader &in, uint32_t small) {
  std::vector<uint32_t> ids(in.Byte() % 16);
  for (uint32_t &id : ids)
    id = in.Id(small);
  return ids;
}

// A press on one of a page's children, or on a row or button inside it.
void Press(uint32_t window, Reader &in) {
  // The tab and child numbers are drawn blindly, so a miss is common and simply ends the press.
  uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), in.Byte() % 6);
  if (!page)
    return;
  uint32_t child = FrameGetChild(page, in.Byte() % 21);
  // Disabled children are skipped, because a player could not press them either.
  if (!child || !FrameIsEnabled(child))
    return;
  switch (in.Byte() % 4) {
    case 0:
      // Reports a click to the page for any kind of child, while the next case goes through the
      // button itself and so needs its class.
      FrameNotifyParent(child, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
      break;
    case 1:
      if (FrameHasClass(child, CtlBtnProc))
        CtlBtnClick(child);
      break;
    case 2:
      // The class test keeps this message number away from other controls. The fake list answers
      // by notifying the page of its new selection.
      if (FrameHasClass(child, FakeSkillListProc))
        FrameSendMessage(child, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (void *)(uintptr_t)in.Id(70), nullptr);
      break;
    default: {
      // A row of a list inside: the pages' lists sit in views.
      uint32_t list = FrameGetChild(FrameGetChild(child, CTL_VIEW_CHILD_CONTENT), 0);
      // Second layout: the child is not a view itself but holds one as its child 1.
      if (!list)
        list = FrameGetChild(FrameGetChild(FrameGetChild(child, 1), CTL_VIEW_CHILD_CONTENT), 0);
      uint32_t frame = 0, code = 0;
      if (list)
        CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
      // Walks 0 to 3 rows on from the first, each step starting from the code the previous one
      // returned.
      for (uint32_t skip = in.Byte() % 4; frame && skip; --skip) {
        uint32_t next = 0;
        // Cleared before the call, so a step past the last row leaves 0, ends the loop and presses
        // nothing.
        frame = 0;
        CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &frame, &next);
        code = next;
      }
      // A group's rows are one level further in.
      uint32_t row = frame;
      uint32_t inner = 0, innerCode = 0;
      if (frame)
        CtlFrameListGetRelativeItem(frame, CTL_FRAMELIST_FIRST, 0, &inner, &innerCode);
      // The extra byte is read only when an inner row exists, so the meaning of later bytes
      // depends on what the list holds.
      if (inner && in.Byte() & 1)
        row = inner;
      // 7 and 8 are VN_ITEM_NOTIFY_PRESS and VN_ITEM_NOTIFY_DOUBLE_CLICK, sent as if by the row.
      if (row)
        FrameNotifyParent(row, 7 + in.Byte() % 2, nullptr, nullptr);
      break;
    }
  }
}

}  // namespace

// The first 25 bytes set the answers: 16 for statistics, 5 for unlock counts, and one each for
// profession, mission flags, transaction answer and refusal code. The next gives the number of
// pages; the rest is pages and operations. Changing this order changes what saved inputs do.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  for (uint32_t &stat : s_answers.stats)
    stat = in.Byte() * 20u;
  for (uint32_t &count : s_answers.unlocks)
    count = in.Byte() % 3;
  s_answers.profession = in.Byte() % 14;
  s_answers.missionFlags = in.Byte() & 1 ? 0x40000 : 0;
  w->pieces.answer = (UiPieceWorld::Answer)(in.Byte() % 3);
  w->pieces.refuseCode = in.Byte();
  uint32_t window = FrameCreate(w->parent, 0, 72, VendorProc, nullptr, u"Vendor");
  FrameSetRect(window, {10, 10}, {460, 560});
  // One to four pages. An empty input still opens one, of the collect kind, since zeros pick
  // KINDS[0].
  for (uint32_t pages = 1 + in.Byte() % 4; pages; --pages)
    AddPage(window, in);
  // The window must be checked on each round because an operation may close it. The limit of 64
  // bounds the time a long input can take.
  for (int ops = 0; in.n && ops < 64 && FrameIsValid(window); ++ops) {
    switch (in.Byte() % 12) {
      case 0:
        AddPage(window, in);
        break;
      case 1: {
        // Shaped like the {kind, code} refusal in vendor.h. Kinds 17 to 19 lie past VN_KINDS, so
        // pages also see kinds that don't exist.
        const uint32_t words[2] = {in.Byte() % 20u, in.Byte()};
        FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_OPEN, (void *)words, nullptr);
        break;
      }
      case 2: {
        const uint32_t kind = in.Byte() % 20u;
        FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_CLOSE, (void *)&kind, nullptr);
        break;
      }
      case 3: {
        // Hero offers: the count may claim more records than are carried
        // only as far as the feed checks (32 at most); beyond, it is cut.
        std::vector<CharCliHeroOffer> offers(in.Byte() % 40);
        for (CharCliHeroOffer &offer : offers) {
          // Words other than 0, 3 and 8 stay zero. The hero id can reach four past the table,
          // where the hero lookup answers null.
          offer = {};
          offer.words[0] = in.Id(HEROES + 4);
          offer.words[3] = in.Id(14);
          offer.words[8] = in.Byte();
        }
        const CharCliHeroOfferNotice n = {VN_KIND_UNLOCK_HERO, (uint32_t)offers.size(), offers.data()};
        FrameBroadcastMessage(UI_MSG_CHAR_HERO_OFFERS, (void *)&n, nullptr);
        break;
      }
      case 4: {
        const std::vector<uint32_t> ids = Ids(in, 44);
        // An odd byte addresses the item unlock page; an even one draws a kind from 0 to 19, so
        // the list may be meant for another page or none.
        const CharCliVendorListNotice n = {in.Byte() & 1 ? VN_KIND_UNLOCK_ITEM : in.Byte() % 20u,
                                           {{(uint32_t)ids.size(), ids.data()}, {0, nullptr}}};
        FrameBroadcastMessage(UI_MSG_CHAR_ITEM_UNLOCK_LIST, (void *)&n, nullptr);
        break;
      }
      case 5: {
        const std::vector<uint32_t> a = Ids(in, 70), b = Ids(in, 70);
        const CharCliVendorListNotice n = {in.Byte() & 1 ? VN_KIND_UNLOCK_SKILL : in.Byte() % 20u,
                                           {{(uint32_t)a.size(), a.data()}, {(uint32_t)b.size(), b.data()}}};
        FrameBroadcastMessage(UI_MSG_CHAR_SKILL_UNLOCK_LIST, (void *)&n, nullptr);
        break;
      }
      case 6: {
        const CharCliVendorValues3 n = {{in.Byte() & 1 ? VN_KIND_UNLOCK_ITEM : in.Byte() % 20u, in.Id(44), in.Id(44)}};
        FrameBroadcastMessage(UI_MSG_CHAR_ITEM_UNLOCK_VALUES, (void *)&n, nullptr);
        break;
      }
      case 7: {
        const std::vector<uint32_t> a = Ids(in, 44);
        // The notice has one count for both arrays, so there must be exactly one price per id.
        std::vector<uint32_t> b(a.size());
        for (uint32_t &price : b)
          price = in.Id(5000);
        const CharCliTradeListNotice n = {in.Byte() & 1 ? VN_KIND_TRADE_BUY : VN_KIND_TRADE_SELL, (uint32_t)a.size(),
                                          a.data(), b.data()};
        FrameBroadcastMessage(UI_MSG_CHAR_TRADE_LIST, (void *)&n, nullptr);
        const CharCliVendorValues2 v = {{in.Id(20), in.Word()}};
        FrameBroadcastMessage(UI_MSG_CHAR_TRADE_VALUES, (void *)&v, nullptr);
        break;
      }
      case 8: {
        const CharCliSkillCopiesNotice n = {in.Id(70), 0, -1};
        FrameBroadcastMessage(UI_MSG_CHAR_SKILL_COPIES, (void *)&n, nullptr);
        const uint32_t account[2] = {in.Id(70), 0};
        FrameBroadcastMessage(UI_MSG_ACCOUNT_SKILL_UNLOCK_SET, (void *)account, nullptr);
        break;
      }
      case 9: {
        const uint32_t stat = in.Byte() % 16;
        // Stored before the broadcast, so a page that reads the statistic while handling the
        // message gets the new value.
        s_answers.stats[stat] = in.Word();
        FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)&stat, nullptr);
        // The right side of an assignment is evaluated first, so the count's byte comes before the
        // index's byte in the input.
        s_answers.unlocks[in.Byte() % 5] = in.Byte() % 3;
        const uint32_t feature[3] = {in.Byte(), 1, 0};
        FrameBroadcastMessage(UI_MSG_ACCOUNT_FEATURE_SET, (void *)feature, nullptr);
        break;
      }
      case 10:
        Press(window, in);
        break;
      default:
        // Apart from the step at the end of the input, time advances only in this operation;
        // messages in between arrive within the same frame.
        w->pieces.SetGold(in.Word());
        Step(w->rig.get());
        break;
    }
  }
  if (FrameIsValid(window))
    FrameDestroy(window);
  // Runs one more frame after the window is gone, while the rig's context is still current.
  Step(w->rig.get());
  // The recorded calls and sounds would otherwise pile up over the inputs of a long run, as the
  // world outlives each of them.
  w->pieces.calls.clear();
  w->pieces.sounds.clear();
  s_lists.clear();
  PropContextSet(s_outside);
  return 0;
}
