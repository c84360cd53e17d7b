/*
 * Runs a text store through document locks as an input method would and checks the status codes,
 * text, selection and records that come out. The fixture installs the window method table, advises
 * one scripted sink and gives the store focus. Locked puts the test's steps into the sink, and the
 * store calls them back when it grants the lock, since reads and edits outside a lock are refused.
 * Text is checked by reading it back under a lock of its own, and effects on the edit control by
 * draining the records, whose payloads the test that reads them must free.
 */
#include "base/os/ime/ctf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/os/osinput_internal.h"

namespace {

// The input method as the tests script it: what it does under each lock.
struct ScriptedSink : CTextStoreSink {
  // May be empty: the lock is then granted and reported as TS_OK with nothing done under it.
  std::function<int32_t(uint32_t)> body;
  std::vector<uint32_t> grants;
  uint32_t layoutChanges = 0;
  int32_t OnLockGranted(uint32_t flags) override {
    grants.push_back(flags);
    return body ? body(flags) : TS_OK;
  }
  void OnLayoutChange(uint32_t change, uint32_t view) override {
    EXPECT_EQ(change, TS_LC_CHANGE);
    EXPECT_EQ(view, 0u);
    ++layoutChanges;
  }
};

class TextStore : public testing::Test {
 protected:
  void SetUp() override {
    OsInputReset();
    ImeInstall(&IME_WINDOW_METHODS);
    // The sink has to be advised before a lock is requested, because a store without one answers
    // TS_E_UNEXPECTED.
    ASSERT_EQ(m_store.AdviseSink(&m_sink, 0), TS_OK);
    m_store.m_focused = true;
  }
  void TearDown() override {
    Records();
    ImeInstall(nullptr);
    OsInputReset();
  }
  // Runs `body` under a lock of that type (not again under a lock it
  // queued).
  int32_t Locked(uint32_t flags, std::function<void()> body) {
    // A write queued during a read calls the same body a second time. Without this flag the inner
    // request would run again under the write lock, fail there, and overwrite the results of the
    // first request with TS_E_FAIL.
    bool ran = false;
    m_sink.body = [&](uint32_t) {
      if (!ran) {
        ran = true;
        body();
      }
      return TS_OK;
    };
    int32_t result = 0;
    EXPECT_EQ(m_store.RequestLock(flags, &result), TS_OK);
    // The body refers to locals of this call, so it must not outlive it.
    m_sink.body = nullptr;
    return result;
  }
  std::u16string Text() {
    // Holds 64 units, and longer text would come back cut. The read takes a lock of its own, so
    // call this only after Locked has returned.
    char16_t buffer[64];
    uint32_t copied = 0;
    int32_t next;
    Locked(TS_LF_READ, [&] { m_store.GetText(0, -1, buffer, 64, &copied, nullptr, &next); });
    return std::u16string(buffer, copied);
  }
  // The records the store sent, as the layer hands them on.
  std::vector<OsMsg> Records() {
    std::vector<OsMsg> out;
    // Draining empties the queue, so a second call returns only newer records. Payload pointers
    // are handed over as they are and belong to the caller.
    OsMsg msg;
    while (OsInputGet(&msg))
      out.push_back(msg);
    return out;
  }

  CTextStore m_store{0};
  ScriptedSink m_sink;
};

}  // namespace

TEST_F(TextStore, AdviseOneSink) {
  ScriptedSink other;
  EXPECT_EQ(m_store.AdviseSink(&m_sink, 7), TS_OK);  // the mask only
  EXPECT_EQ(m_store.AdviseSink(&other, 0), CONNECT_E_ADVISELIMIT);
  // Only the sink that is advised can be removed, and once it is gone there is nobody to grant a
  // lock to, so the request below fails.
  EXPECT_EQ(m_store.UnadviseSink(&other), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(m_store.UnadviseSink(&m_sink), TS_OK);
  int32_t result;
  EXPECT_EQ(m_store.RequestLock(TS_LF_READ, &result), TS_E_UNEXPECTED);
  EXPECT_EQ(m_store.AdviseSink(&other, 0), TS_OK);
}

// Requests made while a lock is held: a write during a read waits for the
// read to end; a synchronous one is refused; anything else fails.
TEST_F(TextStore, LockRequestsDuringALock) {
  // The status has two parts: what RequestLock returns and what it stores as the result of the
  // lock. A synchronous write during a read returns TS_OK and stores the refusal, while a second
  // read fails in both.
  struct Case {
    const char *name;
    uint32_t held, inner;
    int32_t returned, result;
    std::vector<uint32_t> grants;
  } cases[] = {
      {"write during read", TS_LF_READ, TS_LF_READWRITE, TS_OK, TS_S_ASYNC,
       {TS_LF_READ, TS_LF_READWRITE}},
      {"sync write during read", TS_LF_READ, TS_LF_READWRITE | TS_LF_SYNC, TS_OK,
       TS_E_SYNCHRONOUS, {TS_LF_READ}},
      {"read during read", TS_LF_READ, TS_LF_READ, TS_E_FAIL, TS_E_FAIL, {TS_LF_READ}},
      {"write during write", TS_LF_READWRITE, TS_LF_READWRITE, TS_E_FAIL, TS_E_FAIL,
       {TS_LF_READWRITE}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_sink.grants.clear();
    int32_t returned = 0, result = 0;
    Locked(c.held, [&] { returned = m_store.RequestLock(c.inner, &result); });
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(m_sink.grants, c.grants);
  }
  int32_t result;
  EXPECT_EQ(m_store.RequestLock(TS_LF_READ, nullptr), TS_E_INVALIDARG);
  EXPECT_EQ(m_store.RequestLock(TS_LF_READ, &result), TS_OK);  // free again
}

TEST_F(TextStore, InsertAndReplace) {
  m_store.MirrorText(u"hello world", 11);
  // Selects 6..11, the word world, which the insert below replaces.
  m_store.MirrorSelection(5, 6, 11);
  CtfTextChange change = {};
  int32_t start = -1, end = -1;
  // Nothing changes outside a lock, with contradicting flags, or when asked.
  EXPECT_EQ(m_store.InsertTextAtSelection(0, u"x", 1, &start, &end, &change), TS_E_NOLOCK);
  Locked(TS_LF_READWRITE, [&] {
    EXPECT_EQ(m_store.InsertTextAtSelection(TS_IAS_NOQUERY | TS_IAS_QUERYONLY, u"x", 1, &start,
                                            &end, &change),
              TS_E_INVALIDARG);
    EXPECT_EQ(m_store.InsertTextAtSelection(TS_IAS_NOQUERY, nullptr, 1, &start, &end, &change),
              TS_E_INVALIDARG);
    // Only asks where the text would go: the range is reported as 6..11 and the text stays as it
    // was.
    ASSERT_EQ(m_store.InsertTextAtSelection(TS_IAS_QUERYONLY, u"x", 1, &start, &end, &change),
              TS_OK);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 11);
  });
  EXPECT_EQ(Text(), u"hello world");
  EXPECT_EQ(m_sink.layoutChanges, 0u);

  Locked(TS_LF_READWRITE, [&] {
    ASSERT_EQ(m_store.InsertTextAtSelection(0, u"there", 5, &start, &end, &change), TS_OK);
  });
  EXPECT_EQ(Text(), u"hello there");
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 11);
  EXPECT_EQ(change.start, 6);
  EXPECT_EQ(change.oldEnd, 11);
  EXPECT_EQ(change.newEnd, 11);
  // The layout change is told once the lock ends.
  EXPECT_EQ(m_sink.layoutChanges, 1u);

  // SetText clips its range to the text and makes it the selection.
  Locked(TS_LF_READWRITE, [&] {
    // The end 99 is cut to the length 11, so 5..11 becomes one unit and six units remain.
    EXPECT_EQ(m_store.SetText(5, 99, u"!", 1, &change), TS_OK);
  });
  EXPECT_EQ(Text(), u"hello!");
  EXPECT_EQ(change.oldEnd, 11);
}

TEST_F(TextStore, GetText) {
  struct Case {
    const char *name;
    int32_t start, end;
    uint32_t size;
    int32_t status;
    std::u16string text;
    int32_t next;
  } cases[] = {
      {"range", 1, 3, 16, TS_OK, u"bc", 3},
      {"end below start reads to the end", 2, -1, 16, TS_OK, u"cde", 5},
      {"end past the text", 2, 50, 16, TS_OK, u"cde", 5},
      {"cut to the buffer", 0, 5, 2, TS_OK, u"ab", 2},
      {"at the end", 5, 9, 16, TS_OK, u"", 5},
      {"before the start", -1, 2, 16, TS_E_INVALIDPOS, u"", 0},
      {"past the end", 6, 9, 16, TS_E_INVALIDPOS, u"", 0},
  };
  m_store.MirrorText(u"abcde", 5);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char16_t buffer[16];
    // Preset to a wrong number, so that the failing cases show that GetText sets both counts to
    // zero even then.
    uint32_t copied = 99, runs = 99;
    int32_t next = 0;
    Locked(TS_LF_READ, [&] {
      EXPECT_EQ(m_store.GetText(c.start, c.end, buffer, c.size, &copied, &runs, &next), c.status);
    });
    EXPECT_EQ(std::u16string(buffer, copied), c.text);
    EXPECT_EQ(runs, c.text.empty() ? 0u : 1u);
    if (c.status == TS_OK) {
      EXPECT_EQ(next, c.next);
    }
  }
  char16_t buffer[4];
  uint32_t copied;
  int32_t next;
  EXPECT_EQ(m_store.GetText(0, 2, buffer, 4, &copied, nullptr, &next), TS_E_NOLOCK);
}

// The active end of the selection comes from the caret; a selection the
// input method sets is told to the edit control unless it is composing.
TEST_F(TextStore, Selection) {
  struct Case {
    const char *name;
    CtfSelection set;
    CtfSelection got;
    bool reported;
  } cases[] = {
      {"caret at the start", {1, 3, TS_AE_START, false}, {1, 3, TS_AE_START, false}, true},
      {"caret at the end", {1, 3, TS_AE_END, false}, {1, 3, TS_AE_END, false}, true},
      {"interim has no active end", {2, 3, TS_AE_START, true}, {2, 3, TS_AE_NONE, true}, true},
      {"clipped to the text", {4, 40, TS_AE_END, false}, {4, 5, TS_AE_END, false}, true},
  };
  m_store.MirrorText(u"abcde", 5);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CtfSelection got = {};
    uint32_t fetched = 0;
    Locked(TS_LF_READWRITE, [&] {
      ASSERT_EQ(m_store.SetSelection(1, &c.set), TS_OK);
      ASSERT_EQ(m_store.GetSelection(TS_DEFAULT_SELECTION, 1, &got, &fetched), TS_OK);
    });
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(got.start, c.got.start);
    EXPECT_EQ(got.end, c.got.end);
    EXPECT_EQ(got.activeEnd, c.got.activeEnd);
    EXPECT_EQ(got.interim, c.got.interim);
    std::vector<OsMsg> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, OS_MSG_IME_SELECTION);
    // The caret goes to the start only for a plain selection with its active end there. For 1..3
    // that gives 1, with the active end at the end it gives 3, and an interim selection 2..3 gives
    // 3.
    EXPECT_EQ(records[0].x, c.set.interim || c.set.activeEnd != TS_AE_START ? c.got.end
                                                                           : c.got.start);
    // The range is sent after clipping: 4..40 in five units of text goes out as 4..5.
    EXPECT_EQ(records[0].value, (uint32_t)c.got.start);
    EXPECT_EQ(records[0].flag, (uint32_t)c.got.end);
  }
  CtfSelection two[2] = {};
  uint32_t fetched;
  EXPECT_EQ(m_store.GetSelection(0, 1, two, &fetched), TS_E_NOLOCK);
  Locked(TS_LF_READWRITE, [&] {
    EXPECT_EQ(m_store.SetSelection(2, two), TS_E_INVALIDARG);
    EXPECT_EQ(m_store.GetSelection(2, 1, two, &fetched), TS_E_INVALIDARG);
    m_store.OnStartComposition();
    EXPECT_EQ(m_store.SetSelection(1, two), TS_OK);
  });
  EXPECT_TRUE(Records().empty());  // not while composing
}

// A composition's edits reach the edit control as composition records with
// one run per stretch of equal display attributes.
TEST_F(TextStore, CompositionRecords) {
  m_store.MirrorText(u"ab", 2);
  // The caret between a and b. Three units put there make axyzb with the composition at 1..4.
  m_store.MirrorSelection(1, 1, 1);
  CtfTextChange change;
  Locked(TS_LF_READWRITE, [&] {
    EXPECT_TRUE(m_store.OnStartComposition());
    m_store.SetText(1, 1, u"xyz", 3, &change);
  });
  m_store.OnUpdateComposition(1, 1, 1, 4);
  const CtfAttrRange ranges[] = {{1, 2, 1}, {2, 3, CTF_ATTR_UNKNOWN}, {3, 4, 9}};
  // The record goes out at the end of the edit: the start, the new text and the update before it
  // add none of their own, as the count of one below shows.
  m_store.OnEndEdit(ranges, 3);
  std::vector<OsMsg> records = Records();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].kind, OS_MSG_IME_COMPOSITION);
  // The block is a header, then the text with its terminator, then the runs.
  const uint8_t *block = (const uint8_t *)records[0].payload;
  ImeCompositionHeader header;
  memcpy(&header, block, sizeof(header));
  EXPECT_EQ(header.composing, 1u);
  EXPECT_EQ(header.start, 1u);
  EXPECT_EQ(header.end, 4u);
  EXPECT_EQ(header.textBytes, 12u);
  EXPECT_EQ(std::u16string((const char16_t *)(block + sizeof(header))), u"axyzb");
  // An unreadable range keeps the attribute before it; 9 is folded into 6.
  ASSERT_EQ(header.runCount, 2u);
  // Run positions count from the start of the whole text, not of the composition: x and y are
  // 1..3, z is 3..4.
  ImeRun runs[2];
  memcpy(runs, block + sizeof(header) + header.textBytes, sizeof(runs));
  EXPECT_EQ(runs[0].start, 1u);
  EXPECT_EQ(runs[0].end, 3u);
  EXPECT_EQ(runs[0].attribute, 1u);
  EXPECT_EQ(runs[1].start, 3u);
  EXPECT_EQ(runs[1].end, 4u);
  EXPECT_EQ(runs[1].attribute, 6u);
  MemFree(records[0].payload);

  m_store.OnEndComposition(1, 4);
  m_store.OnEndEdit(nullptr, 0);
  records = Records();
  ASSERT_EQ(records.size(), 1u);
  memcpy(&header, records[0].payload, sizeof(header));
  EXPECT_EQ(header.composing, 0u);
  EXPECT_EQ(header.runCount, 0u);
  MemFree(records[0].payload);
}

// Attributes past the table's 256 positions are dropped, not written
// beyond it.
TEST_F(TextStore, CompositionFarIntoTheText) {
  std::u16string text(300, u'a');
  m_store.MirrorText(text.data(), (uint32_t)text.size());
  m_store.OnStartComposition();
  // The composition covers 250..300, so positions 250 to 255 still fit in the table and give the
  // one run expected below.
  m_store.OnUpdateComposition(250, 250, 250, 300);
  const CtfAttrRange ranges[] = {{250, 300, 1}};
  m_store.OnEndEdit(ranges, 1);
  std::vector<OsMsg> records = Records();
  ASSERT_EQ(records.size(), 1u);
  ImeCompositionHeader header;
  memcpy(&header, records[0].payload, sizeof(header));
  EXPECT_EQ(header.runCount, 1u);
  MemFree(records[0].payload);
}

TEST_F(TextStore, StatusOnlyWhileFocused) {
  m_store.ReportStatus(0x0412, true);
  // Without focus the second report sends nothing, so the one record left is the Korean one from
  // layout 0x0412.
  m_store.m_focused = false;
  m_store.ReportStatus(0x0411, true);
  std::vector<OsMsg> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, OS_MSG_IME_STATUS);
  EXPECT_EQ(records[0].x, 1);
  EXPECT_EQ(records[0].value, 1u);
  EXPECT_EQ(records[0].flag, IME_LANG_KOR);
}
