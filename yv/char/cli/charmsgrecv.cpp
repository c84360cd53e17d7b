// Incoming character messages: their descriptions and the one handler that
// unpacks each decoded record for its receiver.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccplayer.h"
#include "yv/char/cli/ccscore.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccevent.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"
#include "yv/char/cli/charmsg_internal.h"

namespace {

// Word 0 of a description is its message id, which the dispatcher's lookup relies on; the field
// words follow in record order. The ## before __VA_ARGS__ swallows the comma when a message has no
// fields, as in DESC(172).
#define DESC(id, ...) const uint32_t R##id[] = {id, ##__VA_ARGS__}
DESC(49, CF_TEXT(32), CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(50, CF_TEXT(32));
DESC(51, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(52, CF_TEXT(64));
DESC(53, CF_WORD, CF_ID);
DESC(54, CF_ID, CF_DWORD, CF_DWORD);
DESC(55, CF_ID, CF_DWORD);
DESC(56, CF_ID, CF_BYTE, CF_BYTE);
DESC(57, CF_ID, CF_BYTE);
DESC(58, CF_ID, CF_BYTE);
// The 48 words are three lists of up to 16 laid end to end under one count, which Repackage
// divides by three.
DESC(59, CF_ID, CF_DWORDS(48));
DESC(60, CF_ID, CF_BYTE, CF_BYTE, CF_BYTE);
DESC(61, CF_TEXT(8), CF_TEXT(128), CF_BYTE, CF_DWORD);
DESC(62, CF_ID);
DESC(63, CF_ID, CF_ID, CF_WORD, CF_DWORD, CF_DWORD);
DESC(64, CF_ID, CF_DWORD);
DESC(65, CF_ID, CF_ID, CF_WORD, CF_DWORD, CF_DWORD);
DESC(66, CF_ID, CF_WORD, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(67, CF_ID, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(68, CF_ID, CF_DWORD);
DESC(69, CF_DWORD, CF_DWORD);
DESC(70, CF_DWORD, CF_DWORD, CF_ID);
DESC(71, CF_DWORD, CF_DWORD, CF_POINT, CF_WORD);
DESC(72, CF_ID, CF_BYTE);
// The texts go to a separate array, so the values are dword, x, y, plane, word, dword, word, and
// the plane is at position 3 whatever the texts hold.
DESC(73, CF_DWORD, CF_POINT, CF_WORD, CF_WORD, CF_DWORD, CF_TEXT(8), CF_TEXT(8), CF_TEXT(8),
     CF_WORD);
DESC(74, CF_DWORD);
DESC(75, CF_DWORDS(64));
DESC(76, CF_DWORD, CF_TEXT(128), CF_TEXT(128));
DESC(77, CF_DWORD, CF_POINT, CF_WORD, CF_WORD);
DESC(78, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(80, CF_DWORD, CF_DWORD, CF_TEXT(8), CF_TEXT(8), CF_TEXT(8), CF_WORD);
DESC(81, CF_DWORD, CF_POINT, CF_WORD, CF_WORD);
DESC(82, CF_DWORD);
DESC(83, CF_DWORD, CF_POINT, CF_WORD, CF_WORD);
DESC(84, CF_DWORD, CF_TEXT(128));
DESC(86, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_BYTE, CF_BYTE,
     CF_TEXT(8));
DESC(87, CF_DWORD, CF_DWORDS(8));
DESC(88, CF_DWORD, CF_TEXT(32));
DESC(89, CF_DWORD, CF_ID, CF_DWORD, CF_BYTE, CF_DWORD, CF_DWORD, CF_TEXT(32));
DESC(90, CF_DWORD);
DESC(91, CF_DWORD);
DESC(92, CF_ID, CF_ID, CF_DWORD);
DESC(93, CF_TEXT(122));
DESC(94, CF_WORD, CF_BYTE);
DESC(95, CF_ID, CF_BYTE, CF_TEXT(8));
DESC(96, CF_BYTE, CF_TEXT(32), CF_TEXT(6));
DESC(97, CF_WORD, CF_BYTE);
DESC(98, CF_ID, CF_DWORD);
DESC(99, CF_ID, CF_ID);
DESC(100, CF_ID, CF_BYTE, CF_BYTE);
DESC(101, CF_ID, CF_BYTE);
DESC(102, CF_ID, CF_POINT, CF_WORD);
DESC(103, CF_POINT, CF_WORD);
DESC(104, CF_ID, CF_WORD, CF_DWORD);
DESC(105, CF_ID);
DESC(106, CF_DWORD);
DESC(107, CF_BYTE, CF_DWORD);
DESC(108, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(109, CF_ID, CF_DWORD, CF_DWORD);
DESC(110, CF_ID, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD,
     CF_DWORD);
DESC(111, CF_ID, CF_DWORD, CF_DWORD);
DESC(112, CF_BYTE);
DESC(113, CF_ID);
DESC(114, CF_WORD, CF_ID, CF_DWORD, CF_DWORD);
// The same first eight fields as 116. Repackage supplies the rest as zeros and a null text, so
// both can go to one receiver.
DESC(115, CF_WORD, CF_BYTE, CF_BYTE, CF_BYTE, CF_DWORD, CF_DWORD, CF_BYTE, CF_BYTE);
DESC(116, CF_WORD, CF_BYTE, CF_BYTE, CF_BYTE, CF_DWORD, CF_DWORD, CF_BYTE, CF_BYTE, CF_DWORD,
     CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD,
     CF_DWORD, CF_TEXT(32));
DESC(117, CF_ID);
DESC(118, CF_WORD);
DESC(119, CF_WORD);
// The group has to be last: the words after CF_REPEAT up to the end of the description are taken
// as the fields of one copy.
DESC(120, CF_BYTE, CF_REPEAT(32), CF_WORD, CF_BYTE, CF_DWORD, CF_DWORD, CF_BYTE);
DESC(121, CF_WORD, CF_DWORD);
DESC(122, CF_DWORD, CF_TEXT(8), CF_DWORD, CF_DWORD, CF_DWORD);
DESC(123, CF_DWORD);
DESC(124, CF_DWORD);
DESC(125, CF_DWORD);
DESC(126, CF_BYTE, CF_TEXT(128), CF_DWORD, CF_DWORD);
DESC(128, CF_TEXT(122));
DESC(129, CF_ID);
DESC(130, CF_ID, CF_WORD);
DESC(131, CF_ID, CF_BYTE, CF_DWORD);
DESC(132, CF_DWORDS(16));
DESC(133, CF_BYTE);
DESC(134, CF_BYTE);
DESC(135, CF_BYTE, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD,
     CF_WORD, CF_WORD, CF_WORD, CF_WORD, CF_WORD, CF_BYTE, CF_BYTE, CF_BYTE, CF_BYTE, CF_BYTE);
DESC(136, CF_BYTE);
DESC(137, CF_BYTE, CF_POINT3, CF_POINT);
DESC(138, CF_DWORDS(64));
DESC(139, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(140, CF_DWORD, CF_DWORD);
DESC(141, CF_DWORD, CF_POINT, CF_WORD, CF_BYTE, CF_DWORD, CF_DWORD, CF_TEXT(8));
DESC(143, CF_DWORD);
DESC(144, CF_DWORD, CF_BYTE);
DESC(145, CF_DWORD, CF_DWORD);
DESC(146, CF_WORD, CF_DWORD, CF_DWORDS(16));
DESC(147, CF_DWORD, CF_DWORD);
DESC(148, CF_ID, CF_DWORD);
// Just the counted entries of a list are passed on, so where the second list starts among the
// values depends on the first count. With counts 2 and 3 the lists begin at positions 0 and 3, and
// the third at 7.
DESC(149, CF_DWORDS(32), CF_DWORDS(32), CF_DWORDS(32), CF_DWORDS(32), CF_DWORDS(32));
DESC(150, CF_WORD, CF_DWORD);
DESC(151, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(152, CF_BYTE, CF_TEXT(128));
DESC(153, CF_BYTE, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(154, CF_WORD, CF_BYTE);
DESC(155, CF_ID, CF_DWORD);
DESC(156, CF_ID, CF_TEXT(32));
DESC(157, CF_ID, CF_DWORD);
DESC(158, CF_ID, CF_DWORD, CF_DWORD);
DESC(159, CF_ID, CF_TEXT(32), CF_BYTE, CF_TEXT(122));
DESC(160, CF_DWORD, CF_ID, CF_DWORD);
DESC(161, CF_DWORD, CF_ID, CF_ID, CF_DWORD);
// Starts with the point, so the plane is value 2 rather than 3 as in 102, where an agent comes
// first.
DESC(162, CF_POINT, CF_WORD, CF_ID, CF_WORD, CF_BYTE, CF_BYTE);
DESC(163, CF_DWORD, CF_ID, CF_DWORD);
DESC(164, CF_DWORD, CF_ID, CF_ID, CF_DWORD);
DESC(165, CF_ID, CF_POINT, CF_WORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_BYTE);
DESC(166, CF_ID, CF_TEXT(122));
DESC(167, CF_ID, CF_BYTE, CF_BYTE);
DESC(168, CF_ID, CF_DWORD, CF_DWORD);
DESC(169, CF_POINT, CF_WORD, CF_DWORD);
DESC(170, CF_ID, CF_DWORD);
DESC(171, CF_ID, CF_DWORD, CF_DWORD);
DESC(172);
DESC(173, CF_ID, CF_BYTE);
DESC(174, CF_DWORD, CF_BYTE);
DESC(175, CF_ID, CF_DWORD);
DESC(176, CF_TEXT(32));
DESC(177, CF_WORD, CF_BYTE);
DESC(178, CF_WORD, CF_WORD);
DESC(179, CF_ID, CF_ID, CF_TEXT(32), CF_DWORD, CF_DWORD, CF_DWORD);
DESC(180, CF_ID);
DESC(181, CF_ID, CF_TEXT(32));
// Each byte becomes a 32-bit value of its own, so a full list gives 257 values with its count.
DESC(182, CF_BYTES(256));
DESC(183, CF_ID, CF_DWORD);
DESC(184, CF_ID, CF_BYTE, CF_BYTE, CF_BYTE);
DESC(185);
DESC(186, CF_TEXT(128), CF_DWORD);
DESC(187);
DESC(188, CF_DWORD, CF_DWORD, CF_TEXT(128));
DESC(189, CF_DWORD);
DESC(190, CF_DWORD, CF_TEXT(128));
DESC(191, CF_ID);
DESC(192, CF_DWORDS(64));
DESC(193, CF_DWORD, CF_DWORD, CF_DWORD, CF_TEXT(128), CF_TEXT(128));
DESC(194, CF_DWORD, CF_DWORD);
DESC(195, CF_DWORD, CF_DWORD);
DESC(196, CF_BYTE, CF_DWORD);
DESC(197, CF_ID);
DESC(198, CF_BYTE, CF_TEXT(122));
DESC(199, CF_BYTE, CF_DWORD);
DESC(200, CF_BYTE, CF_DWORD, CF_DWORDS(16));
DESC(201, CF_BYTE, CF_DWORD, CF_DWORD);
DESC(202, CF_BYTE, CF_BYTE);
DESC(203, CF_BYTE, CF_DWORD);
DESC(204, CF_BYTE);
DESC(205, CF_BYTE);
DESC(206, CF_BYTE, CF_DWORD, CF_BYTE, CF_BYTE);
DESC(207, CF_DWORD, CF_DWORD);
DESC(208, CF_ID, CF_DWORD);
DESC(209, CF_ID);
DESC(210, CF_ID, CF_WORD, CF_DWORD, CF_DWORD);
DESC(211, CF_ID, CF_WORD, CF_DWORD);
DESC(212, CF_DWORDS(128));
DESC(213);
DESC(214);
DESC(215, CF_WORD, CF_WORD, CF_DWORD);
DESC(216, CF_DWORDS(8));
DESC(217, CF_DWORDS(4));
DESC(218, CF_ID, CF_BYTE, CF_WORD, CF_DWORD);
// The last byte has no fixed position: with n and m entries in the two lists it is value 3 + n +
// m.
DESC(219, CF_ID, CF_DWORDS(8), CF_DWORDS(8), CF_BYTE);
DESC(220, CF_DWORDS(128));
DESC(221, CF_WORD, CF_DWORD);
DESC(222, CF_WORD, CF_DWORD);
DESC(223, CF_WORD);
DESC(224, CF_ID, CF_DWORD);
DESC(225, CF_BYTE, CF_DWORDS(16));
DESC(226, CF_BYTE);
DESC(227, CF_ID, CF_WORD, CF_DWORD);
DESC(228, CF_ID, CF_WORD, CF_DWORD);
DESC(229, CF_ID, CF_WORD, CF_DWORD);
DESC(230, CF_ID, CF_WORD, CF_DWORD, CF_DWORD);
DESC(231, CF_ID, CF_WORD, CF_DWORD);
DESC(232, CF_ID, CF_WORD, CF_DWORD);
DESC(233, CF_ID, CF_WORD, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(234, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD,
     CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(235, CF_DWORD);
DESC(236, CF_DWORD);
DESC(237, CF_DWORD);
DESC(238, CF_DWORD);
DESC(239, CF_DWORD, CF_DWORD);
DESC(240, CF_DWORD, CF_DWORD);
DESC(241, CF_ID, CF_DWORD);
DESC(242, CF_ID, CF_DWORD);
DESC(243, CF_DWORD);
DESC(244, CF_DWORD, CF_DWORD, CF_DWORD, CF_TEXT(8));
DESC(245, CF_WORD, CF_DWORD);
DESC(246, CF_DWORD, CF_DWORD);
DESC(247, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD,
     CF_DWORD, CF_TEXT(8), CF_TEXT(8));
DESC(248, CF_DWORD, CF_DWORD);
DESC(249, CF_ID);
DESC(250, CF_DWORDS(16));
DESC(251, CF_DWORDS(32));
DESC(252, CF_WORD, CF_DWORD, CF_DWORD);
DESC(253, CF_DWORD, CF_DWORD);
DESC(254, CF_TEXT(32), CF_BYTE);
#undef DESC

// The operation each message goes to.
struct Receiver {
  uint32_t id;
  // Handed to the receive procedure as a label next to the id; nothing here calls anything by this
  // name.
  const char *name;
};
// Looked up by id, so the order of the rows does not matter.
const Receiver s_receivers[] = {
    {49, "CharCliAcctNameInit"},        {50, "CharCliAcctNameSet"},
    {51, "CharCliAcctNameValues"},      {52, "CharCliGameViewText"},
    {53, "PartyCliSetMemberAgent"},     {54, "AvSetCharStatModifier"},
    {55, "AttribConfirm"},              {56, "AttribCreate"},
    {57, "AttribSetPointsAvailable"},   {58, "AttribSetPointsTotal"},
    {59, "AttribSetAll"},               {60, "AttribSet"},
    {61, "CharCliSpeechNotice"},        {62, "CharCliAgentRemove"},
    {63, "BuffSourceAdd"},              {64, "BuffSourceRemove"},
    {65, "BuffTargetAdd"},              {66, "BuffTargetAddTimed"},
    {67, "BuffTargetExtendTimed"},      {68, "BuffTargetRemove"},
    {69, "CharCliCinematicValues"},     {70, "CharCliAgentViewValues"},
    {71, "CharCliPointNotice"},         {72, "AvSetCharTintFlag"},
    {73, "CharCliChallengeAddAt"},      {74, "CharCliChallengeComplete"},
    {75, "CharCliFlagBitsLoad"},        {76, "CharCliChallengeDescription"},
    {77, "CharCliChallengeMarkerUpdate"}, {78, "CharCliQuestRewardA"},
    {80, "CharCliChallengeAdd"},        {81, "CharCliChallengeActiveMarker"},
    {82, "CharCliChallengeRemove"},     {83, "CharCliChallengeSetActive"},
    {84, "CharCliChallengeDescriptionText"}, {86, "CharCliMonsterClassSet"},
    {87, "CharCliMonsterClassComposite"}, {88, "CharCliPlayerName"},
    {89, "CharCliPlayerInfo"},          {90, "CharCliPlayerRemove"},
    {91, "CharCliClientFlags"},         {92, "CharCliTargetMark"},
    {93, "CharCliChatFragment"},        {94, "CharCliChatLine"},
    {95, "CharCliChatAgentLine"},       {96, "CharCliChatNamedLine"},
    {97, "CharCliChatPlayerLine"},      {98, "CharCliAiMode"},
    {99, "CharCliAiTarget"},            {100, "SkillBarSetDisabledBit"},
    {101, "SkillBarSetDisabledMask"},   {102, "CommandMoveToPoint"},
    {103, "CharCliHeroFlagAll"},        {104, "SkillSetActive"},
    {105, "SkillClearActive"},          {106, "CharCliFileNeeded"},
    {107, "CharCliGameViewRatio"},      {108, "CharCliQuestRewardB"},
    {109, "CharCliEquipmentWeapons"},   {110, "CharCliEquipmentAll"},
    {111, "CharCliEquipmentSlot"},      {112, "CharCliPartyFormationValue"},
    {113, "CharCliTrackedAgentAdd"},    {114, "HeroActivate"},
    {115, "HeroDataAdd"},               {116, "HeroDataAdd"},
    {117, "HeroDeactivate"},            {118, "HeroDisable"},
    {119, "HeroEnable"},                {120, "CharCliHeroUnlockOffers"},
    {121, "HeroPoolSetValue"},          {122, "CharCliHint"},
    {123, "CharCliGameViewValue"},      {124, "CharCliSummaryValue"},
    {125, "CharCliReserved125"},        {126, "CharCliNpcInteract"},
    {128, "CharCliDialogFragment"},     {129, "CharCliDialogText"},
    {130, "CharCliAgentSkillQuery"},    {131, "CharCliAgentNotice"},
    {132, "CharCliIntListAppendA"},     {133, "CharCliItemUnlockList"},
    {134, "CharCliTradeList"},          {135, "MannequinCreate"},
    {136, "MannequinRelease"},          {137, "MannequinPlace"},
    {138, "CharCliMapInitData"},        {139, "CharCliMapInitBegin"},
    {140, "CharCliMapExplore"},         {141, "CharCliMarkerSet"},
    {143, "CharCliMarkerRemove"},       {144, "CharCliMarkerKind"},
    {145, "CharCliMarkerValue"},        {146, "CharCliMinimapPath"},
    {147, "CharCliMinimapPing"},        {148, "CharCliEffectValue"},
    {149, "CharCliMissionBits"},        {150, "CharCliMissionBit"},
    {151, "CharCliQuestRewardC"},       {152, "CharCliQuestRewardText"},
    {153, "CharCliQuestRewardItem"},    {154, "CharCliLocationBit"},
    {155, "CharCliAgentDisplayFlags"},  {156, "CharCliAgentDisplayName"},
    {157, "MoraleSet"},                 {158, "CharCliAgentPool"},
    {159, "CharCliAgentSpeech"},        {160, "CharEventDispatchInt"},
    {161, "CharEventDispatchInt"},      {162, "AvCharQueueEffectAtPoint"},
    {163, "CharEventDispatchFloat"},    {164, "CharEventDispatchFloat"},
    {165, "CharCliProjectile"},         {166, "CharCliAgentText"},
    {167, "AvCharSetProfessions"},      {168, "CharCliAgentArrivalWait"},
    {169, "CharCliPlaySound"},          {170, "AvSetCharLipSync"},
    {171, "CharCliMinionAdd"},          {172, "CharCliMapStateReset"},
    {173, "CharCliObserveAgent"},       {174, "CharCliObserveMarker"},
    {175, "CharCliAgentClassOverride"}, {176, "CharCliOwnDisplayName"},
    {177, "CharCliPlayerPartyValue"},   {178, "CharCliPlayerLink"},
    {179, "PetAdd"},                    {180, "PetRemove"},
    {181, "PetRename"},                 {182, "CharCliPreferencesLoad"},
    {183, "CharCliSecondaryProfessionBits"}, {184, "CharCliProfessions"},
    {185, "CharCliAnimNotice"},         {186, "CharCliAnimAdd"},
    {187, "CharCliAnimClear"},          {188, "CharCliQuestInfoAdd"},
    {189, "CharCliQuestInfoDone"},      {190, "CharCliQuestInfoText"},
    {191, "CharCliAgentRefresh"},       {192, "ScoreDataAppend"},
    {193, "CharCliTwoTextNotice"},      {194, "ScoreHistoryReset"},
    {195, "ScoreSliceSet"},             {196, "CharCliVendorValue"},
    {197, "CharCliVendorAgent"},        {198, "CharCliVendorTextList"},
    {199, "CharCliVendorOpen"},         {200, "CharCliVendorWords"},
    {201, "CharCliVendorTwoValues"},    {202, "CharCliVendorByte"},
    {203, "CharCliVendorFloatList"},    {204, "CharCliVendorPairList"},
    {205, "CharCliVendorClose"},        {206, "CharCliVendorKind12To13"},
    {207, "CharCliItemUnlockValues"},   {208, "SkillChargeGain"},
    {209, "SkillChargeReset"},          {210, "SkillChargeSet"},
    {211, "SkillChargeSpent"},          {212, "SkillInventorySetBits"},
    {213, "CharCliListsNotice"},        {214, "CharCliSkillCaptureNotice"},
    {215, "SkillReplace"},              {216, "CharCliIntListAppendA"},
    {217, "CharCliIntListAppendB"},     {218, "SkillBarSetSlot"},
    {219, "SkillBarLoad"},              {220, "SkillUnlockedSetBits"},
    {221, "SkillSetCopies"},            {222, "SkillUpdateCopies"},
    {223, "SkillLock"},                 {224, "CharCliSkillBarResetPrefs"},
    {225, "CharCliIntListSelect"},      {226, "CharCliSkillUnlockList"},
    {227, "SkillPendingRelease"},       {228, "SkillPendingRelease"},
    {229, "SkillPendingAdd"},           {230, "SkillRecharge"},
    {231, "SkillRechargeReady"},        {232, "SkillRechargeNever"},
    {233, "SkillRechargeFloat"},        {234, "CharCliStats"},
    {235, "CharCliFactionMaxA"},        {236, "CharCliFactionMaxB"},
    {237, "CharCliFactionMaxC"},        {238, "CharCliFactionMaxD"},
    {239, "CharCliStatAdd"},            {240, "CharCliStatVisibility"},
    {241, "AvCharQueueStatus"},         {242, "AvCharQueueStatusChange"},
    {243, "CharCliTeamToken"},          {244, "CharCliTitleTier"},
    {245, "CharCliPlayerTitle"},        {246, "CharCliTitlePoints"},
    {247, "CharCliTitle"},              {248, "CharCliTradeValues"},
    {249, "CharCliAgentForget"},        {250, "CharCliIntListAppendB"},
    {251, "CharCliMissionBitsC"},       {252, "CharCliMissionBitC"},
    {253, "CharCliEffectValues"},       {254, "CharCliNamedNotice"},
};
// Compares the number of rows only. An id without a row would still reach the receive procedure,
// with a null name.
static_assert(sizeof(s_receivers) / sizeof(s_receivers[0]) == CHAR_MSG_RECV_COUNT);

// The receivers built so far; the other messages are dropped.
void BuiltReceivers(const CharRecvCall *call) {
  // The event receiver gets the first look, and the message ends there if it returns true.
  if (CharCliEventRecv(call))
    return;
  // The receivers are asked in turn and the first that returns true ends the chain. What they all
  // decline goes to the agent pools together with the current agent time.
  if (!CharCliAttribRecv(call) && !CharCliMapRecv(call) && !CharCliBuffRecv(call) &&
      !CharCliHeroRecv(call) && !CharCliSkillRecv(call) && !CharCliPetRecv(call) &&
      !CharCliScoreRecv(call) && !CharCliVendorRecv(call) && !CharCliChatRecv(call) &&
      !CharCliPlayerRecv(call) && !CharCliChalRecv(call) && !CharCliStatRecv(call))
    CharCliAgentPoolsRecv(call, AgentGetTime());
}

// Replaced through CharCliSetRecvProc; null is allowed and means that messages are checked and
// unpacked but delivered nowhere.
CharRecvProc s_recvProc = BuiltReceivers;

// The values of one message as its receiver takes them. The largest
// message (120: 32 offers of 30 words) fits with room to spare.
constexpr uint32_t CALL_VALUES_MAX = 1024;
// The largest number of texts in one description is three, in 73 and 80.
constexpr uint32_t CALL_TEXTS_MAX = 4;

// Has no initializers, so both counts must be set to 0 before the first Add or Text. Entries past
// the counts hold whatever was on the stack, and code that lengthens the list must write them
// first. The text pointers lead into the record and last no longer than it does.
struct Call {
  uint32_t values[CALL_VALUES_MAX];
  uint32_t valueCount;
  const char16_t *texts[CALL_TEXTS_MAX];
  uint32_t textCount;

  // Floats are stored by their bit pattern, like any other 32-bit word.
  void Add(uint32_t value) {
    ASSERT(valueCount < CALL_VALUES_MAX);
    values[valueCount++] = value;
  }
  void Text(const char16_t *text) {
    ASSERT(textCount < CALL_TEXTS_MAX);
    texts[textCount++] = text;
  }
};

// Walks a decoded record by its description: every field's slot, lists as
// their count and counted entries.
struct Reader {
  const uint8_t *record;
  // Runs over the reserved space of a field and not just its used part, since the next field
  // starts after the reservation.
  uint32_t offset;

  uint32_t Word() {
    uint32_t value = ByteGetLe32(record + offset);
    offset += 4;
    return value;
  }
};

// Reads one field (two words for a list) into the call; returns the words
// of the description it used.
uint32_t ReadField(const uint32_t *cmd, const uint32_t *end, Reader *r, Call *call) {
  // For integers this is the width in bytes, for strings, lists and groups the capacity in
  // elements.
  uint32_t max = MSG_FIELD_COUNT_GET(*cmd);
  switch (MSG_FIELD_TYPE_GET(*cmd)) {
    case MSG_FIELD_VALUE:
      call->Add(r->Word());
      return 1;
    case MSG_FIELD_INT: {
      uint32_t value = r->Word();
      // An integer fills a 32-bit slot whatever its width, so the upper bytes are masked off.
      // CF_WORD is 0x204, width 2, and 0xabcd1234 becomes 0x1234; width 4 passes unchanged.
      call->Add(max == 1 ? value & 0xff : max == 2 ? value & 0xffff : value);
      return 1;
    }
    case MSG_FIELD_VALUE2:
      call->Add(r->Word());
      call->Add(r->Word());
      return 1;
    case MSG_FIELD_VALUE3:
      call->Add(r->Word());
      call->Add(r->Word());
      call->Add(r->Word());
      return 1;
    case MSG_FIELD_STRING:
      // The decoder terminates the string inside its reserved space.
      call->Text((const char16_t *)(r->record + r->offset));
      // CF_TEXT(32) moves on by 64 bytes even when the text is two letters long.
      r->offset += max * 2;
      return 1;
    case MSG_FIELD_ARRAY_COUNT: {
      // The element size is stored as a power of two: CF_DWORDS gives 1 << 2 = 4 bytes and
      // CF_BYTES gives 1 << 0 = 1.
      uint32_t elemBytes = 1u << MSG_FIELD_INDEX_GET(*cmd);
      uint32_t count = r->Word();
      // The cut keeps the reads inside the reserved entries. Repackage depends on it too, where it
      // sizes copies and fills from a list's count.
      if (count > max)
        count = max;
      call->Add(count);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *p = r->record + r->offset + i * elemBytes;
        call->Add(elemBytes == 4 ? ByteGetLe32(p) : *p);
      }
      // Skips the unused entries as well: CF_DWORDS(48) with a count of 3 reads 12 bytes but moves
      // on by 192.
      r->offset += max * elemBytes;
      // Two words, so that the caller does not take the element word after the count for a field.
      return 2;
    }
    case MSG_FIELD_GROUP: {
      uint32_t count = r->Word();
      if (count > max)
        count = max;
      call->Add(count);
      // The group's fields run to the end of the description; the decoder
      // lays the counted copies one after the other.
      for (uint32_t i = 0; i < count; ++i) {
        // Each copy starts again at the first word after the group and reads on from where the
        // previous copy stopped. The step is the return value, because a list in a copy would use
        // two words.
        for (const uint32_t *c = cmd + 1; c < end;)
          c += ReadField(c, end, r, call);
      }
      // Takes the rest of the description, which ends the loop in Unpack; otherwise the group's
      // fields would be read once more.
      return (uint32_t)(end - cmd);
    }
    default:
      ASSERT_MSG(false, "character message field");
      return 1;
  }
}

// Steps over the id twice, as word 0 of the description and as the first 4 bytes of the record.
// Appends to the call, whose counts the caller must have cleared.
void Unpack(const uint32_t *cmds, uint32_t count, const void *record, Call *call) {
  Reader r{(const uint8_t *)record, 4};
  const uint32_t *end = cmds + count;
  for (const uint32_t *cmd = cmds + 1; cmd < end;)
    cmd += ReadField(cmd, end, &r, call);
}

// Just writes the log line; the caller still has to return without delivering the message.
void Drop(uint32_t id, const char *what, uint32_t value) {
  LogMsgA(2, "CharCli: message %u dropped: %s %u out of range", id, what, value);
}

// Server ids and indexes that size a table (or, for agents, the agent
// arrays) are checked before anything grows to them.
struct IndexCheck {
  uint32_t id;
  // Counted as Unpack leaves the values, before Repackage moves them. It must be a position that
  // the message always fills, since the value is read without a look at valueCount.
  uint32_t value;  // position among the call's values
  uint32_t limit;  // values must stay below it
  const char *what;
};
// A message may have several rows, and each must pass: 178 has its first two values checked
// against the same limit.
const IndexCheck s_checks[] = {
    {86, 0, CHAR_MAX_MONSTER_CLASS_COUNT, "class index"},
    {87, 0, CHAR_MAX_MONSTER_CLASS_COUNT, "class index"},
    {88, 0, CHAR_MAX_PLAYER_COUNT, "player"},
    {89, 0, CHAR_MAX_PLAYER_COUNT, "player"},
    {90, 0, CHAR_MAX_PLAYER_COUNT, "player"},
    {94, 0, CHAR_MAX_PLAYER_COUNT, "player"},
    {97, 0, CHAR_MAX_PLAYER_COUNT, "player"},
    {141, 0, CHAR_MAX_MARKER_COUNT, "marker"},
    {143, 0, CHAR_MAX_MARKER_COUNT, "marker"},
    {144, 0, CHAR_MAX_MARKER_COUNT, "marker"},
    {145, 0, CHAR_MAX_MARKER_COUNT, "marker"},
    {174, 0, CHAR_MAX_MARKER_COUNT, "marker"},
    {177, 0, CHAR_MAX_PLAYER_COUNT, "player"},
    {178, 0, CHAR_MAX_PLAYER_COUNT, "player"},
    {178, 1, CHAR_MAX_PLAYER_COUNT, "linked player"},
    {244, 0, CHAR_MAX_TITLE_TIER_COUNT, "tier"},
    {245, 0, CHAR_MAX_PLAYER_COUNT, "player"},
    {246, 0, CHAR_MAX_TITLE_COUNT, "title"},
    {247, 0, CHAR_MAX_TITLE_COUNT, "title"},
};

// Agent ids: every id field of the incoming set names an agent.
bool AgentsValid(const uint32_t *cmds, uint32_t count, const void *record) {
  uint32_t id = cmds[0];
  const uint8_t *bytes = (const uint8_t *)record;
  uint32_t offset = 4;
  // Walks the raw record by the reserved widths, the same steps that ReadField takes, so it can
  // reject a message before anything is unpacked.
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t cmd = cmds[i];
    switch (MSG_FIELD_TYPE_GET(cmd)) {
      case MSG_FIELD_VALUE:
        // The limit itself is accepted here, unlike the limits in s_checks, which a value must
        // stay below.
        if (ByteGetLe32(bytes + offset) > CHAR_MAX_AGENT_ID) {
          Drop(id, "agent", ByteGetLe32(bytes + offset));
          return false;
        }
        offset += 4;
        break;
      case MSG_FIELD_VALUE2:
        offset += 8;
        break;
      case MSG_FIELD_VALUE3:
        offset += 12;
        break;
      case MSG_FIELD_STRING:
        offset += MSG_FIELD_COUNT_GET(cmd) * 2;
        break;
      case MSG_FIELD_ARRAY_COUNT:
        // The count slot plus the whole reservation: CF_DWORDS(8) moves on by 4 + 8 * 4 = 36
        // bytes. If this differed from the decoder's layout, a later agent id would be read from
        // the wrong place.
        offset += 4 + MSG_FIELD_COUNT_GET(cmd) * (1u << MSG_FIELD_INDEX_GET(cmd));
        ++i;  // the array word
        break;
      case MSG_FIELD_GROUP:
        return true;  // no group of this set carries an agent
      default:
        // The byte, word and dword fields, which share a 4-byte slot.
        offset += 4;
        break;
    }
  }
  return true;
}

// The unpacked knot of a minimap path: the low and the high half, each
// sign-extended.
void AddKnot(Call *call, uint32_t knot) {
  // The cast through int16_t makes the sign spread over the full word. The knot 0x0005ffff gives
  // -1 and 5, and 0xfffe2345 gives 0x2345 and -2, the reverse of what the sending side packs.
  call->Add((uint32_t)(int32_t)(int16_t)(uint16_t)(knot & 0xffff));
  call->Add((uint32_t)(int32_t)(int16_t)(uint16_t)(knot >> 16));
}

// Hands a point and its plane on as {x, y, plane, 0}: the zero goes in
// after the plane at position planeAt.
void InsertPositionPad(Call *call, uint32_t planeAt) {
  ASSERT(call->valueCount < CALL_VALUES_MAX && planeAt < call->valueCount);
  // Moves the values behind the plane up by one, with memmove because the ranges overlap. {a, x,
  // y, plane, w} with planeAt 3 becomes {a, x, y, plane, 0, w}; with the plane last, nothing
  // moves.
  memmove(call->values + planeAt + 2, call->values + planeAt + 1,
          (call->valueCount - planeAt - 1) * sizeof(uint32_t));
  call->values[planeAt + 1] = 0;
  ++call->valueCount;
}

// The handlers that repackage their fields; returns false to drop.
bool Repackage(uint32_t id, Call *call) {
  // Points into the call itself, so an Add after valueCount is lowered overwrites values that v
  // still shows. Cases that grow their list copy the input out first.
  uint32_t *v = call->values;
  switch (id) {
    case 59: {  // agent, then three equal thirds
      // The count becomes the length of one third. A count of 7 gives n = 2 and 2 + 6 = 8 values,
      // and the odd entry at the end is cut off.
      uint32_t n = v[1] / 3;
      v[1] = n;
      call->valueCount = 2 + 3 * n;
      return true;
    }
    case 71:  // two floats, point, plane
      // Two values and the point take positions 0 to 3, so the plane is at 4.
      InsertPositionPad(call, 4);
      return true;
    case 73:
    case 77:
    case 81:
    case 83:
    case 102:
    case 141:  // a leading dword or agent, then point and plane
      InsertPositionPad(call, 3);
      return true;
    case 103:
    case 162:
    case 169:
      InsertPositionPad(call, 2);
      return true;
    case 165:  // agent, point, plane, float, two dwords; the byte is not used
      InsertPositionPad(call, 3);
      // The byte is the last value, so shortening the list removes it: eight values become nine
      // with the pad and eight again here.
      --call->valueCount;
      return true;
    case 86: {  // index, w0..w4, b5, b7 -> index, {w0, w1, w2, w3, w4, b5, 0, b7}
      // Saved first, because the zero for slot 6 of the block goes where this value stands.
      uint32_t b7 = v[7];
      v[7] = 0;
      v[8] = b7;
      call->valueCount = 9;
      return true;
    }
    case 87: {  // index, count, then always eight composite words
      if (v[1] > MONSTER_COMPOSITE_MAX_DWORDS) {
        Drop(id, "composite count", v[1]);
        return false;
      }
      // The entries past the count were not written by Unpack and must be cleared before the list
      // is lengthened. With a count of 3, positions 5 to 9 are zeroed and ten values go out.
      for (uint32_t i = 2 + v[1]; i < 2 + MONSTER_COMPOSITE_MAX_DWORDS; ++i)
        v[i] = 0;
      call->valueCount = 2 + MONSTER_COMPOSITE_MAX_DWORDS;
      return true;
    }
    case 89: {  // player, agent, appearance, level, flags, unused -> player, agent, info block
      // Read out before the block is copied over the positions they come from.
      uint32_t appearance = v[2], level = v[3], flags = v[4];
      uint32_t block[8] = {0, 0, 0, appearance, flags, CharDataAppearanceDecodeSlot(CHAR_APPEARANCE_PROFESSION, appearance),
                           level, 0};
      // The eight words replace everything from position 2, which makes ten values. The name is
      // not touched, as it is kept among the texts.
      memcpy(v + 2, block, sizeof(block));
      call->valueCount = 10;
      return true;
    }
    case 115: {  // no appearance, no equipment, no dyes, no name
      // Appended after the eight values of the message, which makes 19.
      for (uint32_t i = 0; i < 11; ++i)
        call->Add(0);
      call->Text(nullptr);
      return true;
    }
    case 120: {  // kind, count, offers of five values -> kind, count, 30-word records
      uint32_t count = v[1];
      // Room for the 32 copies that ReadField lets through at most. The offers are moved out
      // because the 30-word records are written from position 2 over them: the first record alone
      // would cover the first six offers.
      uint32_t offers[32][5];
      memcpy(offers, v + 2, count * 5 * sizeof(uint32_t));
      call->valueCount = 2;
      // Each offer of five values grows to 30 words, with the words not set here left 0. At 32
      // offers that is 2 + 960 = 962 values, within CALL_VALUES_MAX.
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t rec[30] = {};
        rec[0] = offers[i][0];
        rec[2] = 20;
        rec[3] = offers[i][1];
        rec[5] = offers[i][2];
        rec[6] = offers[i][3];
        // The byte is reduced to a flag: any nonzero value becomes 2.
        rec[8] = offers[i][4] ? 2 : 0;
        for (uint32_t w : rec)
          call->Add(w);
      }
      return true;
    }
    case 146: {  // A, B, count, knots -> A, B, count, {x, y} pairs
      uint32_t count = v[2];
      // Checked before the copy, since this limit is also the size of the local array.
      if (count > CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT) {
        Drop(id, "knot count", count);
        return false;
      }
      uint32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
      // Each knot turns into two values, so writing in place would overwrite the second knot
      // before it is read. Two knots end up as 3 + 4 = 7 values.
      memcpy(knots, v + 3, count * sizeof(uint32_t));
      call->valueCount = 3;
      for (uint32_t i = 0; i < count; ++i)
        AddKnot(call, knots[i]);
      return true;
    }
    case 147: {  // knot, value -> x, y, value
      // Both are read first, because AddKnot writes to positions 0 and 1 once the count is back at
      // 0.
      uint32_t knot = v[0], value = v[1];
      call->valueCount = 0;
      AddKnot(call, knot);
      call->Add(value);
      return true;
    }
    case 200: {  // kind, value, count, then always sixteen words
      // With a count of 5, positions 8 to 18 are cleared. The count in v[2] is left as received,
      // so the receiver can tell filler from entries.
      for (uint32_t i = 3 + v[2]; i < 3 + 16; ++i)
        v[i] = 0;
      call->valueCount = 3 + 16;
      return true;
    }
    case 225:  // which: whether it is list B
      // Becomes 1 for the value 2 and 0 for anything else.
      v[0] = v[0] == 2;
      return true;
    default:
      return true;
  }
}

}  // namespace

// The descriptions share one handler, which therefore has to find the message again from the id in
// the record.
#define DEF(id) {R##id, (uint32_t)(sizeof(R##id) / sizeof(R##id[0])), CharCliRecvDispatch}
// Needs one row for each of the declared count. A missing row would still compile but leave a
// zeroed entry at the end, whose null cmds the lookup in CharCliRecvDispatch would read.
const MsgRecvDef g_charMsgRecvTable[CHAR_MSG_RECV_COUNT] = {
    DEF(49),  DEF(50),  DEF(51),  DEF(52),  DEF(53),  DEF(54),  DEF(55),  DEF(56),  DEF(57),
    DEF(58),  DEF(59),  DEF(60),  DEF(61),  DEF(62),  DEF(63),  DEF(64),  DEF(65),  DEF(66),
    DEF(67),  DEF(68),  DEF(69),  DEF(70),  DEF(71),  DEF(72),  DEF(73),  DEF(74),  DEF(75),
    DEF(76),  DEF(77),  DEF(78),  DEF(80),  DEF(81),  DEF(82),  DEF(83),  DEF(84),  DEF(86),
    DEF(87),  DEF(88),  DEF(89),  DEF(90),  DEF(91),  DEF(92),  DEF(93),  DEF(94),  DEF(95),
    DEF(96),  DEF(97),  DEF(98),  DEF(99),  DEF(100), DEF(101), DEF(102), DEF(103), DEF(104),
    DEF(105), DEF(106), DEF(107), DEF(108), DEF(109), DEF(110), DEF(111), DEF(112), DEF(113),
    DEF(114), DEF(115), DEF(116), DEF(117), DEF(118), DEF(119), DEF(120), DEF(121), DEF(122),
    DEF(123), DEF(124), DEF(125), DEF(126), DEF(128), DEF(129), DEF(130), DEF(131), DEF(132),
    DEF(133), DEF(134), DEF(135), DEF(136), DEF(137), DEF(138), DEF(139), DEF(140), DEF(141),
    DEF(143), DEF(144), DEF(145), DEF(146), DEF(147), DEF(148), DEF(149), DEF(150), DEF(151),
    DEF(152), DEF(153), DEF(154), DEF(155), DEF(156), DEF(157), DEF(158), DEF(159), DEF(160),
    DEF(161), DEF(162), DEF(163), DEF(164), DEF(165), DEF(166), DEF(167), DEF(168), DEF(169),
    DEF(170), DEF(171), DEF(172), DEF(173), DEF(174), DEF(175), DEF(176), DEF(177), DEF(178),
    DEF(179), DEF(180), DEF(181), DEF(182), DEF(183), DEF(184), DEF(185), DEF(186), DEF(187),
    DEF(188), DEF(189), DEF(190), DEF(191), DEF(192), DEF(193), DEF(194), DEF(195), DEF(196),
    DEF(197), DEF(198), DEF(199), DEF(200), DEF(201), DEF(202), DEF(203), DEF(204), DEF(205),
    DEF(206), DEF(207), DEF(208), DEF(209), DEF(210), DEF(211), DEF(212), DEF(213), DEF(214),
    DEF(215), DEF(216), DEF(217), DEF(218), DEF(219), DEF(220), DEF(221), DEF(222), DEF(223),
    DEF(224), DEF(225), DEF(226), DEF(227), DEF(228), DEF(229), DEF(230), DEF(231), DEF(232),
    DEF(233), DEF(234), DEF(235), DEF(236), DEF(237), DEF(238), DEF(239), DEF(240), DEF(241),
    DEF(242), DEF(243), DEF(244), DEF(245), DEF(246), DEF(247), DEF(248), DEF(249), DEF(250),
    DEF(251), DEF(252), DEF(253), DEF(254),
};
#undef DEF

// Returns the old procedure so that a caller can put it back. The setting is shared by the whole
// process, not kept per channel.
CharRecvProc CharCliSetRecvProc(CharRecvProc proc) {
  CharRecvProc prev = s_recvProc;
  s_recvProc = proc;
  return prev;
}

// BuiltReceivers is local to its unnamed namespace, so this is how code elsewhere can restore it
// or pass messages on to it.
CharRecvProc CharCliDefaultRecvProc() {
  return BuiltReceivers;
}

// Looks up the description, checks agent ids, unpacks, checks table indexes, repackages and then
// delivers, in that order, because each step relies on the one before. It returns 1 whether the
// message was delivered or dropped, so the result does not tell the two apart.
uint32_t CharCliRecvDispatch(const void *record, void *) {
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  const MsgRecvDef *def = nullptr;
  // A linear search that stops at the first row with this id.
  for (uint32_t i = 0; i < CHAR_MSG_RECV_COUNT && !def; ++i) {
    if (g_charMsgRecvTable[i].cmds[0] == id)
      def = &g_charMsgRecvTable[i];
  }
  const char *receiver = nullptr;
  for (const Receiver &entry : s_receivers) {
    if (entry.id == id)
      receiver = entry.name;
  }
  if (!def) {
    Drop(id, "message id", id);
    return 1;
  }
  // Done on the record itself, so a bad agent id is rejected before any values exist.
  if (!AgentsValid(def->cmds, def->count, record))
    return 1;

  // About 4 KB on the stack and deliberately not cleared as a whole; setting the two counts is
  // enough for Unpack.
  Call call;
  call.valueCount = call.textCount = 0;
  Unpack(def->cmds, def->count, record, &call);
  // Has to run before Repackage, while the values still stand in the order of the description.
  for (const IndexCheck &check : s_checks) {
    if (check.id == id && call.values[check.value] >= check.limit) {
      Drop(id, check.what, call.values[check.value]);
      return 1;
    }
  }
  if (!Repackage(id, &call))
    return 1;

  if (s_recvProc) {
    // Points at the local call and, for texts, into the record. A receiver that wants to keep
    // either must copy it before it returns.
    CharRecvCall out{id, receiver, call.valueCount, call.values, call.textCount, call.texts};
    s_recvProc(&out);
  }
  return 1;
}
