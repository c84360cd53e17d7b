// The party search with four advertised parties (one asked us, one we
// asked, one with tags in its description, one plain), drawn by the
// OpenGL device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/rtl/prop.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptsearchwin.h"
#include "engine/controls/ctlpage.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Draws the whole search window from made-up data and compares the result with a stored picture.
// The test replaces the map, search and text sources, fills the party client's table by hand, then
// opens the window over a plain backdrop and reports a click on one row. The sources have to be in
// place before the window is created, because creating it already reads them to choose tabs and
// fill lists. What has to be undone is registered with AtEnd as it is set up.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// Clears the whole field first, so a shorter text leaves no remains behind it. A text of chars
// units or more fills the field without an ending null, just as the fixed fields of an entry
// allow.
void Copy(char16_t *to, const char16_t *from, size_t chars) {
  std::fill(to, to + chars, u'\0');
  for (size_t i = 0; from[i] && i < chars; ++i)
    to[i] = from[i];
}

using PtSearchRender = UiRenderTest;

TEST_F(PtSearchRender, FourAdvertisedParties) {
  UiArtGenLoad(&m_files, "partygen", m_scratch.Native("party"));
  StartArt("uiskingen", "skin");
  PtUtilServices util = {};
  util.mapKind = [] { return (uint32_t)PT_MAP_OUTPOST; };
  // A party of up to 8 and 0 for every other word: the type is then not the one that bars parties,
  // no limit equals 1, and the flag against heroes is clear, so the tabs are allowed.
  util.missionWord = [](uint32_t word) { return word == PT_MISSION_WORD_MAX_PARTY ? 8u : 0u; };
  util.isObserver = [] { return false; };
  util.playerId = [] { return 1u; };
  util.territory = [] { return 1u; };
  const PtUtilServices *savedUtil = PtUtilSetServices(&util);
  PtSearchServices search = {};
  search.isLeader = [] { return true; };
  search.district = [] { return (int32_t)1; };
  search.districtLanguage = [] { return 0u; };
  search.prefFlag = [](uint32_t) { return 0u; };
  search.filterText = [](char16_t *) {};
  // One hero and one henchman, so that their tabs are there to see.
  static CharCliHeroPoolEntry hero = {};
  hero.hero = 7;
  hero.level = 20;
  hero.values[0] = 2;
  // The old cursor value decides: the first call finds 0 and returns the hero, the second returns
  // null and ends the enumeration. The henchman below works the same way with agent 40 and 0.
  search.heroEnumPool = [](uint32_t *cursor) -> const CharCliHeroPoolEntry * {
    return (*cursor)++ == 0 ? &hero : nullptr;
  };
  search.henchmanEnum = [](uint32_t *cursor) { return (*cursor)++ == 0 ? 40u : 0u; };
  const PtSearchServices *savedSearch = PtSearchSetServices(&search);
  GmContextCreate();
  AtEnd([=] {
    GmContextDestroy();
    PtUtilSetServices(savedUtil);
    PtSearchSetServices(savedSearch);
  });
  const uint32_t lang = Texts().Language();
  // Text 8 passes its parameter straight through, which is what lets literals such as names and
  // descriptions appear at all.
  Texts().Set(lang, 8, u"%str1%");
  for (auto [id, text] : {std::pair{1219u, u"Accept"}, {1220u, u"Decline"}, {40u, u"Close"},
                          {1210u, u"Request"}, {1209u, u"Remove"}, {1211u, u"Cancel"},
                          {39926u, u"Whisper"}, {77606u, u"Travel"}, {57768u, u"Add"},
                          {57765u, u"Add"}, {53637u, u"Advertise"}, {52135u, u"Your party"},
                          {57316u, u"Description"}, {52140u, u"Parties"}, {52139u, u"Heroes"},
                          {52138u, u"Henchmen"}, {57884u, u"%str1% (%num1%)"},
                          {57782u, u"Group A"}, {57784u, u"Group B"}, {1222u, u"%str2%"},
                          {52271u, u"%num1%/%num2%"}, {52270u, u"here"},
                          {52269u, u"%str1% %num1%"}, {57796u, u"EN"}, {57736u, u"%str1%"},
                          {47766u, u"Leader"}, {47767u, u"Size"}, {47768u, u"Where"},
                          {47769u, u"Description"}})
    Texts().Set(lang, id, text);
  // Without a device there is nothing to compare, so the test is skipped and does not fail.
  if (!StartGl(true, 480, 360))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  auto *context = (PartyCliContext *)PropContextGetSlot(PROP_SLOT_PARTY);
  // Uses a party context that is already there; only one made here is taken down again. The slot
  // is emptied first, so that nothing can find the context while it is being destroyed.
  if (!context) {
    context = (PartyCliContext *)PartyCliContextCreate();
    PropContextSetSlot(PROP_SLOT_PARTY, context);
    AtEnd([context] {
      PropContextSetSlot(PROP_SLOT_PARTY, nullptr);
      PartyCliContextDestroy(context);
    });
  }
  const struct {
    const char16_t *name, *comment;
  } ROWS[] = {{u"Mira Fen", u"Vanquishing, need a monk"},
              {u"Osk Vale", u"<c=#ff0000>red</c> text"},
              {u"Tavi Ren", u"Farming"},
              {u"Tessa Lark", u""}};
  // The table is indexed by search id. Id 0 stands for no party, so slot 0 stays empty and four
  // parties need five slots.
  context->search.entries.SetCount(5);
  context->search.entries[0] = nullptr;
  for (uint32_t i = 1; i <= 4; ++i) {
    // The party client owns its entries and deletes them with the context.
    auto *entry = new PartyCliSearchEntry();
    PartyCliSearchEntry &e = *entry;
    e.searchId = i;
    e.kind = 1;
    e.value16 = 1;
    e.value6 = 2;
    e.value32 = i;
    Copy(e.name, ROWS[i - 1].name, PARTY_SEARCH_NAME_CHARS);
    Copy(e.comment, ROWS[i - 1].comment, PARTY_SEARCH_COMMENT_CHARS);
    context->search.entries[i] = entry;
  }
  // Party 3 asked us; we asked party 2; party 4 sits in another district.
  context->search.requestFrom.SetCount(1);
  // One bit for each search id: party 3 is bit 3 of the first word, and party 2 below is bit 2.
  context->search.requestFrom[0] = 1u << 3;
  context->search.requestTo.SetCount(1);
  context->search.requestTo[0] = 1u << 2;
  // The district service above answers 1, so 3 places this party elsewhere.
  context->search.entries[4]->value16 = 3;

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t window = FrameCreate(view, FRAME_STYLE_POPUP, 89, PtSearchWindowProc, nullptr, nullptr);
  ASSERT_TRUE(window);
  FrameSetRect(window, {20, 20}, {440, screen.y - 40});
  uint32_t parties =
      CtlPageGetPageFrame(FrameGetChild(window, PT_SEARCH_CHILD_LIST), PT_SEARCH_LIST_PARTIES);
  // Stands in for a press on the row of party 3. The notice takes the usual way from list to
  // window, so the picture shows the highlight and that party's buttons.
  FrameNotifyParent(FrameGetChild(parties, 3), PT_SEARCH_ITEM_NOTIFY_SELECT, nullptr, nullptr);
  Steps(60, true, 20);
  ExpectPicture("yv/ui/game/party/party_search.png");
  // The window is a child of the view and goes with it.
  FrameDestroy(view);
}

}  // namespace
