// The PvP equipment window on a weapon page with its item list, two
// upgrade lists and the colour picker, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/rtl/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/text.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/pvpitem/pvpitem.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using PvpItemRender = UiRenderTest;

// OWN is the agent the fake services report as controlled, so its inventory comes out as 70. The
// two icon numbers name generated pictures, which the test copies under the file ids that the
// chosen rows carry.
constexpr uint32_t OWN = 7, ITEM_ICON = 167320, UPGRADE_ICON = 167321;

// Rows of the tables whose icon file is their own, not a composite's.
uint32_t s_items[2], s_unlocks[2];

// Widens byte by byte without decoding UTF-8. The cast through unsigned char stops sign extension:
// byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Wide(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i)
    out += (char16_t)(unsigned char)s[i];
  return out;
}

// The coded text lives in a static map, so the pointer stays valid after the return and while
// other texts are added, because map nodes do not move. It wraps the words in text 8, which the
// test sets to a bare "%str1%".
const char16_t *Literal(const char16_t *text) {
  static std::map<std::u16string, std::u16string> coded;
  std::u16string &slot = coded[text];
  if (slot.empty())
    slot = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text, 0u);
  return slot.c_str();
}

// Only the two rows picked by the test are present; any other index gets a cleared record and
// false.
bool Find(uint32_t index, PvpItemRecord *out) {
  *out = {};
  if (index == s_items[0] || index == s_items[1])
    *out = {true, 22, 11, 1};
  return out->present;
}

// The two unlocks have different kinds, which itemTypeText names through text 3037 for PVP_KIND_A
// and text 3040 otherwise.
bool FindUnlock(uint32_t id, PvpUnlockRecord *out) {
  *out = {};
  if (id == s_unlocks[0])
    *out = {true, false, 37, 11, PVP_KIND_A, 1};
  else if (id == s_unlocks[1])
    *out = {true, false, 40, 11, PVP_KIND_B, 2};
  return out->present;
}

TEST_F(PvpItemRender, WeaponPageWithListsAndColours) {
  UiIconShutdown();  // no icon of an earlier test stays cached
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("controls"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  UiArtGenLoad(&m_files, "gmdyegen", m_scratch.Native("dye"));
  UiArtGenLoad(&m_files, "pvpitemgen", m_scratch.Native("pvp"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const auto lines = PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
                               "')\nimport pvpitemgen as g\n"
                               "for k, v in sorted(g.TEXTS.items()):\n    print(k, v)\n");
  for (const std::string &line : lines) {
    // Each printed line is an id, a blank and the text. Cutting at the first blank only keeps
    // later blanks in the text: "12 Two words" gives id 12 and "Two words".
    const size_t blank = line.find(' ');
    table.Set(0, (uint32_t)std::stoul(line.substr(0, blank)), Wide(line.substr(blank + 1)).c_str());
  }
  table.Set(0, 8, u"%str1%");
  table.Set(0, 3037, u"Hilt");
  table.Set(0, 3040, u"Pommel");

  uint32_t n = 0, u = 0;
  // Takes the first two rows that have a key and lack flag 0x4. Starting at 1 keeps index 0 out,
  // so a zero index never matches in Find.
  for (uint32_t i = 1; i < PVP_ITEM_COUNT && n < 2; ++i)
    if (ConstItemPvpGet(i)->key && !(ConstItemPvpGet(i)->flags & 0x4))
      s_items[n++] = i;
  // Unlocks past the items' rows: their icon files are not the items'.
  for (uint32_t i = PVP_ITEM_COUNT; i < PVP_UNLOCK_COUNT && u < 2; ++i)
    if (ConstItemPvpGetUnlock(i)->key && !(ConstItemPvpGetUnlock(i)->modifiers & 0x4))
      s_unlocks[u++] = i;
  // Each loop stops at two, so the sum is 4 only if both found their pair. With fewer, a zero
  // would stay in the arrays and the fakes would answer for row 0.
  ASSERT_EQ(n + u, 4u);
  // The generator's pictures under the rows' icon files, in the archive
  // as downloads that have arrived.
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  // The picture's bytes are first entered in m_files under the row's own file name, because the
  // archive store looks the file up there by the same id.
  auto put = [&](uint32_t picture, uint32_t fileId) {
    m_files.files[UiIconTestArtName(fileId)] = m_files.files[UiIconTestArtName(picture)];
    UiIconTestStoreInArchive(m_files, fileId);
  };
  for (uint32_t i : s_items)
    put(ITEM_ICON, ConstItemPvpGet(i)->key);
  for (uint32_t i : s_unlocks)
    put(UPGRADE_ICON, ConstItemPvpGetUnlock(i)->key);
  // Starts from the table this call returns and replaces just the two icon loaders.
  UiIconServices icons = UiIconSetServices(nullptr);
  // Loads straight from the file id and ignores the other arguments, so the picture depends only
  // on what put stored.
  icons.pvpItemIcon = [](uint32_t fileId, uint32_t, uint32_t, uint32_t) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureLoad(path, 48);
  };
  icons.pvpUnlockIcon = [](uint32_t fileId, uint32_t) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureLoad(path, 48);
  };
  UiIconSetServices(&icons);
  AtEnd([] { UiIconSetServices(nullptr); });

  // The fakes are lambdas without captures, as plain function pointers need, so they can read only
  // constants and the file's static rows.
  PvpItemServices s = *PvpItemDefaultServices();
  s.controlledAgent = [] { return OWN; };
  s.isPvpCharacter = [] { return true; };
  s.isActiveHero = [](uint32_t) { return false; };
  s.profession = [](uint32_t) { return 3u; };
  s.attribValue = [](uint32_t, uint32_t) { return 0u; };
  s.agentInventory = [](uint32_t agent) { return agent * 10; };
  s.equippedItem = [](uint32_t, uint32_t) { return 0u; };
  s.itemFlags = [](uint32_t) { return 0u; };
  s.itemType = [](uint32_t) { return 22u; };
  s.typeEquipSlot = [](uint32_t) { return 0u; };
  s.pvpItem = Find;
  s.pvpUnlock = FindUnlock;
  s.pvpItemTexts = [](uint32_t index, const char16_t **name, const char16_t **description) {
    *name = Literal(index == s_items[0] ? u"Bronze Sword" : u"Crescent Sword");
    *description = Literal(u"Slashing damage: 15-22");
  };
  s.pvpUnlockTexts = [](uint32_t id, const char16_t **name, const char16_t **description) {
    *name = Literal(id == s_unlocks[0] ? u"Sundering Hilt" : u"Pommel of Fortitude");
    *description = Literal(id == s_unlocks[0] ? u"Armour penetration +20%" : u"Health +30");
  };
  s.pvpItemAttribute = [](uint32_t, uint32_t *, uint32_t *) { return false; };
  // One bit per unlock, 32 to a word: id 70 would be bit 6 of word 2. Only the first unlock's bit
  // is set, so the second upgrade is drawn as one the player has not unlocked. The words are
  // static because the caller gets a pointer to them, and 16 words cover ids below 512.
  s.unlockWords = [](uint32_t *count) {
    static uint32_t words[16];
    words[s_unlocks[0] / 32] |= 1u << (s_unlocks[0] % 32);
    *count = 16;
    return (const uint32_t *)words;
  };
  s.unlockDataReady = [] { return true; };
  s.itemTypeText = [](uint32_t, uint32_t mask) { return mask == PVP_KIND_A ? 3037u : 3040u; };
  // A single entry: the second weapon row carrying the first unlock, with the other two upgrade
  // places zero.
  s.equipmentTemplate = [](uint32_t, ItemCliEquipTemplate *out) {
    *out = {};
    out->count = 1;
    out->entries[0] = {0, s_items[1], 1, {s_unlocks[0], 0, 0}, 0};
    return true;
  };
  s.requestEquipmentTemplate = [](uint32_t) {};
  s.playSound = [](uint32_t) {};
  s.rosterProc = FrameDefProc;
  // The installed pointer must outlive the test body, since the old table is put back by an AtEnd
  // callback; a pointer to the local s would dangle by then.
  static PvpItemServices s_fakes;
  s_fakes = s;
  const PvpItemServices *old = PvpItemSetServices(&s_fakes);
  AtEnd([old] { PvpItemSetServices(old); });
  if (!StartGl(true, 600, 460))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  uint32_t window = FrameCreate(0, 0, 5, PvpItemCreateProc, nullptr, nullptr);
  FrameAddClass(window, UiCtlDlgProc, 89);
  FrameSetRect(window, {20, 20}, {560, 420});
  // The player turns to the second weapon page.
  const uint32_t tabs = FrameGetChild(window, PVP_CREATE_CHILD_TABS);
  ASSERT_NE(tabs, 0u);
  // The tab button of a page is addressed by the complement of its index, so ~1 is the button of
  // page 1. The check below proves that the click turned the page.
  FrameSendMessage(FrameGetChild(tabs, ~1), CTL_BTN_MSG_CLICK, nullptr, nullptr);
  ASSERT_EQ(CtlPageGetCurrentPage(tabs), 1);
  // Lets the new page go through its passes before the picker is looked up and the picture taken.
  Steps(30);
  const uint32_t picker = FrameGetChild(CtlPageGetPageFrame(tabs, 1), PVP_PAGE_CHILD_COLORS);
  ASSERT_NE(picker, 0u);
  EXPECT_TRUE(FrameIsShown(picker));
  ExpectPicture("yv/ui/game/pvpitem/pvp_item_create.png");
  // Destroyed here, while the fake services its procedures call are still installed.
  FrameDestroy(window);
  UiIconShutdown();
}

}  // namespace
