// The dye window holding three dyes and the weapon-set bar, drawn by the
// OpenGL device from the generated art and compared with the pictures kept
// beside this file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex2d.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmdye.h"
#include "yv/ui/game/gmweaponbar.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// Draws two pieces of the game UI from fake game data and compares the result with stored
// pictures. Each test first installs its own service table, then calls StartItems, which generates
// icons, stores them in an archive, starts the device and feeds item records to the item client.
// Only after that does it create its frame, step it and compare. The replaced service tables are
// handed back through callbacks given to AtEnd.
constexpr uint32_t SHIRT = 100, RED = 40, BLUE = 41, GOLD = 42, SWORD = 50, SHIELD = 51,
                   BOW = 52;
// The generated file, the archive entry, the item record and the itemIcon hook all use this sum,
// so they have to change together. Item 40 has icon file 900040.
constexpr uint32_t ICON_FILE_BASE = 900000;  // + item: the item's icon file

class GmDyeRender : public UiRenderTest {
protected:
  // The items in the item client, their icons the generator's skill icons
  // in the archive.
  bool StartItems(std::initializer_list<std::pair<uint32_t, uint32_t>> items) {
    UiIconShutdown();
    UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
    UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
    UiArtGenLoad(&m_files, "gmdyegen", m_scratch.Native("dye"));
    UiArtGenLoad(&m_files, "gmdollgen", m_scratch.Native("doll"));
    StartArt("uiskingen", "skin");
    UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
    uint32_t n = 0;
    for (auto [item, type] : items) {
      (void)type;
      // Three pictures are handed out in turn, so a fourth item repeats the first: shirt 0, red 1,
      // blue 2, gold 0.
      UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), n++ % 3,
                             ICON_FILE_BASE + item);
    }
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    EXPECT_TRUE(archive) << error;
    if (!archive)
      return false;
    AtEnd([archive] { HandleClose(archive); });
    // Neither the store calls below nor the texture load in itemIcon names an archive, so the
    // default is set before them.
    FileSetDefaultArchive(archive);
    for (auto [item, type] : items) {
      (void)type;
      UiIconTestStoreInArchive(m_files, ICON_FILE_BASE + item);
    }
    // Passing null returns the table that was in force, and the next line puts it back. The copy
    // installed further down differs from it only in itemIcon.
    UiIconServices icons = UiIconSetServices(nullptr);
    UiIconSetServices(&icons);
    icons.itemIcon = [](uint32_t item) {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(ICON_FILE_BASE + item, path);
      return GrTextureLoad(path, 48);
    };
    UiIconSetServices(&icons);
    AtEnd([] {
      UiIconShutdown();
      UiIconSetServices(nullptr);
    });
    // Keeps the item records sent below from reaching other parts: broadcasts vanish, each file
    // request answers 1, and a completion callback is dropped without being run.
    ItemCliServices quiet = ItemCliDefaultServices();
    quiet.broadcast = [](uint32_t, const uint32_t *, uint32_t) {};
    quiet.dnRequestFiles = [](uint32_t, const uint32_t *, uint32_t) { return 1u; };
    quiet.dnCallWhenDone = [](void (*)()) {};
    const ItemCliServices saved = ItemCliSetServices(&quiet);
    AtEnd([saved] { ItemCliSetServices(&saved); });
    // Without a context the calling test skips. The callbacks that undo the setup are already
    // registered by then.
    if (!StartGl(true))
      return false;
    // The item client's records as the server sends them.
    for (auto [item, type] : items) {
      // The fourth word is the item's type: 10 for the dyes, 2 for everything else in these tests.
      const uint32_t fields[] = {354, item, ICON_FILE_BASE + item, type, 0, 0, 0, 0, 0, 0};
      std::vector<uint8_t> record(ItemCliRecvRecordBytes(354));
      // Copies only whole words that fit, so a record shorter than the ten fields is not overrun
      // and a longer one keeps its zero fill.
      for (uint32_t i = 0; i < sizeof fields / 4 && 4 * i + 4 <= record.size(); ++i)
        BytePutLe32(&record[4 * i], fields[i]);
      ItemCliRecvProc proc = ItemCliGetRecvProc(354);
      EXPECT_TRUE(proc && proc(record.data(), nullptr));
    }
    return true;
  }
};

// An item that is no dye gives 0, and the fake below then reports 0 for the second value as well.
uint32_t DyeColors(uint32_t item) {
  return item == RED ? 4 : item == BLUE ? 1 : item == GOLD ? 8 : 0;
}

TEST_F(GmDyeRender, DyeWindowWithThreeDyes) {
  const GmDyeServices *real = GmDyeSetServices(nullptr);
  // A copy, so that only the calls named below are faked. It is static to keep its address valid
  // until the AtEnd callback restores the defaults.
  static GmDyeServices fake = *real;
  fake.colorComponents = [](uint32_t item, uint32_t *second) {
    *second = DyeColors(item) ? 1u : 0u;
    return DyeColors(item);
  };
  // One use per stack means each dye can hold a single slot, so three slots need three different
  // items.
  fake.quantity = [](uint32_t) { return 1u; };
  fake.hasInventory = [] { return false; };
  fake.statVisibility = [] { return 0u; };
  fake.appearance = [] { return 0u; };
  // The rig has no composite data to dress the doll in: it shows the
  // stand-in over the mix's backdrop.
  fake.typeEquipSlot = [](uint32_t) { return 9u; };
  GmDyeSetServices(&fake);
  AtEnd([] { GmDyeSetServices(nullptr); });
  UiStringTable &table = Texts();
  for (auto [id, text] : std::initializer_list<std::pair<uint32_t, std::u16string>>{
           {56283, u"Apply"}, {24, u"Cancel"}, {56399, u"Dye"},
           {56453, u"Those dyes make only one colour."}})
    table.Set(0, id, text);
  if (!StartItems({{SHIRT, 2}, {RED, 10}, {BLUE, 10}, {GOLD, 10}}))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // Red reaches the first slot through the create parameter, which leaves only blue and gold to be
  // dropped.
  GmDyeCreate create = {RED, SHIRT};
  uint32_t w = FrameCreate(0, 0, 29, GmDyeProc, &create, u"Dye");
  FrameAddClass(w, UiCtlDlgProc, 89);
  FrameSetRect(w, {screen.x / 2 - 200, 40}, {400, 560});
  // Three dyes: red, blue and gold in the first three slots.
  // Three dyes: blue and gold dropped beside the red one.
  const uint32_t more[2] = {BLUE, GOLD};
  for (uint32_t i = 0; i < 2; ++i) {
    // The extra 1 skips red's slot: i = 0 and 1 give child codes 3 and 4, the second and third
    // slots.
    uint32_t slot = FrameGetChild(w, GM_DYE_CHILD_SLOT_FIRST + 1 + (int32_t)i);
    int32_t accept = 0;
    // On drag-over the slot writes its answer through accept, which stays 0 if it refuses. The
    // drop then carries that answer by value, with the pointer cleared.
    FrameDragMsg drag = {5, 5, GM_DYE_DRAG_ITEM, &more[i], 0, &accept, 0, 0};
    FrameGetRecord(slot)->msg.Send(FRAME_MSG_DRAG_OVER, &drag, nullptr);
    EXPECT_EQ(accept, 3);
    drag.dropAccepted = accept;
    drag.accept = nullptr;
    FrameGetRecord(slot)->msg.Send(FRAME_MSG_DROP, &drag, nullptr);
  }
  // An item and three different colours raise no warning. Ids 4, 1 and 8 in slot order make the
  // mix 0x418.
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(w, GM_DYE_CHILD_APPLY)));
  // The stand-in model hidden, the backdrop shows the mix's colour.
  FrameSendMessage(FrameGetChild(w, GM_DYE_CHILD_PREVIEW), DOLL_MSG_SET_HIDDEN_PARTS,
                   (void *)(intptr_t)-1, nullptr);
  Steps(40, true, 50);
  ExpectPicture("yv/ui/game/dye_window.png");
  FrameDestroy(w);
}

TEST_F(GmDyeRender, WeaponSetBar) {
  static const GmWeaponBarServices *real = GmWeaponBarSetServices(nullptr);
  static GmWeaponBarServices fake = *real;
  fake.hasInventory = [] { return true; };
  fake.activeSet = [] { return 1u; };
  fake.weaponSet = [](uint32_t set, uint32_t pair[2]) {
    // Covers a full pair, a single weapon, an empty set, and a sword that appears in two sets at
    // once.
    const uint32_t sets[4][2] = {{SWORD, SHIELD}, {BOW, 0}, {0, 0}, {SWORD, 0}};
    pair[0] = sets[set][0];
    pair[1] = sets[set][1];
  };
  fake.prefFlag = [](uint32_t) { return 1u; };
  GmWeaponBarSetServices(&fake);
  AtEnd([] { GmWeaponBarSetServices(nullptr); });
  if (!StartItems({{SWORD, 2}, {SHIELD, 2}, {BOW, 2}}))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // A wide bar and a square one; set 1 is active and drawn whole.
  uint32_t wide = FrameCreate(0, 0, 113, GmWeaponBarProc, nullptr, u"WeaponBar");
  FrameSetRect(wide, {40, 300}, {416, 104});
  Steps(30, false, 50);
  ExpectPicture("yv/ui/game/weapon_bar.png");
  FrameDestroy(wide);
}

}  // namespace
