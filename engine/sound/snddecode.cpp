// The decode thread: every costly sound job runs here, off the main thread.
// The main thread creates tasks, the thread gives each queued task one
// Process call per pass, and the main thread destroys the finished ones once
// their owner closed the handle or asked to be called back.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "base/os/critsect.h"
#include "base/os/exe/exe.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/byteorder.h"
#include "engine/sound/mp3.h"
#include "engine/sound/snddecode_internal.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndplugin_internal.h"
#include "engine/sound/sound.h"

namespace {

constexpr uint32_t DECODE_KEY = HandleKey("sdec");
constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFF;
constexpr uint32_t FULL_DELAY_MS = 1;
constexpr uint32_t STREAM_DELAY_MS = 166;
constexpr uint32_t FADE_DELAY_MS = 50;
constexpr uint32_t COLLECT_INTERVAL_MS = 166;
// The refill keeps this far behind the play cursor.
constexpr uint32_t CURSOR_GUARD_BYTES = 32;
// Four seconds in 100 chunks of 40 ms. At 176400 bytes per second the buffer is 705600 bytes and a
// chunk 7056.
constexpr uint32_t PLUGIN_BUFFER_MS = 4000;
constexpr uint32_t PLUGIN_CHUNKS = 100;

void Mp3Start() { Mp3Startup(); }
void *Mp3Create() { return new Mp3State; }
void Mp3Destroy(void *state) { delete (Mp3State *)state; }
int32_t Mp3OpenState(void *state, const void *data, uint32_t bytes, SndWaveFormat *format) {
  return Mp3Open((Mp3State *)state, data, bytes, format);
}
int32_t Mp3DecodeState(void *state, uint8_t **dst, uint32_t *dstBytes) {
  return Mp3Decode((Mp3State *)state, dst, dstBytes);
}
const SndDecoderProcs MP3_DECODER = {Mp3Start,     Mp3Create,      Mp3Destroy,
                                     Mp3OpenState, Mp3DecodeState, Mp3GetFrameBytes};

// Task destructors call destroy through the current table, so it must not change while a task
// holds decoder state.
const SndDecoderProcs *s_decoder = &MP3_DECODER;
const SndMusicPluginProcs *s_plugin = SndPluginProcs();

class CDecodeTask;

// The object behind an HDecodeTask.
class CDecodeHandle : public CRefObject {
public:
  // The handle and its task point at each other, and whichever is destroyed first clears the
  // other's pointer.
  CDecodeTask *m_task = nullptr;
  ~CDecodeHandle() override;
};

class CDecodeTask {
public:
  // Read by the thread; cleared by the main thread when the handle closes.
  std::atomic<CDecodeHandle *> m_owner{nullptr};
  uint32_t m_flags = 0;
  // The task's own reference, released by its destructor; SndDecodePoll gives the caller a
  // separate one.
  DeviceSound *m_buffer = nullptr;
  // The thread writes the result, then sets this.
  std::atomic<int32_t> m_complete{0};
  uint32_t m_bufferBytes = 0;
  SndWaveFormat m_format = {};
  SndFilter *m_filter = nullptr;
  std::atomic<SndDecodeCompletionProc> m_completion{nullptr};
  void *m_completionParam = nullptr;

  virtual ~CDecodeTask();
  // Non-zero to be called again on the next pass.
  virtual int32_t Process() = 0;
  virtual uint32_t NextDelay() = 0;
  virtual bool IsStream() const { return false; }

  // The first task of a sample sets its filter up.
  void FilterInit(uint32_t ringSize) {
    if (m_filter && !m_filter->ringSize)
      m_filter->Init(&m_format, ringSize);
  }
  void FilterProcess(const void *samples, uint32_t bytes) {
    if (m_filter && bytes)
      SndFilterProcessChain(m_filter, samples, bytes);
  }
};

// Queues; the lock guards them only, never a task's work.
CCritSect s_lock;
std::deque<CDecodeTask *> s_work;
std::deque<CDecodeTask *> s_finished;
std::mutex s_wakeMutex;
std::condition_variable s_wakeCond;
// Guarded by s_wakeMutex. The flag keeps a wake that arrives while the thread is busy, so the next
// wait returns at once.
bool s_wake;
std::atomic<bool> s_run;
ExeThread *s_thread;
uint32_t s_lastCollect;
bool s_collectedOnce;
// Needs no atomic: tasks are created in SndDecodeStart and deleted in SndDecodeCollect or
// SndDecodeThreadStop, never on the decode thread.
uint32_t s_pendingDecodes;
std::atomic<uint32_t> s_chunksPerRun{8};

void Wake() {
  {
    std::lock_guard<std::mutex> guard(s_wakeMutex);
    s_wake = true;
  }
  s_wakeCond.notify_one();
}

// An auto-reset wait: true when woken, false on time-out.
void WaitForWake(uint32_t ms) {
  std::unique_lock<std::mutex> guard(s_wakeMutex);
  if (ms == WAIT_INFINITE)
    s_wakeCond.wait(guard, [] { return s_wake; });
  else
    s_wakeCond.wait_for(guard, std::chrono::milliseconds(ms), [] { return s_wake; });
  // Several wakes before one wait count as a single one, which is enough because a pass visits the
  // whole queue.
  s_wake = false;
}

HDecodeTask Queue(CDecodeTask *task, bool withHandle) {
  HDecodeTask handle = nullptr;
  // The owner is set before the task enters the queue: a stream that finds no owner stops after
  // its first pass. Without a handle, as for fades, the task is deleted as soon as it has
  // finished.
  if (withHandle) {
    CDecodeHandle *owner = new CDecodeHandle;
    owner->m_task = task;
    task->m_owner.store(owner);
    handle = HandleCreate(owner, "HDecodeTask", DECODE_KEY, nullptr, nullptr);
  }
  s_lock.Enter();
  s_work.push_back(task);
  s_lock.Leave();
  Wake();
  return handle;
}

CDecodeHandle::~CDecodeHandle() {
  // A stream sees the missing owner and ends on its next pass. A whole-file decode does not look
  // at it and runs to its end before it is collected.
  if (m_task)
    m_task->m_owner.store(nullptr);
}

CDecodeTask::~CDecodeTask() {
  if (m_filter)
    SndFilterReleaseLast(m_filter);
  if (m_buffer)
    SndGetDevice()->ReleaseSound(m_buffer);
  if (CDecodeHandle *owner = m_owner.load())
    owner->m_task = nullptr;
  // Runs after the derived destructor, so the file, decoder state or plugin token is already
  // released when the owner is called back. SndDecodeThreadStop clears s_run first, so tasks
  // deleted at shutdown make no callback.
  SndDecodeCompletionProc completion = m_completion.load();
  if (completion && s_run.load())
    completion(m_completionParam);
}

// Fills the rest of a region with silence.
void ZeroRest(uint8_t *region, uint32_t bytes, uint32_t written) {
  if (written < bytes)
    memset(region + written, 0, bytes - written);
}

// ---------------------------------------------------------------------------
// Whole-file decode

class CFullDecodeTask : public CDecodeTask {
public:
  void *m_state = nullptr;
  HFile m_file = nullptr;
  const void *m_data = nullptr;
  uint32_t m_dataBytes = 0;
  uint32_t m_leadingTrim = 0;
  uint32_t m_trailingTrim = 0;
  std::vector<uint8_t> m_pcm;
  bool m_opened = false;

  ~CFullDecodeTask() override {
    // Counted until the task is deleted, not just until its data is decoded.
    --s_pendingDecodes;
    if (m_state)
      s_decoder->destroy(m_state);
    // The data is locked through m_file, so it is unlocked before the handle closes.
    if (m_data)
      FileUnlock(m_file, m_data);
    HandleCloseSafe(m_file);
  }
  uint32_t NextDelay() override { return FULL_DELAY_MS; }

  // One step; false once the data is decoded.
  bool Decode() {
    // Grows the PCM by one block, lets the decoder fill it and cuts off the free part. With 1000
    // bytes left free, the block adds SND_DECODE_BLOCK_BYTES - 1000. The pointer is taken after
    // the resize because that may move the data.
    size_t before = m_pcm.size();
    m_pcm.resize(before + SND_DECODE_BLOCK_BYTES);
    uint8_t *dst = m_pcm.data() + before;
    uint32_t free = SND_DECODE_BLOCK_BYTES;
    int32_t result = s_decoder->decode(m_state, &dst, &free);
    m_pcm.resize(before + SND_DECODE_BLOCK_BYTES - free);
    if (result > 0)
      return true;
    // A frame too large for a step, or the end: the whole PCM is known.
    uint32_t left = SndFileTrimPcm(m_pcm.data(), (uint32_t)m_pcm.size(), m_leadingTrim,
                                   m_trailingTrim, m_format.bitsPerSample / 8u,
                                   m_format.blockAlign);
    m_pcm.resize(left);
    return false;
  }

  int32_t Process() override {
    uint32_t steps = s_chunksPerRun.load();
    // Zero chunks per run holds the decode: the task stays queued and does no work.
    if (!steps)
      return 1;
    // A task that failed to open skips the loop and completes at once without a buffer.
    bool more = m_opened;
    for (uint32_t i = 0; more && i < steps; ++i)
      more = Decode();
    if (more)
      return 1;
    // A file the decoder could not open, or one without audio, ends without
    // a buffer and its instances are refused.
    if (!m_pcm.empty()) {
      m_buffer = SndGetDevice()->CreateSound(m_flags, &m_format, (uint32_t)m_pcm.size(),
                                             m_pcm.data());
      if (m_buffer) {
        m_bufferBytes = (uint32_t)m_pcm.size();
        FilterProcess(m_pcm.data(), m_bufferBytes);
      }
    }
    // Frees the memory now, which clear() would not do; the task itself can stay for as long as
    // its handle is open.
    std::vector<uint8_t>().swap(m_pcm);
    // Set last: once SndDecodePoll sees it, it reads the buffer, its size and the format without a
    // lock.
    m_complete.store(1);
    return 0;
  }
};

// ---------------------------------------------------------------------------
// Streams: a looping device buffer refilled behind its play cursor

class CStreamTask : public CDecodeTask {
public:
  uint32_t m_writePos = 0;
  uint32_t m_chunk = 0;
  bool m_ended = false;  // the source has no more data

  bool IsStream() const override { return true; }
  uint32_t NextDelay() override { return STREAM_DELAY_MS; }

  int32_t Process() override {
    bool ok;
    // The first pass opens the stream and later ones refill it. Completion is set even when Open
    // fails, so that the poll reports a missing buffer instead of waiting for ever.
    if (!m_buffer) {
      ok = Open();
      m_complete.store(1);
    } else {
      ok = Refill();
    }
    // The stream leaves the queue when it failed or ended, when its handle was closed, or when a
    // completion was set.
    return ok && m_owner.load() && !m_completion.load();
  }

protected:
  // Sets the format, m_bufferBytes and m_chunk.
  virtual bool Prepare() = 0;
  // Writes the region; false once the source ended (the rest is zeroed).
  virtual bool Fill(uint8_t *dst, uint32_t bytes) = 0;

  bool FillRegion(void *region, uint32_t bytes) {
    // The second region of a lock is empty unless the write wraps around the buffer's end.
    if (!region || !bytes)
      return true;
    // After the end of the source, whole regions are silence. The filter receives that silence
    // too, so its input stays in step with the buffer.
    bool more = !m_ended && Fill((uint8_t *)region, bytes);
    if (m_ended)
      memset(region, 0, bytes);
    if (!more)
      m_ended = true;
    FilterProcess(region, bytes);
    return more;
  }

  bool Open() {
    // Refill divides by m_chunk and takes remainders by m_bufferBytes, so neither may be zero.
    if (!Prepare() || !m_bufferBytes || !m_chunk)
      return false;
    ISndDevice *device = SndGetDevice();
    m_buffer = device->CreateSound(m_flags, &m_format, m_bufferBytes, nullptr);
    if (!m_buffer)
      return false;
    FilterInit(m_bufferBytes);
    void *first = nullptr;
    uint32_t firstBytes = 0;
    if (!device->LockSound(m_buffer, 0, m_bufferBytes, &first, &firstBytes, nullptr, nullptr)) {
      // Cleared as well as released: the poll then reports failure, and the destructor does not
      // release the buffer a second time.
      device->ReleaseSound(m_buffer);
      m_buffer = nullptr;
      return false;
    }
    FillRegion(first, firstBytes);
    device->UnlockSound(m_buffer, first, firstBytes, nullptr, 0);
    // Becomes 0 when the lock covered the whole buffer.
    m_writePos = firstBytes % m_bufferBytes;
    return true;
  }

  bool Refill() {
    ISndDevice *device = SndGetDevice();
    uint32_t play = 0;
    if (!device->GetPlayPosition(m_buffer, &play))
      return true;  // again later
    // Bytes from the write position forward to the play cursor, around the end. With a buffer of
    // 10000, a write position of 2000 and the cursor at 1000 this is 9000. Equal positions give 0,
    // read as a full buffer, which is the state right after Open.
    uint32_t free = (play + m_bufferBytes - m_writePos) % m_bufferBytes;
    if (free <= m_chunk + CURSOR_GUARD_BYTES)
      return true;
    // Whole chunks only, short of the guard: 9000 free bytes and a chunk of 1000 give 8968 / 1000
    // * 1000 = 8000.
    uint32_t bytes = (free - CURSOR_GUARD_BYTES) / m_chunk * m_chunk;
    if (bytes > m_bufferBytes)
      return true;
    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (!device->LockSound(m_buffer, m_writePos, bytes, &first, &firstBytes, &second,
                           &secondBytes))
      return false;
    FillRegion(first, firstBytes);
    FillRegion(second, secondBytes);
    device->UnlockSound(m_buffer, first, firstBytes, second, secondBytes);
    uint32_t written = firstBytes + secondBytes;
    bool reachedEnd = m_writePos + written >= m_bufferBytes;
    // After the source ends, further passes write silence until a write reaches the buffer's end.
    // Stopping the loop sooner would let old audio between the write position and the end play
    // again.
    if (!m_ended || !reachedEnd) {
      m_writePos = (m_writePos + written) % m_bufferBytes;
      return true;
    }
    // The last data sits before the buffer's end: let it play out.
    device->StopLooping(m_buffer);
    return false;
  }
};

class CMp3StreamTask : public CStreamTask {
public:
  void *m_state = nullptr;
  HFile m_file = nullptr;
  const void *m_data = nullptr;
  uint32_t m_dataBytes = 0;

  ~CMp3StreamTask() override {
    if (m_state)
      s_decoder->destroy(m_state);
    if (m_data)
      FileUnlock(m_file, m_data);
    HandleCloseSafe(m_file);
  }

protected:
  // Opens the file on the decode thread, unlike a whole-file decode, which SndDecodeStart opens on
  // the main thread.
  bool Prepare() override {
    m_state = s_decoder->create();
    if (!m_state || !s_decoder->open(m_state, m_data, m_dataBytes, &m_format))
      return false;
    m_chunk = s_decoder->frameBytes(m_format.samplesPerSec, m_format.channels,
                                    m_format.bitsPerSample / 8u);
    m_bufferBytes = m_chunk * SND_STREAM_CHUNKS;
    return true;
  }

  bool Fill(uint8_t *dst, uint32_t bytes) override {
    uint8_t *at = dst;
    uint32_t free = bytes;
    // A looping file whose start gives nothing would restart for ever.
    bool producedSinceOpen = true;
    while (free) {
      int32_t result = s_decoder->decode(m_state, &at, &free);
      if (result > 0) {
        producedSinceOpen = true;
        continue;
      }
      // Only a result of 0 restarts the file, and only for looping or timed sounds; a negative one
      // ends the stream. The format pointer is null because m_format stays as Prepare set it.
      if (result == 0 && (m_flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) && producedSinceOpen) {
        s_decoder->open(m_state, m_data, m_dataBytes, nullptr);
        producedSinceOpen = false;
        continue;
      }
      ZeroRest(dst, bytes, bytes - free);
      return false;
    }
    return true;
  }
};

class CPluginStreamTask : public CStreamTask {
public:
  // Belongs to the task from SndDecodeStartPlugin on; the destructor stops it.
  void *m_token = nullptr;

  ~CPluginStreamTask() override {
    if (m_token && s_plugin)
      s_plugin->stop(m_token);
  }

protected:
  bool Prepare() override {
    if (!s_plugin || !s_plugin->getFormat(m_token, &m_format))
      return false;
    // A zero rate would give an empty buffer, and a zero block size would divide by zero below.
    if (!m_format.avgBytesPerSec || !m_format.blockAlign)
      return false;
    // In 64 bits because the product passes 32 bits from 1073742 bytes per second upwards. The
    // next line cuts the size to whole sample blocks.
    uint64_t bytes = (uint64_t)m_format.avgBytesPerSec * PLUGIN_BUFFER_MS / 1000;
    bytes -= bytes % m_format.blockAlign;
    if (bytes > 0xFFFFFFFFu)
      return false;
    m_bufferBytes = (uint32_t)bytes;
    m_chunk = m_bufferBytes / PLUGIN_CHUNKS;
    return true;
  }

  bool Fill(uint8_t *dst, uint32_t bytes) override {
    uint32_t written = 0;
    while (written < bytes) {
      uint32_t got = s_plugin->getData(m_token, dst + written, bytes - written);
      if (!got) {
        // Silence after the last data, whatever size the region has.
        ZeroRest(dst, bytes, written);
        return false;
      }
      // Capped at the request, so written cannot pass the end of the region.
      written += std::min(got, bytes - written);
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Fade-out

class CFadeOutTask : public CDecodeTask {
public:
  uint32_t m_fadeMs = 0;
  uint32_t m_start = 0;
  int32_t m_baseVolume = 0;

  uint32_t NextDelay() override { return FADE_DELAY_MS; }

  int32_t Process() override {
    float c = 0.0f;
    if (m_fadeMs) {
      // The unsigned difference stays right when the millisecond clock wraps. With a fade of 200
      // ms, 50 ms in, c is 1 - 50 / 200 = 0.75; past the end it stays at 0.
      uint32_t elapsed = ExeTimeGetMs() - m_start;
      c = std::max(0.0f, 1.0f - (float)elapsed / (float)m_fadeMs);
    }
    // Below the device's floor a volume would be refused and the sound kept
    // at its last level.
    int32_t mb = std::max(SndVolumeToMillibels(c) + m_baseVolume, -10000);
    SndGetDevice()->SetVolume(m_buffer, mb);
    // The pass that sets zero volume is the last. The task is then collected and drops its
    // reference to the buffer. A fade of 0 ms ends on its first pass.
    return c != 0.0f;
  }
};

// One Process call for every task queued before the pass; returns the
// shortest delay that a task asked for.
uint32_t ProcessQueue() {
  // Stays infinite when no task wants another pass, so the thread sleeps until Wake.
  uint32_t wait = WAIT_INFINITE;
  s_lock.Enter();
  // Taken once, so tasks queued again or added during the pass wait for the next one and each gets
  // a single turn.
  size_t count = s_work.size();
  for (size_t i = 0; i < count; ++i) {
    CDecodeTask *task = s_work.front();
    s_work.pop_front();
    // While it runs, the task is in neither queue, so the main thread cannot collect it, and it
    // can queue others meanwhile.
    s_lock.Leave();
    int32_t again = task->Process();
    s_lock.Enter();
    if (again) {
      wait = std::min(wait, task->NextDelay());
      s_work.push_back(task);
    } else {
      s_finished.push_back(task);
    }
  }
  s_lock.Leave();
  return wait;
}

uint32_t ThreadMain(ThreadRec *) {
  uint32_t wait = WAIT_INFINITE;
  for (;;) {
    WaitForWake(wait);
    wait = ProcessQueue();
    // Tested after the pass, so a stop request is followed by one last pass. A failed device also
    // ends the thread; tasks still queued then remain until SndDecodeThreadStop deletes them.
    if (!s_run.load() || SndGetDevice()->HasFailed())
      break;
  }
  return 0;
}

CDecodeTask *GetTask(HDecodeTask handle) {
  CDecodeHandle *owner = static_cast<CDecodeHandle *>(HandleGetObject(handle, DECODE_KEY));
  // Null for a handle whose task has been deleted, which callers treat as finished.
  return owner ? owner->m_task : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sound file format

bool SndShouldStream(const void *data, uint32_t bytes, uint32_t flags) {
  if (bytes <= SND_STREAM_MIN_BYTES)
    return false;
  uint32_t lead, tail;
  SndFileReadHeader(data, bytes, &lead, &tail);
  // A stream does not cut the leading and trailing trim, so a repeating sound would play it at
  // every turn. Such a file is decoded whole whatever its size.
  return !((lead || tail) && (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)));
}

// ---------------------------------------------------------------------------
// Seams

void SndSetDecoder(const SndDecoderProcs *procs) { s_decoder = procs ? procs : &MP3_DECODER; }
void SndSetMusicPlugin(const SndMusicPluginProcs *procs) {
  s_plugin = procs ? procs : SndPluginProcs();
}
const SndMusicPluginProcs *SndGetMusicPlugin() { return s_plugin; }

// ---------------------------------------------------------------------------
// The thread

bool SndDecodeThreadStart(int32_t) {
  if (s_decoder->startup)
    s_decoder->startup();
  if (s_plugin && s_plugin->load)
    s_plugin->load();
  // Set before the thread exists, which otherwise could leave after its first pass.
  s_run.store(true);
  ASSERT_MSG(!s_thread, "!s_decodeThread");
  s_collectedOnce = false;
  s_thread = ThreadCreate(ThreadMain, nullptr, u"DsDecodeThread");
  return true;
}

void SndDecodeThreadStop() {
  if (!s_thread)
    return;
  s_run.store(false);
  // The thread may be in an infinite wait and would never see s_run change.
  Wake();
  ThreadWaitAndClose(s_thread);
  s_thread = nullptr;
  // The thread has ended, so the queues are read without the lock. Unfinished tasks are deleted
  // along with the finished ones.
  std::vector<CDecodeTask *> tasks(s_work.begin(), s_work.end());
  tasks.insert(tasks.end(), s_finished.begin(), s_finished.end());
  s_work.clear();
  s_finished.clear();
  for (CDecodeTask *task : tasks)
    delete task;
  // After the tasks, because their destructors still call the plugin's stop.
  if (s_plugin && s_plugin->unload)
    s_plugin->unload();
}

bool SndDecodeIsRunning() { return s_thread != nullptr; }

void SndDecodeSetChunksPerRun(uint32_t chunks) { s_chunksPerRun.store(chunks); }

// ---------------------------------------------------------------------------
// Tasks

HDecodeTask SndDecodeStart(HFile file, const void *data, uint32_t bytes, uint32_t flags,
                           SndFilter *filter) {
  ASSERT_MSG(data, "fileDataPtr");
  // The task reads its own lock of the data: the cache entry may be evicted
  // while the thread still reads.
  HFile own = HandleDuplicate(file);
  uint32_t ownBytes = 0;
  const void *ownData = FileLock(own, &ownBytes);
  // The reference is given back by the task's destructor.
  if (filter)
    SndFilterAddRefLast(filter);
  if (flags & SND_FLAG_STREAMING) {
    CMp3StreamTask *task = new CMp3StreamTask;
    task->m_flags = flags;
    task->m_filter = filter;
    task->m_file = own;
    task->m_data = ownData;
    // Never more than the task's own lock covers.
    task->m_dataBytes = std::min(bytes, ownBytes);
    return Queue(task, true);
  }
  CFullDecodeTask *task = new CFullDecodeTask;
  ++s_pendingDecodes;
  task->m_flags = flags;
  task->m_filter = filter;
  task->m_file = own;
  task->m_data = ownData;
  task->m_dataBytes = std::min(bytes, ownBytes);
  task->m_state = s_decoder->create();
  // Opened here so that the format is known before the filter is set up from it.
  task->m_opened =
      task->m_state && s_decoder->open(task->m_state, ownData, task->m_dataBytes, &task->m_format);
  // Only a first guess at the decoded size; the vector still grows when the PCM is larger.
  task->m_pcm.reserve((size_t)task->m_dataBytes * 2);
  SndFileReadHeader(ownData, task->m_dataBytes, &task->m_leadingTrim, &task->m_trailingTrim);
  if (task->m_opened)
    task->FilterInit(task->m_dataBytes * 2);
  return Queue(task, true);
}

HDecodeTask SndDecodeStartPlugin(void *token) {
  ASSERT_MSG(token, "m_context");
  CPluginStreamTask *task = new CPluginStreamTask;
  task->m_flags = SND_FLAG_STREAMING;
  task->m_token = token;
  return Queue(task, true);
}

void SndDecodeFadeOut(DeviceSound *buffer, int32_t millibels, uint32_t ms) {
  ASSERT_MSG(buffer, "buffer");
  CFadeOutTask *task = new CFadeOutTask;
  // The fade holds its own reference, so the caller can release the buffer right away while it
  // fades.
  SndGetDevice()->AddRefSound(buffer);
  task->m_buffer = buffer;
  task->m_fadeMs = ms;
  task->m_start = ExeTimeGetMs();
  task->m_baseVolume = millibels;
  Queue(task, false);
}

bool SndDecodePoll(HDecodeTask *handle, DeviceSound **buffer, uint32_t *bytes,
                   SndWaveFormat *format) {
  ASSERT(handle);
  *buffer = nullptr;
  CDecodeTask *task = GetTask(*handle);
  // The task is gone, so the poll reports the end with no buffer.
  if (!task) {
    HandleClose(*handle);
    *handle = nullptr;
    return true;
  }
  if (!task->m_complete.load())
    return false;
  if (task->m_buffer) {
    ASSERT_MSG(format, "wfx");
    // Each successful poll adds a reference that the caller must release. Without a buffer, bytes
    // and format are left untouched.
    SndGetDevice()->AddRefSound(task->m_buffer);
    *buffer = task->m_buffer;
    *bytes = task->m_bufferBytes;
    *format = task->m_format;
  }
  // A running stream keeps its handle, since closing it would stop the refills.
  if (!(task->IsStream() && task->m_buffer)) {
    HandleClose(*handle);
    *handle = nullptr;
  }
  return true;
}

void SndDecodeSetCompletion(HDecodeTask handle, SndDecodeCompletionProc proc, void *param) {
  ASSERT(handle);
  CDecodeTask *task = GetTask(handle);
  // Nothing is left to wait for, so the callback runs at once.
  if (!task) {
    if (proc)
      proc(param);
    return;
  }
  // Stored before the procedure, so whoever sees the procedure also sees its parameter. A
  // procedure lets the task be collected while its handle is still open, and makes a stream stop.
  task->m_completionParam = param;
  task->m_completion.store(proc);
}

void SndDecodeCollect() {
  uint32_t now = SndNow();
  if (s_collectedOnce && now - s_lastCollect < COLLECT_INTERVAL_MS)
    return;
  s_collectedOnce = true;
  s_lastCollect = now;
  std::vector<CDecodeTask *> done;
  s_lock.Enter();
  size_t count = s_finished.size();
  for (size_t i = 0; i < count; ++i) {
    CDecodeTask *task = s_finished.front();
    s_finished.pop_front();
    // Still owned and without a callback, so it has to stay. It moves to the back and the search
    // ends, so the next collection starts with a different task.
    if (task->m_owner.load() && !task->m_completion.load()) {
      s_finished.push_back(task);
      break;
    }
    done.push_back(task);
  }
  s_lock.Leave();
  // Outside the lock, because destructors release buffers and run completion procedures, which may
  // queue new tasks.
  for (CDecodeTask *task : done)
    delete task;
}

uint32_t SndDecodePendingCount() { return s_pendingDecodes; }
