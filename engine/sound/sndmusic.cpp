// Music streams: a list in creation order whose head is the current stream.
// Only the head steps; when it ends the newest waiting stream takes over and
// the ones between go unheard.
#include <algorithm>
#include <list>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/sound/snddecode_internal.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndmusic_internal.h"
#include "engine/sound/sndsound_internal.h"

namespace {

// HandleCreate and GetHandle must use the same key, since GetHandle casts the object it finds
// straight to CMusicHandle.
constexpr uint32_t MUSIC_KEY = HandleKey("amus");
// Applies when a stream is stopped by a newer one or by closing its handle, unless SndMusicStop
// has set another length.
constexpr uint32_t INITIAL_FADE_MS = 1000;
// The test in StepPlaying is strictly greater, so 50 ms is the shortest envelope step.
constexpr uint32_t ENVELOPE_INTERVAL_MS = 49;
constexpr uint8_t SCRIPT_CONTAINER_TYPE = 8;

struct MusicStream;

// The caller's end of a stream. Either side can go first, so each clears the other's pointer:
// Destroy nulls m_stream, and the destructor nulls the stream's handle. A null m_stream is normal
// and means there is nothing left to control.
class CMusicHandle : public CRefObject {
public:
  MusicStream *m_stream = nullptr;
  ~CMusicHandle() override;
};

// Owned by s_streams from creation until Destroy deletes it. The usual path is opening, loading,
// playing, stopping, done, but a stream stopped before it has a decode task goes straight to done.
struct MusicStream {
  CMusicHandle *handle = nullptr;
  HDecodeTask decode = nullptr;
  SndPlayInfo info;
  DeviceSound *buffer = nullptr;
  uint32_t state = SND_MUSIC_OPENING;
  // Stays null when the plugin supplies the music.
  HFile file = nullptr;
  uint32_t bufferBytes = 0;
  SndWaveFormat format = {};
  const void *data = nullptr;
  uint32_t dataBytes = 0;
  uint32_t lastEnvelopeStep = 0;
  uint32_t fade = INITIAL_FADE_MS;
  std::u16string name;
};

std::list<MusicStream *> s_streams;
// The setters below only store values here; the plugin is handed the address when a stream opens
// through it.
SndMusicParams s_params = {1, 0, 0, 0, 0, 0};

MusicStream *Current() { return s_streams.empty() ? nullptr : s_streams.front(); }

// Levels are in millibels, so gains add instead of multiplying: a type at -602 and a stream at
// -193 give -795. The sum is held between -10000 and 0, so offsets can never boost above full
// volume.
int32_t EffectiveVolume(const MusicStream *stream) {
  if (!SndIsWindowAudible())
    return -10000;
  int32_t mb = SndGetTypeMillibels(SND_TYPE_MUSIC) + stream->info.volume + stream->info.volumeOffset;
  if (ISndCategory *category = SndGetCategory(stream->info.category))
    mb += category->GetVolume();
  return std::clamp(mb, -10000, 0);
}

// Without a buffer only the stored value changes. Nothing is lost, because StepLoading computes
// the volume again just before playback.
void SendVolume(MusicStream *stream) {
  stream->info.effectiveVolume = EffectiveVolume(stream);
  if (stream->buffer)
    SndGetDevice()->SetVolume(stream->buffer, stream->info.effectiveVolume);
}

// Only marks the stream; the next SndMusicUpdate sees the done state and deletes it.
void OnDecodeDone(void *param) {
  MusicStream *stream = (MusicStream *)param;
  if (stream == Current() && stream->state == SND_MUSIC_STOPPING)
    stream->state = SND_MUSIC_DONE;
}

// Safe to call repeatedly: a stream already stopping or done is left alone, so its fade is not
// restarted.
void BeginStopping(MusicStream *stream) {
  if (stream->state == SND_MUSIC_STOPPING || stream->state == SND_MUSIC_DONE)
    return;
  if (stream->buffer) {
    // The fade must be handed to the decoder before this stream releases the buffer. Clearing the
    // pointer then keeps SendVolume and Destroy from touching it again.
    ISndDevice *device = SndGetDevice();
    if (device->IsPlaying(stream->buffer))
      SndDecodeFadeOut(stream->buffer, EffectiveVolume(stream), stream->fade);
    device->ReleaseSound(stream->buffer);
    stream->buffer = nullptr;
  }
  // With a decode task the stream has to stay in the list until OnDecodeDone; without one there is
  // nothing to wait for.
  if (stream->decode) {
    stream->state = SND_MUSIC_STOPPING;
    SndDecodeSetCompletion(stream->decode, OnDecodeDone, stream);
  } else {
    stream->state = SND_MUSIC_DONE;
  }
}

// Ends a stream at once, without a fade. The completion is cleared so that OnDecodeDone cannot be
// called with a deleted stream, and the data is unlocked while its file is still open.
void Destroy(MusicStream *stream) {
  if (stream->handle)
    stream->handle->m_stream = nullptr;
  if (stream->data)
    FileUnlock(stream->file, stream->data);
  if (stream->decode) {
    SndDecodeSetCompletion(stream->decode, nullptr, nullptr);
    HandleClose(stream->decode);
  }
  HandleCloseSafe(stream->file);
  if (stream->buffer)
    SndGetDevice()->ReleaseSound(stream->buffer);
  s_streams.remove(stream);
  delete stream;
}

// Non-zero while the stream goes on.
int32_t StepOpening(MusicStream *stream) {
  const SndMusicPluginProcs *plugin = SndGetMusicPlugin();
  void *token = nullptr;
  // Script music skips the plugin. Other music falls back to the file when there is no plugin or
  // it returns no token.
  if (!(stream->info.flags & SND_FLAG_SCRIPT_MUSIC) && plugin)
    token = plugin->start(&s_params);
  if (token) {
    stream->decode = SndDecodeStartPlugin(token);
    // Replaces the offset the creator asked for.
    stream->info.volumeOffset = plugin->getVolume(token);
  } else {
    uint32_t error = 0;
    stream->file = FileOpen(stream->name.c_str(), FILE_OPEN_READ, &error);
    if (!stream->file) {
      uint32_t channel;
      if (uint32_t id = ExtractArchiveFileId(stream->name.c_str(), &channel))
        LogMsg(2, u"Music '%#08x' failed to open (%d)", id, (int32_t)error);
      else
        LogMsg(2, u"Music '%s' failed to open (%d)", stream->name.c_str(), (int32_t)error);
      return 0;
    }
  }
  stream->state = SND_MUSIC_LOADING;
  return 1;
}

// Runs over many updates. A file stream first waits for its read, then starts a decode task and
// polls it on later calls; a plugin stream arrives with its task set and only polls. Zero means
// failure, and SndMusicUpdate then destroys the stream.
int32_t StepLoading(MusicStream *stream) {
  if (stream->decode) {
    if (!SndDecodePoll(&stream->decode, &stream->buffer, &stream->bufferBytes, &stream->format))
      return 1;
    // The task has finished but produced no buffer, so there is nothing to play.
    if (!stream->buffer)
      return 0;
    stream->info.effectiveVolume = EffectiveVolume(stream);
    SndGetDevice()->PlaySound(&stream->info, &stream->format, stream->buffer);
    // The envelope is timed from the start of playback, so time spent loading does not use it up.
    stream->lastEnvelopeStep = SndNow();
    stream->state = SND_MUSIC_PLAYING;
    return 1;
  }
  if (!FileIsReadComplete(stream->file))
    return 1;
  // The lock is held until Destroy, which also releases it when the data is rejected here.
  stream->data = FileLock(stream->file, &stream->dataBytes);
  if (!stream->dataBytes || RiffGetType(stream->dataBytes, stream->data) == SCRIPT_CONTAINER_TYPE)
    return 0;
  stream->decode = SndDecodeStart(stream->file, stream->data, stream->dataBytes,
                                  stream->info.flags | SND_FLAG_STREAMING, nullptr);
  ASSERT_MSG(stream->decode, "m_decodeTask");
  return 1;
}

int32_t StepPlaying(MusicStream *stream) {
  uint32_t now = SndNow();
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 10 is 26 ms. The
  // whole elapsed time goes to the envelope, so with 20 ms frames it steps by 60 ms and does not
  // drift.
  if (now - stream->lastEnvelopeStep > ENVELOPE_INTERVAL_MS) {
    uint32_t elapsed = now - stream->lastEnvelopeStep;
    stream->lastEnvelopeStep = now;
    if (stream->info.flags & SND_FLAG_VOLUME_ENVELOPE) {
      bool done;
      int32_t offset = SndEnvelopeStepInt(&stream->info.volumeEnvelope, elapsed, &done);
      if (offset != stream->info.volumeOffset) {
        stream->info.volumeOffset = offset;
        SendVolume(stream);
      }
      if (done)
        stream->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    }
  }
  // The buffer has run out, so BeginStopping starts no fade. The stream still reports that it goes
  // on, and is removed by a later update once it is done.
  if (!SndGetDevice()->IsPlaying(stream->buffer))
    BeginStopping(stream);
  return 1;
}

int32_t Step(MusicStream *stream) {
  switch (stream->state) {
    case SND_MUSIC_OPENING: return StepOpening(stream);
    case SND_MUSIC_LOADING: return StepLoading(stream);
    case SND_MUSIC_PLAYING: return StepPlaying(stream);
    case SND_MUSIC_STOPPING: return 1;
    case SND_MUSIC_DONE: return 0;
  }
  ASSERT_MSG(false, "No valid case for switch variable 'm_state'");
  return 0;
}

CMusicHandle *GetHandle(HMusic music) {
  return static_cast<CMusicHandle *>(HandleGetObject(music, MUSIC_KEY));
}

}  // namespace

// Closing the handle stops the music. Both links are cut first, as the stream may stay in the list
// while it fades.
CMusicHandle::~CMusicHandle() {
  if (MusicStream *stream = m_stream) {
    stream->handle = nullptr;
    m_stream = nullptr;
    BeginStopping(stream);
  }
}

HMusic SndMusicCreate(const char16_t *fileName, const SndPlayInfo *info) {
  ASSERT_MSG(!(info->flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
  CMusicHandle *handle = new CMusicHandle;
  HMusic music = HandleCreate(handle, "HMusic", MUSIC_KEY, nullptr, nullptr);
  // With sound off the caller still gets a valid handle, but it has no stream, so volume changes
  // do nothing.
  if (SndIsOff())
    return music;
  MusicStream *stream = new MusicStream;
  stream->info.flags = info->flags | SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
  stream->info.volumeOffset = info->volumeOffset;
  stream->info.volume = info->volume;
  stream->info.pan = info->pan;
  stream->info.pitch = info->pitch;
  stream->info.category = SndGetMusicCategoryCode();
  stream->info.volumeEnvelope.m_keys.SetCount(info->volumeEnvelope.m_keys.Count());
  for (uint32_t i = 0; i < info->volumeEnvelope.m_keys.Count(); ++i)
    stream->info.volumeEnvelope.m_keys[i] = info->volumeEnvelope.m_keys[i];
  // An envelope without keys would have nothing to step, so StepPlaying must not see the flag.
  if (!stream->info.volumeEnvelope.m_keys.Count())
    stream->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
  stream->name = fileName;
  ASSERT_MSG(!stream->buffer, "!m_buffer");
  stream->handle = handle;
  handle->m_stream = stream;
  // Looked up before the new stream is added, so this is the older head. With SND_FLAG_MUSIC it
  // plays to its own end while the new stream waits; otherwise it is stopped now.
  if (MusicStream *current = Current())
    if (!(current->info.flags & SND_FLAG_MUSIC))
      BeginStopping(current);
  s_streams.push_back(stream);
  return music;
}

void SndMusicSetVolume(HMusic music, float volume) {
  CMusicHandle *handle = GetHandle(music);
  ASSERT(handle);
  if (MusicStream *stream = handle->m_stream) {
    stream->info.volume = SndVolumeToMillibels(volume);
    SendVolume(stream);
  }
}

// False once the stream has been destroyed, but still true while it fades out.
bool SndMusicExists(HMusic music) {
  CMusicHandle *handle = GetHandle(music);
  return handle && handle->m_stream;
}

void SndMusicOnTypeVolume(uint32_t type) {
  if (type == SND_TYPE_MUSIC)
    SndMusicRecomputeVolume();
}

void SndMusicRecomputeVolume() {
  if (MusicStream *stream = Current())
    SendVolume(stream);
}

void SndMusicSetParams(int32_t p1, int32_t p2, int32_t p3) {
  s_params.p1 = p1;
  s_params.p2 = p2;
  s_params.p3 = p3;
}

void SndMusicSetMode(int32_t mode) { s_params.mode = mode; }
void SndMusicSetContext(int32_t context) { s_params.context = context; }

void SndMusicStop(uint32_t fadeMs) {
  fadeMs = std::min(fadeMs, SND_MUSIC_MAX_FADE_MS);
  // Waiting streams have made no sound and need no fade. Removing from the back leaves the current
  // stream at the head throughout.
  while (s_streams.size() > 1)
    Destroy(s_streams.back());
  if (MusicStream *stream = Current()) {
    // Must be set before BeginStopping, which reads it; a fade already under way keeps its length.
    stream->fade = fadeMs;
    BeginStopping(stream);
  }
}

// Unlike SndMusicStop, this keeps whatever fade length the stream already has.
void SndMusicStopAll() {
  while (s_streams.size() > 1)
    Destroy(s_streams.back());
  if (MusicStream *stream = Current())
    BeginStopping(stream);
}

void SndMusicDestroyAll() {
  while (!s_streams.empty())
    Destroy(s_streams.front());
}

void SndMusicUpdate() {
  MusicStream *stream = Current();
  if (!stream || Step(stream))
    return;
  Destroy(stream);
  // With A, B and C in the list, the end of A also destroys B, and C takes its first step on the
  // next update.
  while (s_streams.size() > 1)
    Destroy(s_streams.front());
}

uint32_t SndMusicCount() { return (uint32_t)s_streams.size(); }
// With no stream the result is one past the done state, which sets an empty list apart from an
// ended stream not yet removed.
uint32_t SndMusicCurrentState() { return Current() ? Current()->state : SND_MUSIC_DONE + 1; }
// The text belongs to the stream and is gone once Destroy runs.
const char16_t *SndMusicCurrentName() { return Current() ? Current()->name.c_str() : nullptr; }
DeviceSound *SndMusicCurrentBuffer() { return Current() ? Current()->buffer : nullptr; }
uint32_t SndMusicCurrentFade() { return Current() ? Current()->fade : 0; }
