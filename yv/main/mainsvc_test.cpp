// What the client's first step installs: each setter's table, read back
// after start-up, holds the answering module's entries. The wiring test runs
// these for its START rows.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/exetime.h"
#include "base/os/install/infolder_internal.h"
#include "base/os/install/ininstall.h"
#include "base/os/osansi.h"
#include "base/os/osinstance.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimeread.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/event/event.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse_internal.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/map/map.h"
#include "engine/map/mapmodels.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapquery.h"
#include "engine/map/props/props.h"
#include "engine/map/props/props_internal.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/zones/zones_internal.h"
#include "engine/model/mdlpose.h"
#include "engine/model/mdltick_internal.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postprocmanager.h"
#include "engine/sound/sound.h"
#include "net/const/constfilterchat.h"
#include "net/diaglib/diaglib.h"
#include "net/filecli/dnbloat.h"
#include "net/filecli/fcsrv_internal.h"
#include "net/gamelib/gmchar.h"
#include "net/gamelib/gmchattext.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgconn_internal.h"
#include "net/msg/msgcrypt.h"
#include "platform/win/win.h"
#include "platform/win/win_internal.h"
#include "yv/account/cli/acctcli.h"
#include "yv/account/cli/accttmpl.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avanim.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avcomposite.h"
#include "yv/agentview/avflag.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avitem.h"
#include "yv/agentview/avmannequin.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avmusic_internal.h"
#include "yv/agentview/avproj.h"
#include "yv/agentview/avselect.h"
#include "yv/agentview/avshadow.h"
#include "yv/agentview/avsound.h"
#include "yv/agentview/avstreak.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccplayer.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccscore.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"
#include "yv/chat/chat.h"
#include "yv/chat/chatfilter.h"
#include "yv/cinematic/cinescript.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/comm/commcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsbase.h"
#include "yv/composite/cpsservices.h"
#include "yv/composite/view/cpsview.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/download/download.h"
#include "yv/friend/friend.h"
#include "yv/gadget/cli/gadgetcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/item/cli/itfixture_test.h"
#include "yv/main/maincli_internal.h"
#include "yv/main/mainwire.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/net/cli/gcgamecmd_internal.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prconst.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/account/actdlgconciseskilltextoffer.h"
#include "yv/ui/account/actmatrixcard.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/controls/uictldistrict.h"
#include "yv/ui/controls/uidnstat.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/dialog/dlgdev.h"
#include "yv/ui/dialog/dlgoptgeneral.h"
#include "yv/ui/dialog/dlgoptgr.h"
#include "yv/ui/dialog/dlgoptions.h"
#include "yv/ui/dialog/dlgtimeout.h"
#include "yv/ui/game/agenttext/at.h"
#include "yv/ui/game/attributes/attributes.h"
#include "yv/ui/game/autotourn/atnmodel.h"
#include "yv/ui/game/book/book.h"
#include "yv/ui/game/camctl.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/charcreate/charcreatechooser.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatedoll.h"
#include "yv/ui/game/charcreate/charcreatepage.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/uiunlock.h"
#include "yv/ui/game/feat/feat.h"
#include "yv/ui/game/gmagentdialogue.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/gmanim.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmbundle.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmcharstat.h"
#include "yv/ui/game/gmchatlog.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmcine.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmcoreaction.h"
#include "yv/ui/game/gmdmgmon.h"
#include "yv/ui/game/gmdye.h"
#include "yv/ui/game/gmfloater.h"
#include "yv/ui/game/gmfriends.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmhelpguide.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmmatchstatus.h"
#include "yv/ui/game/gmmercroster.h"
#include "yv/ui/game/gmmission.h"
#include "yv/ui/game/gmnotice.h"
#include "yv/ui/game/gmnpcdlg.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmscreenlabel.h"
#include "yv/ui/game/gmshell.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskchoice.h"
#include "yv/ui/game/gmskdeck.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/gmskhelpers.h"
#include "yv/ui/game/gmskmonitor.h"
#include "yv/ui/game/gmsktip.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmstylist.h"
#include "yv/ui/game/gmtarget.h"
#include "yv/ui/game/gmtipitem.h"
#include "yv/ui/game/gmtrade.h"
#include "yv/ui/game/gmupkeep.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/game/gmvote.h"
#include "yv/ui/game/gmwalk.h"
#include "yv/ui/game/gmweaponbar.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/gmxpbar.h"
#include "yv/ui/game/guild/guildinvite.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invsalvage.h"
#include "yv/ui/game/inventory/invstorage.h"
#include "yv/ui/game/inventory/invwin.h"
#include "yv/ui/game/marketplace/marketplace.h"
#include "yv/ui/game/map/mapframe.h"
#include "yv/ui/game/map/maptag.h"
#include "yv/ui/game/map/maptravel.h"
#include "yv/ui/game/map/mapview.h"
#include "yv/ui/game/map/mapwin.h"
#include "yv/ui/game/party/gmherocmd.h"
#include "yv/ui/game/party/ptbattle.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/party/ptformation.h"
#include "yv/ui/game/party/ptframe.h"
#include "yv/ui/game/party/ptminion.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptsearchwin.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/party/ptutil.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/pvpitem/pvpitem.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/vendor/vnguild.h"
#include "yv/ui/game/vendor/vnservice.h"
#include "yv/ui/game/vendor/vnunlock.h"
#include "yv/ui/store/store.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uilang.h"
#include "yv/ui/uipregame.h"
#include "yv/ui/uipreview.h"
#include "yv/ui/uireconnect.h"
#include "yv/ui/uishot.h"
#include "yv/ui/uistate.h"

// In mainwiredef_test.cpp: their headers cannot share this file's.
void CheckAttribHostInstalled();
// The declarations stand outside the unnamed namespace on purpose: the definitions are in another
// file, and a declaration inside it would name a different function that nothing defines. This one
// answers for the LdSetServices row.
void CheckLoadingInstalled();
// One function serves two rows, InstallSetOwnerProc and UiCharModelSetEquipProc. Whatever fails in
// it is therefore reported once under each name.
void CheckOwnerAndEquipInstalled();

namespace {

// Reads an installed table through a setter that returns the previous one.
template <typename T, typename Set>
T Installed(Set set) {
  // T{} is null for a pointer or a function and an empty table for the kinds passed by value. The
  // setter hands back what was installed before, and the next line puts that back. Between the two
  // calls the module runs on whatever its setter makes of null, so nothing else may be using the
  // table meanwhile.
  T current = set(T{});
  set(current);
  // For pointer tables this is the installed address itself and not a copy, which lets a check
  // compare it with a default table's address as well as look at its entries.
  return current;
}

// The same for tables kept by value.
template <typename T, typename Set>
T InstalledCopyOf(Set set) {
  // These setters take a pointer but return the previous table by value, so the copy is complete
  // before the next line installs it again. Passing null first is what makes the setter give up
  // the old table.
  T installed = set(nullptr);
  set(&installed);
  // The setter has just been given the address of this local, which dies here. That is sound only
  // for setters that copy what they are given. One that keeps the pointer has to be read through
  // Installed, or its module would be left pointing at a dead stack frame.
  return installed;
}

}  // namespace

// Each key is a setter's exact name and does double duty: it labels the check, and the last test
// searches the start-up code for it. The compiler does not compare the string with the function,
// so renaming a setter means renaming its key by hand.
const std::map<std::string, std::function<void()>> &MainServiceChecks() {
  // Built on the first call and kept for the rest of the run, so the reference returned below
  // stays valid. Building it only stores the functions. No table is read or disturbed until a
  // caller runs a row.
  static const std::map<std::string, std::function<void()>> checks = {
      {"ActSetServices",
       [] {
         // This table is read through its accessor, without the round trip through the setter, so
         // the check leaves the installed pointer untouched. The login, logout and account entries
         // must be the login client's own functions.
         EXPECT_EQ(ActSvc().gcLogin, GcLogin);
         EXPECT_EQ(ActSvc().gcLogout, GcLogout);
         EXPECT_EQ(ActSvc().keypadDraw, MatrixDrawSystem);
         // The field and the function have different names, so this line is the place that records
         // which call carries the answer: it goes out through GcSendCode.
         EXPECT_EQ(ActSvc().gcSendMatrixCardAnswer, GcSendCode);
         EXPECT_EQ(ActSvc().gcCreateAccount, GcCreateAccount);
         EXPECT_EQ(ActSvc().gcGetAccountType, GcGetAccountType);
         EXPECT_EQ(ActSvc().gameAccountCount, GcGetGameAccountCount);
       }},
      {"CharChooserSetHost",
       [] {
         // The chooser builds its children from frame procedures in its host. The cards come from
         // the card selection module and the buttons and title from the shared controls, so the
         // three lines below cover two sources.
         const CharChooserHost *h = Installed<const CharChooserHost *>(CharChooserSetHost);
         EXPECT_EQ(h->cardsProc, CardSelectProc);
         EXPECT_EQ(h->buttonProc, UiCtlBtnProc);
         EXPECT_EQ(h->titleProc, UiCtlTitleProc);
       }},
      {"CrDollSetServices",
       [] {
         // The doll draws on several modules at once: items, downloads, files, composites and
         // models. One entry from each is compared, so a slot filled from the wrong module shows
         // up here.
         const CrDollServices *s = Installed<const CrDollServices *>(CrDollSetServices);
         EXPECT_EQ(s->itemKnown, ItemCliValidate);
         EXPECT_EQ(s->requestFiles, DnRequestFiles);
         EXPECT_EQ(s->readComplete, FileIsReadComplete);
         // The doll's request to update composites is answered by CompositeUpdatePending. Together
         // with the file and download entries above, it is how the doll gets on with a look whose
         // files have arrived.
         EXPECT_EQ(s->updateComposites, CompositeUpdatePending);
         EXPECT_EQ(s->modelTick, ModelTick);
       }},
      {"CharCreateWinSetHost",
       [] {
         // The pages sit in an array indexed by the child's number. Chapter, name, doll and item
         // colour are looked up by their constants, so an entry shifted by one place fails here
         // although each entry has the same type.
         const CharCreateWinHost *h = Installed<const CharCreateWinHost *>(CharCreateWinSetHost);
         EXPECT_EQ(h->pages[CHAR_CREATE_CHILD_CHAPTER], CrChapterProc);
         EXPECT_EQ(h->pages[CHAR_CREATE_CHILD_NAME], CrNameProc);
         EXPECT_EQ(h->pages[CHAR_CREATE_CHILD_DOLL], CrAppearanceDollProc);
         EXPECT_EQ(h->pages[CHAR_CREATE_CHILD_ITEM_COLOR], CrItemColorProc);
         EXPECT_EQ(h->buttonProc, UiCtlBtnProc);
         // The file has no function name to compare this entry with, so it is checked for presence
         // only. The comparison yields a plain bool, and a null entry fails as false against true.
         EXPECT_EQ(h->sendCreate != nullptr, true);
       }},
      {"CharCreateSetServices",
       [] {
         // The request leaves through the character client, while equipment colours and slots come
         // from the item client. The clock and the random numbers are entries too, which lets a
         // test of the screens supply fixed values.
         const CharCreateServices *s = Installed<const CharCreateServices *>(CharCreateSetServices);
         EXPECT_EQ(s->charCreateRequest, CharCliCharCreateRequest);
         EXPECT_EQ(s->setEquipColor, ItemCliSetEquipColor);
         EXPECT_EQ(s->equippedSlot, ItemCliGetEquippedSlot);
         EXPECT_EQ(s->timeGetMs, TimeGetMs);
         EXPECT_EQ(s->random, RandomUnsigned);
       }},
      {"AgentSetSendProc", [] { EXPECT_EQ(Installed<AgentSendProc>(AgentSetSendProc), MsgConnSend); }},
      {"AtnSetServices",
       [] {
         // The tournament entries are all the mission client's. Count, next and get belong
         // together, since a list is walked with them, so they must not come from different
         // sources.
         const AtnServices *s = Installed<const AtnServices *>(AtnSetServices);
         EXPECT_EQ(s->getTournament, MissionCliGetTournament);
         EXPECT_EQ(s->nextTournament, MissionCliNextTournament);
         EXPECT_EQ(s->tournamentCount, MissionCliGetTournamentCount);
         EXPECT_EQ(s->getParty, MissionCliGetTournamentParty);
         EXPECT_EQ(s->partyCount, MissionCliGetTournamentPartyCount);
         // The instance a player is registered for is answered by MissionCliGetTournamentType. The
         // names differ, so follow this line and not the field's name when tracing the value.
         EXPECT_EQ(s->registeredInstance, MissionCliGetTournamentType);
         EXPECT_EQ(s->requestParties, MissionCliRequestTournamentParties);
       }},
      {"AtSetServices",
       [] {
         // The three entries come from three modules: the agent views say whether an agent is
         // valid, the character client which one is the player's, and the chat filter cleans the
         // text.
         const AtServices *s = Installed<const AtServices *>(AtSetServices);
         EXPECT_EQ(s->agentValid, AvValidate);
         EXPECT_EQ(s->playerAgent, CharCliPlayerGetAgent);
         EXPECT_EQ(s->filterText, ChatFilterText);
       }},
      {"AvAnimSetModelApi",
       [] {
         // One entry stands for the table here: the file name has to come from the model module
         // itself. A null table would stop the run at this line, since the pointer is followed
         // without a check.
         EXPECT_EQ(Installed<const AvAnimModelApi *>(AvAnimSetModelApi)->getFileName, ModelGetFileName);
       }},
      // The flag models are the composites' archive files from the first
      // flag model on.
      {"AvFlagSetServices",
       [] {
         // This table is checked by calling it. Its entry turns a flag number into a file name, so
         // the result is compared with the one the composites give for the same model.
         const AvFlagServices *flags = Installed<const AvFlagServices *>(AvFlagSetServices);
         const char16_t *file = flags->modelFile(0);
         // Flag 0 must be the file at AV_FLAG_MODEL_FIRST, so flag n is expected at that constant
         // plus n. Moving the flag models in the archive means moving the constant with them.
         const char16_t *expected = AvComposite().archiveFileName(AV_FLAG_MODEL_FIRST);
         // The two null checks have to stop the row, hence ASSERT: building a string from a null
         // pointer in the comparison below is undefined.
         ASSERT_NE(file, nullptr);
         ASSERT_NE(expected, nullptr);
         // Both names are turned into strings first. Comparing the pointers would ask whether the
         // two share one buffer, and equal text in two places would fail.
         EXPECT_EQ(std::u16string(file), std::u16string(expected));
         // Flag numbers run from 0 to AV_FLAGS - 1, so AV_FLAGS is the first one out of range. It
         // has to give null and not the archive's next file, which would be some other model.
         EXPECT_EQ(flags->modelFile(AV_FLAGS), nullptr);
       }},
      {"AvMannequinSetServices",
       [] {
         EXPECT_EQ(Installed<const AvMannequinServices *>(AvMannequinSetServices)->setItem,
                   CompositeSetPlayerItem);
       }},
      {"AvSelectSetServices",
       [] {
         // Selection marks are drawn with the map's overlays, so creating one and setting its
         // parameters must both reach the map module. An overlay made by one module could not be
         // adjusted by another.
         const AvSelectServices *s = Installed<const AvSelectServices *>(AvSelectSetServices);
         EXPECT_EQ(s->overlayCreate, MapOverlayCreate);
         EXPECT_EQ(s->overlaySetParams, MapOverlaySetParams);
       }},
      {"AvSetMapApi",
       [] {
         const AvMapApi *api = Installed<const AvMapApi *>(AvSetMapApi);
         uint32_t flags = 0, type = 0;
         // Mission 1 serves as the sample. The call must succeed before its results mean anything,
         // so a false return ends the row here and the zeros set above are not compared.
         ASSERT_TRUE(api->missionRecord(1, &flags, &type));
         EXPECT_EQ(flags, ConstMissionGetClientData(1)->words[0]);
         // The type is the fourth word of the mission's client data, the same word the character
         // summary tests for a guild hall. The flags above are the first word, so exchanged
         // outputs are caught wherever the two words differ.
         EXPECT_EQ(type, ConstMissionGetClientData(1)->words[3]);
       }},
      {"AvSetModelApi",
       [] {
         // Three entries stand for the longer table, each compared with the model module's
         // function by address. No model is loaded or touched by the check.
         const AvModelApi *api = Installed<const AvModelApi *>(AvSetModelApi);
         EXPECT_EQ(api->preload, ModelPreload);
         EXPECT_EQ(api->setScale, ModelSetScale);
         EXPECT_EQ(api->findSequence, ModelFindSequence);
       }},
      {"AvSetServices",
       [] {
         const AvServices *s = Installed<const AvServices *>(AvSetServices);
         // The address is compared first: the views keep the pointer they were given, so it must
         // be the default table itself. The next two lines then look at the contents, which equal
         // addresses say nothing about.
         EXPECT_EQ(s, &AvDefaultServices());
         EXPECT_EQ(s->agentGetFacing, AgentGetFacing);
         EXPECT_EQ(s->mapQueryTerrainIntersect, MapQueryTerrainIntersect);
       }},
      {"AvSetSoundApi",
       [] {
         const AvSoundApi *api = Installed<const AvSoundApi *>(AvSetSoundApi);
         EXPECT_EQ(api->setParam, SndSetParam);
         EXPECT_EQ(api->setMusic, SndSetMusic);
         // The sound entries above are the sound module's own, but the music views come from a
         // function of the agent views. This slot is the one to replace when a test wants to
         // decide which views exist.
         EXPECT_EQ(api->musicViews, AvMusicViewsFromManager);
       }},
      // The streak classes are the constant table's rows.
      {"AvSetStreakClassProc",
       [] {
         // The row starts zeroed and is filled by the call for class 1. If the call fails the row
         // ends there, so the comparisons below are not made against zeros.
         AvStreakClass row = {};
         ASSERT_TRUE(Installed<AvStreakClassProc>(AvSetStreakClassProc)(1, &row));
         EXPECT_EQ(row.fileId, ConstStreakGetClass(1)->fileId);
         // The segment count is copied from the constant's field named flags. Anyone changing
         // either structure has to keep this pair together, since nothing in the names connects
         // them.
         EXPECT_EQ(row.segmentCount, ConstStreakGetClass(1)->flags);
       }},
      {"AvSetTerrainLineProc",
       [] { EXPECT_EQ(Installed<AvTerrainLineProc>(AvSetTerrainLineProc), MapQueryTerrainLine); }},
      {"AvShadowSetServices",
       [] {
         // Textures are closed with HandleCloseSafe here, while the store's file table further
         // down uses HandleClose. The checks fix the choice for each table, so the two should not
         // be merged without looking at their callers.
         EXPECT_EQ(Installed<const AvShadowServices *>(AvShadowSetServices)->textureClose,
                   HandleCloseSafe);
       }},
      {"CamCtlSetHost",
       [] {
         // Position and validity must both come from the agent views, because the camera asks
         // about the same agent number in both calls.
         const CamCtlHost *host = Installed<const CamCtlHost *>(CamCtlSetHost);
         EXPECT_EQ(host->validate, AvValidate);
         EXPECT_EQ(host->getPosition, AvGetPosition);
       }},
      {"CamRigSetHost",
       [] {
         // The rig's bounds and its terrain line both come from the map, so they describe the same
         // loaded map.
         const CamRigHost *host = Installed<const CamRigHost *>(CamRigSetHost);
         EXPECT_EQ(host->getRect, MapGetRect);
         EXPECT_EQ(host->terrainLine, MapQueryTerrainLine);
       }},
      {"CharCliAttribSetHost", CheckAttribHostInstalled},
      {"CharCliBuffSetHost",
       [] {
         // The character client's parts each have a host of their own, and the broadcast entry
         // recurs in several of them. It has to be checked host by host, since replacing it in one
         // leaves the others alone.
         const CharCliBuffHost *host = Installed<const CharCliBuffHost *>(CharCliBuffSetHost);
         EXPECT_EQ(host->broadcast, CharCliBroadcast);
         // Buffs are timed with ExeTimeGetMs, not with the TimeGetMs that the character creation
         // screens use. Times from the two clocks should not be subtracted from each other.
         EXPECT_EQ(host->now, ExeTimeGetMs);
       }},
      {"CharCliChalSetHost",
       [] {
         EXPECT_EQ(Installed<const CharCliChalHost *>(CharCliChalSetHost)->broadcast,
                   CharCliBroadcast);
       }},
      {"CharCliChatSetHost",
       [] {
         // The chat's host needs two entries: the broadcast that tells the UI and the call that
         // turns a character toward another. Both are the character client's own functions.
         const CharCliChatHost *host = Installed<const CharCliChatHost *>(CharCliChatSetHost);
         EXPECT_EQ(host->broadcast, CharCliBroadcast);
         EXPECT_EQ(host->turnToward, CharCliCharacterTurnToward);
       }},
      {"CharCliPetSetHost",
       [] {
         // The pet's host is read through its getter, so the pointer is left alone. Its entries go
         // to two modules: the engine says whether an agent exists, and the views are told which
         // one is controlled.
         EXPECT_EQ(CharCliPetHostGet()->agentExists, AgentExists);
         EXPECT_EQ(CharCliPetHostGet()->setControlledAgent, AvSetControlledAgent);
       }},
      {"CharCliPlayerSetHost",
       [] {
         const CharCliPlayerHost *host = Installed<const CharCliPlayerHost *>(CharCliPlayerSetHost);
         EXPECT_EQ(host->setProfessions, AvCharSetProfessions);
         // The kind of map comes from the character client's own CharCliGetMapKind in this host
         // and in the skills' host. Most UI tables below ask the mission client instead.
         EXPECT_EQ(host->mapKind, CharCliGetMapKind);
       }},
      // The server's messages reach the character client's receivers: a
      // challenge removed is told to the UI.
      {"CharCliSetRecvProc",
       [] {
         // Static, because a lambda without captures is needed where a plain function pointer is
         // expected, and such a lambda can reach static data only. It outlives the row, so the
         // next line empties it in case the row runs twice.
         static std::vector<uint32_t> s_told;
         s_told.clear();
         // Only the first entry, the broadcast, is filled in, and it records the message number it
         // is told. That is enough for the one message sent below.
         const CharCliChalHost heard = {[](uint32_t message, const void *) { s_told.push_back(message); }};
         const CharCliChalHost *before = CharCliChalSetHost(&heard);
         uint32_t words[] = {8};
         // Message 82 carries one word, here 8, and no second block of data. Handing it to the
         // installed receiver follows the whole path: the receiver picks the handler for 82, the
         // handler removes the challenge and tells the host, and the host notes the number.
         const CharRecvCall call = {82, "", 1, words, 0, nullptr};
         CharRecvProc receivers = Installed<CharRecvProc>(CharCliSetRecvProc);
         ASSERT_NE(receivers, nullptr);
         receivers(&call);
         // The real host goes back before anything is compared, so a failed comparison below
         // cannot leave the recording host in place for the rows that follow.
         CharCliChalSetHost(before);
         // The whole list is compared and not just its last entry: a message told twice, or
         // another one told besides it, fails as well as none at all.
         EXPECT_EQ(s_told, std::vector<uint32_t>{UI_MSG_CHAR_CHALLENGE_REMOVED});
       }},
      {"CharCliScoreSetHost",
       [] {
         EXPECT_EQ(Installed<const CharCliScoreHost *>(CharCliScoreSetHost)->broadcast,
                   CharCliBroadcast);
       }},
      {"CharCliSetSendProc", [] { EXPECT_EQ(Installed<CharMsgSendProc>(CharCliSetSendProc), GcGameSend); }},
      // Server commands on agents reach the agent views (the character
      // client's own translation, which needs live agents to be seen).
      {"CharCliSetViewProc",
       [] { EXPECT_NE(Installed<CharCliViewProc>(CharCliSetViewProc), nullptr); }},
      {"CharCliSkillSetHost",
       [] {
         const CharCliSkillHost *host = Installed<const CharCliSkillHost *>(CharCliSkillSetHost);
         // Running something after an agent's sequences is left to the agent views, which play
         // them. The character client would not know when they end.
         EXPECT_EQ(host->runAfterSequences, AvRunAfterSequences);
         EXPECT_EQ(host->mapKind, CharCliGetMapKind);
       }},
      {"CharCliVendorSetHost",
       [] {
         EXPECT_EQ(Installed<const CharCliVendorHost *>(CharCliVendorSetHost)->broadcast,
                   CharCliBroadcast);
       }},
      {"ChatFilterSetServices",
       [] {
         // The user's data path and the built-in filter are separate entries, so a test can point
         // the filter at another folder and keep the built-in words, or the reverse.
         const ChatFilterServices *s = Installed<const ChatFilterServices *>(ChatFilterSetServices);
         EXPECT_EQ(s->userDataPath, InstallGetUserDataPath);
         EXPECT_EQ(s->builtin, ChatFilterApply);
       }},
      {"CommCliSetServices",
       [] {
         // The chat client sends fields through GcGameSendFields, as the party, guild, trade and
         // cinematic clients do. The character client's slot holds GcGameSend instead, a different
         // function type.
         const CommCliServices *s = Installed<const CommCliServices *>(CommCliSetServices);
         EXPECT_EQ(s->send, GcGameSendFields);
         EXPECT_EQ(s->playerDisplayName, CharCliPlayerGetDisplayName);
       }},
      {"CtlEditSetImeWindowProcs",
       [] {
         // Both start as null so that a getter which failed to write one of them would be noticed.
         // The getter leaves the installed pair alone, which a setter taking two functions could
         // not do through the helper above.
         FrameProc candidate = nullptr, reading = nullptr;
         CtlEditGetImeWindowProcs(&candidate, &reading);
         EXPECT_EQ(candidate, CtlImeCandProc);
         EXPECT_EQ(reading, CtlImeReadingProc);
       }},
      {"DiagSetExecProc", [] { EXPECT_EQ(Installed<DiagExecProc>(DiagSetExecProc), DiagExec); }},
      {"DlgOptGrSetServices",
       [] {
         const DlgOptGrServices s = InstalledCopyOf<DlgOptGrServices>(DlgOptGrSetServices);
         // Each preference has a function to read it and one to write it, and both are compared.
         // With only one of them wired, the options page would show one value and change another.
         EXPECT_EQ(s.mapGetPref, MapGetPref);
         EXPECT_EQ(s.mapSetPref, MapSetPref);
         EXPECT_EQ(s.avGetShadowPref, AvGetShadowPref);
         EXPECT_EQ(s.avSetShadowPref, AvSetShadowPref);
         EXPECT_EQ(s.postProcIsEnabled, PostProcIsEnabled);
         // Start and stop are the post-processing module's own init and shutdown, so switching the
         // option runs the full set-up and tear-down and does not merely hide the effect.
         EXPECT_EQ(s.postProcStart, PostProcInit);
         EXPECT_EQ(s.postProcStop, PostProcShutdown);
         EXPECT_EQ(s.setFrameRateCap, UiSetFrameRateCap);
         EXPECT_EQ(s.quit, EventQuit);
       }},
      {"FcSrvSetSendProc", [] { EXPECT_EQ(Installed<FcSrvSendProc>(FcSrvSetSendProc), IoSocketSend); }},
      {"FrameMouseSetCursorProcs",
       [] {
         // The cursor table is read through its getter. Its entries are the frame module's own,
         // among them the end of a drag, which destroys the drag frame.
         const FrameMouseCursorProcs *procs = FrameMouseGetCursorProcs();
         EXPECT_EQ(procs->setSystem, FrameSelectSysCursor);
         EXPECT_EQ(procs->endDrag, FrameDestroyDragFrame);
         EXPECT_EQ(procs->show, FrameShowCursor);
       }},
      {"GcGameSetServices",
       [] {
         // The performance counter stands for the whole table. It is the graphics module's
         // function, which the game connection reaches through this slot alone.
         EXPECT_EQ(Installed<const GcGameServices *>(GcGameSetServices)->perfCounter, GrPerfGetCounter);
       }},
      // The party entries answer from the player's own party: none here.
      {"GmApiSetServices",
       [] {
         // The table is kept by value, so the row works on its own copy. The comparisons and calls
         // below cannot change what is installed.
         const GmApiServices s = InstalledCopyOf<GmApiServices>(GmApiSetServices);
         EXPECT_EQ(s.isObserving, MissionCliIsObserver);
         EXPECT_EQ(s.playerGetNameRaw, CharCliPlayerGetNameRaw);
         // The two party lookups are called and not compared. With no party in the test, player 1
         // and hero 1 must both be answered with false, which also shows that the lookups bear an
         // absent party.
         EXPECT_FALSE(s.partyFindPlayer(1));
         EXPECT_FALSE(s.partyFindHero(1));
       }},
      {"GmCamSetHost",
       [] {
         // The camera fades agents through the views and asks the mission client which mission it
         // is in, so its host joins two modules that do not otherwise meet here.
         const GmCamHost *host = Installed<const GmCamHost *>(GmCamSetHost);
         EXPECT_EQ(host->setAlpha, AvSetMaxOpacity);
         EXPECT_EQ(host->getMissionId, MissionCliGetMissionId);
       }},
      {"GmChatLogSetServices",
       [] {
         const GmChatLogServices *s = Installed<const GmChatLogServices *>(GmChatLogSetServices);
         // The log takes its colours from the chat window's functions, so the lines in the log and
         // in the window agree. The alternative colour is the emphasis colour.
         EXPECT_EQ(s->commTextColor, GmChatGetCommColor);
         EXPECT_EQ(s->commAltColor, GmChatGetCommEmphasisColor);
         EXPECT_EQ(s->prefGetFlag, PrefGetFlag);
         EXPECT_EQ(s->filterText, ChatFilterText);
         EXPECT_EQ(s->templateCodeType, AccountCliTemplateGetCodeType);
         // The log's lines are enumerated from the chat module, which holds them. The window keeps
         // no second list that could fall behind.
         EXPECT_EQ(s->logEnum, ChatLogEnum);
         EXPECT_EQ(s->setTarget, AvSetTarget);
       }},
      {"GmChatSetServices",
       [] {
         const GmChatServices *s = Installed<const GmChatServices *>(GmChatSetServices);
         EXPECT_EQ(s->isObserver, MissionCliIsObserver);
         EXPECT_EQ(s->isChatLimitedMap, MissionCliIsChatLimitedMap);
         // The territory comes from the login client while the map questions above go to the
         // mission client, so the two can change at different moments.
         EXPECT_EQ(s->territory, GcGetTerritory);
         EXPECT_EQ(s->textValidate, GmChatTextValidate);
         EXPECT_EQ(s->manualTarget, AvGetManualTarget);
         EXPECT_EQ(s->sendText, CommCliSendText);
         EXPECT_EQ(s->displayText, CommCliDisplayCodedText);
         // Chat opens links with UiOpenUrlA, and the character dialog below uses UiOpenUrl. Each
         // table is checked for its own variant, so the text handed over has to be of the kind
         // that variant takes.
         EXPECT_EQ(s->openUrl, UiOpenUrlA);
         EXPECT_EQ(s->logDump, ChatLogDump);
       }},
      {"GmCinematicSetServices",
       [] {
         const GmCinematicServices *s = Installed<const GmCinematicServices *>(GmCinematicSetServices);
         // Skipping a cinematic is a request to the cinematic client, and the privilege question
         // goes to the mission client. The two are separate entries, so a test can vary the
         // privilege without a connection.
         EXPECT_EQ(s->privileged, MissionCliIsPrivileged);
         EXPECT_EQ(s->requestSkip, CinematicCliRequestSkip);
       }},
      {"GmMatchSetServices",
       [] {
         const GmMatchServices *s = Installed<const GmMatchServices *>(GmMatchSetServices);
         // The kind of map is MissionCliGetMap's answer. The character summary compares that same
         // answer with MISSION_MAP_GAME, so it is a kind to be tested against constants and not a
         // map's number.
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->missionType, MissionCliGetMissionType);
         EXPECT_EQ(s->enumTeams, MissionCliEnumTeams);
         EXPECT_EQ(s->findTeam, MissionCliFindTeam);
         EXPECT_EQ(s->teamRank, MissionCliGetTeamRank);
         EXPECT_EQ(s->teamRating, MissionCliGetTeamRating);
       }},
      {"GmVoteSetServices",
       [] {
         const GmVoteServices *s = Installed<const GmVoteServices *>(GmVoteSetServices);
         EXPECT_EQ(s->vote, CharCliVote);
       }},
      {"GmCharStatSetServices",
       [] {
         const GmCharStatServices *s = Installed<const GmCharStatServices *>(GmCharStatSetServices);
         EXPECT_EQ(s->attrib, CharCliAttribGet);
         EXPECT_EQ(s->pointsAvail, CharCliAttribGetPointsAvail);
         EXPECT_EQ(s->stat, CharCliGetStat);
         // This field holds MissionCliGetMap, the function other tables name mapKind. The map's
         // number comes from other mission calls, such as MissionCliGetMissionId, so the value
         // must not be used to look up mission data.
         EXPECT_EQ(s->mapId, MissionCliGetMap);
         EXPECT_EQ(s->maplessEntry, MissionCliIsMaplessEntry);
       }},
      {"GmEffectSetServices",
       [] {
         const GmEffectServices *s = Installed<const GmEffectServices *>(GmEffectSetServices);
         // Effects are listed from both ends: those on a target and those from a source. The two
         // functions fill slots of like shape, and exchanged they would show a character's own
         // upkeep as effects on it.
         EXPECT_EQ(s->buffEnumTarget, CharCliBuffEnumTarget);
         EXPECT_EQ(s->buffEnumSource, CharCliBuffEnumSource);
         EXPECT_EQ(s->counterValue, CharCliEffectFindAgent);
         EXPECT_EQ(s->morale, CharCliMoraleGet);
         EXPECT_EQ(s->missionId, MissionCliGetMissionId);
         EXPECT_EQ(s->missionStateAlt, CharCliGetMissionStateAlt);
         EXPECT_EQ(s->agentValid, AvValidate);
         EXPECT_EQ(s->setTarget, AvSetTarget);
         // Cancelling an effect, dropping one and dropping one on an agent are three different
         // calls of the character client. The three lines keep them apart, because the effect
         // icons send whichever is in the slot.
         EXPECT_EQ(s->dropOnAgent, CharCliEffectDropOnAgent);
         EXPECT_EQ(s->cancel, CharCliEffectCancel);
         EXPECT_EQ(s->drop, CharCliEffectDrop);
         EXPECT_EQ(s->addRecentSkill, HelpGuideAddRecentSkill);
         // These last two entries are frame procedures of the UI and not client calls. Replacing
         // them changes what is drawn, while those above decide what is known.
         EXPECT_EQ(s->floaterProc, GmEffectFloaterProc);
         EXPECT_EQ(s->upkeepTipProc, GmUpkeepInfoProc);
       }},
      {"GmDmgMonitorSetServices",
       [] {
         const GmDmgMonitorServices *s =
             Installed<const GmDmgMonitorServices *>(GmDmgMonitorSetServices);
         EXPECT_EQ(s->isObserver, MissionCliIsObserver);
         // Whether the player is dead is decided by a function of the monitor itself, not by a
         // client call as in the line above.
         EXPECT_EQ(s->playerDead, GmDmgMonitorPlayerDead);
         // The same function records a recent skill for the effects, this monitor and the skill
         // monitor, so the three feed one list in the help guide.
         EXPECT_EQ(s->addRecentSkill, HelpGuideAddRecentSkill);
       }},
      {"GmTextPopupSetServices",
       [] {
         const GmTextPopupServices *s =
             Installed<const GmTextPopupServices *>(GmTextPopupSetServices);
         // The floating text takes its lines from CharCliAnimEnum, so what it shows is what the
         // character client has queued. The sound is the popup module's own function, which other
         // tables reuse.
         EXPECT_EQ(s->lineEnum, CharCliAnimEnum);
         EXPECT_EQ(s->playSound, GmTextPopupPlaySound);
       }},
      {"GmNoticeSetServices",
       [] {
         const GmNoticeServices *s = Installed<const GmNoticeServices *>(GmNoticeSetServices);
         // A notice about a skill needs the agent under control and that agent's skill bar slot.
         // Both come from the character client, so the slot always belongs to the agent just asked
         // for.
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s->skillBarSlot, CharCliSkillBarGetSlot);
         EXPECT_EQ(s->displayText, CommCliDisplayCodedText);
       }},
      {"GmMissionSetServices",
       [] {
         const GmMissionServices *s = Installed<const GmMissionServices *>(GmMissionSetServices);
         EXPECT_EQ(s->missionId, MissionCliGetMissionId);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->missionType, MissionCliGetMissionType);
         EXPECT_EQ(s->countdown, MissionCliGetCountdown);
         EXPECT_EQ(s->progressBar, MissionCliGetProgressBar);
         // No function is named for this entry, so only its presence is checked. The entries
         // around it are plain client functions and can be compared by address.
         EXPECT_NE(s->hasOwnParty, nullptr);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->isPartyActive, PartyCliIsPartyActive);
         EXPECT_EQ(s->partyPlayer, PartyCliGetPlayer);
         EXPECT_EQ(s->playerName, CharCliPlayerGetDisplayName);
         EXPECT_EQ(s->requestStart, PartyCliCancelEntry);
       }},
      {"GmXpBarSetServices",
       [] {
         const GmXpBarServices *s = Installed<const GmXpBarServices *>(GmXpBarSetServices);
         // The experience bar shows a number between two bounds, and both the number and the
         // bounds come from the character client. Taking them from different sources could put the
         // number outside its bar.
         EXPECT_EQ(s->stat, CharCliGetStat);
         EXPECT_EQ(s->bounds, CharCliExperienceGetSkillBounds);
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s->agentValid, AvValidate);
         EXPECT_EQ(s->setTarget, AvSetTarget);
         // The key that calls a target is asked of the chat module here and in the weapon bar,
         // skill bar, core action and agent status tables. Changing how that key is read is done
         // once, in that one function.
         EXPECT_EQ(s->callTargetKeyDown, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s->callTarget, CharCliCallTarget);
       }},
      {"GmSkMonitorSetServices",
       [] {
         const GmSkMonitorServices *s = Installed<const GmSkMonitorServices *>(GmSkMonitorSetServices);
         // The target chosen by hand and the present target are two questions with two functions.
         // The monitor holds both, and with them exchanged it would still run but follow the wrong
         // agent.
         EXPECT_EQ(s->manualTarget, AvGetManualTarget);
         EXPECT_EQ(s->target, AvGetTarget);
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s->skillMonitorRequest, CharCliSkillMonitorRequest);
         EXPECT_EQ(s->addRecentSkill, HelpGuideAddRecentSkill);
       }},
      {"GmWeaponBarSetServices",
       [] {
         const GmWeaponBarServices *s =
             Installed<const GmWeaponBarServices *>(GmWeaponBarSetServices);
         // The inventory question comes first because the other item entries mean little without
         // one. The set is read from the item client but changed through the character client, so
         // a selection shows only once the item client has it.
         EXPECT_EQ(s->hasInventory, ItemCliHasInventory);
         EXPECT_EQ(s->activeSet, ItemCliGetActiveWeaponSet);
         EXPECT_EQ(s->select, CharCliWeaponSetSelect);
         EXPECT_EQ(s->dropBundle, CharCliDropBundle);
         EXPECT_EQ(s->callTargetKeyDown, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s->equipSlotMask, ItemCliGetEquipSlotMask);
       }},
      {"GmBundleSetServices",
       [] {
         const GmBundleServices *s = Installed<const GmBundleServices *>(GmBundleSetServices);
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         // Reading the bundle and dropping it both use the character client. The drop is the same
         // function that the weapon bar and the commander use.
         EXPECT_EQ(s->agentBundle, CharCliAgentGetBundle);
         EXPECT_EQ(s->dropBundle, CharCliDropBundle);
       }},
      {"BookSetServices",
       [] {
         const BookServices *s = Installed<const BookServices *>(BookSetServices);
         // The kept pointer must be the default table itself. That alone would hold for a table
         // with wrong entries, so the lines below compare the page functions one by one.
         EXPECT_EQ(s, BookDefaultServices());
         EXPECT_EQ(s->itemPageMask, ItemCliGetBookPageMask);
         // A page is put in with ItemCliAddBookPage and taken out with ItemCliRemoveBookPage. The
         // two do opposite things to the same book, so exchanged slots would lose pages.
         EXPECT_EQ(s->insertPage, ItemCliAddBookPage);
         EXPECT_EQ(s->removePage, ItemCliRemoveBookPage);
         EXPECT_EQ(s->bookAction, ItemCliSendBookItem);
         EXPECT_EQ(s->prefFlag, PrefGetFlag);
       }},
      {"GmStylistSetServices",
       [] {
         const GmStylistServices *s = Installed<const GmStylistServices *>(GmStylistSetServices);
         // The stylist asks how much of a feature remains, while the mercenaries and the storage
         // ask for its total. The two account functions are easily mixed up, and these checks keep
         // each table on its own.
         EXPECT_EQ(s->featureRemaining, AccountCliFeatureGetRemaining);
         EXPECT_EQ(s->isGameMaster, MissionCliIsGameMaster);
         EXPECT_EQ(s->requestHairstyle, CharCliRequestHairstyle);
         EXPECT_EQ(s->random, RandomUnsigned);
         EXPECT_EQ(s->equippedItem, ItemCliGetEquippedItem);
       }},
      {"PtBattleSetServices",
       [] {
         // A battle is found, read and entered through the party client. Its ticket's name is
         // constant data and needs no connection.
         const PtBattleServices *s = Installed<const PtBattleServices *>(PtBattleSetServices);
         EXPECT_EQ(s->findBattle, PartyCliFindPartyBattle);
         EXPECT_EQ(s->getBattle, PartyCliGetPartyBattle);
         EXPECT_EQ(s->enter, PartyCliJoinBattle);
         // Leaving the queue is PartyCliQueueCancel here, and its counterpart, PartyCliQueueBegin,
         // is in the formation table under activate. A change to queueing has to look at both
         // tables.
         EXPECT_EQ(s->deactivate, PartyCliQueueCancel);
         EXPECT_EQ(s->ticketName, ConstTournamentGetTicketName);
         EXPECT_NE(s->missionType, nullptr);
         EXPECT_NE(s->tournament, nullptr);
       }},
      {"PtButtonSetServices",
       [] {
         const PtButtonServices *s = Installed<const PtButtonServices *>(PtButtonSetServices);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->isLocked, PartyCliIsMembershipLocked);
         // Henchmen and players are removed by different calls, and an invitation is withdrawn by
         // a third. The button picks the entry by what stands in the row, so each slot is checked
         // separately.
         EXPECT_EQ(s->kickHenchman, PartyCliKickHenchman);
         EXPECT_EQ(s->cancelInvite, PartyCliCancelInvite);
         EXPECT_EQ(s->kickPlayer, PartyCliKickPlayer);
         EXPECT_EQ(s->leave, PartyCliLeave);
         EXPECT_EQ(s->acceptInvite, PartyCliAcceptInvite);
         EXPECT_EQ(s->declineInvite, PartyCliDeclineInvite);
         // A redirect is sent as an observing request of the party client. The names do not show
         // it, so this line is where to look when the button's message is traced.
         EXPECT_EQ(s->redirect, PartyCliObserveRequest);
         EXPECT_EQ(s->setReady, PartyCliSetReady);
       }},
      {"PtFormationSetServices",
       [] {
         const PtFormationServices *s =
             Installed<const PtFormationServices *>(PtFormationSetServices);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->isLocked, PartyCliIsMembershipLocked);
         EXPECT_EQ(s->isActive, PartyCliIsPartyActive);
         EXPECT_EQ(s->activate, PartyCliQueueBegin);
         EXPECT_EQ(s->cancelEntry, PartyCliCancelEntry);
         EXPECT_EQ(s->requestMissionList, PartyCliRequestMissionList);
         // There are three ways to invite: by name, by agent and by player number. They take
         // different arguments and reach different calls, so none can stand in for another.
         EXPECT_EQ(s->inviteByName, PartyCliInviteByName);
         EXPECT_EQ(s->inviteAgent, PartyCliInviteAgent);
         EXPECT_EQ(s->invitePlayer, PartyCliInvitePlayer);
         EXPECT_EQ(s->formationValue, CharCliGetPartyFormationValue);
         EXPECT_NE(s->joinBattle, nullptr);
       }},
      {"PtRosterSetServices",
       [] {
         const PtRosterServices *s = Installed<const PtRosterServices *>(PtRosterSetServices);
         // Both entries are checked for presence only, since no function name is at hand to
         // compare them with.
         EXPECT_NE(s->isPet, nullptr);
         EXPECT_NE(s->minionFlags, nullptr);
       }},
      {"PtSearchSetServices",
       [] {
         const PtSearchServices *s = Installed<const PtSearchServices *>(PtSearchSetServices);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         // The district and its language are asked separately, both from the mission client, so
         // the search lists what belongs to the district the player stands in.
         EXPECT_EQ(s->district, MissionCliGetDistrict);
         EXPECT_EQ(s->districtLanguage, MissionCliGetDistrictLanguage);
         EXPECT_EQ(s->prefFlag, PrefGetFlag);
         EXPECT_EQ(s->setPrefFlag, PrefSetFlag);
         EXPECT_EQ(s->heroEnumPool, CharCliHeroEnumPool);
         // Henchmen are listed with the general CharCliIdListEnum, while heroes have a function of
         // their own. Changing that general list therefore reaches beyond heroes and further than
         // this window.
         EXPECT_EQ(s->henchmanEnum, CharCliIdListEnum);
         EXPECT_EQ(s->heroAdd, CharCliHeroAddToParty);
         EXPECT_EQ(s->heroKick, CharCliHeroKickFromParty);
       }},
      {"ObSetServices",
       [] {
         const ObServices *s = Installed<const ObServices *>(ObSetServices);
         // The pointer is compared before the entries, as for the book: this table is used where
         // it stands and not copied.
         EXPECT_EQ(s, ObDefaultServices());
         EXPECT_EQ(s->random, RandomUnsigned);
         EXPECT_EQ(s->findGame, MissionCliFindObservableGame);
         EXPECT_EQ(s->findTeam, MissionCliFindTeam);
         EXPECT_EQ(s->refreshParties, CharCliObserverRefreshParties);
         EXPECT_EQ(s->rosterProc, PtRosterProc);
         EXPECT_EQ(s->refreshGames, MissionCliRefreshObservableGames);
         EXPECT_EQ(s->gameCount, MissionCliGetObservableGameCount);
         // The count and the game at an index are used together to walk the list. Refreshing can
         // change both, so an index should not be kept across a refresh.
         EXPECT_EQ(s->gameAt, MissionCliGetObservableGame);
         EXPECT_EQ(s->observe, MissionCliObserveGame);
         // The observer's clock is ExeTimeGetMs, the same one the buffs use. Times noted with it
         // can be compared with each other but not with those from TimeGetMs.
         EXPECT_EQ(s->clockMs, ExeTimeGetMs);
         EXPECT_EQ(s->observeSelect, CharCliObserveSelect);
         EXPECT_EQ(s->camSetMode, GmCamSetMode);
         EXPECT_EQ(s->camGetMode, GmCamGetMode);
       }},
      {"PtUtilSetServices",
       [] {
         const PtUtilServices *s = Installed<const PtUtilServices *>(PtUtilSetServices);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->territory, GcGetTerritory);
         EXPECT_EQ(s->isObserver, MissionCliIsObserver);
         EXPECT_EQ(s->playerId, MissionCliGetPlayerId);
         EXPECT_EQ(s->playerName, CharCliPlayerGetDisplayName);
         // A team's name, colour and rank are all the mission client's, so the three agree on the
         // team they describe. The last entry below goes the other way, from an agent to its
         // player, and belongs to the views.
         EXPECT_EQ(s->teamName, MissionCliGetTeamName);
         EXPECT_EQ(s->teamColor, MissionCliGetTeamColor);
         EXPECT_EQ(s->teamRank, MissionCliGetTeamRank);
         EXPECT_EQ(s->agentPlayerId, AvGetCharPlayerId);
       }},
      {"GmMercSetServices",
       [] {
         const GmMercServices *s = Installed<const GmMercServices *>(GmMercSetServices);
         EXPECT_EQ(s->featureTotal, AccountCliFeatureGetTotal);
         // Which hero fills a mercenary slot is constant data, while the hero's present details
         // come from the character client. A slot can therefore be named before any hero is known.
         EXPECT_EQ(s->slotHero, ConstCharGetMercenaryHero);
         EXPECT_EQ(s->heroData, CharCliHeroGetData);
         EXPECT_EQ(s->mercenarySet, CharCliMercenarySet);
         EXPECT_EQ(s->mercenaryRelease, CharCliMercenaryRelease);
       }},
      {"GmDyeSetServices",
       [] {
         const GmDyeServices *s = Installed<const GmDyeServices *>(GmDyeSetServices);
         // The colour's parts and the dyeing itself belong to the item client. The agent whose
         // inventory is dyed is worked out by a UI function, so a hero's items can be reached as
         // well as the player's.
         EXPECT_EQ(s->colorComponents, ItemCliGetColorComponents);
         EXPECT_EQ(s->dyeItem, ItemCliDyeItem);
         EXPECT_EQ(s->inventoryAgent, GmItemGetInventoryAgent);
         EXPECT_EQ(s->statVisibility, CharCliGetStatVisibility);
       }},
      {"GmSkillBarSetServices",
       [] {
         const GmSkillBarServices *s = Installed<const GmSkillBarServices *>(GmSkillBarSetServices);
         // Using a skill by its key and deciding whether it may be used are functions of the UI
         // and not client calls. The skill bar passes both questions on, so the rules live outside
         // the bar.
         EXPECT_EQ(s->useHotKey, GmSkillUseHotKey);
         EXPECT_EQ(s->isUsableHere, GmSkillIsUsableHere);
         EXPECT_EQ(s->callTargetKeyDown, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s->tipSkillProc, GmTipSkillProc);
       }},
      {"GmDeckSetServices",
       [] {
         const GmDeckServices *s = Installed<const GmDeckServices *>(GmDeckSetServices);
         EXPECT_EQ(s->setSecondaryProfession, CharCliSetSecondaryProfession);
         // The deck can show what this character has unlocked and what the account has. The first
         // comes from the character client and the next line's from the account client, and they
         // must not be exchanged.
         EXPECT_EQ(s->enumUnlocked, CharCliSkillEnumUnlocked);
         EXPECT_EQ(s->skillUnlocks, AccountCliGetSkillUnlocks);
         EXPECT_EQ(s->buildSealedDeck, ConstSealedDeckBuild);
       }},
      {"GmSkChoiceSetTipProc",
       [] { EXPECT_EQ(Installed<FrameProc>(GmSkChoiceSetTipProc), GmTipSkillProc); }},
      {"GmSkChoiceSetServices",
       [] {
         const GmSkChoiceServices *s = Installed<const GmSkChoiceServices *>(GmSkChoiceSetServices);
         // Capturing a skill has three steps with a call each: take it, give it up, or choose its
         // place. A tome is used through the item client, because it is an item.
         EXPECT_EQ(s->capture, CharCliSkillCapture);
         EXPECT_EQ(s->captureCancel, CharCliSkillCaptureCancel);
         EXPECT_EQ(s->placeSelect, CharCliSkillPlaceSelect);
         EXPECT_EQ(s->useTome, ItemCliUseTome);
       }},
      {"GmHelpGuideSetServices",
       [] {
         const GmHelpGuideServices s = GmHelpGuideSvc();
         EXPECT_EQ(s.challengeEnum, CharCliChallengeEnum);
         EXPECT_EQ(s.missionId, MissionCliGetMissionId);
         // This guide asks the agent views which agent is controlled, as the compass does. Several
         // other tables use the character client's CharCliAgentGetControlled, so check the table
         // before assuming which one answers.
         EXPECT_EQ(s.controlledAgent, AvGetControlledAgent);
         EXPECT_EQ(s.primaryProfession, CharCliAgentGetPrimaryProfession);
       }},
      {"GmStartMenuSetServices",
       [] {
         const GmStartMenuServices s = GmStartMenuSvc();
         EXPECT_EQ(s.mapKind, MissionCliGetMap);
         EXPECT_EQ(s.isPrivileged, MissionCliIsPrivileged);
         // The party is asked for by its number, which is the player's own party. The kind of map
         // and the privilege come from the mission client, so the menu needs no party to be drawn.
         EXPECT_EQ(s.playerPartyId, PartyCliGetPlayerPartyId);
       }},
      {"GmNpcDialogSetServices",
       [] {
         const GmNpcDialogServices s = GmNpcDialogSvc();
         EXPECT_EQ(s.agentValid, AvValidate);
         // What speaks may be a gadget or a character, and each has its name from its own client.
         // The validity question above applies to both, since the views hold either kind.
         EXPECT_EQ(s.gadgetName, GadgetCliGetGadgetName);
         EXPECT_EQ(s.characterName, CharCliAgentGetName);
         // A button and a choice are sent by two different calls. The unlock vendor uses the
         // choice call as well, so its meaning is shared by both windows.
         EXPECT_EQ(s.sendButton, CharCliDialogSendButton);
         EXPECT_EQ(s.sendChoice, CharCliDialogSendChoice);
         EXPECT_EQ(s.openUrl, UiOpenUrl);
       }},
      {"GmCoreActionSetServices",
       [] {
         const GmCoreActionServices s = GmCoreActionSvc();
         EXPECT_EQ(s.agentValid, AvValidate);
         EXPECT_EQ(s.controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s.allegiance, AvGetCharAllegiance);
         // The weapon question is answered by the core action's own function. Allegiance above
         // comes from the views, and together they decide between attacking and interacting below.
         EXPECT_EQ(s.weaponFlag, GmCoreActionHasWeaponFlag);
         EXPECT_EQ(s.callOutHeld, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s.attack, CharCliActionAttack);
         EXPECT_EQ(s.interact, CharCliActionInteract);
         EXPECT_EQ(s.callTarget, CharCliCallTarget);
       }},
      {"GmCommanderSetServices",
       [] {
         const GmCommanderServices s = GmCommanderSvc();
         EXPECT_EQ(s.localPlayerId, MissionCliGetPlayerId);
         EXPECT_EQ(s.windowVisible, PrefIsWindowVisible);
         EXPECT_EQ(s.statusBarProc, GmAgentStatusProc);
         EXPECT_EQ(s.activeHero, CharCliHeroGetActiveByAgent);
         // The commander handles heroes and pets alike, but finds them differently: an active hero
         // by its agent, a pet by its own call. The mode is then set on the agent in both cases.
         EXPECT_EQ(s.petGet, CharCliPetGet);
         EXPECT_EQ(s.setAiMode, CharCliAgentSetAiMode);
         EXPECT_EQ(s.heroSetTarget, CharCliHeroSetTarget);
         // A hero's bundle and the player's own are dropped by two functions. With the slots
         // exchanged, the order would make the wrong character put down what it carries.
         EXPECT_EQ(s.heroDropBundle, CharCliHeroDropBundle);
         EXPECT_EQ(s.dropBundle, CharCliDropBundle);
       }},
      {"GmViewDialogSetServices",
       [] {
         const GmViewDialogServices s = GmViewDialogSvc();
         // Whether a start menu item can run is asked of the start menu, so the view's dialogs
         // follow the menu's own rule and do not keep a second one.
         EXPECT_EQ(s.startMenuCanRun, GmStartMenuItemCanRun);
       }},
      {"GmItemSetServices",
       [] {
         const GmItemServices s = InstalledCopyOf<GmItemServices>(GmItemSetServices);
         EXPECT_EQ(s.moveItem, ItemCliMoveItem);
         EXPECT_EQ(s.moveBag, ItemCliMoveBag);
         // Taking an item off goes through the character client in this table. The inventory's
         // table further down names GmItemUnequip for the same job, so the two are not the same
         // slot content.
         EXPECT_EQ(s.unequip, CharCliItemUnequip);
         EXPECT_EQ(s.heroEquip, CharCliHeroItemEquip);
         EXPECT_EQ(s.enumActiveHeroes, CharCliHeroEnumActive);
       }},
      {"GmGoldSetServices",
       [] {
         const GmGoldServices s = InstalledCopyOf<GmGoldServices>(GmGoldSetServices);
         // Gold is turned into text by the item client. Windows that show gold through this table
         // therefore agree on its form.
         EXPECT_EQ(s.formatGold, ItemCliFormatGold);
       }},
      {"GmTradeSetServices",
       [] {
         const GmTradeServices s = InstalledCopyOf<GmTradeServices>(GmTradeSetServices);
         EXPECT_EQ(s.cancel, TradeCliCancel);
         EXPECT_EQ(s.addItem, TradeCliAddItem);
         EXPECT_EQ(s.removeItem, TradeCliRemoveItem);
         EXPECT_EQ(s.offerGold, TradeCliOfferGold);
         EXPECT_EQ(s.isPending, TradeCliIsRequestPending);
         // The partner's offer is read here, and the player's own offer is read by the inventory
         // table below. Reading the wrong one would show a player's goods as the partner's.
         EXPECT_EQ(s.partnerOffer, TradeCliGetPartnerOffer);
         EXPECT_EQ(s.playerName, CharCliPlayerGetDisplayName);
         EXPECT_EQ(s.setPartnerName, TradeCliSetPartnerName);
         EXPECT_EQ(s.displayText, CommCliDisplayCodedText);
       }},
      {"GmTipItemSetServices",
       [] {
         const GmTipItemServices s = InstalledCopyOf<GmTipItemServices>(GmTipItemSetServices);
         // The tip takes the extended name text, not a plain one. The level comes from the views,
         // since a tip can be shown for whoever the inventory agent is.
         EXPECT_EQ(s.nameText, ItemCliGetNameTextEx);
         EXPECT_EQ(s.inventoryAgent, GmItemGetInventoryAgent);
         EXPECT_EQ(s.charLevel, AvGetCharLevel);
       }},
      {"GmViewInputSetHost",
       [] {
         const GmViewInputHost *host = Installed<const GmViewInputHost *>(GmViewInputSetHost);
         // Picking a target and reporting one are two steps: the views are given the target, and
         // the character client is told of the change. Dropping either entry would leave the
         // screen and the client with different targets.
         EXPECT_EQ(host->setTarget, AvSetTarget);
         EXPECT_EQ(host->reportAgent, CharCliChangeTarget);
       }},
      {"GmViewMsgSetHost",
       [] {
         const GmViewMsgHost *host = Installed<const GmViewMsgHost *>(GmViewMsgSetHost);
         EXPECT_EQ(host->salvageCancel, ItemCliSalvageCancel);
         EXPECT_EQ(host->tradeCancel, TradeCliCancel);
         EXPECT_EQ(host->friendAddRecent, GmFriendAddRecent);
         EXPECT_EQ(host->isGameMaster, MissionCliIsGameMaster);
         // The message handler creates its text entries through these last four procedures, one
         // for each kind of text. They share a type, so only a check by name finds two of them
         // exchanged.
         EXPECT_EQ(host->npcSpeechEntryProc, GmAgentDialogueProc);
         EXPECT_EQ(host->notifyEntryProc, GmNotifyTextProc);
         EXPECT_EQ(host->hintEntryProc, GmHintProc);
         EXPECT_EQ(host->unlockEntryProc, GmUnlockBlurbProc);
       }},
      {"GmViewSetServices",
       [] {
         const GmViewServices s = GmViewSvc();
         EXPECT_EQ(s.missionId, MissionCliGetMissionId);
         EXPECT_EQ(s.avHideAll, AvHideAll);
         // Opening the guide is wired to HelpGuideAddRecentMission, so the call notes a mission in
         // the guide. The field's name does not say so.
         EXPECT_EQ(s.helpGuideOpen, HelpGuideAddRecentMission);
         EXPECT_EQ(s.createNameLabels, GmLabelShowMapName);
         EXPECT_EQ(s.camReset, GmCamReset);
         EXPECT_EQ(s.partyModeFlag, PartyCliIsModeFlagSet);
         EXPECT_EQ(s.camShake, GmCamShake);
         EXPECT_EQ(s.postProcEnabled, PostProcIsEnabled);
         EXPECT_EQ(s.effectTint, PostProcEffectTint);
         EXPECT_EQ(s.playerAgent, CharCliPlayerGetAgent);
         // The start-up and shut-down of the agent texts are a pair, and both come from the same
         // module. The view has to call them in that order, and a fake for one needs a fake for
         // the other.
         EXPECT_EQ(s.agentTextsInit, AtStartup);
         EXPECT_EQ(s.agentTextsShutdown, AtShutdown);
         EXPECT_EQ(s.partyMarkerProc, AtPartyProc);
         EXPECT_EQ(s.blurbAddStanding, GmTextPopupAddStanding);
       }},
      {"GmWalkSetHost",
       [] {
         const GmWalkHost *host = Installed<const GmWalkHost *>(GmWalkSetHost);
         // Walking asks for the player's agent, not the controlled one, and then for a flag of the
         // controlled agent. The two can be different agents, for instance while observing, so the
         // entries are separate.
         EXPECT_EQ(host->playerAgent, CharCliPlayerGetAgent);
         EXPECT_EQ(host->controlledFlag, CharCliControlledGetFlag);
       }},
      {"GmCompassSetServices",
       [] {
         const GmCompassServices *s = Installed<const GmCompassServices *>(GmCompassSetServices);
         EXPECT_EQ(s->controlledAgent, AvGetControlledAgent);
         EXPECT_EQ(s->viewDirection, GmCamGetViewDirection);
         // The compass both shows and sends: moving a hero's flag and drawing a path are client
         // calls, while the view direction and the markers are only read.
         EXPECT_EQ(s->heroFlagMove, CharCliHeroFlagMove);
         EXPECT_EQ(s->drawMinimapPath, CharCliDrawMinimapPath);
         EXPECT_EQ(s->markerGet, CharCliMarkerGet);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->rayIntersect, MapQueryRayIntersect);
       }},
      {"MapTagSetServices",
       [] {
         const MapTagServices *s = Installed<const MapTagServices *>(MapTagSetServices);
         EXPECT_EQ(s->missionData, ConstMissionGetClientData);
         // The kind of place comes from a UI function, its flags and state from the map module,
         // and its data from the constants. A wrong tag on the map can start in any of the three.
         EXPECT_EQ(s->locationType, GmMapGetDisplayKind);
         EXPECT_EQ(s->locationFlags, MapGetLocationFlags);
         EXPECT_EQ(s->locationState, MapGetLocationState);
         EXPECT_EQ(s->activeChallengeMap, MapGetActiveChallengeMap);
         EXPECT_EQ(s->partyModeFlag, PartyCliIsModeFlagSet);
         // Five functions return sets of mission bits and are told apart only by their last
         // letters. Slots crossed among them would still run and mark the wrong missions, so each
         // is compared with its own.
         EXPECT_EQ(s->bitsA, CharCliGetMissionBitsA);
         EXPECT_EQ(s->bitsB, CharCliGetMissionBitsB);
         EXPECT_EQ(s->bitsAltA, CharCliGetMissionBitsAltA);
         EXPECT_EQ(s->bitsAltB, CharCliGetMissionBitsAltB);
         EXPECT_EQ(s->bitsC, CharCliGetMissionBitsC);
         EXPECT_EQ(s->flagBits, CharCliGetFlagBits);
         EXPECT_EQ(s->missionId, MissionCliGetMissionId);
         EXPECT_EQ(s->mapOwner, GuildCliFindMissionOwner);
       }},
      {"MapTravelSetServices",
       [] {
         const MapTravelServices *s = Installed<const MapTravelServices *>(MapTravelSetServices);
         EXPECT_EQ(s->missionData, ConstMissionGetClientData);
         EXPECT_EQ(s->portList, MapGetPortList);
         EXPECT_EQ(s->mapOwner, GuildCliFindMissionOwner);
         // The district to travel to is the UI's remembered preference. The owner of the map above
         // comes from the guild client, which the map's tags use too.
         EXPECT_EQ(s->preferredDistrict, UiGetPreferredDistrict);
       }},
      {"MapWinSetServices",
       [] {
         const MapWinServices *s = Installed<const MapWinServices *>(MapWinSetServices);
         EXPECT_EQ(s->isPrivileged, MissionCliIsPrivileged);
         EXPECT_EQ(s->mapPing, CharCliMapPing);
         // Pinging the map and travelling by it are neighbouring entries of the character client.
         // Exchanged, a click meant as a sign to others would move the player.
         EXPECT_EQ(s->mapTravel, CharCliMapTravel);
         EXPECT_EQ(s->cameraView, GmCamGetView);
         // The guild is named by its long key here and its hall by a mission number in the next
         // line. Travel to a hall needs both to come from the guild client, so that they belong to
         // one guild.
         EXPECT_EQ(s->guildGuid, GuildCliGetPlayerGuildGuid);
         EXPECT_EQ(s->guildHall, GuildCliGetGuildHallMissionId);
         EXPECT_EQ(s->setPrefFlag, PrefSetFlag);
         EXPECT_EQ(s->worldMissions, ConstMissionGetWorldMissions);
       }},
      {"WorldMapSetProcs",
       [] {
         const WorldMapProcs *p = Installed<const WorldMapProcs *>(WorldMapSetProcs);
         // The world map is given the procedures for its labels and its travel dialog as frames.
         // The map itself stays free of both modules.
         EXPECT_EQ(p->label, MapLocationLabelProc);
         EXPECT_EQ(p->travel, MapTravelProc);
       }},
      {"GmWorldHelpSetServices",
       [] {
         const GmWorldHelpServices *s = Installed<const GmWorldHelpServices *>(GmWorldHelpSetServices);
         EXPECT_EQ(s->missionData, ConstMissionGetClientData);
         EXPECT_EQ(s->locationBits, CharCliGetLocationBits);
         EXPECT_EQ(s->mapBits, CharCliMapGetBits);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->mapRect, MapGetRect);
         // The picture of a piece of the world map is looked up in constant data, so the files can
         // be named without a map loaded. The rectangle above does depend on the loaded map.
         EXPECT_EQ(s->chunkFile, ConstWorldMapGetChunkFile);
       }},
      {"GrMaterialSetFileProcs",
       [] {
         // The procs are passed by value, so the helper reads them by installing an empty table
         // for a moment. A file opened by a material at that moment would find whatever the setter
         // made of it.
         const GrMaterialFileProcs procs = Installed<GrMaterialFileProcs>(GrMaterialSetFileProcs);
         EXPECT_EQ(procs.open, FileOpen);
         EXPECT_EQ(procs.lock, FileLock);
       }},
      {"GrTextureSetFileProcs",
       [] {
         // The texture module has a getter for the same kind of table, so this row needs no round
         // trip. The two functions match the material table's.
         EXPECT_EQ(GrTextureGetFileProcs().open, FileOpen);
         EXPECT_EQ(GrTextureGetFileProcs().lock, FileLock);
       }},
      {"InstallFolderSetFreeSpaceProc",
       [] {
         EXPECT_EQ(Installed<InstallFolderFreeSpaceProc>(InstallFolderSetFreeSpaceProc),
                   OsGetDiskFreeSpace);
       }},
      {"ItemCliSetServices",
       [] {
         const ItemCliServices s = InstalledCopyOf<ItemCliServices>(ItemCliSetServices);
         EXPECT_EQ(s.dnRequestFiles, DnRequestFiles);
         // The item client asks the composites which files an item needs and the download module
         // to fetch them. The view of an item on the ground is then the agent views' to create.
         EXPECT_EQ(s.compositeGetFiles, CompositeGetFiles);
         EXPECT_EQ(s.avCreateItemView, AvCreateItem);
       }},
      {"LdSetServices", CheckLoadingInstalled},
      {"InstallSetOwnerProc", CheckOwnerAndEquipInstalled},
      {"UiCharModelSetEquipProc", CheckOwnerAndEquipInstalled},
      // The map's own props answer, as the props module installs them.
      {"MapSetPropQueryProcs",
       [] {
         const MapPropQueryProcs *procs = Installed<const MapPropQueryProcs *>(MapSetPropQueryProcs);
         ASSERT_NE(procs, nullptr);
         // Calling the entry shows that it bears having no map: the count is zero and nothing is
         // looked up. A placeholder that answered something else would fail here.
         EXPECT_EQ(procs->getCount(), 0u);  // no map loaded
       }},
      {"MapViewSetServices",
       [] {
         const MapViewServices *s = Installed<const MapViewServices *>(MapViewSetServices);
         // The world map has two pictures, the parchment and the satellite view, and each has its
         // own function in the constants. The cells already walked come from the views and lie
         // over either.
         EXPECT_EQ(s->parchmentFile, ConstWorldMapGetParchmentFile);
         EXPECT_EQ(s->satelliteFile, ConstWorldMapGetSatelliteFile);
         EXPECT_EQ(s->readComplete, FileIsReadComplete);
         EXPECT_EQ(s->walkedCells, AvGetWalkedGridCells);
         EXPECT_EQ(s->worldMissions, ConstMissionGetWorldMissions);
         EXPECT_EQ(s->locationState, MapGetLocationState);
       }},
      {"ModelSetEffectProcs",
       [] {
         // The light calls go straight to the graphics module. This table is returned by a getter,
         // so both lines can read it without disturbing effects that are running.
         EXPECT_EQ(ModelGetEffectProcs().lightDiffuse, GrLightSetDiffuse);
         EXPECT_EQ(ModelGetEffectProcs().lightRange, GrLightSetRange);
       }},
      {"ModelSetEventProcs",
       [] {
         const ModelEventProcs procs = Installed<ModelEventProcs>(ModelSetEventProcs);
         EXPECT_EQ(procs.actionPoints, ModelUpdateActionPoints);
         EXPECT_EQ(procs.light, ModelPlaceLight);
         // Sounds and attachments are checked for presence only, unlike the two entries above. An
         // event of either kind calls through its slot, so the slot must not be null.
         EXPECT_NE(procs.sounds, nullptr);
         EXPECT_NE(procs.attaches, nullptr);
       }},
      {"MsgConnSetKeyAgreeProc",
       [] { EXPECT_EQ(Installed<MsgKeyAgreeProc>(MsgConnSetKeyAgreeProc), MsgKeyAgree); }},
      // Gadget views and map props: the agent views' and the map's calls.
      {"GadgetCliSetServices",
       [] {
         const GadgetCliServices *s = Installed<const GadgetCliServices *>(GadgetCliSetServices);
         EXPECT_EQ(s->viewDestroy, AvDestroyGadget);
         EXPECT_EQ(s->viewLaunch, AvGadgetLaunch);
         // From here on the entries act on map props, and above them on gadget views. A gadget can
         // be shown either way, so the client needs both sets, each from the module that owns the
         // thing.
         EXPECT_EQ(s->propPlaySequence, MapPropPlaySequence);
         EXPECT_EQ(s->propSetTint, MapPropSetTint);
         EXPECT_EQ(s->propRestoreTexture, MapPropRestoreTexture);
         EXPECT_EQ(s->propSetTeamPainter, MapPropSetTeamPainter);
         EXPECT_EQ(s->propSetPathBlocked, MapPropSetPathBlocked);
         EXPECT_EQ(s->propSetSightState, MapPropSetSightState);
       }},
      {"PartyCliSetServices",
       [] {
         const PartyCliServices *s = Installed<const PartyCliServices *>(PartyCliSetServices);
         EXPECT_EQ(s->send, GcGameSendFields);
         // Text for the chat is shown through the chat client, as in the guild's table. The party
         // client therefore needs no window of its own to report something.
         EXPECT_EQ(s->displayCodedText, CommCliDisplayCodedText);
         EXPECT_EQ(s->playerGetAgent, CharCliPlayerGetAgent);
       }},
      {"FriendSetServices",
       [] {
         // Its entries wrap the frame broadcast and the event handlers.
         const FriendServices *s = Installed<const FriendServices *>(FriendSetServices);
         // The wrapped functions have no name here to compare with. Presence is still worth
         // checking, since a null event entry would fail only when the first friend message
         // arrives.
         EXPECT_NE(s->broadcast, nullptr);
         EXPECT_NE(s->eventRegister, nullptr);
       }},
      {"ChatSetServices",
       [] {
         const ChatServices *s = Installed<const ChatServices *>(ChatSetServices);
         EXPECT_EQ(s->userDataPath, InstallGetUserDataPath);
         EXPECT_EQ(s->prefGetFlag, PrefGetFlag);
       }},
      {"CinematicCliSetServices",
       [] {
         const CinematicCliServices *s = Installed<const CinematicCliServices *>(CinematicCliSetServices);
         EXPECT_EQ(s->send, GcGameSendFields);
         // Starting a cinematic is passed on to the map, while the answer to the server goes out
         // through the field sender above.
         EXPECT_EQ(s->mapBeginCinematic, MapBeginCinematic);
       }},
      {"CineSetServices",
       [] {
         const CineServices *s = Installed<const CineServices *>(CineSetServices);
         // Sounds are started and stopped by the same module, so what the first call returns can
         // be given to the second.
         EXPECT_EQ(s->sndPlay, SndPlay);
         EXPECT_EQ(s->sndStop, SndStop);
         EXPECT_EQ(s->mapFadeEnvironment, MapFadeEnvironment);
         EXPECT_EQ(s->avValidate, AvValidate);
       }},
      {"UiCtlDnStatSetServices",
       [] {
         const UiCtlDnStatServices s = InstalledCopyOf<UiCtlDnStatServices>(UiCtlDnStatSetServices);
         EXPECT_EQ(s.getPing, GcGetPing);
         EXPECT_EQ(s.downloadBusy, DnIsActive);
         // The download status window shows figures from three modules: the ping from the login
         // client, the download state from the download module and this key from the mission
         // client.
         EXPECT_EQ(s.getRedirectKey, MissionCliGetRedirectKey);
       }},
      {"GuildCliSetServices",
       [] {
         const GuildCliServices *s = Installed<const GuildCliServices *>(GuildCliSetServices);
         EXPECT_EQ(s->send, GcGameSendFields);
         EXPECT_EQ(s->displayCodedText, CommCliDisplayCodedText);
         EXPECT_EQ(s->characterName, MissionCliGetCharacterName);
       }},
      {"GuildInviteSetGoldProc",
       [] { EXPECT_EQ(Installed<GuildGoldProc>(GuildInviteSetGoldProc), ItemCliGetGold); }},
      {"GuildUiSetServices",
       [] {
         const GuildUiServices *s = Installed<const GuildUiServices *>(GuildUiSetServices);
         EXPECT_EQ(s->displayCodedText, CommCliDisplayCodedText);
         EXPECT_EQ(s->playSound, UiPlaySound);
         EXPECT_EQ(s->errorBox, UiErrorBoxCreate);
         // Whispering and the two guild hall entries are functions of the guild pages, not client
         // calls. The entries above them are shared with the other windows.
         EXPECT_EQ(s->whisper, GuildUiWhisper);
         EXPECT_EQ(s->travelGuildHall, GuildUiTravelGuildHall);
         EXPECT_EQ(s->leaveGuildHall, GuildUiLeaveGuildHall);
       }},
      {"PrefSetHooks",
       [] {
         const PrefHooks hooks = InstalledCopyOf<PrefHooks>(PrefSetHooks);
         // The territory asked for is the account's, which is not the same function as the
         // GcGetTerritory used by the chat. Preferences follow the account and do not change with
         // the present connection.
         EXPECT_EQ(hooks.getAccountTerritory, GcGetAccountTerritory);
         EXPECT_EQ(hooks.isPlayback, EventIsPlayback);
         EXPECT_EQ(hooks.timerAdd, EventTimerAdd);
       }},
      {"PropsSetModelProcs",
       [] {
         const PropModelProcs *procs = PropGetModelProcs();
         EXPECT_EQ(procs->restoreTexture, ModelRestoreTexture);
         EXPECT_EQ(procs->setMaterialSet, ModelSetMaterialSet);
         // The distance at which a prop fades is set as the model's impostor distance. Look there,
         // and not for a fade in the model module, when props vanish too early.
         EXPECT_EQ(procs->setFadeDistance, ModelSetImpostorDistance);
       }},
      {"PropsSetPathModelProcs",
       [] {
         const PropPathModelProcs *procs =
             Installed<const PropPathModelProcs *>(PropsSetPathModelProcs);
         ASSERT_NE(procs, nullptr);
         // The file does not exist, and both places for results are null. The call must return
         // false before it writes anything, so it shows in one step that the entry is real and
         // that a missing file is no error.
         EXPECT_FALSE(procs->readPathData(u"nothere.mdl", nullptr, nullptr));
       }},
      {"StSetModelProcs",
       [] {
         const StModelProcs *procs = Installed<const StModelProcs *>(StSetModelProcs);
         ASSERT_NE(procs, nullptr);
         // Opening a model that is not there has to give null. A sight query can then leave that
         // model out, and the check needs no archive with real files.
         EXPECT_EQ(procs->open(u"nothere.mdl"), nullptr);
       }},
      {"TradeCliSetServices",
       [] { EXPECT_EQ(Installed<const TradeCliServices *>(TradeCliSetServices)->send, GcGameSendFields); }},
      {"GmAgentLabelSetServices",
       [] {
         const GmAgentLabelServices s = InstalledCopyOf<GmAgentLabelServices>(GmAgentLabelSetServices);
         EXPECT_EQ(s.viewType, AvGetType);
         // The views know an agent's level and professions, and the clients know its name. A label
         // is put together from both, so an agent known to one side only may have part of its
         // label missing.
         EXPECT_EQ(s.level, AvGetCharLevel);
         EXPECT_EQ(s.professions, AvGetCharProfessions);
         EXPECT_EQ(s.playerAgent, CharCliPlayerGetAgent);
         EXPECT_EQ(s.playerName, CharCliPlayerGetDisplayName);
         EXPECT_EQ(s.agentName, CharCliAgentGetName);
         EXPECT_EQ(s.gadgetName, GadgetCliGetGadgetName);
         // An item on the ground is an agent too, and this entry leads from that agent to its
         // item. The entries for a gadget's name and a character's name cover the other kinds.
         EXPECT_EQ(s.itemOf, AvGetItemId);
         EXPECT_EQ(s.abbreviation, ConstCharGetProfessionAbbrev);
       }},
      {"GmAgentStatusSetServices",
       [] {
         const GmAgentStatusServices s = InstalledCopyOf<GmAgentStatusServices>(GmAgentStatusSetServices);
         EXPECT_EQ(s.agentValid, AvValidate);
         // Being valid and being known are different answers: an agent can exist in the views
         // before its character's details are there. The status display has to ask both.
         EXPECT_EQ(s.charKnown, AvIsCharKnown);
         EXPECT_EQ(s.charFlags, AvGetCharFlags);
         EXPECT_EQ(s.comboState, AvGetCharComboState);
         EXPECT_EQ(s.health, AvGetCharHealth);
         EXPECT_EQ(s.manualTarget, AvGetManualTarget);
         EXPECT_EQ(s.mapKind, MissionCliGetMap);
         EXPECT_EQ(s.playerAgent, CharCliPlayerGetAgent);
         EXPECT_EQ(s.playerReady, PartyCliIsPlayerReady);
         EXPECT_EQ(s.calloutHeld, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s.callTarget, CharCliCallTarget);
       }},
      {"GmAgentDialogueSetServices",
       [] {
         const GmAgentDialogueServices s =
             InstalledCopyOf<GmAgentDialogueServices>(GmAgentDialogueSetServices);
         EXPECT_EQ(s.nowMs, TimeGetMs);
         EXPECT_EQ(s.hasPlayer, AvHasCharPlayer);
         // A speaker's face needs both entries: the composite gives its look and the equipment
         // model what it wears. The reading time below decides how long the words stay.
         EXPECT_EQ(s.appearance, CharCliAgentGetComposite);
         EXPECT_EQ(s.equipModel, CharCliAgentGetEquipModel);
         EXPECT_EQ(s.readSeconds, GmTextGetReadSeconds);
       }},
      {"GmAgentSelectionSetServices",
       [] {
         const GmAgentSelectionServices s =
             InstalledCopyOf<GmAgentSelectionServices>(GmAgentSelectionSetServices);
         EXPECT_EQ(s.manualTarget, AvGetManualTarget);
         EXPECT_EQ(s.target, AvGetTarget);
         EXPECT_EQ(s.setTarget, AvSetTarget);
         EXPECT_EQ(s.missionFlags, MissionCliGetMissionFlags);
         // Whether something can be selected depends on the mission's flags, on constant data
         // about the character and on its allegiance. The three come from three modules, and one
         // sample of each is compared.
         EXPECT_EQ(s.isNonTag, ConstCharIsNonTag);
         EXPECT_EQ(s.allegiance, AvGetCharAllegiance);
         EXPECT_EQ(s.teamToken, AgentGetTeamToken);
         EXPECT_EQ(s.agentExists, AgentExists);
       }},
      {"GmLabelSetServices",
       [] {
         const GmLabelServices s = InstalledCopyOf<GmLabelServices>(GmLabelSetServices);
         EXPECT_EQ(s.missionId, MissionCliGetMissionId);
         EXPECT_EQ(s.locationType, GmMapGetDisplayKind);
         EXPECT_EQ(s.mapData, ConstMissionGetClientData);
         // The hall's host guild and the owner of a map are different questions to the guild
         // client. The label needs the first inside a hall and the second on a map that guilds can
         // hold.
         EXPECT_EQ(s.hostGuild, GuildCliGetHostGuildId);
         EXPECT_EQ(s.guildName, GuildCliGetGuildName);
         EXPECT_EQ(s.mapOwner, GuildCliFindMissionOwner);
       }},
      {"UiCharModelSetServices",
       [] {
         // The character model shares the preview's type of table and has no type of its own. A
         // new field in that structure therefore reaches both and needs a value in both.
         const UiPreviewServices s = InstalledCopyOf<UiPreviewServices>(UiCharModelSetServices);
         EXPECT_EQ(s.findSequence, ModelFindSequence);
         EXPECT_EQ(s.playSequenceIndex, ModelPlaySequenceIndex);
         EXPECT_EQ(s.setSlotItem, CompositeSetSlotItem);
       }},
      // The OS layer reports no input method's state yet: the default says
      // "none" for every control.
      {"UiCtlSetImeStateProc",
       [] {
         // Both start at 7, a value the default does not give, so the zeros below prove that the
         // function wrote them. Starting from zero, a function that did nothing would pass.
         uint32_t language = 7, mode = 7;
         Installed<UiCtlImeStateProc>(UiCtlSetImeStateProc)(&language, &mode);
         EXPECT_EQ(language, 0u);
         EXPECT_EQ(mode, 0u);
       }},
      // The general options page switches languages through the UI's module.
      {"DlgOptGeneralSetLanguageProcs",
       [] {
         const DlgGeneralLanguageProcs *procs =
             Installed<const DlgGeneralLanguageProcs *>(DlgOptGeneralSetLanguageProcs);
         ASSERT_NE(procs, nullptr);
         EXPECT_EQ(procs->get, UiLanguageGet);
         // The language is checked before it is set, by two separate functions of the same module.
         // The page has to call them in that order.
         EXPECT_EQ(procs->validate, UiLanguageValidate);
         EXPECT_EQ(procs->set, UiLanguageSet);
       }},
      {"UiIconSetServices",
       [] {
         EXPECT_EQ(InstalledCopyOf<UiIconServices>(UiIconSetServices).itemIcon,
                   CompositeLoadUiTextureItem);
       }},
      // A map's picture is the file its mission record names.
      {"UiMapThumbnailSetFileProc",
       [] {
         UiMapThumbnailFileProc file = Installed<UiMapThumbnailFileProc>(UiMapThumbnailSetFileProc);
         uint32_t named = 0;
         // The loop starts at 1, so map 0 is left out, and it ends before MISSIONS, the number of
         // records. The sixth word of each record is the file, and the function must return just
         // that, zero included.
         for (uint32_t map = 1; map < MISSIONS; ++map) {
           const uint32_t expected = ConstMissionGetClientData(map)->words[5];
           // Adds one for each map that has a picture. Without the count, a table full of zeros
           // and a function returning zero would agree for the whole loop and prove nothing.
           named += expected != 0;
           // The map's number is added to the message, because a failure in the loop would
           // otherwise show two file numbers and not say which record they belong to.
           EXPECT_EQ(file(map), expected) << map;
         }
         EXPECT_GT(named, 0u);
       }},
      // The shell's message boxes and network-wait dialog are the game's.
      {"UiGameSetMsgBoxProcs",
       [] {
         const UiMsgBoxProcs *procs = Installed<const UiMsgBoxProcs *>(UiGameSetMsgBoxProcs);
         ASSERT_NE(procs, nullptr);
         // The table holds the box first and its skin second, as the start-up code fills it. Both
         // are frame procedures, so only these two lines would notice them exchanged.
         EXPECT_EQ(procs->box, DlgMsgProc);
         EXPECT_EQ(procs->skin, UiCtlDlgProc);
       }},
      {"UiGameSetNetCancelProc",
       [] { EXPECT_EQ(Installed<FrameProc>(UiGameSetNetCancelProc), DlgNetCancelProc); }},
      {"UiSetRootProc",
       [] {
         EXPECT_EQ(Installed<FrameProc>(UiSetRootProc), UiRootProcForCreate());  // the game's own root
         // Needed beside the comparison above, which two null values would also satisfy. Without a
         // root procedure the game's UI has nothing to build on.
         EXPECT_NE(UiRootProcForCreate(), nullptr);
       }},
      // The window layer's own clipboard answers.
      // The guild pages talk to the real clients.
      {"VnGuildSetServices",
       [] {
         // The same round trip as the helper for copied tables, written out: null fetches the
         // present table and the next line puts it back. Both lines have to stay together, or the
         // rows after this one would read the restored default.
         const VnGuildServices s = VnGuildSetServices(nullptr);
         VnGuildSetServices(&s);
         EXPECT_EQ(s.guildId, GuildCliGetPlayerGuildId);
         // Registering a guild and buying its tabard are two dealings with different calls. Both
         // are sent by the character client, although the guild's number comes from the guild
         // client.
         EXPECT_EQ(s.registerGuild, CharCliTransactGuildRegister);
         EXPECT_EQ(s.buyTabard, CharCliTransactGuildTabard);
         EXPECT_EQ(s.setAccountName, CharCliSetAccountName);
         EXPECT_EQ(s.displayText, CommCliDisplayCodedText);
         EXPECT_EQ(s.random, RandomUnsigned);
         EXPECT_EQ(s.agentDollProc, GmAgentDollProc);
       }},
      {"VnServiceSetServices",
       [] {
         const VnServiceServices s = InstalledCopyOf<VnServiceServices>(VnServiceSetServices);
         EXPECT_EQ(s.stat, CharCliGetStat);
         EXPECT_EQ(s.controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s.primaryProfession, CharCliAgentGetPrimaryProfession);
         EXPECT_EQ(s.requestQuote, CharCliTransactRequestQuote);
         // Asking for a price and cancelling are the two ends of one dealing with the vendor. Both
         // go through the character client, which holds the dealing that is open.
         EXPECT_EQ(s.cancel, CharCliTransactCancel);
       }},
      {"VnSetServices",
       [] {
         const VnServices s = VnSetServices(nullptr);
         VnSetServices(&s);
         EXPECT_EQ(s.transact, CharCliTransactExecute);
         EXPECT_EQ(s.prefGetFlag, PrefGetFlag);
         EXPECT_EQ(s.prefSetFlag, PrefSetFlag);
         EXPECT_EQ(s.itemTipProc, GmTipItemProc);
         // The vendor plays its sounds through the text popup's function, as the inventory does. A
         // change in that function is heard in both windows.
         EXPECT_EQ(s.playSound, GmTextPopupPlaySound);
       }},
      {"VnUnlockSetServices",
       [] {
         const VnUnlockServices s = VnUnlockSetServices(nullptr);
         VnUnlockSetServices(&s);
         EXPECT_EQ(s.sendChoice, CharCliDialogSendChoice);
         // The number of unlocks is the account's as the UI counts it, and the costs are the
         // character client's. The window needs both to tell what can be had.
         EXPECT_EQ(s.unlockCount, UiAccountGetUnlockCount);
         EXPECT_EQ(s.costTable, CharCliGetCostTable);
         EXPECT_EQ(s.skillListProc, GmCtlSkillListProc);
         EXPECT_EQ(s.dollProc, GmDollProc);
       }},
      {"WinClipboardSetHooks",
       [] { EXPECT_EQ(Installed<const WinClipboardHooks *>(WinClipboardSetHooks), nullptr); }},
      {"ZnSetPathDataProc",
       [] {
         ZnPathDataProc read = Installed<ZnPathDataProc>(ZnSetPathDataProc);
         ASSERT_NE(read, nullptr);
         uint32_t flags = 0;
         // A missing model has no path data, so false is the right answer. The place for the data
         // is null while the flags have a real one, the way a caller asks for the flags alone.
         EXPECT_FALSE(read(u"nothere.mdl", nullptr, &flags));
       }},
      {"AttribSetServices",
       [] {
         const AttribServices s = InstalledCopyOf<AttribServices>(AttribSetServices);
         EXPECT_EQ(s.attrib, CharCliAttribGet);
         EXPECT_EQ(s.attribEnum, CharCliAttribEnum);
         // Raising and lowering an attribute are separate requests, and neither returns the new
         // value here. The display reads it again through the first entry.
         EXPECT_EQ(s.increase, CharCliAttribIncrease);
         EXPECT_EQ(s.decrease, CharCliAttribDecrease);
         EXPECT_EQ(s.mapKind, MissionCliGetMap);
         EXPECT_EQ(s.missionFlags, MissionCliGetMissionFlags);
         EXPECT_EQ(s.bounds, CharCliExperienceGetSkillBounds);
         // Showing a title and hiding it are two calls, so no special title number is needed to
         // mean none.
         EXPECT_EQ(s.setDisplayedTitle, CharCliSetDisplayedTitle);
         EXPECT_EQ(s.hideTitle, CharCliHideTitle);
         EXPECT_EQ(s.titleEnum, CharCliTitleEnum);
       }},
      {"InvStorageSetServices",
       [] {
         const InvStorageServices s = InstalledCopyOf<InvStorageServices>(InvStorageSetServices);
         EXPECT_EQ(s.featureTotal, AccountCliFeatureGetTotal);
         // Gold is moved by one function for both directions. The preferences below keep how the
         // storage window was left.
         EXPECT_EQ(s.transferGold, ItemCliTransferGold);
         EXPECT_EQ(s.prefGetFlag, PrefGetFlag);
         EXPECT_EQ(s.prefSetValue, PrefSetValue);
       }},
      {"MarpSetServices",
       [] {
         const MarpServices s = InstalledCopyOf<MarpServices>(MarpSetServices);
         // Compared with the default table's own entry, since no function name is at hand. The
         // next line is needed with it: two null entries would be equal as well.
         EXPECT_EQ(s.itemName, MarpDefaultServices()->itemName);
         EXPECT_NE(s.itemName, nullptr);
       }},
      {"InvWinSetServices",
       [] {
         const InvWinServices s = InstalledCopyOf<InvWinServices>(InvWinSetServices);
         EXPECT_EQ(s.statVisibility, CharCliGetStatVisibility);
         EXPECT_EQ(s.setVisibility, CharCliSetEquipmentVisibility);
         EXPECT_EQ(s.controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s.isPvpCharacter, CharCliIsPvpCharacter);
         EXPECT_EQ(s.mapKind, MissionCliGetMap);
         EXPECT_EQ(s.playerGuildId, GuildCliGetPlayerGuildId);
         EXPECT_EQ(s.guildLevel, GuildCliGetGuildLevel);
         EXPECT_EQ(s.agentName, CharCliAgentGetName);
         EXPECT_EQ(s.prefGetValue, PrefGetValue);
         EXPECT_EQ(s.prefSetValue, PrefSetValue);
         EXPECT_EQ(s.storageMenuProc, TemplatesStorageMenuProc);
         // The window is put together from these procedures: the panel of a bag, the bar of bags
         // and a single slot, then the doll and the roster. All have one type, so their order in
         // the table is checked by name.
         EXPECT_EQ(s.bagPanelProc, InvBagProc);
         EXPECT_EQ(s.bagsBarProc, InvBagsProc);
         EXPECT_EQ(s.slotProc, InvSlotProc);
         EXPECT_EQ(s.agentDollProc, GmAgentDollProc);
         EXPECT_EQ(s.rosterProc, GmPosseRosterProc);
         // Without an inventory the item client is not asked.
         uint32_t inEffect = 1;
         // The value behind the pointer starts at 1 and must come back as 0. So the function has
         // to write its second result even when it finds no item, and a caller can rely on it
         // without clearing it first.
         EXPECT_EQ(s.equippedItem(0, 0, &inEffect), 0u);
         EXPECT_EQ(inEffect, 0u);
         EXPECT_EQ(s.bagItemId(ITEM_BAG_SLOTS), 0u);
       }},
      {"QuestSetServices",
       [] {
         const QuestServices s = InstalledCopyOf<QuestServices>(QuestSetServices);
         EXPECT_EQ(s.challengeEnum, CharCliChallengeEnum);
         EXPECT_EQ(s.challengeGetText, CharCliChallengeGetText);
         EXPECT_EQ(s.challengeGetDescription, CharCliChallengeGetDescription);
         // The active challenge can be read, set and cleared, and clearing is a call of its own.
         // Abandoning one is different again, since it gives up the challenge and not just the
         // mark.
         EXPECT_EQ(s.challengeGetActive, CharCliChallengeGetActive);
         EXPECT_EQ(s.challengeSetActive, CharCliChallengeSetActive);
         EXPECT_EQ(s.challengeClearActive, CharCliChallengeClearActive);
         EXPECT_EQ(s.challengeAbandon, CharCliChallengeAbandon);
         EXPECT_EQ(s.challengeRequestDescription, CharCliChallengeRequestDescription);
         EXPECT_EQ(s.questInfoEnum, CharCliQuestInfoEnum);
         EXPECT_EQ(s.questInfoGet, CharCliQuestInfoGet);
         EXPECT_EQ(s.missionMap, MissionCliGetMap);
         EXPECT_EQ(s.missionId, MissionCliGetMissionId);
         ASSERT_NE(s.mapName, nullptr);
         // The name function is called, so the check above must stop the row when it is null.
         // Number 877 has to give null and not some text, which callers must expect.
         EXPECT_EQ(s.mapName(877), nullptr);
       }},
      {"FeatSetServices",
       [] {
         const FeatServices s = InstalledCopyOf<FeatServices>(FeatSetServices);
         EXPECT_EQ(s.request, MissionCliRequestFeatBoard);
         // A board is requested first and its entries are read afterwards, both from the mission
         // client. What the board is about is constant data and is there from the beginning.
         EXPECT_EQ(s.entry, MissionCliGetFeatEntry);
         EXPECT_EQ(s.board, ConstFeatGet);
         EXPECT_EQ(s.agentExists, AgentExists);
         EXPECT_EQ(s.agentName, CharCliAgentGetName);
       }},
      {"StoreBackdropSetServices",
       [] {
         const StoreBackdropServices *s =
             Installed<const StoreBackdropServices *>(StoreBackdropSetServices);
         EXPECT_EQ(s->modelCreate, ModelCreate);
         EXPECT_EQ(s->modelRender, ModelRender);
         // Creating and rendering are the model module's functions and can be compared. Closing
         // has no name here and is checked for presence, since the backdrop has to give its model
         // back.
         EXPECT_NE(s->modelClose, nullptr);
       }},
      {"StoreCartSetServices",
       [] {
         const StoreCartServices *s = Installed<const StoreCartServices *>(StoreCartSetServices);
         EXPECT_EQ(s->recordGet, ConstStoreGet);
         EXPECT_EQ(s->categoryGet, ConstStoreGetCategory);
         // The cart needs the account's territory and the text's language, and they come from
         // different modules. A player may well read one language in another territory.
         EXPECT_EQ(s->accountTerritory, GcGetAccountTerritory);
         EXPECT_EQ(s->textLanguage, TextGetLanguage);
         EXPECT_EQ(s->broadcast, FrameBroadcastMessage);
       }},
      {"StoreFileSetServices",
       [] {
         const StoreFileServices *s = Installed<const StoreFileServices *>(StoreFileSetServices);
         EXPECT_EQ(s->requestFiles, DnRequestFiles);
         EXPECT_EQ(s->readComplete, FileIsReadComplete);
         // Files are closed with HandleClose. Requesting a file, asking whether it is complete and
         // closing it belong to three modules, and the opening below is a function without a name
         // here.
         EXPECT_EQ(s->closeFile, HandleClose);
         EXPECT_NE(s->openFile, nullptr);
       }},
      {"StorePaySetServices",
       [] {
         const StorePayServices *s = Installed<const StorePayServices *>(StorePaySetServices);
         EXPECT_EQ(s->getSubtotal, GcStoreGetSubtotal);
         EXPECT_EQ(s->getPhoneOffer, GcStoreGetPhoneOffer);
         EXPECT_EQ(s->phonePurchase, GcStorePhonePurchase);
         EXPECT_EQ(s->fileTime, TimeGetFileTime);
         // Opening a page and naming the provider are checked for presence only. The calls above,
         // which ask for sums and buy, must be the login client's own.
         EXPECT_NE(s->openUrl, nullptr);
         EXPECT_NE(s->providerHost, nullptr);
       }},
      {"StoreSetServices",
       [] {
         const StoreServices s = InstalledCopyOf<StoreServices>(StoreSetServices);
         EXPECT_EQ(s.request, GcStoreRequest);
         EXPECT_EQ(s.getItems, GcStoreGetItems);
         // Guests and players with an account get their lists from different calls. The two slots
         // look alike, so both are compared by name.
         EXPECT_EQ(s.getItemsGuest, GcStoreGetItemsGuest);
         EXPECT_EQ(s.login, GcStoreLogin);
         EXPECT_EQ(s.createAccount, GcStoreCreateAccount);
         EXPECT_EQ(s.purchase, GcStorePurchase);
         EXPECT_EQ(s.end, GcStoreEnd);
         EXPECT_EQ(s.setMusic, SndSetMusic);
         EXPECT_NE(s.playSound, nullptr);
       }},
      {"TemplatesSetWindowServices",
       [] {
         const TemplatesWindowServices *s =
             Installed<const TemplatesWindowServices *>(TemplatesSetWindowServices);
         EXPECT_EQ(s->displayText, CommCliDisplayCodedText);
         EXPECT_EQ(s->membershipLocked, PartyCliIsMembershipLocked);
         EXPECT_EQ(s->requestEquipmentTemplate, ItemCliRequestEquipmentTemplate);
         // The skill mission for such a character is only checked to be there. The entries above
         // can be compared, and the lock on the party is the same function that the party's
         // buttons use.
         EXPECT_NE(s->pvpSkillMission, nullptr);
       }},
      {"PvpItemSetServices",
       [] {
         const PvpItemServices *s = Installed<const PvpItemServices *>(PvpItemSetServices);
         // The pointer is compared with the default table, because the module uses the table where
         // it lies. The roster below is the one the inventory window shows.
         EXPECT_EQ(s, PvpItemDefaultServices());
         EXPECT_EQ(s->createPvpItem, ItemCliCreatePvpItem);
         EXPECT_EQ(s->rosterProc, GmPosseRosterProc);
       }},
      {"TemplatesSetServices",
       [] {
         const TemplatesServices *s = Installed<const TemplatesServices *>(TemplatesSetServices);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->isObserver, MissionCliIsObserver);
         // A template sets attributes and loads a skill bar by two separate calls, so one of them
         // can take effect without the other.
         EXPECT_EQ(s->attribSetValues, CharCliAttribSetValues);
         EXPECT_EQ(s->skillBarLoad, CharCliSkillBarLoad);
         EXPECT_EQ(s->createPvpItem, ItemCliCreatePvpItem);
         EXPECT_EQ(s->agentInventory, GmItemGetAgentInventory);
         EXPECT_EQ(s->rescan, AccountCliTemplateRescan);
         // Item 0 is enough as a sample: the profession given for it must be its record's item
         // class. The function reads constant data, so no character is needed.
         EXPECT_EQ(s->pvpItemProfession(0), ConstItemPvpGet(0)->itemClass);
       }},
      {"CardSelectSetSoundProc",
       [] { EXPECT_EQ(Installed<CardSelectSoundProc>(CardSelectSetSoundProc), CardSelectDefaultSoundProc()); }},
      {"CrPageSetSoundProc",
       [] { EXPECT_EQ(Installed<CrPageSoundProc>(CrPageSetSoundProc), CrPageDefaultSoundProc()); }},
      {"CtlEditSetLetterProc",
       [] { EXPECT_EQ(Installed<CtlEditLetterProc>(CtlEditSetLetterProc), CharIsLetter); }},
      {"DnSetManifestProc",
       [] {
         DnManifestProc manifest = Installed<DnManifestProc>(DnSetManifestProc);
         ASSERT_NE(manifest, nullptr);
         // Three kinds are asked for, 0, 1 and 2. The count starts at 7 in each round, so the zero
         // expected below must have been written for that very kind and cannot be left over from
         // the last one.
         for (uint32_t kind = 0; kind < 3; ++kind) {
           uint32_t count = 7;
           EXPECT_EQ(manifest(kind, &count), nullptr);
           EXPECT_EQ(count, 0u);
         }
       }},
      {"GmAgentDollSetServices",
       [] {
         const GmAgentDollServices s = InstalledCopyOf<GmAgentDollServices>(GmAgentDollSetServices);
         // The doll takes an agent's composite from the composite's views, so it shows the same
         // look as the agent in the world.
         EXPECT_EQ(s.agentComposite, CompositeViewAgentComposite);
         EXPECT_EQ(s.agentName, CharCliAgentGetName);
       }},
      {"OsSetInstanceActivateProc",
       [] {
         OsInstanceActivateProc activate = Installed<OsInstanceActivateProc>(OsSetInstanceActivateProc);
         ASSERT_NE(activate, nullptr);
         // No window carries this title, so the call must answer false. The check runs the real
         // search in this way without bringing any window to the front.
         EXPECT_FALSE(activate(u"No such product"));
       }},
      {"SndSetLineOfSightProc",
       [] {
         SndLineOfSightProc sight = Installed<SndLineOfSightProc>(SndSetLineOfSightProc);
         ASSERT_NE(sight, nullptr);
         const float a[3] = {0, 0, 0}, b[3] = {1000, 0, 0};
         float distance = 1.0f;
         // With no map loaded, the start-up's function stops at its first condition and returns
         // false. The two points, 1000 apart, are never looked at. A function wired straight to
         // the map's query would be asked about a map that is not there.
         EXPECT_FALSE(sight(a, b, 0x1C, &distance));  // no map, nothing in the way
       }},
      {"InvSalvageSetServices",
       [] {
         const InvSalvageServices s = InstalledCopyOf<InvSalvageServices>(InvSalvageSetServices);
         EXPECT_EQ(s.salvageCancel, ItemCliSalvageCancel);
         // Taking materials and taking an upgrade out are two calls, ItemCliSalvageItem and
         // ItemCliSalvageComponent. They do different things to the same item and must not be
         // exchanged.
         EXPECT_EQ(s.salvageMaterials, ItemCliSalvageItem);
         EXPECT_EQ(s.salvageUpgrade, ItemCliSalvageComponent);
         EXPECT_EQ(s.acceptUnclaimed, ItemCliAcceptAuxBag);
         EXPECT_EQ(s.upgradeDecline, ItemCliCancelUpgrade);
         EXPECT_EQ(s.upgradeAccept, ItemCliConfirmUpgrade);
         EXPECT_EQ(s.prefSetFlag, PrefSetFlag);
       }},
      {"InvSetServices",
       [] {
         const InvServices s = InstalledCopyOf<InvServices>(InvSetServices);
         EXPECT_EQ(s.formula, ItemCliGetFormula);
         EXPECT_EQ(s.dyeItem, ItemCliDyeItem);
         EXPECT_EQ(s.applyToInventoryItem, ItemCliApplyToInventoryItem);
         EXPECT_EQ(s.swapBagSlots, ItemCliSwapBagSlots);
         EXPECT_EQ(s.moveBag, ItemCliMoveBag);
         EXPECT_EQ(s.destroyItem, ItemCliDestroyItem);
         // The inventory takes items off through GmItemUnequip, a function of the UI, and not by
         // the character client's call that the item table holds. A fake for one does not catch
         // the other.
         EXPECT_EQ(s.unequip, GmItemUnequip);
         // This is the player's own side of a trade, so the inventory can tell which of its items
         // are on offer. The partner's side is in the trade window's table.
         EXPECT_EQ(s.tradeOffer, TradeCliGetPlayerOffer);
         EXPECT_EQ(s.playSound, GmTextPopupPlaySound);
       }},
      {"VnUnlockSetServices",
       [] {
         const VnUnlockServices s = VnUnlockSetServices(nullptr);
         VnUnlockSetServices(&s);
         EXPECT_EQ(s.sendChoice, CharCliDialogSendChoice);
         EXPECT_EQ(s.unlockCount, UiAccountGetUnlockCount);
         EXPECT_EQ(s.costTable, CharCliGetCostTable);
         EXPECT_EQ(s.skillListProc, GmCtlSkillListProc);
         EXPECT_EQ(s.dollProc, GmDollProc);
       }},
  };
  // The map lives as long as the program, so callers may keep the reference. It is constant, so a
  // test cannot add a row of its own to it.
  return checks;
}

// Each of those tables is named by the start-up's own code, not merely left
// at the default it shares: the checks above cannot tell the two apart.
TEST(MainServicesTest, StartUpNamesEveryTable) {
  // The test reads the start-up's source as text while it runs, so the source tree has to be where
  // YV_SOURCE_ROOT pointed when the test was built.
  std::ifstream file(std::string(YV_SOURCE_ROOT) + "/yv/main/mainsvc.cpp");
  std::stringstream text;
  // Copies the whole file into the stream at once. If the file could not be opened nothing is
  // copied and the text stays empty, which the line below turns into a clear message.
  text << file.rdbuf();
  const std::string source = text.str();
  // Stops here on an empty text. Otherwise each setter would be reported as missing, and the real
  // cause, a wrong path, would be lost among them.
  ASSERT_FALSE(source.empty()) << "mainsvc.cpp not found under " << YV_SOURCE_ROOT;
  // Only the row's name is used, and its check is not run. The two spaces before the name and the
  // bracket after it keep short names apart from long ones: ChatSetServices is also the end of
  // GmChatSetServices, and without the spaces that longer call would count for both. A call
  // therefore has to begin its own indented line.
  for (const auto &[setter, check] : MainServiceChecks())
    EXPECT_NE(source.find("  " + setter + "("), std::string::npos) << setter;
}
