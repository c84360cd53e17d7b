// The creation preview doll, its download indicator, the appearance
// pickers, the card pages and the body page's rules, driven on the frame
// system with a real creation context over a fake item client and archive.
#include "yv/ui/game/charcreate/charcreatedoll.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uinamecreator.h"
#include "yv/ui/game/charcreate/charcreatebody.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepage.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/game/charcreate/charcreatepick.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/uipregame.h"

namespace {

// ---- Rules -----------------------------------------------------------------------

TEST(CrPickRulesTest, ArrowKeysWrapWithinTheGrid) {
  const struct {
    uint32_t count;
    int32_t from;
    uint32_t key;
    int32_t to;
  } cases[] = {
      // Eleven choices: three rows, the last one of three cells.
      {11, 1, CR_PICK_KEY_UP, 9},
      {11, 3, CR_PICK_KEY_UP, 7},  // cell 11 does not exist
      {11, 9, CR_PICK_KEY_UP, 5},
      {11, 10, CR_PICK_KEY_RIGHT, 0},
      {11, 0, CR_PICK_KEY_LEFT, 10},
      {11, 5, CR_PICK_KEY_LEFT, 4},
      {11, 5, CR_PICK_KEY_DOWN, 9},
      {11, 7, CR_PICK_KEY_DOWN, 3},  // past the last row: back to the top
      {11, 10, CR_PICK_KEY_DOWN, 2},
      // A full grid and a single row.
      {16, 2, CR_PICK_KEY_UP, 14},
      {16, 14, CR_PICK_KEY_DOWN, 2},
      {3, 1, CR_PICK_KEY_UP, 1},
      {3, 2, CR_PICK_KEY_DOWN, 2},
      {1, 0, CR_PICK_KEY_RIGHT, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " choices, " << c.from << " key " << c.key);
    EXPECT_EQ(CrPickMove(c.from, c.key, c.count), c.to);
  }
}

TEST(CrPickRulesTest, CellsFillRowsFromTheTop) {
  EXPECT_EQ(CrPickHeight(11), 3 * 73.0f + 27);
  EXPECT_EQ(CrPickHeight(4), 73.0f + 27);
  const float h = CrPickHeight(11);
  const FramePoint first = CrPickCell(0, h), fifth = CrPickCell(5, h);
  EXPECT_EQ(first.x, 8);
  EXPECT_EQ(first.y, h - 73 - 23);
  EXPECT_EQ(fifth.x, 8 + 73);
  EXPECT_EQ(fifth.y, h - 2 * 73 - 23);
}

TEST(CrBodyRulesTest, ReplaceOnlyForChangesAboveATenth) {
  const struct {
    float a, b;
    float seen;
    float opacity;
    bool replace;
  } cases[] = {
      {-0.5f, 0.5f, 0.5f, 1, false},
      {-0.5f, 0.54f, 0.5f, 1, false},  // 8 percent
      {-0.5f, 0.56f, 0.5f, 1, true},   // 12 percent
      {-0.5f, 0.44f, 0.5f, 1, true},
      {-0.5f, 0.5f, 0.5f, 0.1f, true},  // a faded slider comes back
      // Nothing seen yet: the ratio means nothing and the slider is placed.
      {-0.5f, 0.5f, 0.0f, 1, true},
      {-0.5f, 0.0f, 0.0f, 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.b << " after " << c.seen);
    const float extent[2] = {c.a, c.b};
    EXPECT_EQ(CrBodyNeedsReplace(extent, c.seen, c.opacity), c.replace);
  }
  const float none[2] = {0, 0}, above[2] = {0.2f, 1.2f}, below[2] = {-1.5f, 0.3f},
              fine[2] = {-1, 1};
  EXPECT_TRUE(CrBodyExtentInvalid(none));
  EXPECT_TRUE(CrBodyExtentInvalid(above));
  EXPECT_TRUE(CrBodyExtentInvalid(below));
  EXPECT_FALSE(CrBodyExtentInvalid(fine));
}

TEST(CrBodyRulesTest, HeightFieldIsSignedFourBits) {
  const struct {
    uint32_t field;
    int32_t height;
  } cases[] = {{0, 0}, {7, 7}, {8, -8}, {15, -1}, {0x17, 7}};
  for (const auto &c : cases)
    EXPECT_EQ(CrBodyHeightOf(c.field), c.height) << c.field;
}

TEST(CrDownloadRulesTest, IconsOfTheEquipSlots) {
  const uint32_t icons[10] = {8, 8, 2, 3, 4, 5, 6, 2, 2, 8};
  for (uint32_t slot = 0; slot < 10; ++slot)
    EXPECT_EQ(CrDownloadSlotIcon(slot), icons[slot]) << slot;
  EXPECT_EQ(CrDownloadIconX(50, 1) - CrDownloadIconX(50, 0), 28);
  EXPECT_EQ(CrDownloadIconX(50, 0), 54);
}

// The default services on a real archive: a file the archive holds is ready
// once read whole (through a handle opened for reading); one it lacks is
// asked for once and is not.
TEST(CrDollFilesTest, AFileTheArchiveHoldsIsReady) {
  ScratchFolder folder;
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(folder.Path("Yv.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  FileSetDefaultArchive(archive);
  HFile file = FileOpenId(2340, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(file);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  FileWrite(file, bytes, sizeof(bytes));
  HandleClose(file);
  static std::vector<uint32_t> s_requested;
  s_requested.clear();
  CrDollServices services = *CrDollDefaultServices();
  services.requestFiles = [](uint32_t count, const uint32_t *ids, uint32_t) {
    s_requested.insert(s_requested.end(), ids, ids + count);
    return 0u;
  };
  CrDollSetServices(&services);
  // The archive reads in the background: the doll asks again at each draw.
  bool ready = false;
  for (int i = 0; i < 200 && !ready; ++i) {
    ready = CrDollFileReady(2340, true);
    if (!ready)
      usleep(5000);
  }
  EXPECT_TRUE(ready);
  EXPECT_FALSE(CrDollFileReady(2341, true));
  EXPECT_FALSE(CrDollFileReady(2341, true));
  EXPECT_EQ(s_requested, (std::vector<uint32_t>{2340, 2341}));
  CrDollForgetFiles();
  CrDollSetServices(nullptr);
  HandleClose(archive);
}

// ---- The doll on the frame system --------------------------------------------------

// The item client, the composite data and the archive, as the doll asks.
struct FakeItems {
  static inline std::map<uint32_t, ItemCliData> data;       // item -> data
  static inline std::map<uint32_t, std::vector<uint32_t>> parts;  // composite -> files
  static inline std::map<uint32_t, uint32_t> equipped;    // equip slot -> item
  static inline std::set<uint32_t> whole;                  // files read completely
  static inline std::vector<uint32_t> requested;           // DnRequestFiles, in order
  static inline std::map<uint32_t, int> opened;            // file -> opens
  static inline std::set<uintptr_t> openFiles;

  static void Install() {
    data.clear();
    parts.clear();
    equipped.clear();
    whole.clear();
    requested.clear();
    opened.clear();
    openFiles.clear();
    static const CrDollServices DOLL = {
        [](uint32_t item) { return data.count(item) != 0; },
        [](uint32_t item) -> const ItemCliData * { return &data.at(item); },
        [](uint32_t id, TArray<uint32_t> *files) {
          for (uint32_t f : parts[id])
            files->Add(f);
        },
        [](uint32_t count, const uint32_t *ids, uint32_t) {
          requested.insert(requested.end(), ids, ids + count);
          return 1u;
        },
        [](uint32_t fileId) -> HFile {
          ++opened[fileId];
          openFiles.insert(fileId);
          return (HFile)(uintptr_t)fileId;
        },
        [](HFile file) { return whole.count((uint32_t)(uintptr_t)file) != 0; },
        [](HFile file) { openFiles.erase((uintptr_t)file); },
        [] {},
        [](float) {},
        [](bool) {},
    };
    CrDollSetServices(&DOLL);
    CharCreateServices ctx = {};
    ctx.timeGetMs = [] { return 0u; };
    ctx.charCreateRequest = [](uint32_t, uint32_t) {};
    ctx.setEquipColor = [](uint32_t, uint32_t) {};
    ctx.hasInventory = [] { return true; };
    ctx.playerInventory = [] { return 1u; };
    ctx.equippedItem = [](uint32_t, uint32_t slot, uint32_t *) {
      auto it = equipped.find(slot);
      return it == equipped.end() ? 0u : it->second;
    };
    ctx.equippedSlot = [](uint32_t item) {
      for (auto &[slot, held] : equipped)
        if (held == item)
          return slot;
      return 9u;
    };
    ctx.dropItemIcon = [](uint32_t) {};
    ctx.setMusic = [](int32_t, int32_t) {};
    ctx.prefSetFlag = [](uint32_t, uint32_t) {};
    ctx.setGender = [](uint32_t) {};
    CharCreateSetServices(&ctx);
  }
  static void Restore() {
    CrDollForgetFiles();
    CrDollSetServices(nullptr);
    CharCreateSetServices(nullptr);
  }
  // A plain item of one file, worn in an equip slot.
  static void Wear(uint32_t item, uint32_t equipSlot, uint32_t file) {
    data[item] = {file, 1, 0, 0, 0, 0};
    equipped[equipSlot] = item;
  }
  // A composite item whose parts have these files.
  static void WearComposite(uint32_t item, uint32_t equipSlot, std::vector<uint32_t> files) {
    const uint32_t composite = item + 1000;
    data[item] = {composite, 1, 0, 0, 0, 4};
    parts[composite] = files;
    equipped[equipSlot] = item;
  }
};

// The scene remembers what it was told; the window answers whether the
// character is being finished.
struct FakeScene {
  static inline std::vector<std::pair<uint32_t, uint32_t>> items;  // {item, equip slot}
  static inline std::vector<uint32_t> words;
  static inline std::vector<std::string> log;  // "w" word, "i<slot>" item, in order
  static inline uint32_t finishing = 0;

  static int32_t SceneProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == PREGAME_MSG_SET_EQUIP_ITEM && param) {
      const uint32_t *rec = (const uint32_t *)param;
      items.push_back({rec[0], rec[1]});
      log.push_back("i" + std::to_string(rec[1]));
      return 1;
    }
    if (hdr->msgId == PREGAME_MSG_SET_APPEARANCE) {
      words.push_back((uint32_t)(uintptr_t)param);
      log.push_back("w");
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  }
  static int32_t WindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == CHAR_CREATE_MSG_IS_FINISHING && extra) {
      *(uint32_t *)extra = finishing;
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  }
  // What the scene shows on an equip slot now.
  static uint32_t Shown(uint32_t equipSlot) {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (it->second == equipSlot)
        return it->first;
    return 0xFFFFFFFF;  // never told
  }
};

class CrDollTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the indicator's text is coded
    FakeItems::Install();
    FakeScene::items.clear();
    FakeScene::words.clear();
    FakeScene::log.clear();
    FakeScene::finishing = 0;
    m_scene = FrameCreate(m_parent, 0, 2, FakeScene::SceneProc, nullptr, nullptr);
    m_window = FrameCreate(m_parent, 0, 3, FakeScene::WindowProc, nullptr, nullptr);
    FrameSetRect(m_window, {0, 0}, {800, 600});
    m_ctx.Construct(m_scene);
    m_ctx.SetPvp(false);
  }
  void TearDown() override {
    FrameDestroy(m_window);
    FakeItems::Restore();
    UiCtlTest::TearDown();
  }
  uint32_t MakeDoll() {
    const uint32_t doll = m_doll = FrameCreate(m_window, 0, CHAR_CREATE_CHILD_DOLL, CrAppearanceDollProc,
                                      &m_ctx, u"Doll");
    FrameSetRect(doll, {0, 0}, {400, 40});
    return doll;
  }
  // The draw broadcast, as the frame system gives it, to the doll and its
  // indicator.
  void Draw(float seconds) {
    for (uint32_t frame : {m_doll, Download(m_doll)})
      FrameGetRecord(frame)->msg.Send(FRAME_MSG_RENDER, &seconds, nullptr);
  }
  static uint32_t Download(uint32_t doll) { return FrameGetChild(doll, CR_DOLL_CHILD_DOWNLOAD); }
  static uint32_t Icon(uint32_t doll, uint32_t equipSlot) {
    return FrameGetChild(Download(doll), (int32_t)equipSlot + 1);
  }
  static float IconX(uint32_t doll, uint32_t equipSlot) {
    FramePoint pos = {}, size = {};
    FrameGetPlacement(Icon(doll, equipSlot), &pos, &size, nullptr, nullptr);
    return pos.x;
  }

  uint32_t m_scene = 0;
  uint32_t m_window = 0;
  uint32_t m_doll = 0;
  CCharCreateContext m_ctx = {};
};

TEST_F(CrDollTest, WeaponsAndHelmShowOnlyWhereTheStateLetsThem) {
  // Weapons on equip slots 0 and 1, a torso on 2, a helm on 4; all whole.
  FakeItems::Wear(11, 0, 701);
  FakeItems::Wear(12, 1, 702);
  FakeItems::Wear(13, 2, 703);
  FakeItems::Wear(14, 4, 704);
  FakeItems::whole = {701, 702, 703, 704};
  m_ctx.SetState(CR_STATE_APPEARANCE);
  MakeDoll();
  const struct {
    const char *name;
    uint32_t state;
    bool showHelm;
    uint32_t weapon0, weapon1, torso, helm;
  } cases[] = {
      {"appearance", CR_STATE_APPEARANCE, false, 0, 0, 13, 0},
      {"appearance, helm ticked", CR_STATE_APPEARANCE, true, 0, 0, 13, 0},
      {"body", CR_STATE_BODY, false, 11, 12, 13, 0},
      {"body, helm ticked", CR_STATE_BODY, true, 11, 12, 13, 14},
      {"name", CR_STATE_NAME, true, 0, 0, 13, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.showHelm)
      m_ctx.SetFlags(CR_FLAG_SHOW_HELM);
    else
      m_ctx.ClearFlags(CR_FLAG_SHOW_HELM);
    m_ctx.SetState(c.state);
    EXPECT_EQ(FakeScene::Shown(0), c.weapon0);
    EXPECT_EQ(FakeScene::Shown(1), c.weapon1);
    EXPECT_EQ(FakeScene::Shown(2), c.torso);
    EXPECT_EQ(FakeScene::Shown(4), c.helm);
  }
}

TEST_F(CrDollTest, ASexChangeClearsEverySlotBeforeTheWordAndTheItems) {
  FakeItems::Wear(13, 2, 703);
  FakeItems::whole = {703};
  MakeDoll();
  FakeScene::log.clear();
  m_ctx.SetSex(1 - m_ctx.GetSex());
  ASSERT_GE(FakeScene::log.size(), 10u);
  std::string first;
  for (size_t i = 0; i < 10; ++i)
    first += FakeScene::log[i] + " ";
  EXPECT_EQ(first, "i0 i1 i2 i3 i4 i5 i6 i7 i8 w ");
  EXPECT_EQ(FakeScene::Shown(2), 13u);
  // The same sex, race and profession again only sends the word.
  FakeScene::log.clear();
  FrameBroadcastMessage(CR_MSG_SEX, nullptr, nullptr);
  EXPECT_EQ(FakeScene::log, std::vector<std::string>{"w"});
}

TEST_F(CrDollTest, AnItemGoesOnAtTheFirstDrawAfterItsLastFile) {
  m_ctx.SetState(CR_STATE_BODY);
  FakeItems::WearComposite(20, 2, {801, 802});
  const uint32_t doll = MakeDoll();
  EXPECT_EQ(FakeScene::Shown(2), 0u);
  ASSERT_NE(Icon(doll, 2), 0u);
  EXPECT_EQ(FakeItems::requested, std::vector<uint32_t>{801});

  Draw(0.1f);  // nothing has come yet
  EXPECT_EQ(FakeScene::Shown(2), 0u);
  FakeItems::whole.insert(801);
  Draw(0.1f);  // the first file is in; the second is asked for
  EXPECT_EQ(FakeScene::Shown(2), 0u);
  EXPECT_EQ(FakeItems::requested, (std::vector<uint32_t>{801, 802}));
  // While the character is being finished nothing counts as ready.
  FakeItems::whole.insert(802);
  FakeScene::finishing = 1;
  Draw(0.1f);
  EXPECT_EQ(FakeScene::Shown(2), 0u);
  FakeScene::finishing = 0;
  Draw(0.1f);
  EXPECT_EQ(FakeScene::Shown(2), 20u);
  // Its icon fades out; each file was opened once and is closed again.
  EXPECT_TRUE(FrameIsFading(Icon(doll, 2)));
  Steps(40);
  EXPECT_FLOAT_EQ(FrameGetOpacity(Icon(doll, 2)), 0);
  EXPECT_EQ(FakeItems::opened[801], 1);
  EXPECT_EQ(FakeItems::opened[802], 1);
  EXPECT_TRUE(FakeItems::openFiles.empty());
  // Later draws leave the slot alone, and a file once whole stays so.
  const size_t told = FakeScene::items.size();
  Draw(0.1f);
  EXPECT_EQ(FakeScene::items.size(), told);
  EXPECT_TRUE(CrDollFileReady(801, true));
  EXPECT_EQ(FakeItems::opened[801], 1);
}

TEST_F(CrDollTest, WaitingSlotsSit28ApartAndSlideWhenOneIsDone) {
  m_ctx.SetState(CR_STATE_BODY);
  FakeItems::Wear(21, 2, 901);
  FakeItems::Wear(22, 3, 902);
  const uint32_t doll = MakeDoll();
  Draw(1);
  Steps(1);
  ASSERT_NE(Icon(doll, 2), 0u);
  ASSERT_NE(Icon(doll, 3), 0u);
  const float first = IconX(doll, 2);
  EXPECT_FLOAT_EQ(IconX(doll, 3) - first, 28);
  // Slots without an icon (the weapons') are not listed.
  FrameSendMessage(Download(doll), CR_DOWNLOAD_MSG_WAITING, (void *)0, nullptr);
  EXPECT_EQ(Icon(doll, 0), 0u);

  FakeItems::whole.insert(901);
  Draw(0);
  EXPECT_EQ(FakeScene::Shown(2), 21u);
  Draw(0.5f);
  Steps(1);  // its own draw moves it a little further
  EXPECT_NEAR(IconX(doll, 3), first + 14, 1.0f);  // half way after half a second
  Draw(0.5f);
  Steps(1);
  EXPECT_FLOAT_EQ(IconX(doll, 3), first);
}

// ---- The appearance pickers -------------------------------------------------------

class CrPickTest : public CrDollTest {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python to build the composite data";
    // The local run's composite data (every part a doll builds, one face
    // and one hair style a profession), with the pickers' dolls' second
    // skeleton kind beside the first.
    std::vector<std::string> lines = PythonRunOnce(
        "import sys\nsys.path.insert(0, '" + SourcePath("tools") +
        "')\nimport compositedata, localdata\nbuild = compositedata.build\n"
        "def alt(groups, items):\n"
        "    for g in groups:\n"
        "        g.update({(p, 2): ids for (p, t), ids in list(g.items()) if t == 1})\n"
        "    return build(groups, items)\n"
        "compositedata.build = alt\n"
        "print(localdata.composite_data()[0].hex())\n");
    ASSERT_EQ(lines.size(), 1u);
    const std::string &hex = lines[0];
    std::vector<uint8_t> data;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      data.push_back((uint8_t)std::stoul(hex.substr(i, 2), nullptr, 16));
    ASSERT_TRUE(CompositeParseData(data.data(), (uint32_t)data.size()));
    CrDollTest::SetUp();
  }
  void TearDown() override {
    if (m_window)
      CrDollTest::TearDown();
    CompositeFreeData();
  }
  uint32_t MakeGroup() {
    m_ctx.SetState(CR_STATE_APPEARANCE);
    const uint32_t group = FrameCreate(m_window, 0, CHAR_CREATE_CHILD_APPEARANCE,
                                       CrAppearanceProc, &m_ctx, u"Appearance");
    FrameSetRect(group, {0, 0}, {800, 600});
    return group;
  }
  static uint32_t State(uint32_t picker) {
    uint32_t state = 0;
    FrameSendMessage(picker, CR_PICK_MSG_GET_STATE, nullptr, &state);
    return state;
  }
};

TEST_F(CrPickTest, HeightAndProfessionLeaveTheOtherPickersClean) {
  const uint32_t group = MakeGroup();
  const uint32_t face = FrameGetChild(group, CR_APPEARANCE_CHILD_FACE);
  const uint32_t hair = FrameGetChild(group, CR_APPEARANCE_CHILD_HAIR_STYLE);
  ASSERT_TRUE(face && hair);
  EXPECT_EQ(State(hair) & CR_PICK_STATE_ACTIVE, CR_PICK_STATE_ACTIVE);
  EXPECT_EQ(State(face), 0u);
  for (uint32_t kind : {(uint32_t)CHAR_APPEARANCE_BODY, (uint32_t)CHAR_APPEARANCE_PROFESSION}) {
    FrameBroadcastMessage(CR_MSG_APPEARANCE, &kind, nullptr);
    EXPECT_EQ(State(face) & CR_PICK_STATE_DIRTY, 0u) << kind;
  }
  // Another kind does mark the inactive picker.
  uint32_t skin = CHAR_APPEARANCE_SKIN_COLOR;
  FrameBroadcastMessage(CR_MSG_APPEARANCE, &skin, nullptr);
  EXPECT_EQ(State(face) & CR_PICK_STATE_DIRTY, (uint32_t)CR_PICK_STATE_DIRTY);
  // Coming back it rebuilds its dolls and is clean again.
  FrameSendMessage(face, CR_PICK_MSG_ACTIVE, (void *)1, nullptr);
  EXPECT_EQ(State(face), (uint32_t)CR_PICK_STATE_ACTIVE);
}

TEST_F(CrPickTest, TheMouseActivatesThePickerItIsOver) {
  const uint32_t group = MakeGroup();
  const uint32_t face = FrameGetChild(group, CR_APPEARANCE_CHILD_FACE);
  const uint32_t hair = FrameGetChild(group, CR_APPEARANCE_CHILD_HAIR_STYLE);
  Steps(40);  // the hair-style dolls have faded in
  const uint32_t hairDoll = FrameGetChild(hair, CR_PICK_CHILD_DOLL_FIRST);
  const uint32_t faceDoll = FrameGetChild(face, CR_PICK_CHILD_DOLL_FIRST);
  EXPECT_FLOAT_EQ(FrameGetOpacity(hairDoll), 1);
  // Over one of the face picker's dolls: the face picker takes over.
  FrameMouseOverRec over = {faceDoll, hairDoll};
  FrameGetRecord(group)->msg.Send(FRAME_MSG_MOUSE_OVER_FRAME, &over, nullptr);
  EXPECT_EQ(State(face) & CR_PICK_STATE_ACTIVE, (uint32_t)CR_PICK_STATE_ACTIVE);
  EXPECT_EQ(State(hair) & CR_PICK_STATE_ACTIVE, 0u);
  Steps(40);
  EXPECT_FLOAT_EQ(FrameGetOpacity(faceDoll), 1);
  EXPECT_FLOAT_EQ(FrameGetOpacity(hairDoll), 0);
  // Over none of them: nothing changes.
  over = {m_window, faceDoll};
  FrameGetRecord(group)->msg.Send(FRAME_MSG_MOUSE_OVER_FRAME, &over, nullptr);
  EXPECT_EQ(State(face) & CR_PICK_STATE_ACTIVE, (uint32_t)CR_PICK_STATE_ACTIVE);
}

TEST_F(CrPickTest, AFaceOfRace1StoresItAfterTheFacesOfRace0) {
  m_ctx.SetChapter(2);
  ASSERT_EQ(m_ctx.GetRace(), 1u);
  const uint32_t group = MakeGroup();
  const uint32_t face = FrameGetChild(group, CR_APPEARANCE_CHILD_FACE);
  FrameSendMessage(face, CR_PICK_MSG_ACTIVE, (void *)1, nullptr);
  const uint32_t sex = m_ctx.GetSex(), profession = m_ctx.GetProfession();
  const uint32_t race0 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, profession, sex);
  ASSERT_GT(race0, 0u);
  for (uint32_t index : {2u, 0u}) {
    SCOPED_TRACE(index);
    const uint32_t doll = FrameGetChild(face, CR_PICK_CHILD_DOLL_FIRST + (int32_t)index);
    FrameMouseMsg click = {};
    FrameGetRecord(doll)->msg.Send(FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    EXPECT_EQ(m_ctx.GetAppearanceValue(CHAR_APPEARANCE_FACE), race0 + index);
    // The picker reads the stored value back as its own index.
    EXPECT_EQ(CrPickIndexOf(CHAR_APPEARANCE_FACE, race0 + index, 1, sex, profession), index);
  }
  EXPECT_EQ(CrPickIndexOf(CHAR_APPEARANCE_FACE, 1, 0, sex, profession), 1u);
}

}  // namespace

namespace {

// ---- The card pages ------------------------------------------------------------------

// The wizard window hears the pages' notifications.
struct FakeWizard {
  static inline std::vector<uint32_t> notes;
  static int32_t Proc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param &&
        ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX)
      notes.push_back(((const FrameNotifyRec *)param)->notifyId);
    return FakeScene::WindowProc(hdr, param, extra);
  }
};

class CrCardPageTest : public CrDollTest {
protected:
  void SetUp() override {
    CrDollTest::SetUp();
    FakeWizard::notes.clear();
    m_wizard = FrameCreate(m_parent, 0, 4, FakeWizard::Proc, nullptr, nullptr);
    FrameSetRect(m_wizard, {0, 0}, {800, 600});
  }
  // The card select's choice {doubleClick, index}, as it tells the page.
  static void Choose(uint32_t page, uint32_t index, bool doubleClick) {
    FrameNotifyParent(FrameGetChild(page, CR_PAGE_CHILD_CARDS), CARDSELECT_NOTIFY_SELECT,
                      (void *)(uintptr_t)doubleClick, (void *)(uintptr_t)index);
  }
  static uint32_t Cards(uint32_t page) {
    uint32_t count = 0;
    CardSelectCardState card = {};
    while (CardSelectGetCardState(FrameGetChild(page, CR_PAGE_CHILD_CARDS), count, &card))
      ++count;
    return count;
  }
  uint32_t m_wizard = 0;
};

TEST_F(CrCardPageTest, ChapterCardsSetTheChapterAndADoubleClickAdvances) {
  const uint32_t page = FrameCreate(m_wizard, 0, CHAR_CREATE_CHILD_CHAPTER, CrChapterProc,
                                    &m_ctx, u"Chapter");
  EXPECT_EQ(Cards(page), 3u);
  EXPECT_EQ(m_ctx.GetChapter(), 3u);  // the page starts on the last chapter
  Choose(page, 0, false);
  EXPECT_EQ(m_ctx.GetChapter(), 1u);
  EXPECT_TRUE(FakeWizard::notes.empty());
  Choose(page, 1, true);
  EXPECT_EQ(m_ctx.GetChapter(), 2u);
  EXPECT_EQ(FakeWizard::notes, std::vector<uint32_t>{CR_PAGE_NOTIFY_NEXT});
}

TEST_F(CrCardPageTest, SexCardsSetTheSex) {
  const uint32_t page =
      FrameCreate(m_wizard, 0, CHAR_CREATE_CHILD_SEX, CrSexProc, &m_ctx, u"Sex");
  ASSERT_EQ(Cards(page), 2u);
  for (uint32_t sex : {1u, 0u, 1u}) {
    Choose(page, sex, false);
    EXPECT_EQ(m_ctx.GetSex(), sex);
  }
  EXPECT_TRUE(FakeWizard::notes.empty());
  FrameDestroy(page);
}

TEST_F(CrCardPageTest, ProfessionCardsFollowTheChapter) {
  m_ctx.SetChapter(1);
  const uint32_t page = FrameCreate(m_wizard, 0, CHAR_CREATE_CHILD_PROFESSION, CrProfessionProc,
                                    &m_ctx, u"Profession");
  EXPECT_EQ(Cards(page), 6u);
  m_ctx.SetChapter(2);  // rebuilds the cards
  ASSERT_EQ(Cards(page), 8u);
  // The seventh card is the first profession chapter 2 brings; a choice
  // goes to the context's debounced request (the fake clock stands still,
  // so it waits there).
  uint32_t offered[8], n = 0;
  for (uint32_t p = 1; p <= 10; ++p)
    if (m_ctx.IsProfessionOffered(p))
      offered[n++] = p;
  ASSERT_EQ(n, 8u);
  Choose(page, 6, true);
  EXPECT_EQ(m_ctx.m_pendingProfession, offered[6]);
  EXPECT_EQ(FakeWizard::notes, std::vector<uint32_t>{CR_PAGE_NOTIFY_NEXT});
}

}  // namespace

namespace {

// ---- The name page ------------------------------------------------------------------

class CrNamePageTest : public CrCardPageTest {
protected:
  void SetUp() override {
    CrCardPageTest::SetUp();
    UiServicesEdit()->gcGetAccountTerritory = [] { return 0u; };
  }
  void TearDown() override {
    CrCardPageTest::TearDown();
    UiResetServices();
  }
  // The edit's change notice, as typing the text would give it.
  static void Type(uint32_t page, const char16_t *name) {
    const uint32_t edit =
        FrameGetChild(FrameGetChild(page, CR_NAME_CHILD_ENTRY), NAME_CREATOR_CHILD_EDIT);
    CtlEditSetText(edit, name);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
};

TEST_F(CrNamePageTest, ARejectedNameIsNotAccepted) {
  const uint32_t page =
      FrameCreate(m_wizard, 0, CHAR_CREATE_CHILD_NAME, CrNameProc, &m_ctx, u"Name");
  FrameSetRect(page, {0, 0}, {600, 500});
  const struct {
    const char16_t *name;
    bool accepted;
  } cases[] = {{u"Good Name", true}, {u"Go2d Name", false}, {u"Ab", false}, {u"Fine Name", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    Type(page, c.name);
    EXPECT_EQ(m_ctx.m_nameAccepted != 0, c.accepted);
  }
  // The window copies the name through the page.
  char16_t name[CR_NAME_CHARS] = {};
  FrameSendMessage(page, CR_NAME_MSG_GET, (void *)(uintptr_t)CR_NAME_CHARS, name);
  EXPECT_EQ(std::u16string(name), u"Fine Name");
}

}  // namespace
