// The reward points line, the account unlock summary, the skill trainer
// and the skill unlock page over faked character and account answers.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/game/vendor/vnunlock_test.h"

namespace {

using VnRewardPointsTest = VnUnlockTest;
using VnTrainerTest = VnUnlockTest;
using VnSkillUnlockTest = VnUnlockTest;

// Each row gives a price kind, the counts of the five unlock types, the type expected to be spent
// and whether an unlock pays. In {0, {0, 0, 1, 1, 1}, 1, false} kind 0 falls back to type 1, finds
// none left, and the other types do not help.
TEST_F(VnRewardPointsTest, PriceKindsSpendTheirAccountUnlockOrPoints) {
  struct Case {
    uint32_t kind;
    uint32_t unlocks[5];
    uint32_t type;
    bool byUnlock;
  } cases[] = {
      {0, {1, 0, 0, 0, 0}, 0, true},  {0, {0, 1, 0, 0, 0}, 1, true},  {0, {0, 0, 1, 1, 1}, 1, false},
      {1, {0, 0, 2, 0, 0}, 2, true},  {1, {0, 3, 0, 0, 0}, 1, true},  {2, {1, 1, 1, 0, 1}, 3, false},
      {2, {0, 0, 0, 1, 0}, 3, true},  {3, {0, 0, 0, 1, 0}, 4, false}, {3, {0, 0, 0, 0, 2}, 4, true},
      {4, {1, 1, 1, 1, 1}, 5, false},
  };
  stats[VN_STAT_REWARD_POINTS] = 999;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    std::copy(c.unlocks, c.unlocks + 5, unlocks);
    EXPECT_EQ(VnRewardPointsGetAccountUnlockType(c.kind), c.type);
    // Starts as the opposite of the expected value, so the check below fails if the call leaves it
    // untouched.
    bool byUnlock = !c.byUnlock;
    // 999 points never reach a price of 1,000: only an unlock pays.
    EXPECT_EQ(VnRewardPointsCanAfford(c.kind, 1000, &byUnlock), c.byUnlock);
    EXPECT_EQ(byUnlock, c.byUnlock);
    // At a price of 999 the points are just enough, so each kind but VN_PRICE_NONE is affordable
    // with or without an unlock. This also covers a null byUnlock.
    EXPECT_EQ(VnRewardPointsCanAfford(c.kind, 999, nullptr), c.kind != VN_PRICE_NONE);
  }
}

TEST_F(VnRewardPointsTest, SummaryNestsTheLinesLeftAndMarksTheKindSpent) {
  // Short patterns replace the real texts, each with its own joining word, so the decoded string
  // shows which text joined which lines.
  m_table.Set(0, 3, u"none");
  m_table.Set(0, 8, u"%str1%");
  m_table.Set(0, 1065, u"%num1% %str1%");
  m_table.Set(0, 1066, u"[%str1%]");
  m_table.Set(0, 1067, u"%str1% and %str2%");
  m_table.Set(0, 1068, u"%str1%, %str2%");
  m_table.Set(0, 1069, u"%str1% or %str2%");
  // Names for the five types, T0 to T4, under the text ids the faked unlockName is expected to
  // give; type 3, for one, is 2103.
  for (uint32_t t = 0; t < 5; ++t)
    m_table.Set(0, 2100 + t, u"T" + std::u16string(1, char16_t(u'0' + t)));
  unlocks[4] = 1, unlocks[2] = 5, unlocks[0] = 2;
  // Three types left, highest first: 2 and 0 are joined by text 1069, then 4 is put in front by
  // text 1068.
  EXPECT_EQ(Decoded(VnAccountSummaryText(VN_PRICE_NONE)), u"[1 T4, 5 T2 or 2 T0]");
  // VN_PRICE_COMPONENT spends type 2 while any is left, so the mark falls on the middle line and
  // must not disturb the nesting.
  EXPECT_EQ(Decoded(VnAccountSummaryText(VN_PRICE_COMPONENT)), u"[1 T4, <c=@Quest>5 T2</c> or 2 T0]");
  unlocks[3] = 4;
  // A fourth type adds a second round of text 1068, and the mark moves to type 0 at the end.
  EXPECT_EQ(Decoded(VnAccountSummaryText(VN_PRICE_COMPONENT_TYPE0)),
            u"[1 T4, 4 T3, 5 T2 or <c=@Quest>2 T0</c>]");
  unlocks[4] = unlocks[3] = unlocks[0] = 0;
  EXPECT_EQ(Decoded(VnAccountSummaryText(VN_PRICE_NONE)), u"[5 T2]");
  unlocks[1] = 1;
  // Exactly two types use text 1067, not the "or" text that closes a longer list.
  EXPECT_EQ(Decoded(VnAccountSummaryText(VN_PRICE_NONE)), u"[5 T2 and 1 T1]");
  unlocks[1] = unlocks[2] = 0;
  // VN_PRICE_SKILL spends type 3, which has no line here, so nothing is marked and the empty text
  // fills the frame.
  EXPECT_EQ(Decoded(VnAccountSummaryText(VN_PRICE_SKILL)), u"[none]");
}

// Drives two lines side by side, one with a price and one with the available points, to show that
// a change of points recolours the first and rewrites the second.
TEST_F(VnRewardPointsTest, PriceLineTurnsRedWhenShortAndFollowsPointsOnly) {
  stats[VN_STAT_REWARD_POINTS] = 1000;
  uint32_t price = FrameCreate(m_owner, VN_POINTS_STYLE_COLOR_AFFORD, 5, VnRewardPointsProc, nullptr, nullptr);
  uint32_t avail = FrameCreate(m_owner, VN_POINTS_STYLE_SHOW_AVAILABLE, 6, VnRewardPointsProc, nullptr, nullptr);
  uint32_t text = FrameGetChild(price, VN_POINTS_CHILD_TEXT);
  auto coded = [](uint32_t frame) {
    TArray<char16_t> out(64);
    CtlTextGetCodedText(FrameGetChild(frame, VN_POINTS_CHILD_TEXT), &out);
    return out.Count() ? std::u16string(out.Ptr()) : std::u16string();
  };
  auto afford = [&] {
    // Starts at a value that is neither answer, so the control must write through extra for the
    // checks to pass.
    uint32_t yes = 7;
    FrameSendMessage(price, VN_POINTS_MSG_CAN_AFFORD, nullptr, &yes);
    return yes;
  };
  // Nothing priced: text 3, never affordable.
  EXPECT_TRUE(IsText(coded(price), 3));
  EXPECT_EQ(afford(), 0u);
  // A line with no kind cannot be paid, and with the afford style that alone gives it the short
  // colour.
  EXPECT_EQ(CtlTextGetColor(text), (uint32_t)VN_POINTS_COLOR_SHORT);
  FrameSendMessage(price, VN_POINTS_MSG_SET_KIND, (void *)(uintptr_t)VN_PRICE_SKILL, nullptr);
  // The cost equals the points, the lowest balance that still pays.
  FrameSendMessage(price, VN_POINTS_MSG_SET_COST, (void *)1000, nullptr);
  EXPECT_EQ(coded(price), TextEncodeIdArgs(1081, TEXT_PARAM_NUM_FIRST, 1000u, 0u));
  EXPECT_EQ(afford(), 1u);
  EXPECT_EQ(CtlTextGetColor(text), (uint32_t)VN_POINTS_COLOR);

  // One point short; another statistic changes nothing until 11 comes.
  stats[VN_STAT_REWARD_POINTS] = 999;
  // The points are already 999, but a notice for the skill points must not make the line look at
  // them; the colour stays until the reward points are named.
  Stat(VN_STAT_SKILL_POINTS);
  EXPECT_EQ(CtlTextGetColor(text), (uint32_t)VN_POINTS_COLOR);
  Stat(VN_STAT_REWARD_POINTS);
  EXPECT_EQ(CtlTextGetColor(text), (uint32_t)VN_POINTS_COLOR_SHORT);
  EXPECT_EQ(afford(), 0u);
  // The other line fetched its number again on the same notice.
  EXPECT_EQ(coded(avail), TextEncodeIdArgs(1070, TEXT_PARAM_NUM_FIRST, 999u, 0u));

  // An account unlock of the skill kind pays whatever the points.
  unlocks[3] = 1;
  // Elite skills spend type 4, so the type 3 unlock is no help and 999 points stay short of 1,000.
  // Moving the kind away and back also makes the text change, because setting the same kind again
  // would not rebuild it.
  FrameSendMessage(price, VN_POINTS_MSG_SET_KIND, (void *)(uintptr_t)VN_PRICE_ELITE_SKILL, nullptr);
  EXPECT_EQ(afford(), 0u);
  FrameSendMessage(price, VN_POINTS_MSG_SET_KIND, (void *)(uintptr_t)VN_PRICE_SKILL, nullptr);
  EXPECT_EQ(afford(), 1u);
  const std::u16string name = TextEncodeId(2103);
  // With an unlock to pay, the text names the unlock and the number 1 in place of the 1,000
  // points.
  EXPECT_EQ(coded(price), TextEncodeIdArgs(1080, TEXT_PARAM_NUM_FIRST, 1u, TEXT_PARAM_CODED_FIRST, name.c_str(), 0u));
  EXPECT_EQ(CtlTextGetColor(text), (uint32_t)VN_POINTS_COLOR);
}

// ---- Trainer -------------------------------------------------------------------------

struct TrainerStock {
  std::vector<CharCliVendorPair> pairs;
  CharCliVendorPairList record;
  explicit TrainerStock(std::vector<CharCliVendorPair> p) : pairs(std::move(p)) {
    // Built in the body, after the pairs have been moved into the member, so the count and pointer
    // come from the member and not from the emptied parameter.
    record = {{VN_KIND_LEARN_SKILL, 5, 0, 1}, (uint32_t)pairs.size(), pairs.data()};
  }
};

// Follows one trainer page from its list through price checks and a request to the skill's
// arrival. The steps build on each other: the selection, gold and skill points left by one are the
// start of the next.
TEST_F(VnTrainerTest, PricesTheNextSkillAndLearnsByDialogueChoice) {
  Skill(20);
  Skill(21);
  Skill(22, VN_SKILL_FLAG_STACKS);
  Skill(23, VN_SKILL_FLAG_PAIR_BUYS, 40);
  Skill(40);
  copies[21] = copies[22] = 1;
  stats[VN_STAT_SKILL_POINTS] = 2;
  stats[VN_STAT_SKILLS_LEARNED] = 7;  // price: the table at 5, 600 here
  // Exactly the price, so that one gold less is enough to block learning later.
  m_world.gold = 600;
  // Covers the row cases at once: 20 carries 1 as its second word, 21 is owned, 22 is owned but
  // stacks, 23 is bought through 40, and 9999 was never set up.
  TrainerStock stock({{20, 1}, {21, 0}, {22, 0}, {23, 0}, {9999, 0}});
  uint32_t page = Page(OpenWindow({&stock.record.head}), 0);
  ASSERT_TRUE(page);
  uint32_t list = FrameGetChild(page, VN_TRAIN_CHILD_LIST);
  uint32_t accept = FrameGetChild(page, VN_TRAIN_CHILD_ACCEPT);
  // A reference to the fake list's state, so later checks see the rows as the page changes them.
  const VnFakeSkillList &shown = s_lists[list];
  // Stops the test here on a wrong count, because the checks below index into the rows.
  ASSERT_EQ(shown.entries.size(), 4u);  // the unknown skill is left out
  EXPECT_EQ(shown.entries[0].flags, 4u);
  EXPECT_EQ(shown.entries[1].flags, 3u);  // owned
  EXPECT_EQ(shown.entries[2].flags, 0u);  // copies of a stacking skill are no ownership
  EXPECT_EQ(shown.agent, 7u);
  EXPECT_EQ(shown.prefType, 3u);
  EXPECT_TRUE(IsText(shown.description, 58901));
  EXPECT_FALSE(FrameIsEnabled(accept));

  // An owned skill cannot be learned again; one short of the price neither.
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (void *)21, nullptr);
  EXPECT_FALSE(FrameIsEnabled(accept));
  m_world.SetGold(599);
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (void *)20, nullptr);
  EXPECT_FALSE(FrameIsEnabled(accept));
  // The button follows the gold by itself, without the skill being selected again.
  m_world.SetGold(600);
  EXPECT_TRUE(FrameIsEnabled(accept));
  // Skill points are a second condition: with 600 gold but no skill point the button goes off and
  // the cost line carries a warning.
  stats[VN_STAT_SKILL_POINTS] = 0;
  Stat(VN_STAT_SKILL_POINTS);
  EXPECT_FALSE(FrameIsEnabled(accept));
  EXPECT_NE(MlText(FrameGetChild(page, VN_TRAIN_CHILD_COST)).find(u"<c=@Warning>"), std::u16string::npos);
  stats[VN_STAT_SKILL_POINTS] = 2;
  Stat(VN_STAT_SKILL_POINTS);

  // A skill bought through its pair sends the pair's id.
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (void *)23, nullptr);
  Click(accept);
  // The choice is the learn code combined with 40, the paired skill, although row 23 is the one
  // selected.
  EXPECT_EQ(choices, (std::vector<uint32_t>{0x0A000000u | 40}));
  // Stays off while the request is open, so a second click cannot send it again.
  EXPECT_FALSE(FrameIsEnabled(accept));

  // The skill arrives: its row is owned, the purchase plays.
  const CharCliSkillCopiesNotice gained = {20, 0, -1};
  Broadcast(UI_MSG_CHAR_SKILL_COPIES, &gained);
  // The row of skill 20 is found at the back after the update, so its old index no longer holds.
  EXPECT_EQ(shown.entries.back().skillId, 20u);
  EXPECT_EQ(shown.entries.back().flags, 3u);
  EXPECT_TRUE(m_world.sounds.empty());  // not the skill asked for
  // The notice names 40, the id that was sent. The page has to compare with that id, not with the
  // selected 23, to know that its own purchase went through.
  const CharCliSkillCopiesNotice asked = {40, 0, -1};
  Broadcast(UI_MSG_CHAR_SKILL_COPIES, &asked);
  EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_SOUND_FILES[VN_SOUND_PURCHASE]}));
}

// Two ways out of a request: a refusal, which keeps the page usable, and a change of profession,
// which closes the window.
TEST_F(VnTrainerTest, RefusalShowsItsErrorAndAProfessionChangeCloses) {
  Skill(20);
  stats[VN_STAT_SKILL_POINTS] = 1;
  m_world.gold = 10000;
  primary = 2, secondary = 5;
  TrainerStock stock({{20, 0}});
  uint32_t window = OpenWindow({&stock.record.head});
  uint32_t page = Page(window, 0);
  uint32_t list = FrameGetChild(page, VN_TRAIN_CHILD_LIST);
  EXPECT_TRUE(IsText(s_lists[list].description, 58900));
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (void *)20, nullptr);
  Click(FrameGetChild(page, VN_TRAIN_CHILD_ACCEPT));
  // The second word is the reason, and reason 10 is expected to show as text 1055.
  const CharCliVendorOpenNotice refused = {VN_KIND_LEARN_SKILL, 10};
  Broadcast(UI_MSG_CHAR_VENDOR_OPEN, &refused);
  uint32_t box = FrameGetChild(page, VN_TRAIN_CHILD_ERROR);
  ASSERT_TRUE(box);
  EXPECT_TRUE(IsText(ErrorText(box), 1055));
  // The refusal ends the open request, so the same skill can be tried again.
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_TRAIN_CHILD_ACCEPT)));

  // The first word is the agent. 8 is not the controlled agent, so the window must survive; the
  // same notice for 7 closes it.
  const uint32_t other[3] = {8, 1, 2};
  Broadcast(UI_MSG_CHAR_PROFESSIONS_SET, other);
  EXPECT_TRUE(FrameIsValid(window));
  const uint32_t mine[3] = {7, 1, 2};
  Broadcast(UI_MSG_CHAR_PROFESSIONS_SET, mine);
  EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(VnTrainerTest, VariantMissionsListAndMarkTheVariants) {
  Skill(20, 0, 41);  // its variant 41
  Skill(41);
  // The same stock is opened twice, without and with the mission flag 0x40000. Only the flag
  // decides whether skill 20 is listed under its own id or as its variant 41.
  for (uint32_t flags : {0u, 0x40000u}) {
    SCOPED_TRACE(flags);
    missionFlags = flags;
    TrainerStock stock({{20, 0}});
    uint32_t window = OpenWindow({&stock.record.head});
    const VnFakeSkillList &shown = s_lists[FrameGetChild(Page(window, 0), VN_TRAIN_CHILD_LIST)];
    ASSERT_EQ(shown.entries.size(), 1u);
    EXPECT_EQ(shown.entries[0].skillId, flags ? 41u : 20u);
    // Gaining the skill marks the row it is listed under.
    const CharCliSkillCopiesNotice gained = {20, 0, -1};
    Broadcast(UI_MSG_CHAR_SKILL_COPIES, &gained);
    // Still one row: the variant was marked, and no second row for 20 was added.
    ASSERT_EQ(shown.entries.size(), 1u);
    EXPECT_EQ(shown.entries[0].flags, 3u);
    // Closed before the next round, so that the second window reads the new flags on a fresh page.
    FrameDestroy(window);
  }
}

// ---- Skill unlock --------------------------------------------------------------------

struct UnlockLists {
  std::vector<uint32_t> unlocked, locked;
  CharCliVendorListNotice notice() const {
    return {VN_KIND_UNLOCK_SKILL,
            {{(uint32_t)unlocked.size(), unlocked.data()}, {(uint32_t)locked.size(), locked.data()}}};
  }
};

// Covers the skill unlock page from the profession buttons to the account's notice. State is
// carried on throughout: the last row of the price table leaves skill 50 selected with 1,000
// points, which the clicks after it need.
TEST_F(VnSkillUnlockTest, ProfessionsListsPricesAndUnlockChoices) {
  primary = 3;
  Skill(30);
  Skill(31, VN_SKILL_FLAG_ELITE);
  Skill(32, 0, 50);                       // listed as its pair 50
  Skill(50, VN_SKILL_FLAG_PAIR_BUYS, 32); // unlocking 50 sends 32
  const VendorServiceRecord record = {VN_KIND_UNLOCK_SKILL, 5, 0, 1};
  uint32_t page = Page(OpenWindow({&record}), 0);
  ASSERT_TRUE(page);
  // The player's profession's button starts ticked; the list's title is it.
  uint32_t mine = 0;
  for (int32_t code = VN_USKILL_CHILD_PROF_FIRST; code <= VN_USKILL_CHILD_PROF_LAST; ++code) {
    // 99 is no profession, so a button that does not answer could not pass for the expected one.
    uint32_t profession = 99;
    FrameSendMessage(FrameGetChild(page, code), VN_PROF_BUTTON_MSG_GET, nullptr, &profession);
    // Keeps the last ticked button's profession; 0 would mean that none was ticked.
    if (CtlBtnIsChecked(FrameGetChild(page, code)))
      mine = profession;
  }
  EXPECT_EQ(mine, 3u);
  uint32_t list = FrameGetChild(page, VN_USKILL_CHILD_LIST);
  EXPECT_TRUE(IsText(s_lists[list].description, 58902));
  EXPECT_EQ(s_lists[list].prefType, 4u);

  // Choosing profession 9 (child 17) asks for its skills.
  CtlBtnClick(FrameGetChild(page, 17));
  // The shift binds tighter than the or, so the profession lands above the 16 bits that a skill id
  // would take.
  EXPECT_EQ(choices, (std::vector<uint32_t>{0x10000000u | 9u << 16}));

  // Four ids go in and three rows come out, since 4000 is no known skill. Skill 30 comes from the
  // unlocked list and the others from the locked one.
  UnlockLists lists{{30}, {31, 32, 4000}};
  const CharCliVendorListNotice notice = lists.notice();
  Broadcast(UI_MSG_CHAR_SKILL_UNLOCK_LIST, &notice);
  const std::vector<SkillListEntry> &entries = s_lists[list].entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].skillId, 30u);
  EXPECT_EQ(entries[0].flags, 5u);
  // The list sends 32 and the page shows its pair 50. The request and the account notice further
  // down use 32 again, so the page has to map both ways.
  EXPECT_EQ(entries[2].skillId, 50u);
  EXPECT_EQ(entries[2].flags, 0u);

  uint32_t price = FrameGetChild(page, VN_USKILL_CHILD_PRICE);
  uint32_t unlock = FrameGetChild(page, VN_USKILL_CHILD_UNLOCK);
  // One selection per row. Skill 31 appears twice around its price of 3,000 to catch the limit,
  // and the elite skill's price differs from the 1,000 of skill 50.
  struct Case {
    uint32_t skill, points;
    bool shown, enabled;
    const char16_t *text;
  } cases[] = {
      {30, 5000, false, false, nullptr},  // already unlocked
      {31, 2999, true, false, nullptr},
      {31, 3000, true, true, u"3000"},
      {50, 1000, true, true, u"1000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.skill);
    // The points are set and announced before the selection, so the button is judged on the new
    // balance.
    stats[VN_STAT_REWARD_POINTS] = c.points;
    Stat(VN_STAT_REWARD_POINTS);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (void *)(uintptr_t)c.skill, nullptr);
    EXPECT_EQ(FrameIsShown(price), c.shown);
    EXPECT_EQ(FrameIsEnabled(unlock), c.enabled);
    // The text only marks the rows whose price line is compared; the expected number is worked out
    // from the skill below.
    if (c.text) {
      TArray<char16_t> coded(64);
      CtlTextGetCodedText(FrameGetChild(price, VN_POINTS_CHILD_TEXT), &coded);
      EXPECT_EQ(std::u16string(coded.Ptr()),
                TextEncodeIdArgs(1081, TEXT_PARAM_NUM_FIRST, c.skill == 31 ? 3000u : 1000u, 0u));
    }
  }

  // The pair bought through it; one request at a time.
  choices.clear();
  Click(unlock);
  EXPECT_EQ(choices, (std::vector<uint32_t>{0x10000000u | 32}));
  EXPECT_FALSE(FrameIsEnabled(unlock));
  const CharCliVendorOpenNotice refused = {VN_KIND_UNLOCK_SKILL, 3};
  Broadcast(UI_MSG_CHAR_VENDOR_OPEN, &refused);
  ASSERT_TRUE(FrameGetChild(page, VN_USKILL_CHILD_ERROR));
  EXPECT_TRUE(IsText(ErrorText(FrameGetChild(page, VN_USKILL_CHILD_ERROR)), 1083));
  // The refusal frees the button, which the second click below depends on.
  EXPECT_TRUE(FrameIsEnabled(unlock));
  Click(unlock);
  const uint32_t done = VN_KIND_UNLOCK_SKILL;
  Broadcast(UI_MSG_CHAR_VENDOR_CLOSE, &done);
  // One sound after two requests: the refused one stayed silent.
  EXPECT_EQ(m_world.sounds.size(), 1u);

  // The account's notice: a listed skill turns unlocked, others change nothing.
  const uint32_t notices[2][2] = {{777, 0}, {32, 0}};
  Broadcast(UI_MSG_ACCOUNT_SKILL_UNLOCK_SET, notices[0]);
  EXPECT_EQ(entries.size(), 3u);
  Broadcast(UI_MSG_ACCOUNT_SKILL_UNLOCK_SET, notices[1]);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.back().skillId, 50u);
  EXPECT_EQ(entries.back().flags, 5u);
}

// 0, 11 and 40 have no button of their own, so none may start ticked. Profession 0 still has a
// list title; from CHAR_PROFESSIONS on the title is empty.
TEST_F(VnSkillUnlockTest, ProfessionsWithoutAButtonOrTitleStartPlain) {
  for (uint32_t profession : {0u, 11u, 40u}) {
    SCOPED_TRACE(profession);
    primary = profession;
    const VendorServiceRecord record = {VN_KIND_UNLOCK_SKILL, 5, 0, 1};
    uint32_t window = OpenWindow({&record});
    uint32_t page = Page(window, 0);
    for (int32_t code = VN_USKILL_CHILD_PROF_FIRST; code <= VN_USKILL_CHILD_PROF_LAST; ++code)
      EXPECT_FALSE(CtlBtnIsChecked(FrameGetChild(page, code)));
    const std::u16string &title = s_lists[FrameGetChild(page, VN_USKILL_CHILD_LIST)].description;
    EXPECT_EQ(title.empty(), profession >= CHAR_PROFESSIONS);
    FrameDestroy(window);
  }
}

}  // namespace

// ---- Component unlock ----------------------------------------------------------------

namespace {

using VnItemUnlockTest = VnUnlockTest;

// Keeps the offered ids alive for as long as Send needs them, since the notice only points at
// them. Components come in the notice's first list, and the second is left empty.
class ComponentOffer {
public:
  explicit ComponentOffer(std::vector<uint32_t> ids) : m_ids(std::move(ids)) {}
  void Send() const {
    const CharCliVendorListNotice n = {VN_KIND_UNLOCK_ITEM, {{(uint32_t)m_ids.size(), m_ids.data()}, {0, nullptr}}};
    FrameBroadcastMessage(UI_MSG_CHAR_ITEM_UNLOCK_LIST, (void *)&n, nullptr);
  }

private:
  std::vector<uint32_t> m_ids;
};

// The list of profession groups sits inside a scrolling view, so it is reached through the view's
// content frame. Its items are themselves the row lists that GroupList returns.
uint32_t Outer(uint32_t page) {
  uint32_t view = FrameGetChild(page, VN_UITEM_CHILD_LIST);
  return FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0);
}
// The row list of a profession group (codes past the group key by one).
uint32_t GroupList(uint32_t page, uint32_t key) {
  return CtlFrameListGetItemFrameId(Outer(page), key + 1);
}
// Reads the row codes in display order, which lets the tests check positions as well as presence.
std::vector<uint32_t> Rows(uint32_t list) {
  std::vector<uint32_t> codes;
  uint32_t frame = 0, code = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
  while (frame) {
    codes.push_back(code);
    // The step needs the current code as input, so the following one goes to its own variable. The
    // frame is cleared first, and a step that finds no further row ends the loop.
    uint32_t next = 0;
    frame = 0;
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &frame, &next);
    code = next;
  }
  return codes;
}
// Sends the press to the list as if the row itself had reported it.
void Press(uint32_t list, uint32_t item) {
  FrameNotifyParent(CtlFrameListGetItemFrameId(list, item), VN_ITEM_NOTIFY_PRESS, nullptr, nullptr);
}

}  // namespace

// Walks one component page through grouping, the price limit, an unlock and the replies that
// replace or remove rows. Later steps use the balance and unlocks set earlier.
TEST_F(VnItemUnlockTest, OfferGroupsComponentsAndUnlockReplacesTheRowInPlace) {
  primary = 3;
  // Sets up an item as a component with its target type, profession and price. A cost of 0 makes
  // it count as already unlocked.
  auto component = [&](uint32_t id, uint32_t target, uint32_t profession, uint32_t cost) {
    Item(id, 10);
    m_world.items[id].data.type = ITEM_TYPE_COMPONENT;
    targetTypes[id] = target;
    itemProfessions[id] = profession;
    unlockCosts[id] = cost;
  };
  component(61, 0, 3, 500);
  component(62, 0, 5, 500);
  component(63, 0, 11, 500);  // no profession: group 0
  component(66, 0, 3, 0);     // already unlocked
  component(67, 0, 3, 700);
  component(65, 99, 3, 500);  // a target type without a price: left out
  Item(64, 10);               // no component: left out
  const VendorServiceRecord record = {VN_KIND_UNLOCK_ITEM, 5, 0, 1};
  uint32_t page = Page(OpenWindow({&record}), 0);
  ASSERT_TRUE(page);
  EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(page, VN_UITEM_CHILD_TYPE_FIRST)));
  CtlBtnClick(FrameGetChild(page, VN_UITEM_CHILD_TYPE_FIRST + 2));
  // The third type button asks the server for the components of item type 2 by a dialogue choice.
  EXPECT_EQ(choices, (std::vector<uint32_t>{0x0F000000u | 2}));

  ComponentOffer({61, 62, 63, 64, 65, 66, 67}).Send();
  const uint32_t mine = GroupList(page, 3), other = GroupList(page, 5), none = GroupList(page, 0);
  ASSERT_TRUE(mine && other && none);
  // Rows keep the order of the offer, and the unlocked 66 stays among the others.
  EXPECT_EQ(Rows(mine), (std::vector<uint32_t>{61, 66, 67}));
  EXPECT_EQ(Rows(none), (std::vector<uint32_t>{63}));
  // The group of the player's own profession and the group without one start open. The group of
  // profession 5 exists but starts closed.
  EXPECT_TRUE(CtlFrameListIsItemShown(Outer(page), 3 + 1));
  EXPECT_TRUE(CtlFrameListIsItemShown(Outer(page), 0 + 1));
  EXPECT_FALSE(CtlFrameListIsItemShown(Outer(page), 5 + 1));

  uint32_t unlock = FrameGetChild(page, VN_UITEM_CHILD_UNLOCK);
  uint32_t price = FrameGetChild(page, VN_UITEM_CHILD_PRICE);
  uint32_t detail = FrameGetChild(page, VN_UITEM_CHILD_DETAIL);
  // Unlocked: tagged, no price.
  Press(mine, 66);
  // Child 4 of a row is its unlocked tag, hidden on a row that can still be bought.
  EXPECT_TRUE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(mine, 66), 4)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(mine, 61), 4)));
  EXPECT_FALSE(FrameIsShown(price));
  EXPECT_FALSE(FrameIsEnabled(unlock));
  // Exactly the points; one short; one short with an account unlock.
  stats[VN_STAT_REWARD_POINTS] = 500;
  Press(mine, 61);
  EXPECT_TRUE(FrameIsShown(price));
  EXPECT_TRUE(FrameIsEnabled(unlock));
  stats[VN_STAT_REWARD_POINTS] = 499;
  Stat(VN_STAT_REWARD_POINTS);
  EXPECT_FALSE(FrameIsEnabled(unlock));
  // The item's target type is 0, so an unlock of type 0 pays for it although the points stay at
  // 499.
  unlocks[0] = 1;
  FrameBroadcastMessage(UI_MSG_ACCOUNT_FEATURE_SET, nullptr, nullptr);
  Stat(VN_STAT_REWARD_POINTS);
  EXPECT_TRUE(FrameIsEnabled(unlock));

  Click(unlock);
  // Unlike skills and heroes, a component is unlocked by a transaction, which carries the selected
  // item's id.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"CharCliTransactExecute(15, 0, 0 [], -, 0, 1 [61], [1])"}));
  EXPECT_FALSE(FrameIsEnabled(unlock));
  const uint32_t done = VN_KIND_UNLOCK_ITEM;
  Broadcast(UI_MSG_CHAR_VENDOR_CLOSE, &done);
  EXPECT_EQ(m_world.sounds.size(), 1u);
  // The new id takes the row's place and keeps the selection.
  component(71, 0, 3, 0);
  // The second word is the old id and the third the new one.
  const CharCliVendorValues3 replaced = {{VN_KIND_UNLOCK_ITEM, 61, 71}};
  Broadcast(UI_MSG_CHAR_ITEM_UNLOCK_VALUES, &replaced);
  EXPECT_EQ(Rows(mine), (std::vector<uint32_t>{71, 66, 67}));
  // The detail view follows the replacement, so the selection does not stay on the old id 61.
  EXPECT_EQ((uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM_ID, nullptr, nullptr), 71u);
  EXPECT_FALSE(FrameIsEnabled(unlock));  // unlocked now
  // A middle row keeps its neighbours; 0 removes the row.
  const CharCliVendorValues3 middle = {{VN_KIND_UNLOCK_ITEM, 66, 72}};
  Broadcast(UI_MSG_CHAR_ITEM_UNLOCK_VALUES, &middle);
  EXPECT_EQ(Rows(mine), (std::vector<uint32_t>{71, 72, 67}));
  const CharCliVendorValues3 gone = {{VN_KIND_UNLOCK_ITEM, 67, 0}};
  Broadcast(UI_MSG_CHAR_ITEM_UNLOCK_VALUES, &gone);
  EXPECT_EQ(Rows(mine), (std::vector<uint32_t>{71, 72}));

  // Double-clicking a row unlocks as the button would.
  m_world.calls.clear();
  stats[VN_STAT_REWARD_POINTS] = 500;
  // The press selects the row first, and the double click then has to send the same transaction as
  // the button, now for 62.
  Press(other, 62);
  FrameNotifyParent(CtlFrameListGetItemFrameId(other, 62), VN_ITEM_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"CharCliTransactExecute(15, 0, 0 [], -, 0, 1 [62], [1])"}));
}

// ---- Hero unlock ---------------------------------------------------------------------

namespace {

using VnHeroUnlockTest = VnUnlockTest;

// Fills only the words these tests use: the hero, its profession and the flags, plus two fixed
// values. The rest stay zero.
CharCliHeroOffer HeroOffer(uint32_t hero, uint32_t profession, uint32_t flags) {
  CharCliHeroOffer offer = {};
  offer.words[0] = hero;
  offer.words[3] = profession;
  offer.words[5] = 900;
  offer.words[6] = 901;
  offer.words[8] = flags;
  return offer;
}
// The notice points at the caller's vector, which therefore has to live until the broadcast
// returns.
void SendOffers(const std::vector<CharCliHeroOffer> &offers) {
  const CharCliHeroOfferNotice n = {VN_KIND_UNLOCK_HERO, (uint32_t)offers.size(), offers.data()};
  FrameBroadcastMessage(UI_MSG_CHAR_HERO_OFFERS, (void *)&n, nullptr);
}
// Goes down through the list control, its view and the view's content to the frame that holds the
// rows.
uint32_t HeroRows(uint32_t page) {
  uint32_t view = FrameGetChild(FrameGetChild(page, VN_UHERO_CHILD_LIST), 1);
  return FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0);
}
// A hero's row (row codes are hero ids past one).
uint32_t HeroRow(uint32_t page, uint32_t hero) {
  return CtlFrameListGetItemFrameId(HeroRows(page), hero + 1);
}
std::u16string Coded(uint32_t text) {
  TArray<char16_t> coded(64);
  CtlTextGetCodedText(text, &coded);
  return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

}  // namespace

// Heroes are priced at 1,000 plus their id, so a balance of 1,004 pays for hero 4 and is one short
// for hero 5. The selection of hero 5 is kept through the refusal and the second request.
TEST_F(VnHeroUnlockTest, UnlocksTheSelectedHeroAndStaysOpen) {
  for (uint32_t hero = 0; hero < 40; ++hero)
    heroes[hero] = {hero, 1000 + hero, 0, 500 + hero, {600 + hero, 0}};
  stats[VN_STAT_REWARD_POINTS] = 1004;
  const VendorServiceRecord record = {VN_KIND_UNLOCK_HERO, 5, 0, 1};
  uint32_t window = OpenWindow({&record});
  uint32_t page = Page(window, 0);
  ASSERT_TRUE(page);
  uint32_t unlock = FrameGetChild(page, VN_UHERO_CHILD_UNLOCK);
  uint32_t status = FrameGetChild(page, VN_UHERO_CHILD_STATUS);
  EXPECT_FALSE(FrameIsShown(status));
  // Flag value 2 marks hero 2 as already unlocked. Only ids 0 to 39 were set up, so 77 gets no
  // row.
  SendOffers({HeroOffer(2, 3, 2), HeroOffer(4, 1, 0), HeroOffer(5, 1, 0), HeroOffer(77, 1, 0)});
  ASSERT_TRUE(HeroRow(page, 2) && HeroRow(page, 4) && HeroRow(page, 5));
  EXPECT_FALSE(HeroRow(page, 77));  // no such hero
  EXPECT_TRUE(IsText(Coded(FrameGetChild(HeroRow(page, 2), 2)), 1076));
  EXPECT_TRUE(IsText(Coded(FrameGetChild(HeroRow(page, 5), 2)), 54516));
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(HeroRow(page, 5), 2)), 0xFFFC423Bu);  // 1004 of 1005

  // The unlocked hero: grey status, no unlocking.
  FrameNotifyParent(HeroRow(page, 2), CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  EXPECT_TRUE(FrameIsShown(status));
  EXPECT_TRUE(IsText(Coded(status), 54559));
  EXPECT_EQ(CtlTextGetColor(status), 0xFFA0A0A0u);
  EXPECT_FALSE(FrameIsEnabled(unlock));
  // Selecting a hero turns the doll before giving it the new model, and the order is part of the
  // check.
  EXPECT_EQ(s_dollMessages, (std::vector<uint32_t>{DOLL_MSG_SET_ROTATION, DOLL_MSG_SET_COMPOSITE}));
  // One point short; a points change recolours page and rows at once.
  FrameNotifyParent(HeroRow(page, 5), CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  EXPECT_FALSE(FrameIsEnabled(unlock));
  EXPECT_EQ(CtlTextGetColor(status), 0xFFFC423Bu);
  FrameNotifyParent(HeroRow(page, 5), 8, nullptr, nullptr);  // a double click does nothing yet
  EXPECT_TRUE(choices.empty());
  // Now exactly the price of 1,005. One notice has to update the button, the status line and the
  // row's colour without a new selection.
  stats[VN_STAT_REWARD_POINTS] = 1005;
  Stat(VN_STAT_REWARD_POINTS);
  EXPECT_TRUE(FrameIsEnabled(unlock));
  EXPECT_EQ(CtlTextGetColor(status), 0xFFF0F0F0u);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(HeroRow(page, 5), 2)), 0xFFF0F0F0u);

  // A refusal; then the double click unlocks, and success marks the row.
  Click(unlock);
  EXPECT_EQ(choices, (std::vector<uint32_t>{0x0E000000u | 5}));
  EXPECT_FALSE(FrameIsEnabled(unlock));
  const CharCliVendorOpenNotice refused = {VN_KIND_UNLOCK_HERO, 9};
  Broadcast(UI_MSG_CHAR_VENDOR_OPEN, &refused);
  ASSERT_TRUE(FrameGetChild(page, VN_UHERO_CHILD_ERROR));
  EXPECT_TRUE(IsText(ErrorText(FrameGetChild(page, VN_UHERO_CHILD_ERROR)), 1087));
  EXPECT_TRUE(FrameIsEnabled(unlock));
  // The same notification that did nothing at 1,004 points now sends a second choice, as the
  // refusal has ended the first request.
  FrameNotifyParent(HeroRow(page, 5), 8, nullptr, nullptr);
  EXPECT_EQ(choices.size(), 2u);
  const uint32_t done = VN_KIND_UNLOCK_HERO;
  // Success comes as a close notice for this kind, yet the window stays open so that further
  // heroes can be unlocked.
  Broadcast(UI_MSG_CHAR_VENDOR_CLOSE, &done);
  EXPECT_TRUE(FrameIsValid(window));
  // The row turns to the unlocked text without a new offer from the server, and the button goes
  // off although the points would still cover the price.
  EXPECT_TRUE(IsText(Coded(FrameGetChild(HeroRow(page, 5), 2)), 1076));
  EXPECT_TRUE(IsText(Coded(status), 54559));
  EXPECT_FALSE(FrameIsEnabled(unlock));
}

// All 40 heroes are known and offered, so the limit of 32 records is the only reason for a missing
// row: hero 31 is the last one read and hero 32 the first left out.
TEST_F(VnHeroUnlockTest, OffersPast32AreCut) {
  for (uint32_t hero = 0; hero < 40; ++hero)
    heroes[hero] = {hero, 10, 0, 500, {600, 0}};
  const VendorServiceRecord record = {VN_KIND_UNLOCK_HERO, 5, 0, 1};
  uint32_t page = Page(OpenWindow({&record}), 0);
  std::vector<CharCliHeroOffer> offers;
  for (uint32_t hero = 0; hero < 40; ++hero)
    offers.push_back(HeroOffer(hero, 1, 0));
  SendOffers(offers);
  EXPECT_TRUE(HeroRow(page, 31));
  EXPECT_FALSE(HeroRow(page, 32));
}
