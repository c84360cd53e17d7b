// A dialog with a name creator, a district chooser and its selection
// dialog, drawn by the OpenGL device and compared with the picture kept
// beside this file.
#include <gtest/gtest.h>

#include "engine/controls/ctledit.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uictldistrict.h"
#include "yv/ui/controls/uinamecreator.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uidistrict.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// Gives text to the ids listed here. The dialog's title is built from id 30, so changing that
// entry changes the compared picture.
void SetTexts(UiStringTable *table) {
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {
      {30, u"Names and districts"},
      {1165, u"Script of the name:"},
      {1168, u"Latin letters"},
      {1170, u"Hangul"},
      {1171, u"%num1% more letters fit."},
      {1176, u"Letters A to Z, and a space between two words."},
      {1179, u"At most %num1% letters"},
      {1180, u"At most %num1% letters"},
      {1181, u"At least %num1% letters"},
      {1182, u"At least %num1% letters"},
      {1191, u"Two words"},
      {1192, u"Two words"},
      {1197, u"Only letters"},
      {1198, u"Only letters"},
      {68155, u"any"},
      {68157, u"%num1%"},
      {68159, u"%str1% - %str2%"},
      {68160, u"%str1% (%str2%)"},
      {68161, u"America"},
      {68164, u"International"},
      {68165, u"More districts..."},
      {2563, u"English"},
      {3, u"All"},
      {35, u"OK"},
      {24, u"Cancel"},
  };
  for (const auto &t : TEXTS)
    table->Set(0, t.id, t.text);
}

using UiNameRender = UiRenderTest;

// Service replacements and texts are in place before the first frame is created, so the controls
// find them from their first message on.
TEST_F(UiNameRender, NameCreatorAndDistrictChooserRenderOnTheOpenGlDevice) {
  StartArt("uiskingen", "skin");
  UiServices *s = UiServicesEdit();
  // Registered before the skip below, so that an early return puts the services back as well.
  AtEnd(UiResetServices);
  s->dnRequestFile = [](uint32_t, uint32_t) {};
  s->gcGetAccountTerritory = [] { return 1u; };  // two name scripts
  s->gcGetTerritory = [] { return 0u; };
  // Accepts 0 and -2, the values in the second field of the two districts set further down.
  s->territoryIsReachable = [](uint32_t, int32_t t) { return t == 0 || t == -2; };
  s->mapGetType = [](uint32_t) { return 0u; };
  s->eventRegister = [](uint32_t, EventProc) {};
  s->eventUnregister = [](uint32_t, EventProc) {};
  SetTexts(&Texts());
  // The skip comes before DistrictCountsCreate, because its counterpart at the end of the test
  // would not run after an early return.
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  DistrictCountsCreate();
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const FramePoint dlgSize = {620, 420};
  uint32_t dlg = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
  FrameAddClass(dlg, UiCtlDlgProc, UI_DLG_TITLE);
  // Centres the dialog: on a 1024 by 768 screen its corner lies at (202, 174).
  FrameSetRect(dlg, {(screen.x - dlgSize.x) / 2, (screen.y - dlgSize.y) / 2}, dlgSize);
  // A coded text of one character, the word base plus text id 30, closed by a zero.
  const char16_t TITLE[] = {(char16_t)(UI_WORD_VALUE_BASE + 30), 0};
  FrameSetTitle(dlg, TITLE);

  uint32_t type = NAME_CREATOR_CHARACTER;
  uint32_t creator = FrameCreate(dlg, 0, 1, UiNameCreatorProc, &type, nullptr);
  FrameSetRect(creator, {20, 20}, {300, 340});
  // The second script, and a name with a digit in it.
  uint32_t modes = FrameGetChild(creator, NAME_CREATOR_CHILD_MODES);
  // The selection is set and the parent is then notified by hand with the same index, 1, so that
  // the creator reacts as it would to a user's choice.
  CtlDropListSetSelection(modes, 1);
  FrameNotifyParent(modes, CTL_DROPLIST_NOTIFY_SELECT, (void *)1, nullptr);
  uint32_t edit = FrameGetChild(creator, NAME_CREATOR_CHILD_EDIT);
  // The digit goes against the "Only letters" rule. The creator learns of the new text through the
  // notification sent next.
  CtlEditSetText(edit, u"Mira4 Stone");
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);

  uint32_t chooser = FrameCreate(dlg, 0, 2, UiCtlDistrictProc, nullptr, nullptr);
  FrameSetRect(chooser, {340, 310}, {250, 40});
  UiDistrict current = {10, 0, 0, 2};
  FrameSendMessage(chooser, UI_DISTRICT_MSG_SET, &current, nullptr);
  uint32_t dialog = FrameCreate(dlg, 0, 3, UiCtlDistrictDialogProc, nullptr, nullptr);
  UiDistrict preset = {10, -2, 0, 0};
  FrameSendMessage(dialog, UI_DISTRICT_MSG_SET, &preset, nullptr);
  // Only the height of the answer is used; the width stays at the 260 offered.
  FramePoint size = {};
  FrameMeasure(&size, dialog, {260, 200});
  FramePoint at = {};
  // The chooser was placed in dlg's own coordinates, but this dialog takes a point converted from
  // dlg to frame 0.
  FrameConvertPoint(&at, dlg, {340, 150}, 0);
  FrameSetRect(dialog, at, {260, size.y});

  Steps(40);
  ExpectPicture("yv/ui/controls/name_district.png");
  // The frames go before the district counts, the reverse of the order in which they were made.
  FrameDestroy(dlg);
  DistrictCountsDestroy();
}

}  // namespace
