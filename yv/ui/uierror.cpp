// Error boxes and the texts of server errors.
#include "yv/ui/uierror.h"

#include <cstdio>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/text/text.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uierror_internal.h"

namespace {

// Text ids, error codes, frame styles and a private message share this enum. The CODE_ values
// change what the code does: 14 and 104 replace the standard box, 227 adds BOX_STYLE_SECOND, and 7
// brings in the reconnect address. HOURS_PERMANENT is 365 * 24 = 8760.
enum : uint32_t {
  TEXT_WRAP_CODE = 1240,
  TEXT_ADDRESS_ONE = 1241,
  TEXT_ADDRESS_TWO = 38864,
  TEXT_ADDRESS = 8,
  TEXT_ADDRESS_WORD = 17,
  TEXT_TERRITORY_ADDRESS = 1296,
  TEXT_TERRITORY = 1295,
  TEXT_DEFAULT = 1272,
  TEXT_OK = 23,
  TEXT_CANCEL = 24,
  CODE_AUTH = 14,
  CODE_CHOICE = 104,
  CODE_WIDE = 227,
  CODE_RECONNECT = 7,
  BOX_STYLE = 0xA0,
  BOX_STYLE_AUTH = 0x80,
  BOX_STYLE_FIRST = 0x1000,
  BOX_STYLE_SECOND = 0x2000,
  // Sent by UiErrorBoxGetText and answered in BoxCommon, so all three box procs understand it.
  BOX_MSG_GET_TEXT = 70,
  HOURS_PERMANENT = 8760,
};

// Both stay null until UiErrorSetDialogClasses runs. They are read while a box is being created,
// so a change reaches only boxes made afterwards. Null means no added skin, and DlgMsgProc in
// place of the auth dialog.
FrameProc s_dialogSkin;
FrameProc s_authDialog;

const char16_t *Id(uint32_t textId) {
  return TextEncodeId(textId);
}

// Puts one coded text inside another, for example code 128 as text 81872 with 81862 as its first
// coded parameter. The arguments of TextEncodeIdArgs are pairs of parameter and value, closed by a
// 0.
const char16_t *IdCoded(uint32_t textId, uint32_t innerId) {
  return TextEncodeIdArgs(textId, TEXT_PARAM_CODED_FIRST, TextEncodeId(innerId), 0);
}

// A plain string from a reply (a character or guild name, another player's
// words) as a literal argument: the boxes show markup, so the text is
// escaped to be shown as it stands, and made fit for the encoder.
const char16_t *IdLiteral(uint32_t textId, const char16_t *text) {
  TArray<char16_t> safe;
  return TextEncodeIdArgs(textId, TEXT_PARAM_LITERAL_FIRST, TextEscapeMarkup(&safe, text), 0);
}

// Null counts as zero, so callers can pass null for no address. All 24 bytes are tested, although
// ReadAddress decodes just the first 8.
bool AddressIsZero(const uint8_t *address) {
  if (!address)
    return true;
  for (uint32_t i = 0; i < 24; ++i)
    if (address[i])
      return false;
  return true;
}

NetAddress ReadAddress(const uint8_t *bytes) {
  NetAddress addr = {};
  addr.family = ByteGetLe16(bytes);
  addr.port = ByteGetLe16(bytes + 2);  // kept in network order, as stored
  addr.addr = ByteGetLe32(bytes + 4);
  return addr;
}

// text 8 {7: the address with its port}.
const char16_t *AddressText(const uint8_t *bytes) {
  NetAddress addr = ReadAddress(bytes);
  char16_t text[32] = {};
  AddrToString(&addr, text, 32, ADDR_FMT_ADDRESS_PORT);
  return TextEncodeIdArgs(TEXT_ADDRESS, TEXT_PARAM_LITERAL_FIRST, text, 0);
}

// An innerId other than 0 names a second text that fills the first coded parameter of textId; 0
// means the text stands alone.
struct CodeText {
  uint32_t code, textId, innerId;
};
// Row order carries no meaning as long as each code occurs once, since FindCode takes the first
// match. A code without a row, such as 227, gets TEXT_DEFAULT unless its reply kind gives it a
// text.
const CodeText CODE_TEXTS[] = {
    {3, 1262, 0},    {4, 1262, 0},    {10, 1262, 0},   {13, 1262, 0},   {15, 1262, 0},
    {16, 1262, 0},   {19, 1262, 0},   {20, 1262, 0},   {24, 1262, 0},   {40, 1262, 0},
    {42, 1262, 0},   {46, 1262, 0},   {48, 1262, 0},   {50, 1262, 0},   {56, 1262, 0},
    {57, 1262, 0},   {72, 1262, 0},   {109, 1262, 0},  {127, 1262, 0},  {241, 1262, 0},
    {5, 1258, 0},    {6, 1255, 0},    {7, 1257, 0},    {9, 1283, 0},    {11, 1265, 0},
    {12, 1256, 0},   {17, 1279, 0},   {26, 1264, 0},   {34, 1302, 0},   {35, 1282, 0},
    {41, 1266, 0},   {43, 1267, 0},   {44, 1268, 0},   {45, 1271, 0},   {47, 1281, 0},
    {49, 1263, 0},   {58, 1253, 0},   {93, 1284, 0},   {94, 1299, 0},   {95, 1300, 0},
    {102, 1244, 0},  {103, 1243, 0},  {104, 1246, 0},  {105, 1247, 0},  {107, 1254, 0},
    {116, 1288, 0},  {119, 1250, 0},  {120, 1248, 0},  {121, 1249, 0},  {122, 1251, 0},
    {125, 1297, 0},  {126, 1298, 0},  {128, 81872, 81862}, {133, 1245, 0}, {140, 1306, 0},
    {141, 1305, 0},  {164, 1259, 0},  {165, 1260, 0},  {167, 31413, 31412}, {180, 61773, 0},
    {181, 41983, 0}, {186, 47358, 0}, {207, 59815, 0}, {223, 81475, 0}, {247, 99707, 0},
};

// Returns null for an unlisted code, and the two lookups that call it supply TEXT_DEFAULT
// themselves.
const CodeText *FindCode(uint32_t code) {
  for (const CodeText &c : CODE_TEXTS)
    if (c.code == code)
      return &c;
  return nullptr;
}

// Runs of consecutive sub-codes onto consecutive text ids.
struct SubCodeRun {
  // Both ends are included, and textId belongs to first: sub-code 1008 in the run 1001 to 1008
  // gives 39379 + 7 = 39386.
  uint32_t first, last, textId;
};
// A new run starts wherever the text ids stop being consecutive: 1008 maps to 39386 but 1009 to
// 39388. Runs must not overlap, as the first match wins, but they need not be sorted: 1131 sits
// beside 1022, which shares its text. Gaps such as 1033 to 1035 are sub-codes with no text.
const SubCodeRun SUB_CODES[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1131, 1131, 38529},
    {1023, 1032, 39401}, {1036, 1049, 39411}, {1051, 1071, 39425}, {1072, 1072, 40463},
    {1073, 1078, 39446}, {1079, 1080, 38534}, {1081, 1082, 39452}, {1083, 1087, 39372},
    {1088, 1089, 39454}, {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378},
    {1094, 1110, 39458}, {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833},
    {1129, 1129, 78168}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326},
    {1204, 1204, 81088}, {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374},
    {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092}, {1258, 1288, 81388},
    {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

struct TypeText {
  uint32_t type, textId;
};
// Texts for restrictions of HOURS_PERMANENT or longer, by restriction type. They are encoded
// without an hours argument, and a type not listed gets 1310.
const TypeText PERMANENT[] = {{4, 1315},   {5, 1309},   {6, 1308},   {7, 1307},
                              {16, 1311},  {17, 1312},  {18, 1313},  {19, 1314},
                              {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053},
                              {30, 88053}};
// Texts for shorter restrictions, which receive the rounded-up hours as parameter 1. A type not
// listed gets 1323.
const TypeText TIMED[] = {{1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},  {6, 1317},
                          {7, 1316},  {10, 1320}, {12, 1324}, {13, 1325}, {14, 1326},
                          {15, 1327}, {16, 1328}, {17, 1329}, {18, 1330}, {19, 1331},
                          {21, 1333}, {22, 1334}, {25, 79423}, {28, 85985}, {29, 88053},
                          {30, 88053}};

uint32_t FindType(const TypeText *table, size_t count, uint32_t type, uint32_t fallback) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].type == type)
      return table[i].textId;
  return fallback;
}

// ---------------------------------------------------------------------------
// Boxes

struct ErrorBox {
  // The record's own copy of the coded text. The pointer given to the box may lead into the text
  // module's scratch, while this copy lasts until FRAME_MSG_DESTROY.
  std::u16string text;
};

// Makes the dialog as child 0 of the box. BoxCommon and DialogNotify rely on that child code to
// find it and to recognise its notifications.
uint32_t MakeMsgBox(uint32_t frame, uint32_t style, const char16_t *text) {
  uint32_t box = FrameCreate(frame, style, 0, DlgMsgProc, (void *)text, nullptr);
  if (box && s_dialogSkin)
    FrameAddClass(box, s_dialogSkin, 0);
  return box;
}

void NotifyAndClose(uint32_t frame, uint32_t notifyId) {
  FrameNotifyParent(frame, notifyId, nullptr, nullptr);
  // A parent may destroy the box while it handles the notification, so the frame is checked before
  // it is destroyed here.
  if (FrameIsValid(frame))
    FrameDestroy(frame);
}

// Shared tail of the three box procs: each handles its own creation and child notifications, then
// passes the message here, and all but BOX_MSG_GET_TEXT go on to FrameDefProc.
int32_t BoxCommon(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ErrorBox>(hdr);
      break;
    case FRAME_MSG_ACTIVATE:
      // Activation is handed on to the dialog inside, since the outer frame has no controls of its
      // own. A null param activates nothing.
      if (param)
        if (uint32_t box = FrameGetChild(hdr->frameId, 0))
          FrameActivate(box);
      break;
    case BOX_MSG_GET_TEXT:
      // The caller receives a pointer into the record's string, not a copy, so it must not be used
      // once the box is gone. Without a record the caller's pointer is left as it was.
      if (auto *box = CtlRecordGet<ErrorBox>(hdr); box && extra)
        *(const char16_t **)extra = box->text.c_str();
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// On creation param points at the pointer that CreateBox was given, hence the extra dereference. A
// null text leaves the record's string empty.
ErrorBox *CreateRecord(const FrameMsgHdr *hdr, void *param) {
  ErrorBox *box = CtlRecordCreate<ErrorBox>(hdr);
  const char16_t *text = param ? *(const char16_t *const *)param : nullptr;
  if (box && text)
    box->text = text;
  return box;
}

uint32_t CreateBox(uint32_t parent, int32_t childCode, FrameProc proc, uint32_t style,
                   const char16_t *coded) {
  return FrameCreate(parent, style, childCode, proc, (void *)coded, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts

uint32_t UiErrorGetCodeTextId(uint32_t code) {
  // Gives the outer id only: code 128 returns 81872 without its inner text 81862, which
  // UiErrorGetCodeText does include.
  const CodeText *c = FindCode(code);
  return c ? c->textId : TEXT_DEFAULT;
}

const char16_t *UiErrorGetCodeText(uint32_t code) {
  const CodeText *c = FindCode(code);
  if (!c)
    return Id(TEXT_DEFAULT);
  return c->innerId ? IdCoded(c->textId, c->innerId) : Id(c->textId);
}

const char16_t *UiErrorGetDurationText(uint32_t minutes, uint32_t restriction) {
  // Zero minutes gets the text that code 45 has in CODE_TEXTS.
  if (!minutes)
    return Id(1271);
  // Rounds up to whole hours, so 1 minute counts as 1 hour and 61 as 2. The sum is widened to 64
  // bits because 0xFFFFFFFF + 59 would wrap to 58 in 32 bits and give 0 hours.
  uint32_t hours = (uint32_t)(((uint64_t)minutes + 59) / 60);
  // 525540 minutes is 8759 hours and still timed; 525541 rounds up to 8760 and counts as
  // permanent.
  if (hours >= HOURS_PERMANENT)
    return Id(FindType(PERMANENT, std::size(PERMANENT), restriction, 1310));
  // Text 79423 takes a nested text besides the hours, so type 25 is encoded apart from the table.
  // With 8760 hours or more, type 25 has already returned 1310 above.
  if (restriction == 25)
    return TextEncodeIdArgs(79423, TEXT_PARAM_CODED_FIRST, TextEncodeId(81877), 1, hours, 0);
  return TextEncodeIdArgs(FindType(TIMED, std::size(TIMED), restriction, 1323), 1, hours, 0);
}

const char16_t *UiErrorGetTerritoryText(int32_t territory, const uint8_t address[24],
                                        bool *addressUsed) {
  const char16_t *name = TextEncodeId(UiTerritoryGetNameTextId(territory));
  // *addressUsed is only ever set to true here, so the caller has to start it at false.
  if (!AddressIsZero(address)) {
    if (addressUsed)
      *addressUsed = true;
    return TextEncodeIdArgs(TEXT_TERRITORY_ADDRESS, 10, name, 11, AddressText(address), 12,
                            TextEncodeId(TEXT_ADDRESS_WORD), 0);
  }
  // Without an address, the TEXT_ADDRESS_WORD text moves from parameter 12 to 11.
  return TextEncodeIdArgs(TEXT_TERRITORY, 10, name, 11, TextEncodeId(TEXT_ADDRESS_WORD), 0);
}

uint32_t UiErrorGetSubCodeTextId(uint32_t subCode) {
  for (const SubCodeRun &run : SUB_CODES)
    if (subCode >= run.first && subCode <= run.last)
      return run.textId + (subCode - run.first);
  return 0;
}

// Codes 173 and 174 have fixed texts and keep their own number. For 175 and 179 the sub-code
// chooses the text and joins the number; a sub-code with no entry falls back to the code's text
// but still shows the combined number.
const char16_t *UiErrorGetTransactionText(const UiErrorReply &reply, uint32_t *shownCode) {
  uint32_t code = reply.code;
  if (shownCode)
    *shownCode = code;
  if (code == 173)
    return Id(40825);
  if (code == 174)
    return Id(41252);
  if (code == 175 || code == 179) {
    // Code 175 with sub-code 1001 shows 1751001. The two parts stay readable as long as the
    // sub-code is below 10000.
    if (shownCode)
      *shownCode = code * 10000 + reply.subCode;
    if (uint32_t textId = UiErrorGetSubCodeTextId(reply.subCode))
      return Id(textId);
  }
  return UiErrorGetCodeText(code);
}

// Writes an empty string when a is 0, whatever the other three hold. The longest result, with
// every number at its 16-bit limit, has 29 characters, well inside both 64-unit buffers.
void UiErrorFormatDiagnostic(char16_t out[64], int16_t a, uint16_t b, uint16_t c, int16_t d) {
  out[0] = 0;
  if (!a)
    return;
  char text[64];
  int n = snprintf(text, sizeof text, "\n\n[%d:%u:%u:%d]", a, b, c, d);
  // The bound i <= n copies the terminator as well. The text is plain ASCII, so widening each
  // character is enough.
  for (int i = 0; i <= n && i < 63; ++i)
    out[i] = (char16_t)(unsigned char)text[i];
  out[63] = 0;
}

// Wraps the text with up to two addresses: the reply's own and, for code 7, the client's reconnect
// address. With neither, the given pointer comes back unchanged.
const char16_t *UiErrorAppendAddress(uint32_t code, const uint8_t *address, const char16_t *text) {
  const char16_t *s = nullptr, *q = nullptr;
  if (!AddressIsZero(address))
    s = AddressText(address);
  if (code == CODE_RECONNECT) {
    uint8_t reconnect[24] = {};
    UiErrorReconnectKey(reconnect);
    // Starts true so that a reply without an address still shows the reconnect address.
    bool differs = true;
    if (!AddressIsZero(address)) {
      // Compares the decoded family, port and address, so the remaining bytes of the 24 can't make
      // one server appear twice.
      NetAddress a = ReadAddress(address), b = ReadAddress(reconnect);
      differs = AddrCompare(&a, &b) != 0;
    }
    // Fills the first free slot: s when the reply had no address, otherwise q. A single address is
    // therefore in s whichever source it came from, and TEXT_ADDRESS_ONE covers both cases.
    if (!AddressIsZero(reconnect) && differs)
      (s ? q : s) = AddressText(reconnect);
  }
  if (s && q)
    return TextEncodeIdArgs(TEXT_ADDRESS_TWO, 10, text, 11, s, 12, q, 0);
  if (s)
    return TextEncodeIdArgs(TEXT_ADDRESS_ONE, 10, text, 11, s, 0);
  return text;
}

// Works in stages: the switch gives the special texts of a kind, a text still null comes from the
// code table, kind 14 adds the diagnostic, and the address is wrapped around the whole. One code
// can read differently by kind: 22 is text 1270 in kinds 13 and 16 but the default text in kind
// 18.
const char16_t *UiErrorGetReplyText(uint32_t kind, const UiErrorReply &reply,
                                    uint32_t *shownCode) {
  ASSERT_MSG(shownCode, "errorCode");
  uint32_t code = reply.code;
  if (shownCode)
    *shownCode = code;
  const char16_t *p = reply.text;
  const char16_t *text = nullptr;
  // The first asks for the address to be appended at the end; the second reports that the
  // territory text already contains it.
  bool address = false, addressUsed = false;
  switch (kind) {
    case 13:
      address = true;
      if (code == 22)
        text = IdLiteral(1270, p);
      break;
    case 14:
      address = true;
      switch (code) {
        case 8: text = UiErrorGetTerritoryText(reply.territory, reply.address, &addressUsed); break;
        case 18: text = Id(1280); break;
        case 21: text = IdLiteral(1277, p); break;
        case 32: text = Id(1261); break;
        // The restriction's length and type are used only in this kind; elsewhere code 45 gets the
        // fixed text 1271.
        case 45: text = UiErrorGetDurationText(reply.minutes, reply.restriction); break;
        case 128: text = IdCoded(81872, 81862); break;
        case 224: text = Id(81871); break;
        case 225: text = IdCoded(81873, 81864); break;
        case 226: text = Id(82873); break;
        case 227: text = Id(89055); break;
        case 244: text = IdLiteral(99708, p); break;
        case 249: text = Id(1272); break;
        default: break;
      }
      break;
    case 16:
      if (code == 22)
        text = IdLiteral(1270, p);
      else if (code == 70)
        text = Id(1252);
      break;
    case 18:
      if (code == 21)
        text = IdLiteral(1277, p);
      else if (code == 67)
        text = IdLiteral(1278, p);
      else if (code == 68)
        text = Id(1269);
      break;
    case 22:
    case 30:
      address = true;
      break;
    case 29:
      address = true;
      if (code == 19)
        text = Id(reply.flagWord ? 1290 : 1289);
      else if (code == 33)
        text = Id(1291);
      break;
    case 35:
      address = true;
      // The territory comes from the account here, not from reply.territory as in kind 14.
      if (code == 8)
        text = UiErrorGetTerritoryText((int32_t)GcGetAccountTerritory(), reply.address,
                                       &addressUsed);
      break;
    case 37:
      if (code == 25 || code == 29 || code == 31)
        text = IdLiteral(code == 25 ? 1273 : code == 29 ? 1274 : 1275, p);
      break;
    case 55:
    case 59:
    case 60:
      // Returns at once, so transaction replies get neither a diagnostic nor an address.
      return UiErrorGetTransactionText(reply, shownCode);
    case 203: {
      // An id of 0 marks a code with no special text in this kind and leaves it to the code table.
      uint32_t id = code == 25 ? 1273 : code == 29 ? 1274 : code == 31 ? 1275
                    : code == 232 ? 88054 : code == 235 ? 87738 : 0;
      if (id)
        text = IdLiteral(id, p);
      break;
    }
    default:
      break;
  }
  if (!text)
    text = UiErrorGetCodeText(code);
  // The suffix goes on before the address, so it becomes part of the text that the address wraps.
  if (kind == 14) {
    char16_t diag[64];
    UiErrorFormatDiagnostic(diag, reply.diag0, reply.diag1, reply.diag2, reply.diag3);
    if (diag[0])
      text = TextConcatCoded(text, TextEncodeIdArgs(TEXT_ADDRESS, TEXT_PARAM_LITERAL_FIRST, diag, 0));
  }
  // Passing null keeps an address that is already in the territory text from showing twice.
  if (address)
    text = UiErrorAppendAddress(code, addressUsed ? nullptr : reply.address, text);
  return text;
}

// ---------------------------------------------------------------------------
// Boxes

uint32_t UiErrorBoxCreate(uint32_t parent, int32_t childCode, const char16_t *coded,
                          bool firstFlag, bool secondFlag) {
  // Checked before any frame is made, so a bad text leaves nothing to undo. Null passes and gives
  // a box without a message.
  if (coded && !TextValidateCoded(coded)) {
    LogMsgA(2, "UI: dropped an error text that is not well formed");
    return 0;
  }
  // The two flags travel in the frame style, and UiErrorBoxProc reads them back from hdr->style
  // when it creates the dialog.
  uint32_t style = BOX_STYLE | (firstFlag ? (uint32_t)BOX_STYLE_FIRST : 0u) |
                   (secondFlag ? (uint32_t)BOX_STYLE_SECOND : 0u);
  return CreateBox(parent, childCode, UiErrorBoxProc, style, coded);
}

uint32_t UiErrorBoxCreateForCode(uint32_t parent, int32_t childCode, const char16_t *coded,
                                 uint32_t code) {
  // Comes before the validation because the auth box shows its own dialog and has no use for the
  // coded text.
  if (code == CODE_AUTH)
    return UiErrorAuthBoxCreate(parent, childCode);
  if (coded && !TextValidateCoded(coded)) {
    LogMsgA(2, "UI: dropped an error text that is not well formed (code %u)", code);
    return 0;
  }
  // The choice box shows its text without the number.
  if (code == CODE_CHOICE)
    return CreateBox(parent, childCode, UiErrorChoiceBoxProc, BOX_STYLE, coded);
  // The number is padded to three digits, so 5 becomes 005. Seven digits and the terminator fill
  // the buffer exactly, which transaction numbers such as 1751001 need.
  char number[8];
  snprintf(number, sizeof number, "%03u", code);
  char16_t literal[8] = {};
  for (uint32_t i = 0; number[i] && i < 7; ++i)
    literal[i] = (char16_t)number[i];
  // A null text is replaced by the default, so a numbered box has a message in any case.
  const char16_t *text = TextEncodeIdArgs(TEXT_WRAP_CODE, TEXT_PARAM_CODED_FIRST,
                                          coded ? coded : Id(TEXT_DEFAULT), 8, literal, 0);
  return CreateBox(parent, childCode, UiErrorBoxProc,
                   code == CODE_WIDE ? BOX_STYLE | BOX_STYLE_SECOND : BOX_STYLE, text);
}

uint32_t UiErrorBoxCreateForError(uint32_t parent, int32_t childCode, uint32_t kind,
                                  const UiErrorReply &reply) {
  uint32_t shown = 0;
  // From here on the shown number chooses the box, not reply.code: a transaction code 175 with
  // sub-code 1001 goes on as 1751001.
  const char16_t *text = UiErrorGetReplyText(kind, reply, &shown);
  return UiErrorBoxCreateForCode(parent, childCode, text, shown);
}

uint32_t UiErrorBoxShowCode(uint32_t parent, int32_t childCode, uint32_t code) {
  return UiErrorBoxCreateForCode(parent, childCode, UiErrorGetCodeText(code), code);
}

// The text is built here from the code, so there is no coded text from outside to validate. Code
// 14 has no branch of its own and gets a numbered box, and the boxes use style 0x80 where
// UiErrorBoxCreateForCode uses 0xA0.
uint32_t UiErrorBoxCreateForCodeString(uint32_t parent, int32_t childCode, uint32_t code,
                                       const char16_t *string) {
  const char16_t *text = code == 25   ? IdLiteral(1273, string)
                         : code == 29 ? Id(1274)
                         : code == 31 ? Id(1275)
                                      : UiErrorGetCodeText(code);
  if (code == CODE_CHOICE)
    return CreateBox(parent, childCode, UiErrorChoiceBoxProc, BOX_STYLE_AUTH, text);
  char number[8];
  snprintf(number, sizeof number, "%03u", code);
  char16_t literal[8] = {};
  for (uint32_t i = 0; number[i] && i < 7; ++i)
    literal[i] = (char16_t)number[i];
  text = TextEncodeIdArgs(TEXT_WRAP_CODE, TEXT_PARAM_CODED_FIRST, text, 8, literal, 0);
  return CreateBox(parent, childCode, UiErrorBoxProc, BOX_STYLE_AUTH, text);
}

uint32_t UiErrorAuthBoxCreate(uint32_t parent, int32_t childCode) {
  // With a null text the record stays empty, so UiErrorBoxGetText gives an empty string for this
  // box.
  return CreateBox(parent, childCode, UiErrorAuthBoxProc, BOX_STYLE_AUTH, nullptr);
}

const char16_t *UiErrorBoxGetText(uint32_t box) {
  // Stays null when the frame has no ErrorBox record to answer from.
  const char16_t *text = nullptr;
  FrameSendMessage(box, BOX_MSG_GET_TEXT, nullptr, &text);
  return text;
}

namespace {

// The message box of a new box: the box's text and an OK button.
uint32_t CreateMsgBox(const FrameMsgHdr *hdr, void *param, uint32_t style) {
  // The record has to come first, because the dialog is given a pointer to the record's string.
  ErrorBox *box = CreateRecord(hdr, param);
  uint32_t msg =
      MakeMsgBox(hdr->frameId, style, box && !box->text.empty() ? box->text.c_str() : nullptr);
  DlgMsgSetOkText(msg, Id(TEXT_OK));
  return msg;
}

// A notification from the box's own dialog (child 0), or null.
const FrameNotifyRec *DialogNotify(void *param) {
  auto *rec = (const FrameNotifyRec *)param;
  return rec && rec->childCode == 0 ? rec : nullptr;
}

// Tells the parent `result` and closes the box when the dialog sent `notifyId`.
bool CloseOn(uint32_t frame, const FrameNotifyRec *rec, uint32_t notifyId, uint32_t result) {
  if (rec->notifyId != notifyId)
    return false;
  // The frame may be gone after this, so on true the procs return 1 and don't go on to BoxCommon.
  NotifyAndClose(frame, result);
  return true;
}

}  // namespace

void UiErrorSetDialogClasses(FrameProc dialogSkin, FrameProc authDialog) {
  s_dialogSkin = dialogSkin;
  s_authDialog = authDialog;
}

int32_t UiErrorBoxProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // BOX_STYLE_FIRST leaves bit 0x80000 out of the dialog's style, and BOX_STYLE_SECOND, which
      // code 227 sets, adds 0x400000.
      uint32_t style = (hdr->style & BOX_STYLE_FIRST) ? 0x108000 : 0x188000;
      if (hdr->style & BOX_STYLE_SECOND)
        style |= 0x400000;
      CreateMsgBox(hdr, param, style);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = DialogNotify(param);
      if (!rec)
        break;
      if (CloseOn(frame, rec, DLG_MSG_NOTIFY_OK, UI_ERROR_NOTIFY_CLOSED))
        return 1;
      if (rec->notifyId == DLG_MSG_NOTIFY_LINK) {
        // Indexed by the link number, which counts from 1, so slot 0 is a filler. Link 3 opens 37.
        static const uint32_t URLS[10] = {0, 17, 8, 37, 13, 14, 16, 18, 11, 12};
        auto link = (uint32_t)(uintptr_t)rec->a;
        // Numbers outside 1 to 9 open nothing, but the notification still counts as handled.
        if (link >= 1 && link <= 9)
          UiOpenUrl(URLS[link]);
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return BoxCommon(hdr, param, extra);
}

int32_t UiErrorChoiceBoxProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      DlgMsgSetCancelText(CreateMsgBox(hdr, param, 0x49000), Id(TEXT_CANCEL));
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = DialogNotify(param);
      // OK reports 7 and Cancel reports 6, the value a plain box sends when it closes.
      if (rec && (CloseOn(frame, rec, DLG_MSG_NOTIFY_OK, UI_ERROR_NOTIFY_FIRST) ||
                  CloseOn(frame, rec, DLG_MSG_NOTIFY_CANCEL, UI_ERROR_NOTIFY_CLOSED)))
        return 1;
      break;
    }
    default:
      break;
  }
  return BoxCommon(hdr, param, extra);
}

int32_t UiErrorAuthBoxProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The text is null here, but the record must still exist for BoxCommon to answer the text
      // message and to destroy.
      CreateRecord(hdr, param);
      uint32_t dialog = FrameCreate(frame, 0x30, 0, s_authDialog ? s_authDialog : DlgMsgProc,
                                    nullptr, nullptr);
      if (dialog && s_dialogSkin)
        FrameAddClass(dialog, s_dialogSkin, 0);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      // The dialog's 6 and 7 reach the parent the other way round.
      auto *rec = DialogNotify(param);
      if (rec && (CloseOn(frame, rec, 6, 7) || CloseOn(frame, rec, 7, 6)))
        return 1;
      break;
    }
    default:
      break;
  }
  return BoxCommon(hdr, param, extra);
}
