// Sound scripts: the loader of compiled script files and the stack machine
// that runs one context per scripted instance. Script files come from the
// data: every operand is checked, and a fault ends that script alone.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndmusic_internal.h"
#include "engine/sound/sndscript_internal.h"
#include "engine/sound/sndsound_internal.h"
#include "engine/sound/sndthread_internal.h"

namespace {

constexpr uint32_t CODE_KEY = HandleKey("scod");
constexpr uint32_t CONTEXT_KEY = HandleKey("sctx");
// The owner's flags a script's children inherit.
constexpr uint32_t INHERITED_FLAGS = 0x8001A000;
constexpr uint32_t TYPE_BITS = SND_FLAG_TYPE_MASK;
// Flags for the 3-D modes 0 to 2 of a category.
constexpr uint32_t MODE_FLAGS[3] = {0, SND_FLAG_3D | SND_FLAG_RANGE,
                                    SND_FLAG_3D | SND_FLAG_MOVING | SND_FLAG_RANGE};
// The 3-D selector before the first play takes the category's mode.
constexpr int32_t SELECTOR_UNSET = 3;
// Run returns 0 for a script that ended, so a wait has to be at least 1.
constexpr uint32_t MIN_WAIT_MS = 1;
constexpr uint32_t MAX_WAIT_MS = 300000;
// How long SND_OP_WAIT_CHILDREN waits before it looks again.
constexpr uint32_t WAIT_CHILDREN_MS = 500;
// How soon the owner is asked to call again after the script has ended but its sounds have not.
constexpr uint32_t POLL_CHILDREN_MS = 100;
constexpr uint32_t MAX_MUSIC_FADE_MS = 3500;
constexpr float RANGE_SCALE = 12.0f;

// A loaded script, filled by SndScriptLoad and then only read. Contexts running the same script
// share it, each through a handle of its own.
class CScriptCode : public CRefObject {
public:
  // Ends with the end operation that the loader appends, so it is never empty.
  std::vector<uint8_t> m_code;
  // The names one after another, each ended by a zero.
  std::vector<char16_t> m_names;
  // Where each name begins in m_names, counted in characters; scripts refer to names by their
  // index here.
  std::vector<uint32_t> m_nameStarts;
  char16_t m_folder[MAX_PATH] = {};  // empty for archive files
  char16_t m_fileName[MAX_PATH] = {};
};

// One running instance: all that must survive from one run to the next while the script waits. The
// owner drives it through SndScriptRun, and a CMachine works on it for the length of one run.
class CScriptContext : public CRefObject {
public:
  HSndScriptCode m_codeHandle = nullptr;
  // Borrowed: m_codeHandle keeps the object alive.
  CScriptCode *m_code = nullptr;
  // The settings for the next sound. Operations change them step by step and Play passes them on.
  SndPlayInfo m_info;
  // Handles owned by the context, in the order of their start; ended ones are let go at the next
  // SndScriptRun.
  std::vector<HSound> m_children;
  HHandle m_music = nullptr;
  // Set with m_environment and cleared when the owner takes the news.
  int32_t m_environmentChanged = 0;
  int32_t m_environment = -1;
  // The flags as created, to which Play returns after each sound.
  uint32_t m_initialFlags = 0;
  int32_t m_selector3d = SELECTOR_UNSET;
  int32_t m_pc = 0;  // -1 once ended
  // Slots in use; the top of the stack is at m_depth - 1.
  uint32_t m_depth = 0;
  int32_t m_stack[SND_SCRIPT_STACK] = {};
  int32_t m_locals[SND_SCRIPT_LOCALS] = {};
  // Written by the owner and by the script. SndScriptRestart keeps them, unlike the locals.
  std::unordered_map<uint32_t, int32_t> m_params;

  ~CScriptContext() override;
  void CloseChildren(uint32_t stopFadeMs, bool stop);
};

CScriptCode *GetCode(HSndScriptCode code) {
  return static_cast<CScriptCode *>(HandleGetObject(code, CODE_KEY));
}

CScriptContext *GetContext(HSndScriptContext context) {
  return static_cast<CScriptContext *>(HandleGetObject(context, CONTEXT_KEY));
}

// The code handle goes last, since m_code points into its object.
CScriptContext::~CScriptContext() {
  CloseChildren(0, false);
  HandleCloseSafe(m_codeHandle);
}

// Lets go of every sound and the music. The fade applies to the sounds, and only when stop is set;
// the music is just closed.
void CScriptContext::CloseChildren(uint32_t stopFadeMs, bool stop) {
  // Closing a child may destroy instances: take the list first.
  std::vector<HSound> children;
  children.swap(m_children);
  for (HSound child : children) {
    if (stop)
      SndStop(child, stopFadeMs);
    HandleClose(child);
  }
  // The field is emptied before the close for the same reason: a call that comes back in here
  // finds no music to close twice.
  HHandle music = m_music;
  m_music = nullptr;
  HandleCloseSafe(music);
}

void ClearEnvelope(SndEnvelope *envelope) {
  envelope->m_keys.SetCount(0);
  envelope->m_elapsed = 0;
  envelope->m_keyIndex = 0;
}

// The length of an operation with its operand: one byte for a local's index, four for a pushed
// number, two for a jump target. A new operation with an operand needs a case here, or its operand
// would be run as code.
uint32_t OperationBytes(uint8_t op) {
  switch (op) {
    case SND_OP_LOAD_LOCAL:
    case SND_OP_STORE_LOCAL: return 2;
    case SND_OP_PUSH: return 5;
    case SND_OP_JUMP_ZERO:
    case SND_OP_JUMP_NOT_ZERO:
    case SND_OP_JUMP: return 3;
    default: return 1;
  }
}

// One run of a context: the operations until it waits or ends. A fault
// lets its operation complete with a safe value, then ends the script.
class CMachine {
public:
  explicit CMachine(CScriptContext *c) : m_c(c) {}

  // The wait in ms when the script waits; 0 when it ended or ran out of
  // operations.
  uint32_t Run();

private:
  CScriptContext *m_c;
  // Names the bad thing in the log line; null while all is well. A machine lives for one run, so a
  // fault does not carry over.
  const char16_t *m_fault = nullptr;
  uint32_t m_faultValue = 0;

  // Keeps the first fault only, because later ones in the same operation may just follow from the
  // value that stood in.
  void Fault(const char16_t *what, int32_t value) {
    if (!m_fault) {
      m_fault = what;
      m_faultValue = (uint32_t)value;
    }
  }
  // On an empty stack the lowest slot stands in, which is valid memory whatever it holds; the
  // fault ends the script once the operation is through.
  int32_t Pop() {
    if (!m_c->m_depth) {
      Fault(u"stack empty", 0);
      return m_c->m_stack[0];
    }
    return m_c->m_stack[--m_c->m_depth];
  }
  void Push(int32_t value) {
    if (m_c->m_depth >= SND_SCRIPT_STACK) {
      Fault(u"stack full", value);
      return;
    }
    m_c->m_stack[m_c->m_depth++] = value;
  }
  // Out of range: the lower bound stands in and the script ends.
  int32_t InRange(int32_t value, int32_t lo, int32_t hi, const char16_t *what) {
    // A volume of 150 against 0 to 100 gives 0, and a pitch of 300 against 20 to 200 gives 20, so
    // the operation never works with the bad number.
    if (value < lo || value > hi) {
      Fault(what, value);
      return lo;
    }
    return value;
  }
  // Returns a reference so that loads and stores share the check; a bad index lands on local 0.
  int32_t &Local(uint8_t index) {
    if (index >= SND_SCRIPT_LOCALS) {
      Fault(u"local index", index);
      index = 0;
    }
    return m_c->m_locals[index];
  }
  // A random integer in lo..hi, both included.
  static int64_t RandomIn(int64_t lo, int64_t hi) {
    // Computed in 64 bits because the full int32_t range has 2^32 values. The bounds must be in
    // order: 3 and 5 give a span of 3 and results 3, 4 or 5.
    uint64_t span = (uint64_t)(hi - lo) + 1;
    return lo + (int64_t)(SndRandom() % span);
  }
  // The result points into the shared code object and stays valid while the context holds it. A
  // bad index faults and gives null, so callers test for it.
  const char16_t *Name(int32_t index) {
    const CScriptCode *code = m_c->m_code;
    if (index < 0 || (uint32_t)index >= code->m_nameStarts.size()) {
      Fault(u"sound name index", index);
      return nullptr;
    }
    return code->m_names.data() + code->m_nameStarts[(uint32_t)index];
  }
  // The folder is empty for a script from an archive, whose names are then used as they stand.
  void Resolve(char16_t *path, const char16_t *name) const {
    if (m_c->m_code->m_folder[0])
      PathCombine(path, m_c->m_code->m_folder, name, MAX_PATH);
    else
      StrCopy(path, name, MAX_PATH);
  }
  void Play(int32_t index);
  void StartMusic(const char16_t *name, int32_t p1, int32_t p2, int32_t p3);
  void AppendKey(SndEnvelope *envelope, SndEnvelopeKey key) { envelope->m_keys.Add(key); }
  // Executes the operation at the counter; true when the run returns with
  // *wait.
  bool Step(uint32_t *wait);
};

// The parameters are set before the stream is created, because SndMusicCreate takes none itself. A
// context holds one music handle, so the earlier one is closed first.
void CMachine::StartMusic(const char16_t *name, int32_t p1, int32_t p2, int32_t p3) {
  SndPlayInfo &info = m_c->m_info;
  info.flags = (info.flags & ~TYPE_BITS) | SND_TYPE_MUSIC;
  SndMusicSetParams(p1, p2, p3);
  HandleCloseSafe(m_c->m_music);
  m_c->m_music = nullptr;
  char16_t path[MAX_PATH];
  Resolve(path, name);
  m_c->m_music = SndMusicCreate(path, &info);
}

// Starts the named sound with the settings gathered so far, as music or as a child according to
// the type bits. Flags and envelopes are then reset even if nothing started, so they count for one
// play only.
void CMachine::Play(int32_t index) {
  SndPlayInfo &info = m_c->m_info;
  if (const char16_t *name = Name(index)) {
    if ((info.flags & TYPE_BITS) == SND_TYPE_MUSIC) {
      info.flags |= SND_FLAG_SCRIPT_MUSIC;
      StartMusic(name, 0, 0, 0);
    } else {
      if (m_c->m_selector3d == SELECTOR_UNSET) {
        uint32_t category =
            (info.flags & SND_FLAG_CATEGORY) ? info.category : SndGetDefaultCategoryCode();
        int32_t mode = SndGetCategory(category)->Get3dMode();
        // The selector indexes MODE_FLAGS, so a mode outside 0 to 2 becomes 0.
        m_c->m_selector3d = mode >= 0 && mode <= 2 ? mode : 0;
        info.flags |= MODE_FLAGS[m_c->m_selector3d];
      }
      char16_t path[MAX_PATH];
      Resolve(path, name);
      // A sound that could not be created is left out and the script carries on.
      if (HSound child = SndCreate(path, &info))
        m_c->m_children.push_back(child);
    }
  }
  info.flags = m_c->m_initialFlags;
  ClearEnvelope(&info.volumeEnvelope);
  ClearEnvelope(&info.pitchEnvelope);
  ClearEnvelope(&info.panEnvelope);
}

// Run has checked that the counter lies inside the code. False covers an ordinary step, the end
// and a fault alike; Run tells them apart by m_pc and m_fault.
bool CMachine::Step(uint32_t *wait) {
  CScriptContext *c = m_c;
  const std::vector<uint8_t> &code = c->m_code->m_code;
  uint32_t pc = (uint32_t)c->m_pc;
  uint8_t op = code[pc];
  if (op >= SND_OP_COUNT) {
    Fault(u"unknown operation", op);
    return false;
  }
  uint32_t bytes = OperationBytes(op);
  // Compared with the bytes that remain, so the sum cannot overflow: a push needs 5 and faults
  // with 3 left.
  if (bytes > code.size() - pc) {
    Fault(u"operation past the end", op);
    return false;
  }
  const uint8_t *operand = code.data() + pc + 1;
  // Jumps replace this with an absolute offset from the start of the code, in 16 bits. Run checks
  // the target before the next step.
  uint32_t next = pc + bytes;
  SndPlayInfo &info = c->m_info;

  switch (op) {
    case SND_OP_LOAD_LOCAL: Push(Local(operand[0])); break;
    case SND_OP_STORE_LOCAL: {
      int32_t &local = Local(operand[0]);
      // Copies the top without popping it; a script that no longer needs the value pops it itself.
      local = c->m_depth ? c->m_stack[c->m_depth - 1] : (Fault(u"stack empty", 0), c->m_stack[0]);
      break;
    }
    case SND_OP_PUSH: Push((int32_t)ByteGetLe32(operand)); break;
    case SND_OP_POP: Pop(); break;
    case SND_OP_ADD:
    case SND_OP_SUB:
    case SND_OP_LESS:
    case SND_OP_EQUAL:
    case SND_OP_NOT_EQUAL: {
      // The right operand is on top: push 7, push 2, subtract gives 5.
      int32_t b = Pop();
      int32_t a = Pop();
      int32_t r;
      switch (op) {
        // Added as unsigned numbers, so that an overflow wraps instead of being undefined.
        case SND_OP_ADD: r = (int32_t)((uint32_t)a + (uint32_t)b); break;
        case SND_OP_SUB: r = (int32_t)((uint32_t)a - (uint32_t)b); break;
        case SND_OP_LESS: r = a < b; break;
        case SND_OP_EQUAL: r = a == b; break;
        default: r = a != b; break;
      }
      Push(r);
      break;
    }
    case SND_OP_JUMP_ZERO:
      if (Pop() == 0)
        next = ByteGetLe16(operand);
      break;
    case SND_OP_JUMP_NOT_ZERO:
      if (Pop() != 0)
        next = ByteGetLe16(operand);
      break;
    case SND_OP_JUMP: next = ByteGetLe16(operand); break;
    case SND_OP_END: c->m_pc = -1; return false;
    case SND_OP_WAIT: {
      // Moved on before the wait, so that the next run resumes behind this operation.
      c->m_pc = (int32_t)next;
      *wait = (uint32_t)InRange(Pop(), (int32_t)MIN_WAIT_MS, (int32_t)MAX_WAIT_MS, u"wait");
      return !m_fault;
    }
    case SND_OP_RANDOM: {
      // The bounds may come in either order, since they are sorted below.
      int32_t a = Pop();
      int32_t b = Pop();
      Push((int32_t)RandomIn(std::min(a, b), std::max(a, b)));
      break;
    }
    case SND_OP_PLAY: Play(Pop()); break;
    case SND_OP_PAN:
      info.pan = (float)InRange(Pop(), -100, 100, u"pan") / 100.0f;
      info.flags |= SND_FLAG_2D_PAN;
      break;
    case SND_OP_VOLUME:
      info.volumeOffset = SndVolumeToMillibels((float)InRange(Pop(), 0, 100, u"volume") / 100.0f);
      info.flags |= SND_FLAG_KEEP_VOLUME_OFFSET;
      break;
    case SND_OP_PITCH:
      info.pitch = (float)InRange(Pop(), 20, 200, u"pitch") / 100.0f;
      info.flags |= SND_FLAG_PITCH;
      break;
    case SND_OP_3D_MODE: {
      int32_t m = Pop();
      // A pan set earlier for this sound keeps it in 2-D. Other mode numbers are ignored without a
      // fault.
      if ((m == 1 || m == 2) && !(info.flags & SND_FLAG_2D_PAN))
        info.flags |= MODE_FLAGS[m];
      break;
    }
    case SND_OP_CHECK_0_4: InRange(Pop(), 0, 4, u"value"); break;
    case SND_OP_DURATION: {
      // A duration of 0 loops the sound, unless the initial flags carry SND_FLAG_NO_HANDLE_MADE;
      // any other value makes it timed.
      int32_t d = Pop();
      info.duration = (uint32_t)d;
      if (d)
        info.flags |= SND_FLAG_TIMED;
      else if (!(c->m_initialFlags & SND_FLAG_NO_HANDLE_MADE))
        info.flags |= SND_FLAG_LOOPING;
      break;
    }
    case SND_OP_VOLUME_KEY: {
      SndEnvelopeKey key;
      // The value is on top and its time beneath, so a script pushes the time first. Keys are kept
      // in the order the script gives them.
      key.value.i = InRange(Pop(), -10000, 0, u"volume key");
      key.time = (uint32_t)Pop();
      AppendKey(&info.volumeEnvelope, key);
      info.flags |= SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_KEEP_VOLUME_OFFSET;
      break;
    }
    case SND_OP_PAN_KEY: {
      SndEnvelopeKey key;
      key.value.f = (float)InRange(Pop(), -100, 100, u"pan key") / 100.0f;
      key.time = (uint32_t)Pop();
      AppendKey(&info.panEnvelope, key);
      info.flags |= SND_FLAG_PAN_ENVELOPE | SND_FLAG_2D_PAN;
      break;
    }
    case SND_OP_PITCH_KEY: {
      SndEnvelopeKey key;
      key.value.f = (float)InRange(Pop(), 20, 200, u"pitch key") / 100.0f;
      key.time = (uint32_t)Pop();
      AppendKey(&info.pitchEnvelope, key);
      info.flags |= SND_FLAG_PITCH_ENVELOPE | SND_FLAG_PITCH;
      break;
    }
    case SND_OP_VOLUME_MB:
      info.volumeOffset = InRange(Pop(), -10000, 0, u"volume");
      info.flags |= SND_FLAG_KEEP_VOLUME_OFFSET;
      break;
    case SND_OP_CATEGORY: {
      info.category = (uint32_t)Pop();
      // Masked, so that a category can change the type bits and no other flag.
      uint32_t type = (uint32_t)SndGetCategory(info.category)->GetSoundType() & TYPE_BITS;
      info.flags = (info.flags & ~TYPE_BITS) | SND_FLAG_CATEGORY | type;
      break;
    }
    case SND_OP_MUSIC_MODE: Push(SndGetMusicMode()); break;
    case SND_OP_MUSIC_START: {
      // The index is on top, so a script pushes p3 first and the index last. All four are popped
      // before the name is looked up, which keeps the stack balanced either way.
      int32_t index = Pop();
      int32_t p1 = Pop();
      int32_t p2 = Pop();
      int32_t p3 = Pop();
      if (const char16_t *name = Name(index))
        StartMusic(name, p1, p2, p3);
      break;
    }
    case SND_OP_WAIT_CHILDREN:
      // Leaves the counter where it is, so this operation runs again after each wait. SndScriptRun
      // lets ended sounds go before that, and once none is left the script moves on.
      if (!c->m_children.empty() || c->m_music) {
        *wait = WAIT_CHILDREN_MS;
        return true;
      }
      break;
    case SND_OP_ENVIRONMENT: {
      // The index selects an entry of the environment table: anything else
      // is bad data and leaves the environment as it was.
      int32_t index = Pop();
      if (index < 0 || (uint32_t)index >= SndEnvironmentCount()) {
        Fault(u"environment index", index);
        break;
      }
      c->m_environment = index;
      c->m_environmentChanged = 1;
      break;
    }
    case SND_OP_MUSIC_EXISTS: Push(SndMusicExists(c->m_music) ? 1 : 0); break;
    case SND_OP_MUSIC_STOP_ALL: SndMusicStopAll(); break;
    case SND_OP_SET_MUSIC: SndSetMusic(Pop(), 0); break;
    // Pushes the flag's own bit, not 1, so scripts should test it against zero.
    case SND_OP_IMPORTANT: Push((int32_t)(info.flags & SND_FLAG_IMPORTANT)); break;
    case SND_OP_MUSIC_ID: Push(SndGetVariable(SND_VAR_MUSIC_ID)); break;
    case SND_OP_MUSIC_ID_BIT: {
      // Held to 0 to 31, because shifting by 32 or more is undefined: 33 tests bit 1. The result
      // is the bit's value, for example 8 for bit 3.
      uint32_t n = (uint32_t)Pop() & 31;
      Push((int32_t)((1u << n) & (uint32_t)SndGetVariable(SND_VAR_MUSIC_ID)));
      break;
    }
    case SND_OP_METER: info.flags |= SND_FLAG_METER; break;
    // The handler may stop or restart this very script or close its context, so nothing after the
    // call may assume an unchanged counter.
    case SND_OP_CALL_HANDLER: SndCallHandler((uint32_t)Pop()); break;
    // Negative times turn into huge unsigned ones and are cut to the limit: -1 fades over 3500 ms.
    case SND_OP_MUSIC_STOP: SndMusicStop(std::min((uint32_t)Pop(), MAX_MUSIC_FADE_MS)); break;
    case SND_OP_RANDOM_OTHER: {
      // Draws a number between two bounds that differs from x, the third value on the stack. If
      // the draw hits x, it steps on by a random amount and wraps past the upper bound: with 1 to
      // 5, x = 4 and a step of 3, 7 becomes 7 + 1 - 5 - 1 = 2. With equal bounds there is no other
      // number and x comes back.
      int64_t a = Pop();
      int64_t b = Pop();
      int64_t x = Pop();
      int64_t lo = std::min(a, b);
      int64_t hi = std::max(a, b);
      int64_t r = RandomIn(lo, hi);
      if (r == x) {
        r = x + RandomIn(1, std::max<int64_t>(hi - lo - 1, 1));
        if (r > hi)
          r = r + lo - hi - 1;
      }
      Push((int32_t)r);
      break;
    }
    case SND_OP_FADE_TYPE: {
      // The fade asserts its type and scale: the data must not reach it
      // with others.
      int32_t type = Pop();
      int32_t scale = Pop();
      uint32_t ms = (uint32_t)Pop();
      if (type < 0 || type >= (int32_t)SND_NUM_TYPES)
        Fault(u"sound type", type);
      else if (scale < 0 || scale > 100)
        Fault(u"fade scale", scale);
      else
        SndFadeTypeVolume((uint32_t)type, (float)scale / 100.0f, ms);
      break;
    }
    case SND_OP_FADE_ENVIRONMENT: {
      // Taken in a statement of its own: two pops among the arguments of one call could run in
      // either order.
      float level = (float)Pop() / 100.0f;
      SndFadeEnvironment(level, (uint32_t)Pop());
      break;
    }
    // A range of 10 in the script becomes 120.
    case SND_OP_RANGE: info.range = (float)Pop() * RANGE_SCALE; break;
    case SND_OP_SET_PARAM: {
      uint32_t key = (uint32_t)Pop();
      c->m_params[key] = Pop();
      break;
    }
    case SND_OP_GET_PARAM: {
      auto it = c->m_params.find((uint32_t)Pop());
      // A parameter nobody has set reads as 0.
      Push(it == c->m_params.end() ? 0 : it->second);
      break;
    }
    case SND_OP_SET_VARIABLE: {
      uint32_t variable = (uint32_t)Pop();
      SndSetVariable(variable, Pop());
      break;
    }
    case SND_OP_GET_VARIABLE: Push(SndGetVariable((uint32_t)Pop())); break;
  }
  // A handler may have stopped or restarted the script meanwhile.
  if (c->m_pc == (int32_t)pc)
    c->m_pc = (int32_t)next;
  return false;
}

// Steps until the script waits, ends, faults or uses up its operations. After each step the
// reference count is looked at before anything else, because a step can cost the context its
// owner.
uint32_t CMachine::Run() {
  CScriptContext *c = m_c;
  uint32_t wait = 0;
  for (uint32_t ops = 0; c->m_pc >= 0;) {
    if ((uint32_t)c->m_pc >= c->m_code->m_code.size()) {
      // Only a jump leads here: the code ends with an end operation.
      LogMsg(2, u"Sound script '%s': bad code offset (%d); the script ends",
             c->m_code->m_fileName, c->m_pc);
      c->m_pc = -1;
      break;
    }
    // Kept for the log line, since the step moves the counter.
    uint32_t at = (uint32_t)c->m_pc;
    bool waits = Step(&wait);
    // Only the run's own reference left: a handler ended the owner.
    if (c->m_refCount.Count() == 1) {
      c->m_pc = -1;
      return 0;
    }
    if (m_fault) {
      LogMsg(2, u"Sound script '%s': bad %s (%d) at offset %u; the script ends",
             c->m_code->m_fileName, m_fault, (int32_t)m_faultValue, at);
      c->m_pc = -1;
      break;
    }
    if (waits)
      return wait;
    // Stops a loop without a wait, such as a jump to itself, from holding up the calling thread
    // for good. The count starts afresh with each run, and a script that ended on its last
    // permitted operation is not reported.
    if (++ops >= SND_SCRIPT_MAX_OPS_PER_RUN && c->m_pc >= 0) {
      LogMsg(2, u"Sound script '%s' ran %u operations without waiting; the script ends",
             c->m_code->m_fileName, ops);
      c->m_pc = -1;
    }
  }
  return 0;
}

}  // namespace

// Copies both chunks, so the code object keeps nothing of the riff. Without a name chunk every
// play faults on its index; without a code chunk the script holds just the appended end and
// finishes at once.
HSndScriptCode SndScriptLoad(const char16_t *fileName, HRiff riff) {
  if (!riff)
    return nullptr;
  CScriptCode *code = new CScriptCode;
  StrCopy(code->m_fileName, fileName, MAX_PATH);
  uint32_t stream;
  if (!ExtractArchiveFileId(fileName, &stream))
    PathRemoveFileName(code->m_folder, fileName, MAX_PATH);

  uint32_t bytes = 0;
  if (const void *names = RiffChunkReadLock(riff, SND_SCRIPT_CHUNK_NAMES, &bytes)) {
    // An odd last byte is dropped: 7 bytes hold 3 characters.
    uint32_t chars = bytes / 2;
    // One more than the data holds, so that a last name without its zero is still ended.
    code->m_names.resize(chars + 1);
    // The chunk's data need not be aligned for wide characters.
    memcpy(code->m_names.data(), names, (size_t)chars * 2);
    code->m_names[chars] = 0;
    // A name starts at the front and after every zero: "ab", zero, "c" gives starts 0 and 3. Two
    // zeros in a row make an empty name, which takes an index too.
    for (uint32_t i = 0; i < chars; ++i)
      if (i == 0 || !code->m_names[i - 1])
        code->m_nameStarts.push_back(i);
    RiffChunkReadUnlock(riff, SND_SCRIPT_CHUNK_NAMES);
  }
  if (const void *ops = RiffChunkReadLock(riff, SND_SCRIPT_CHUNK_CODE, &bytes)) {
    const uint8_t *p = static_cast<const uint8_t *>(ops);
    code->m_code.assign(p, p + bytes);
    RiffChunkReadUnlock(riff, SND_SCRIPT_CHUNK_CODE);
  }
  // Running off the end of the code ends the script like an explicit end.
  code->m_code.push_back(SND_OP_END);
  return HandleCreate(code, "HSndScriptCode", CODE_KEY, nullptr, nullptr);
}

// Takes its own duplicate of the code handle, so the caller keeps and closes the one it passed.
// Nothing runs until SndScriptRun.
HSndScriptContext SndScriptCreate(HSndScriptCode codeHandle, const float position[3], float range,
                                  uint32_t ownerFlags) {
  CScriptCode *code = GetCode(codeHandle);
  ASSERT(code);
  CScriptContext *c = new CScriptContext;
  c->m_codeHandle = HandleDuplicate(codeHandle);
  c->m_code = code;
  c->m_info.flags = (ownerFlags & INHERITED_FLAGS) | 1;
  c->m_info.range = range;
  memcpy(c->m_info.pos, position, sizeof(c->m_info.pos));
  // Saved here, before any operation has added flags for a single sound.
  c->m_initialFlags = c->m_info.flags;
  return HandleCreate(c, "HSndScriptContext", CONTEXT_KEY, nullptr, nullptr);
}

// Returns the time in ms until the owner should call again, or 0 when the script is over and
// nothing it started still sounds. It also returns 0 for a handle that names no context.
uint32_t SndScriptRun(HSndScriptContext context) {
  CScriptContext *c = GetContext(context);
  if (!c)
    return 0;
  // Children that ended, and music whose stream is gone, are let go.
  for (size_t i = 0; i < c->m_children.size();) {
    if (SndIsPlaying(c->m_children[i])) {
      ++i;
      continue;
    }
    // The erase moves the next child to this index, so the index stays as it is.
    HandleClose(c->m_children[i]);
    c->m_children.erase(c->m_children.begin() + (ptrdiff_t)i);
  }
  if (c->m_music && !SndMusicExists(c->m_music)) {
    HandleClose(c->m_music);
    c->m_music = nullptr;
  }
  // A handler the script calls may stop every sound, closing this context:
  // the run holds its own reference.
  c->m_refCount.AddRef();
  uint32_t wait = CMachine(c).Run();
  // True when the handle was closed during the run and this was the last reference. The context is
  // deleted here and must not be touched afterwards.
  if (c->m_refCount.Release()) {
    delete c;
    return 0;
  }
  if (wait)
    return wait;
  // Ended: the owner keeps polling while anything it started sounds.
  return c->m_children.empty() && !c->m_music ? 0 : POLL_CHILDREN_MS;
}

// Ends the script but leaves the context in place until its handle is closed. It may be called
// from a handler inside a run: Step sees that the counter changed and does not move it on.
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs) {
  CScriptContext *c = GetContext(context);
  if (!c)
    return;
  c->m_pc = -1;
  c->CloseChildren(fadeMs, true);
}

// Moves the sounds that are playing and stores the position for later ones. The handle must name a
// live context, as there is no check.
void SndScriptSetPosition(HSndScriptContext context, const float position[3]) {
  CScriptContext *c = GetContext(context);
  memcpy(c->m_info.pos, position, sizeof(c->m_info.pos));
  for (HSound child : c->m_children)
    SndSetPosition(child, position);
}

void SndScriptSetVolume(HSndScriptContext context, float volume) {
  CScriptContext *c = GetContext(context);
  for (HSound child : c->m_children)
    SndSetVolume(child, volume);
  if (c->m_music)
    SndMusicSetVolume(c->m_music, volume);
}

int32_t SndScriptGetEnvironment(HSndScriptContext context) {
  return GetContext(context)->m_environment;
}

// Reports a change once: the flag is cleared on reading and stays so until the script sets an
// environment again.
bool SndScriptTakeEnvironmentChanged(HSndScriptContext context) {
  CScriptContext *c = GetContext(context);
  bool changed = c->m_environmentChanged != 0;
  c->m_environmentChanged = 0;
  return changed;
}

// The level of the first child that has one, in starting order, not the loudest; 0 when all are
// silent.
float SndScriptGetLevel(HSndScriptContext context) {
  for (HSound child : GetContext(context)->m_children)
    if (float level = SndGetLevel(child))
      return level;
  return 0.0f;
}

// The script reads the value with SND_OP_GET_PARAM; its own SND_OP_SET_PARAM can overwrite it
// under the same key.
void SndScriptSetParam(HSndScriptContext context, uint32_t key, int32_t value) {
  GetContext(context)->m_params[key] = value;
}

// Starts again at the first operation with an empty stack and zeroed locals. Parameters, the
// environment and the 3-D selector are kept.
void SndScriptRestart(HSndScriptContext context) {
  CScriptContext *c = GetContext(context);
  c->CloseChildren(0, false);
  c->m_pc = 0;
  c->m_depth = 0;
  memset(c->m_stack, 0, sizeof(c->m_stack));
  memset(c->m_locals, 0, sizeof(c->m_locals));
}

// The index must be below SND_SCRIPT_LOCALS; unlike the operations, this does not check it.
int32_t SndScriptGetLocal(HSndScriptContext context, uint32_t index) {
  return GetContext(context)->m_locals[index];
}

// Includes sounds that have ended since the last SndScriptRun, which is what removes them; music
// is not counted.
uint32_t SndScriptChildCount(HSndScriptContext context) {
  return (uint32_t)GetContext(context)->m_children.size();
}
