/*
 * Adds up the playing channels in a float buffer, clips the sum to 16 bits and hands it to SDL as
 * stereo. SDL's thread enters through Callback and MixRender, which works block by block: gains
 * first, then resampling, then clipping. Other threads change the same mixer between MixLock and
 * MixUnlock, and a channel is found with MixAcquire and filled by MixStart within one such hold.
 * Sample data is edited in a staging copy and written back on unlock. MixOpen and MixClose are
 * counted, so several users can share the one device.
 */
#include "platform/sound/sndmix.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr float PI = 3.14159265358979f;
// Turns the low 32 bits of a position into a fraction of a frame: 0x80000000 becomes 0.5.
constexpr float FRACTION_SCALE = 1.0f / 4294967296.0f;
// The audio callback never allocates: it mixes in blocks of this many frames.
constexpr uint32_t BLOCK_FRAMES = 4096;

Mixer s_mixer;
// Zero while no device is open, which tells MixLock and MixUnlock to leave SDL alone.
SDL_AudioDeviceID s_device;
uint32_t s_opens;
// Guards the mixer while no device runs (tests, start-up, shutdown); with a
// device the audio lock serialises against the callback as well.
std::recursive_mutex s_lock;

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Gains of one channel for this block: volume, pan and, for 3-D channels,
// distance and direction from the listener.
void ChannelGains(const Mixer *m, const MixChannel *c, float *left, float *right) {
  float gain = c->volume;
  float pan = c->pan;
  if (c->is3d) {
    const MixListener &l = m->listener;
    float d[3] = {c->pos[0] - l.pos[0], c->pos[1] - l.pos[1], c->pos[2] - l.pos[2]};
    float distance = sqrtf(Dot(d, d));
    gain *= MixDistanceGain(distance, c->minDistance, c->maxDistance, l.rolloff, c->muteAtMax);
    // Right of the listener: forward x up (world z grows downward).
    const float *f = l.forward, *u = l.up;
    // The default listener, forward (0, 1, 0) and up (0, 0, -1), gives (-1, 0, 0), so sources at
    // smaller x are heard on the right.
    float r[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    float rl = sqrtf(Dot(r, r));
    // The cosine of the angle to the right-hand direction replaces the channel's own pan: 1
    // straight right, 0 ahead or behind. A source at the listener, or forward parallel to up, has
    // no direction and is centred instead of dividing by zero.
    pan = distance > 1e-6f && rl > 1e-6f ? Dot(d, r) / (distance * rl) : 0.0f;
  }
  MixPanGains(pan, left, right);
  // With the cap at 1, panning only turns the far side down: at pan 0.5 the left gain is about
  // 0.54 and the right, 1.31 before the cap, is 1.
  if (c->pcm->channels == 2) {
    // Stereo sources keep both sides at full level in the centre.
    *left = fminf(1.0f, *left * 1.41421356f);
    *right = fminf(1.0f, *right * 1.41421356f);
  }
  *left *= gain;
  *right *= gain;
}

// Mixes one channel into acc (interleaved stereo) for frames output frames.
void MixChannelInto(MixChannel *c, float gl, float gr, float *acc, uint32_t frames) {
  // The upper 32 bits of pos are the frame index and the lower 32 the fraction. Each turn of the
  // loop wraps or stops at the end, mixes a run of frames, or mixes one output frame from the last
  // source frame.
  const int16_t *src = c->pcm->data.data();
  const uint32_t length = c->pcm->Frames();
  const bool stereo = c->pcm->channels == 2;
  const uint64_t step = c->step;
  uint64_t pos = c->position;
  uint32_t i = 0;
  while (i < frames) {
    uint32_t index = (uint32_t)(pos >> 32);
    if (index >= length) {
      if (c->loop && length) {
        // Removes all whole passes at once, so a step longer than the buffer also lands inside:
        // frame 250 of a 100-frame loop becomes 50.
        pos -= ((uint64_t)length << 32) * ((pos >> 32) / length);
        continue;
      }
      c->playing = false;
      break;
    }
    // While pos stays below the last frame the next frame is in range: the
    // run below has no bounds checks.
    uint64_t last = (uint64_t)(length - 1) << 32;
    if (pos < last) {
      // Rounded up, this is the number of output frames until pos reaches the last frame. With 5
      // frames and a step of 1.5 it is 3: they read at 0, 1.5 and 3, and pos ends at 4.5. The step
      // must not be zero here; MixStep returns at least 1.
      uint64_t steps = (last - pos + step - 1) / step;
      // Compared in 64 bits before narrowing, since a tiny step can give more steps than 32 bits
      // hold.
      uint32_t run = steps < frames - i ? (uint32_t)steps : frames - i;
      float *o = acc + 2 * i;
      if (stereo) {
        for (uint32_t k = 0; k < run; ++k, pos += step, o += 2) {
          const int16_t *s = src + 2 * (pos >> 32);
          float t = (float)(uint32_t)pos * FRACTION_SCALE;
          o[0] += ((float)s[0] + (float)(s[2] - s[0]) * t) * gl;
          o[1] += ((float)s[1] + (float)(s[3] - s[1]) * t) * gr;
        }
      } else {
        for (uint32_t k = 0; k < run; ++k, pos += step, o += 2) {
          const int16_t *s = src + (pos >> 32);
          float t = (float)(uint32_t)pos * FRACTION_SCALE;
          float v = (float)s[0] + (float)(s[1] - s[0]) * t;
          o[0] += v * gl;
          o[1] += v * gr;
        }
      }
      i += run;
      continue;
    }
    // The last frame interpolates towards the start when looping, else holds.
    uint32_t next = c->loop ? 0 : index;
    float t = (float)(uint32_t)pos * FRACTION_SCALE;
    if (stereo) {
      acc[2 * i] += ((float)src[2 * index] + (float)(src[2 * next] - src[2 * index]) * t) * gl;
      acc[2 * i + 1] +=
          ((float)src[2 * index + 1] + (float)(src[2 * next + 1] - src[2 * index + 1]) * t) * gr;
    } else {
      float v = (float)src[index] + (float)(src[next] - src[index]) * t;
      acc[2 * i] += v * gl;
      acc[2 * i + 1] += v * gr;
    }
    pos += step;
    ++i;
  }
  // The fraction is kept too, so the next block carries on without a jump.
  c->position = pos;
}

void StopChannelsOf(MixPcm *pcm) {
  for (MixChannel &c : s_mixer.channels) {
    // Stopped channels are cleared as well, so no channel keeps a pointer to data about to be
    // deleted.
    if (c.pcm == pcm) {
      c.playing = false;
      c.pcm = nullptr;
    }
  }
}

// The length is in bytes, and a stereo frame takes 4: 4096 bytes are 1024 frames.
void Callback(void *, Uint8 *stream, int len) {
  // SDL holds the device's lock around the callback.
  MixRender(&s_mixer, (int16_t *)stream, (uint32_t)len / 4);
}

}  // namespace

// ---- PCM --------------------------------------------------------------------------

MixPcm *MixPcmCreate(uint16_t channels, uint32_t rate, uint32_t bytes, const void *data) {
  uint32_t frameBytes = 2u * channels;
  // Less than one whole frame is refused, so a buffer made here has at least one.
  if ((channels != 1 && channels != 2) || !rate || bytes < frameBytes)
    return nullptr;
  MixPcm *p = new MixPcm;
  p->channels = channels;
  p->rate = rate;
  uint32_t frames = bytes / frameBytes;
  p->data.assign((size_t)frames * channels, 0);
  if (data)
    memcpy(p->data.data(), data, (size_t)frames * frameBytes);
  return p;
}

void MixPcmAddRef(MixPcm *pcm) {
  ++pcm->refs;
}

void MixPcmRelease(MixPcm *pcm) {
  if (--pcm->refs)
    return;
  // Channels must let go before the delete; the lock held by the caller keeps the callback from
  // running in between.
  StopChannelsOf(pcm);
  delete pcm;
}

bool MixPcmLock(MixPcm *pcm, uint32_t offset, uint32_t bytes, void **first, uint32_t *firstBytes,
                void **second, uint32_t *secondBytes) {
  uint32_t size = pcm->Bytes();
  // Offset and size are tested separately, so no sum can overflow. A nonzero lockBytes marks an
  // outstanding lock, which is why a lock of zero bytes is refused.
  if (!bytes || offset >= size || bytes > size || pcm->lockBytes)
    return false;
  // For 8 bytes at offset 12 of 16, the first region is 4 bytes and the other 4 come from the
  // start.
  uint32_t n1 = bytes < size - offset ? bytes : size - offset;
  pcm->staging.resize(bytes);
  // Channels only read the data, and only unlocks write it: no lock needed.
  const uint8_t *data = (const uint8_t *)pcm->data.data();
  memcpy(pcm->staging.data(), data + offset, n1);
  memcpy(pcm->staging.data() + n1, data, bytes - n1);
  pcm->lockOffset = offset;
  pcm->lockBytes = bytes;
  *first = pcm->staging.data();
  *firstBytes = n1;
  if (second)
    *second = bytes > n1 ? pcm->staging.data() + n1 : nullptr;
  if (secondBytes)
    *secondBytes = bytes - n1;
  return true;
}

bool MixPcmUnlock(MixPcm *pcm) {
  if (!pcm->lockBytes)
    return false;
  uint32_t size = pcm->Bytes();
  // The split is worked out again from the stored offset and size, so the caller's pointers are
  // not needed.
  uint32_t n1 = pcm->lockBytes < size - pcm->lockOffset ? pcm->lockBytes : size - pcm->lockOffset;
  uint8_t *data = (uint8_t *)pcm->data.data();
  // Only the copy back holds the mixer, so the callback is not kept waiting while the caller fills
  // the staging bytes.
  MixLock();
  memcpy(data + pcm->lockOffset, pcm->staging.data(), n1);
  memcpy(data, pcm->staging.data() + n1, pcm->lockBytes - n1);
  MixUnlock();
  pcm->lockBytes = 0;
  return true;
}

// ---- Laws -------------------------------------------------------------------------

void MixPanGains(float pan, float *left, float *right) {
  pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
  float angle = (pan + 1.0f) * (PI / 4.0f);
  *left = cosf(angle);
  *right = sinf(angle);
}

float MixDistanceGain(float distance, float minDistance, float maxDistance, float rolloff,
                      bool muteAtMax) {
  if (minDistance <= 0.0f)
    minDistance = 1e-6f;
  if (distance <= minDistance)
    return 1.0f;
  if (distance > maxDistance) {
    if (muteAtMax)
      return 0.0f;
    // A maximum below the minimum is treated as the minimum, which gives a gain of 1.
    distance = maxDistance < minDistance ? minDistance : maxDistance;
  }
  // With a minimum of 1 and a rolloff of 1, distance 4 gives 1 / (1 + 3), or 0.25.
  return minDistance / (minDistance + rolloff * (distance - minDistance));
}

uint64_t MixStep(float sourceRate, uint32_t outRate) {
  // Written as a negated test so that a rate that is not a number is caught too.
  if (!(sourceRate > 0.0f) || !outRate)
    return 1;
  // A source at 22050 played at 44100 gives 0.5 * 2^32, or 2147483648. Double keeps low bits that
  // a float would drop.
  double step = (double)sourceRate / outRate * 4294967296.0;
  if (step < 1.0)
    return 1;
  if (step > 1e15)
    step = 1e15;
  return (uint64_t)step;
}

// ---- Mixing -----------------------------------------------------------------------

void MixRender(Mixer *m, int16_t *out, uint32_t frames) {
  // MixOpen has sized the buffer already, so this allocates only for a mixer that did not go
  // through it.
  if (m->accum.size() < 2 * BLOCK_FRAMES)
    m->accum.assign(2 * BLOCK_FRAMES, 0.0f);
  while (frames) {
    uint32_t n = frames < BLOCK_FRAMES ? frames : BLOCK_FRAMES;
    float *acc = m->accum.data();
    memset(acc, 0, sizeof(float) * 2 * n);
    for (MixChannel &c : m->channels) {
      if (!c.playing || c.paused || !c.pcm)
        continue;
      float gl, gr;
      // Gains are fixed for the whole block, so a volume or listener change is heard from the next
      // block on.
      ChannelGains(m, &c, &gl, &gr);
      MixChannelInto(&c, gl, gr, acc, n);
    }
    for (uint32_t i = 0; i < 2 * n; ++i) {
      float v = acc[i];
      // Clipping comes after all channels are added: two samples of 30000 sum to 60000 and become
      // 32767.
      v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
      out[i] = (int16_t)lrintf(v);
    }
    out += 2 * n;
    frames -= n;
  }
}

int32_t MixAcquire(Mixer *m) {
  for (uint32_t i = 0; i < MIX_CHANNELS; ++i) {
    // A paused channel still counts as playing and is not given away. Nothing is marked here, so
    // the lock must be held until MixStart, or two callers could get the same index.
    if (!m->channels[i].playing)
      return (int32_t)i;
  }
  return -1;
}

void MixStart(Mixer *m, int32_t index, MixPcm *pcm, bool paused, bool loop) {
  MixChannel &c = m->channels[index];
  // Clears what the last user left, such as position, pan and 3-D settings.
  c = MixChannel();
  c.pcm = pcm;
  c.step = MixStep((float)pcm->rate, m->outRate);
  c.playing = true;
  c.paused = paused;
  c.loop = loop;
  // Taken from the mixer's running count, so whoever kept an old serial can tell that the channel
  // now plays something else.
  c.serial = ++m->serial;
}

// ---- The device ---------------------------------------------------------------------

Mixer *MixGet() {
  return &s_mixer;
}

bool MixOpen() {
  // The callback never takes s_lock: the device may be opened and closed
  // with it held.
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  if (s_opens) {
    ++s_opens;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return false;
  SDL_AudioSpec want = {}, have = {};
  want.freq = (int)MIX_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = (Uint16)MIX_DEVICE_FRAMES;
  want.callback = Callback;
  // Must be done before the device opens, because the callback may run as soon as it is unpaused.
  s_mixer.accum.assign(2 * BLOCK_FRAMES, 0.0f);
  s_mixer.outRate = MIX_RATE;
  // No changes allowed: SDL converts to whatever the output wants.
  s_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!s_device) {
    // Undoes the init above; the count is still zero, so a later call tries again.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // SDL opens devices paused, and the callback starts only now.
  SDL_PauseAudioDevice(s_device, 0);
  s_opens = 1;
  return true;
}

void MixClose() {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  // Calls beyond the number of opens do nothing, and earlier ones only lower the count.
  if (!s_opens || --s_opens)
    return;
  SDL_LockAudioDevice(s_device);
  for (MixChannel &c : s_mixer.channels)
    c.playing = false;
  SDL_UnlockAudioDevice(s_device);
  // Closing waits for the audio thread to finish, so the device lock has to be released first.
  SDL_CloseAudioDevice(s_device);
  s_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixLock() {
  // Taken before s_device is read, because MixOpen and MixClose change it under this lock.
  // MixUnlock releases in the reverse order.
  s_lock.lock();
  if (s_device)
    SDL_LockAudioDevice(s_device);
}

void MixUnlock() {
  if (s_device)
    SDL_UnlockAudioDevice(s_device);
  s_lock.unlock();
}

const char *MixDriverName() {
  const char *name = SDL_GetCurrentAudioDriver();
  return name ? name : "SDL Audio";
}
