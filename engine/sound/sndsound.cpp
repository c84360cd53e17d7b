// Sound instances: the priority queue with stealing, category limits, the
// virtual voices of looping 3-D sounds, volume and envelopes, and the
// retirement of finished sounds.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "engine/sound/sndcache_internal.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndmusic_internal.h"
#include "engine/sound/sndsound_internal.h"
#include "engine/sound/sndthread_internal.h"
#include "engine/sound/sndcategory.h"

// The object behind an HSound. Its last release stops a looping sound; a
// one-shot plays on without it.
class CSoundHandle : public CRefObject {
public:
  // Paired with the instance's m_handle. Whichever side goes first clears both pointers, so
  // neither is left pointing at a deleted object.
  CSoundImp *m_sound = nullptr;
  ~CSoundHandle() override;
};

namespace {

// Flags SndPlay refuses from its caller. The 3-D mask below refuses a subset of these, so some
// flags are legal for SndPlay3d alone.
constexpr uint32_t NOT_ALLOWED_2D = 0xF0001F80;
constexpr uint32_t NOT_ALLOWED_3D = 0xF0000380;
constexpr uint32_t ENVELOPE_FLAGS =
    SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_PITCH_ENVELOPE | SND_FLAG_PAN_ENVELOPE;

// Heap whose head is the lowest priority: the larger key sits nearer it.
std::vector<CSoundImp *> s_queue;
// Started one-shots, oldest first, polled one live head per frame.
std::deque<CSoundImp *> s_check;
// Started looping 3-D sounds, sounding or virtual.
std::vector<CSoundImp *> s_cull;
// Instances with an envelope or metering. SndStepEnvelopes drops one when the last of those flags
// clears.
std::vector<CSoundImp *> s_envelopes;
// Ordered by when each instance last selected an environment, the latest at the back.
std::vector<CSoundImp *> s_zones;
// Scripted instances, run when due.
std::vector<CSoundImp *> s_scripts;
// Number of the current SndRunScripts pass. An instance stamped with it has had its turn in that
// pass.
uint32_t s_scriptPass;
uint32_t s_streams;

void Erase(std::vector<CSoundImp *> *list, CSoundImp *sound) {
  auto it = std::find(list->begin(), list->end(), sound);
  if (it != list->end())
    list->erase(it);
}

// Moves within the heap go through here, because m_queueIndex must match the slot for QueueRemove
// to find an instance without a search.
void QueueSwap(uint32_t a, uint32_t b) {
  std::swap(s_queue[a], s_queue[b]);
  s_queue[a]->m_queueIndex = (int32_t)a;
  s_queue[b]->m_queueIndex = (int32_t)b;
}

void QueueSiftUp(uint32_t i) {
  while (i) {
    uint32_t parent = (i - 1) / 2;
    // Equal keys stop the climb, so a newcomer stays below instances of its own priority already
    // on its path.
    if (s_queue[parent]->m_queueKey >= s_queue[i]->m_queueKey)
      break;
    QueueSwap(i, parent);
    i = parent;
  }
}

void QueueSiftDown(uint32_t i) {
  uint32_t count = (uint32_t)s_queue.size();
  for (;;) {
    uint32_t best = i;
    for (uint32_t child = 2 * i + 1; child <= 2 * i + 2 && child < count; ++child)
      if (s_queue[child]->m_queueKey > s_queue[best]->m_queueKey)
        best = child;
    if (best == i)
      break;
    QueueSwap(i, best);
    i = best;
  }
}

void QueuePush(CSoundImp *sound) {
  ASSERT(sound->m_queueIndex < 0);
  sound->m_queueIndex = (int32_t)s_queue.size();
  s_queue.push_back(sound);
  QueueSiftUp((uint32_t)sound->m_queueIndex);
}

// Does nothing for an instance that is not queued, so virtual and scripted instances can be passed
// in. The last element fills the hole, which keeps the array dense.
void QueueRemove(CSoundImp *sound) {
  if (sound->m_queueIndex < 0)
    return;
  uint32_t i = (uint32_t)sound->m_queueIndex;
  uint32_t last = (uint32_t)s_queue.size() - 1;
  if (i != last)
    QueueSwap(i, last);
  s_queue.pop_back();
  sound->m_queueIndex = -1;
  if (i < s_queue.size()) {
    // Taken before sifting, since QueueSiftUp may move it out of slot i. The filler comes from
    // another branch and may belong above or below the hole, so both directions are tried; at most
    // one of them moves it.
    CSoundImp *moved = s_queue[i];
    QueueSiftUp(i);
    QueueSiftDown((uint32_t)moved->m_queueIndex);
  }
}

// Higher is more important. Looping outranks everything, then types 4, 3 and 2; the important flag
// lifts a type 0 or 1 sound to 2, just under type 2, and has no effect on the higher types.
uint32_t Priority(uint32_t flags) {
  if (flags & SND_FLAG_LOOPING)
    return 6;
  switch (flags & SND_FLAG_TYPE_MASK) {
    case 4: return 5;
    case 3: return 4;
    case 2: return 3;
  }
  if (flags & SND_FLAG_IMPORTANT)
    return 2;
  return (flags & SND_FLAG_TYPE_MASK) == 1 ? 1 : 0;
}

// Reverses the order for the heap: priority 0 becomes 0xFFFFFFFF and priority 6 becomes
// 0xFFFFFFF9, so the least important sound has the largest key and rises to the head.
uint32_t PriorityKey(uint32_t priority) { return (uint32_t)-(int32_t)(priority + 1); }

void CopyEnvelope(SndEnvelope *dst, const SndEnvelope &src) {
  // The destination is sized first because the keys are then assigned by index. The elapsed time
  // and key index come along too, so the copy continues from the same point.
  dst->m_keys.SetCount(src.m_keys.Count());
  for (uint32_t i = 0; i < src.m_keys.Count(); ++i)
    dst->m_keys[i] = src.m_keys[i];
  dst->m_elapsed = src.m_elapsed;
  dst->m_keyIndex = src.m_keyIndex;
}

void CopyPlayInfo(SndPlayInfo *dst, const SndPlayInfo &src) {
  dst->flags = src.flags;
  dst->volumeOffset = src.volumeOffset;
  dst->volume = src.volume;
  dst->effectiveVolume = src.effectiveVolume;
  dst->pan = src.pan;
  dst->pitch = src.pitch;
  dst->range = src.range;
  dst->duration = src.duration;
  memcpy(dst->pos, src.pos, sizeof(dst->pos));
  dst->category = src.category;
  CopyEnvelope(&dst->volumeEnvelope, src.volumeEnvelope);
  CopyEnvelope(&dst->pitchEnvelope, src.pitchEnvelope);
  CopyEnvelope(&dst->panEnvelope, src.panEnvelope);
}

float DistanceSq(const float a[3], const float b[3]) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float d = a[i] - b[i];
    sum += d * d;
  }
  return sum;
}

// Sounds that are not 3-D always pass. For the others m_distanceSq must be fresh; Start and
// SndCull both set it just before calling.
bool IsAudible(CSoundImp *sound) {
  if (!sound->Is3d())
    return true;
  float limit = SndGetCullDistanceSq();
  // The range scales the cull distance, and since the limit is squared the range is squared too: a
  // range of 2 doubles the distance and multiplies the limit by 4. A range of 0 leaves the limit
  // unscaled.
  if ((sound->m_info.flags & SND_FLAG_RANGE) && sound->m_info.range != 0.0f)
    limit *= sound->m_info.range * sound->m_info.range;
  return sound->m_distanceSq < limit;
}

void SendReverb(CSoundImp *sound) {
  SndComputeSoundReverb(sound);
  SndGetDevice()->SetSoundReverb(sound->m_buffer, &sound->m_reverb);
}

// The instance stays in s_cull but leaves the priority queue, so while virtual it does not count
// toward SND_MAX_QUEUED and cannot be picked as a victim by Start.
void MakeVirtual(CSoundImp *sound) {
  sound->m_virtual = 1;
  QueueRemove(sound);
  if (sound->m_buffer && !(sound->m_info.flags & SND_FLAG_STREAMING)) {
    SndGetDevice()->ReleaseSound(sound->m_buffer);
    sound->m_buffer = nullptr;
  }
}

void Revive(CSoundImp *sound) {
  sound->m_virtual = 0;
  QueuePush(sound);
  if (sound->m_buffer)
    return;
  sound->m_buffer = SndCacheDuplicate(sound->m_entry);
  if (!sound->m_buffer)
    return;
  // The bulk volume updates walk s_queue and so miss a virtual sound. The volume is worked out
  // again here, before the device receives m_info.
  sound->m_info.effectiveVolume = sound->ComputeEffectiveVolume();
  SendReverb(sound);
  SndSetListenerDue();
  SndGetDevice()->PlaySound(&sound->m_info, &sound->m_entry->format, sound->m_buffer);
}

CSoundHandle *GetHandle(HSound sound) {
  return static_cast<CSoundHandle *>(HandleGetObject(sound, SND_HSOUND_KEY));
}

}  // namespace

HSound SndCreate(const char16_t *fileName, SndPlayInfo *info) {
  ASSERT(fileName);
  CSoundHandle *handle = nullptr;
  HSound result = nullptr;
  if (info->flags & SND_FLAG_NO_HANDLE) {
    ASSERT_MSG((info->flags & SND_FLAG_LOOPING) == 0, "(info.flags & SND_FLAG_LOOPING) == 0");
    // Written into the caller's info, as are the flag changes below; SndCacheCreateInstance then
    // receives the adjusted flags.
    info->flags |= SND_FLAG_NO_HANDLE_MADE;
  } else {
    handle = new CSoundHandle;
    result = HandleCreate(handle, "HSound", SND_HSOUND_KEY, nullptr, nullptr);
  }
  // With sound off the caller still gets its handle, but m_sound stays null, so calls such as
  // SndSetVolume find no instance and do nothing.
  if (SndIsOff())
    return result;
  if (info->range == 0.0f)
    info->flags &= ~SND_FLAG_RANGE;
  // When both are asked for, 2-D panning wins over 3-D placement.
  if ((info->flags & SND_FLAG_2D_PAN) && (info->flags & SND_FLAG_3D))
    info->flags &= ~SND_FLAG_3D;
  SndCacheCreateInstance(fileName, handle, info);
  return result;
}

CSoundHandle::~CSoundHandle() {
  CSoundImp *sound = m_sound;
  if (!sound)
    return;
  // Unlinked before the destroy below, so SndDestroyInstance finds no handle and does not write
  // into this object while it is being destroyed. A scripted instance ends here just as a looping
  // one does.
  sound->m_handle = nullptr;
  m_sound = nullptr;
  if ((sound->m_info.flags & SND_FLAG_LOOPING) || sound->m_context)
    SndDestroyInstance(sound);
}

// ---------------------------------------------------------------------------
// The instance

int32_t CSoundImp::ComputeEffectiveVolume() const {
  if (!SndIsWindowAudible())
    return -10000;
  int32_t mb = SndGetTypeMillibels(Type()) + m_info.volume + m_info.volumeOffset;
  if ((m_info.flags & SND_FLAG_CATEGORY) && m_category)
    mb += m_category->GetVolume();
  return std::clamp(mb, -10000, 0);
}

void CSoundImp::UpdateVolume() {
  int32_t mb = ComputeEffectiveVolume();
  // The stored value doubles as the last one sent, so an unchanged volume costs no device call. It
  // is stored even without a buffer.
  if (mb == m_info.effectiveVolume)
    return;
  m_info.effectiveVolume = mb;
  if (m_buffer)
    SndGetDevice()->SetVolume(m_buffer, mb);
}

void CSoundImp::ChangeVolume(float volume) {
  m_info.volume = SndVolumeToMillibels(volume);
  UpdateVolume();
  // The script gets the volume as the caller gave it, not the converted millibels.
  if (m_context)
    SndScriptSetVolume(m_context, volume);
}

void CSoundImp::MoveTo(const float position[3]) {
  if (!(m_info.flags & SND_FLAG_MOVING))
    return;
  // Measured from the last accepted position, not the last requested one. Small steps that are
  // each ignored still add up, and the move is taken once their total displacement reaches the
  // threshold.
  if (DistanceSq(position, m_info.pos) < SndGetPreset()->moveThresholdSq)
    return;
  memcpy(m_info.pos, position, sizeof(m_info.pos));
  SndSetListenerDue();
  if (m_buffer)
    SndGetDevice()->SetSoundPosition(m_buffer, position[0], position[1], position[2]);
  if (m_context)
    SndScriptSetPosition(m_context, position);
}

bool CSoundImp::IsPlaying() {
  // A virtual sound and a script have no buffer of their own to ask about, yet count as playing
  // until something ends them.
  if (m_virtual || m_context)
    return true;
  return m_buffer && SndGetDevice()->IsPlaying(m_buffer);
}

// Returns false when the sound is refused, leaving the instance itself for the caller to deal
// with. It must already be in the priority queue, and a streaming one must already have its
// buffer.
bool CSoundImp::Start() {
  ASSERT(m_category);
  uint32_t now = SndNow();
  m_startTime = m_lastEnvelopeStep = m_lastMeterStep = now;

  // A sound with several channels loses its 3-D flags and is treated as 2-D from here on. This
  // comes first because the culling below depends on Is3d.
  if (Is3d() && m_entry->format.channels > 1)
    m_info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVING);

  if (Is3d()) {
    m_distanceSq = DistanceSq(m_info.pos, SndGetListenerPosition());
    // Looping 3-D sounds start virtual and succeed at once, without a buffer or a category slot.
    // SndCull later decides which of them sound and applies the category limit itself.
    if (m_info.flags & SND_FLAG_LOOPING) {
      s_cull.push_back(this);
      MakeVirtual(this);
      return true;
    }
    // A one-shot out of earshot is refused rather than made virtual. A stream is exempt from this
    // test.
    if (!(m_info.flags & SND_FLAG_STREAMING) && !IsAudible(this))
      return false;
  }

  // The queue already holds this instance: compare with the others.
  if (s_queue.size() > SND_MAX_QUEUED) {
    CSoundImp *head = s_queue[0];
    // Stealing needs a strictly higher priority: a looping sound (6) displaces a plain type 1 (1),
    // but one type 1 cannot displace another. If this instance is itself the head, the priorities
    // are equal and it is refused, so it never destroys itself.
    if (Priority(m_info.flags) <= Priority(head->m_info.flags))
      return false;
    SndDestroyInstance(head);
  }
  // Checked after the steal, so a victim of the same category has already given its slot back.
  if (m_category->GetNumPlaying() >= m_category->GetLimit())
    return false;

  if (!(m_info.flags & SND_FLAG_STREAMING)) {
    ASSERT_MSG(!m_buffer, "!m_buffer");
    m_buffer = SndCacheDuplicate(m_entry);
  }
  if (!m_buffer)
    return false;

  // Set once nothing can refuse the sound any more. SndDestroyInstance returns the category slot
  // by this flag, so a refused instance does not lower a count it never raised.
  m_info.flags |= SND_FLAG_COUNTED;
  m_category->AddPlaying();
  // A looping sound does not finish by itself, so it is not polled for retirement.
  if (!(m_info.flags & SND_FLAG_LOOPING))
    s_check.push_back(this);
  m_info.effectiveVolume = ComputeEffectiveVolume();
  if (Is3d()) {
    SendReverb(this);
    SndSetListenerDue();
  }
  SndGetDevice()->PlaySound(&m_info, &m_entry->format, m_buffer);
  return true;
}

int32_t CSoundImp::StartStream() {
  // The first call creates the decode task and returns 0. Later calls poll that task, so the
  // caller repeats the call until the result is not 0.
  if (!m_decode) {
    ASSERT_MSG(!(m_info.flags & SND_FLAG_STREAMING), "!(m_info.flags & SND_FLAG_STREAMING)");
    m_decode = SndCacheNewStreamTask(m_entry);
    if (!m_decode)
      return -1;
    m_info.flags |= SND_FLAG_STREAMING;
    return 0;
  }
  DeviceSound *buffer = nullptr;
  uint32_t bytes = 0;
  SndWaveFormat format;
  if (!SndDecodePoll(&m_decode, &buffer, &bytes, &format))
    return 0;
  // The poll has completed but produced no buffer: the stream failed.
  if (!buffer)
    return -1;
  m_entry->format = format;
  m_buffer = buffer;
  // Recorded and accounted before Start, so that if Start refuses the sound, destroying the
  // instance still gives the bytes back.
  m_streamBytes = bytes;
  SndCacheAccountStreamBuffer(m_entry, bytes);
  ++s_streams;
  return Start() ? 1 : -1;
}

void CSoundImp::StartScript(HSndScriptCode code) {
  ASSERT_MSG(!m_buffer, "!m_buffer");
  ASSERT_MSG(!m_context, "!m_context");
  m_context = SndScriptCreate(code, m_info.pos, m_info.range, m_info.flags);
  // A script produces no sound through this instance, so it gives up its queue place. This also
  // keeps it out of the loops that walk s_queue, including the one in SndResetForReinit.
  QueueRemove(this);
  m_scriptDue = SndNow();
  // Joining during a pass of SndRunScripts, it runs from the next one: a
  // script that plays itself cannot keep one frame busy.
  m_scriptPass = s_scriptPass;
  s_scripts.push_back(this);
}

CSoundImp *SndCreateInstance(CSndCacheImp *entry, CSoundHandle *handle, const SndPlayInfo *info,
                             uint32_t flags) {
  CSoundImp *sound = new CSoundImp;
  sound->m_entry = entry;
  CopyPlayInfo(&sound->m_info, *info);
  // The separate flags argument replaces the flags copied from info.
  sound->m_info.flags = flags;
  SndDefaultSoundReverb(&sound->m_reverb);
  if (handle) {
    handle->m_sound = sound;
    sound->m_handle = handle;
  }
  entry->instances.push_back(sound);

  SndPlayInfo &pi = sound->m_info;
  if (!(pi.flags & SND_FLAG_CATEGORY)) {
    pi.category = SndGetDefaultCategoryCode();
    pi.flags |= SND_FLAG_CATEGORY;
  }
  if (!(pi.flags & SND_FLAG_KEEP_VOLUME_OFFSET))
    pi.volumeOffset = 0;
  if (pi.flags & (SND_FLAG_METER | ENVELOPE_FLAGS)) {
    s_envelopes.push_back(sound);
    bool done;
    // Stepping by 0 ms yields each envelope's value at its starting point, so the sound begins
    // there instead of jumping on the first update. The done result is ignored; SndStepEnvelopes
    // clears the flags of finished envelopes.
    if (pi.flags & SND_FLAG_VOLUME_ENVELOPE)
      pi.volumeOffset = SndEnvelopeStepInt(&pi.volumeEnvelope, 0, &done);
    if (pi.flags & SND_FLAG_PITCH_ENVELOPE)
      pi.pitch = SndEnvelopeStepFloat(&pi.pitchEnvelope, 0, &done);
    if (pi.flags & SND_FLAG_PAN_ENVELOPE)
      pi.pan = SndEnvelopeStepFloat(&pi.panEnvelope, 0, &done);
  }
  sound->m_category = SndGetCategory(pi.category);
  // A sound without a type takes its category's. This must come before the volume and the queue
  // key, since both depend on the type.
  if (!sound->Type())
    pi.flags |= (uint32_t)sound->m_category->GetSoundType() & SND_FLAG_TYPE_MASK;
  pi.effectiveVolume = sound->ComputeEffectiveVolume();
  // The key must be set before the push, which sorts by it.
  sound->m_queueKey = PriorityKey(Priority(pi.flags));
  QueuePush(sound);
  return sound;
}

// Removes the instance from the lists and counts that refer to it, then deletes it. Other
// instances may end during the call, so callers must not keep list iterators or instance pointers
// across it without checking them again.
void SndDestroyInstance(CSoundImp *sound) {
  // Unlinking first means a handle released later finds no sound and does not destroy it a second
  // time.
  if (sound->m_handle) {
    sound->m_handle->m_sound = nullptr;
    sound->m_handle = nullptr;
  }
  // Closing the context closes its children, which may end other
  // instances; this one leaves the script queue first.
  Erase(&s_scripts, sound);
  HSndScriptContext context = sound->m_context;
  sound->m_context = nullptr;
  HandleCloseSafe(context);
  if (sound->m_streamBytes) {
    SndCacheReleaseStreamBytes(sound->m_entry, sound->m_streamBytes);
    --s_streams;
  }
  SndCacheRemoveInstance(sound->m_entry, sound);
  HandleCloseSafe(sound->m_decode);
  if (sound->m_buffer)
    SndGetDevice()->ReleaseSound(sound->m_buffer);
  if (sound->m_info.flags & SND_FLAG_COUNTED) {
    ASSERT_MSG(sound->m_category->GetNumPlaying(), "m_category->GetNumPlaying()");
    sound->m_category->RemovePlaying();
  }
  QueueRemove(sound);
  auto it = std::find(s_check.begin(), s_check.end(), sound);
  if (it != s_check.end())
    s_check.erase(it);
  Erase(&s_cull, sound);
  Erase(&s_envelopes, sound);
  Erase(&s_zones, sound);
  delete sound;
}

// ---------------------------------------------------------------------------
// Per frame

void SndRetireFinished() {
  uint32_t now = SndNow();
  while (!s_check.empty()) {
    CSoundImp *head = s_check.front();
    // The unsigned subtraction survives the clock wrapping: a start at 0xFFFFFFF0 and a now of
    // 0x10 give 32 ms.
    bool alive = (head->m_info.flags & SND_FLAG_TIMED) ? now - head->m_startTime < head->m_info.duration
                                                       : head->IsPlaying();
    if (!alive) {
      SndDestroyInstance(head);
      continue;
    }
    s_check.pop_front();
    s_check.push_back(head);
    break;
  }
}

// Runs the due scripts earliest first, each at most once per pass, so a script that is due again
// at once still waits for the next call.
void SndRunScripts() {
  uint32_t now = SndNow();
  uint32_t pass = ++s_scriptPass;
  for (;;) {
    // Runs may start or end other scripted instances: look afresh each time.
    CSoundImp *next = nullptr;
    for (CSoundImp *sound : s_scripts) {
      // The signed difference orders times across a clock wrap: with now at 0xFFFFFFFB, a due time
      // of 5 lies 10 ms ahead and is skipped.
      if (sound->m_scriptPass == pass || (int32_t)(sound->m_scriptDue - now) > 0)
        continue;
      if (!next || (int32_t)(sound->m_scriptDue - next->m_scriptDue) < 0)
        next = sound;
    }
    if (!next)
      break;
    next->m_scriptPass = pass;
    HSndScriptContext context = next->m_context;
    uint32_t delay = SndScriptRun(context);
    // A handler the script called may have ended the instance.
    if (std::find(s_scripts.begin(), s_scripts.end(), next) == s_scripts.end() ||
        next->m_context != context)
      continue;
    if (SndScriptTakeEnvironmentChanged(context))
      SndSetEnvironmentZone(next, SndScriptGetEnvironment(context));
    // A delay of 0 means the script has finished.
    if (!delay) {
      SndDestroyInstance(next);
      continue;
    }
    next->m_scriptDue = now + delay;
  }
}

// Inaudible sounds become virtual. Of the rest, each category keeps its nearest ones up to its
// limit: with a limit of 2 and squared distances 9, 1 and 4, those at 1 and 4 sound and the one at
// 9 goes virtual.
void SndCull() {
  const float *listener = SndGetListenerPosition();
  std::vector<CSoundImp *> audible;
  audible.reserve(s_cull.size());
  for (CSoundImp *sound : s_cull) {
    sound->m_distanceSq = DistanceSq(sound->m_info.pos, listener);
    if (IsAudible(sound))
      audible.push_back(sound);
    else if (!sound->m_virtual)
      MakeVirtual(sound);
  }
  // Sorting by category first makes each category one contiguous run, which the loop below relies
  // on to count n from 0 for each.
  std::sort(audible.begin(), audible.end(), [](const CSoundImp *a, const CSoundImp *b) {
    if (a->m_info.category != b->m_info.category)
      return a->m_info.category < b->m_info.category;
    return a->m_distanceSq < b->m_distanceSq;
  });
  size_t i = 0;
  while (i < audible.size()) {
    uint32_t code = audible[i]->m_info.category;
    int32_t limit = audible[i]->m_category->GetLimit();
    for (int32_t n = 0; i < audible.size() && audible[i]->m_info.category == code; ++i, ++n) {
      CSoundImp *sound = audible[i];
      if (n < limit) {
        if (sound->m_virtual)
          Revive(sound);
      } else if (!sound->m_virtual) {
        MakeVirtual(sound);
      }
    }
  }
}

void SndStepEnvelopes() {
  uint32_t now = SndNow();
  uint32_t interval = SndGetPreset()->updateIntervalMs;
  ISndDevice *device = SndGetDevice();
  for (size_t i = 0; i < s_envelopes.size();) {
    CSoundImp *sound = s_envelopes[i];
    SndPlayInfo &pi = sound->m_info;
    // Steps are at least the preset interval apart but use the real elapsed time, so none is lost:
    // with an interval of 50 and a last step at 100, nothing happens at 130, and at 160 the step
    // is 60. Time spent virtual without a buffer is made up in one step after revival.
    if (sound->m_buffer && now - sound->m_lastEnvelopeStep >= interval) {
      uint32_t step = now - sound->m_lastEnvelopeStep;
      sound->m_lastEnvelopeStep = now;
      bool done;
      if (pi.flags & SND_FLAG_VOLUME_ENVELOPE) {
        pi.volumeOffset = SndEnvelopeStepInt(&pi.volumeEnvelope, step, &done);
        sound->UpdateVolume();
        // The final value has been applied by now and remains in volumeOffset; clearing the flag
        // just ends the stepping.
        if (done)
          pi.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
      }
      if (pi.flags & SND_FLAG_PITCH_ENVELOPE) {
        float pitch = SndEnvelopeStepFloat(&pi.pitchEnvelope, step, &done);
        if (pitch != pi.pitch) {
          pi.pitch = pitch;
          // Pitch is a factor on the sample rate: 1.5 at 22050 gives 33075.
          device->SetFrequency(sound->m_buffer,
                               (uint32_t)(pitch * (float)sound->m_entry->format.samplesPerSec));
        }
        if (done)
          pi.flags &= ~SND_FLAG_PITCH_ENVELOPE;
      }
      if (pi.flags & SND_FLAG_PAN_ENVELOPE) {
        float pan = SndEnvelopeStepFloat(&pi.panEnvelope, step, &done);
        if (pan != pi.pan) {
          pi.pan = pan;
          device->SetPan(sound->m_buffer, pan);
        }
        if (done)
          pi.flags &= ~SND_FLAG_PAN_ENVELOPE;
      }
    }
    if ((pi.flags & SND_FLAG_METER) && sound->IsPlaying()) {
      // Two calls within the same millisecond would give 0, so at least 1 ms is reported.
      SndCacheMeterStep(sound->m_entry, std::max(now - sound->m_lastMeterStep, 1u));
      sound->m_lastMeterStep = now;
    }
    if (!(pi.flags & (SND_FLAG_METER | ENVELOPE_FLAGS))) {
      // The erase moves the next instance into slot i, so i must not advance.
      s_envelopes.erase(s_envelopes.begin() + (ptrdiff_t)i);
      continue;
    }
    ++i;
  }
}

// Virtual sounds are not in the queue; Revive sends their reverb when they return.
void SndUpdateReverb() {
  for (CSoundImp *sound : s_queue)
    if (sound->m_buffer)
      SendReverb(sound);
}

// ---------------------------------------------------------------------------
// Bulk

void SndRecomputeVolumes() {
  for (CSoundImp *sound : s_queue)
    sound->UpdateVolume();
}

void SndOnTypeVolume(uint32_t type) {
  for (CSoundImp *sound : s_queue)
    if (sound->Type() == type)
      sound->UpdateVolume();
}

// Starts the fades but destroys nothing. It has to run while the instances still hold their
// buffers, which is why SndStopAll calls it before SndDestroyAll.
void SndFadeOutAll(uint32_t fadeMs) {
  // Without a fade the release silences the buffer at once, as SndStop's.
  if (!fadeMs)
    return;
  for (CSoundImp *sound : s_queue)
    if (!sound->m_virtual && sound->m_buffer)
      SndDecodeFadeOut(sound->m_buffer, sound->m_info.effectiveVolume, fadeMs);
}

void SndDestroyAll() {
  // One destroy may end several instances, so these loops look at the container afresh each time
  // instead of iterating over it.
  while (!s_scripts.empty())
    SndDestroyInstance(s_scripts.back());
  while (!s_queue.empty())
    SndDestroyInstance(s_queue[0]);
  while (!s_cull.empty())
    SndDestroyInstance(s_cull.back());
  // Anything left sits on no queue (a zone or envelope that lost its place).
  while (!s_envelopes.empty())
    SndDestroyInstance(s_envelopes.back());
  while (!s_zones.empty())
    SndDestroyInstance(s_zones.back());
  // Holds because a sound enters s_check while queued and does not loop, and MakeVirtual takes
  // just looping sounds off the queue; emptying the queue therefore empties s_check too.
  ASSERT(s_check.empty());
}

void SndResetForReinit() {
  // Scripts start again from their beginning; every other sound ends.
  for (CSoundImp *sound : std::vector<CSoundImp *>(s_scripts)) {
    SndScriptRestart(sound->m_context);
    sound->m_scriptDue = SndNow();
  }
  // Scripted instances left this queue in StartScript, so they survive the loop.
  while (!s_queue.empty())
    SndDestroyInstance(s_queue[0]);
  while (!s_cull.empty())
    SndDestroyInstance(s_cull.back());
  // Works on copies because each destroy erases from the lists. The search in the live list comes
  // before m_context is read, so an instance already deleted through an earlier one is skipped
  // without being touched.
  for (auto *list : {&s_envelopes, &s_zones})
    for (CSoundImp *sound : std::vector<CSoundImp *>(*list))
      if (std::find(list->begin(), list->end(), sound) != list->end() && !sound->m_context)
        SndDestroyInstance(sound);
}

uint32_t SndQueuedCount() { return (uint32_t)s_queue.size(); }
uint32_t SndStreamCount() { return s_streams; }
uint32_t SndScriptCount() { return (uint32_t)s_scripts.size(); }

// Null both when the handle yields no object and when its sound has already ended.
CSoundImp *SndGetInstance(HSound sound) {
  CSoundHandle *handle = GetHandle(sound);
  return handle ? handle->m_sound : nullptr;
}

void SndSetEnvironmentZone(CSoundImp *sound, int32_t index) {
  // Erased and appended again, so an instance appears once and a repeated selection moves it to
  // the back.
  Erase(&s_zones, sound);
  sound->m_environment = index;
  s_zones.push_back(sound);
}

uint32_t SndGetEnvironmentZones(CSoundImp **zones, uint32_t maxZones) {
  uint32_t n = std::min((uint32_t)s_zones.size(), maxZones);
  for (uint32_t i = 0; i < n; ++i)
    zones[i] = s_zones[i];
  return n;
}

// ---------------------------------------------------------------------------
// Envelopes

namespace {

// Advances the envelope and returns its value, moving past as many keys as the step covers. Keys
// of 0 at 0 ms and -1000 at 1000 ms give -250 after 250 ms; from 1000 ms on the last value is
// returned with done set. A single key is done at once. The value function picks the union member
// that matches T.
template <class T>
T EnvelopeStep(SndEnvelope *envelope, uint32_t ms, bool *done, T (*value)(const SndEnvelopeKey &)) {
  ASSERT_MSG(envelope->m_keys.Count(), "m_keys.Count()");
  envelope->m_elapsed += ms;
  while (envelope->m_keyIndex + 1 < envelope->m_keys.Count()) {
    const SndEnvelopeKey &key = envelope->m_keys[envelope->m_keyIndex];
    const SndEnvelopeKey &next = envelope->m_keys[envelope->m_keyIndex + 1];
    if (envelope->m_elapsed < next.time) {
      *done = false;
      // Keys come from script data: before the first key's time, or between
      // keys out of order, the current key's value holds.
      uint32_t span = next.time - key.time;
      // If the keys are out of order, span has wrapped to a huge number, but t then stays 0 and
      // span goes unused.
      float t = 0.0f;
      if (envelope->m_elapsed >= key.time && next.time > key.time)
        t = (float)(envelope->m_elapsed - key.time) / (float)span;
      return (T)((float)value(key) + t * (float)(value(next) - value(key)));
    }
    ++envelope->m_keyIndex;
  }
  *done = true;
  return value(envelope->m_keys[envelope->m_keys.Count() - 1]);
}

int32_t IntValue(const SndEnvelopeKey &key) { return key.value.i; }
float FloatValue(const SndEnvelopeKey &key) { return key.value.f; }

}  // namespace

int32_t SndEnvelopeStepInt(SndEnvelope *envelope, uint32_t ms, bool *done) {
  return EnvelopeStep<int32_t>(envelope, ms, done, IntValue);
}

float SndEnvelopeStepFloat(SndEnvelope *envelope, uint32_t ms, bool *done) {
  return EnvelopeStep<float>(envelope, ms, done, FloatValue);
}

// ---------------------------------------------------------------------------
// The front door's play calls

HSound SndPlay(const char16_t *fileName, uint32_t flags) {
  ASSERT_MSG(!(flags & NOT_ALLOWED_2D), "! (flags & NOT_ALLOWED)");
  SndPlayInfo info;
  info.flags = flags;
  return SndCreate(fileName, &info);
}

HSound SndPlay3d(const char16_t *fileName, uint32_t flags, const float position[3], float range) {
  ASSERT_MSG(!(flags & NOT_ALLOWED_3D), "! (flags & NOT_ALLOWED)");
  SndPlayInfo info;
  // A range of 0 is allowed: SndCreate then drops the range flag and the unscaled cull distance
  // applies.
  info.flags = flags | SND_FLAG_3D | SND_FLAG_RANGE;
  info.range = range;
  memcpy(info.pos, position, sizeof(info.pos));
  return SndCreate(fileName, &info);
}

void SndStop(HSound sound, uint32_t fadeMs) {
  CSoundHandle *handle = GetHandle(sound);
  ASSERT(handle);
  CSoundImp *imp = handle->m_sound;
  if (!imp)
    return;
  // The script is told first, with the fade time, while its context is still open;
  // SndDestroyInstance closes it.
  if (imp->m_context)
    SndScriptStop(imp->m_context, fadeMs);
  // Stopping the script's children may have ended this instance too.
  if (handle->m_sound != imp)
    return;
  // The fade starts from the volume the device last received, and must be requested before the
  // destroy releases the buffer.
  if (fadeMs && imp->m_buffer)
    SndDecodeFadeOut(imp->m_buffer, imp->m_info.effectiveVolume, fadeMs);
  SndDestroyInstance(imp);
}

void SndStopAll(uint32_t fadeMs) {
  SndFadeOutAll(fadeMs);
  SndMusicStopAll();
  SndDestroyAll();
}

// Lets go of the sound without stopping it. With the link cut, the handle's destructor finds
// nothing to end, so even a looping sound plays on, and this handle can no longer control it.
void SndRelease(HSound sound) {
  CSoundHandle *handle = GetHandle(sound);
  ASSERT(handle);
  if (handle->m_sound) {
    handle->m_sound->m_handle = nullptr;
    handle->m_sound = nullptr;
  }
}

// True as long as the instance exists. That includes virtual sounds, streams still opening, and
// finished one-shots that SndRetireFinished has not reached yet.
bool SndIsPlaying(HSound sound) { return SndGetInstance(sound) != nullptr; }

void SndSetVolume(HSound sound, float volume) {
  ASSERT(volume >= SND_MIN_VOLUME);
  ASSERT(volume <= SND_MAX_VOLUME);
  if (CSoundImp *imp = SndGetInstance(sound))
    imp->ChangeVolume(volume);
}

bool SndSetPosition(HSound sound, const float position[3]) {
  CSoundImp *imp = SndGetInstance(sound);
  if (!imp)
    return false;
  // True is returned even if MoveTo ignores the position, because the sound is not a moving one or
  // the step is too small.
  imp->MoveTo(position);
  return true;
}

void SndSetParam(HSound sound, uint32_t key, int32_t value) {
  CSoundImp *imp = SndGetInstance(sound);
  if (imp && imp->m_context)
    SndScriptSetParam(imp->m_context, key, value);
}

float SndGetLevel(HSound sound) {
  CSoundImp *imp = SndGetInstance(sound);
  if (!imp)
    return 0.0f;
  // Without a script the level belongs to the cache entry, so instances of the same entry report
  // the same value.
  return imp->m_context ? SndScriptGetLevel(imp->m_context) : SndCacheGetLevel(imp->m_entry);
}
