/*
 * Builds compiled scripts byte by byte, plays them through the normal sound calls and checks what
 * they did. The fixture writes each built file into a scratch folder, where its names resolve to
 * two samples, a and b. Loading is stepped apart from running, so a test can hold a loaded script
 * that has not executed yet; the Frame calls then advance the clock and run it. Results are read
 * back from the recorded device calls, the sound variables, the captured log and the counters of
 * scripts and queued sounds.
 */
#include <set>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/path.h"
#include "engine/sound/sndfixture_test.h"
#include "engine/sound/sndscript_internal.h"
#include "testing/wait.h"

namespace {

// A compiled script: its code and the names it plays.
class Script {
public:
  // Takes any byte unchecked, so it also writes one-byte operands and codes that are not
  // operations, such as 48.
  Script &Op(uint8_t op) {
    m_code.push_back(op);
    return *this;
  }
  // Emits five bytes, the operand lowest byte first: 1000 becomes 02 E8 03 00 00. Negative values
  // go through the unsigned cast and keep their two's complement bits.
  Script &Push(int32_t value) {
    Op(SND_OP_PUSH);
    uint8_t le[4];
    BytePutLe32(le, (uint32_t)value);
    m_code.insert(m_code.end(), le, le + 4);
    return *this;
  }
  Script &Local(uint8_t op, uint8_t index) { return Op(op).Op(index); }
  // The target is a byte offset from the start of the code, not a distance from the jump, so 0
  // restarts the script. It is not checked against the code size; a fault case depends on that.
  Script &Jump(uint8_t op, uint16_t target) {
    Op(op);
    uint8_t le[2];
    BytePutLe16(le, target);
    m_code.insert(m_code.end(), le, le + 2);
    return *this;
  }
  Script &Name(const char16_t *name) {
    m_names.push_back(name);
    return *this;
  }
  uint16_t Here() const { return (uint16_t)m_code.size(); }
  Script &Raw(const std::string &bytes) {
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // value := what follows on the stack; sets the variable `code` to it.
  Script &SetVariable(uint32_t code) { return Push((int32_t)code).Op(SND_OP_SET_VARIABLE); }

  // Names are stored in the order they were added, and that order is the index the play operations
  // use. Each character goes out low byte first and two zero bytes end the name: "a" becomes 61 00
  // 00 00.
  std::string File() const {
    std::string names;
    for (const std::u16string &name : m_names) {
      for (char16_t ch : name) {
        names.push_back((char)(ch & 0xFF));
        names.push_back((char)(ch >> 8));
      }
      names.append(2, '\0');
    }
    // The fifth byte is the container type, SND_SCRIPT_CONTAINER_TYPE; the chunks follow it
    // directly.
    std::string file("fflq\x08", 5);
    Chunk(&file, SND_SCRIPT_CHUNK_NAMES, names);
    Chunk(&file, SND_SCRIPT_CHUNK_CODE, std::string(m_code.begin(), m_code.end()));
    return file;
  }

private:
  std::vector<uint8_t> m_code;
  std::vector<std::u16string> m_names;

  // Writes the id and the data size, four bytes each with the lowest first, then the data; the
  // size leaves out the eight header bytes. Empty data adds no chunk at all, so a script without
  // names has just its code chunk.
  static void Chunk(std::string *file, uint32_t id, const std::string &data) {
    if (data.empty())
      return;
    uint8_t header[8];
    BytePutLe32(header, id);
    BytePutLe32(header + 4, (uint32_t)data.size());
    file->append((const char *)header, 8);
    file->append(data);
  }
};

// Variables the scripts write and the tests read back, which shows how far a script got without
// looking into its context.
constexpr uint32_t VAR_A = 0x1234;
constexpr uint32_t VAR_B = 0x5678;

class SndScriptTest : public SoundTest {
protected:
  // The samples are registered under full paths, because a script's names resolve against the
  // folder of its own file.
  void SetUp() override {
    SoundTest::SetUp();
    SndInit(1);
    AddSample(Child(u"a").c_str());
    AddSample(Child(u"b").c_str(), 1, 2000);
    Frame(10);
  }

  // The name a script in the scratch folder plays for `name`.
  std::u16string Child(const char16_t *name) {
    char16_t folder[MAX_PATH], path[MAX_PATH];
    PathRemoveFileName(folder, m_files.Path("x").c_str(), MAX_PATH);
    PathCombine(path, folder, name, MAX_PATH);
    return path;
  }

  // Each call takes a new name, so two scripts of one test never share a file. The counter starts
  // at 0 for each test, since gtest builds a new fixture; the script that plays itself relies on
  // its file being "script0".
  std::u16string Write(const std::string &file) {
    std::string name = "script" + std::to_string(m_next++);
    m_files.Write(name.c_str(), file);
    return m_files.Path(name.c_str());
  }

  // Plays the script and lets its file load; its first run comes with the
  // next frame.
  HSound Start(const Script &script, uint32_t flags = 0) {
    // Steps just the cache and never a frame, so the script is loaded but none of its operations
    // has run on return. The wait also ends when the instance is gone, so a file that fails to
    // load does not hold it until the timeout.
    HSound sound = SndPlay(Write(script.File()).c_str(), flags);
    EXPECT_TRUE(WaitUntil([&] {
      SndCacheStepPending();
      CSoundImp *imp = SndGetInstance(sound);
      return !imp || imp->m_context;
    }));
    return sound;
  }

  // The handle still belongs to the instance: callers do not close it, and must duplicate it to
  // read the context after the sound ends. Null once the instance is gone.
  HSndScriptContext Context(HSound sound) {
    CSoundImp *imp = SndGetInstance(sound);
    return imp ? imp->m_context : nullptr;
  }

  // Both fragments must stand in the same line, so two unrelated messages cannot pass as one.
  static bool LoggedScriptEnd(LogCapture *log) {
    for (const std::u16string &line : log->Lines())
      if (line.find(u"Sound script") != std::u16string::npos &&
          line.find(u"the script ends") != std::u16string::npos)
        return true;
    return false;
  }

  uint32_t m_next = 0;
};

TEST_F(SndScriptTest, WaitDelaysTheNextPlay) {
  Script script;
  // The final long wait keeps the script, and so its context, alive for the child count below.
  script.Name(u"a").Push(1000).Op(SND_OP_WAIT).Push(0).Op(SND_OP_PLAY).Push(100000).Op(SND_OP_WAIT);
  HSound sound = Start(script);
  Frame(0);
  // Read after the first run, which is when the 1000 ms wait began; Frame(0) runs the script
  // without moving the clock.
  uint32_t start = ExeTimeGetMs();
  EXPECT_EQ(Plays(), 0u);
  Frame(990);
  EXPECT_EQ(Plays(), 0u);
  Frame(10);
  ASSERT_EQ(Plays(), 1u);
  EXPECT_EQ(RecDevCalls(RECDEV_OP_PLAY)[0].timeMs - start, 1000u);
  EXPECT_EQ(SndScriptChildCount(Context(sound)), 1u);
  HandleClose(sound);
}

// Every bad operand or malformed piece of code ends its script with a log
// line, after the operation completed with a safe value; nothing asserts.
TEST_F(SndScriptTest, FaultsEndOnlyTheirScript) {
  struct Case {
    const char *what;
    Script script;
  };
  // Adds a 100 s wait, so a script that got past its bad operation would still be playing when
  // checked. The argument is a copy; the extended script is the return value.
  auto wait = [](Script s) { return s.Push(100000).Op(SND_OP_WAIT); };
  // The last value pushed is on top of the stack, so the fade cases push the type last and the
  // scale before it. The truncated cases go without the added wait, because its bytes would fill
  // in the missing operand.
  const Case cases[] = {
      {"wait 0", Script().Push(0).Op(SND_OP_WAIT)},
      {"wait 400000", Script().Push(400000).Op(SND_OP_WAIT)},
      {"fade type 5", wait(Script().Push(0).Push(50).Push(5).Op(SND_OP_FADE_TYPE))},
      {"fade type -1", wait(Script().Push(0).Push(50).Push(-1).Op(SND_OP_FADE_TYPE))},
      {"fade scale 101", wait(Script().Push(0).Push(101).Push(1).Op(SND_OP_FADE_TYPE))},
      {"fade scale -1", wait(Script().Push(0).Push(-1).Push(1).Op(SND_OP_FADE_TYPE))},
      {"environment 0 of none", wait(Script().Push(0).Op(SND_OP_ENVIRONMENT))},
      {"environment -1", wait(Script().Push(-1).Op(SND_OP_ENVIRONMENT))},
      {"pop of an empty stack", wait(Script().Op(SND_OP_POP))},
      {"store from an empty stack", wait(Script().Local(SND_OP_STORE_LOCAL, 0))},
      {"local 32", wait(Script().Push(1).Local(SND_OP_STORE_LOCAL, 32))},
      {"name index 1 of 1", wait(Script().Name(u"a").Push(1).Op(SND_OP_PLAY))},
      {"name index -1", wait(Script().Name(u"a").Push(-1).Op(SND_OP_PLAY))},
      {"music name 3", wait(Script().Push(0).Push(0).Push(0).Push(3).Op(SND_OP_MUSIC_START))},
      {"pan 101", wait(Script().Push(101).Op(SND_OP_PAN))},
      {"pitch 10", wait(Script().Push(10).Op(SND_OP_PITCH))},
      {"volume key 1", wait(Script().Push(0).Push(1).Op(SND_OP_VOLUME_KEY))},
      {"value 5", wait(Script().Push(5).Op(SND_OP_CHECK_0_4))},
      {"unknown operation", wait(Script().Op(48))},
      {"truncated immediate", Script().Raw(std::string("\x02\x01", 2))},
      {"truncated jump", Script().Raw(std::string("\x09", 1))},
      {"jump past the end", Script().Jump(SND_OP_JUMP, 500)},
  };
  // The stack holds SND_SCRIPT_STACK, 32 values, so the 33rd push is the one that fails.
  Script full;
  for (int i = 0; i < 33; ++i)
    full.Push(i);
  wait(full);

  auto check = [&](const char *what, const Script &script) {
    SCOPED_TRACE(what);
    // The bad fade scales come with type 1, so this is the volume that would move if a refused
    // fade started anyway. The 5 s frame below gives such a fade time to show.
    int32_t before = SndGetTypeMillibels(1);
    LogCapture log;
    HSound sound = Start(script);
    Frame(0);
    EXPECT_FALSE(SndIsPlaying(sound));
    EXPECT_TRUE(LoggedScriptEnd(&log));
    Frame(5000);
    EXPECT_EQ(SndGetTypeMillibels(1), before);  // no fade started
    HandleClose(sound);
  };
  for (const Case &c : cases)
    check(c.what, c.script);
  check("push onto a full stack", full);

  // The same operations with good operands keep their script waiting.
  const Case good[] = {
      {"fade type 4", wait(Script().Push(0).Push(100).Push(4).Op(SND_OP_FADE_TYPE))},
      {"wait 300000", Script().Push(300000).Op(SND_OP_WAIT)},
      {"local 31", wait(Script().Push(1).Local(SND_OP_STORE_LOCAL, 31))},
  };
  // These operands sit at or near the accepted limit: type 4 against 5, scale 100 against 101,
  // local 31 against 32. A check that is too strict fails here, one that is too loose fails above.
  for (const Case &c : good) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    HSound sound = Start(c.script);
    Frame(0);
    EXPECT_TRUE(SndIsPlaying(sound));
    EXPECT_FALSE(LoggedScriptEnd(&log));
    HandleClose(sound);
  }
}

TEST_F(SndScriptTest, EnvironmentIndexInTheTableSelectsAZone) {
  // Two entries make index 1 valid, as indices count from 0. The fault test covers the empty
  // table, where even index 0 is refused.
  SndReverbProperties props = {};
  SndAddEnvironment(&props);
  SndAddEnvironment(&props);
  Script script;
  script.Push(1).Op(SND_OP_ENVIRONMENT).Push(100000).Op(SND_OP_WAIT);
  HSound sound = Start(script);
  Frame(0);
  CSoundImp *zones[4];
  ASSERT_EQ(SndGetEnvironmentZones(zones, 4), 1u);
  EXPECT_EQ(zones[0], SndGetInstance(sound));
  EXPECT_EQ(zones[0]->m_environment, 1);
  HandleClose(sound);
}

TEST_F(SndScriptTest, LoopWithoutWaitEndsAfter499Operations) {
  // Local 0 counts the passes: three operations and a jump each.
  Script script;
  // Storing a local leaves its value on the stack, so the pop that follows is needed. Without it
  // the stack would grow by one each pass and overflow its 32 slots long before the operation
  // limit.
  script.Local(SND_OP_LOAD_LOCAL, 0).Push(1).Op(SND_OP_ADD).Local(SND_OP_STORE_LOCAL, 0);
  script.Op(SND_OP_POP).Push((int32_t)VAR_A).Op(SND_OP_POP).Jump(SND_OP_JUMP, 0);
  // Each pass is 8 operations; the counter is written in the fourth.
  HSound sound = Start(script);
  ASSERT_TRUE(Context(sound));
  // Kept to read after its instance ended.
  HSndScriptContext context = HandleDuplicate(Context(sound));
  LogCapture log;
  Frame(0);
  EXPECT_FALSE(SndIsPlaying(sound));
  EXPECT_TRUE(LoggedScriptEnd(&log));
  // 499 / 8 gives 62 full passes, 496 operations. The 3 left over load, push and add but do not
  // reach the store, so the local stays at 62.
  EXPECT_EQ(SndScriptGetLocal(context, 0), 499 / 8 + (499 % 8 >= 4));
  HandleClose(context);
  HandleClose(sound);
}

TEST_F(SndScriptTest, RandomOtherNeverRepeatsTheValue) {
  // Each run: r := op 39 (a 1, b 3, x 2); variable A := r; wait 10.
  Script script;
  // Operands go on in the order x, b, a. With x = 2 inside the range 1 to 3, just 1 and 3 may come
  // out.
  script.Push(2).Push(3).Push(1).Op(SND_OP_RANDOM_OTHER).SetVariable(VAR_A);
  script.Push(10).Op(SND_OP_WAIT).Jump(SND_OP_JUMP, 0);
  HSound sound = Start(script);
  std::set<int32_t> seen;
  for (int i = 0; i < 200; ++i) {
    // The frame matches the script's 10 ms wait, giving one draw per pass. It comes before the
    // read, so the variable's initial 0 does not get into the set.
    Frame(10);
    seen.insert(SndGetVariable(VAR_A));
  }
  EXPECT_EQ(seen, (std::set<int32_t>{1, 3}));
  HandleClose(sound);
}

TEST_F(SndScriptTest, WaitForChildrenHoldsUntilBothEnded) {
  // "a" lasts 1 s, "b" 2 s.
  Script script;
  script.Name(u"a").Name(u"b").Push(0).Op(SND_OP_PLAY).Push(1).Op(SND_OP_PLAY);
  script.Op(SND_OP_WAIT_CHILDREN).Push(7).SetVariable(VAR_B).Push(100000).Op(SND_OP_WAIT);
  HSound sound = Start(script);
  Frame(0);
  EXPECT_EQ(Plays(), 2u);
  // Nineteen frames reach 1900 ms, well after "a" ended at 1000 and just before "b" ends at 2000.
  // A wait that returned after the first child would fail here.
  for (int ms = 0; ms < 1900; ms += 100) {
    Frame(100);
    ASSERT_EQ(SndGetVariable(VAR_B), 0) << ms;
  }
  for (int i = 0; i < 10 && !SndGetVariable(VAR_B); ++i)
    Frame(100);
  EXPECT_EQ(SndGetVariable(VAR_B), 7);
  EXPECT_EQ(SndScriptChildCount(Context(sound)), 0u);
  HandleClose(sound);
}

TEST_F(SndScriptTest, EndedScriptLivesWhileItsChildrenPlay) {
  Script script;
  // With no wait, the code is finished in its first run; from then on only the 2 s child keeps the
  // sound playing and the script counted.
  script.Name(u"b").Push(0).Op(SND_OP_PLAY);
  HSound sound = Start(script);
  Frame(0);
  EXPECT_EQ(SndGetPerfCounter(SND_PERF_SCRIPTS), 1u);
  Frame(1000);
  EXPECT_TRUE(SndIsPlaying(sound));
  for (int i = 0; i < 20 && SndIsPlaying(sound); ++i)
    Frame(100);
  EXPECT_FALSE(SndIsPlaying(sound));
  EXPECT_EQ(SndGetPerfCounter(SND_PERF_SCRIPTS), 0u);
  HandleClose(sound);
}

TEST_F(SndScriptTest, LoopingChildOnlyWithAHandle) {
  // Duration 0 asks for a looping child, which a sound without handle
  // cannot own.
  Script script;
  script.Name(u"a").Push(0).Op(SND_OP_DURATION).Push(0).Op(SND_OP_PLAY);
  script.Push(100000).Op(SND_OP_WAIT);
  const std::string file = script.File();
  struct {
    bool handle;
    bool looping;
  } cases[] = {{true, true}, {false, false}};
  for (const auto &c : cases) {
    // Drops the previous case's calls, so that index 0 below is this case's play.
    RecDevClearCalls();
    std::u16string path = Write(file);
    HSound sound = c.handle ? SndPlay(path.c_str(), 0) : SndPlay(path.c_str(), SND_FLAG_NO_HANDLE);
    // Polls for the play itself, because a sound started without a handle gives no instance to
    // look up.
    ASSERT_TRUE(WaitUntil([&] {
      Frame(0);
      return Plays() == 1;
    }));
    EXPECT_EQ((RecDevCalls(RECDEV_OP_PLAY)[0].flags & SND_FLAG_LOOPING) != 0, c.looping);
    if (sound)
      HandleClose(sound);
    // A script without a handle cannot be closed and would sit in its 100 s wait, so it is stopped
    // before the next case.
    SndStopAll(0);
  }
}

TEST_F(SndScriptTest, CategoryModeMakesOnlyTheFirstChild3d) {
  m_files.Write("three.ini", "[three]\nMinSounds=300\nMaxSounds=300\n3DMode=1\n");
  SndLoadCategories(m_files.Path("three.ini").c_str());
  Script script;
  // The category is set again before the second play, so the missing 3-D flag there cannot come
  // from the category having been lost. The first child also takes the sound's own position, x =
  // 10.
  script.Name(u"a").Push((int32_t)SndNameToCode(u"three")).Op(SND_OP_CATEGORY);
  script.Push(0).Op(SND_OP_PLAY);
  script.Push((int32_t)SndNameToCode(u"three")).Op(SND_OP_CATEGORY).Push(0).Op(SND_OP_PLAY);
  script.Push(100000).Op(SND_OP_WAIT);
  const float pos[3] = {10.0f, 0.0f, 0.0f};
  HSound sound = SndPlay3d(Write(script.File()).c_str(), 0, pos, 1.0f);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(0);
    return Plays() == 2;
  }));
  std::vector<RecDevCall> plays = RecDevCalls(RECDEV_OP_PLAY);
  EXPECT_NE(plays[0].flags & SND_FLAG_3D, 0u);
  EXPECT_EQ(plays[0].pos[0], 10.0f);
  EXPECT_EQ(plays[1].flags & SND_FLAG_3D, 0u);
  HandleClose(sound);
}

TEST_F(SndScriptTest, StopEndsTheChildrenAndClosingEndsTheScript) {
  Script script;
  // Duration 0 makes the child loop, so it cannot run out by itself; an empty queue below must
  // come from the stop or the close.
  script.Name(u"a").Push(0).Op(SND_OP_DURATION).Push(0).Op(SND_OP_PLAY);
  script.Push(100000).Op(SND_OP_WAIT);
  for (bool stop : {true, false}) {
    HSound sound = Start(script);
    Frame(0);
    ASSERT_EQ(SndQueuedCount(), 1u);  // the looping child
    if (stop)
      SndStop(sound, 0);
    HandleClose(sound);
    EXPECT_EQ(SndQueuedCount(), 0u);
    EXPECT_EQ(SndGetPerfCounter(SND_PERF_SCRIPTS), 0u);
  }
}

TEST_F(SndScriptTest, ParametersReachTheScript) {
  // Variable A := parameter 5, each 10 ms.
  Script script;
  // Reads the parameter again on each pass, so a value set from outside shows up at the next run,
  // 10 ms later. A parameter nobody has set reads as 0.
  script.Push(5).Op(SND_OP_GET_PARAM).SetVariable(VAR_A).Push(10).Op(SND_OP_WAIT);
  script.Jump(SND_OP_JUMP, 0);
  HSound sound = Start(script);
  Frame(0);
  EXPECT_EQ(SndGetVariable(VAR_A), 0);
  SndSetParam(sound, 5, -42);
  Frame(10);
  EXPECT_EQ(SndGetVariable(VAR_A), -42);
  HandleClose(sound);
}

TEST_F(SndScriptTest, ReinitRestartsScriptsWithZeroedLocals) {
  // Local 0 := local 0 + 1; variable A := local 0; wait.
  Script script;
  // The store leaves the sum on the stack, and SetVariable takes it from there as its value.
  script.Local(SND_OP_LOAD_LOCAL, 0).Push(1).Op(SND_OP_ADD).Local(SND_OP_STORE_LOCAL, 0);
  script.SetVariable(VAR_A).Push(100000).Op(SND_OP_WAIT);
  HSound sound = Start(script);
  Frame(0);
  EXPECT_EQ(SndGetVariable(VAR_A), 1);
  uint32_t scriptBytes = SndCacheScriptBytes();
  EXPECT_GT(scriptBytes, 0u);

  // A changed option re-creates the device: samples go, the script stays.
  SndSetOptimizeStereo(true);
  EXPECT_EQ(SndCacheBytes(), scriptBytes);
  // Checked before any frame, so the zero comes from the restart itself and not from a new run.
  EXPECT_EQ(SndScriptGetLocal(Context(sound), 0), 0);
  // Clears the 1 left by the first run, so the 1 read below must be written anew. A local that had
  // kept its value would give 2.
  SndSetVariable(VAR_A, 0);
  Frame(0);
  EXPECT_EQ(SndGetVariable(VAR_A), 1);  // ran again from the start
  EXPECT_EQ(SndGetPerfCounter(SND_PERF_SCRIPTS), 1u);
  HandleClose(sound);
}

TEST_F(SndScriptTest, ScriptPlayingItselfRunsOncePerFrame) {
  // Plays its own file and ends; each copy does the same.
  std::u16string path = Write(Script().Name(u"script0").Push(0).Op(SND_OP_PLAY).File());
  HSound sound = SndPlay(path.c_str(), 0);
  ASSERT_TRUE(WaitUntil([&] {
    SndCacheStepPending();
    return Context(sound) != nullptr;
  }));
  // A copy may first run in the frame after the one that started it, so the count grows by at most
  // one per frame: 2 after the first, 6 after the fifth. Running copies at once would recurse
  // without end inside one frame.
  for (uint32_t frame = 1; frame <= 5; ++frame) {
    Frame(10);
    EXPECT_LE(SndGetPerfCounter(SND_PERF_SCRIPTS), frame + 1);
  }
  HandleClose(sound);
}

TEST_F(SndScriptTest, HandlerStoppingEverySoundEndsTheRunningScript) {
  // Handler 9 stops every sound, the running script's instance included.
  SndRegisterHandler([](void *) { SndStopAll(0); }, 9, nullptr);
  Script script;
  // The handler is called from inside the script's own run, so the instance is stopped while its
  // code is still executing. The variable write after the call shows whether the run went on.
  script.Name(u"a").Push(0).Op(SND_OP_PLAY).Push(9).Op(SND_OP_CALL_HANDLER);
  script.Push(1).SetVariable(VAR_A).Push(100).Op(SND_OP_WAIT);
  HSound sound = Start(script);
  Frame(0);
  EXPECT_FALSE(SndIsPlaying(sound));
  EXPECT_EQ(SndGetPerfCounter(SND_PERF_SCRIPTS), 0u);
  EXPECT_EQ(SndQueuedCount(), 0u);
  EXPECT_EQ(SndGetVariable(VAR_A), 0);  // nothing ran after the stop
  // A later frame, with the handle still open, must cope with the ended script.
  Frame(100);
  HandleClose(sound);
  SndUnregisterHandler(9);
}

TEST_F(SndScriptTest, MalformedFilesPlayNothing) {
  // In order: no chunks at all; a code chunk that claims 0x7FFFFFFF bytes but holds one; and a
  // names chunk of 3 bytes, which cuts a UTF-16 character in half, with no code chunk. The
  // explicit lengths keep the zero bytes in the strings.
  const std::string files[] = {
      std::string("fflq\x08", 5),
      std::string("fflq\x08\x02\x00\x00\x00\xff\xff\xff\x7f\x02", 14),
      std::string("fflq\x08\x01\x00\x00\x00\x03\x00\x00\x00\x61\x00\x62", 16),
  };
  for (const std::string &file : files) {
    HSound sound = SndPlay(Write(file).c_str(), 0);
    EXPECT_TRUE(WaitUntil([&] {
      Frame(100);
      return !SndIsPlaying(sound);
    }));
    EXPECT_EQ(Plays(), 0u);
    HandleClose(sound);
  }
}

}  // namespace
