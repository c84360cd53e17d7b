// The real entries of the lower modules' service tables, hosts and hooks,
// installed at the very start so that everything after, the diagnostics and
// the executive's threads included, runs on them. Each is also what its
// setter restores on null: tests that install fakes put these back.
#include "yv/main/mainwire.h"

#include "base/os/exe/exesock.h"
#include "base/os/install/infolder_internal.h"
#include "base/os/install/ininstall.h"
#include "base/os/osansi.h"
#include "base/os/osinstance.h"
#include "base/os/oswindow.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimeread.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frmouse_internal.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/sight.h"
#include "engine/map/zones/zones_internal.h"
#include "engine/model/mdlpose.h"
#include "engine/model/mdltick_internal.h"
#include "engine/sound/sound.h"
#include "net/diaglib/diaglib.h"
#include "net/filecli/fcsrv_internal.h"
#include "net/gamelib/gmchar.h"
#include "net/msg/msgconn_internal.h"
#include "platform/win/win.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avanim.h"
#include "yv/agentview/avflag.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avmannequin.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avproj.h"
#include "yv/agentview/avselect.h"
#include "yv/agentview/avshadow.h"
#include "yv/agentview/avsound.h"
#include "yv/agentview/avstreak.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccplayer.h"
#include "yv/char/cli/ccscore.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/char/cli/charmsg.h"
#include "yv/chat/chat.h"
#include "yv/chat/chatfilter.h"
#include "yv/cinematic/cinescript.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/comm/commcli.h"
#include "yv/download/download.h"
#include "yv/friend/friend.h"
#include "yv/gadget/cli/gadgetcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/net/cli/gcgamecmd_internal.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/char/uichmodel.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uidnstat.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/dialog/dlgoptgeneral.h"
#include "yv/ui/dialog/dlgoptgr.h"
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
#include "yv/ui/game/charcreate/charcreatewin.h"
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
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmhelpguide.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmmatchstatus.h"
#include "yv/ui/game/gmmercroster.h"
#include "yv/ui/game/gmmission.h"
#include "yv/ui/game/gmnotice.h"
#include "yv/ui/game/gmnpcdlg.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmscreenlabel.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskchoice.h"
#include "yv/ui/game/gmskdeck.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/gmskmonitor.h"
#include "yv/ui/game/gmsktip.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmstylist.h"
#include "yv/ui/game/gmtarget.h"
#include "yv/ui/game/gmtipitem.h"
#include "yv/ui/game/gmtrade.h"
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
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/party/ptutil.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/pvpitem/pvpitem.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/vendor/vnguild.h"
#include "yv/ui/game/vendor/vnservice.h"
#include "yv/ui/game/vendor/vnunlock.h"
#include "yv/ui/loading/ldframe.h"
#include "yv/ui/store/store.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uipreview.h"

namespace {

// ---- The base library and the window layer -----------------------------------

// The other instance's game window: the graphics device's window class,
// titled with the product's name.
bool ActivateOtherInstance(const char16_t *productName) {
  // The class name is fixed here and only the title comes from the caller. It has to stay the
  // class the game window is created under: with any other class there is no window to match, and
  // the call can only answer that nothing was brought forward.
  return WinActivateOtherWindow(u"Quorlith", productName);
}

// The install folder's free space is the OS layer's; the installer's boxes
// belong to the current plain dialog window; the clipboard is the system's.
void InstallBaseAndWindow() {
  // The function itself is handed over, not a figure. Free space is therefore measured each time
  // the install code asks, and a disk that fills up after start-up is seen as it is then.
  InstallFolderSetFreeSpaceProc(OsGetDiskFreeSpace);
  // Passed without being called, so the owner is looked up when a box needs one. Calling it here
  // would freeze the answer at a point in start-up where the later dialog window need not exist
  // yet.
  InstallSetOwnerProc(OsWindowGetCurrent);
  OsSetInstanceActivateProc(ActivateOtherInstance);
  // Null is the value wanted here, not a placeholder: it leaves the window layer with its own
  // clipboard. The start-up check reads this slot back and expects null, so a table installed here
  // would have to change that check as well.
  WinClipboardSetHooks(nullptr);
}

// ---- The network -------------------------------------------------------------

// Agents and the game connection send on the message connection with its
// own key agreement; the file server's socket is the executive's.
void InstallNetwork() {
  // Agents get the message connection's send function directly, while the character client further
  // down is given GcGameSend. The two slots are separate, so rewiring one of them does not move
  // the other.
  AgentSetSendProc(MsgConnSend);
  DiagSetExecProc(DiagExec);
  FcSrvSetSendProc(IoSocketSend);
  // The module is handed its own default table by name, although null would bring back the same
  // one. Naming it keeps the whole wiring readable in one place, and the start-up test searches
  // this file's text for each setter's call, so the line cannot be dropped as redundant.
  GcGameSetServices(GcGameDefaultServices());
  // The connection takes its key agreement from this slot, so it has to be filled before a
  // connection is made. Installing it with the other start-up tables, ahead of everything that
  // connects, gives that order.
  MsgConnSetKeyAgreeProc(MsgKeyAgree);
}

// ---- The engine --------------------------------------------------------------

// Sounds behind walls are muffled: the loaded map's sight data and terrain
// answer for the line from the listener's ears to the sound.
bool SoundLineOfSight(const float from[3], const float to[3], uint32_t flags, float *distance) {
  // The map test comes first, and the query is skipped when it fails: with no map loaded the
  // answer is false, meaning nothing is in the way, and this function leaves the distance as the
  // caller set it. The last argument has no counterpart in the sound callback, so it is fixed at
  // zero.
  return MapIsCreated() && MapQueryLineOfSight(from, to, flags, distance, 0.0f);
}

// Frames, graphics, models and the map's parts answer each other.
void InstallEngine() {
  // One call fills two slots of the same type, so the compiler would accept them the other way
  // round. The candidate window comes first and the reading window second, the order in which the
  // start-up check reads them back.
  CtlEditSetImeWindowProcs(CtlImeCandProc, CtlImeReadingProc);
  CtlEditSetLetterProc(CharIsLetter);
  FrameMouseSetCursorProcs(FrameMouseDefaultCursorProcs());
  // This table goes in by value, as does the texture table on the next line. The two are separate
  // even though the checks find FileOpen and FileLock in both, so a fake file layer has to be
  // given to each of them.
  GrMaterialSetFileProcs(GrMaterialDefaultFileProcs());
  GrTextureSetFileProcs(GrTextureDefaultFileProcs());
  MapSetPropQueryProcs(MapDefaultPropQueryProcs());
  ModelSetEffectProcs(ModelDefaultEffectProcs());
  ModelSetEventProcs(ModelDefaultEventProcs());
  PropsSetModelProcs(PropsDefaultModelProcs());
  // The props module keeps two tables: the one above for the models it shows and this one for
  // reading path data out of model files. Replacing or restoring one leaves the other as it was.
  PropsSetPathModelProcs(PropsDefaultPathModelProcs());
  SndSetLineOfSightProc(SoundLineOfSight);
  StSetModelProcs(StDefaultModelProcs());
  ZnSetPathDataProc(ZnDefaultPathDataProc());
}

// ---- The agent views ---------------------------------------------------------

void InstallAgentViews() {
  AvAnimSetModelApi(AvAnimDefaultModelApi());
  AvFlagSetServices(AvFlagDefaultServices());
  AvMannequinSetServices(AvMannequinDefaultServices());
  AvSelectSetServices(AvSelectDefaultServices());
  AvSetMapApi(AvDefaultMapApi());
  AvSetModelApi(AvDefaultModelApi());
  // The accessor returns a reference, hence the address here where the neighbouring accessors
  // already return pointers. The module keeps this very pointer, and the start-up check compares
  // it with the default table's address, so a temporary copy must not be passed instead.
  AvSetServices(&AvDefaultServices());
  AvSetSoundApi(AvDefaultSoundApi());
  AvSetStreakClassProc(AvDefaultStreakClassProc());
  // There is no default accessor in this call: the map's query function fits the slot as it is.
  // The camera rig's host holds the same function, so both ask the same terrain.
  AvSetTerrainLineProc(MapQueryTerrainLine);
  AvShadowSetServices(AvShadowDefaultServices());
}

// ---- The game's clients ------------------------------------------------------

void InstallGameClients() {
  CharCliAttribSetHost(CharCliAttribDefaultHost());
  CharCliBuffSetHost(CharCliBuffDefaultHost());
  CharCliChalSetHost(CharCliChalDefaultHost());
  CharCliChatSetHost(CharCliChatDefaultHost());
  CharCliPetSetHost(CharCliPetDefaultHost());
  CharCliPlayerSetHost(CharCliPlayerDefaultHost());
  CharCliScoreSetHost(CharCliScoreDefaultHost());
  CharCliSetRecvProc(CharCliDefaultRecvProc());
  // Only the sending half of the character client is a plain function of the game connection. The
  // receiving half above and the view half below come from the client's own accessors.
  CharCliSetSendProc(GcGameSend);
  CharCliSetViewProc(CharCliDefaultViewProc());
  CharCliSkillSetHost(CharCliSkillDefaultHost());
  CharCliVendorSetHost(CharCliVendorDefaultHost());
  ChatFilterSetServices(ChatFilterDefaultServices());
  ChatSetServices(ChatDefaultServices());
  CineSetServices(CineDefaultServices());
  CinematicCliSetServices(CinematicCliDefaultServices());
  CommCliSetServices(CommCliDefaultServices());
  FriendSetServices(FriendDefaultServices());
  GadgetCliSetServices(GadgetCliDefaultServices());
  GuildCliSetServices(GuildCliDefaultServices());
  // The accessor returns the table by value, and a temporary has no address to pass, so it needs a
  // name first. The local is gone when this function returns, which is harmless only because the
  // setter copies the table. A setter that kept the pointer would need a table that lives on, like
  // SHELL_MSG_BOX_PROCS below.
  const ItemCliServices items = ItemCliDefaultServices();  // kept by value
  ItemCliSetServices(&items);
  PartyCliSetServices(PartyCliDefaultServices());
  PrefSetHooks(PrefDefaultHooks());
  TradeCliSetServices(TradeCliDefaultServices());
}

// ---- The UI shell and the screens before the game ----------------------------

// Our data set names no download manifests: the archive it builds holds
// every file, and the login screen's own files are fetched by the start-up
// flow as they are missing. Every manifest is empty.
const uint32_t *DataSetManifest(uint32_t, uint32_t *count) {
  *count = 0;
  // Null goes with the count of zero just written: a caller that walks the list by its count reads
  // no element. The kind of manifest is ignored, so kinds 0, 1 and 2, which the check asks for,
  // get the same answer.
  return nullptr;
}

// The shell's message boxes in the game's dialog skin.
const UiMsgBoxProcs SHELL_MSG_BOX_PROCS = {DlgMsgProc, UiCtlDlgProc};

// Most lines give a module its own defaults back. The lines to watch are those that choose
// something else: the empty manifests, the equip function, the message box procs, the network
// cancel dialog and the root, which comes from a function that is called here for its result.
void InstallShellAndPregame() {
  ActSetServices(ActDefaultServices());
  CardSelectSetSoundProc(CardSelectDefaultSoundProc());
  CharChooserSetHost(CharChooserDefaultHost());
  CharCreateSetServices(CharCreateDefaultServices());
  CharCreateWinSetHost(CharCreateWinDefaultHost());
  CrDollSetServices(CrDollDefaultServices());
  CrPageSetSoundProc(CrPageDefaultSoundProc());
  DnSetManifestProc(DataSetManifest);
  DlgOptGeneralSetLanguageProcs(DlgOptGeneralDefaultLanguageProcs());
  DlgOptGrSetServices(DlgOptGrDefaultServices());
  LdSetServices(LdDefaultServices());
  StoreBackdropSetServices(StoreBackdropDefaultServices());
  StoreCartSetServices(StoreCartDefaultServices());
  StoreFileSetServices(StoreFileDefaultServices());
  StorePaySetServices(StorePayDefaultServices());
  StoreSetServices(StoreDefaultServices());
  UiCharModelSetEquipProc(UiCharModelEquipSlot);
  UiCharModelSetServices(UiCharModelDefaultServices());
  UiCtlDnStatSetServices(UiCtlDnStatDefaultServices());
  UiCtlSetImeStateProc(UiCtlDefaultImeStateProc());
  // The module keeps the pointer, so the table is a constant at namespace scope and outlives this
  // call. Its first entry is the box and its second the skin, and the check reads both through the
  // kept pointer.
  UiGameSetMsgBoxProcs(&SHELL_MSG_BOX_PROCS);
  UiGameSetNetCancelProc(DlgNetCancelProc);
  UiIconSetServices(UiIconDefaultServices());
  UiMapThumbnailSetFileProc(UiMapThumbnailDefaultFileProc());
  UiSetRootProc(UiRootProcForCreate());
}

// ---- The game UI -------------------------------------------------------------

void InstallGameUi() {
  AtSetServices(AtDefaultServices());
  AtnSetServices(AtnDefaultServices());
  AttribSetServices(AttribDefaultServices());
  BookSetServices(BookDefaultServices());
  CamCtlSetHost(CamCtlDefaultHost());
  CamRigSetHost(CamRigDefaultHost());
  FeatSetServices(FeatDefaultServices());
  GmAgentDialogueSetServices(GmAgentDialogueDefaultServices());
  GmAgentDollSetServices(GmAgentDollDefaultServices());
  GmAgentLabelSetServices(GmAgentLabelDefaultServices());
  GmAgentSelectionSetServices(GmAgentSelectionDefaultServices());
  GmAgentStatusSetServices(GmAgentStatusDefaultServices());
  GmApiSetServices(GmApiDefaultServices());
  GmBundleSetServices(GmBundleDefaultServices());
  GmCamSetHost(GmCamDefaultHost());
  GmCharStatSetServices(GmCharStatDefaultServices());
  GmChatLogSetServices(GmChatLogDefaultServices());
  GmChatSetServices(GmChatDefaultServices());
  GmCinematicSetServices(GmCinematicDefaultServices());
  GmCommanderSetServices(GmCommanderDefaultServices());
  GmCompassSetServices(GmCompassDefaultServices());
  GmCoreActionSetServices(GmCoreActionDefaultServices());
  GmDeckSetServices(GmDeckDefaultServices());
  GmDmgMonitorSetServices(GmDmgMonitorDefaultServices());
  GmDyeSetServices(GmDyeDefaultServices());
  GmEffectSetServices(GmEffectDefaultServices());
  GmGoldSetServices(GmGoldDefaultServices());
  GmHelpGuideSetServices(GmHelpGuideDefaultServices());
  GmItemSetServices(GmItemDefaultServices());
  GmLabelSetServices(GmLabelDefaultServices());
  GmMatchSetServices(GmMatchDefaultServices());
  GmMercSetServices(GmMercDefaultServices());
  GmMissionSetServices(GmMissionDefaultServices());
  GmNoticeSetServices(GmNoticeDefaultServices());
  GmNpcDialogSetServices(GmNpcDialogDefaultServices());
  GmSkChoiceSetServices(GmSkChoiceDefaultServices());
  // The tip has a slot of its own beside the table set one line above, so restoring the table in a
  // test does not restore the tip.
  GmSkChoiceSetTipProc(GmTipSkillProc);
  GmSkMonitorSetServices(GmSkMonitorDefaultServices());
  GmSkillBarSetServices(GmSkillBarDefaultServices());
  GmStartMenuSetServices(GmStartMenuDefaultServices());
  GmStylistSetServices(GmStylistDefaultServices());
  GmTextPopupSetServices(GmTextPopupDefaultServices());
  GmTipItemSetServices(GmTipItemDefaultServices());
  GmTradeSetServices(GmTradeDefaultServices());
  GmViewDialogSetServices(GmViewDialogDefaultServices());
  GmViewInputSetHost(GmViewInputDefaultHost());
  GmViewMsgSetHost(GmViewMsgDefaultHost());
  GmViewSetServices(GmViewDefaultServices());
  GmVoteSetServices(GmVoteDefaultServices());
  GmWalkSetHost(GmWalkDefaultHost());
  GmWeaponBarSetServices(GmWeaponBarDefaultServices());
  GmWorldHelpSetServices(GmWorldHelpDefaultServices());
  GmXpBarSetServices(GmXpBarDefaultServices());
  // A single function is all this slot takes. The gold is asked for when it is needed, so the
  // invitation sees the present amount and not the one at start-up.
  GuildInviteSetGoldProc(ItemCliGetGold);
  GuildUiSetServices(GuildUiDefaultServices());
  InvSetServices(InvDefaultServices());
  InvSalvageSetServices(InvSalvageDefaultServices());
  InvStorageSetServices(InvStorageDefaultServices());
  InvWinSetServices(InvWinDefaultServices());
  MapTagSetServices(MapTagDefaultServices());
  MapTravelSetServices(MapTravelDefaultServices());
  MapViewSetServices(MapViewDefaultServices());
  MapWinSetServices(MapWinDefaultServices());
  MarpSetServices(MarpDefaultServices());
  PtBattleSetServices(PtBattleDefaultServices());
  PtButtonSetServices(PtButtonDefaultServices());
  PtFormationSetServices(PtFormationDefaultServices());
  PtRosterSetServices(PtRosterDefaultServices());
  PtSearchSetServices(PtSearchDefaultServices());
  PtUtilSetServices(PtUtilDefaultServices());
  ObSetServices(ObDefaultServices());
  QuestSetServices(QuestDefaultServices());
  TemplatesSetServices(TemplatesDefaultServices());
  // The templates have a second table for their windows. It has its own setter and its own row in
  // the checks, and a test that fakes both has to put both back.
  TemplatesSetWindowServices(TemplatesDefaultWindowServices());
  PvpItemSetServices(PvpItemDefaultServices());
  VnGuildSetServices(VnGuildDefaultServices());
  VnServiceSetServices(VnServiceDefaultServices());
  VnSetServices(VnDefaultServices());
  VnUnlockSetServices(VnUnlockDefaultServices());
  WorldMapSetProcs(WorldMapDefaultProcs());
}

}  // namespace

// The groups run from the base library up to the game's screens, so lower layers are wired before
// those that call them. A new setter needs its call in one of these helpers, indented by two
// spaces, and a row under the same name in the start-up checks: the test goes from its rows to
// this text, so a call without a row is not looked for.
void MainInstallServices() {
  InstallBaseAndWindow();
  InstallNetwork();
  InstallEngine();
  InstallAgentViews();
  InstallGameClients();
  InstallShellAndPregame();
  InstallGameUi();
}
