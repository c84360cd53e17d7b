// The client's wiring: after start-up's installers every table the start-up
// owns holds the real module's entry, and every seam the code declares is
// accounted for: installed at start-up, answered by its default, installed
// by the module that answers it, or waiting for a module the client lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exetime.h"
#include "base/os/install/ininstall.h"
#include "base/os/install/infolder_internal.h"
#include "base/os/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimeread.h"
#include "engine/event/event.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse_internal.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapquery.h"
#include "engine/map/props/props.h"
#include "engine/map/props/props_internal.h"
#include "engine/map/sight/sight.h"
#include "engine/map/zones/zones_internal.h"
#include "engine/model/mdlpose.h"
#include "engine/model/mdltick_internal.h"
#include "engine/model/model.h"
#include "engine/sound/sound.h"
#include "net/const/constfilterchat.h"
#include "net/diaglib/diaglib.h"
#include "net/filecli/fcsrv_internal.h"
#include "net/gamelib/gmchattext.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgconn_internal.h"
#include "net/msg/msgcrypt.h"
#include "platform/win/win.h"
#include "platform/win/win_internal.h"
#include "yv/agentview/avanim.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avmannequin.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avmusic_internal.h"
#include "yv/agentview/avproj.h"
#include "yv/agentview/avselect.h"
#include "yv/agentview/avshadow.h"
#include "yv/agentview/avstreak.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccplayer.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccscore.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/chat/chatfilter.h"
#include "yv/comm/commcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsbase.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/download/download.h"
#include "yv/item/cli/itcli.h"
#include "yv/item/cli/itfixture_test.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/net/cli/gcgamecmd_internal.h"
#include "engine/services/postproc/postprocmanager.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prconst.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/account/actdlgconciseskilltextoffer.h"
#include "yv/ui/account/actmatrixcard.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/dialog/dlgdev.h"
#include "yv/ui/dialog/dlgoptgr.h"
#include "yv/ui/game/agenttext/at.h"
#include "yv/ui/game/camctl.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmchatlog.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmcine.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/map/mapview.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmmission.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmanim.h"
#include "yv/ui/game/gmdmgmon.h"
#include "yv/ui/game/gmhelpguide.h"
#include "yv/ui/game/gmnotice.h"
#include "yv/ui/game/gmcharstat.h"
#include "yv/ui/game/gmfloater.h"
#include "yv/ui/game/gmmatchstatus.h"
#include "yv/ui/game/gmupkeep.h"
#include "yv/ui/game/gmvote.h"
#include "yv/ui/game/gmmercroster.h"
#include "yv/ui/game/gmstylist.h"
#include "base/rtl/random.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmshell.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskchoice.h"
#include "yv/ui/game/gmskdeck.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/gmskhelpers.h"
#include "yv/ui/game/gmagentdialogue.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/gmscreenlabel.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmtarget.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmskmonitor.h"
#include "yv/ui/game/gmsktip.h"
#include "yv/ui/game/map/mapframe.h"
#include "yv/ui/game/map/mapwin.h"
#include "yv/ui/game/map/maptag.h"
#include "yv/ui/game/map/maptravel.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmtipitem.h"
#include "yv/ui/game/gmtrade.h"
#include "yv/ui/game/gmfriends.h"
#include "yv/ui/game/charcreate/charcreatechooser.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatedoll.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmcoreaction.h"
#include "yv/ui/game/gmnpcdlg.h"
#include "yv/ui/game/party/gmherocmd.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/party/ptformation.h"
#include "yv/ui/game/party/ptframe.h"
#include "yv/ui/game/party/ptminion.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptsearchwin.h"
#include "yv/ui/game/party/ptutil.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/gmwalk.h"
#include "yv/ui/game/gmweaponbar.h"
#include "yv/ui/game/gmbundle.h"
#include "yv/ui/game/gmdye.h"
#include "yv/ui/game/gmxpbar.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uipreview.h"
#include "yv/ui/uishot.h"
#include "engine/frame/frrig_test.h"
#include "engine/map/map.h"
#include "engine/services/postproc/postprocmanager.h"
#include "engine/map/mapmodels.h"
#include "engine/map/terrain/trntex.h"
#include "net/filecli/dnbloat.h"
#include "yv/account/cli/acctcli.h"
#include "yv/account/cli/accttmpl.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avcomposite.h"
#include "yv/agentview/avflag.h"
#include "yv/agentview/avitem.h"
#include "yv/agentview/avsound.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"
#include "yv/char/cli/ccreq.h"
#include "yv/chat/chat.h"
#include "yv/composite/cpsservices.h"
#include "yv/composite/view/cpsview.h"
#include "yv/cinematic/cinescript.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/const/constskill.h"
#include "yv/friend/friend.h"
#include "yv/gadget/cli/gadgetcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/game/guild/guildinvite.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/main/maincli_internal.h"
#include "yv/main/mainwire.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/ui/controls/uictldistrict.h"
#include "yv/ui/controls/uidnstat.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/dialog/dlgoptgeneral.h"
#include "yv/ui/dialog/dlgoptions.h"
#include "yv/ui/dialog/dlgtimeout.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uilang.h"
#include "yv/ui/uipregame.h"
#include "yv/ui/uireconnect.h"
#include "yv/ui/uistate.h"

// In mainwiredef_test.cpp: their headers cannot share this file's.
void CheckAttribHostDefault();
void CheckLoadingDefault();
void CheckOwnerAndEquipDefaults();

namespace {

enum Wiring {
  START,    // installed by the client's start-up (or the UI's start)
  DEFAULT,  // the default names the answering module
  SELF,     // the answering module installs itself
  WAITS,    // the default stands until the answering module exists
};

struct Seam {
  const char *setter;
  Wiring wiring;
  const char *note;  // for WAITS: what the slot waits for
};

// Every seam setter the code declares. A new one must be added here with
// its wiring; one of START must have a check below.
const Seam SEAMS[] = {
    {"AccountCliSetServices", START, nullptr},
    {"ActOfferSetSkillTextProc", START, nullptr},
    {"ActSetServices", DEFAULT, nullptr},
    {"AgentSetSendProc", DEFAULT, nullptr},
    {"AtSetServices", DEFAULT, nullptr},
    {"AtSetViewHost", START, nullptr},
    {"AvAnimSetModelApi", DEFAULT, nullptr},
    {"AvApiSetServices", START, nullptr},
    {"AvCharSetServices", START, nullptr},
    {"AvFlagSetServices", DEFAULT, nullptr},
    {"AvGadgetSetServices", START, nullptr},
    {"AvItemSetServices", START, nullptr},
    {"AvMannequinSetServices", DEFAULT, nullptr},
    {"AvSelectSetServices", DEFAULT, nullptr},
    {"AvSetCompositeApi", START, nullptr},
    {"AvSetMapApi", DEFAULT, nullptr},
    {"AvSetModelApi", DEFAULT, nullptr},
    {"AvSetServices", DEFAULT, nullptr},
    {"AvSetSoundApi", DEFAULT, nullptr},
    {"AvSetStreakClassProc", DEFAULT, nullptr},
    {"AvSetTerrainLineProc", DEFAULT, nullptr},
    {"AvShadowSetServices", DEFAULT, nullptr},
    {"CamCtlSetHost", DEFAULT, nullptr},
    {"CamRigSetHost", DEFAULT, nullptr},
    {"CardSelectSetSoundProc", WAITS, "the archive files of the card selection's sounds"},
    {"CharCliAttribSetHost", DEFAULT, nullptr},
    {"CharCliBuffSetHost", DEFAULT, nullptr},
    {"CharCliChalSetHost", DEFAULT, nullptr},
    {"CharCliChatSetHost", DEFAULT, nullptr},
    {"CharCliHeroSetHost", START, nullptr},
    {"CharCliObjSetHost", START, nullptr},
    {"CharCliPetSetHost", DEFAULT, nullptr},
    {"CharCliPlayerSetHost", DEFAULT, nullptr},
    {"CharCliScoreSetHost", DEFAULT, nullptr},
    {"CharCliSetRecvProc", DEFAULT, nullptr},
    {"CharCliSetSendProc", DEFAULT, nullptr},
    {"CharChooserSetHost", DEFAULT, nullptr},
    {"CharCliSetServices", START, nullptr},
    {"CharCreateSetServices", DEFAULT, nullptr},
    {"CharCreateWinSetHost", DEFAULT, nullptr},
    {"CinematicCliSetServices", DEFAULT, nullptr},
    {"CineSetServices", DEFAULT, "terrain updates: the map has no call for them yet"},
    {"CharCliSetViewProc", DEFAULT, nullptr},
    {"CharCliSetWorldHost", START, nullptr},
    {"CharCliSkillSetHost", DEFAULT, nullptr},
    {"CharCliStatSetHost", START, nullptr},
    {"CharCliVendorSetHost", DEFAULT, nullptr},
    {"ChatEditSetGuildProcs", START, nullptr},
    {"ChatFilterSetServices", DEFAULT, nullptr},
    {"ChatSetServices", DEFAULT, nullptr},
    {"CommCliSetServices", DEFAULT, nullptr},
    {"CompositeSetServices", START, nullptr},
    {"CrDollSetServices", DEFAULT, nullptr},
    {"CrPageSetSoundProc", WAITS, "the archive files of the creation pages' sounds"},
    {"CryptSetFoldMixProc", SELF, nullptr},
    {"CtlEditSetImeWindowProcs", DEFAULT, nullptr},
    {"CtlEditSetLetterProc", SELF, nullptr},
    {"DiagSetExecProc", DEFAULT, nullptr},
    {"DlgOptGeneralSetLanguageProcs", DEFAULT, nullptr},
    {"DlgOptGrSetServices", DEFAULT, "terrain re-apply: the map has no call for it yet"},
    {"DnSetExpander", START, nullptr},
    {"DnSetManifestProc", WAITS, "the base-id lists of the game data's download manifests"},
    {"DnWindowSetHooks", SELF, nullptr},
    {"DnsNameSetServerHost", SELF, nullptr},
    {"EnvSetHooks", SELF, nullptr},
    {"ErrSetAssertProc", SELF, nullptr},
    {"EventGrSetValidateProc", SELF, nullptr},
    {"EventSetDestroyProc", SELF, nullptr},
    {"EventSetInputHooks", SELF, nullptr},
    {"ExeSetQuitProc", SELF, nullptr},
    {"ExeSetWindowProcs", START, nullptr},
    {"FcArchiveSetHooks", SELF, nullptr},
    {"FcSrvSetCallbacks", SELF, nullptr},
    {"FcSrvSetSendProc", DEFAULT, nullptr},
    {"FrameFontSetTextStyleProc", SELF, nullptr},
    {"FrameKeySetEscapeProc", SELF, nullptr},
    {"FrameMouseSetCursorProcs", DEFAULT, nullptr},
    {"FrameMouseSetKeyProcs", SELF, nullptr},
    {"FramePlaceSetHooks", SELF, nullptr},
    {"FriendSetServices", DEFAULT, nullptr},
    {"GadgetCliSetServices", DEFAULT, nullptr},
    {"GcGameSetServices", DEFAULT, nullptr},
    {"GcSetClientHooks", SELF, nullptr},
    {"GmAgentDollSetServices", WAITS, "the agent views' composites of heroes, pets and others"},
    {"GmAgentDialogueSetServices", DEFAULT, nullptr},
    {"GmAgentLabelSetServices", DEFAULT, nullptr},
    {"GmAgentSelectionSetServices", DEFAULT, nullptr},
    {"GmAgentStatusSetServices", DEFAULT, nullptr},
    {"GmApiSetServices", DEFAULT, nullptr},
    {"GmCamSetHost", DEFAULT, nullptr},
    {"GmChatLogSetServices", DEFAULT, nullptr},
    {"GmChatSetServices", DEFAULT, nullptr},
    {"GmCharStatSetServices", DEFAULT, nullptr},
    {"GmCinematicSetServices", DEFAULT, nullptr},
    {"GmCommanderSetServices", DEFAULT, nullptr},
    {"GmCoreActionSetServices", DEFAULT, nullptr},
    {"GmCtlItemImageSetTipProcs", START, nullptr},
    {"GmCtlSkillCardSetServices", START, nullptr},
    {"GmCtlSkillListSetServices", START, nullptr},
    {"GmDeckSetControlProcs", WAITS, "the attribute list and the template control"},
    {"GmDeckSetServices", DEFAULT, nullptr},
    {"GmDmgMonitorSetServices", DEFAULT, nullptr},
    {"GmEffectSetServices", DEFAULT, nullptr},
    {"GmFriendsSetServices", START, nullptr},
    {"GmGoldSetServices", DEFAULT, nullptr},
    {"GmHelpGuideSetServices", DEFAULT, nullptr},
    {"GmItemSetServices", DEFAULT, nullptr},
    {"GmLabelSetServices", DEFAULT, nullptr},
    {"GmMatchSetServices", DEFAULT, nullptr},
    {"GmNoticeSetServices", DEFAULT, nullptr},
    {"GmMissionSetServices", DEFAULT, nullptr},
    {"GmNpcDialogSetServices", DEFAULT, nullptr},
    {"GmSkChoiceSetServices", DEFAULT, nullptr},
    {"GmSkChoiceSetTipProc", DEFAULT, nullptr},
    {"GmSkillBarSetServices", DEFAULT, nullptr},
    {"GmSkMonitorSetServices", DEFAULT, nullptr},
    {"GmStartMenuSetServices", DEFAULT, nullptr},
    {"GmTextPopupSetServices", DEFAULT, nullptr},
    {"GmTipItemSetServices", DEFAULT, nullptr},
    {"GmTradeSetServices", DEFAULT, nullptr},
    {"GmXpBarSetServices", DEFAULT, nullptr},
    {"GmCompassSetServices", DEFAULT, "selected map markers: the agent view has none yet"},
    {"GmViewSetChildProc", START, nullptr},
    {"GmViewDialogSetCommanderProcs", START, nullptr},
    {"GmViewDialogSetPartyProcs", START, nullptr},
    {"GmViewDialogSetServices", DEFAULT, nullptr},
    {"GmViewDialogSetVendorProc", START, nullptr},
    {"GmViewInputSetHost", DEFAULT, nullptr},
    {"GmViewMsgSetHost", DEFAULT, nullptr},
    {"GmViewSetServices", DEFAULT, nullptr},
    {"GmVoteSetServices", DEFAULT, nullptr},
    {"GmStylistSetServices", DEFAULT, nullptr},
    {"GmMercSetServices", DEFAULT, nullptr},
    {"GmWalkSetHost", DEFAULT, nullptr},
    {"GmWeaponBarSetServices", DEFAULT, nullptr},
    {"GmBundleSetServices", DEFAULT, nullptr},
    {"GmDyeSetServices", DEFAULT, nullptr},
    {"GmWorldHelpSetServices", DEFAULT, "guild-hall standing: no guild-client query yet"},
    {"GrClothSetModelHooks", SELF, nullptr},
    {"GrCloudSetModelProcs", SELF, nullptr},
    {"GrDeviceSetHooks", SELF, nullptr},
    {"GrLightSetPartitionProcs", SELF, nullptr},
    {"GrMaterialSetFileProcs", DEFAULT, nullptr},
    {"GrTextureSetFileProcs", DEFAULT, nullptr},
    {"GrTransformSetModelHooks", SELF, nullptr},
    {"GuildCliSetServices", DEFAULT, nullptr},
    {"GuildInviteSetGoldProc", DEFAULT, nullptr},
    {"GuildUiSetServices", DEFAULT, "whisper and guild-hall travel: no chat or travel request yet"},
    {"InstallFolderSetFreeSpaceProc", DEFAULT, nullptr},
    {"InstallFolderSetHooks", SELF, nullptr},
    {"InstallSetOwnerProc", DEFAULT, nullptr},
    {"ItemCliSetServices", DEFAULT, nullptr},
    {"LdSetServices", DEFAULT, nullptr},
    {"MapSetDefaultPropQueryProcs", SELF, nullptr},
    {"MapSetModelProcs", START, nullptr},
    {"MapSetPropQueryProcs", DEFAULT, nullptr},
    {"MapSetSightQueryProcs", SELF, nullptr},
    {"MapTagSetServices", DEFAULT, nullptr},
    {"MapTravelSetServices", DEFAULT, nullptr},
    {"MapViewSetServices", DEFAULT, nullptr},
    {"MapWinSetServices", DEFAULT, nullptr},
    {"MissionCliSetHost", START, nullptr},
    {"MissionCliSetPartyHooks", SELF, nullptr},
    {"ModelSetEffectProcs", DEFAULT, nullptr},
    {"ModelSetEventProcs", DEFAULT, nullptr},
    {"ModelSetMaterialProcs", SELF, nullptr},
    {"ModelSetTickProcs", SELF, nullptr},
    {"ModelSetUnitProcs", SELF, nullptr},
    {"MsgConnSetKeyAgreeProc", DEFAULT, nullptr},
    {"OsInputSetImeHooks", SELF, nullptr},
    {"OsSetInstanceActivateProc", SELF, nullptr},
    {"PartyCliSetServices", DEFAULT, nullptr},
    {"PathSetAltitudeProc", SELF, nullptr},
    {"PtButtonSetServices", DEFAULT, nullptr},
    {"PtFormationSetServices", DEFAULT, nullptr},
    {"PtFrameSetBodyProcs", START, nullptr},
    {"PtRosterSetServices", DEFAULT, nullptr},
    {"PtSearchSetServices", DEFAULT, nullptr},
    {"PtUtilSetServices", DEFAULT, nullptr},
    {"QuestSetServices", DEFAULT, nullptr},
    {"PathSetMapProcs", SELF, nullptr},
    {"PrefSetHooks", DEFAULT, nullptr},
    {"PrefSetValueMappingProc", START, nullptr},
    {"PropSetCreateProc", SELF, nullptr},
    {"PropSetDestroyProc", SELF, nullptr},
    {"PropsSetMapProcs", SELF, nullptr},
    {"PropsSetModelProcs", DEFAULT, "display modes: the model layer has none"},
    {"PropsSetPathModelProcs", DEFAULT, nullptr},
    {"ShoreSetVisDataProc", SELF, nullptr},
    {"SndSetLineOfSightProc", SELF, nullptr},
    {"StSetModelProcs", DEFAULT, nullptr},
    {"TemplatesSetServices", DEFAULT, nullptr},
    {"ThreadSetDeadlockReportProc", SELF, nullptr},
    {"TradeCliSetServices", DEFAULT, nullptr},
    {"TrnSetCubeMapProc", START, nullptr},
    {"TrnSetVisDataProc", SELF, nullptr},
    {"UiCharModelSetEquipProc", DEFAULT, nullptr},
    {"UiCharModelSetServices", DEFAULT, nullptr},
    {"UiCtlDnStatSetServices", DEFAULT, nullptr},
    {"UiCtlSetImeStateProc", DEFAULT, nullptr},
    {"UiGameSetActCreateProc", SELF, nullptr},
    {"UiGameSetActEditProc", SELF, nullptr},
    {"UiGameSetCharCreateProc", SELF, nullptr},
    {"UiGameSetGameViewProc", SELF, nullptr},
    {"UiGameSetLoadingProc", SELF, nullptr},
    {"UiGameSetPregameProc", SELF, nullptr},
    {"UiGameSetSkillTextOfferProc", SELF, nullptr},
    {"UiIconSetServices", DEFAULT, nullptr},
    {"UiMapThumbnailSetFileProc", DEFAULT, nullptr},
    {"UiReconnectSetSkinProcs", START, nullptr},
    {"UiRootSetOptionsProcs", START, nullptr},
    {"UiSetRootProc", DEFAULT, nullptr},
    {"UiWindowSetSkinStartProc", SELF, nullptr},
    {"UrlSetOpenProc", SELF, nullptr},
    {"VnSetServices", DEFAULT, nullptr},
    {"WinClipboardSetHooks", DEFAULT, nullptr},
    {"WorldMapSetProcs", DEFAULT, nullptr},
    {"ZnSetClusterHooks", SELF, nullptr},
    {"ZnSetClusterPartsProc", SELF, nullptr},
    {"ZnSetPathDataProc", DEFAULT, nullptr},
    {"ZnSetVisDataProc", SELF, nullptr},
};

// The names the headers declare, test headers left out.
std::set<std::string> DeclaredSetters() {
  static const std::regex SETTER(
      R"(\b([A-Z][A-Za-z0-9]*Set[A-Za-z0-9]*(Services|Host|Hooks|Proc|Procs|Callbacks|Expander|Api))\s*\()");
  std::set<std::string> names;
  const std::string root = YV_SOURCE_ROOT;
  for (const char *folder : {"base", "engine", "net", "platform", "yv"}) {
    std::filesystem::recursive_directory_iterator it(root + "/" + folder), end;
    for (; it != end; ++it) {
      const std::string path = it->path().string();
      if (!it->is_regular_file() || path.size() < 2 || path.substr(path.size() - 2) != ".h" ||
          path.find("_test.h") != std::string::npos)
        continue;
      std::ifstream file(path);
      std::stringstream text;
      text << file.rdbuf();
      const std::string s = text.str();
      for (std::sregex_iterator m(s.begin(), s.end(), SETTER), mend; m != mend; ++m)
        names.insert((*m)[1]);
    }
  }
  return names;
}

TEST(MainSeamsTest, EverySeamIsAccountedFor) {
  std::set<std::string> listed;
  for (const Seam &seam : SEAMS) {
    EXPECT_TRUE(listed.insert(seam.setter).second) << seam.setter << " listed twice";
    if (seam.wiring == WAITS) {
      EXPECT_NE(seam.note, nullptr) << seam.setter << ": name what it waits for";
    }
  }
  const std::set<std::string> declared = DeclaredSetters();
  ASSERT_GT(declared.size(), 100u) << "the headers were not found under " << YV_SOURCE_ROOT;
  for (const std::string &name : declared)
    EXPECT_TRUE(listed.count(name)) << name << " is declared but its wiring is not listed";
  for (const std::string &name : listed)
    EXPECT_TRUE(declared.count(name)) << name << " is listed but no longer declared";
}

// Reads an installed table through a setter that returns the previous one.
template <typename T, typename Set>
T Installed(Set set) {
  T current = set(T{});
  set(current);
  return current;
}

class MainWireTest : public testing::Test {
protected:
  void SetUp() override {
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    CompositeViewInstall(true);
    MainCliInstallWiring();
    UiStartMissionClient();
  }
  void TearDown() override {
    MissionCliSetHost(nullptr);
    UiSetMissionClientReady(false);
    PregameHostReset();
    TrnSetCubeMapProc(nullptr);
    for (int32_t code : std::initializer_list<int32_t>{CONTROL_DISTRICT, CONTROL_MISSION_STATUS, CONTROL_HINT, CONTROL_NOTIFY_TEXT,
                         CONTROL_DOWNLOAD_STATUS, CONTROL_CLOCK, CONTROL_PERF, CONTROL_CHAT,
                         CONTROL_DEV_SOUND, CONTROL_DEV_TEXT, CONTROL_START_MENU_BAR})
      GmViewSetChildProc(code, nullptr);
    GmViewSetChildProc(CONTROL_CINEMATIC, nullptr);
    GmViewSetChildProc(CONTROL_SKILL_BAR, nullptr);
    GmViewSetChildProc(CONTROL_COMPASS, nullptr);
    for (int32_t code : {CONTROL_EFFECTS, CONTROL_SKILL_UPKEEP, CONTROL_SKILL_MONITOR,
                         CONTROL_SKILL_WARMUP})
      GmViewSetChildProc(code, nullptr);
    for (int32_t code : {CONTROL_DAMAGE_MONITOR, CONTROL_BLURB, CONTROL_ANIM_MONITOR})
      GmViewSetChildProc(code, nullptr);
    GmViewSetChildProc(CONTROL_WEAPON_BAR, nullptr);
    GmViewSetChildProc(CONTROL_BUNDLE, nullptr);
    for (int32_t code : std::initializer_list<int32_t>{CONTROL_MISSION_PROGRESS,
                                                       CONTROL_LEVEL_PROGRESS, CONTROL_GOLD_DROP,
                                                       CONTROL_ITEM_DROP, CONTROL_ITEM_MOVE,
                                                       CONTROL_PARTY_MAIN})
      GmViewSetChildProc(code, nullptr);
    GmViewSetChildProc(CONTROL_WORLD_MAP, nullptr);
    GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_MAP_WINDOW, nullptr);
    MapSetModelProcs(nullptr);
    for (const MainCliExpander &e : MAINCLI_EXPANDERS)
      DnSetExpander(e.fileType, nullptr);
    CompositeSetServices({});
    AccountCliSetServices(nullptr);
    AvCharSetServices(nullptr);
    AvItemSetServices(nullptr);
    ExeSetWindowProcs(nullptr);
    CharCliSetWorldHost(nullptr);
    CharCliHeroSetHost(nullptr);
    UiShellResetServices();
    AvSetCompositeApi(nullptr);
    AvGadgetSetServices(nullptr);
    CharCliStatSetHost(nullptr);
    CharCliObjSetHost(nullptr);
    CharCliSetServices(nullptr);
    GmCtlSkillListSetServices(nullptr);
    GmCtlSkillCardSetServices(nullptr);
    GmFriendsSetServices(nullptr);
    PrefSetValueMappingProc(nullptr);
    AtSetViewHost(nullptr);
    PtFrameSetBodyProcs(nullptr);
    GmViewDialogSetPartyProcs(nullptr);
    CompositeViewInstall(false);
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }

  PropContext *m_context = nullptr;
};

TEST_F(MainWireTest, StartUpInstallsTheRealEntries) {
  const std::map<std::string, std::function<void()>> checks = {
      // The agent texts keep inside the game view as it was laid out.
      {"AtSetViewHost",
       [] {
         EXPECT_EQ(AtView().viewSize, GmViewGetSize);
         EXPECT_NE(AtView().cameraPosition, nullptr);
         EXPECT_EQ(AtView().agentDollProc, GmAgentDollProc);
       }},
      {"AvApiSetServices",
       [] {
         const AvApiServices *installed = Installed<const AvApiServices *>(AvApiSetServices);
         AvApiSetServices(nullptr);
         const AvApiServices *defaults = AvApiSetServices(installed);
         EXPECT_NE(installed, defaults);
       }},
      {"AvGadgetSetServices",
       [] {
         EXPECT_EQ(&AvGadgetServ(), GadgetCliViewServices());
         // The gadget client knows no team yet: no colour for a gadget's team.
         uint32_t color = 9;
         EXPECT_FALSE(AvGadgetServ().partyColor(77, &color));
       }},
      // The name tags' guild entries are the guild client's and their name
      // the character client's; the party, team and cinematic entries keep
      // their defaults until those clients answer.
      {"AvCharSetServices",
       [] {
         const AvCharServices &s = AvCharServ(), &d = AvCharDefaultServices();
         EXPECT_EQ(&s, &MainCliCharViewServices());
         EXPECT_EQ(s.guildTag, GuildCliGetGuildTag);
         EXPECT_EQ(s.ownGuild, GuildCliGetPlayerGuildId);
         EXPECT_EQ(s.allianceKind, GuildCliGetAllianceMemberKind);
         EXPECT_NE(s.charName, d.charName);
         // The server names agent 7 (message 156): its tag shows that name.
         const uint32_t values[] = {7};
         const char16_t *const texts[] = {u"Ann"};
         const CharRecvCall named = {156, "", 1, values, 1, texts};
         ASSERT_TRUE(CharCliPlayerRecv(&named));
         ASSERT_NE(s.charName(7), nullptr);
         EXPECT_EQ(std::u16string(s.charName(7)), u"Ann");
         EXPECT_FALSE(s.displayNameOverride(7));  // not the own character
       }},
      // The ground items answer from the item client: an item announced
      // without its details has no name yet.
      {"AvItemSetServices",
       [] {
         const AvItemServices &s = AvItemServ();
         EXPECT_EQ(&s, &MainCliItemViewServices());
         auto feed = [](const ItemRecord &record) {
           const uint32_t id = ByteGetLe32(record.bytes.data());
           std::vector<uint8_t> bytes = record.bytes;
           bytes.resize(ItemCliRecvRecordBytes(id));
           return ItemCliGetRecvProc(id)(bytes.data(), nullptr);
         };
         // 354: item, file, type, material, dye, formula, its argument, flags, value.
         ASSERT_EQ(feed(ItemRecord(354).U32(41).U32(0x1234).U32(2).U32(1).U32(3).U32(0).U32(0)
                            .U32(ITEM_FLAG_NO_MARKER).U32(0)),
                   1u);
         ASSERT_EQ(feed(ItemRecord(354).U32(42).U32(40).U32(7).U32(0).U32(0).U32(0).U32(0)
                            .U32(ITEM_FLAG_COMPOSITE).U32(0)),
                   1u);
         AvItemInfo info = {};
         ASSERT_TRUE(s.info(41, &info));
         EXPECT_EQ(info.type, 2u);
         EXPECT_EQ(info.flags, (uint32_t)ITEM_FLAG_NO_MARKER);
         EXPECT_FALSE(info.composite);
         char16_t path[FILE_ID_PATH_CHARS];
         FileIdToPath(0x1234, path);
         ASSERT_NE(info.modelFile, nullptr);
         EXPECT_EQ(std::u16string(info.modelFile), std::u16string(path));
         EXPECT_EQ(info.dye, 3u);
         ASSERT_TRUE(s.info(42, &info));
         EXPECT_TRUE(info.composite);
         EXPECT_EQ(info.modelFile, nullptr);
         EXPECT_FALSE(s.info(9, &info));
         EXPECT_EQ(s.name(41, 255), nullptr);
         EXPECT_EQ(s.displayName(41), nullptr);
         // With its details (356: item, definition, quantity, base name, code)
         // the item has its name.
         TextWordArray base;
         TextEncodeIdInto(&base, 900);
         ASSERT_EQ(feed(ItemRecord(356).U32(41).U32(77).U32(1).Str(base.Ptr(), 64).Words({})), 1u);
         const char16_t *name = s.name(41, 255);
         ASSERT_NE(name, nullptr);
         EXPECT_TRUE(TextValidateCoded(name));
         // An owner's name follows the display name, or stands alone.
         const char16_t *owned = s.ownerText(base.Ptr(), 77);
         ASSERT_NE(owned, nullptr);
         EXPECT_TRUE(TextValidateCoded(owned));
         EXPECT_GT(std::u16string(owned).size(), std::u16string(base.Ptr()).size());
         EXPECT_TRUE(TextValidateCoded(s.ownerText(nullptr, 77)));
         EXPECT_FALSE(s.agentIsChar(77));
         ItemCliReset();
       }},
      // Error boxes are the window layer's; no key is held until the root
      // frame stands.
      {"ExeSetWindowProcs",
       [] {
         EXPECT_EQ(ExeAsyncKeyState(VK_SHIFT), 0);
         if (!WinIsHeadless())
           return;
         const uint32_t before = g_win.lastBox.count;
         ExeErrorBox(u"Disk full!", u"Error");
         EXPECT_EQ(g_win.lastBox.count, before + 1);
         EXPECT_EQ(g_win.lastBox.text, u"Disk full!");
         const uint32_t type = MB_ICONERROR | MB_SYSTEMMODAL;
         EXPECT_EQ(g_win.lastBox.type & type, type);
       }},
      {"ChatEditSetGuildProcs",
       [] {
         const ChatGuildProcs *procs = Installed<const ChatGuildProcs *>(ChatEditSetGuildProcs);
         ASSERT_NE(procs, nullptr);
         EXPECT_EQ(procs->playerName, GuildCliGetPlayerName);
         uint32_t cursor = 0, online = 0;
         EXPECT_EQ(procs->enumMembers(&cursor, &online), nullptr);  // no guild yet
       }},
      {"AvSetCompositeApi",
       [] {
         EXPECT_NE(AvComposite().archiveFileName, AvCompositeDefaultApi().archiveFileName);
         EXPECT_NE(UiShell().mapLoad, nullptr);
       }},
      {"AccountCliSetServices",
       [] {
         EXPECT_EQ(AccountCliGetServices(), &MainCliAccountServices());
         // The PvP unlock names come from the item client's name builder.
         const char16_t *text = nullptr;
         uint32_t second = 7;
         AccountCliPvpItemGetInfo(0, 1, &text, &second);
         ASSERT_NE(text, nullptr);
         EXPECT_NE(text[0], 0);
       }},
      // The server's confirmation of the party's flag puts the world's
      // flag 0 there; a point without a position takes it down.
      {"CharCliHeroSetHost",
       [] {
         static std::vector<uint32_t> s_asked;
         s_asked.clear();
         AvFlagServices flags = {[](uint32_t flag) -> const char16_t * {
           s_asked.push_back(flag);
           return nullptr;
         }};
         AvFlagSetServices(&flags);
         AvServices world = AvServ();  // no map here: level ground
         world.mapGetAltitude = [](float, float, int32_t) { return 0.0f; };
         const AvServices *before = AvSetServices(&world);
         auto flagAll = [](float x) {
           uint32_t words[4] = {0, 0, 0, 0};
           memcpy(&words[0], &x, 4);
           memcpy(&words[1], &x, 4);
           const CharRecvCall call = {103, "", 4, words, 0, nullptr};
           CharCliHeroRecv(&call);
         };
         flagAll(200);
         flagAll(INFINITY);
         AvFlagSetServices(nullptr);
         AvSetServices(before);
         EXPECT_EQ(s_asked, std::vector<uint32_t>{0});
       }},
      {"CharCliObjSetHost", [] { EXPECT_EQ(CharCliObjGetHost(), MainCliCharObjHost()); }},
      // The item quantity is the item client's; the party and the chat log
      // keep the defaults until those clients exist.
      {"CharCliSetWorldHost",
       [] {
         const CharCliWorldHost *host = CharCliWorldGetHost();
         EXPECT_EQ(host, &MainCliCharWorldHost());
         EXPECT_EQ(host->itemQuantity(5), 0u);  // unknown to the item client
         EXPECT_NE(host->broadcast, nullptr);
         // The map's rectangle bounds the walks to clicked points.
         float rect[4] = {1, 1, 1, 1};
         host->mapRect(rect);
         EXPECT_EQ(rect[2], 0.0f);  // no map loaded here
         const CharCliWorldHost *installed = CharCliSetWorldHost(nullptr);
         auto noMap = CharCliWorldGetHost()->mapRect;
         CharCliSetWorldHost(installed);
         EXPECT_NE(host->mapRect, noMap);
       }},
      {"CharCliSetServices",
       [] {
         const CharCliServices *installed =
             Installed<const CharCliServices *>(CharCliSetServices);
         EXPECT_EQ(installed->missionMapKind, MissionCliGetMap);
       }},
      {"CharCliStatSetHost",
       [] { EXPECT_NE(MainCliCharStatHost()->broadcast, CharCliStatDefaultHost().broadcast); }},
      {"CompositeSetServices",
       [] {
         const CompositeServices &s = CompositeGetServices(), &w = MainCliCompositeServices();
         EXPECT_EQ(s.missionConfig, w.missionConfig);
         EXPECT_EQ(s.mapEnvironmentCube, w.mapEnvironmentCube);
         // The character screens make composites before any map exists.
         ASSERT_FALSE(MapIsCreated());
         EXPECT_EQ(s.mapEnvironmentCube(), nullptr);
         EXPECT_EQ(s.mapIsOutpost, w.mapIsOutpost);
         EXPECT_EQ(s.charEnumCompositeData, w.charEnumCompositeData);
         EXPECT_EQ(s.charAgentFlags, w.charAgentFlags);
         EXPECT_EQ(s.itemGetData, w.itemGetData);
         // An item the item client does not hold is unknown.
         CompositeItemData data;
         EXPECT_FALSE(s.itemGetData(5, &data));
       }},
      {"DnSetExpander",
       [] {
         for (const MainCliExpander &e : MAINCLI_EXPANDERS) {
           SCOPED_TRACE(e.fileType);
           DnExpandProc installed = DnSetExpander(e.fileType, nullptr);
           DnSetExpander(e.fileType, installed);
           EXPECT_EQ(installed, e.proc);
         }
       }},
      // The game view's windows that exist (the others keep the
      // placeholder): the district chooser, notice queues and the corner
      // indicators, which the character list shows too.
      {"GmViewSetChildProc",
       [] {
         const struct {
           int32_t code;
           FrameProc proc;
         } PROCS[] = {{CONTROL_DISTRICT, UiCtlDistrictProc},
                      {CONTROL_MISSION_STATUS, GmMissionStatusProc},
                      {CONTROL_MISSION_PROGRESS, GmMissionProgressProc},
                      {CONTROL_LEVEL_PROGRESS, GmLevelProgressProc},
                      {CONTROL_HINT, UiFrameQueueProc},
                      {CONTROL_NOTIFY_TEXT, UiFrameQueueProc},
                      {CONTROL_NPC_DIALOGUE_1, UiFrameQueueProc},
                      {CONTROL_NPC_DIALOGUE_2, UiFrameQueueProc},
                      {CONTROL_DOWNLOAD_STATUS, UiCtlDnStatProc},
                      {CONTROL_CLOCK, UiCtlClockProc},
                      {CONTROL_PERF, GmPerfProc},
                      {CONTROL_CINEMATIC, GmCinematicEffectsProc},
                      {CONTROL_CHAT, GmChatProc},
                      {CONTROL_COMPASS, CompassFrameProc},
                      {CONTROL_START_MENU_BAR, GmStartMenuProc},
                      {CONTROL_SKILL_BAR, GmSkillBarProc},
                      {CONTROL_DEV_SOUND, DlgDevSoundProc},
                      {CONTROL_DEV_TEXT, DlgDevTextProc},
                      {CONTROL_EFFECTS, GmEffectMonitorProc},
                      {CONTROL_SKILL_UPKEEP, GmEffectMonitorProc},
                      {CONTROL_SKILL_MONITOR, GmSkMonitorProc},
                      {CONTROL_SKILL_WARMUP, GmSkWarmupProc},
                      {CONTROL_TARGET, GmAgentSelectionProc},
                      {CONTROL_STAT_ENERGY, GmAgentStatusProc},
                      {CONTROL_STAT_HEALTH, GmAgentStatusProc},
                      {CONTROL_DAMAGE_MONITOR, GmDmgMonitorProc},
                      {CONTROL_BLURB, UiFrameQueueProc},
                      {CONTROL_ANIM_MONITOR, GmAnimMonitorProc},
                      {CONTROL_WEAPON_BAR, GmWeaponBarProc},
                      {CONTROL_BUNDLE, GmBundleProc},
                      {CONTROL_GOLD_DROP, GmGoldSplitProc},
                      {CONTROL_ITEM_DROP, GmItemSplitProc},
                      {CONTROL_ITEM_MOVE, GmItemSplitProc},
                      {CONTROL_PARTY_MAIN, PtFrameProc},
                      {CONTROL_WORLD_MAP, WorldMapProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_MAP_WINDOW, MapWindowProc}};
         for (const auto &p : PROCS) {
           SCOPED_TRACE(p.code);
           EXPECT_EQ(GmViewGetChildProc(p.code), p.proc);
         }
         EXPECT_EQ(PregameHostGet()->downloadStatusProc, UiCtlDnStatProc);
         EXPECT_EQ(PregameHostGet()->chooserProc, CharCreateChooserProc);
       }},
      {"GmViewDialogSetPartyProcs",
       [] {
         EXPECT_EQ(GmViewDialogPartyProcs().minions, PtMinionWindowProc);
         EXPECT_EQ(GmViewDialogPartyProcs().search, PtSearchWindowProc);
       }},
      {"PtFrameSetBodyProcs",
       [] {
         const PtFrameBodyProcs *b = Installed<const PtFrameBodyProcs *>(PtFrameSetBodyProcs);
         EXPECT_EQ(b->formation, PtFormationProc);
       }},
      {"GmViewDialogSetCommanderProcs",
       [] {
         const GmViewCommanders &c = GmViewDialogCommanderProcs();
         EXPECT_EQ(c.agentCommander, AgentCommanderFrameProc);
         EXPECT_EQ(c.petCommander, PetCommanderFrameProc);
         EXPECT_EQ(c.sync, HeroCommanderSync);
         EXPECT_EQ(c.heroAdded, HeroCommanderOnHeroAdded);
         EXPECT_EQ(c.heroRemoved, HeroCommanderOnHeroRemoved);
       }},
      {"GmViewDialogSetVendorProc",
       [] {
         const FrameProc installed = GmViewDialogSetVendorProc(nullptr);
         GmViewDialogSetVendorProc(installed);
         EXPECT_EQ(installed, VendorProc);
       }},
      {"MapSetModelProcs",
       [] {
         EXPECT_EQ(Installed<const MapModelProcs *>(MapSetModelProcs), MainCliMapModelProcs());
       }},
      {"MissionCliSetHost",
       [] {
         const MissionCliHost *host = MissionCliHostOf();
         ASSERT_NE(host, nullptr);
         EXPECT_EQ(host->mapIsCreated, MapIsCreated);
         EXPECT_EQ(host->mapFadeEnvironment, MapFadeEnvironment);
         EXPECT_EQ(host->musicSelect, AvMusicPlayTrack);
         EXPECT_EQ(host->guildRedirectWord, GuildCliGetRedirectWord);
         EXPECT_EQ(host->guildClear, GuildCliClear);
         EXPECT_EQ(host->guildClearMembership, GuildCliClearMembership);
         // The skill-effect files are the skill records' two icon files.
         for (uint32_t skill : {1u, 100u, SKILLS - 1}) {
           SCOPED_TRACE(skill);
           EXPECT_EQ(host->skillWord(skill, MISSION_SKILL_WORD_EFFECT), ConstSkillGet(skill)->icons[0]);
           EXPECT_EQ(host->skillWord(skill, MISSION_SKILL_WORD_EFFECT2), ConstSkillGet(skill)->icons[1]);
         }
         EXPECT_EQ(host->skillWord(SKILLS, MISSION_SKILL_WORD_EFFECT), 0u);
       }},
      // The skill list and card answer with the skill helpers and the
      // skill tooltip, and keep their other defaults.
      {"GmCtlSkillListSetServices",
       [] {
         const GmCtlSkillListServices *s =
             Installed<const GmCtlSkillListServices *>(GmCtlSkillListSetServices);
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->isAvailable, GmSkillIsUsableHere);
         EXPECT_EQ(s->typeText, GmSkillGetTypeText);
         EXPECT_EQ(s->formatSeconds, GmSkillFormatQuarters);
         EXPECT_EQ(s->cardProc, GmCtlSkillCardProc);
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s->tipSkillProc, GmTipSkillProc);
       }},
      {"GmCtlSkillCardSetServices",
       [] {
         const GmCtlSkillCardServices *s =
             Installed<const GmCtlSkillCardServices *>(GmCtlSkillCardSetServices);
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->skillDescription, GmSkillGetDescriptionRange);
         EXPECT_EQ(s->skillDescriptionAtRank, GmSkillGetDescriptionAtRank);
         EXPECT_EQ(s->skillAttributeRank, GmSkillGetAgentRank);
         EXPECT_EQ(s->skillIsAvailable, GmSkillIsUsableHere);
         EXPECT_EQ(s->skillFormatSeconds, GmSkillFormatQuarters);
         EXPECT_EQ(s->tipSkillProc, GmTipSkillProc);
       }},
      {"GmFriendsSetServices",
       [] {
         const GmFriendsServices *s = Installed<const GmFriendsServices *>(GmFriendsSetServices);
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->reauthProc, UiReauthProc);
         EXPECT_EQ(s->move, FriendMove);
       }},
      // The item cells attach the item tooltips.
      {"GmCtlItemImageSetTipProcs",
       [] {
         const GmCtlItemImageTipProcs *p =
             Installed<const GmCtlItemImageTipProcs *>(GmCtlItemImageSetTipProcs);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->item, GmTipItemProc);
         EXPECT_EQ(p->quantity, GmTipItemQuantityProc);
         EXPECT_EQ(p->pvpItem, GmTipItemPvpProc);
         EXPECT_EQ(p->pvpUnlock, GmTipItemUnlockProc);
       }},
      // The skill list's value tables are the game UI's.
      {"PrefSetValueMappingProc",
       [] {
         EXPECT_EQ(Installed<PrefGetMappingProc>(PrefSetValueMappingProc), GmPrefGetValueMapping);
       }},
      {"ActOfferSetSkillTextProc",
       [] {
         EXPECT_EQ(Installed<ActSkillTextProc>(ActOfferSetSkillTextProc),
                   GmApiGetSkillConciseText);
       }},
      {"UiReconnectSetSkinProcs",
       [] {
         const UiReconnectSkinProcs *skin =
             Installed<const UiReconnectSkinProcs *>(UiReconnectSetSkinProcs);
         ASSERT_NE(skin, nullptr);
         EXPECT_EQ(skin->dialog, UiCtlDlgProc);
         EXPECT_EQ(skin->button, UiCtlBtnProc);
         EXPECT_EQ(skin->view, UiCtlViewProc);
       }},
      {"UiRootSetOptionsProcs",
       [] {
         const UiRootOptionsProcs *procs =
             Installed<const UiRootOptionsProcs *>(UiRootSetOptionsProcs);
         ASSERT_NE(procs, nullptr);
         EXPECT_EQ(procs->window, DlgOptionsProc);
         EXPECT_EQ(procs->skin, UiCtlDlgProc);
       }},
      {"TrnSetCubeMapProc",
       [] {
         EXPECT_EQ(Installed<TrnCubeMapProc>(TrnSetCubeMapProc), MainCliTerrainCubeMapProc());
       }},
  };
  for (const Seam &seam : SEAMS) {
    if (seam.wiring != START)
      continue;
    SCOPED_TRACE(seam.setter);
    auto check = checks.find(seam.setter);
    ASSERT_NE(check, checks.end()) << "no check of what start-up installs";
    check->second();
  }
}

// The entry a setter restores on null, read through its return of the
// previous one; the installed entry is put back.
template <typename T, typename Set>
T DefaultOf(Set set) {
  T installed = set(nullptr);
  return set(installed);
}

// The same for tables kept by value.
template <typename T, typename Set>
T DefaultCopyOf(Set set) {
  T installed = set(nullptr);
  return set(&installed);
}

// Each DEFAULT row's default, after start-up, holds the answering module's
// entry: a default that stands in with a no-op fails here.
TEST_F(MainWireTest, DefaultsAreTheRealEntries) {
  const std::map<std::string, std::function<void()>> checks = {
      {"ActSetServices",
       [] {
         EXPECT_EQ(ActDefaultServices()->gcLogin, GcLogin);
         EXPECT_EQ(ActDefaultServices()->gcLogout, GcLogout);
         EXPECT_EQ(ActDefaultServices()->keypadDraw, MatrixDrawSystem);
         EXPECT_EQ(ActDefaultServices()->gcSendMatrixCardAnswer, GcSendCode);
         EXPECT_EQ(ActDefaultServices()->gcCreateAccount, GcCreateAccount);
         EXPECT_EQ(ActDefaultServices()->gcGetAccountType, GcGetAccountType);
         EXPECT_EQ(ActDefaultServices()->gameAccountCount, GcGetGameAccountCount);
       }},
      {"CharChooserSetHost",
       [] {
         const CharChooserHost *h = DefaultOf<const CharChooserHost *>(CharChooserSetHost);
         EXPECT_EQ(h->cardsProc, CardSelectProc);
         EXPECT_EQ(h->buttonProc, UiCtlBtnProc);
         EXPECT_EQ(h->titleProc, UiCtlTitleProc);
       }},
      {"CrDollSetServices",
       [] {
         const CrDollServices *s = DefaultOf<const CrDollServices *>(CrDollSetServices);
         EXPECT_EQ(s->itemKnown, ItemCliValidate);
         EXPECT_EQ(s->requestFiles, DnRequestFiles);
         EXPECT_EQ(s->readComplete, FileIsReadComplete);
         EXPECT_EQ(s->updateComposites, CompositeUpdatePending);
         EXPECT_EQ(s->modelTick, ModelTick);
       }},
      {"CharCreateWinSetHost",
       [] {
         const CharCreateWinHost *h = DefaultOf<const CharCreateWinHost *>(CharCreateWinSetHost);
         EXPECT_EQ(h->pages[CHAR_CREATE_CHILD_CHAPTER], CrChapterProc);
         EXPECT_EQ(h->pages[CHAR_CREATE_CHILD_NAME], CrNameProc);
         EXPECT_EQ(h->pages[CHAR_CREATE_CHILD_DOLL], CrAppearanceDollProc);
         EXPECT_EQ(h->pages[CHAR_CREATE_CHILD_ITEM_COLOR], CrItemColorProc);
         EXPECT_EQ(h->buttonProc, UiCtlBtnProc);
         EXPECT_EQ(h->sendCreate != nullptr, true);
       }},
      {"CharCreateSetServices",
       [] {
         const CharCreateServices *s = DefaultOf<const CharCreateServices *>(CharCreateSetServices);
         EXPECT_EQ(s->charCreateRequest, CharCliCharCreateRequest);
         EXPECT_EQ(s->setEquipColor, ItemCliSetEquipColor);
         EXPECT_EQ(s->equippedSlot, ItemCliGetEquippedSlot);
         EXPECT_EQ(s->timeGetMs, TimeGetMs);
         EXPECT_EQ(s->random, RandomUnsigned);
       }},
      {"AgentSetSendProc", [] { EXPECT_EQ(DefaultOf<AgentSendProc>(AgentSetSendProc), MsgConnSend); }},
      {"AtSetServices",
       [] {
         const AtServices *s = DefaultOf<const AtServices *>(AtSetServices);
         EXPECT_EQ(s->agentValid, AvValidate);
         EXPECT_EQ(s->playerAgent, CharCliPlayerGetAgent);
         EXPECT_EQ(s->filterText, ChatFilterText);
       }},
      {"AvAnimSetModelApi",
       [] {
         EXPECT_EQ(DefaultOf<const AvAnimModelApi *>(AvAnimSetModelApi)->getFileName, ModelGetFileName);
       }},
      // The flag models are the composites' archive files from the first
      // flag model on.
      {"AvFlagSetServices",
       [] {
         const AvFlagServices *flags = DefaultOf<const AvFlagServices *>(AvFlagSetServices);
         const char16_t *file = flags->modelFile(0);
         const char16_t *expected = AvComposite().archiveFileName(AV_FLAG_MODEL_FIRST);
         ASSERT_NE(file, nullptr);
         ASSERT_NE(expected, nullptr);
         EXPECT_EQ(std::u16string(file), std::u16string(expected));
         EXPECT_EQ(flags->modelFile(AV_FLAGS), nullptr);
       }},
      {"AvMannequinSetServices",
       [] {
         EXPECT_EQ(DefaultOf<const AvMannequinServices *>(AvMannequinSetServices)->setItem,
                   CompositeSetPlayerItem);
       }},
      {"AvSelectSetServices",
       [] {
         const AvSelectServices *s = DefaultOf<const AvSelectServices *>(AvSelectSetServices);
         EXPECT_EQ(s->overlayCreate, MapOverlayCreate);
         EXPECT_EQ(s->overlaySetParams, MapOverlaySetParams);
       }},
      {"AvSetMapApi",
       [] {
         const AvMapApi *api = DefaultOf<const AvMapApi *>(AvSetMapApi);
         uint32_t flags = 0, type = 0;
         ASSERT_TRUE(api->missionRecord(1, &flags, &type));
         EXPECT_EQ(flags, ConstMissionGetClientData(1)->words[0]);
         EXPECT_EQ(type, ConstMissionGetClientData(1)->words[3]);
       }},
      {"AvSetModelApi",
       [] {
         const AvModelApi *api = DefaultOf<const AvModelApi *>(AvSetModelApi);
         EXPECT_EQ(api->preload, ModelPreload);
         EXPECT_EQ(api->setScale, ModelSetScale);
         EXPECT_EQ(api->findSequence, ModelFindSequence);
       }},
      {"AvSetServices",
       [] {
         const AvServices *s = DefaultOf<const AvServices *>(AvSetServices);
         EXPECT_EQ(s, &AvDefaultServices());
         EXPECT_EQ(s->agentGetFacing, AgentGetFacing);
         EXPECT_EQ(s->mapQueryTerrainIntersect, MapQueryTerrainIntersect);
       }},
      {"AvSetSoundApi",
       [] {
         const AvSoundApi *api = DefaultOf<const AvSoundApi *>(AvSetSoundApi);
         EXPECT_EQ(api->setParam, SndSetParam);
         EXPECT_EQ(api->setMusic, SndSetMusic);
         EXPECT_EQ(api->musicViews, AvMusicViewsFromManager);
       }},
      // The streak classes are the constant table's rows.
      {"AvSetStreakClassProc",
       [] {
         AvStreakClass row = {};
         ASSERT_TRUE(DefaultOf<AvStreakClassProc>(AvSetStreakClassProc)(1, &row));
         EXPECT_EQ(row.fileId, ConstStreakGetClass(1)->fileId);
         EXPECT_EQ(row.segmentCount, ConstStreakGetClass(1)->flags);
       }},
      {"AvSetTerrainLineProc",
       [] { EXPECT_EQ(DefaultOf<AvTerrainLineProc>(AvSetTerrainLineProc), MapQueryTerrainLine); }},
      {"AvShadowSetServices",
       [] {
         EXPECT_EQ(DefaultOf<const AvShadowServices *>(AvShadowSetServices)->textureClose,
                   HandleCloseSafe);
       }},
      {"CamCtlSetHost",
       [] {
         const CamCtlHost *host = DefaultOf<const CamCtlHost *>(CamCtlSetHost);
         EXPECT_EQ(host->validate, AvValidate);
         EXPECT_EQ(host->getPosition, AvGetPosition);
       }},
      {"CamRigSetHost",
       [] {
         const CamRigHost *host = DefaultOf<const CamRigHost *>(CamRigSetHost);
         EXPECT_EQ(host->getRect, MapGetRect);
         EXPECT_EQ(host->terrainLine, MapQueryTerrainLine);
       }},
      {"CharCliAttribSetHost", CheckAttribHostDefault},
      {"CharCliBuffSetHost",
       [] {
         const CharCliBuffHost *host = DefaultOf<const CharCliBuffHost *>(CharCliBuffSetHost);
         EXPECT_EQ(host->broadcast, CharCliBroadcast);
         EXPECT_EQ(host->now, ExeTimeGetMs);
       }},
      {"CharCliChalSetHost",
       [] {
         EXPECT_EQ(DefaultOf<const CharCliChalHost *>(CharCliChalSetHost)->broadcast,
                   CharCliBroadcast);
       }},
      {"CharCliChatSetHost",
       [] {
         const CharCliChatHost *host = DefaultOf<const CharCliChatHost *>(CharCliChatSetHost);
         EXPECT_EQ(host->broadcast, CharCliBroadcast);
         EXPECT_EQ(host->turnToward, CharCliCharacterTurnToward);
       }},
      {"CharCliPetSetHost",
       [] {
         CharCliPetSetHost(nullptr);
         EXPECT_EQ(CharCliPetHostGet()->agentExists, AgentExists);
         EXPECT_EQ(CharCliPetHostGet()->setControlledAgent, AvSetControlledAgent);
       }},
      {"CharCliPlayerSetHost",
       [] {
         const CharCliPlayerHost *host = DefaultOf<const CharCliPlayerHost *>(CharCliPlayerSetHost);
         EXPECT_EQ(host->setProfessions, AvCharSetProfessions);
         EXPECT_EQ(host->mapKind, CharCliGetMapKind);
       }},
      // The server's messages reach the character client's receivers: a
      // challenge removed is told to the UI.
      {"CharCliSetRecvProc",
       [] {
         static std::vector<uint32_t> s_told;
         s_told.clear();
         const CharCliChalHost heard = {[](uint32_t message, const void *) { s_told.push_back(message); }};
         const CharCliChalHost *before = CharCliChalSetHost(&heard);
         uint32_t words[] = {8};
         const CharRecvCall call = {82, "", 1, words, 0, nullptr};
         CharRecvProc receivers = Installed<CharRecvProc>(CharCliSetRecvProc);
         ASSERT_NE(receivers, nullptr);
         receivers(&call);
         CharCliChalSetHost(before);
         EXPECT_EQ(s_told, std::vector<uint32_t>{UI_MSG_CHAR_CHALLENGE_REMOVED});
       }},
      {"CharCliScoreSetHost",
       [] {
         EXPECT_EQ(DefaultOf<const CharCliScoreHost *>(CharCliScoreSetHost)->broadcast,
                   CharCliBroadcast);
       }},
      {"CharCliSetSendProc", [] { EXPECT_EQ(DefaultOf<CharMsgSendProc>(CharCliSetSendProc), GcGameSend); }},
      // Server commands on agents reach the agent views (the character
      // client's own translation, which needs live agents to be seen).
      {"CharCliSetViewProc",
       [] { EXPECT_NE(DefaultOf<CharCliViewProc>(CharCliSetViewProc), nullptr); }},
      {"CharCliSkillSetHost",
       [] {
         const CharCliSkillHost *host = DefaultOf<const CharCliSkillHost *>(CharCliSkillSetHost);
         EXPECT_EQ(host->runAfterSequences, AvRunAfterSequences);
         EXPECT_EQ(host->mapKind, CharCliGetMapKind);
       }},
      {"CharCliVendorSetHost",
       [] {
         EXPECT_EQ(DefaultOf<const CharCliVendorHost *>(CharCliVendorSetHost)->broadcast,
                   CharCliBroadcast);
       }},
      {"ChatFilterSetServices",
       [] {
         const ChatFilterServices *s = DefaultOf<const ChatFilterServices *>(ChatFilterSetServices);
         EXPECT_EQ(s->userDataPath, InstallGetUserDataPath);
         EXPECT_EQ(s->builtin, ChatFilterApply);
       }},
      {"CommCliSetServices",
       [] {
         const CommCliServices *s = DefaultOf<const CommCliServices *>(CommCliSetServices);
         EXPECT_EQ(s->send, GcGameSendFields);
         EXPECT_EQ(s->playerDisplayName, CharCliPlayerGetDisplayName);
       }},
      {"CtlEditSetImeWindowProcs",
       [] {
         FrameProc candidate = nullptr, reading = nullptr;
         CtlEditGetImeWindowProcs(&candidate, &reading);
         EXPECT_EQ(candidate, CtlImeCandProc);
         EXPECT_EQ(reading, CtlImeReadingProc);
       }},
      {"DiagSetExecProc", [] { EXPECT_EQ(DefaultOf<DiagExecProc>(DiagSetExecProc), DiagExec); }},
      {"DlgOptGrSetServices",
       [] {
         const DlgOptGrServices s = DefaultCopyOf<DlgOptGrServices>(DlgOptGrSetServices);
         EXPECT_EQ(s.mapGetPref, MapGetPref);
         EXPECT_EQ(s.mapSetPref, MapSetPref);
         EXPECT_EQ(s.avGetShadowPref, AvGetShadowPref);
         EXPECT_EQ(s.avSetShadowPref, AvSetShadowPref);
         EXPECT_EQ(s.postProcIsEnabled, PostProcIsEnabled);
         EXPECT_EQ(s.postProcStart, PostProcInit);
         EXPECT_EQ(s.postProcStop, PostProcShutdown);
         EXPECT_EQ(s.setFrameRateCap, UiSetFrameRateCap);
         EXPECT_EQ(s.quit, EventQuit);
       }},
      {"FcSrvSetSendProc", [] { EXPECT_EQ(DefaultOf<FcSrvSendProc>(FcSrvSetSendProc), IoSocketSend); }},
      {"FrameMouseSetCursorProcs",
       [] {
         const FrameMouseCursorProcs *installed = FrameMouseGetCursorProcs();
         FrameMouseSetCursorProcs(nullptr);
         const FrameMouseCursorProcs *procs = FrameMouseGetCursorProcs();
         FrameMouseSetCursorProcs(installed);
         EXPECT_EQ(procs->setSystem, FrameSelectSysCursor);
         EXPECT_EQ(procs->endDrag, FrameDestroyDragFrame);
         EXPECT_EQ(procs->show, FrameShowCursor);
       }},
      {"GcGameSetServices",
       [] {
         EXPECT_EQ(DefaultOf<const GcGameServices *>(GcGameSetServices)->perfCounter, GrPerfGetCounter);
       }},
      // The party entries answer from the player's own party: none here.
      {"GmApiSetServices",
       [] {
         const GmApiServices s = DefaultCopyOf<GmApiServices>(GmApiSetServices);
         EXPECT_EQ(s.isObserving, MissionCliIsObserver);
         EXPECT_EQ(s.playerGetNameRaw, CharCliPlayerGetNameRaw);
         EXPECT_FALSE(s.partyFindPlayer(1));
         EXPECT_FALSE(s.partyFindHero(1));
       }},
      {"GmCamSetHost",
       [] {
         const GmCamHost *host = DefaultOf<const GmCamHost *>(GmCamSetHost);
         EXPECT_EQ(host->setAlpha, AvSetMaxOpacity);
         EXPECT_EQ(host->getMissionId, MissionCliGetMissionId);
       }},
      {"GmChatLogSetServices",
       [] {
         const GmChatLogServices *s = DefaultOf<const GmChatLogServices *>(GmChatLogSetServices);
         EXPECT_EQ(s->commTextColor, GmChatGetCommColor);
         EXPECT_EQ(s->commAltColor, GmChatGetCommEmphasisColor);
         EXPECT_EQ(s->prefGetFlag, PrefGetFlag);
         EXPECT_EQ(s->filterText, ChatFilterText);
         EXPECT_EQ(s->templateCodeType, AccountCliTemplateGetCodeType);
         EXPECT_EQ(s->logEnum, ChatLogEnum);
         EXPECT_EQ(s->setTarget, AvSetTarget);
       }},
      {"GmChatSetServices",
       [] {
         const GmChatServices *s = DefaultOf<const GmChatServices *>(GmChatSetServices);
         EXPECT_EQ(s->isObserver, MissionCliIsObserver);
         EXPECT_EQ(s->isChatLimitedMap, MissionCliIsChatLimitedMap);
         EXPECT_EQ(s->territory, GcGetTerritory);
         EXPECT_EQ(s->textValidate, GmChatTextValidate);
         EXPECT_EQ(s->manualTarget, AvGetManualTarget);
         EXPECT_EQ(s->sendText, CommCliSendText);
         EXPECT_EQ(s->displayText, CommCliDisplayCodedText);
         EXPECT_EQ(s->openUrl, UiOpenUrlA);
         EXPECT_EQ(s->logDump, ChatLogDump);
       }},
      {"GmCinematicSetServices",
       [] {
         const GmCinematicServices *s = DefaultOf<const GmCinematicServices *>(GmCinematicSetServices);
         EXPECT_EQ(s->privileged, MissionCliIsPrivileged);
         EXPECT_EQ(s->requestSkip, CinematicCliRequestSkip);
       }},
      {"GmMatchSetServices",
       [] {
         const GmMatchServices *s = DefaultOf<const GmMatchServices *>(GmMatchSetServices);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->missionType, MissionCliGetMissionType);
         EXPECT_EQ(s->enumTeams, MissionCliEnumTeams);
         EXPECT_EQ(s->findTeam, MissionCliFindTeam);
         EXPECT_EQ(s->teamRank, MissionCliGetTeamRank);
         EXPECT_EQ(s->teamRating, MissionCliGetTeamRating);
       }},
      {"GmVoteSetServices",
       [] {
         const GmVoteServices *s = DefaultOf<const GmVoteServices *>(GmVoteSetServices);
         EXPECT_EQ(s->vote, CharCliVote);
       }},
      {"GmCharStatSetServices",
       [] {
         const GmCharStatServices *s = DefaultOf<const GmCharStatServices *>(GmCharStatSetServices);
         EXPECT_EQ(s->attrib, CharCliAttribGet);
         EXPECT_EQ(s->pointsAvail, CharCliAttribGetPointsAvail);
         EXPECT_EQ(s->stat, CharCliGetStat);
         EXPECT_EQ(s->mapId, MissionCliGetMap);
         EXPECT_EQ(s->maplessEntry, MissionCliIsMaplessEntry);
       }},
      {"GmEffectSetServices",
       [] {
         const GmEffectServices *s = DefaultOf<const GmEffectServices *>(GmEffectSetServices);
         EXPECT_EQ(s->buffEnumTarget, CharCliBuffEnumTarget);
         EXPECT_EQ(s->buffEnumSource, CharCliBuffEnumSource);
         EXPECT_EQ(s->counterValue, CharCliEffectFindAgent);
         EXPECT_EQ(s->morale, CharCliMoraleGet);
         EXPECT_EQ(s->missionId, MissionCliGetMissionId);
         EXPECT_EQ(s->missionStateAlt, CharCliGetMissionStateAlt);
         EXPECT_EQ(s->agentValid, AvValidate);
         EXPECT_EQ(s->setTarget, AvSetTarget);
         EXPECT_EQ(s->dropOnAgent, CharCliEffectDropOnAgent);
         EXPECT_EQ(s->cancel, CharCliEffectCancel);
         EXPECT_EQ(s->drop, CharCliEffectDrop);
         EXPECT_EQ(s->addRecentSkill, HelpGuideAddRecentSkill);
         EXPECT_EQ(s->floaterProc, GmEffectFloaterProc);
         EXPECT_EQ(s->upkeepTipProc, GmUpkeepInfoProc);
       }},
      {"GmDmgMonitorSetServices",
       [] {
         const GmDmgMonitorServices *s =
             DefaultOf<const GmDmgMonitorServices *>(GmDmgMonitorSetServices);
         EXPECT_EQ(s->isObserver, MissionCliIsObserver);
         EXPECT_EQ(s->playerDead, GmDmgMonitorPlayerDead);
         EXPECT_EQ(s->addRecentSkill, HelpGuideAddRecentSkill);
       }},
      {"GmTextPopupSetServices",
       [] {
         const GmTextPopupServices *s =
             DefaultOf<const GmTextPopupServices *>(GmTextPopupSetServices);
         EXPECT_EQ(s->lineEnum, CharCliAnimEnum);
         EXPECT_EQ(s->playSound, GmTextPopupPlaySound);
       }},
      {"GmNoticeSetServices",
       [] {
         const GmNoticeServices *s = DefaultOf<const GmNoticeServices *>(GmNoticeSetServices);
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s->skillBarSlot, CharCliSkillBarGetSlot);
         EXPECT_EQ(s->displayText, CommCliDisplayCodedText);
       }},
      {"GmMissionSetServices",
       [] {
         const GmMissionServices *s = DefaultOf<const GmMissionServices *>(GmMissionSetServices);
         EXPECT_EQ(s->missionId, MissionCliGetMissionId);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->missionType, MissionCliGetMissionType);
         EXPECT_EQ(s->countdown, MissionCliGetCountdown);
         EXPECT_EQ(s->progressBar, MissionCliGetProgressBar);
         EXPECT_NE(s->hasOwnParty, nullptr);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->isPartyActive, PartyCliIsPartyActive);
         EXPECT_EQ(s->partyPlayer, PartyCliGetPlayer);
         EXPECT_EQ(s->playerName, CharCliPlayerGetDisplayName);
         EXPECT_EQ(s->requestStart, PartyCliCancelEntry);
       }},
      {"GmXpBarSetServices",
       [] {
         const GmXpBarServices *s = DefaultOf<const GmXpBarServices *>(GmXpBarSetServices);
         EXPECT_EQ(s->stat, CharCliGetStat);
         EXPECT_EQ(s->bounds, CharCliExperienceGetSkillBounds);
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s->agentValid, AvValidate);
         EXPECT_EQ(s->setTarget, AvSetTarget);
         EXPECT_EQ(s->callTargetKeyDown, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s->callTarget, CharCliCallTarget);
       }},
      {"GmSkMonitorSetServices",
       [] {
         const GmSkMonitorServices *s = DefaultOf<const GmSkMonitorServices *>(GmSkMonitorSetServices);
         EXPECT_EQ(s->manualTarget, AvGetManualTarget);
         EXPECT_EQ(s->target, AvGetTarget);
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s->skillMonitorRequest, CharCliSkillMonitorRequest);
         EXPECT_EQ(s->addRecentSkill, HelpGuideAddRecentSkill);
       }},
      {"GmWeaponBarSetServices",
       [] {
         const GmWeaponBarServices *s =
             DefaultOf<const GmWeaponBarServices *>(GmWeaponBarSetServices);
         EXPECT_EQ(s->hasInventory, ItemCliHasInventory);
         EXPECT_EQ(s->activeSet, ItemCliGetActiveWeaponSet);
         EXPECT_EQ(s->select, CharCliWeaponSetSelect);
         EXPECT_EQ(s->dropBundle, CharCliDropBundle);
         EXPECT_EQ(s->callTargetKeyDown, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s->equipSlotMask, ItemCliGetEquipSlotMask);
       }},
      {"GmBundleSetServices",
       [] {
         const GmBundleServices *s = DefaultOf<const GmBundleServices *>(GmBundleSetServices);
         EXPECT_EQ(s->controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s->agentBundle, CharCliAgentGetBundle);
         EXPECT_EQ(s->dropBundle, CharCliDropBundle);
       }},
      {"GmStylistSetServices",
       [] {
         const GmStylistServices *s = DefaultOf<const GmStylistServices *>(GmStylistSetServices);
         EXPECT_EQ(s->featureRemaining, AccountCliFeatureGetRemaining);
         EXPECT_EQ(s->isGameMaster, MissionCliIsGameMaster);
         EXPECT_EQ(s->requestHairstyle, CharCliRequestHairstyle);
         EXPECT_EQ(s->random, RandomUnsigned);
         EXPECT_EQ(s->equippedItem, ItemCliGetEquippedItem);
       }},
      {"PtButtonSetServices",
       [] {
         const PtButtonServices *s = DefaultOf<const PtButtonServices *>(PtButtonSetServices);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->isLocked, PartyCliIsMembershipLocked);
         EXPECT_EQ(s->kickHenchman, PartyCliKickHenchman);
         EXPECT_EQ(s->cancelInvite, PartyCliCancelInvite);
         EXPECT_EQ(s->kickPlayer, PartyCliKickPlayer);
         EXPECT_EQ(s->leave, PartyCliLeave);
         EXPECT_EQ(s->acceptInvite, PartyCliAcceptInvite);
         EXPECT_EQ(s->declineInvite, PartyCliDeclineInvite);
       }},
      {"PtFormationSetServices",
       [] {
         const PtFormationServices *s =
             DefaultOf<const PtFormationServices *>(PtFormationSetServices);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->isLocked, PartyCliIsMembershipLocked);
         EXPECT_EQ(s->isActive, PartyCliIsPartyActive);
         EXPECT_EQ(s->activate, PartyCliQueueBegin);
         EXPECT_EQ(s->cancelEntry, PartyCliCancelEntry);
         EXPECT_EQ(s->requestMissionList, PartyCliRequestMissionList);
         EXPECT_EQ(s->inviteByName, PartyCliInviteByName);
         EXPECT_EQ(s->inviteAgent, PartyCliInviteAgent);
         EXPECT_EQ(s->invitePlayer, PartyCliInvitePlayer);
         EXPECT_EQ(s->formationValue, CharCliGetPartyFormationValue);
         EXPECT_NE(s->joinBattle, nullptr);
       }},
      {"PtRosterSetServices",
       [] {
         const PtRosterServices *s = DefaultOf<const PtRosterServices *>(PtRosterSetServices);
         EXPECT_NE(s->isPet, nullptr);
         EXPECT_NE(s->minionFlags, nullptr);
       }},
      {"PtSearchSetServices",
       [] {
         const PtSearchServices *s = DefaultOf<const PtSearchServices *>(PtSearchSetServices);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->district, MissionCliGetDistrict);
         EXPECT_EQ(s->districtLanguage, MissionCliGetDistrictLanguage);
         EXPECT_EQ(s->prefFlag, PrefGetFlag);
       }},
      {"PtUtilSetServices",
       [] {
         const PtUtilServices *s = DefaultOf<const PtUtilServices *>(PtUtilSetServices);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->territory, GcGetTerritory);
         EXPECT_EQ(s->isObserver, MissionCliIsObserver);
         EXPECT_EQ(s->playerId, MissionCliGetPlayerId);
         EXPECT_EQ(s->playerName, CharCliPlayerGetDisplayName);
         EXPECT_EQ(s->teamName, MissionCliGetTeamName);
         EXPECT_EQ(s->teamColor, MissionCliGetTeamColor);
         EXPECT_EQ(s->teamRank, MissionCliGetTeamRank);
         EXPECT_EQ(s->agentPlayerId, AvGetCharPlayerId);
       }},
      {"QuestSetServices",
       [] {
         const QuestServices s = QuestSetServices(nullptr);
         QuestSetServices(&s);
         EXPECT_EQ(s.challengeEnum, CharCliChallengeEnum);
         EXPECT_EQ(s.challengeGetText, CharCliChallengeGetText);
         EXPECT_EQ(s.challengeGetDescription, CharCliChallengeGetDescription);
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
         EXPECT_EQ(s.mapName(877), nullptr);
       }},
      {"GmMercSetServices",
       [] {
         const GmMercServices *s = DefaultOf<const GmMercServices *>(GmMercSetServices);
         EXPECT_EQ(s->featureTotal, AccountCliFeatureGetTotal);
         EXPECT_EQ(s->slotHero, ConstCharGetMercenaryHero);
         EXPECT_EQ(s->heroData, CharCliHeroGetData);
         EXPECT_EQ(s->mercenarySet, CharCliMercenarySet);
         EXPECT_EQ(s->mercenaryRelease, CharCliMercenaryRelease);
       }},
      {"GmDyeSetServices",
       [] {
         const GmDyeServices *s = DefaultOf<const GmDyeServices *>(GmDyeSetServices);
         EXPECT_EQ(s->colorComponents, ItemCliGetColorComponents);
         EXPECT_EQ(s->dyeItem, ItemCliDyeItem);
         EXPECT_EQ(s->inventoryAgent, GmItemGetInventoryAgent);
         EXPECT_EQ(s->statVisibility, CharCliGetStatVisibility);
       }},
      {"GmSkillBarSetServices",
       [] {
         const GmSkillBarServices *s = DefaultOf<const GmSkillBarServices *>(GmSkillBarSetServices);
         EXPECT_EQ(s->useHotKey, GmSkillUseHotKey);
         EXPECT_EQ(s->isUsableHere, GmSkillIsUsableHere);
         EXPECT_EQ(s->callTargetKeyDown, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s->tipSkillProc, GmTipSkillProc);
       }},
      {"GmDeckSetServices",
       [] {
         const GmDeckServices *s = DefaultOf<const GmDeckServices *>(GmDeckSetServices);
         EXPECT_EQ(s->setSecondaryProfession, CharCliSetSecondaryProfession);
         EXPECT_EQ(s->enumUnlocked, CharCliSkillEnumUnlocked);
         EXPECT_EQ(s->skillUnlocks, AccountCliGetSkillUnlocks);
         EXPECT_EQ(s->buildSealedDeck, ConstSealedDeckBuild);
       }},
      {"GmSkChoiceSetTipProc",
       [] { EXPECT_EQ(DefaultOf<FrameProc>(GmSkChoiceSetTipProc), GmTipSkillProc); }},
      {"GmSkChoiceSetServices",
       [] {
         const GmSkChoiceServices *s = DefaultOf<const GmSkChoiceServices *>(GmSkChoiceSetServices);
         EXPECT_EQ(s->capture, CharCliSkillCapture);
         EXPECT_EQ(s->captureCancel, CharCliSkillCaptureCancel);
         EXPECT_EQ(s->placeSelect, CharCliSkillPlaceSelect);
         EXPECT_EQ(s->useTome, ItemCliUseTome);
       }},
      {"GmHelpGuideSetServices",
       [] {
         const GmHelpGuideServices installed = GmHelpGuideSvc();
         GmHelpGuideSetServices(nullptr);
         const GmHelpGuideServices s = GmHelpGuideSvc();
         GmHelpGuideSetServices(&installed);
         EXPECT_EQ(s.challengeEnum, CharCliChallengeEnum);
         EXPECT_EQ(s.missionId, MissionCliGetMissionId);
         EXPECT_EQ(s.controlledAgent, AvGetControlledAgent);
         EXPECT_EQ(s.primaryProfession, CharCliAgentGetPrimaryProfession);
       }},
      {"GmStartMenuSetServices",
       [] {
         const GmStartMenuServices installed = GmStartMenuSvc();
         GmStartMenuSetServices(nullptr);
         const GmStartMenuServices s = GmStartMenuSvc();
         GmStartMenuSetServices(&installed);
         EXPECT_EQ(s.mapKind, MissionCliGetMap);
         EXPECT_EQ(s.isPrivileged, MissionCliIsPrivileged);
         EXPECT_EQ(s.playerPartyId, PartyCliGetPlayerPartyId);
       }},
      {"GmNpcDialogSetServices",
       [] {
         const GmNpcDialogServices installed = GmNpcDialogSvc();
         GmNpcDialogSetServices(nullptr);
         const GmNpcDialogServices s = GmNpcDialogSvc();
         GmNpcDialogSetServices(&installed);
         EXPECT_EQ(s.agentValid, AvValidate);
         EXPECT_EQ(s.gadgetName, GadgetCliGetGadgetName);
         EXPECT_EQ(s.characterName, CharCliAgentGetName);
         EXPECT_EQ(s.sendButton, CharCliDialogSendButton);
         EXPECT_EQ(s.sendChoice, CharCliDialogSendChoice);
         EXPECT_EQ(s.openUrl, UiOpenUrl);
       }},
      {"GmCoreActionSetServices",
       [] {
         const GmCoreActionServices installed = GmCoreActionSvc();
         GmCoreActionSetServices(nullptr);
         const GmCoreActionServices s = GmCoreActionSvc();
         GmCoreActionSetServices(&installed);
         EXPECT_EQ(s.agentValid, AvValidate);
         EXPECT_EQ(s.controlledAgent, CharCliAgentGetControlled);
         EXPECT_EQ(s.allegiance, AvGetCharAllegiance);
         EXPECT_EQ(s.weaponFlag, GmCoreActionHasWeaponFlag);
         EXPECT_EQ(s.callOutHeld, GmChatIsCallTargetKeyDown);
         EXPECT_EQ(s.attack, CharCliActionAttack);
         EXPECT_EQ(s.interact, CharCliActionInteract);
         EXPECT_EQ(s.callTarget, CharCliCallTarget);
       }},
      {"GmCommanderSetServices",
       [] {
         const GmCommanderServices installed = GmCommanderSvc();
         GmCommanderSetServices(nullptr);
         const GmCommanderServices s = GmCommanderSvc();
         GmCommanderSetServices(&installed);
         EXPECT_EQ(s.localPlayerId, MissionCliGetPlayerId);
         EXPECT_EQ(s.windowVisible, PrefIsWindowVisible);
         EXPECT_EQ(s.statusBarProc, GmAgentStatusProc);
         EXPECT_EQ(s.activeHero, CharCliHeroGetActiveByAgent);
         EXPECT_EQ(s.petGet, CharCliPetGet);
         EXPECT_EQ(s.setAiMode, CharCliAgentSetAiMode);
         EXPECT_EQ(s.heroSetTarget, CharCliHeroSetTarget);
         EXPECT_EQ(s.heroDropBundle, CharCliHeroDropBundle);
         EXPECT_EQ(s.dropBundle, CharCliDropBundle);
       }},
      {"GmViewDialogSetServices",
       [] {
         const GmViewDialogServices installed = GmViewDialogSvc();
         GmViewDialogSetServices(nullptr);
         const GmViewDialogServices s = GmViewDialogSvc();
         GmViewDialogSetServices(&installed);
         EXPECT_EQ(s.startMenuCanRun, GmStartMenuItemCanRun);
       }},
      {"GmItemSetServices",
       [] {
         const GmItemServices s = DefaultCopyOf<GmItemServices>(GmItemSetServices);
         EXPECT_EQ(s.moveItem, ItemCliMoveItem);
         EXPECT_EQ(s.moveBag, ItemCliMoveBag);
         EXPECT_EQ(s.unequip, CharCliItemUnequip);
         EXPECT_EQ(s.heroEquip, CharCliHeroItemEquip);
         EXPECT_EQ(s.enumActiveHeroes, CharCliHeroEnumActive);
       }},
      {"GmGoldSetServices",
       [] {
         const GmGoldServices s = DefaultCopyOf<GmGoldServices>(GmGoldSetServices);
         EXPECT_EQ(s.formatGold, ItemCliFormatGold);
       }},
      {"GmTradeSetServices",
       [] {
         const GmTradeServices s = DefaultCopyOf<GmTradeServices>(GmTradeSetServices);
         EXPECT_EQ(s.cancel, TradeCliCancel);
         EXPECT_EQ(s.addItem, TradeCliAddItem);
         EXPECT_EQ(s.removeItem, TradeCliRemoveItem);
         EXPECT_EQ(s.offerGold, TradeCliOfferGold);
         EXPECT_EQ(s.isPending, TradeCliIsRequestPending);
         EXPECT_EQ(s.partnerOffer, TradeCliGetPartnerOffer);
         EXPECT_EQ(s.playerName, CharCliPlayerGetDisplayName);
         EXPECT_EQ(s.setPartnerName, TradeCliSetPartnerName);
         EXPECT_EQ(s.displayText, CommCliDisplayCodedText);
       }},
      {"GmTipItemSetServices",
       [] {
         const GmTipItemServices s = DefaultCopyOf<GmTipItemServices>(GmTipItemSetServices);
         EXPECT_EQ(s.nameText, ItemCliGetNameTextEx);
         EXPECT_EQ(s.inventoryAgent, GmItemGetInventoryAgent);
         EXPECT_EQ(s.charLevel, AvGetCharLevel);
       }},
      {"GmViewInputSetHost",
       [] {
         const GmViewInputHost *host = DefaultOf<const GmViewInputHost *>(GmViewInputSetHost);
         EXPECT_EQ(host->setTarget, AvSetTarget);
         EXPECT_EQ(host->reportAgent, CharCliChangeTarget);
       }},
      {"GmViewMsgSetHost",
       [] {
         const GmViewMsgHost *host = DefaultOf<const GmViewMsgHost *>(GmViewMsgSetHost);
         EXPECT_EQ(host->salvageCancel, ItemCliSalvageCancel);
         EXPECT_EQ(host->tradeCancel, TradeCliCancel);
         EXPECT_EQ(host->friendAddRecent, GmFriendAddRecent);
         EXPECT_EQ(host->isGameMaster, MissionCliIsGameMaster);
         EXPECT_EQ(host->npcSpeechEntryProc, GmAgentDialogueProc);
         EXPECT_EQ(host->notifyEntryProc, GmNotifyTextProc);
         EXPECT_EQ(host->hintEntryProc, GmHintProc);
         EXPECT_EQ(host->unlockEntryProc, GmUnlockBlurbProc);
       }},
      {"GmViewSetServices",
       [] {
         const GmViewServices installed = GmViewSvc();
         GmViewSetServices(nullptr);
         const GmViewServices s = GmViewSvc();
         GmViewSetServices(&installed);
         EXPECT_EQ(s.missionId, MissionCliGetMissionId);
         EXPECT_EQ(s.avHideAll, AvHideAll);
         EXPECT_EQ(s.helpGuideOpen, HelpGuideAddRecentMission);
         EXPECT_EQ(s.createNameLabels, GmLabelShowMapName);
         EXPECT_EQ(s.camReset, GmCamReset);
         EXPECT_EQ(s.partyModeFlag, PartyCliIsModeFlagSet);
         EXPECT_EQ(s.camShake, GmCamShake);
         EXPECT_EQ(s.postProcEnabled, PostProcIsEnabled);
         EXPECT_EQ(s.effectTint, PostProcEffectTint);
         EXPECT_EQ(s.playerAgent, CharCliPlayerGetAgent);
         EXPECT_EQ(s.agentTextsInit, AtStartup);
         EXPECT_EQ(s.agentTextsShutdown, AtShutdown);
         EXPECT_EQ(s.partyMarkerProc, AtPartyProc);
         EXPECT_EQ(s.blurbAddStanding, GmTextPopupAddStanding);
       }},
      {"GmWalkSetHost",
       [] {
         const GmWalkHost *host = DefaultOf<const GmWalkHost *>(GmWalkSetHost);
         EXPECT_EQ(host->playerAgent, CharCliPlayerGetAgent);
         EXPECT_EQ(host->controlledFlag, CharCliControlledGetFlag);
       }},
      {"GmCompassSetServices",
       [] {
         const GmCompassServices *s = DefaultOf<const GmCompassServices *>(GmCompassSetServices);
         EXPECT_EQ(s->controlledAgent, AvGetControlledAgent);
         EXPECT_EQ(s->viewDirection, GmCamGetViewDirection);
         EXPECT_EQ(s->heroFlagMove, CharCliHeroFlagMove);
         EXPECT_EQ(s->drawMinimapPath, CharCliDrawMinimapPath);
         EXPECT_EQ(s->markerGet, CharCliMarkerGet);
         EXPECT_EQ(s->isLeader, PartyCliIsLeader);
         EXPECT_EQ(s->rayIntersect, MapQueryRayIntersect);
       }},
      {"MapTagSetServices",
       [] {
         const MapTagServices *s = DefaultOf<const MapTagServices *>(MapTagSetServices);
         EXPECT_EQ(s->missionData, ConstMissionGetClientData);
         EXPECT_EQ(s->locationType, GmMapGetDisplayKind);
         EXPECT_EQ(s->locationFlags, MapGetLocationFlags);
         EXPECT_EQ(s->locationState, MapGetLocationState);
         EXPECT_EQ(s->activeChallengeMap, MapGetActiveChallengeMap);
         EXPECT_EQ(s->partyModeFlag, PartyCliIsModeFlagSet);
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
         const MapTravelServices *s = DefaultOf<const MapTravelServices *>(MapTravelSetServices);
         EXPECT_EQ(s->missionData, ConstMissionGetClientData);
         EXPECT_EQ(s->portList, MapGetPortList);
         EXPECT_EQ(s->mapOwner, GuildCliFindMissionOwner);
         EXPECT_EQ(s->preferredDistrict, UiGetPreferredDistrict);
       }},
      {"MapWinSetServices",
       [] {
         const MapWinServices *s = DefaultOf<const MapWinServices *>(MapWinSetServices);
         EXPECT_EQ(s->isPrivileged, MissionCliIsPrivileged);
         EXPECT_EQ(s->mapPing, CharCliMapPing);
         EXPECT_EQ(s->mapTravel, CharCliMapTravel);
         EXPECT_EQ(s->cameraView, GmCamGetView);
         EXPECT_EQ(s->guildGuid, GuildCliGetPlayerGuildGuid);
         EXPECT_EQ(s->guildHall, GuildCliGetGuildHallMissionId);
         EXPECT_EQ(s->setPrefFlag, PrefSetFlag);
         EXPECT_EQ(s->worldMissions, ConstMissionGetWorldMissions);
       }},
      {"WorldMapSetProcs",
       [] {
         const WorldMapProcs *p = DefaultOf<const WorldMapProcs *>(WorldMapSetProcs);
         EXPECT_EQ(p->label, MapLocationLabelProc);
         EXPECT_EQ(p->travel, MapTravelProc);
       }},
      {"GmWorldHelpSetServices",
       [] {
         const GmWorldHelpServices *s = DefaultOf<const GmWorldHelpServices *>(GmWorldHelpSetServices);
         EXPECT_EQ(s->missionData, ConstMissionGetClientData);
         EXPECT_EQ(s->locationBits, CharCliGetLocationBits);
         EXPECT_EQ(s->mapBits, CharCliMapGetBits);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->mapRect, MapGetRect);
         EXPECT_EQ(s->chunkFile, ConstWorldMapGetChunkFile);
       }},
      {"GrMaterialSetFileProcs",
       [] {
         const GrMaterialFileProcs procs = Installed<GrMaterialFileProcs>(GrMaterialSetFileProcs);
         EXPECT_EQ(procs.open, FileOpen);
         EXPECT_EQ(procs.lock, FileLock);
       }},
      {"GrTextureSetFileProcs",
       [] {
         EXPECT_EQ(GrTextureGetFileProcs().open, FileOpen);
         EXPECT_EQ(GrTextureGetFileProcs().lock, FileLock);
       }},
      {"InstallFolderSetFreeSpaceProc",
       [] {
         EXPECT_EQ(DefaultOf<InstallFolderFreeSpaceProc>(InstallFolderSetFreeSpaceProc),
                   OsGetDiskFreeSpace);
       }},
      {"ItemCliSetServices",
       [] {
         const ItemCliServices s = DefaultCopyOf<ItemCliServices>(ItemCliSetServices);
         EXPECT_EQ(s.dnRequestFiles, DnRequestFiles);
         EXPECT_EQ(s.compositeGetFiles, CompositeGetFiles);
         EXPECT_EQ(s.avCreateItemView, AvCreateItem);
       }},
      {"LdSetServices", CheckLoadingDefault},
      {"InstallSetOwnerProc", CheckOwnerAndEquipDefaults},
      {"UiCharModelSetEquipProc", CheckOwnerAndEquipDefaults},
      // The map's own props answer, as the props module installs them.
      {"MapSetPropQueryProcs",
       [] {
         const MapPropQueryProcs *procs = DefaultOf<const MapPropQueryProcs *>(MapSetPropQueryProcs);
         ASSERT_NE(procs, nullptr);
         EXPECT_EQ(procs->getCount(), 0u);  // no map loaded
       }},
      {"MapViewSetServices",
       [] {
         const MapViewServices *s = DefaultOf<const MapViewServices *>(MapViewSetServices);
         EXPECT_EQ(s->parchmentFile, ConstWorldMapGetParchmentFile);
         EXPECT_EQ(s->satelliteFile, ConstWorldMapGetSatelliteFile);
         EXPECT_EQ(s->readComplete, FileIsReadComplete);
         EXPECT_EQ(s->walkedCells, AvGetWalkedGridCells);
         EXPECT_EQ(s->worldMissions, ConstMissionGetWorldMissions);
         EXPECT_EQ(s->locationState, MapGetLocationState);
       }},
      {"ModelSetEffectProcs",
       [] {
         EXPECT_EQ(ModelGetEffectProcs().lightDiffuse, GrLightSetDiffuse);
         EXPECT_EQ(ModelGetEffectProcs().lightRange, GrLightSetRange);
       }},
      {"ModelSetEventProcs",
       [] {
         const ModelEventProcs procs = Installed<ModelEventProcs>(ModelSetEventProcs);
         EXPECT_EQ(procs.actionPoints, ModelUpdateActionPoints);
         EXPECT_EQ(procs.light, ModelPlaceLight);
         EXPECT_NE(procs.sounds, nullptr);
         EXPECT_NE(procs.attaches, nullptr);
       }},
      {"MsgConnSetKeyAgreeProc",
       [] { EXPECT_EQ(DefaultOf<MsgKeyAgreeProc>(MsgConnSetKeyAgreeProc), MsgKeyAgree); }},
      // Gadget views and map props: the agent views' and the map's calls.
      {"GadgetCliSetServices",
       [] {
         const GadgetCliServices *s = DefaultOf<const GadgetCliServices *>(GadgetCliSetServices);
         EXPECT_EQ(s->viewDestroy, AvDestroyGadget);
         EXPECT_EQ(s->viewLaunch, AvGadgetLaunch);
         EXPECT_EQ(s->propPlaySequence, MapPropPlaySequence);
         EXPECT_EQ(s->propSetTint, MapPropSetTint);
         EXPECT_EQ(s->propRestoreTexture, MapPropRestoreTexture);
         EXPECT_EQ(s->propSetTeamPainter, MapPropSetTeamPainter);
         EXPECT_EQ(s->propSetPathBlocked, MapPropSetPathBlocked);
         EXPECT_EQ(s->propSetSightState, MapPropSetSightState);
       }},
      {"PartyCliSetServices",
       [] {
         const PartyCliServices *s = DefaultOf<const PartyCliServices *>(PartyCliSetServices);
         EXPECT_EQ(s->send, GcGameSendFields);
         EXPECT_EQ(s->displayCodedText, CommCliDisplayCodedText);
         EXPECT_EQ(s->playerGetAgent, CharCliPlayerGetAgent);
       }},
      {"FriendSetServices",
       [] {
         // Its entries wrap the frame broadcast and the event handlers.
         const FriendServices *s = DefaultOf<const FriendServices *>(FriendSetServices);
         EXPECT_NE(s->broadcast, nullptr);
         EXPECT_NE(s->eventRegister, nullptr);
       }},
      {"ChatSetServices",
       [] {
         const ChatServices *s = DefaultOf<const ChatServices *>(ChatSetServices);
         EXPECT_EQ(s->userDataPath, InstallGetUserDataPath);
         EXPECT_EQ(s->prefGetFlag, PrefGetFlag);
       }},
      {"CinematicCliSetServices",
       [] {
         const CinematicCliServices *s = DefaultOf<const CinematicCliServices *>(CinematicCliSetServices);
         EXPECT_EQ(s->send, GcGameSendFields);
         EXPECT_EQ(s->mapBeginCinematic, MapBeginCinematic);
       }},
      {"CineSetServices",
       [] {
         const CineServices *s = DefaultOf<const CineServices *>(CineSetServices);
         EXPECT_EQ(s->sndPlay, SndPlay);
         EXPECT_EQ(s->sndStop, SndStop);
         EXPECT_EQ(s->mapFadeEnvironment, MapFadeEnvironment);
         EXPECT_EQ(s->avValidate, AvValidate);
       }},
      {"UiCtlDnStatSetServices",
       [] {
         const UiCtlDnStatServices s = DefaultCopyOf<UiCtlDnStatServices>(UiCtlDnStatSetServices);
         EXPECT_EQ(s.getPing, GcGetPing);
         EXPECT_EQ(s.downloadBusy, DnIsActive);
         EXPECT_EQ(s.getRedirectKey, MissionCliGetRedirectKey);
       }},
      {"GuildCliSetServices",
       [] {
         const GuildCliServices *s = DefaultOf<const GuildCliServices *>(GuildCliSetServices);
         EXPECT_EQ(s->send, GcGameSendFields);
         EXPECT_EQ(s->displayCodedText, CommCliDisplayCodedText);
         EXPECT_EQ(s->characterName, MissionCliGetCharacterName);
       }},
      {"GuildInviteSetGoldProc",
       [] { EXPECT_EQ(DefaultOf<GuildGoldProc>(GuildInviteSetGoldProc), ItemCliGetGold); }},
      {"GuildUiSetServices",
       [] {
         const GuildUiServices *s = DefaultOf<const GuildUiServices *>(GuildUiSetServices);
         EXPECT_EQ(s->displayCodedText, CommCliDisplayCodedText);
         EXPECT_EQ(s->playSound, UiPlaySound);
         EXPECT_EQ(s->errorBox, UiErrorBoxCreate);
       }},
      {"PrefSetHooks",
       [] {
         const PrefHooks hooks = DefaultCopyOf<PrefHooks>(PrefSetHooks);
         EXPECT_EQ(hooks.getAccountTerritory, GcGetAccountTerritory);
         EXPECT_EQ(hooks.isPlayback, EventIsPlayback);
         EXPECT_EQ(hooks.timerAdd, EventTimerAdd);
       }},
      {"PropsSetModelProcs",
       [] {
         const PropModelProcs *installed = PropGetModelProcs();
         PropsSetModelProcs(nullptr);
         const PropModelProcs *procs = PropGetModelProcs();
         PropsSetModelProcs(installed);
         EXPECT_EQ(procs->restoreTexture, ModelRestoreTexture);
         EXPECT_EQ(procs->setMaterialSet, ModelSetMaterialSet);
         EXPECT_EQ(procs->setFadeDistance, ModelSetImpostorDistance);
       }},
      {"PropsSetPathModelProcs",
       [] {
         const PropPathModelProcs *procs =
             DefaultOf<const PropPathModelProcs *>(PropsSetPathModelProcs);
         ASSERT_NE(procs, nullptr);
         EXPECT_FALSE(procs->readPathData(u"nothere.mdl", nullptr, nullptr));
       }},
      {"StSetModelProcs",
       [] {
         const StModelProcs *procs = DefaultOf<const StModelProcs *>(StSetModelProcs);
         ASSERT_NE(procs, nullptr);
         EXPECT_EQ(procs->open(u"nothere.mdl"), nullptr);
       }},
      {"TradeCliSetServices",
       [] { EXPECT_EQ(DefaultOf<const TradeCliServices *>(TradeCliSetServices)->send, GcGameSendFields); }},
      {"TemplatesSetServices",
       [] {
         const TemplatesServices *s = DefaultOf<const TemplatesServices *>(TemplatesSetServices);
         EXPECT_EQ(s->mapKind, MissionCliGetMap);
         EXPECT_EQ(s->isObserver, MissionCliIsObserver);
         EXPECT_EQ(s->attribSetValues, CharCliAttribSetValues);
         EXPECT_EQ(s->skillBarLoad, CharCliSkillBarLoad);
         EXPECT_EQ(s->createPvpItem, ItemCliCreatePvpItem);
         EXPECT_EQ(s->agentInventory, GmItemGetAgentInventory);
         EXPECT_EQ(s->rescan, AccountCliTemplateRescan);
         EXPECT_EQ(s->pvpItemProfession(0), ConstItemPvpGet(0)->itemClass);
       }},
      {"GmAgentLabelSetServices",
       [] {
         const GmAgentLabelServices s = DefaultCopyOf<GmAgentLabelServices>(GmAgentLabelSetServices);
         EXPECT_EQ(s.viewType, AvGetType);
         EXPECT_EQ(s.level, AvGetCharLevel);
         EXPECT_EQ(s.professions, AvGetCharProfessions);
         EXPECT_EQ(s.playerAgent, CharCliPlayerGetAgent);
         EXPECT_EQ(s.playerName, CharCliPlayerGetDisplayName);
         EXPECT_EQ(s.agentName, CharCliAgentGetName);
         EXPECT_EQ(s.gadgetName, GadgetCliGetGadgetName);
         EXPECT_EQ(s.itemOf, AvGetItemId);
         EXPECT_EQ(s.abbreviation, ConstCharGetProfessionAbbrev);
       }},
      {"GmAgentStatusSetServices",
       [] {
         const GmAgentStatusServices s = DefaultCopyOf<GmAgentStatusServices>(GmAgentStatusSetServices);
         EXPECT_EQ(s.agentValid, AvValidate);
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
             DefaultCopyOf<GmAgentDialogueServices>(GmAgentDialogueSetServices);
         EXPECT_EQ(s.nowMs, TimeGetMs);
         EXPECT_EQ(s.hasPlayer, AvHasCharPlayer);
         EXPECT_EQ(s.appearance, CharCliAgentGetComposite);
         EXPECT_EQ(s.equipModel, CharCliAgentGetEquipModel);
         EXPECT_EQ(s.readSeconds, GmTextGetReadSeconds);
       }},
      {"GmAgentSelectionSetServices",
       [] {
         const GmAgentSelectionServices s =
             DefaultCopyOf<GmAgentSelectionServices>(GmAgentSelectionSetServices);
         EXPECT_EQ(s.manualTarget, AvGetManualTarget);
         EXPECT_EQ(s.target, AvGetTarget);
         EXPECT_EQ(s.setTarget, AvSetTarget);
         EXPECT_EQ(s.missionFlags, MissionCliGetMissionFlags);
         EXPECT_EQ(s.isNonTag, ConstCharIsNonTag);
         EXPECT_EQ(s.allegiance, AvGetCharAllegiance);
         EXPECT_EQ(s.teamToken, AgentGetTeamToken);
         EXPECT_EQ(s.agentExists, AgentExists);
       }},
      {"GmLabelSetServices",
       [] {
         const GmLabelServices s = DefaultCopyOf<GmLabelServices>(GmLabelSetServices);
         EXPECT_EQ(s.missionId, MissionCliGetMissionId);
         EXPECT_EQ(s.locationType, GmMapGetDisplayKind);
         EXPECT_EQ(s.mapData, ConstMissionGetClientData);
         EXPECT_EQ(s.hostGuild, GuildCliGetHostGuildId);
         EXPECT_EQ(s.guildName, GuildCliGetGuildName);
         EXPECT_EQ(s.mapOwner, GuildCliFindMissionOwner);
       }},
      {"UiCharModelSetServices",
       [] {
         const UiPreviewServices s = DefaultCopyOf<UiPreviewServices>(UiCharModelSetServices);
         EXPECT_EQ(s.findSequence, ModelFindSequence);
         EXPECT_EQ(s.playSequenceIndex, ModelPlaySequenceIndex);
         EXPECT_EQ(s.setSlotItem, CompositeSetSlotItem);
       }},
      // The OS layer reports no input method's state yet: the default says
      // "none" for every control.
      {"UiCtlSetImeStateProc",
       [] {
         uint32_t language = 7, mode = 7;
         DefaultOf<UiCtlImeStateProc>(UiCtlSetImeStateProc)(&language, &mode);
         EXPECT_EQ(language, 0u);
         EXPECT_EQ(mode, 0u);
       }},
      // The general options page switches languages through the UI's module.
      {"DlgOptGeneralSetLanguageProcs",
       [] {
         const DlgGeneralLanguageProcs *procs =
             DefaultOf<const DlgGeneralLanguageProcs *>(DlgOptGeneralSetLanguageProcs);
         ASSERT_NE(procs, nullptr);
         EXPECT_EQ(procs->get, UiLanguageGet);
         EXPECT_EQ(procs->validate, UiLanguageValidate);
         EXPECT_EQ(procs->set, UiLanguageSet);
       }},
      {"UiIconSetServices",
       [] {
         EXPECT_EQ(DefaultCopyOf<UiIconServices>(UiIconSetServices).itemIcon,
                   CompositeLoadUiTextureItem);
       }},
      // A map's picture is the file its mission record names.
      {"UiMapThumbnailSetFileProc",
       [] {
         UiMapThumbnailFileProc file = DefaultOf<UiMapThumbnailFileProc>(UiMapThumbnailSetFileProc);
         uint32_t named = 0;
         for (uint32_t map = 1; map < MISSIONS; ++map) {
           const uint32_t expected = ConstMissionGetClientData(map)->words[5];
           named += expected != 0;
           EXPECT_EQ(file(map), expected) << map;
         }
         EXPECT_GT(named, 0u);
       }},
      {"UiSetRootProc",
       [] {
         EXPECT_EQ(DefaultOf<FrameProc>(UiSetRootProc), nullptr);  // the game's own root
         EXPECT_NE(UiRootProcForCreate(), nullptr);
       }},
      // The window layer's own clipboard answers.
      {"VnSetServices",
       [] {
         const VnServices s = VnSetServices(nullptr);
         VnSetServices(&s);
         EXPECT_EQ(s.transact, CharCliTransactExecute);
         EXPECT_EQ(s.prefGetFlag, PrefGetFlag);
         EXPECT_EQ(s.prefSetFlag, PrefSetFlag);
         EXPECT_EQ(s.itemTipProc, GmTipItemProc);
         EXPECT_EQ(s.playSound, GmTextPopupPlaySound);
       }},
      {"WinClipboardSetHooks",
       [] { EXPECT_EQ(DefaultOf<const WinClipboardHooks *>(WinClipboardSetHooks), nullptr); }},
      {"ZnSetPathDataProc",
       [] {
         ZnPathDataProc read = DefaultOf<ZnPathDataProc>(ZnSetPathDataProc);
         ASSERT_NE(read, nullptr);
         uint32_t flags = 0;
         EXPECT_FALSE(read(u"nothere.mdl", nullptr, &flags));
       }},
  };
  for (const Seam &seam : SEAMS) {
    if (seam.wiring != DEFAULT)
      continue;
    SCOPED_TRACE(seam.setter);
    auto check = checks.find(seam.setter);
    ASSERT_NE(check, checks.end()) << "no check that the default is the answering module";
    check->second();
  }
}

// The game frame brackets the skill icon cache's life and the UI start
// applies the camera settings through the game UI's entries.
TEST_F(MainWireTest, TheShellReachesTheGameUiEntries) {
  const UiShellServices &shell = UiShell();
  EXPECT_EQ(shell.skillIconPrefetch, GmCtlSkillImageCachePreload);
  EXPECT_EQ(UiSvc().gmSetCameraFov, GmApiSetCameraFov);
  EXPECT_EQ(UiSvc().gmSetCameraRotationSpeed, GmApiSetCameraRotationSpeed);
  // Made by the first reference, trimmed, freed by the last.
  shell.skillIconCache(1, 0);
  shell.skillIconCache(1, 0);
  shell.skillIconPrefetch(0, nullptr);
  shell.skillIconCache(0, 100);
  shell.skillIconCache(-1, 0);
  shell.skillIconCache(-1, 0);
}

// The root and game frames reach the chat log and the friend list.
TEST_F(MainWireTest, TheShellReachesTheChatAndFriends) {
  const UiShellServices &shell = UiShell();
  // The screenshot key and the players' tabards.
  EXPECT_EQ(shell.screenshotPrepare, UiScreenshotPrepare);
  EXPECT_EQ(shell.screenshotTake, UiScreenshotTake);
  EXPECT_EQ(shell.userDataPath, InstallGetUserDataPath);
  CompositeViewClients clients = CompositeViewSetClients({});
  CompositeViewSetClients(clients);
  EXPECT_EQ(clients.guildCape, GuildCliGetGuildCape);
  EXPECT_EQ(shell.friendListInit, FriendListInit);
  EXPECT_EQ(shell.friendListShutdown, FriendListShutdown);
  EXPECT_EQ(shell.friendSetMyStatus, FriendSetMyStatus);
  EXPECT_EQ(shell.chatStart, ChatStart);
  EXPECT_EQ(shell.chatClear, ChatClear);
  EXPECT_EQ(shell.chatEditRefreshNames, ChatEditRefreshNames);
  // No event loop here: the chat's handlers are not registered.
  static ChatServices quiet;
  quiet = *ChatSetServices(nullptr);
  quiet.eventRegister = [](EventProc) {};
  quiet.eventUnregister = [](EventProc) {};
  ChatSetServices(&quiet);
  TimeContextStart(1, 0);
  shell.chatStart();
  shell.chatLogAdd(u"a line", 3);
  shell.chatLogEnable(true);
  shell.chatLogEnable(false);
  uint32_t position = 0, commType = 0;
  uint64_t time = 0;
  const char16_t *line = ChatLogEnum(&position, &commType, &time);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::u16string(line), u"a line");
  EXPECT_EQ(commType, 3u);
  shell.chatClear();
  ChatSetServices(nullptr);
}

// The character client's hosts tell the frames by default: a server
// message handled with no host installed reaches a frame that listens.
TEST(MainCharNoticesTest, ReachTheFramesByDefault) {
  UiRig rig(FrameRigOptions());
  ASSERT_TRUE(rig.Ok());
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  static std::vector<uint32_t> s_heard;
  s_heard.clear();
  uint32_t frame = FrameCreate(
      0, 0, 1,
      [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
        if (hdr->msgId == UI_MSG_CHAR_CHALLENGE_REMOVED)
          s_heard.push_back(*(const uint32_t *)param);
        return FrameDefProc(hdr, param, extra);
      },
      nullptr, nullptr);
  FrameRegisterMessage(frame, UI_MSG_CHAR_CHALLENGE_REMOVED);
  uint32_t words[] = {8};
  const CharRecvCall call = {82, "", 1, words, 0, nullptr};
  EXPECT_TRUE(CharCliChalRecv(&call));
  EXPECT_EQ(s_heard, std::vector<uint32_t>{8});
  FrameDestroy(frame);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

}  // namespace
