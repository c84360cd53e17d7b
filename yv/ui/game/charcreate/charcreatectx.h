// The character-creation context: the model behind the creation wizard.
// It holds every choice of the player (chapter, profession, sex, the
// appearance words, the dye of each armour piece, the helm and PvP flags),
// the wizard's state, and the bookkeeping of the preview requests that keep
// the server's preview character dressed like those choices.
//
// The wizard's root window owns one context and hands its address to every
// page as the creation argument. Pages read it and change it only through
// the calls below; every change is broadcast with a CR_MSG_* message
// (param: a uint32_t* with the value named, or null), so pages never call
// each other. Preview requests are throttled; at most one is outstanding,
// and Create waits until none is.
//
// Threads: the UI thread only. The character and item clients' notices
// arrive as synchronous broadcasts on the same thread.
#pragma once

#include <cstdint>

#include "yv/const/const.h"                   // CHAR_PROFESSIONS (also "none pending")
#include "yv/const/programmer/programmer.h"  // CHAR_APPEARANCES, CHAR_APPEARANCE_*

enum : uint32_t {
  CHAR_APPEARANCE_RACES = 3,
  CR_SEXES = 2,
  CHAPTER_4 = 4,
  EQUIPMENT_SLOTS = 9,        // creation slots
  EQUIPMENT_DYE_SLOTS = 5,    // slots 0..4 have a dye picker
  EQUIP_SLOT_NONE = 9,        // a creation slot that stands for no equip slot

  CR_STATE_CHAPTER_SELECTION = 0,
  CR_STATE_PROFESSION = 1,
  CR_STATE_SEX = 2,
  CR_STATE_APPEARANCE = 3,
  CR_STATE_BODY = 4,
  CR_STATE_NAME = 5,
  CREATE_STATES = 6,

  // Flags word.
  CR_FLAG_SHOW_HELM = 1,
  CR_FLAG_PVP = 2,

  // Dye flags word of a slot.
  CR_DYE_CHANGED = 1,

  // Throttles of the preview requests and the time after which an
  // unanswered request is given up, so that Create is not kept disabled.
  CR_PROFESSION_REQUEST_GAP_MS = 50,
  CR_SLOT_REQUEST_GAP_MS = 500,
  CR_REQUEST_TIME_LIMIT_MS = 10000,

  // Flag preferences the wizard writes.
  CR_PREF_FLAG_13 = 13,
  CR_PREF_FLAG_PVP = 14,
  CR_PREF_FLAG_15 = 15,
  CR_PREF_FLAG_16 = 16,

  // Music variable of the profession themes.
  CR_MUSIC_VARIABLE = 4,
};

// Private broadcasts of the wizard. The range is reused by other windows
// with other meanings: only the wizard's frames subscribe while it is open.
enum : uint32_t {
  CR_MSG_APPEARANCE = 0x20000000,  // param: appearance kind
  CR_MSG_SEX = 0x20000001,
  CR_MSG_CHAPTER = 0x20000002,     // param: the chapter (also sent unchanged)
  CR_MSG_READY = 0x20000003,       // IsReady changed
  CR_MSG_EQUIP_SLOT = 0x20000004,  // param: creation slot
  CR_MSG_FLAGS = 0x20000005,
  CR_MSG_PROFESSION = 0x20000006,  // the server confirmed a profession
  CR_MSG_STATE = 0x20000008,
};

struct CrSlotDye {
  uint32_t dye;    // a basic dye of the item colour table
  uint32_t flags;  // CR_DYE_CHANGED
};

class CCharCreateContext {
public:
  // ---- Construction and identity ---------------------------------------
  // Random appearance words and one random dye for every slot; state 6
  // until SetPvp.
  void Construct(uint32_t sceneFrame);
  // Sets the PvP flag (and flag preference 14); the state becomes 0.
  void SetPvp(bool pvp);
  bool IsPvp() const;
  uint32_t GetSceneFrame() const;
  uint32_t GetChapter() const;
  uint32_t GetRace() const;
  uint32_t GetSex() const;
  uint32_t GetProfession() const;
  uint32_t GetCreateState() const;
  bool TestFlags(uint32_t mask) const;
  void SetFlags(uint32_t mask);    // CR_MSG_FLAGS when the word changes
  void ClearFlags(uint32_t mask);  // CR_MSG_FLAGS when the word changes

  // ---- Appearance ------------------------------------------------------
  // The word in use: appearance[race][sex][profession].
  uint32_t GetAppearance() const;
  uint32_t GetAppearanceForSex(uint32_t sex) const;
  uint32_t GetAppearanceValue(uint32_t kind) const;
  // kind: face, hair colour, hair style, height or skin colour; choice is
  // the page's local index (see CharCreateMapChoice).
  void SetAppearance(uint32_t kind, uint32_t choice);
  void SetSex(uint32_t sex);

  // ---- Chapter and profession -----------------------------------------
  void SetChapter(uint32_t chapter);  // 0 (none) or 1..3
  bool IsProfessionOffered(uint32_t profession) const;
  // Debounced: sent once 50 ms passed and no request is outstanding.
  void RequestProfession(uint32_t profession);
  // The character client announced the profession of the new character.
  void OnProfessionConfirmed(uint32_t profession);

  // ---- Equipment and dyes ---------------------------------------------
  uint32_t GetSlotEquipSlot(uint32_t slot) const;
  // The item the player's inventory wears in the slot's equip slot; 0 when
  // none (or no inventory yet).
  uint32_t GetSlotItem(uint32_t slot) const;
  uint32_t GetSlotDye(uint32_t slot) const;
  void SetSlotDye(uint32_t slot, uint32_t dye);
  bool IsSlotBusy(uint32_t slot) const;
  void OnItemEquipped(uint32_t item);
  void OnItemUnequipped(uint32_t item);

  // ---- Readiness and lifecycle ----------------------------------------
  void SetNameAccepted(bool accepted);
  // A name may be sent and no preview request is outstanding or waiting.
  bool IsReady() const;
  void MarkFinished();
  void SetState(uint32_t state);
  // Every pre-draw of the root window: sends what the throttles let go and
  // gives up a request unanswered for CR_REQUEST_TIME_LIMIT_MS.
  void Tick();

  // ---- Fields (pages read them; only the calls above change them) -------
  uint32_t m_appearance[CHAR_APPEARANCE_RACES][CR_SEXES][CHAR_PROFESSIONS];
  uint32_t m_nameAccepted;
  uint32_t m_finished;
  uint32_t m_netRequestPending;
  uint32_t m_flags;
  uint32_t m_race;
  uint32_t m_sceneFrame;
  uint32_t m_sex;
  uint32_t m_state;
  uint32_t m_equippedItem[EQUIPMENT_SLOTS];
  CrSlotDye m_slotDye[EQUIPMENT_SLOTS];
  uint32_t m_pendingSlots;
  uint32_t m_queuedSlots;
  uint32_t m_lastSlotRequestMs;
  uint32_t m_chapter;
  uint32_t m_profession;
  uint32_t m_lastProfessionRequestMs;
  uint32_t m_pendingProfession;
  uint32_t m_requestStartMs;  // clock when the outstanding request began

private:
  void BeginRequest();
  void EndRequest();
  void SendProfession(uint32_t profession);
  void SendSlot(uint32_t slot);
  void SetProfessionMusic();
};

// The stored value of a page's local choice of an appearance kind for a
// race, sex and profession (faces of the three races are numbered one after
// another; the other races' colours and styles go through the constants'
// maps; height and the rest are the choice itself).
uint32_t CharCreateMapChoice(uint32_t kind, uint32_t choice, uint32_t race, uint32_t sex,
                             uint32_t profession);

// ---- Seam ----------------------------------------------------------------
// What the context asks and sends. The defaults are the real entries; tests
// install fakes. Null members keep the defaults.
struct CharCreateServices {
  uint32_t (*timeGetMs)();                                    // TimeGetMs
  uint32_t (*random)();                                       // RandomUnsigned
  void (*charCreateRequest)(uint32_t chapter, uint32_t prof);  // CharCliCharCreateRequest
  void (*setEquipColor)(uint32_t equipSlot, uint32_t dye);    // ItemCliSetEquipColor
  bool (*hasInventory)();                                     // ItemCliHasInventory
  uint32_t (*playerInventory)();                              // ItemCliGetPlayerInventoryId
  uint32_t (*equippedItem)(uint32_t inventory, uint32_t equipSlot, uint32_t *shown);
  uint32_t (*equippedSlot)(uint32_t item);                    // ItemCliGetEquippedSlot
  void (*dropItemIcon)(uint32_t item);                        // the shell's icon cache
  void (*setMusic)(int32_t variable, int32_t id);             // SndSetMusic
  void (*prefSetFlag)(uint32_t pref, uint32_t word);          // PrefSetFlag
  void (*setGender)(uint32_t gender);                         // TextSetGender
  void (*broadcast)(uint32_t msgId, void *param);             // FrameBroadcastMessage
};
// Returns the table installed before (the defaults when none was).
const CharCreateServices *CharCreateSetServices(const CharCreateServices *services);
// The real entries, which null restores (start-up installs them).
const CharCreateServices *CharCreateDefaultServices();
