// The service pages' tests: the vendor window's rig plus fakes of what
// the pages ask the item and character clients beyond the merchant pages.
#pragma once

#include <map>
#include <string>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/game/vendor/vendor_test.h"
#include "yv/ui/game/vendor/vnservice.h"

// The defaults describe an item the client knows nothing about: VN_ELEMENTS is one past the last
// element id (0 to 40), and a zero definition means there is none. A test sets just the fields its
// case needs.
struct VnSvcItem {
  uint32_t element = VN_ELEMENTS;
  uint32_t formula = 1498;  // none
  uint32_t arg = 0;
  uint32_t profession = 0;
  uint32_t itemDef = 0;  // 0: none
  uint32_t lootDef = 0;
  uint32_t secondColor = 0;
  uint32_t upgradeTarget = 0;
  bool canCustomize = false;
};

struct VnSvcWorld {
  std::map<uint32_t, VnSvcItem> items;
  std::map<uint32_t, VnFormula> formulas;
  uint32_t skillPoints = 0;
  uint32_t profession = 0;
};
// The fakes are captureless lambdas stored as plain function pointers, so they cannot carry the
// fixture and reach its world through this global instead. It is null outside a running VnSvcTest.
inline VnSvcWorld *g_vnSvc;

// Looks up without inserting, so a query never adds an item to the world. Unknown items share one
// static default record.
inline const VnSvcItem &VnSvcFind(uint32_t item) {
  static const VnSvcItem none;
  auto it = g_vnSvc->items.find(item);
  return it == g_vnSvc->items.end() ? none : it->second;
}

inline const VnServiceServices VN_SVC_TEST_FAKE = {
    .itemElement = [](uint32_t item) { return VnSvcFind(item).element; },
    .elementName = [](uint32_t) -> const char16_t * { return nullptr; },
    .itemFormula = [](uint32_t item) { return VnSvcFind(item).formula; },
    .itemFormulaArg = [](uint32_t item) { return VnSvcFind(item).arg; },
    .formula =
        [](uint32_t formula, VnFormula *out) {
          auto it = g_vnSvc->formulas.find(formula);
          *out = it == g_vnSvc->formulas.end() ? VnFormula{} : it->second;
          // A miss has already overwritten *out with a zeroed VnFormula, so the caller never sees
          // stale components.
          return it != g_vnSvc->formulas.end();
        },
    .stat = [](uint32_t stat) { return stat == 13 ? g_vnSvc->skillPoints : 0u; },
    .itemDef =
        [](uint32_t item, uint32_t *d) {
          *d = VnSvcFind(item).itemDef;
          // Zero doubles as "no definition", so a test makes an item known just by setting a
          // nonzero id.
          return *d != 0;
        },
    .lootDef =
        [](uint32_t item, uint32_t *d) {
          *d = VnSvcFind(item).lootDef;
          return *d != 0;
        },
    .itemProfession = [](uint32_t item) { return VnSvcFind(item).profession; },
    .colorComponents =
        [](uint32_t item, uint32_t *c) {
          // All four slots are written although the returned count is 2, so no slot is left
          // uninitialized. Slot 0 stays zero and slot 1 carries the configured second colour.
          c[0] = c[2] = c[3] = 0;
          c[1] = VnSvcFind(item).secondColor;
          return 2u;
        },
    .upgradeTargetType = [](uint32_t item) { return VnSvcFind(item).upgradeTarget; },
    .canCustomize = [](uint32_t item) { return VnSvcFind(item).canCustomize; },
    .controlledAgent = [] { return 5u; },
    .primaryProfession = [](uint32_t) { return g_vnSvc->profession; },
    .requestQuote =
        [](uint32_t type, bool flag, const CharTransactSide &give, const CharTransactSide &recv) {
          // Both sides are flattened to text, so a test can compare the whole call, and its place
          // among the other recorded calls, as one string.
          g_uiPiece->calls.push_back("CharCliTransactRequestQuote(" + std::to_string(type) + ", " +
                                     std::to_string(flag) + ", " + UiPieceWorld::Side(give) + ", " +
                                     UiPieceWorld::Side(recv) + ")");
        },
    .cancel = [](uint32_t type) { UiPieceWorld::Call("CharCliTransactCancel", {type}); },
};

class VnSvcTest : public VnTest {
protected:
  void SetUp() override {
    VnTest::SetUp();
    // Set before the fakes go in, because they dereference g_vnSvc without a null check.
    g_vnSvc = &m_svc;
    m_oldSvc = VnServiceSetServices(&VN_SVC_TEST_FAKE);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the fakes must be out of the table before the pointer they read
    // becomes null.
    VnServiceSetServices(&m_oldSvc);
    g_vnSvc = nullptr;
    VnTest::TearDown();
  }

  // A material stack of an element in a carried bag, placed quietly.
  void Material(uint32_t id, uint32_t element, uint32_t quantity, uint32_t bag = 0) {
    Item(id, 1, 0x80000, quantity);
    m_world.items[id].data.type = VN_ITEM_TYPE_MATERIAL;
    m_world.items[id].bag = bag;
    // The element lives in the service world under the same id as the item in the vendor world;
    // both records are needed for the item to count as a material of that element.
    m_svc.items[id].element = element;
  }
  // An item of a type in a carried bag.
  void Typed(uint32_t id, uint8_t type, uint32_t flags = 0, uint32_t quantity = 1, uint32_t bag = 0) {
    // Adds nothing to m_svc, so the service fakes answer with defaults for this item until the
    // test fills m_svc.items[id].
    Item(id, 10, flags, quantity);
    m_world.items[id].data.type = type;
    m_world.items[id].bag = bag;
  }
  static void Click(uint32_t button) { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr); }
  static uint32_t ListOf(uint32_t view) {
    return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
  }
  // The words are taken by value so that the handlers get a mutable buffer that lives through the
  // broadcast. Pass as many words as the receiving page reads: the skill unlock page reads the
  // kind from word 0 and, on a failure, the error from word 1.
  static void Result(uint32_t msg, std::vector<uint32_t> words) {
    FrameBroadcastMessage(msg, words.data(), nullptr);
  }

  VnSvcWorld m_svc;
  VnServiceServices m_oldSvc = {};
};
