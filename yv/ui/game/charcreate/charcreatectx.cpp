// The character-creation context. The preview server dresses the player's
// preview character: profession choices (character message 95) and dye
// choices (item message 131) go to it through throttles, one request at a
// time; its equip notices end the request.
#include "yv/ui/game/charcreate/charcreatectx.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccreq.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/const/tool/constitemcolor.h"
#include "yv/item/cli/itcli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uiicon.h"

namespace {

// The item equip slot of each creation slot: head, torso, legs, hands,
// feet, the two weapon hands, and two that stand for none.
const uint32_t s_slotEquipSlot[EQUIPMENT_SLOTS] = {4, 2, 3, 6, 5, 0, 1, EQUIP_SLOT_NONE,
                                                   EQUIP_SLOT_NONE};

// The music of the profession themes, professions 1..10.
const int32_t s_professionMusic[CHAR_PROFESSIONS - 1] = {101, 102, 103, 104, 105,
                                                          106, 107, 108, 109, 110};

// Composite data types of the face and hair-style lists, by sex.
const uint32_t s_faceType[2] = {11, 10};
const uint32_t s_hairStyleType[2] = {13, 12};

uint32_t DefaultEquippedItem(uint32_t inventory, uint32_t equipSlot, uint32_t *shown) {
  return ItemCliGetEquippedItem(inventory, equipSlot, shown);
}

// Supplies the null third argument, so that the call fits the two-argument broadcast entry.
void DefaultBroadcast(uint32_t msgId, void *param) { FrameBroadcastMessage(msgId, param, nullptr); }

// The entries are positional and must follow the member order of CharCreateServices. Swapping two
// of the same signature, such as timeGetMs and random, would still compile.
const CharCreateServices s_defaults = {
    TimeGetMs,
    RandomUnsigned,
    CharCliCharCreateRequest,
    ItemCliSetEquipColor,
    ItemCliHasInventory,
    ItemCliGetPlayerInventoryId,
    DefaultEquippedItem,
    ItemCliGetEquippedSlot,
    UiIconDropItem,
    SndSetMusic,
    PrefSetFlag,
    TextSetGender,
    DefaultBroadcast,
};
// The working copy that the context calls through. s_installed only remembers the caller's
// pointer, for CharCreateSetServices to return.
CharCreateServices s_svc = s_defaults;
const CharCreateServices *s_installed = nullptr;

// The parameter points at this function's own argument, so a receiver must read the value during
// the broadcast and not keep the pointer.
void Broadcast(uint32_t msgId, uint32_t value) { s_svc.broadcast(msgId, &value); }
void Broadcast(uint32_t msgId) { s_svc.broadcast(msgId, nullptr); }

uint32_t Now() { return s_svc.timeGetMs(); }
// Milliseconds since `since` on the wrapping clock.
uint32_t Since(uint32_t since) { return Now() - since; }

// Offered colours: the local indices whose creation flag (bit 0) is set.
uint32_t OfferedColors(bool hair, uint32_t race, uint32_t sex, uint32_t profession,
                       uint32_t out[256]) {
  uint32_t count = 0;
  const uint8_t *entries = hair ? ConstColorHairGet(race, sex, profession, &count)
                                : ConstColorSkinGet(race, sex, profession, &count);
  (void)entries;
  uint32_t n = 0;
  // Stores the index i itself, which the caller hands to CharCreateMapChoice as a choice. The
  // limit of 256 is the size of the caller's array.
  for (uint32_t i = 0; i < count && n < 256; ++i) {
    uint32_t flags = hair ? ConstColorHairGetFlags(i) : ConstColorSkinGetFlags(i);
    if (flags & 1)
      out[n++] = i;
  }
  return n;
}

// Draws one appearance word with five random numbers, in the order face, hair style, hair colour,
// skin colour, height. Each draw is a statement of its own because C++ does not fix the order in
// which the operands of one long | expression are evaluated, and another order would give other
// words for the same seed.
uint32_t RandomAppearance(uint32_t race, uint32_t sex, uint32_t profession) {
  uint32_t faces = 0, styles = 0;
  CompositeGetDataFile(s_faceType[sex], race, profession, &faces);
  CompositeGetDataFile(s_hairStyleType[sex], race, profession, &styles);
  uint32_t hair[256], skin[256];
  uint32_t hairCount = OfferedColors(true, race, sex, profession, hair);
  uint32_t skinCount = OfferedColors(false, race, sex, profession, skin);
  // An empty list gives the word 0 and uses up no random number. The test also keeps the modulo
  // operations below from dividing by zero.
  if (!faces || !styles || !hairCount || !skinCount)
    return 0;
  uint32_t face = CharCreateMapChoice(CHAR_APPEARANCE_FACE, s_svc.random() % faces, race, sex,
                                      profession);
  uint32_t style = CharCreateMapChoice(CHAR_APPEARANCE_HAIR_STYLE, s_svc.random() % styles, race,
                                       sex, profession);
  uint32_t hairColor = CharCreateMapChoice(CHAR_APPEARANCE_HAIR_COLOR,
                                           hair[s_svc.random() % hairCount], race, sex, profession);
  uint32_t skinColor = CharCreateMapChoice(CHAR_APPEARANCE_SKIN_COLOR,
                                           skin[s_svc.random() % skinCount], race, sex, profession);
  // The mask gives 0..15, so the height is -8..7, with negative values wrapped. A masked draw of 3
  // gives 0xFFFFFFFB, which is -5, and the height field keeps its low four bits, 1011.
  uint32_t height = (s_svc.random() & 15) - 8;
  return CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_BODY, height) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_SKIN_COLOR, skinColor) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_HAIR_COLOR, hairColor) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_HAIR_STYLE, style) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_FACE, face) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_RACE, race) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_PROFESSION, profession) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_SEX, sex);
}

}  // namespace

const CharCreateServices *CharCreateSetServices(const CharCreateServices *services) {
  const CharCreateServices *previous = s_installed ? s_installed : &s_defaults;
  s_installed = services;
  // Starts from the defaults on each call, so a null member gets the real entry and not one left
  // by the table before it.
  s_svc = s_defaults;
  if (services) {
    // Null members keep the defaults.
    const void *const *from = (const void *const *)services;
    // Copies the structs as arrays of pointers. This needs every member of CharCreateServices to
    // be a function pointer; a member of another size would upset the count and the positions.
    const void **to = (const void **)&s_svc;
    for (size_t i = 0; i < sizeof(CharCreateServices) / sizeof(void *); ++i)
      if (from[i])
        to[i] = from[i];
  }
  return previous;
}

const CharCreateServices *CharCreateDefaultServices() {
  return &s_defaults;
}

uint32_t CharCreateMapChoice(uint32_t kind, uint32_t choice, uint32_t race, uint32_t sex,
                             uint32_t profession) {
  switch (kind) {
    case CHAR_APPEARANCE_HAIR_STYLE:
      return race ? ConstCharMapHairStyle(choice, race, profession, sex) : choice;
    case CHAR_APPEARANCE_FACE:
      // Adds the face counts of the races before this one. With counts 4 and 6, choice 2 of race 2
      // becomes 2 + 4 + 6 = 12; for race 0 the loop does not run and it stays 2.
      for (uint32_t r = 0; r < race; ++r)
        choice += ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, r, profession, sex);
      return choice;
    case CHAR_APPEARANCE_HAIR_COLOR:
      return race ? ConstCharMapHairColor(choice, race, profession) : choice;
    case CHAR_APPEARANCE_SKIN_COLOR:
      return race ? ConstCharMapSkinColor(choice, race, profession) : choice;
    default:
      return choice;
  }
}

// ---------------------------------------------------------------------------
// Construction and identity

void CCharCreateContext::Construct(uint32_t sceneFrame) {
  m_sceneFrame = sceneFrame;
  m_flags = 0;
  // One past the last state, so it differs from every real one and the first SetPvp is certain to
  // announce the chapter selection.
  m_state = CREATE_STATES;
  m_nameAccepted = m_finished = m_netRequestPending = 0;
  m_requestStartMs = 0;
  s_svc.prefSetFlag(CR_PREF_FLAG_13, 1);
  s_svc.prefSetFlag(CR_PREF_FLAG_15, 0);
  s_svc.prefSetFlag(CR_PREF_FLAG_16, 0);
  m_profession = 1;
  // Both gaps count from clock value 0, so once the clock is past them the first choice is sent at
  // once.
  m_lastProfessionRequestMs = m_lastSlotRequestMs = 0;
  m_chapter = 0;
  m_pendingProfession = CHAR_PROFESSIONS;
  m_race = 0;
  // The first random draw. Moving it would change all the words drawn below for a given seed.
  m_sex = s_svc.random() & 1;
  s_svc.setGender(m_sex == 1 ? 1 : 0);
  // This nesting fixes the order of the random draws.
  for (uint32_t race = 0; race < CHAR_APPEARANCE_RACES; ++race)
    for (uint32_t sex = 0; sex < CR_SEXES; ++sex)
      for (uint32_t prof = 0; prof < CHAR_PROFESSIONS; ++prof)
        m_appearance[race][sex][prof] = RandomAppearance(race, sex, prof);
  memset(m_equippedItem, 0, sizeof(m_equippedItem));
  memset(m_slotDye, 0, sizeof(m_slotDye));
  m_pendingSlots = m_queuedSlots = 0;
  uint32_t dyes = 0;
  // Finds the length of the table by asking for entries until null comes back.
  while (ConstItemColorGetBasicDye(dyes))
    ++dyes;
  uint32_t dye = 0;
  // The last draw, made only when there is a dye to pick; with an empty table the dye stays 0 and
  // there is no modulo by zero.
  if (dyes)
    dye = *ConstItemColorGetBasicDye(s_svc.random() % dyes);
  for (CrSlotDye &d : m_slotDye)
    d.dye = dye;
}

void CCharCreateContext::SetPvp(bool pvp) {
  if (pvp)
    m_flags |= CR_FLAG_PVP;
  else
    m_flags &= ~CR_FLAG_PVP;
  s_svc.prefSetFlag(CR_PREF_FLAG_PVP, pvp ? 1 : 0);
  // Only a change of state is announced here. A call made during the chapter selection changes the
  // flag and the preference without a broadcast.
  if (m_state != CR_STATE_CHAPTER_SELECTION) {
    m_state = CR_STATE_CHAPTER_SELECTION;
    Broadcast(CR_MSG_STATE);
  }
}

bool CCharCreateContext::IsPvp() const { return (m_flags & CR_FLAG_PVP) != 0; }
uint32_t CCharCreateContext::GetSceneFrame() const { return m_sceneFrame; }
uint32_t CCharCreateContext::GetChapter() const { return m_chapter; }
uint32_t CCharCreateContext::GetRace() const { return m_race; }
uint32_t CCharCreateContext::GetSex() const { return m_sex; }
uint32_t CCharCreateContext::GetProfession() const { return m_profession; }
uint32_t CCharCreateContext::GetCreateState() const { return m_state; }
// True when at least one bit of the mask is set, not only when all are.
bool CCharCreateContext::TestFlags(uint32_t mask) const { return (m_flags & mask) != 0; }

void CCharCreateContext::SetFlags(uint32_t mask) {
  uint32_t old = m_flags;
  m_flags |= mask;
  if (m_flags != old)
    Broadcast(CR_MSG_FLAGS);
}

void CCharCreateContext::ClearFlags(uint32_t mask) {
  uint32_t old = m_flags;
  m_flags &= ~mask;
  if (m_flags != old)
    Broadcast(CR_MSG_FLAGS);
}

// ---------------------------------------------------------------------------
// Appearance

uint32_t CCharCreateContext::GetAppearance() const {
  // Each race, sex and profession has a word of its own, so going back to an earlier combination
  // brings back the choices made there.
  return m_appearance[m_race][m_sex][m_profession];
}

uint32_t CCharCreateContext::GetAppearanceForSex(uint32_t sex) const {
  ASSERT_MSG(sex < CR_SEXES, "sex < CR_SEXES");
  return m_appearance[m_race][sex][m_profession];
}

uint32_t CCharCreateContext::GetAppearanceValue(uint32_t kind) const {
  ASSERT_MSG(kind < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
  return CharDataAppearanceDecodeSlot(kind, GetAppearance());
}

void CCharCreateContext::SetAppearance(uint32_t kind, uint32_t choice) {
  ASSERT_MSG(kind < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
  // Profession, sex and race are the indices of the word in m_appearance. Changing them inside the
  // word would make it disagree with its place in the table, so they have their own calls.
  ASSERT_MSG(kind != CHAR_APPEARANCE_PROFESSION, "property != CHAR_APPEARANCE_PROFESSION");
  ASSERT_MSG(kind != CHAR_APPEARANCE_SEX, "property != CHAR_APPEARANCE_SEX");
  ASSERT_MSG(kind != CHAR_APPEARANCE_RACE, "property != CHAR_APPEARANCE_RACE");
  uint32_t &word = m_appearance[m_race][m_sex][m_profession];
  uint32_t race = CharDataAppearanceDecodeSlot(CHAR_APPEARANCE_RACE, word);
  uint32_t value = CharCreateMapChoice(kind, choice, race, m_sex, m_profession);
  // Encoding all ones gives the mask of the field, because the encoder cuts a value to the field's
  // width. For the height, bits 1 to 4, the mask is 0x1E: the old height is cleared and the other
  // fields stay.
  uint32_t updated = (word & ~CharDataAppearanceEncodeSlot(kind, 0xFFFFFFFFu)) |
                     CharDataAppearanceEncodeSlot(kind, value);
  if (updated == word)
    return;
  word = updated;
  Broadcast(CR_MSG_APPEARANCE, kind);
}

void CCharCreateContext::SetSex(uint32_t sex) {
  ASSERT_MSG(sex < CR_SEXES, "sex < CR_SEXES");
  if (sex == m_sex)
    return;
  m_sex = sex;
  // Comes before the broadcast, so that text which pages build in answer to CR_MSG_SEX is made
  // after the gender has changed.
  s_svc.setGender(sex == 1 ? 1 : 0);
  Broadcast(CR_MSG_SEX);
}

// ---------------------------------------------------------------------------
// Chapter and profession

void CCharCreateContext::SetChapter(uint32_t chapter) {
  ASSERT_MSG(chapter != CHAPTER_4, "chapter != CHAPTER_4");
  ASSERT_MSG(chapter < CHAPTER_4, "chapter < CHAPTER_4");
  m_chapter = chapter;
  if (chapter) {
    // Chapters 1 to 3 give races 0 to 2, which keeps the index inside m_appearance.
    m_race = chapter - 1;
    uint32_t &word = m_appearance[m_race][m_sex][m_profession];
    // Clears the race field and writes it anew. A word that was drawn as 0 has no race of its own
    // and gets it here, for the current sex and profession.
    word = (word & ~CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_RACE, 0xFFFFFFFFu)) |
           CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_RACE, m_race);
    uint32_t introduced = ConstCharGetProfessionChapter(m_profession);
    uint32_t profession = (introduced == 1 || introduced == chapter) ? m_profession : 1;
    // The gap is not asked about here: a chapter change sends at once unless a request is out or
    // the wizard has finished. Otherwise the profession waits for Tick, with its gap counted from
    // now.
    if (m_finished || m_netRequestPending) {
      bool wasReady = IsReady();
      m_pendingProfession = profession;
      m_lastProfessionRequestMs = Now();
      if (wasReady != IsReady())
        Broadcast(CR_MSG_READY);
    } else {
      SendProfession(profession);
    }
  } else {
    // Without a chapter only the waiting profession is dropped; the race, the confirmed profession
    // and a request already sent stay as they are.
    m_pendingProfession = CHAR_PROFESSIONS;
  }
  // Sent last, when the race, the word and the profession request are up to date for the pages
  // that read them.
  Broadcast(CR_MSG_CHAPTER, chapter);
}

bool CCharCreateContext::IsProfessionOffered(uint32_t profession) const {
  uint32_t introduced = ConstCharGetProfessionChapter(profession);
  return introduced == 0 || introduced == m_chapter;
}

void CCharCreateContext::RequestProfession(uint32_t profession) {
  ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it is 32 ms,
  // still inside the gap of 50.
  if (m_finished || m_netRequestPending ||
      Since(m_lastProfessionRequestMs) < CR_PROFESSION_REQUEST_GAP_MS) {
    bool wasReady = IsReady();
    // A new choice replaces the waiting one and restarts the gap. Choices of 3 at 1002 ms and 5 at
    // 1022 ms lead to one request, for 5, at 1072 ms or later.
    m_pendingProfession = profession;
    m_lastProfessionRequestMs = Now();
    if (wasReady != IsReady())
      Broadcast(CR_MSG_READY);
    return;
  }
  SendProfession(profession);
}

// Callers must have checked that no request is out, since BeginRequest asserts it. m_profession is
// left alone: it changes only when the server's answer reaches OnProfessionConfirmed.
void CCharCreateContext::SendProfession(uint32_t profession) {
  m_pendingProfession = CHAR_PROFESSIONS;
  m_lastProfessionRequestMs = Now();
  BeginRequest();
  // A PvP character is asked for with chapter 0, whichever chapter is selected.
  s_svc.charCreateRequest(IsPvp() ? 0 : m_chapter, profession);
  // The dyes go along so that the new profession's armour shows them; they
  // are not dye requests of their own.
  for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
    if (s_slotEquipSlot[slot] != EQUIP_SLOT_NONE)
      s_svc.setEquipColor(s_slotEquipSlot[slot], m_slotDye[slot].dye);
}

void CCharCreateContext::OnProfessionConfirmed(uint32_t profession) {
  // The request ends even for an unusable answer; otherwise Create would stay disabled until the
  // time limit.
  if (profession >= CHAR_PROFESSIONS) {
    EndRequest();  // outside input: a profession the tables do not have
    return;
  }
  // Set before the broadcasts, so that a page calling GetAppearance in answer to them reads the
  // new profession's word.
  m_profession = profession;
  Broadcast(CR_MSG_PROFESSION);
  Broadcast(CR_MSG_APPEARANCE, CHAR_APPEARANCE_PROFESSION);
  // Comes after the broadcasts. Until then the request counts as outstanding, so a page that makes
  // a choice from its handler only queues it and cannot run into the assertion in BeginRequest.
  EndRequest();
  if (m_state == CR_STATE_PROFESSION)
    SetProfessionMusic();
}

void CCharCreateContext::SetProfessionMusic() {
  // Profession 0 has no theme. Professions 1..10 use entries 0..9, so profession 3 plays 103.
  if (m_profession >= 1 && m_profession < CHAR_PROFESSIONS)
    s_svc.setMusic(CR_MUSIC_VARIABLE, s_professionMusic[m_profession - 1]);
}

// ---------------------------------------------------------------------------
// Equipment and dyes

uint32_t CCharCreateContext::GetSlotEquipSlot(uint32_t slot) const {
  ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
  return s_slotEquipSlot[slot];
}

uint32_t CCharCreateContext::GetSlotItem(uint32_t slot) const {
  uint32_t equipSlot = GetSlotEquipSlot(slot);
  if (equipSlot == EQUIP_SLOT_NONE || !s_svc.hasInventory())
    return 0;
  return s_svc.equippedItem(s_svc.playerInventory(), equipSlot, nullptr);
}

uint32_t CCharCreateContext::GetSlotDye(uint32_t slot) const {
  ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
  return m_slotDye[slot].dye;
}

void CCharCreateContext::SetSlotDye(uint32_t slot, uint32_t dye) {
  ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
  if (m_slotDye[slot].dye == dye)
    return;
  // Marks a choice not yet sent as a request of its own; SendSlot clears the mark.
  m_slotDye[slot].flags |= CR_DYE_CHANGED;
  m_slotDye[slot].dye = dye;
  uint32_t bit = 1u << slot;
  // A PvP character wears only what it is given: no request for a bare slot.
  if (IsPvp() && !m_equippedItem[slot]) {
    // Also takes back a request queued while the slot still had an item. The dye stays stored and
    // goes along with the next profession request.
    m_queuedSlots &= ~bit;
    return;
  }
  bool wasReady = IsReady();
  if (m_finished || m_netRequestPending || Since(m_lastSlotRequestMs) < CR_SLOT_REQUEST_GAP_MS) {
    // The queue holds slots, not colours: two choices for one slot leave one bit, and SendSlot
    // reads the dye when it sends. The gap is shared, so this choice also holds back the other
    // waiting slots.
    m_queuedSlots |= bit;
    m_lastSlotRequestMs = Now();
    if (wasReady != IsReady())
      Broadcast(CR_MSG_READY);
    return;
  }
  SendSlot(slot);
}

void CCharCreateContext::SendSlot(uint32_t slot) {
  m_pendingSlots |= 1u << slot;
  m_lastSlotRequestMs = Now();
  BeginRequest();
  s_svc.setEquipColor(s_slotEquipSlot[slot], m_slotDye[slot].dye);
  m_slotDye[slot].flags = 0;
}

bool CCharCreateContext::IsSlotBusy(uint32_t slot) const {
  ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
  // A slot is busy while it waits to be sent or has been sent and not answered. With queued 001
  // and pending 100, slots 0 and 2 are busy and slot 1 is not.
  return ((m_queuedSlots | m_pendingSlots) >> slot) & 1;
}

void CCharCreateContext::OnItemEquipped(uint32_t item) {
  // Dropped before the broadcast, so that a page answering CR_MSG_EQUIP_SLOT does not find the old
  // icon in the cache.
  s_svc.dropItemIcon(item);
  uint32_t equipSlot = s_svc.equippedSlot(item);
  for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
    // Without the first test an equip slot of 9 would match creation slots 7 and 8, which stand
    // for none.
    if (s_slotEquipSlot[slot] == EQUIP_SLOT_NONE || s_slotEquipSlot[slot] != equipSlot)
      continue;
    m_equippedItem[slot] = item;
    m_pendingSlots &= ~(1u << slot);
    Broadcast(CR_MSG_EQUIP_SLOT, slot);
    break;
  }
  // An equip notice ends the request even if the item fits no creation slot, or if the request was
  // for a profession.
  EndRequest();
}

void CCharCreateContext::OnItemUnequipped(uint32_t item) {
  s_svc.dropItemIcon(item);
  for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
    // Bare slots hold 0, so an item of 0 would match the first of them.
    if (!item || m_equippedItem[slot] != item)
      continue;
    m_equippedItem[slot] = 0;
    m_pendingSlots &= ~(1u << slot);
    Broadcast(CR_MSG_EQUIP_SLOT, slot);
    break;
  }
  EndRequest();
}

// ---------------------------------------------------------------------------
// Readiness and lifecycle

void CCharCreateContext::SetNameAccepted(bool accepted) {
  bool wasReady = IsReady();
  m_nameAccepted = accepted ? 1 : 0;
  if (wasReady != IsReady())
    Broadcast(CR_MSG_READY);
}

bool CCharCreateContext::IsReady() const {
  // m_pendingSlots is not asked, because sending a slot also sets m_netRequestPending.
  return m_nameAccepted && !m_netRequestPending && !m_queuedSlots &&
         m_pendingProfession == CHAR_PROFESSIONS;
}

// From here on choices are still stored, but those for the server only queue, and Tick returns
// before it sends them. Only Construct clears the mark.
void CCharCreateContext::MarkFinished() { m_finished = 1; }

void CCharCreateContext::SetState(uint32_t state) {
  ASSERT_MSG(state < CREATE_STATES, "state < CREATE_STATES");
  if (state == m_state)
    return;
  m_state = state;
  Broadcast(CR_MSG_STATE);
  // Plays the theme of the profession already confirmed. A profession confirmed while this state
  // is up starts its own theme from OnProfessionConfirmed.
  if (state == CR_STATE_PROFESSION)
    SetProfessionMusic();
}

void CCharCreateContext::Tick() {
  if (m_finished)
    return;
  if (m_netRequestPending) {
    // A server that never answers must not keep Create disabled for good.
    if (Since(m_requestStartMs) >= CR_REQUEST_TIME_LIMIT_MS) {
      // The slots given up are no longer busy. Queued slots are kept, and later ticks send them.
      m_pendingSlots = 0;
      EndRequest();
    }
    return;
  }
  // A profession goes before the queued dyes, but while its own gap still runs, a dye whose gap is
  // over may go first.
  if (m_pendingProfession != CHAR_PROFESSIONS &&
      Since(m_lastProfessionRequestMs) >= CR_PROFESSION_REQUEST_GAP_MS) {
    SendProfession(m_pendingProfession);
    return;
  }
  if (m_queuedSlots && Since(m_lastSlotRequestMs) >= CR_SLOT_REQUEST_GAP_MS) {
    // The lowest slot goes first, and the loop ends because the queue is not empty. A queue of 110
    // sends slot 1 and leaves 100, which waits a full gap again because SendSlot restarts it.
    uint32_t slot = 0;
    while (!((m_queuedSlots >> slot) & 1))
      ++slot;
    m_queuedSlots &= ~(1u << slot);
    SendSlot(slot);
  }
}

void CCharCreateContext::BeginRequest() {
  ASSERT_MSG(!m_netRequestPending, "!m_netRequestPending");
  bool wasReady = IsReady();
  m_netRequestPending = 1;
  m_requestStartMs = Now();
  // With a request out IsReady is false, so the state before it alone tells whether something
  // changed.
  if (wasReady)
    Broadcast(CR_MSG_READY);
}

// May be called with nothing outstanding, as by an answer that comes after the time limit; then
// nothing changes and nothing is broadcast.
void CCharCreateContext::EndRequest() {
  bool wasReady = IsReady();
  m_netRequestPending = 0;
  if (wasReady != IsReady())
    Broadcast(CR_MSG_READY);
}
