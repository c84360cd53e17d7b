// The item-service windows' tests share this: the inventory tests' rig
// with a recorder of the item client's requests these windows send and a
// table of title tiers standing in for the character client.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/inventory/invdrop_test.h"
#include "yv/ui/game/inventory/invsalvage.h"

inline std::map<uint32_t, uint32_t> *g_invTitleTiers;

inline const InvSalvageServices INV_SALVAGE_TEST_FAKE = {
    .titleTier = [](uint32_t title) { return InvTestLookup(*g_invTitleTiers, title, 0); },
    .salvageCancel = [] { UiPieceWorld::Call("ItemCliSalvageCancel", {}); },
    .salvageMaterials = [] { UiPieceWorld::Call("ItemCliSalvageItem", {}); },
    .salvageUpgrade = [](uint32_t i) { UiPieceWorld::Call("ItemCliSalvageComponent", {i}); },
    .acceptUnclaimed = [](int32_t bag) { UiPieceWorld::Call("ItemCliAcceptAuxBag", {bag}); },
    .upgradeDecline = [] { UiPieceWorld::Call("ItemCliCancelUpgrade", {}); },
    .upgradeAccept = [] { UiPieceWorld::Call("ItemCliConfirmUpgrade", {}); },
    .bagItemCount =
        [](int32_t bag) {
          uint32_t n = 0;
          for (const auto &[id, item] : g_uiPiece->items)
            n += item.bag == (uint32_t)bag;
          return n;
        },
    .nameText =
        [](uint32_t item, uint32_t, const char16_t **name, const char16_t **description) {
          *name = UiPieceWorld::Name(item, 0, 0);
          *description = nullptr;
        },
    .displayName = [](uint32_t item, uint32_t) { return UiPieceWorld::Name(item, 0, 0); },
    .prefGetFlag = UiPieceWorld::PrefGetFlag,
    .prefSetFlag = UiPieceWorld::PrefSetFlag,
};

// Public: the tests' tables of actions reach in from plain functions.
class InvSalvageTest : public InvTest {
public:
  void SetUp() override {
    InvTest::SetUp();
    g_invTitleTiers = &m_tiers;
    m_oldSalvage = InvSalvageSetServices(&INV_SALVAGE_TEST_FAKE);
    m_table.Set(0, 8, u"%str1%");
  }
  void TearDown() override {
    if (m_window && FrameIsValid(m_window))
      FrameDestroy(m_window);
    InvSalvageSetServices(&m_oldSalvage);
    g_invTitleTiers = nullptr;
    InvTest::TearDown();
  }

  // A window as the game view opens it: a dialog with a close box.
  uint32_t Open(FrameProc proc, const void *createArg) {
    m_window = FrameCreate(m_owner, 0x20, 40, proc, (void *)createArg, nullptr);
    if (m_window) {
      FrameAddClass(m_window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
      FrameSetRect(m_window, {100, 100}, {360, 320});
    }
    m_world.calls.clear();
    m_broadcasts.clear();
    return m_window;
  }
  bool Open() const { return m_window && FrameIsValid(m_window); }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_window, code); }
  std::u16string Shown(uint32_t text) {
    for (int i = 0; i < 4; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    TArray<char16_t> decoded;
    if (text)
      CtlTextMlGetText(text, &decoded);
    return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
  }

  // A coded literal that lives as long as the test.
  const char16_t *Literal(const std::u16string &text) {
    return m_literals.emplace_back(TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0u))
        .c_str();
  }

  std::deque<std::u16string> m_literals;
  std::map<uint32_t, uint32_t> m_tiers;
  InvSalvageServices m_oldSalvage = {};
  uint32_t m_window = 0;
};
