// Player and monster composites over a small composite data file: the
// asset search and its substitutions, the body parts and items that make
// the geometry list, the head costumes, appearance changes and monsters.
#include "yv/composite/cpsplayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yv/char/cli/ccdata.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"

namespace {

// Each argument goes into its own slot and the results are ORed, so two calls that differ in one
// argument give words that differ in that slot alone. A negative body reaches the encoder as its
// two's complement, -8 as 0xfffffff8.
uint32_t Appearance(uint32_t profession, uint32_t sex, uint32_t group = 0, int32_t body = 0,
                    uint32_t skin = 0, uint32_t face = 0) {
  return CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_PROFESSION, profession) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_SEX, sex) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_RACE, group) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_BODY, (uint32_t)body) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_SKIN_COLOR, skin) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_FACE, face);
}

// Profession 1 of group 0 has every asset for both sexes; ids 11 on are
// items. Geometry file of id i for sex 0 is 100 i, for sex 1 100 i + 5.
const char DATA[] = R"(c.build([{
    (1, 1): [1], (1, 11): [2], (1, 10): [3], (1, 13): [4], (1, 12): [5],
    (1, 3): [6], (1, 4): [7], (1, 5): [8], (1, 6): [9], (1, 9): [10]}, {}, {}],
  [(0, {})] + [(c.word(t, 1), {0: 100 * i, 5: 100 * i + 5}) for i, t in
    [(1, 1), (2, 11), (3, 10), (4, 13), (5, 12), (6, 3), (7, 4), (8, 5), (9, 6), (10, 9)]] + [
  (c.word(15, 1), {0: 1100, 5: 1105}),
  (c.word(16, 1, 0x4000), {0: 1200, 5: 1205}),
  (c.word(15, 1, 0x20000), {0: 1300}),
  (c.word(15, 2), {0: 1400}),
  (c.word(1, 1), {0: 1500}),
  (c.word(14, 1), {10: 1600}),
  (c.word(12, 1), {5: 1705}),
  ]))";

// Runs every test on the table in DATA with the services replaced by fakes. An entry's position in
// that table is its composite id, starting with the empty entry 0, so adding one in the middle
// renumbers the items the tests name.
class CompositePlayerTest : public cpstest::Fixture {
protected:
  cpstest::FakeServices m_services;
  // Keeps the composites open until TearDown, so the raw pointers that Player() returns stay
  // usable for the whole test.
  std::vector<HComposite> m_handles;

  void SetUp() override {
    Fixture::SetUp();
    // Without an archive neither the fakes nor the data are set up; TearDown makes the same check
    // so that it does not undo what was never done.
    if (!m_archive)
      return;
    m_services.Install();
    Data(DATA);
  }
  void TearDown() override {
    if (!m_archive)
      return;
    // Undoes SetUp in reverse: the composites go first, while the fake services are still
    // installed, then the fakes, then the base fixture.
    for (HComposite h : m_handles)
      HandleClose(h);
    CompositeReleaseAll();
    m_services.Restore();
    Fixture::TearDown();
  }
  // Creates the player through the public handle call and returns the object behind it. The result
  // is null if the handle is not a player's. The new composite is still pending, so its geometry
  // list is filled in by the next CompositeUpdatePending().
  CICompositePlayer *Player(uint32_t appearance, float *scale = nullptr, uint32_t flags = 0,
                            uint32_t resolution = 0) {
    const float origin[3] = {0, 0, 0};
    HModel model = nullptr;
    HComposite h = CompositeCreatePlayer(flags, resolution, appearance, origin, &model, scale);
    // The caller owns the returned model handle and closes it here; tests that need the model go
    // through m_model.
    HandleClose(model);
    m_handles.push_back(h);
    return dynamic_cast<CICompositePlayer *>(CompositeFromHandle(h));
  }
  // Copies the used part of the list last given to the model. Order counts in the comparisons, and
  // a change shows up here after an update, not when an item is set.
  static std::vector<uint32_t> Geometry(const CICompositePlayer *p) {
    return std::vector<uint32_t>(p->m_geometryIds, p->m_geometryIds + p->m_geometryCount);
  }
  // With ITEM_FLAG_COMPOSITE, fileId is read as a composite id, as in record 500, which stands for
  // composite 11. With flags 0 it is a plain file id, as for the head costumes.
  static void ItemRecord(uint32_t itemId, uint32_t fileId, uint32_t flags = ITEM_FLAG_COMPOSITE,
                         uint16_t dye = 0) {
    cpstest::FakeServices::items[itemId] = {fileId, 0, 0, dye, 0, flags};
  }
};

TEST(CompositePlayerScaleTest, BodyValueSpansTheProfessionsRange) {
  struct Case {
    uint32_t profession, sex;
    int32_t body;
    float scale;
  } cases[] = {{1, 1, -8, 0.91f}, {1, 1, 7, 1.07f}, {1, 0, -8, 0.97f}, {1, 0, 7, 1.13f},
               {3, 0, 0, 0.95f + 0.16f * 8 / 15 - 0.08f}, {0, 0, -8, 0.92f}};
  for (const Case &c : cases)
    EXPECT_NEAR(CompositePlayerScale(c.profession, c.sex, c.body), c.scale, 1e-5f)
        << c.profession << " " << c.sex << " " << c.body;
}

TEST_F(CompositePlayerTest, BuildsTheBodyFromTheAppearanceAssets) {
  for (uint32_t sex : {0u, 1u}) {
    SCOPED_TRACE(sex);
    float scale = 0;
    CICompositePlayer *p = Player(Appearance(1, sex, 0, 7), &scale);
    ASSERT_TRUE(p);
    EXPECT_NEAR(scale, sex ? 1.07f : 1.13f, 1e-5f);
    EXPECT_EQ(p->GetProfession(), 1u);
    // Indexed by component. Face and hair have separate assets for each sex, while the body parts
    // 6 to 9 are shared. Component order is not id order: component 6 holds id 7, after ids 8 and
    // 9. Components 1 and 7 have no base part.
    const uint32_t ids[8] = {sex ? 3u : 2u, 0, sex ? 5u : 4u, 6, 8, 9, 7, 0};
    for (uint32_t c = 0; c < 8; ++c)
      EXPECT_EQ(p->m_componentBase[c].m_id, ids[c]) << c;
    EXPECT_TRUE(p->m_componentBase[0].m_colorA && p->m_componentBase[0].m_colorB);
    EXPECT_TRUE(p->m_componentBase[3].m_colorB);
    // Still 1 on the second pass, because the update in the first pass took that player off the
    // pending list.
    EXPECT_EQ(CompositePendingCount(), 1u);
    CompositeUpdatePending();
    EXPECT_EQ(CompositePendingCount(), 0u);
    // Sex 1 uses the files stored under key 5, so its face, id 3, gives 305 where the face of sex
    // 0, id 2, gives 200.
    uint32_t o = sex ? 5 : 0;
    EXPECT_EQ(Geometry(p), std::vector<uint32_t>({(sex ? 300 : 200) + o, (sex ? 500 : 400) + o,
                                                  600 + o, 800 + o, 900 + o, 700 + o}));
    EXPECT_FALSE(LoggedHas("Substituting"));
  }
}

TEST_F(CompositePlayerTest, MissingAssetsSubstituteOrFallBackToADefaultModel) {
  Player(Appearance(2, 1));
  // Reading the log also empties it, so the lines are taken once and both messages are looked up
  // in the copy.
  std::vector<std::string> lines = Logged();
  auto has = [&](const std::string &text) {
    for (const std::string &l : lines)
      if (l == text)
        return true;
    return false;
  };
  EXPECT_TRUE(has("Composite: Missing skeleton [race 0, sex 1, profession 2]"));
  EXPECT_TRUE(has("Composite: Substituting [race 0, sex 1, profession 1]"));

  // With the data gone there is no profession left to substitute, which forces the default model.
  // The first player stays pending, hence the count of 1 below.
  CompositeFreeData();
  CICompositePlayer *none = Player(Appearance(1, 0));
  EXPECT_TRUE(LoggedHas("Failed to find any composite assets"));
  ASSERT_TRUE(none->m_model);
  EXPECT_EQ(CompositePendingCount(), 1u);  // the first one
  EXPECT_FALSE(none->m_pending);

  // A new face and hair for the stand-in find no assets: the parts are
  // logged and left out rather than loaded from nothing.
  EXPECT_EQ(none->SetAppearance(Appearance(1, 0, 0, 0, 0, 1), nullptr), 1u);
  EXPECT_TRUE(LoggedHas("Composite: no asset for a body part; it is left out"));
  EXPECT_EQ(none->m_componentBase[0].m_id, 0u);
  EXPECT_EQ(none->m_componentBase[2].m_id, 0u);
}

TEST_F(CompositePlayerTest, ItemsReplaceOrOverlayTheirBodyPart) {
  CICompositePlayer *p = Player(Appearance(1, 0));
  CompositeUpdatePending();
  // Item 11 takes the place of base geometry 600 with its own 1100. Item 12 leaves base 800 in the
  // list and adds 1200 right after it.
  p->SetItem(11, 0, 0, 0);  // component 3, replaces
  p->SetItem(12, 0, 0, 0);  // component 4, overlays
  CompositeUpdatePending();
  EXPECT_EQ(Geometry(p), std::vector<uint32_t>({200, 400, 1100, 800, 1200, 900, 700}));
  // The index matches the entry's place in the geometry list: 1100 is at 2. For the overlaid
  // component it points at the item's 1200 at 4, not at the base part's 800 at 3.
  EXPECT_EQ(p->m_componentClassIndex[3], 2u);
  EXPECT_EQ(p->m_componentClassIndex[4], 4u);

  struct Refused {
    uint32_t id;
    const char *line;
  } refused[] = {
      {13, "Composite::ValidateComposite(): Composite item 13 marked with DEV flag used in LIVE build"},
      {14, "Composite item 14 is not compatible with character profession 1"},
      {15, "CICompositePlayer::SetItem(): Undefined component for composite item 15."},
      {99, "Composite item 99 is not in the composite data"},
  };
  // Drops earlier lines, so that each refused item can be compared with exactly one line.
  Logged();
  for (const Refused &r : refused) {
    p->SetItem(r.id, 0, 0, 0);
    EXPECT_EQ(Logged(), std::vector<std::string>({r.line}));
  }
  // A refused item changes nothing, so no rebuild is queued.
  EXPECT_FALSE(p->m_pending);

  // Through the slots: a composite item goes to its component, and off again.
  ItemRecord(500, 11);
  p->SetSlotItem(3, 500, 0);
  EXPECT_EQ(p->m_componentItem[3].m_id, 11u);
  // Item id 0 empties the slot. Component 3 falls back to base 600 at the next update, while item
  // 12, set directly and not through a slot, stays on.
  p->SetSlotItem(3, 0, 0);
  EXPECT_EQ(p->m_componentItem[3].m_id, 0u);
  CompositeUpdatePending();
  EXPECT_EQ(Geometry(p), std::vector<uint32_t>({200, 400, 600, 800, 1200, 900, 700}));
}

// Bits 0 to 2 of the visibility masks stand for the face, component 1 and the hair. The costume
// clears all three for base parts and items alike; the helmet clears the face bit of the base.
TEST_F(CompositePlayerTest, HeadCostumesHideTheHead) {
  CICompositePlayer *p = Player(Appearance(1, 0));
  ItemRecord(600, COMPOSITE_COSTUME_HIDES_HEAD, 0);
  ItemRecord(601, 2784, 0);  // a helmet that hides the face
  p->SetSlotItem(7, 600, 0);
  EXPECT_EQ(p->m_baseVisible & 7, 0);
  EXPECT_EQ(p->m_itemVisible & 7, 0);
  p->SetSlotItem(8, 601, 0);
  EXPECT_EQ(p->m_baseVisible & 7, 0);
  CompositeUpdatePending();
  // The face's 200 and the hair's 400 are gone from the list; the other body parts keep their
  // order.
  EXPECT_EQ(Geometry(p), std::vector<uint32_t>({600, 800, 900, 700}));
  p->SetSlotItem(7, 0, 0);
  // Taking off the costume must restore just what no other worn piece hides: 6 is binary 110, with
  // component 1 and hair back and the face still off.
  EXPECT_EQ(p->m_baseVisible & 7, 6);  // the helmet keeps the face hidden
  p->SetSlotItem(8, 0, 0);
  EXPECT_EQ(p->m_baseVisible & 7, 7);
  EXPECT_EQ(p->m_itemVisible & 7, 7);
}

TEST_F(CompositePlayerTest, AppearanceChangesRepaintOrAskForANewComposite) {
  CICompositePlayer *p = Player(Appearance(1, 0, 0, 0, 0));
  CompositeUpdatePending();
  float scale = 0;
  // A new skin colour marks every component's texture for repainting but leaves the geometry as it
  // is.
  EXPECT_EQ(p->SetAppearance(Appearance(1, 0, 0, 0, 1), &scale), 1u);
  EXPECT_EQ(p->m_textureChanged, 0xffff);
  EXPECT_EQ(p->m_geometryChanged, 0);
  EXPECT_TRUE(p->m_pending);
  CompositeUpdatePending();
  // A new body value rescales the model at once, without waiting for an update.
  EXPECT_EQ(p->SetAppearance(Appearance(1, 0, 0, 7, 1), &scale), 1u);
  EXPECT_NEAR(scale, 1.13f, 1e-5f);
  EXPECT_NEAR(ModelGetScale(p->m_model), 1.13f, 1e-5f);
  // Profession, sex and group decide which assets the composite is built from, so a change in any
  // of them returns 0 and the caller has to create a new composite. Each of these three calls
  // changes one of them.
  EXPECT_EQ(p->SetAppearance(Appearance(2, 0, 0, 7, 1), &scale), 0u);
  EXPECT_EQ(p->SetAppearance(Appearance(1, 1, 0, 7, 1), &scale), 0u);
  EXPECT_EQ(p->SetAppearance(Appearance(1, 0, 1, 7, 1), &scale), 0u);
}

TEST_F(CompositePlayerTest, SummaryListsTheWornCompositeItems) {
  CICompositePlayer *p = Player(Appearance(1, 0));
  CompositeSetControlledPlayer(m_handles.back());
  ItemRecord(700, 11, ITEM_FLAG_COMPOSITE);
  ItemRecord(701, 12, ITEM_FLAG_COMPOSITE);
  // Has no composite flag, so the summary leaves it out and counts 2 of the three worn items.
  ItemRecord(702, 5000, 0);
  p->SetSlotItem(2, 700, 0x33);
  p->SetSlotItem(4, 701, 0);
  p->SetSlotItem(6, 702, 0);
  CompositeSummary s;
  // A null composite means the controlled player; once that is cleared, the same call reports no
  // items.
  CompositeGetSummary(nullptr, &s);
  EXPECT_EQ(s.appearance, Appearance(1, 0));
  ASSERT_EQ(s.count, 2u);
  EXPECT_EQ(s.ids[0], 12u);  // slot 4 first
  EXPECT_EQ(s.ids[1], 11u);
  EXPECT_EQ(s.dyes[1], 0x33u);
  EXPECT_EQ(s.materials[1], 43u);
  EXPECT_EQ(s.materials[0], 0u);
  CompositeSetControlledPlayer(nullptr);
  CompositeGetSummary(nullptr, &s);
  EXPECT_EQ(s.count, 0u);
}

TEST_F(CompositePlayerTest, ItemGeometryAndUiTextures) {
  Player(Appearance(1, 1));
  CompositeSetControlledPlayer(m_handles.back());
  EXPECT_EQ(CompositeGetPlayerGeometry(11), 1105u);  // the player's sex
  // Comes from the entry's display geometry under key 10, so the player's sex plays no part,
  // unlike item 11 above.
  EXPECT_EQ(CompositeGetPlayerGeometry(16), 1600u);  // the display geometry
  EXPECT_EQ(CompositeGetPlayerGeometry(15), 0u);
  EXPECT_TRUE(LoggedHas("Composite id 15 is not an item."));
  // A texture is returned even though the composite has no geometry to draw; the failure shows in
  // the log.
  HGrTexture white = Keep(LoadUiTexture(15, UI_TEXTURE_COMPOSITE, 0, 0));
  EXPECT_TRUE(white);
  EXPECT_TRUE(LoggedHas("LoadUiTexture(): Composite 15 does not have geometry."));
  EXPECT_TRUE(CompositeIsItemType(11));
  EXPECT_FALSE(CompositeIsItemType(2));
  EXPECT_FALSE(CompositeIsItemType(0));
  // An id past the end of the table gets type 20, which no entry in DATA has.
  EXPECT_EQ(CompositeGetType(99), 20u);
  EXPECT_TRUE(CompositeMatches(11, 1, 15));
  EXPECT_FALSE(CompositeMatches(11, 2, 15));

  TArray<uint32_t> files;
  const uint32_t ids[] = {11, 13, 2};
  CompositeGetFiles(3, ids, &files);
  // Both files belong to item 11, 1100 and 1105: the list takes the geometry of both sexes,
  // whatever the controlled player's sex.
  ASSERT_EQ(files.Count(), 2u);  // the DEV item is left out, the face logged
  EXPECT_EQ(files[0], 1100u);
  EXPECT_TRUE(LoggedHas("Non-item composite 2 requested for manifest"));
}

TEST_F(CompositePlayerTest, MonstersTakeTheirClassSizeAndHue) {
  const float origin[3] = {0, 0, 0};
  cpstest::FakeServices::classes[7] = {0, 3000, 0};
  // The top byte is the size in percent, so 120 gives a scale of 1.2.
  cpstest::FakeServices::agentFlags[1] = 120u << 24 | 0x10;  // 120 %, hue shifted
  HModel model = nullptr;
  float scale = 0;
  m_handles.push_back(CompositeCreateMonster(1, 7, origin, &model, &scale));
  EXPECT_FLOAT_EQ(scale, 1.2f);
  EXPECT_FLOAT_EQ(ModelGetScale(model), 1.2f);
  HandleClose(model);
  // The file id is logged in hexadecimal: 3000 is bb8.
  EXPECT_TRUE(LoggedHas("Monster class 7 specifies a hue shift but model does not use "
                        "MODEL_TEX_BLITID_SKIN.  FileId=bb8."));
  // An unknown class gets a stand-in model.
  m_handles.push_back(CompositeCreateMonster(2, 8, origin, &model, &scale));
  EXPECT_TRUE(model);
  HandleClose(model);
  m_handles.push_back(CompositeCreateMonsterFromFiles(3000, 0, origin, &model, &scale));
  EXPECT_FLOAT_EQ(scale, 1.0f);
  HandleClose(model);
  // A whole model keeps its geometry.
  cpstest::FakeServices::characterIds = {6, 7};
  // The composite made from files without a geometry file is a whole model, so attaching leaves it
  // alone and logs no cut.
  CompositeAttachCharacterGeometry(m_handles.back(), 1);
  EXPECT_FALSE(LoggedHas("truncated"));
  // Nine composite ids: cut to eight with a line.
  cpstest::FakeServices::classes[9] = {MONSTER_CLASS_COMPOSITE, 3000, 0};
  cpstest::FakeServices::characterIds = {6, 7, 8, 9, 6, 7, 8, 9, 6};
  m_handles.push_back(CompositeCreateMonster(4, 9, origin, &model, &scale));
  HandleClose(model);
  EXPECT_FLOAT_EQ(scale, 1.0f);  // no size byte: unscaled
  EXPECT_TRUE(LoggedHas("returned more than 7 composite ids and the model geometry was truncated."));
  CompositeAttachCharacterGeometry(m_handles.back(), 1);
  EXPECT_TRUE(LoggedHas("returned more than 7 composite ids and the model geometry was truncated."));
}

}  // namespace
