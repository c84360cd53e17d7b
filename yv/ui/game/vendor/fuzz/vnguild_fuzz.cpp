// Fuzzing entry of the guild pages: the input opens the tabard designer or
// the faction page and then plays a run of what the guild and character
// clients tell them (any cape record, guild joined, left, rank and faction
// news, statistics), refusals and completions of any kind and code, and
// the player's presses. No input may crash, assert or index past a table.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uipiece.h"
#include "testing/ui/uitext.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/vendor/vnguild.h"

namespace {

// The property context that is current while the rig sets itself up, and the one that was current
// before the rig existed. Frame calls need the first; each input ends by putting the second back.
PropContext *s_props;
PropContext *s_outside;

// The rig's pass can leave another property context current, so it is set again here; without
// that, the next frame call after a step would look up its properties in the wrong place.
void Step(UiRig *rig) {
  rig->Step(16);
  PropContextSet(s_props);
}

// What the scripted clients answer; the input changes it as it goes.
struct Guild {
  // Each input resets these to the defaults, so a run depends on its own bytes and not on the
  // inputs played before it.
  uint32_t guild = 0, rank = 0, leader = 0, faction = 0, points = 0, allegiance = 4, random = 0;
  uint32_t stats[8] = {};
  // Decides whether the guildCape callback returns the words below or null.
  bool hasCape = false;
  std::array<uint32_t, 7> cape = {};
};

struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  UiPieceWorld pieces;
  Guild guild;
  uint32_t parent = 0;
};

// Null until Start has returned from its lambda. The callbacks in GUILD read it unchecked, so no
// vendor page may be opened while the world is still being built.
World *world;

// Answers come from the current Guild record, so an operation changes what the pages see by
// writing there first. The random callback multiplies a counter by an odd constant, wrapping at 32
// bits: it gives 0, then 2654435761, then 1013904226, the same series for every input.
const VnGuildServices GUILD = {
    .guildId = [] { return world->guild.guild; },
    .rank = [] { return world->guild.rank; },
    .guildName = [](uint32_t guild) -> const char16_t * { return guild & 1 ? u"Stone Oath" : nullptr; },
    .guildCape = [](uint32_t) -> const uint32_t * {
      return world->guild.hasCape ? world->guild.cape.data() : nullptr;
    },
    .allianceLeader = [] { return world->guild.leader; },
    .allianceFaction =
        [](uint32_t *faction, uint32_t *points) {
          *faction = world->guild.faction;
          *points = world->guild.points;
        },
    .stat = [](uint32_t stat) { return stat < 8 ? world->guild.stats[stat] : 0u; },
    .allegiance = [] { return world->guild.allegiance; },
    .playerId = [] { return 3u; },
    .playerName = [](uint32_t) -> const char16_t * { return u"Ada Quill"; },
    .playerDisplayName = [](uint32_t) -> const char16_t * { return u"Ada Quill"; },
    .controlledAgent = [] { return 0u; },
    .accountName = []() -> const CharCliAcctNameData * { return nullptr; },
    .summary = [](uint32_t, GcCharacterSummary *) { return false; },
    .registerGuild = [](uint32_t, const char16_t *, const char16_t *) {},
    .buyService = [](uint32_t, uint32_t, uint32_t, const uint32_t *) {},
    .contribute = [](uint32_t, uint32_t, uint32_t) {},
    .buyTabard = [](uint32_t, const CharGuildTabard &) {},
    .setAccountName = [](uint32_t, const char16_t *) {},
    .displayText = [](uint32_t, const char16_t *) {},
    .random = [] { return world->guild.random++ * 2654435761u; },
    .formatGold = [](uint32_t, uint32_t) -> const char16_t * { return u""; },
    .agentDollProc = FrameDefProc,
};

// Builds the world on the first input and returns the same one afterwards, since the rig and the
// parent frame are shared by the whole process.
World *Start() {
  if (world)
    return world;
  world = [] {
    auto *w = new World;
    // Must be read before the rig is made, because making it changes the current context.
    s_outside = PropContextGet();
    w->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_props = PropContextGet();
    }));
    PropContextSet(s_props);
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
    VnGuildSetServices(&GUILD);
    static const GmGoldServices gold = {[] { return g_uiPiece->gold; }, [] { return 0u; },
                                        UiPieceWorld::Quantity, nullptr};
    GmGoldSetServices(&gold);
    w->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(w->parent, {0, 0}, {800, 600});
    // The parent frame is destroyed under the rig's context, then the rig goes, and only then the
    // world, so the texts and pieces outlive the rig that may use them.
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

struct Reader {
  const uint8_t *p;
  size_t n;
  // Past the end of the input it returns 0 and leaves the pointer alone, so a short input still
  // decodes fully.
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() {
    // Lowest byte first: 01 02 00 00 gives 513, and a lone 01 at the end of the input gives 1.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
};

// Sends the parent the click a button would send. A missing or disabled button is passed over, as
// a player could not press it.
void Press(uint32_t page, int32_t code) {
  if (uint32_t button = FrameGetChild(page, code))
    if (FrameIsEnabled(button))
      FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
}

// The designer's picker at a code, or 0 on any other page or mode.
uint32_t Picker(uint32_t page, int32_t code) {
  // The same child code can name some other control on another page, so the frame's class is
  // checked as well as its presence.
  const uint32_t child = FrameGetChild(page, code);
  const bool picker = child && (FrameHasClass(child, VnTabardColorProc) || FrameHasClass(child, VnTabardEmblemProc) ||
                                FrameHasClass(child, VnTabardPatternProc));
  return picker ? child : 0;
}

}  // namespace

// The opening bytes set up the guild, the page kind and the window width, and the rest is read as
// operations. Changing the order or number of reads changes what existing inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  Guild &g = w->guild;
  g = {};
  // Of the ids 0 to 2, only 1 has a name, since guildName answers odd ids.
  g.guild = in.Byte() % 3;
  g.rank = in.Byte() % 7;
  g.hasCape = in.Byte() & 1;
  // The top bit of one byte picks the size of the value that follows: 80 01 02 03 04 gives
  // 0x04030201, while 00 05 gives 5. Small values thus come up often and full words stay possible.
  for (uint32_t &word : g.cape)
    word = in.Byte() & 0x80 ? in.Word() : in.Byte();
  g.faction = in.Byte() % 3;
  g.stats[1] = in.Word();
  g.stats[3] = in.Word();
  w->pieces.gold = in.Word();
  // Kind 6 (faction, with any faction word) or 9 (tabard).
  const bool tabard = in.Byte() & 1;
  // Braced initialisers are evaluated left to right, so the head's word is read before the value's
  // bytes.
  CharCliVendorValues record = {{tabard ? VN_KIND_GUILD_TABARD : VN_KIND_GUILD_ADJUST_FACTION, 5, in.Word(), 1},
                                {in.Byte() & 0x80 ? in.Word() : in.Byte() % 3u, 0, 0}};
  uint32_t window = FrameCreate(w->parent, 0, 72, VendorProc, nullptr, u"Vendor");
  FrameSetRect(window, {10, 10}, {in.Byte() & 1 ? 560.0f : 420.0f, 600});
  FrameSendMessage(window, VN_MSG_ADD_PAGE, &record.head, nullptr);
  // The window is tested each time round because a message may have destroyed it, and the cap of
  // 48 bounds the time one input takes.
  for (int ops = 0; in.n && ops < 48 && FrameIsValid(window); ++ops) {
    // Fetched afresh for each operation, as the one before may have closed the page.
    const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), 0);
    if (!page)
      break;
    // Values 6 and 7 differ: 6 changes a statistic, while 7 alone reaches the default branch.
    switch (in.Byte() % 8) {
      case 0: {
        // A new cape for the guild, then the guild's news.
        g.hasCape = in.Byte() & 1;
        for (uint32_t &word : g.cape)
          word = in.Byte() & 0x80 ? in.Word() : in.Byte();
        g.guild = in.Byte() % 3;
        g.rank = in.Byte() % 7;
        const uint32_t msgs[] = {UI_MSG_GUILD_OWN, UI_MSG_GUILD_CLEARED, UI_MSG_GUILD_RANK, UI_MSG_GUILD_FACTION};
        // The same nine words go with whichever message is picked; those after the first three are
        // zero.
        uint32_t words[9] = {g.rank, g.faction, g.points};
        FrameBroadcastMessage(msgs[in.Byte() % 4], words, nullptr);
        break;
      }
      case 1: {
        uint32_t words[2] = {in.Byte() % 20u, in.Byte()};
        FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_OPEN, words, nullptr);
        break;
      }
      case 2: {
        uint32_t kind = in.Byte() % 20u;
        FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_CLOSE, &kind, nullptr);
        break;
      }
      case 3:
        // Any of the page's buttons: accept, random, zoom, contribute.
        Press(page, (int32_t)(in.Byte() % 10));
        break;
      case 4: {
        // A picker's own controls.
        // The emblem picker's cells come up through the list, which
        // hands on a record, not a number: those are left to case 3.
        const int32_t code = in.Byte() & 1 ? VN_TABARD_CHILD_COLOR : VN_TABARD_CHILD_PATTERN;
        const uint32_t picker = Picker(page, code);
        // The byte for the control is read only when the picker exists, so on the faction page
        // this operation uses fewer bytes.
        const uint32_t child = picker ? FrameGetChild(picker, (int32_t)(in.Byte() % 6)) : 0;
        if (child)
          FrameNotifyParent(child, FRAME_NOTIFY_EX + in.Byte() % 3u, (void *)(uintptr_t)in.Word(), nullptr);
        break;
      }
      case 5: {
        // A cape handed to the pickers as the designer would.
        uint32_t cape[7];
        for (uint32_t &word : cape)
          word = in.Word();
        for (int32_t code : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_EMBLEM, VN_TABARD_CHILD_PATTERN})
          if (uint32_t picker = Picker(page, code))
            FrameSendMessage(picker, VN_PICKER_MSG_READ, cape, nullptr);
        break;
      }
      case 6: {
        // Stays within 0 to 4, inside the eight entries of stats. The new value is stored before
        // the broadcast, so a page that asks for it on hearing the news gets the new one.
        const uint32_t stat = in.Byte() % 5;
        g.stats[stat] = in.Word();
        g.allegiance = in.Byte() % 6;
        FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)&stat, nullptr);
        break;
      }
      default: {
        // Typing in the faction page's name field.
        const uint32_t confirm = FrameGetChild(page, VN_FACTION_CHILD_CONFIRM);
        const uint32_t edit = confirm ? FrameGetChild(confirm, VN_FACTION_CONFIRM_EDIT) : 0;
        if (edit) {
          // One text equals the name playerName returns and the other lacks its last letter, so
          // both a match and a near miss are tried.
          CtlEditSetText(edit, in.Byte() & 1 ? u"Ada Quill" : u"Ada Quil");
          FrameNotifyParent(edit, in.Byte() & 1 ? CTL_EDIT_NOTIFY_CHANGED : CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
        }
        // Runs even when there is no edit field. It is the only step inside the loop, so messages
        // from other operations can pile up between passes.
        Step(w->rig.get());
        break;
      }
    }
  }
  if (FrameIsValid(window))
    FrameDestroy(window);
  // One more pass after the window is gone, still under the rig's context, before the outside one
  // returns.
  Step(w->rig.get());
  PropContextSet(s_outside);
  return 0;
}
