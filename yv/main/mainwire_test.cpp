// The client's wiring: after start-up's installers every table the start-up
// owns holds the real module's entry, and every seam the code declares is
// accounted for: installed at start-up, answered by its default, installed
// by the module that answers it, or waiting for a module the client lacks.
#include <gtest/gtest.h>

#include <cstddef>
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
#include "base/os/exe/errdump/ederror.h"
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
#include "engine/controls/ctlbtn.h"
#include "yv/ui/char/uichsummary.h"
#include "engine/frame/frkey.h"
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
#include "engine/text/text.h"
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
#include "yv/ui/account/actwizcreate.h"
#include "yv/ui/account/actwizedit.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/loading/ldframe.h"
#include "yv/ui/store/store.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uipregame.h"
#include "yv/ui/account/actmatrixcard.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/dialog/dlgdev.h"
#include "yv/ui/dialog/dlgoptgr.h"
#include "yv/ui/game/agenttext/at.h"
#include "yv/ui/game/attributes/attributes.h"
#include "yv/ui/game/book/book.h"
#include "yv/ui/game/credits/credits.h"
#include "yv/ui/game/feat/feat.h"
#include "yv/ui/game/camctl.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmchatlog.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmcompass_internal.h"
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
#include "yv/ui/game/party/ptbattle.h"
#include "yv/ui/game/inventory/invsalvage.h"
#include "yv/ui/game/inventory/invstorage.h"
#include "yv/ui/game/inventory/invwin.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/party/ptformation.h"
#include "yv/ui/game/party/ptframe.h"
#include "yv/ui/game/party/ptminion.h"
#include "yv/ui/game/observe/obhudwin.h"
#include "yv/ui/game/observe/obpanel.h"
#include "yv/ui/game/observe/obparty.h"
#include "yv/ui/game/observe/obselect.h"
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
#include "yv/ui/game/pvpitem/pvpitem.h"
#include "yv/ui/game/score/score.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uilang.h"
#include "yv/ui/uipregame.h"
#include "yv/ui/uireconnect.h"
#include "yv/ui/uistate.h"

// In mainsvc_test.cpp: what MainInstallServices installs, by setter.
const std::map<std::string, std::function<void()>> &MainServiceChecks();

namespace {

// The tests treat the four kinds differently. A START row needs a check that
// StartUpInstallsTheRealEntries can find, a DEFAULT row needs one in DefaultsAreTheRealEntries,
// and a WAITS row needs a note. For a SELF row the table test asks no more than that the setter is
// declared, so the game frame's screens get a test of their own further down.
enum Wiring {
  START,    // installed by the client's start-up (or the UI's start)
  DEFAULT,  // the default names the answering module
  SELF,     // the answering module installs itself
  WAITS,    // the default stands until the answering module exists
};

// One row of the wiring table. The setter is kept as text, not as a function pointer, because it
// is compared with names read out of the headers and used as the key into the maps of checks.
// Renaming a setter in its header therefore still compiles here and shows up as a failure of
// EverySeamIsAccountedFor.
struct Seam {
  const char *setter;
  Wiring wiring;
  // START rows may carry a note too, as CineSetServices does: the table is installed, but one of
  // its entries still has nothing to call. Notes are tested on WAITS rows and are plain
  // information elsewhere.
  const char *note;  // for WAITS: what the slot waits for
};

// Every seam setter the code declares. A new one must be added here with
// its wiring; one of START must have a check below.
const Seam SEAMS[] = {
    {"AccountCliSetServices", START, nullptr},
    {"ActOfferSetSkillTextProc", START, nullptr},
    {"ActSetServices", START, nullptr},
    {"AgentSetSendProc", START, nullptr},
    {"AtSetServices", START, nullptr},
    {"AtSetViewHost", START, nullptr},
    {"AtnSetServices", START, nullptr},
    {"AttribSetServices", START, nullptr},
    {"AvAnimSetModelApi", START, nullptr},
    {"AvApiSetServices", START, nullptr},
    {"AvCharSetServices", START, nullptr},
    {"AvFlagSetServices", START, nullptr},
    {"AvGadgetSetServices", START, nullptr},
    {"AvItemSetServices", START, nullptr},
    {"AvMannequinSetServices", START, nullptr},
    {"AvSelectSetServices", START, nullptr},
    {"AvSetCompositeApi", START, nullptr},
    {"AvSetMapApi", START, nullptr},
    {"AvSetModelApi", START, nullptr},
    {"AvSetServices", START, nullptr},
    {"AvSetSoundApi", START, nullptr},
    {"AvSetStreakClassProc", START, nullptr},
    {"AvSetTerrainLineProc", START, nullptr},
    {"AvShadowSetServices", START, nullptr},
    {"BookSetServices", START, nullptr},
    {"CamCtlSetHost", START, nullptr},
    {"CamRigSetHost", START, nullptr},
    {"CardSelectSetSoundProc", START, nullptr},
    {"CharCliAttribSetHost", START, nullptr},
    {"CharCliBuffSetHost", START, nullptr},
    {"CharCliChalSetHost", START, nullptr},
    {"CharCliChatSetHost", START, nullptr},
    {"CharCliHeroSetHost", START, nullptr},
    {"CharCliObjSetHost", START, nullptr},
    {"CharCliPetSetHost", START, nullptr},
    {"CharCliPlayerSetHost", START, nullptr},
    {"CharCliScoreSetHost", START, nullptr},
    {"CharCliSetRecvProc", START, nullptr},
    {"CharCliSetSendProc", START, nullptr},
    {"CharChooserSetHost", START, nullptr},
    {"CharCliSetServices", START, nullptr},
    {"CharCreateSetServices", START, nullptr},
    {"CharCreateWinSetHost", START, nullptr},
    {"CinematicCliSetServices", START, nullptr},
    {"CineSetServices", START, "terrain updates: the map has no call for them yet"},
    {"CharCliSetViewProc", START, nullptr},
    {"CharCliSetWorldHost", START, nullptr},
    {"CharCliSkillSetHost", START, nullptr},
    {"CharCliStatSetHost", START, nullptr},
    {"CharCliVendorSetHost", START, nullptr},
    {"ChatEditSetGuildProcs", START, nullptr},
    {"ChatFilterSetServices", START, nullptr},
    {"ChatSetServices", START, nullptr},
    {"CommCliSetServices", START, nullptr},
    {"CompositeSetServices", START, nullptr},
    {"CrDollSetServices", START, nullptr},
    {"CrPageSetSoundProc", START, nullptr},
    {"CryptSetFoldMixProc", SELF, nullptr},
    {"CtlEditSetImeWindowProcs", START, nullptr},
    {"CtlEditSetLetterProc", START, nullptr},
    {"DiagSetExecProc", START, nullptr},
    {"DlgOptGeneralSetLanguageProcs", START, nullptr},
    {"DlgOptGrSetServices", START, "terrain re-apply: the map has no call for it yet"},
    {"DnSetExpander", START, nullptr},
    {"DnSetManifestProc", START, nullptr},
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
    {"FcSrvSetSendProc", START, nullptr},
    {"FeatSetServices", START, nullptr},
    {"FrameFontSetTextStyleProc", SELF, nullptr},
    {"FrameKeySetEscapeProc", SELF, nullptr},
    {"FrameMouseSetCursorProcs", START, nullptr},
    {"FrameMouseSetKeyProcs", SELF, nullptr},
    {"FramePlaceSetHooks", SELF, nullptr},
    {"FriendSetServices", START, nullptr},
    {"GadgetCliSetServices", START, nullptr},
    {"GcGameSetServices", START, nullptr},
    {"GcSetClientHooks", SELF, nullptr},
    {"GmAgentDollSetServices", START, nullptr},
    {"GmAgentDialogueSetServices", START, nullptr},
    {"GmAgentLabelSetServices", START, nullptr},
    {"GmAgentSelectionSetServices", START, nullptr},
    {"GmAgentStatusSetServices", START, nullptr},
    {"GmApiSetServices", START, nullptr},
    {"GmCamSetHost", START, nullptr},
    {"GmChatLogSetServices", START, nullptr},
    {"GmChatSetServices", START, nullptr},
    {"GmCharStatSetServices", START, nullptr},
    {"GmCinematicSetServices", START, nullptr},
    {"GmCommanderSetServices", START, nullptr},
    {"GmCoreActionSetServices", START, nullptr},
    {"GmCtlItemImageSetTipProcs", START, nullptr},
    {"GmCtlSkillCardSetServices", START, nullptr},
    {"GmCtlSkillListSetServices", START, nullptr},
    {"GmDeckSetControlProcs", START, nullptr},
    {"GmDeckSetServices", START, nullptr},
    {"GmDmgMonitorSetServices", START, nullptr},
    {"GmEffectSetServices", START, nullptr},
    {"GmFriendsSetServices", START, nullptr},
    {"GmGoldSetServices", START, nullptr},
    {"GmHelpGuideSetServices", START, nullptr},
    {"GmItemSetServices", START, nullptr},
    {"GmLabelSetServices", START, nullptr},
    {"GmMatchSetServices", START, nullptr},
    {"GmNoticeSetServices", START, nullptr},
    {"GmMissionSetServices", START, nullptr},
    {"GmNpcDialogSetServices", START, nullptr},
    {"GmSkChoiceSetServices", START, nullptr},
    {"GmSkChoiceSetTipProc", START, nullptr},
    {"GmSkillBarSetServices", START, nullptr},
    {"GmSkMonitorSetServices", START, nullptr},
    {"GmStartMenuSetServices", START, nullptr},
    {"GmTextPopupSetServices", START, nullptr},
    {"GmTipItemSetServices", START, nullptr},
    {"GmTradeSetServices", START, nullptr},
    {"GmViewDialogSetInventoryProc", START, nullptr},
    {"GmXpBarSetServices", START, nullptr},
    {"GmCompassSetServices", START, "selected map markers: the agent view has none yet"},
    {"GmViewSetChildProc", START, nullptr},
    {"GmViewDialogSetCommanderProcs", START, nullptr},
    {"GmViewDialogSetPartyProcs", START, nullptr},
    {"GmViewDialogSetServices", START, nullptr},
    {"GmViewDialogSetVendorProc", START, nullptr},
    {"GmViewInputSetHost", START, nullptr},
    {"GmViewMsgSetHost", START, nullptr},
    {"GmViewSetServices", START, nullptr},
    {"GmVoteSetServices", START, nullptr},
    {"GmStylistSetServices", START, nullptr},
    {"GmMercSetServices", START, nullptr},
    {"GmWalkSetHost", START, nullptr},
    {"GmWeaponBarSetServices", START, nullptr},
    {"GmBundleSetServices", START, nullptr},
    {"GmDyeSetServices", START, nullptr},
    {"GmWorldHelpSetServices", START, "guild-hall standing: no guild-client query yet"},
    {"GrClothSetModelHooks", SELF, nullptr},
    {"GrCloudSetModelProcs", SELF, nullptr},
    {"GrDeviceSetHooks", SELF, nullptr},
    {"GrLightSetPartitionProcs", SELF, nullptr},
    {"GrMaterialSetFileProcs", START, nullptr},
    {"GrTextureSetFileProcs", START, nullptr},
    {"GrTransformSetModelHooks", SELF, nullptr},
    {"GuildCliSetServices", START, nullptr},
    {"GuildInviteSetGoldProc", START, nullptr},
    {"GuildUiSetServices", START, nullptr},
    {"InstallFolderSetFreeSpaceProc", START, nullptr},
    {"InstallFolderSetHooks", SELF, nullptr},
    {"InstallSetOwnerProc", START, nullptr},
    {"InvSalvageSetServices", START, nullptr},
    {"InvSetServices", START, nullptr},
    {"InvStorageSetServices", START, nullptr},
    {"InvWinSetServices", START, nullptr},
    {"ItemCliSetServices", START, nullptr},
    {"LdSetServices", START, nullptr},
    {"MapSetDefaultPropQueryProcs", SELF, nullptr},
    {"MapSetModelProcs", START, nullptr},
    {"MapSetPropQueryProcs", START, nullptr},
    {"MapSetSightQueryProcs", SELF, nullptr},
    {"MapTagSetServices", START, nullptr},
    {"MapTravelSetServices", START, nullptr},
    {"MapViewSetServices", START, nullptr},
    {"MapWinSetServices", START, nullptr},
    {"MarpSetServices", START, nullptr},
    {"MissionCliSetHost", START, nullptr},
    {"MissionCliSetPartyHooks", SELF, nullptr},
    {"ModelSetEffectProcs", START, nullptr},
    {"ModelSetEventProcs", START, nullptr},
    {"ModelSetMaterialProcs", SELF, nullptr},
    {"ModelSetTickProcs", SELF, nullptr},
    {"ModelSetUnitProcs", SELF, nullptr},
    {"MsgConnSetKeyAgreeProc", START, nullptr},
    {"OsInputSetImeHooks", SELF, nullptr},
    {"OsSetInstanceActivateProc", START, nullptr},
    {"PartyCliSetServices", START, nullptr},
    {"PathSetAltitudeProc", SELF, nullptr},
    {"PtBattleSetServices", START, nullptr},
    {"PtButtonSetServices", START, nullptr},
    {"PtFormationSetServices", START, nullptr},
    {"PtFrameSetBodyProcs", START, nullptr},
    {"PtRosterSetServices", START, nullptr},
    {"PtSearchSetServices", START, nullptr},
    {"PvpItemSetServices", START, nullptr},
    {"PtUtilSetServices", START, nullptr},
    {"ObSetServices", START, nullptr},
    {"PathSetMapProcs", SELF, nullptr},
    {"PrefSetHooks", START, nullptr},
    {"PrefSetValueMappingProc", START, nullptr},
    {"PropSetCreateProc", SELF, nullptr},
    {"PropSetDestroyProc", SELF, nullptr},
    {"PropsSetMapProcs", SELF, nullptr},
    {"PropsSetModelProcs", START, "display modes: the model layer has none"},
    {"PropsSetPathModelProcs", START, nullptr},
    {"QuestSetServices", START, nullptr},
    {"ScoreSetHost", START, nullptr},
    {"ShoreSetVisDataProc", SELF, nullptr},
    {"SndSetLineOfSightProc", START, nullptr},
    {"StoreBackdropSetServices", START, nullptr},
    {"StoreCartSetServices", START, nullptr},
    {"StoreFileSetServices", START, nullptr},
    {"StorePaySetServices", START, nullptr},
    {"StoreSetServices", START, nullptr},
    {"StSetModelProcs", START, nullptr},
    {"TemplatesSetServices", START, nullptr},
    {"TemplatesSetWindowServices", START, nullptr},
    {"ThreadSetDeadlockReportProc", SELF, nullptr},
    {"TradeCliSetServices", START, nullptr},
    {"TrnSetCubeMapProc", START, nullptr},
    {"TrnSetVisDataProc", SELF, nullptr},
    {"UiCharModelSetEquipProc", START, nullptr},
    {"UiCharModelSetServices", START, nullptr},
    {"UiCtlDnStatSetServices", START, nullptr},
    {"UiCtlSetImeStateProc", START, nullptr},
    {"UiGameSetActCreateProc", SELF, nullptr},
    {"UiGameSetActEditProc", SELF, nullptr},
    {"UiGameSetCharCreateProc", SELF, nullptr},
    {"UiGameSetGameViewProc", SELF, nullptr},
    {"UiGameSetLoadingProc", SELF, nullptr},
    {"UiGameSetMsgBoxProcs", START, nullptr},
    {"UiGameSetNetCancelProc", START, nullptr},
    {"UiGameSetPregameProc", SELF, nullptr},
    {"UiGameSetSkillTextOfferProc", SELF, nullptr},
    {"UiGameSetStoreProc", SELF, nullptr},
    {"UiIconSetServices", START, nullptr},
    {"UiMapThumbnailSetFileProc", START, nullptr},
    {"UiReconnectSetSkinProcs", START, nullptr},
    {"UiRootSetOptionsProcs", START, nullptr},
    {"UiSetRootProc", START, nullptr},
    {"UiWindowSetSkinStartProc", SELF, nullptr},
    {"UrlSetOpenProc", SELF, nullptr},
    {"VnGuildSetServices", START, nullptr},
    {"VnServiceSetServices", START, nullptr},
    {"VnSetServices", START, nullptr},
    {"VnUnlockSetServices", START, nullptr},
    {"WinClipboardSetHooks", START, nullptr},
    {"WorldMapSetProcs", START, nullptr},
    {"ZnSetClusterHooks", SELF, nullptr},
    {"ZnSetClusterPartsProc", SELF, nullptr},
    {"ZnSetPathDataProc", START, nullptr},
    {"ZnSetVisDataProc", SELF, nullptr},
};

// The names the headers declare, test headers left out. A window
// procedure whose name reads like a setter (InvEquipSetProc) is no seam.
std::set<std::string> DeclaredSetters() {
  // Group 1 is the setter's name: a capital first, "Set" with a capital S inside it, and one of
  // the listed endings right before the bracket. UiShellResetServices does not match, because its
  // "set" is lower case. The lookahead after the bracket refuses a first parameter of const
  // FrameMsgHdr, which drops window procedures. A setter with a new kind of ending stays unseen
  // until that ending is added here. The pattern is static, so it is compiled once.
  static const std::regex SETTER(
      R"(\b([A-Z][A-Za-z0-9]*Set[A-Za-z0-9]*(Services|Host|Hooks|Proc|Procs|Callbacks|Expander|Api))\s*\((?!const FrameMsgHdr))");
  // A set, because a name may match several times, in several headers or in a comment that
  // mentions it with a bracket, and must count once.
  std::set<std::string> names;
  // YV_SOURCE_ROOT comes from the build and must name the directory that holds the five folders
  // below. The test reads the sources themselves, so it needs the source tree at run time and not
  // just the built program.
  const std::string root = YV_SOURCE_ROOT;
  // These are the folders that are searched. A header in another top-level folder would declare
  // its setters without this test noticing them.
  for (const char *folder : {"base", "engine", "net", "platform", "yv"}) {
    // The default-constructed end is the past-the-end mark for the walk. Opening the iterator on a
    // folder that does not exist throws, which the test framework reports as a failure.
    std::filesystem::recursive_directory_iterator it(root + "/" + folder), end;
    for (; it != end; ++it) {
      const std::string path = it->path().string();
      // Keeps regular files ending in ".h". The length is tested before the substr because size()
      // is unsigned: for a one-character path, size() - 2 would wrap to a huge offset. The
      // "_test.h" search covers the whole path, so itfixture_test.h is left out and its helpers
      // are not taken for seams.
      if (!it->is_regular_file() || path.size() < 2 || path.substr(path.size() - 2) != ".h" ||
          path.find("_test.h") != std::string::npos)
        continue;
      std::ifstream file(path);
      std::stringstream text;
      text << file.rdbuf();
      // The match iterators point into this string, so it has to be a named variable that outlives
      // the loop over the matches; a temporary from text.str() would leave them dangling.
      const std::string s = text.str();
      for (std::sregex_iterator m(s.begin(), s.end(), SETTER), mend; m != mend; ++m)
        names.insert((*m)[1]);
    }
  }
  return names;
}

// Compares the table with the headers in both directions, so neither a new setter nor a removed
// one can slip by. It reads text and calls no installer, which is why it does without the fixture.
TEST(MainSeamsTest, EverySeamIsAccountedFor) {
  std::set<std::string> listed;
  for (const Seam &seam : SEAMS) {
    // insert() returns false in second when the name was there already. A double row could
    // otherwise give one setter two different wirings, and both would satisfy the comparisons
    // below.
    EXPECT_TRUE(listed.insert(seam.setter).second) << seam.setter << " listed twice";
    // A waiting slot runs on its default without any sign of it, so the row has to say what is
    // expected to fill it one day.
    if (seam.wiring == WAITS) {
      EXPECT_NE(seam.note, nullptr) << seam.setter << ": name what it waits for";
    }
  }
  const std::set<std::string> declared = DeclaredSetters();
  // Guards against a search that found next to nothing. With an empty set the first loop below
  // would pass without testing anything and the second would report each row of the table as gone,
  // so the test stops here with the likelier cause.
  ASSERT_GT(declared.size(), 100u) << "the headers were not found under " << YV_SOURCE_ROOT;
  // A setter found in a header but not in the table: add a row with its wiring, and for START also
  // a check, either in this file's map or in the one behind MainServiceChecks.
  for (const std::string &name : declared)
    EXPECT_TRUE(listed.count(name)) << name << " is declared but its wiring is not listed";
  // The reverse direction catches rows left behind after a setter was renamed or removed.
  for (const std::string &name : listed)
    EXPECT_TRUE(declared.count(name)) << name << " is listed but no longer declared";
}

// Hat set 12 carries an aura of its own.
constexpr uint32_t HAT_SET_WITH_AURA = 12, HAT_AURA = 41;

// Runs an item server record through the item client's handler.
uint32_t FeedItem(const ItemRecord &record) {
  // The record begins with its message number in little-endian order. For ItemRecord(354) the
  // first four bytes give 354, which then selects both the record's size and its handler.
  const uint32_t id = ByteGetLe32(record.bytes.data());
  std::vector<uint8_t> bytes = record.bytes;
  // Brings the copy to the size the item client states for this message. A test may leave out
  // trailing fields: resize fills them with zeros, so the handler does not read past the end of
  // the buffer.
  bytes.resize(ItemCliRecvRecordBytes(id));
  // Calls the handler directly, with no connection behind it. The callers expect 1 for a record
  // that was taken, and they assert it, because what they check next depends on the item being
  // there.
  return ItemCliGetRecvProc(id)(bytes.data(), nullptr);
}

// 354: item, file, type, material, dye, formula, its argument, flags, value.
uint32_t FeedItemData(uint32_t item, uint32_t fileId, uint32_t type, uint32_t material = 0,
                      uint32_t dye = 0) {
  // Announces an item with the fields the checks care about; formula, argument, flags and value
  // stay 0. FeedItemData(51, 0x1234, 27), for instance, makes item 51 with file 0x1234 and type
  // 27, while material and dye are 0.
  return FeedItem(ItemRecord(354).U32(item).U32(fileId).U32(type).U32(material).U32(dye).U32(0)
                      .U32(0).U32(0).U32(0));
}

// Reads an installed table through a setter that returns the previous one.
template <typename T, typename Set>
T Installed(Set set) {
  // Reading means exchanging: the first call passes null and receives the installed table, the
  // second puts that table back. Between the two the module runs on its defaults, so nothing may
  // use it in that moment. Leaving out the second call would make later checks in the same test
  // see the defaults.
  T current = set(T{});
  set(current);
  return current;
}

// Runs each test after the client's start-up wiring and undoes it afterwards. The tables belong to
// the modules and last as long as the process, so an entry left behind would leak into whichever
// test runs next. No frame system is started here; tests that create frames set up a UiRig
// themselves and do not use this class.
class MainWireTest : public testing::Test {
protected:
  // The order follows the client's own start. The property context is made current first, the
  // lower modules' tables come next, then the composite views, and the start-up's own wiring after
  // them, since MainCliInstallWiring expects the composite views to be installed. The mission
  // client is started last, on top of the finished tables.
  void SetUp() override {
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    MainInstallServices();
    CompositeViewInstall(true);
    MainCliInstallWiring();
    UiStartMissionClient();
  }
  // Takes the wiring down again, mostly by passing null, on which the setters return to their
  // defaults. An installation added to the start-up that other tests could notice needs its
  // counterpart here.
  void TearDown() override {
    // The mission client goes first: its host is removed and it is marked as not ready, which
    // undoes UiStartMissionClient before the tables underneath are taken away.
    MissionCliSetHost(nullptr);
    UiSetMissionClientReady(false);
    PregameHostReset();
    TrnSetCubeMapProc(nullptr);
    // The element type is written out so that the enumerators convert to int32_t whatever type
    // they were declared with. A plain braced list needs all its elements to have one common type
    // before the loop can deduce it.
    for (int32_t code : std::initializer_list<int32_t>{CONTROL_DISTRICT, CONTROL_MISSION_STATUS, CONTROL_HINT, CONTROL_NOTIFY_TEXT,
                         CONTROL_DOWNLOAD_STATUS, CONTROL_CLOCK, CONTROL_PERF, CONTROL_CHAT,
                         CONTROL_DEV_SOUND, CONTROL_DEV_TEXT, CONTROL_START_MENU_BAR})
      GmViewSetChildProc(code, nullptr);
    GmViewSetChildProc(CONTROL_CINEMATIC, nullptr);
    GmViewSetChildProc(CONTROL_SKILL_BAR, nullptr);
    GmViewSetChildProc(CONTROL_COMPASS, nullptr);
    GmViewSetChildProc(CONTROL_OBSERVED_PARTIES, nullptr);
    GmViewSetChildProc(CONTROL_OBSERVE_AUTO, nullptr);
    // Dialogs share the table of child procedures with the HUD's controls. Their codes start at
    // GM_VIEW_DIALOG_CODE_FIRST, so a dialog's number is added to that base both when installing
    // and when clearing.
    GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_OBSERVE_SELECT, nullptr);
    for (int32_t code : {CONTROL_EFFECTS, CONTROL_SKILL_UPKEEP, CONTROL_SKILL_MONITOR,
                         CONTROL_SKILL_WARMUP})
      GmViewSetChildProc(code, nullptr);
    for (int32_t code : {CONTROL_DAMAGE_MONITOR, CONTROL_BLURB, CONTROL_ANIM_MONITOR})
      GmViewSetChildProc(code, nullptr);
    GmViewSetChildProc(CONTROL_WEAPON_BAR, nullptr);
    GmViewSetChildProc(CONTROL_BTN_TRADE, nullptr);
    GmViewSetChildProc(CONTROL_BUNDLE, nullptr);
    for (int32_t code : std::initializer_list<int32_t>{CONTROL_MISSION_PROGRESS,
                                                       CONTROL_LEVEL_PROGRESS, CONTROL_GOLD_DROP,
                                                       CONTROL_ITEM_DROP, CONTROL_ITEM_MOVE,
                                                       CONTROL_PARTY_MAIN, CONTROL_REDIRECT})
      GmViewSetChildProc(code, nullptr);
    GmViewSetChildProc(CONTROL_SCORE_SUMMARY, nullptr);
    ScoreSetHost(nullptr);
    GmViewSetChildProc(CONTROL_WORLD_MAP, nullptr);
    GmViewSetChildProc(CONTROL_BOOK, nullptr);
    GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_MAP_WINDOW, nullptr);
    GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_ATTRIBUTES, nullptr);
    GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_FEAT_BOARD, nullptr);
    GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_INV_ACCOUNT, nullptr);
    GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_INV_AGGREGATE, nullptr);
    for (int32_t dialog : {46, 48, 50, 51})
      GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + dialog, nullptr);
    GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_PVP_ITEM_CREATE, nullptr);
    // The cast makes the enumerator an int32_t like the plain numbers beside it; without it the
    // elements would have different types and the list could not be deduced.
    for (int32_t dialog : {20, (int32_t)DLG_INV_EQUIP_SET, 22, 40})
      GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + dialog, nullptr);
    GmDeckSetControlProcs(nullptr);
    MapSetModelProcs(nullptr);
    // Expanders are kept by file type, one slot for each, so clearing walks the same table the
    // start-up installed from. An expander added to MAINCLI_EXPANDERS is cleared here without
    // further change.
    for (const MainCliExpander &e : MAINCLI_EXPANDERS)
      DnSetExpander(e.fileType, nullptr);
    // This table is handed over by value, so it is cleared with an empty one and not with null.
    CompositeSetServices({});
    AccountCliSetServices(nullptr);
    AvCharSetServices(nullptr);
    AvItemSetServices(nullptr);
    ExeSetWindowProcs(nullptr);
    CharCliSetWorldHost(nullptr);
    CharCliHeroSetHost(nullptr);
    // The shell's table is edited in place and has a reset of its own in place of a setter that
    // takes null.
    UiShellResetServices();
    AvSetCompositeApi(nullptr);
    AvGadgetSetServices(nullptr);
    AvSetMapApi(nullptr);
    CharCliPlayerSetHost(nullptr);
    CharCliChatSetHost(nullptr);
    PrefSetHooks(nullptr);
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
    // The counterpart of CompositeViewInstall(true) in SetUp.
    CompositeViewInstall(false);
    // The context stops being current before it is destroyed; in the other order the current
    // pointer would for a moment name freed memory.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }

  // Owned by the fixture: created in SetUp, destroyed as the last act of TearDown.
  PropContext *m_context = nullptr;
};

// Holds one check for each setter whose real entry this file can name and runs them in the order
// of SEAMS, not of the map. All of them share one start-up, so a check has to leave the tables as
// it found them. Items fed to the item client may stay for later checks, so each check uses item
// numbers of its own: 41 and 42, 55, 51 and 53.
TEST_F(MainWireTest, StartUpInstallsTheRealEntries) {
  const std::map<std::string, std::function<void()>> checks = {
      // The agent texts keep inside the game view as it was laid out.
      {"AtSetViewHost",
       [] {
         // Function pointers are compared for identity: equality proves that the module's own
         // function was installed, with no need to call it. Where the start-up wraps a call in a
         // function this file cannot name, the checks settle for "not null" or "not the default".
         EXPECT_EQ(AtView().viewSize, GmViewGetSize);
         EXPECT_NE(AtView().cameraPosition, nullptr);
         EXPECT_EQ(AtView().agentDollProc, GmAgentDollProc);
       }},
      {"AvApiSetServices",
       [] {
         // Three steps give both tables. Installed reads the current one, the null call switches
         // to the defaults, and the last call puts the installed table back while returning the
         // defaults. After that the two can be compared entry by entry with the start-up's table
         // in force again.
         const AvApiServices *installed = Installed<const AvApiServices *>(AvApiSetServices);
         AvApiSetServices(nullptr);
         const AvApiServices *defaults = AvApiSetServices(installed);
         EXPECT_NE(installed, defaults);
         // Character views are made with the character client's relation
         // to the player (a stand-in of 0 left every character unpickable);
         // an agent the engine does not hold has none. The composite view's
         // entries stay.
         EXPECT_NE(installed->charAgentKind, defaults->charAgentKind);
         // Agent 77 was never created, so this calls the real entry on its "no such agent" path
         // and expects 0, not a failure.
         EXPECT_EQ(installed->charAgentKind(77), 0u);
         EXPECT_NE(installed->renderBefore, defaults->renderBefore);
         // Voices and effect sounds play: a stand-in played none.
         EXPECT_NE(installed->soundPlay3d, defaults->soundPlay3d);
       }},
      // The agent views learn each map's kind and mission from the mission
      // client: a stand-in of "no map" left outposts without their name
      // colours and footprints.
      {"AvSetMapApi",
       [] {
         // The table mixes entries of the mission client with the views' own defaults. The check
         // therefore tests both halves: the replaced entries must be the mission client's and the
         // untouched ones must equal the defaults, so that a replaced table does not lose them.
         const AvMapApi *api = Installed<const AvMapApi *>(AvSetMapApi);
         EXPECT_NE(api, AvDefaultMapApi());
         EXPECT_EQ(api->missionMap, MissionCliGetMap);
         EXPECT_EQ(api->missionId, MissionCliGetLocalMissionId);
         // The mission number is also reachable through the views' general services. Both routes
         // must lead to the same function, or two parts of the agent views could disagree about
         // the current mission.
         EXPECT_EQ(AvApiServ().missionId, MissionCliGetLocalMissionId);
         // The rest stay the agent views' own.
         EXPECT_EQ(api->missionRecord, AvDefaultMapApi()->missionRecord);
         EXPECT_EQ(api->ground, AvDefaultMapApi()->ground);
       }},
      // The players' teams come from the mission client's game, their
      // preferences go to the preferences; the rest stay the defaults.
      {"CharCliPlayerSetHost",
       [] {
         const CharCliPlayerHost *host = Installed<const CharCliPlayerHost *>(CharCliPlayerSetHost);
         EXPECT_EQ(host, MainCliCharPlayerHost());
         EXPECT_EQ(host->findTeam, MissionCliFindTeam);
         EXPECT_NE(host->loadPreferences, CharCliPlayerDefaultHost()->loadPreferences);
         // Connects two modules that do not name each other: the character client passes a change
         // of professions on to the character views through this entry.
         EXPECT_EQ(host->setProfessions, AvCharSetProfessions);
         EXPECT_EQ(host->mapKind, CharCliGetMapKind);
       }},
      // Chat from an ignored player is the friend list's to drop.
      {"CharCliChatSetHost",
       [] {
         const CharCliChatHost *host = Installed<const CharCliChatHost *>(CharCliChatSetHost);
         EXPECT_EQ(host, MainCliCharChatHost());
         EXPECT_NE(host->isIgnored, CharCliChatDefaultHost()->isIgnored);
         EXPECT_FALSE(host->isIgnored(u"Nobody Here"));
         // A message without a sender's name reaches this entry as null. It has to count as not
         // ignored, and the entry has to cope with the null itself.
         EXPECT_FALSE(host->isIgnored(nullptr));
         EXPECT_EQ(host->broadcast, CharCliChatDefaultHost()->broadcast);
       }},
      // The preferences tell the frames, set their key bindings and send
      // the character's blob through the character client; the rest stay
      // the defaults.
      {"PrefSetHooks",
       [] {
         // These hooks come back by value. The null call returns the installed set and switches to
         // the defaults; the next call puts the set back and returns the defaults. The order
         // matters, because after the second line the start-up's hooks are in force again for the
         // checks that follow.
         PrefHooks hooks = PrefSetHooks(nullptr);
         const PrefHooks defaults = PrefSetHooks(&hooks);
         EXPECT_EQ(hooks.remapKeys, FrameSetKeyRemapTable);
         EXPECT_EQ(hooks.sendCharacterBlob, CharCliSendPreferences);
         EXPECT_NE(hooks.broadcast, defaults.broadcast);
         EXPECT_EQ(hooks.broadcast, MainCliPrefHooks().broadcast);
         EXPECT_EQ(hooks.sendAccountBlob, defaults.sendAccountBlob);
         EXPECT_EQ(hooks.getAccountTerritory, GcGetAccountTerritory);
         EXPECT_EQ(hooks.timerAdd, EventTimerAdd);
       }},
      {"AvGadgetSetServices",
       [] {
         // Compares the address of the table in force, not single entries: the gadget client
         // supplies the whole table.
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
         // s is the table in force and d the views' own defaults. Comparing an entry with d shows
         // that a wrapper replaced it even where the wrapper's name is not visible here.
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
         // Asserted, not merely expected: building the string in the next line from a null pointer
         // would be undefined.
         ASSERT_NE(s.charName(7), nullptr);
         EXPECT_EQ(std::u16string(s.charName(7)), u"Ann");
         EXPECT_FALSE(s.displayNameOverride(7));  // not the own character
         // No idle fidgets while a cinematic plays.
         EXPECT_EQ(s.cinematicPlaying, CinematicCliIsPlaying);
         // The combat alert: the own party's members, the character
         // client's display records. Nobody is in a party here.
         EXPECT_EQ(s.charHasDisplay, CharCliAgentHasDisplay);
         for (auto entry : {s.partyHasPlayer, s.partyHasHero, s.partyHasHenchman}) {
           EXPECT_NE(entry, d.partyHasPlayer);
           EXPECT_FALSE(entry(7));
         }
         // The own player, the map and the game's teams are the mission
         // client's: a stand-in of player 0 never found the own character
         // and one of "no map" never coloured names in outposts.
         EXPECT_EQ(s.missionPlayerId, MissionCliGetPlayerId);
         EXPECT_EQ(s.currentMapKind, MissionCliGetMap);
         EXPECT_EQ(s.teamCount, MissionCliGetTeamCount);
         // The expected colour comes from the constant tables. It is also required to differ from
         // 0, since argb starts at 0: if the lookup failed and the entry answered 0 as well, the
         // two would be equal and the comparison would prove nothing.
         for (uint32_t team : {1u, 7u}) {
           SCOPED_TRACE(team);
           uint32_t argb = 0;
           ConstColorGetTeamTextColor(&argb, team);
           EXPECT_NE(argb, 0u);
           EXPECT_EQ(s.teamColour(team), argb);
         }
         // The shadows' reach follows the shadow quality and the camera.
         EXPECT_NE(s.shadowPreference, d.shadowPreference);
         EXPECT_NE(s.cameraDistance, d.cameraDistance);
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
         // Item 42 carries a file number, 40, but is flagged as a composite. Further down its info
         // must say so and give no model file, because a composite is not drawn from a single
         // file.
         ASSERT_EQ(feed(ItemRecord(354).U32(42).U32(40).U32(7).U32(0).U32(0).U32(0).U32(0)
                            .U32(ITEM_FLAG_COMPOSITE).U32(0)),
                   1u);
         // The same record is used for both items. After item 41 it holds a model file, so the
         // null expected for item 42 also shows that the entry overwrites the field and does not
         // just leave it alone.
         AvItemInfo info = {};
         ASSERT_TRUE(s.info(41, &info));
         EXPECT_EQ(info.type, 2u);
         EXPECT_EQ(info.flags, (uint32_t)ITEM_FLAG_NO_MARKER);
         EXPECT_FALSE(info.composite);
         char16_t path[FILE_ID_PATH_CHARS];
         // Builds the expected path from the file number in the record with the same conversion,
         // so the check does not depend on what such a path looks like.
         FileIdToPath(0x1234, path);
         ASSERT_NE(info.modelFile, nullptr);
         EXPECT_EQ(std::u16string(info.modelFile), std::u16string(path));
         EXPECT_EQ(info.dye, 3u);
         ASSERT_TRUE(s.info(42, &info));
         EXPECT_TRUE(info.composite);
         EXPECT_EQ(info.modelFile, nullptr);
         EXPECT_FALSE(s.info(9, &info));
         // Item 41 is known by now, but its details have not arrived: the name entries must answer
         // null instead of an empty or half-built text. The same call is repeated after message
         // 356 and must then succeed.
         EXPECT_EQ(s.name(41, 255), nullptr);
         EXPECT_EQ(s.displayName(41), nullptr);
         // With its details (356: item, definition, quantity, base name, code)
         // the item has its name.
         TextWordArray base;
         // The names are coded texts, not readable ones. The base name here is the code for text
         // 900; it serves as the item's name in the record and again as the display name an owner
         // is added to.
         TextEncodeIdInto(&base, 900);
         // The first word ties the details to item 41, announced above with message 354. That
         // order matters: the details add to an item the client already holds.
         ASSERT_EQ(feed(ItemRecord(356).U32(41).U32(77).U32(1).Str(base.Ptr(), 64).Words({})), 1u);
         const char16_t *name = s.name(41, 255);
         ASSERT_NE(name, nullptr);
         EXPECT_TRUE(TextValidateCoded(name));
         // An owner's name follows the display name, or stands alone.
         const char16_t *owned = s.ownerText(base.Ptr(), 77);
         ASSERT_NE(owned, nullptr);
         EXPECT_TRUE(TextValidateCoded(owned));
         // With a display name the owner is appended, so the result is longer than the name by
         // itself. The next line covers the other case: null in place of the name still gives a
         // valid coded text.
         EXPECT_GT(std::u16string(owned).size(), std::u16string(base.Ptr()).size());
         EXPECT_TRUE(TextValidateCoded(s.ownerText(nullptr, 77)));
         EXPECT_FALSE(s.agentIsChar(77));
         // Resets the item client, so that the items announced here do not stay behind for the
         // checks that follow.
         ItemCliReset();
       }},
      // Error boxes are the window layer's; no key is held until the root
      // frame stands.
      {"ExeSetWindowProcs",
       [] {
         EXPECT_EQ(ExeAsyncKeyState(VK_SHIFT), 0);
         // What follows reads the window layer's own record of the last box, which this check
         // relies on in headless runs. With real windows the call would put a box on the screen
         // and wait for someone to close it.
         if (!WinIsHeadless())
           return;
         // The count is compared with its value before the call, not with 1, since other tests in
         // the same process may have shown boxes already.
         const uint32_t before = g_win.lastBox.count;
         ExeErrorBox(u"Disk full!", u"Error");
         EXPECT_EQ(g_win.lastBox.count, before + 1);
         EXPECT_EQ(g_win.lastBox.text, u"Disk full!");
         // Both bits must be set and others may be. With MB_ICONERROR as 0x10 and MB_SYSTEMMODAL
         // as 0x1000 the mask is 0x1010; masking the box's type with it ignores, for example, the
         // choice of buttons.
         const uint32_t type = MB_ICONERROR | MB_SYSTEMMODAL;
         EXPECT_EQ(g_win.lastBox.type & type, type);
       }},
      {"ChatEditSetGuildProcs",
       [] {
         const ChatGuildProcs *procs = Installed<const ChatGuildProcs *>(ChatEditSetGuildProcs);
         ASSERT_NE(procs, nullptr);
         EXPECT_EQ(procs->playerName, GuildCliGetPlayerName);
         // The enumeration keeps its place in cursor and starts at 0. Without a guild the first
         // call already returns null, which is also how a caller learns that the list has ended.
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
         // The stub below is stored as a plain function pointer and so cannot capture anything; a
         // static is how it reaches this list. Statics keep their contents when a test is repeated
         // in one process, hence the clear.
         static std::vector<uint32_t> s_asked;
         s_asked.clear();
         // Stands in for the real flag services and notes which flag number is asked for. This
         // shows that a flag was put up without needing a map or a model.
         AvFlagServices flags = {[](uint32_t flag) -> const char16_t * {
           s_asked.push_back(flag);
           return nullptr;
         }};
         AvFlagSetServices(&flags);
         // Copies the table in force and replaces just the altitude, so the other entries keep
         // working. The copy lives on the stack, which is why the previous table is put back
         // before the check ends.
         AvServices world = AvServ();  // no map here: level ground
         world.mapGetAltitude = [](float, float, int32_t) { return 0.0f; };
         const AvServices *before = AvSetServices(&world);
         // Builds the server's message 103 with a position. Words are unsigned integers, so the
         // float's bits are copied in and not converted: 200 travels as 0x43480000, not as the
         // integer 200. The first two words are the two coordinates, both x here; the other two
         // stay 0.
         auto flagAll = [](float x) {
           uint32_t words[4] = {0, 0, 0, 0};
           memcpy(&words[0], &x, 4);
           memcpy(&words[1], &x, 4);
           const CharRecvCall call = {103, "", 4, words, 0, nullptr};
           CharCliHeroRecv(&call);
         };
         flagAll(200);
         // Infinity is the mark for "no position". The flag is taken down, and nothing is asked of
         // the flag services for it.
         flagAll(INFINITY);
         AvFlagSetServices(nullptr);
         AvSetServices(before);
         // The braces make a list with the single element 0, not an empty one. It stands for
         // exactly one question, about flag 0, from the call with 200; a second element would mean
         // that the call with infinity had put up a flag too.
         EXPECT_EQ(s_asked, std::vector<uint32_t>{0});
         // A mercenary takes the look of what the player wears: nothing
         // before the player has an inventory, then each equipment slot.
         CharCliLookItem items[CHAR_LOOK_ITEM_SLOTS];
         EXPECT_FALSE(MainCliCharHeroHost()->playerItems(items));
         // Message 327 creates inventory 1. The records after it build on one another: 322 adds
         // the equipment bag, number 30, to that inventory, 354 announces item 55, and 321 places
         // the item in slot 3 of the bag. Each is asserted, because a refused record would make
         // the next one refer to something that does not exist.
         ASSERT_EQ(FeedItem(ItemRecord(327).U32(1).U32(0)), 1u);
         ASSERT_EQ(FeedItem(ItemRecord(322).U32(1).U32(ITEM_BAG_EQUIPMENT).U32(0).U32(30).U32(9)
                                .U32(0)),
                   1u);
         ASSERT_EQ(FeedItemData(55, 0x2345, 4, 6, 0x0102), 1u);
         ASSERT_EQ(FeedItem(ItemRecord(321).U32(1).U32(55).U32(30).U32(3)), 1u);
         // Fills the array with 0xff bytes first. The zeros expected for the empty slots can then
         // come from nowhere but playerItems, which must write those slots as well.
         memset(items, 0xff, sizeof items);
         ASSERT_TRUE(MainCliCharHeroHost()->playerItems(items));
         // Slot 3 must show what message 354 said about item 55: file 0x2345, material 6 in
         // dataByte5, and dye 0x0102 unchanged. The item's type, 4, is not part of the look that
         // is checked.
         EXPECT_EQ(items[3].modelFileId, 0x2345u);
         EXPECT_EQ(items[3].dataByte5, 6u);
         EXPECT_EQ(items[3].dye, 0x0102u);
         for (uint32_t slot : {0u, 2u, 4u, 8u})
           EXPECT_EQ(items[slot].modelFileId, 0u) << slot;
       }},
      // A character's weapon type is its main-hand item's type byte.
      {"CharCliObjSetHost",
       [] {
         EXPECT_EQ(CharCliObjGetHost(), MainCliCharObjHost());
         // Item 51 has type 27, and the host must give exactly that back. Item 52 was not
         // announced and gives 0, so a caller cannot tell an unknown item from one whose type is
         // 0.
         ASSERT_EQ(FeedItemData(51, 0x1234, 27), 1u);
         EXPECT_EQ(CharCliObjGetHost()->itemType(51), 27u);
         EXPECT_EQ(CharCliObjGetHost()->itemType(52), 0u);  // unknown to the item client
       }},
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
         // Takes the start-up's host away for a moment to read the default mapRect, then puts it
         // back. The pointer is copied out before that, since the getter answers from whichever
         // host is in force when it is called.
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
      // Bundles and costume auras by the item client's items; the files
      // the server asks for go to the downloader.
      {"CharCliStatSetHost",
       [] {
         const CharCliStatHost &host = *MainCliCharStatHost(), &d = CharCliStatDefaultHost();
         EXPECT_NE(host.broadcast, d.broadcast);
         EXPECT_NE(host.requestFile, d.requestFile);
         // Takes the model file from the constant tables, so that item 53 is recognised as the hat
         // of set 12. The aura is found by going back from the item's file to the costume set, not
         // from the item's type.
         const uint32_t hatModel = ConstCostumeGetHatModel(HAT_SET_WITH_AURA, 0);
         ASSERT_NE(hatModel, 0u);
         ASSERT_EQ(FeedItemData(53, hatModel, 9), 1u);
         EXPECT_EQ(host.itemType(53), 9u);
         EXPECT_EQ(host.itemType(54), 0u);
         // Three cases with the same entry: item 53 in the hat slot gives aura 41; the same item
         // in the body slot gives none, since the slot decides which costume list is searched; and
         // item 54, which the item client does not hold, gives none either.
         EXPECT_EQ(host.costumeAura(CHAR_VIEW_SLOT_COSTUME_HAT, 53), HAT_AURA);
         EXPECT_EQ(host.costumeAura(CHAR_VIEW_SLOT_COSTUME_BODY, 53), (uint32_t)CHAR_AURA_NONE);
         EXPECT_EQ(host.costumeAura(CHAR_VIEW_SLOT_COSTUME_HAT, 54), (uint32_t)CHAR_AURA_NONE);
       }},
      {"CompositeSetServices",
       [] {
         // The table is kept by value, so comparing addresses would say nothing. The entries are
         // compared one at a time instead.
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
           // The installed expander is put back before the comparison, so a mismatch for one file
           // type does not leave that slot empty for the rest of the test.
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
         // Pairs each code with the procedure the view must create for it. Some procedures serve
         // several codes: UiFrameQueueProc runs the hint, notice, dialogue and blurb queues, and
         // GmItemSplitProc serves both dropping and moving an item. Adding a window to the game
         // view means adding a row here.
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
                      {CONTROL_OBSERVED_PARTIES, ObPartiesHudProc},
                      {CONTROL_OBSERVE_AUTO, ObObservePanelProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_OBSERVE_SELECT, ObGameSelectProc},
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
                      {CONTROL_BTN_TRADE, MainCliTradeButtonProc},
                      {CONTROL_BUNDLE, GmBundleProc},
                      {CONTROL_GOLD_DROP, GmGoldSplitProc},
                      {CONTROL_ITEM_DROP, GmItemSplitProc},
                      {CONTROL_ITEM_MOVE, GmItemSplitProc},
                      {CONTROL_PARTY_MAIN, PtFrameProc},
                      {CONTROL_SCORE_SUMMARY, ScoreSummaryProc},
                      {CONTROL_REDIRECT, PtRedirectProc},
                      {CONTROL_WORLD_MAP, WorldMapProc},
                      {CONTROL_BOOK, BookWndProc},
                      {CONTROL_CREDITS, CreditsWndProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_MAP_WINDOW, MapWindowProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_ATTRIBUTES, AttribFrameProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_FEAT_BOARD, FeatBoardProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + 20, InvAuxiliaryProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_INV_EQUIP_SET, InvEquipSetProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + 22, InvUpgradeProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + 27, PtBattleGuideProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + 40, InvSalvageProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_INV_ACCOUNT, InvAccountProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_INV_AGGREGATE, InvAggregateProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + 46, TemplatesCodeProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + 48, TemplatesLoadProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + 50, TemplatesManageProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + 51, TemplatesSaveProc},
                      {GM_VIEW_DIALOG_CODE_FIRST + DLG_PVP_ITEM_CREATE, PvpItemCreateProc}};
         for (const auto &p : PROCS) {
           SCOPED_TRACE(p.code);
           EXPECT_EQ(GmViewGetChildProc(p.code), p.proc);
         }
         // The screens before the game have a host of their own. It must receive the same download
         // indicator as the view, and also the procedure for choosing characters.
         EXPECT_EQ(PregameHostGet()->downloadStatusProc, UiCtlDnStatProc);
         EXPECT_EQ(PregameHostGet()->chooserProc, CharCreateChooserProc);
       }},
      {"ScoreSetHost",
       [] {
         EXPECT_EQ(ScoreGetHost()->getScoreTimer, MissionCliGetScoreTimer);
         EXPECT_EQ(ScoreGetHost()->burstProc, CompassQuestEffectFrameProc);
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
         EXPECT_EQ(b->observe, ObPartyPanelProc);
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
      {"GmViewDialogSetInventoryProc",
       [] {
         // Null reads and clears the slot, and the second call fills it again, the same exchange
         // as in Installed but written out for a plain procedure.
         const FrameProc installed = GmViewDialogSetInventoryProc(nullptr);
         GmViewDialogSetInventoryProc(installed);
         EXPECT_EQ(installed, InventoryProc);
       }},
      // The deck builder's attribute list and template control.
      {"GmDeckSetControlProcs",
       [] {
         const GmDeckControlProcs *c = Installed<const GmDeckControlProcs *>(GmDeckSetControlProcs);
         EXPECT_EQ(c->skillBar, GmSkillBarProc);
         EXPECT_EQ(c->heroRoster, GmPosseRosterProc);
         EXPECT_EQ(c->attribList, AttribListProc);
         EXPECT_NE(c->templateControl, nullptr);  // made in TheHudAndDeckControlsWork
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
         // The list and the card are given the same helpers for availability and for times,
         // GmSkillIsUsableHere and GmSkillFormatQuarters. If one of them were wired differently,
         // the same skill could look usable in the list and unusable on its card.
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
         EXPECT_EQ(s->whisper, GmFriendsWhisper);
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
         // This setter takes the function itself, not a table of them. Installed works the same
         // way, since an empty function pointer is null as well.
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
  // Goes by the table and not by the map of checks, so a START row without a check is found. The
  // reverse is not noticed: a check whose key matches no START row is simply not run.
  for (const Seam &seam : SEAMS) {
    if (seam.wiring != START)
      continue;
    SCOPED_TRACE(seam.setter);
    auto check = checks.find(seam.setter);
    // Looks in the other test file's map when this one has no entry. Where both hold the same
    // setter, the check in this file is the one that runs.
    if (check == checks.end()) {
      check = MainServiceChecks().find(seam.setter);
      // An assertion, because the iterator is used right after it. The test stops at the first row
      // that has no check, and rows further down are not reached in that run.
      ASSERT_NE(check, MainServiceChecks().end()) << "no check of what start-up installs";
    }
    // An ASSERT that fails inside a check leaves that check's lambda, not the test. The remaining
    // rows are still checked, and the trace set above names the setter in the message.
    check->second();
  }
}

// The game frame creates its screens only through the procedures their
// modules install: an empty slot would stop the client at that screen.
TEST_F(MainWireTest, TheGameFramesScreensAreTheModulesOwn) {
  // Covers the eight UiGameSet rows marked SELF in SEAMS, which the tests above do not call. The
  // setters share one signature, so they can stand in the table as pointers and be exchanged in
  // the loop.
  const struct {
    const char *setter;
    FrameProc (*set)(FrameProc);
    FrameProc proc;
  } cases[] = {
      {"UiGameSetLoadingProc", UiGameSetLoadingProc, LdFrameProc},
      {"UiGameSetGameViewProc", UiGameSetGameViewProc, GmViewProc},
      {"UiGameSetPregameProc", UiGameSetPregameProc, UiPregameProc},
      {"UiGameSetSkillTextOfferProc", UiGameSetSkillTextOfferProc,
       ActDlgConciseSkillTextOfferProc},
      {"UiGameSetActCreateProc", UiGameSetActCreateProc, ActWizCreateProc},
      {"UiGameSetActEditProc", UiGameSetActEditProc, ActWizEditProc},
      {"UiGameSetCharCreateProc", UiGameSetCharCreateProc, CharCreateWinProc},
      {"UiGameSetStoreProc", UiGameSetStoreProc, StoreBaseProc},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setter);
    EXPECT_EQ(Installed<FrameProc>(c.set), c.proc);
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
// entry: a default that stands in with a no-op fails here. Start-up installs
// every table whose real entry it can name (mainsvc.cpp): a new seam belongs
// there, as a START row.
TEST_F(MainWireTest, DefaultsAreTheRealEntries) {
  // None now: each module's table is installed at start-up. A module merged
  // with a DEFAULT row brings its check here until it moves there.
  const std::map<std::string, std::function<void()>> checks;
  // SEAMS has no DEFAULT row at present, so the loop passes over all of them. The first such row
  // added without a check in the map stops the test at the assertion.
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
  // The interface keeps a table separate from the shell's for these calls, so both tables have to
  // be wired.
  EXPECT_EQ(UiSvc().gmSetCameraFov, GmApiSetCameraFov);
  EXPECT_EQ(UiSvc().gmSetCameraRotationSpeed, GmApiSetCameraRotationSpeed);
  // Made by the first reference, trimmed, freed by the last.
  shell.skillIconCache(1, 0);
  // The first argument changes the number of users: the calls bring it to 1 and then 2, the
  // prefetch and the call with 0 leave it at 2, and the last two go back through 1 to 0. There is
  // nothing to compare here; the test passes if the whole cycle runs without stopping. The calls
  // must stay balanced, or the cache would outlive the test.
  shell.skillIconCache(1, 0);
  shell.skillIconPrefetch(0, nullptr);
  shell.skillIconCache(0, 100);
  shell.skillIconCache(-1, 0);
  shell.skillIconCache(-1, 0);
}

// Travel while connected is the party client's: a stand-in left the
// player where they stood. The root names players by their display name.
TEST_F(MainWireTest, TheShellReachesThePartyAndTheCharacters) {
  const UiShellServices &shell = UiShell();
  EXPECT_EQ(shell.partyTravelByKey, PartyCliTravelByKey);
  EXPECT_EQ(shell.partyTravelSimple, PartyCliTravelSimple);
  // Travel to a map goes through a function that cannot be named here, so this merely asks for an
  // entry. That it is not the default is tested in TheShellsDoNothingDefaultsAreReplaced.
  EXPECT_NE(shell.partyTravelToMap, nullptr);
  // The entry must return an empty text for an unknown player and not null: the string is built
  // straight from the pointer, here as well as by callers that show the name.
  EXPECT_EQ(std::u16string(shell.playerDisplayName(99)), u"");  // no such player: empty
}

// The shell's entries whose defaults do nothing: each is the answering
// module's after start-up. (The frame toolkit's calls, showing and hiding
// the whole interface and releasing the frames' models, are the defaults
// themselves.)
TEST_F(MainWireTest, TheShellsDoNothingDefaultsAreReplaced) {
  // Both tables are copies, not references. UiShell() refers to the live table, which the reset
  // overwrites, so a reference would end up comparing the defaults with themselves. The installed
  // copy is written back before anything is compared.
  const UiShellServices installed = UiShell();
  UiShellResetServices();
  const UiShellServices defaults = UiShell();
  *UiShellServicesEdit() = installed;
// Gives the member's name for the failure message and its offset for the lookup from one spelling,
// so the two cannot drift apart.
#define SHELL_SLOT(member) {#member, offsetof(UiShellServices, member)}
  const struct {
    const char *name;
    size_t offset;
  } slots[] = {
      SHELL_SLOT(dnStatEnable),        SHELL_SLOT(partyTravelByKey),
      SHELL_SLOT(partyTravelToMap),    SHELL_SLOT(partyTravelSimple),
      SHELL_SLOT(summaryDecode),       SHELL_SLOT(summaryLastMap),
      SHELL_SLOT(summaryInstanceKey),  SHELL_SLOT(sendCharacterSummary),
      SHELL_SLOT(mapIsCreated),        SHELL_SLOT(mapLoad),
      SHELL_SLOT(mapEnter),            SHELL_SLOT(mapLeave),
      SHELL_SLOT(friendListInit),      SHELL_SLOT(friendListShutdown),
      SHELL_SLOT(friendSetMyStatus),   SHELL_SLOT(chatClear),
      SHELL_SLOT(chatStart),           SHELL_SLOT(chatLogEnable),
      SHELL_SLOT(chatLogAdd),          SHELL_SLOT(chatEditRefreshNames),
      SHELL_SLOT(playerDisplayName),   SHELL_SLOT(skillIconCache),
      SHELL_SLOT(skillIconPrefetch),   SHELL_SLOT(gcGetLoginReplyWord),
      SHELL_SLOT(errSetAccountName),
  };
#undef SHELL_SLOT
  for (const auto &slot : slots) {
    SCOPED_TRACE(slot.name);
    // The members have different signatures, so they are read as raw pointers through a common
    // type, which is used for comparison and not for calling. Copying the bytes with memcpy avoids
    // reading one pointer type through another. This works only for members that are plain
    // function pointers of the same size.
    void (*now)(), (*before)();
    memcpy(&now, (const char *)&installed + slot.offset, sizeof now);
    memcpy(&before, (const char *)&defaults + slot.offset, sizeof before);
    EXPECT_NE(now, before);
  }
  // Being different from the default does not yet mean being right, so these three are also
  // compared with the functions they must be.
  EXPECT_EQ(installed.dnStatEnable, DnStatEnable);
  EXPECT_EQ(installed.gcGetLoginReplyWord, GcGetLoginReplyWord);
  EXPECT_EQ(installed.errSetAccountName, ErrSetAccountName);
}

// The create handler starts the localized text and sets the model
// builder's switch through the modules' own calls.
TEST(MainCliModulesTest, TheCreateHandlersModulesAreTheRealOnes) {
  // Needs no start-up: the table of the create handler's modules is complete without any installer
  // having run, which is why this is a plain test.
  const MainCliModules &modules = MainCliClientModules();
  EXPECT_EQ(modules.textStart, TextStartup);
  EXPECT_EQ(modules.modelSetBuilderSwitch, ModelSetBuildSwitch);
}

// The character entering is placed by the summary the login server keeps:
// its last map and the key of the hall it stood in, or nothing from a
// record that does not decode.
TEST_F(MainWireTest, TheShellDecodesTheSelectedCharactersSummary) {
  // Makes a record the way the login server would keep it, by encoding a summary, and reads it
  // back through the shell. Encoder and decoder are thus tested together, and the test does not
  // spell out the record's layout.
  const UiShellServices &shell = UiShell();
  UiCharSummary stored;
  // Gives the fields the test does not set defined values before the summary is encoded.
  UiCharSummaryInit(&stored);
  stored.mapId = 148;
  stored.placeCode = 0x61626364;
  for (uint32_t i = 0; i < UI_CHAR_SUMMARY_GUILD_HALL_BYTES; ++i)
    stored.guildHallId[i] = (uint8_t)(i + 1);
  TArray<uint8_t> record;
  UiCharSummaryEncode(&stored, &record);
  // Decoding keeps the result behind the shell: the next two calls take no record and answer from
  // the summary decoded last. The order is therefore fixed, and a second decode replaces what the
  // first one left.
  ASSERT_TRUE(shell.summaryDecode(0, record.Ptr(), record.Count()));
  EXPECT_EQ(shell.summaryLastMap(), 148u);
  uint8_t key[16] = {};
  shell.summaryInstanceKey(key);
  // The hall's bytes were set to 1, 2, 3 and so on, so a copy that is shifted, shortened or left
  // at zero would not match.
  EXPECT_EQ(memcmp(key, stored.guildHallId, sizeof key), 0);
  // A cut record is refused and leaves no place behind.
  ASSERT_FALSE(shell.summaryDecode(0, record.Ptr(), 5));
  // The refused record, cut to 5 bytes, must also clear the place kept from the good one.
  // Otherwise a character whose record is damaged would enter at map 148, the place of the
  // character decoded before.
  EXPECT_EQ(shell.summaryLastMap(), 0u);
  shell.summaryInstanceKey(key);
  // The key buffer still held the bytes from the first decode, so sixteen zeros show that the
  // entry writes an empty key and does not leave the buffer as it was.
  EXPECT_EQ(std::vector<uint8_t>(key, key + 16), std::vector<uint8_t>(16, 0));
  // No character in the world: nothing to send, and nothing stops.
  shell.sendCharacterSummary(MISSIONS, 0, 0);
  // No result can be compared; the test passes if both calls return although there is no character
  // to describe.
  shell.sendCharacterSummary(12, 0, 7);
}

// The game frame's error boxes show the game's text, with the coded
// argument when there is one (the language refused names the language).
TEST(MainShellTest, ErrorBoxesShowTheirText) {
  // The rig supplies the frame system and has to exist before any frame is created. Declared
  // first, it is also the last to go, after the frames and the context have been taken down below.
  // The wiring is not installed: the shell's error box works without it.
  UiRig rig(FrameRigOptions());
  ASSERT_TRUE(rig.Ok());
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  const uint32_t parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  // Text 1260 takes no argument, and 0 says so. Text 1382 takes text 1390 as its argument.
  const struct {
    uint32_t text, argument;
  } cases[] = {{1260, 0}, {1382, 1390}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    UiShell().errorBox(parent, 17, c.text, c.argument);
    // The box is found by the child code it was created with, 17, since errorBox does not hand
    // back the frame.
    const uint32_t box = FrameGetChild(parent, 17);
    ASSERT_NE(box, 0u);
    const char16_t *coded = UiErrorBoxGetText(box);
    ASSERT_NE(coded, nullptr);
    EXPECT_TRUE(TextValidateCoded(coded));
    TextWordArray plain, argument;
    // Both are copied into strings of their own: coded points into the box, which is destroyed at
    // the end of the turn, and the encoded text points into the buffer named plain.
    const std::u16string text(coded), alone(TextEncodeIdInto(&plain, c.text));
    if (c.argument) {
      // With an argument the box's text must be longer than the bare text and contain the code of
      // text 1390 somewhere. The exact place is left open, as it belongs to the coding of texts.
      EXPECT_GT(text.size(), alone.size());
      EXPECT_NE(text.find(TextEncodeIdInto(&argument, c.argument)), std::u16string::npos);
    } else {
      EXPECT_EQ(text, alone);
    }
    // Destroyed before the next turn, which creates its box under the same parent with the same
    // code 17; a box left standing could be found in place of the new one.
    FrameDestroy(box);
  }
  FrameDestroy(parent);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

// The root and game frames reach the chat log and the friend list.
TEST_F(MainWireTest, TheShellReachesTheChatAndFriends) {
  const UiShellServices &shell = UiShell();
  // The screenshot key and the players' tabards.
  EXPECT_EQ(shell.screenshotPrepare, UiScreenshotPrepare);
  EXPECT_EQ(shell.screenshotTake, UiScreenshotTake);
  EXPECT_EQ(shell.userDataPath, InstallGetUserDataPath);
  // The same exchange as elsewhere, for a table passed by value: the empty one brings out the
  // installed clients, and putting those back brings out the defaults.
  CompositeViewClients clients = CompositeViewSetClients({});
  const CompositeViewClients defaults = CompositeViewSetClients(clients);
  EXPECT_EQ(clients.guildCape, GuildCliGetGuildCape);
  // The characters' display records are the character client's: an agent
  // without one has none, and a slot past the five visible ones is empty.
  EXPECT_NE(clients.agentRecord, defaults.agentRecord);
  EXPECT_NE(clients.agentEquipModel, defaults.agentEquipModel);
  EXPECT_NE(clients.agentEquipDye, defaults.agentEquipDye);
  uint32_t record = 9;
  // Agent 77 does not exist, so all three entries are asked about something missing. The answers
  // are false for the record and 0 for model and dye, also for slot 8, which lies past the visible
  // ones.
  EXPECT_FALSE(clients.agentRecord(77, &record));
  EXPECT_EQ(clients.agentEquipModel(77, 0), 0u);
  EXPECT_EQ(clients.agentEquipDye(77, 8), 0u);
  EXPECT_EQ(shell.friendListInit, FriendListInit);
  EXPECT_EQ(shell.friendListShutdown, FriendListShutdown);
  EXPECT_EQ(shell.friendSetMyStatus, FriendSetMyStatus);
  EXPECT_EQ(shell.chatStart, ChatStart);
  EXPECT_EQ(shell.chatClear, ChatClear);
  EXPECT_EQ(shell.chatEditRefreshNames, ChatEditRefreshNames);
  // No event loop here: the chat's handlers are not registered.
  static ChatServices quiet;
  // Starts from the installed table, so that just the two event entries are replaced and the rest
  // of the chat runs as in the client. The null call leaves the defaults in force until the
  // changed table is set a few lines on.
  quiet = *ChatSetServices(nullptr);
  quiet.eventRegister = [](EventProc) {};
  quiet.eventUnregister = [](EventProc) {};
  ChatSetServices(&quiet);
  // The chat log returns a time with each line, so the time context is started before the first
  // line is added.
  TimeContextStart(1, 0);
  shell.chatStart();
  shell.chatLogAdd(u"a line", 3);
  shell.chatLogEnable(true);
  // Switching the log on and off again must not lose the line added before.
  shell.chatLogEnable(false);
  uint32_t position = 0, commType = 0;
  uint64_t time = 0;
  // Position 0 starts at the beginning of the log. The call returns the text and fills in the type
  // it was added with, 3, which shows that chatLogAdd reached the same log this function reads.
  const char16_t *line = ChatLogEnum(&position, &commType, &time);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::u16string(line), u"a line");
  EXPECT_EQ(commType, 3u);
  shell.chatClear();
  ChatSetServices(nullptr);
}

// The deck builder's template control is made and told its agent.
TEST(MainWireFramesTest, TheDeckTemplateControlWorks) {
  // This test creates real frames, so it has a rig and does its own setup and clean-up in place of
  // the fixture's. The composite views are left out, as nothing here draws a character.
  UiRig rig(FrameRigOptions());
  ASSERT_TRUE(rig.Ok());
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  // The same order as at start-up: first the modules' tables, then the wiring, which relies on
  // them.
  MainInstallServices();
  MainCliInstallWiring();
  const uint32_t view = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  const GmDeckControlProcs *deck = Installed<const GmDeckControlProcs *>(GmDeckSetControlProcs);
  // Stops before a frame is created with an empty procedure.
  ASSERT_NE(deck->templateControl, nullptr);
  const uint32_t templ = FrameCreate(view, 0, GM_DECK_CHILD_TEMPLATE, deck->templateControl,
                                     nullptr, nullptr);
  ASSERT_NE(templ, 0u);
  // The agent's number, 5, travels in the pointer argument itself; it is a value and not an
  // address, and the receiver must not follow it. There is no answer to compare, so the test
  // passes if the control takes the message.
  FrameSendMessage(templ, TEMPLATES_STORAGE_MSG_SET_AGENT, (void *)(uintptr_t)5, nullptr);
  FrameDestroy(templ);
  FrameDestroy(view);

  GmDeckSetControlProcs(nullptr);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

// The HUD's trade button is a button with its caption: a click tells the
// view (notice 6 from child 112), which offers the trade.
TEST(MainWireFramesTest, TheTradeButtonTellsTheView) {
  UiRig rig(FrameRigOptions());
  ASSERT_TRUE(rig.Ok());
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  MainInstallServices();
  MainCliInstallWiring();
  // Static for the window procedure below, which is a plain function and cannot capture. Cleared
  // because a repeated run would still hold the earlier notices.
  static std::vector<std::pair<int32_t, uint32_t>> s_notices;
  s_notices.clear();
  const uint32_t view = FrameCreate(
      0, 0, 1,
      [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
        // The control's own notices, not the frame system's.
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
            ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
          // The parameter is a notice record for this message alone, so the condition above tests
          // the message number before it looks at the record. Ids from FRAME_NOTIFY_EX upwards
          // belong to the controls, which keeps out the notices frames send on their own, such as
          // those about a child's creation.
          const auto *n = (const FrameNotifyRec *)param;
          s_notices.push_back({n->childCode, n->notifyId});
        }
        // Messages the test records are passed on as well, so the view otherwise behaves like an
        // ordinary frame.
        return FrameDefProc(hdr, param, extra);
      },
      nullptr, nullptr);
  // Takes the procedure from the view's table instead of naming MainCliTradeButtonProc, so the
  // test also covers the way the HUD comes by the button.
  const FrameProc proc = GmViewGetChildProc(CONTROL_BTN_TRADE);
  ASSERT_NE(proc, nullptr);
  const uint32_t button = FrameCreate(view, UI_BTN_STYLE_SKINNED, CONTROL_BTN_TRADE, proc,
                                      nullptr, u"BtnTrade");
  ASSERT_NE(button, 0u);
  CtlBtnClick(button);
  // Exactly one notice, with the button's own code and the click. It is there as soon as
  // CtlBtnClick returns, so no messages have to be pumped. A second entry would mean the view
  // offers the trade twice for one click.
  EXPECT_EQ(s_notices, (std::vector<std::pair<int32_t, uint32_t>>{
                           {CONTROL_BTN_TRADE, CTL_BTN_NOTIFY_CLICK}}));
  FrameDestroy(view);
  GmViewSetChildProc(CONTROL_BTN_TRADE, nullptr);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

// A preference's change reaches the frames that listen for its kind, with
// the preference and its new word.
TEST(MainWireFramesTest, PreferenceChangesReachTheFrames) {
  UiRig rig(FrameRigOptions());
  ASSERT_TRUE(rig.Ok());
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  static std::vector<std::pair<uint32_t, uint32_t>> s_heard;
  s_heard.clear();
  const uint32_t frame = FrameCreate(
      0, 0, 1,
      [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
        // Records both kinds although the frame listens to one. If the flag message were delivered
        // after all, it would appear in the list as a second pair.
        if (hdr->msgId == PREF_MSG_VALUE || hdr->msgId == PREF_MSG_FLAG) {
          const uint32_t *record = (const uint32_t *)param;
          s_heard.push_back({record[0], record[1]});
        }
        return FrameDefProc(hdr, param, extra);
      },
      nullptr, nullptr);
  // A broadcast reaches a frame that has registered for the message; without this line the frame
  // would hear nothing.
  FrameRegisterMessage(frame, PREF_MSG_VALUE);
  // Calls the hook straight from the start-up's table, so no installer has to run. The arguments
  // are the message, the preference and its new word, and the last two arrive as the two words of
  // the record: 19 and 42.
  MainCliPrefHooks().broadcast(PREF_MSG_VALUE, 19, 42);
  MainCliPrefHooks().broadcast(PREF_MSG_FLAG, 44, 1);  // not listened to
  // One pair is left: 19 and 42 were heard, while 44 and 1 went out under the message the frame
  // did not register for.
  EXPECT_EQ(s_heard, (std::vector<std::pair<uint32_t, uint32_t>>{{19, 42}}));
  FrameDestroy(frame);
  PropContextSet(nullptr);
  PropContextDestroy(context);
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
        // The parameter points to a single word, which is copied at once, as it belongs to the
        // sender and need not outlast the call.
        if (hdr->msgId == UI_MSG_CHAR_CHALLENGE_REMOVED)
          s_heard.push_back(*(const uint32_t *)param);
        return FrameDefProc(hdr, param, extra);
      },
      nullptr, nullptr);
  FrameRegisterMessage(frame, UI_MSG_CHAR_CHALLENGE_REMOVED);
  uint32_t words[] = {8};
  // Message 82 with one word, 8, and no texts. No installer is called in this test, so the handler
  // works with the character client's default host, and the 8 must come back in the frame's list.
  const CharRecvCall call = {82, "", 1, words, 0, nullptr};
  EXPECT_TRUE(CharCliChalRecv(&call));
  EXPECT_EQ(s_heard, std::vector<uint32_t>{8});
  FrameDestroy(frame);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

}  // namespace
