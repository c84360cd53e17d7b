// The friends window with friends online and offline and an ignored
// player, and the rename dialog with a filtered word marked, drawn by the
// OpenGL device and compared with the pictures kept beside this file.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctledit.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "yv/friend/gcnotice_test.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmfriends.h"

namespace {

// Feeds made-up friend notices into the friend list, opens the windows that read it over a plain
// backdrop, and compares what is drawn with stored pictures. Entry turns one row of test data into
// notices, and UseServices sets up the list and registers its cleanup. Both tests keep the same
// order: texts and services first, then the OpenGL device, then the entries, and the windows last.
// BackdropProc gives the pictures a fixed background colour.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The message id is tested before param is read as a draw record, since param has another type
  // for other messages. A draw that leaves bit 0 of dirtyLayers clear adds no rectangle.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// The result notice puts the entry in its category with both names; the status notice follows only
// for a non-zero status. The two notices carry the names in opposite order: character then name in
// the first, name then character in the second.
void Entry(uint32_t category, uint8_t guid, const std::u16string &character,
           const std::u16string &name, uint32_t status) {
  std::vector<uint8_t> id(16, 0);
  // Only the first of the 16 id bytes differs between entries, so each entry in a test needs its
  // own guid.
  id[0] = guid;
  GcNoticeDeliver(FriendListOnNotice, FRIEND_NOTICE_RESULT,
                  GcNoticeData().Word(0).Word(category).Raw(id).Text(character, 20).Text(name, 20));
  if (status)
    GcNoticeDeliver(FriendListOnNotice, FRIEND_NOTICE_STATUS,
                    GcNoticeData().Raw(id).Text(name, 20).Text(character, 20).Word(status));
}

class GmFriendsRender : public UiRenderTest {
protected:
  // An empty friend list whose notices reach the windows at once, and the
  // window's services, until the test ends.
  void UseServices(const GmFriendsServices *services) {
    // Static, because the table stays installed after this method returns, until the cleanup
    // replaces it.
    static const FriendServices quiet = {
        [](uint32_t message, const void *payload) {
          FrameBroadcastMessage(message, (void *)payload, nullptr);
        },
        [](EventProc) {},
        [](EventProc) {},
    };
    FriendClear();
    FriendSetServices(&quiet);
    GmFriendsSetServices(services);
    // The cleanup captures nothing, so it does not depend on locals of the test body.
    AtEnd([] {
      GmFriendsSetServices(nullptr);
      FriendSetServices(nullptr);
      FriendClear();
    });
  }
};

TEST_F(GmFriendsRender, ThreeGroupsOnTheOpenGlDevice) {
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{8, u"%str1%"},          {489, u"%str1% (%str2%)"}, {486, u"Friends online"},
               {487, u"Friends offline"}, {488, u"Ignored"},       {490, u"Status:"},
               {491, u"Away"},            {492, u"Busy"},          {493, u"Offline"},
               {494, u"Online"},          {495, u"(away)"},        {496, u"(busy)"},
               {497, u"Add a friend"},    {498, u"Ignore a player"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  GmFriendsServices svc = {};
  svc.playerName = [] { return u"Mira Fen"; };
  UseServices(&svc);
  // Checked before a frame is made, so a skip leaves only the services behind, and the cleanup
  // registered above takes those back.
  if (!StartGl(true, 360, 420))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  Entry(FRIEND_CATEGORY_FRIEND, 1, u"Ann Lee", u"Annie", 1);
  Entry(FRIEND_CATEGORY_FRIEND, 2, u"Bo Dee", u"Bo Dee", 3);
  Entry(FRIEND_CATEGORY_FRIEND, 3, u"Cy Ode", u"Cy Ode", 0);
  Entry(FRIEND_CATEGORY_IGNORED, 4, u"Rude Boy", u"Rude Boy", 0);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t window = FrameCreate(view, FRAME_STYLE_POPUP, 13, FriendsWindowProc, nullptr, u"Friends");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, 89);
  // The window keeps 20 free on each side: a screen of 360 by 420 gives it 320 by 380.
  FrameSetRect(window, {20, 20}, {screen.x - 40, screen.y - 40});
  Steps(40, true, 20);
  ExpectPicture("yv/ui/game/friends_window.png");
  FrameDestroy(view);
}

TEST_F(GmFriendsRender, RenameDialogMarksTheFilteredWord) {
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{444, u"Cancel"},
               {445, u"Rename"},
               {87531, u"Current name:"},
               {87532, u"New name:"},
               {1275, u"\"%str1%\" holds words the chat filter hides."}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  GmFriendsServices svc = {};
  svc.territory = [] { return 0u; };
  svc.filterText = [](char16_t *text, uint32_t) {
    // Works in place: four characters replace four, so the length and the terminator stay as they
    // were and std::copy need not write one. "Ann Ugly" becomes "Ann ----". The loop ends because
    // the replacement holds no new match.
    std::u16string t = text;
    for (size_t at = t.find(u"Ugly"); at != std::u16string::npos; at = t.find(u"Ugly"))
      t.replace(at, 4, u"----");
    std::copy(t.begin(), t.end(), text);
  };
  UseServices(&svc);
  if (!StartGl(true, 440, 200))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  Entry(FRIEND_CATEGORY_FRIEND, 1, u"Ann Lee", u"Annie", 1);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  // Looked up by the friend name, not the character name "Ann Lee"; the dialog takes the entry as
  // its create parameter.
  const FriendEntry *entry = FriendFindByFriendName(u"Annie");
  ASSERT_TRUE(entry);
  uint32_t dialog = FrameCreate(view, 0, 5, GmFriendsRenameProc, (void *)entry, u"FriendRename");
  ASSERT_TRUE(dialog);
  FrameAddClass(dialog, UiCtlDlgProc, 0);
  uint32_t edit = FrameGetChild(dialog, FRIENDS_RENAME_CHILD_EDIT);
  CtlEditSetText(edit, u"Ann Ugly");
  // The test sends the edit's change notice itself, so that the dialog handles the new text as if
  // it had been typed.
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  Steps(10, true, 20);
  FramePoint size = {};
  // Measured after the text change and some steps, so the size reflects the dialog in its filtered
  // state. The y below leaves 10 beyond its far edge: height 150 on a screen of 200 gives y 40.
  FrameMeasure(&size, dialog, screen);
  FrameSetRect(dialog, {10, screen.y - 10 - size.y}, size);
  Steps(40, true, 20);
  ExpectPicture("yv/ui/game/friends_rename.png");
  FrameDestroy(view);
}

}  // namespace
