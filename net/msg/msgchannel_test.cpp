/*
 * Checks how message descriptions are validated and how channels are registered, looked up, held
 * and shut down. Bad descriptions and bad calls must end the process with exit code 1 and a text
 * naming the failed condition, so they run as death tests, whose registrations stay in the child
 * process. The other tests unregister or shut down what they registered before they finish,
 * because channels are shared by the whole process and a leftover entry would collide with a later
 * test.
 */
#include "net/msg/msgchannel.h"

#include <gtest/gtest.h>

namespace {

// Registration asserts a dispatch procedure, so receive entries need one. No test here decodes,
// and this one is only compared by address.
uint32_t Ok(const void *, void *) {
  return 1;
}

// Channels of these tests use protocols no module registers.
constexpr uint32_t PROTOCOL = 0x40;
constexpr uint32_t LARGE_PROTOCOL = 0xc0;  // bit 7: large fields both ways

// The words start with the id, and the expected size includes the id's own 4-byte slot.
struct ValidateCase {
  const char *name;
  std::vector<uint32_t> cmds;
  uint32_t fieldLimit;
  uint32_t bytes;
};

// A field word reads from its low end: type, index, count. 0x82b is type 11, index 2, count 8: at
// most 8 elements of 1 << 2 bytes, hence a 4-byte count and 32 bytes of room. A group is sized
// with one item more than its count: 0x400c allows 64 items, and the expected size has 65 of 4
// bytes.
TEST(MsgDefValidate, RecordSizes) {
  const ValidateCase cases[] = {
      {"id only", {7}, 512, 4},
      {"values", {7, 0x000, 0x001, 0x002, 0x003}, 512, 4 + 4 + 4 + 8 + 12},
      {"integers take a word", {7, 0x104, 0x208, 0x404}, 512, 4 + 12},
      {"blocks", {7, 0x505, 0x1009}, 512, 4 + 5 + 16},
      {"string of 122", {7, 0x7a17}, 512, 4 + 244},
      {"array of 8 words", {7, 0x82b, 0x00a}, 512, 4 + 4 + 32},
      {"array then value", {7, 0x1001b, 0x006, 0x000}, 4096, 4 + 4 + 512 + 4},
      {"group of 64 words", {7, 0x400c, 0x404}, 512, 4 + 4 + 65 * 4},
      {"group after fields", {7, 0x000, 0x20c, 0x000, 0x0217}, 512, 4 + 4 + 4 + 3 * (4 + 4)},
      {"largest block", {7, 0x100005}, 4096, 4 + 4096},
  };
  for (const ValidateCase &c : cases)
    EXPECT_EQ(MsgDefValidate(c.cmds.data(), (uint32_t)c.cmds.size(), c.fieldLimit), c.bytes)
        << c.name;
}

// The text is a regular expression matched against the child's error output, so the brackets of
// the quoted condition are escaped.
struct BadCase {
  std::vector<uint32_t> cmds;
  const char *text;
};

// The field limit is 512 bytes. 0x20105 is a block of 513 bytes, 0x10217 a string of 258
// characters where 256 fit, and 0x810c a group of 129 items. 0x717 has an odd 7 characters, which
// would end the string off a 4-byte boundary. After 0x82b the array data must come at once, so a
// value, a second count or the end fails. 0xffffffbb announces 0xffffff elements of 2,048 bytes, a
// product past 32 bits.
TEST(MsgDefValidateDeathTest, BadDescriptions) {
  const BadCase cases[] = {
      {{7, 0x00d}, "No valid case for switch variable 'cmds\\[i\\]'"},
      {{7, 0x004}, "cmdBytes && \\(cmdBytes <= maxFieldBytes\\)"},
      {{7, 0x504}, "cmdBytes <= sizeof\\(dword\\)"},
      {{7, 0x20105}, "cmdBytes && \\(cmdBytes <= maxFieldBytes\\)"},
      {{7, 0x82b, 0x000}, "!lastFieldMaxVarBytes"},
      {{7, 0x82b}, "!lastFieldMaxVarBytes"},
      {{7, 0x82b, 0x82b}, "!lastFieldMaxVarBytes"},
      {{7, 0x00a}, "lastFieldMaxVarBytes && \\(lastFieldMaxVarBytes <= maxFieldBytes\\)"},
      {{7, 0x0b, 0x06}, "currFieldMaxVarBytes && \\(currFieldMaxVarBytes <= maxFieldBytes\\)"},
      {{7, 0x2012b, 0x06}, "currFieldMaxVarBytes && \\(currFieldMaxVarBytes <= maxFieldBytes\\)"},
      {{7, 0xffffffbb, 0x06}, "currFieldMaxVarBytes && \\(currFieldMaxVarBytes <= maxFieldBytes\\)"},
      {{7, 0x717}, "! \\(strChars & \\(sizeof\\(dword\\) / sizeof\\(wchar\\) - 1\\)\\)"},
      {{7, 0x10217}, "strChars && \\(strChars <= maxFieldBytes / sizeof\\(wchar\\)\\)"},
      {{7, 0x827}, "1 << MSG_FIELD_INDEX_GET\\(cmds\\[i\\]\\) == sizeof\\(wchar\\)"},
      {{7, 0x20c, 0x000, 0x20c, 0x000}, "!structCmdStartBytes"},
      {{7, 0x810c, 0x000}, "structMaxCount && \\(structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT\\)"},
      {{7, 0x20c}, "structItemBytes"},
  };
  for (const BadCase &c : cases)
    EXPECT_EXIT(MsgDefValidate(c.cmds.data(), (uint32_t)c.cmds.size(), 512),
                testing::ExitedWithCode(1), c.text)
        << c.text;
  EXPECT_EXIT(MsgDefValidate(nullptr, 1, 512), testing::ExitedWithCode(1), "cmds");
  const uint32_t one[] = {1};
  EXPECT_EXIT(MsgDefValidate(one, 0, 512), testing::ExitedWithCode(1), "count");
}

// These stand at namespace scope because a channel keeps pointers to the words, not copies; they
// must outlive every channel they are registered with.
const uint32_t MSG1[] = {1, 0x000};
const uint32_t MSG3[] = {3, 0x7a17};
const uint32_t BIG[] = {4, 0x100005};  // 4,096 bytes
const uint32_t SEND513[] = {5, 0x20105};

TEST(MsgChannel, RegisterAcquireRelease) {
  // Id 3 comes before id 1 because entries are placed by id, not by their position in the table.
  const MsgSendDef sends[] = {{MSG3, 2}, {MSG1, 2}};
  const MsgRecvDef recvs[] = {{MSG1, 2, Ok}, {BIG, 2, Ok}};
  MsgChannelRegister(PROTOCOL, nullptr, sends, 2, recvs, 1);
  // A second table of the same protocol adds to the same channel.
  MsgChannelRegister(PROTOCOL, nullptr, nullptr, 0, recvs + 1, 1);

  uint32_t largest = 99;
  MsgChannel *channel = MsgChannelAcquire(PROTOCOL, nullptr, &largest);
  ASSERT_TRUE(channel);
  EXPECT_EQ(largest, 4u + 4096u);  // receive sizes only
  // One reference belongs to the registration and one to the acquire above.
  EXPECT_EQ(channel->GetRefCount(), 2);
  // The id is the index, so the largest send id, 3, makes 4 entries, of which 0 and 2 are unused.
  EXPECT_EQ(channel->m_sendMsgs.Count(), 4u);
  EXPECT_EQ(MsgChannelGetSendDef(channel, 3)->cmds, MSG3);
  EXPECT_EQ(MsgChannelGetSendDef(channel, 1)->count, 2u);
  EXPECT_EQ(MsgChannelGetRecvDef(channel, 4)->dispatch, &Ok);
  // Unused entries and ids beyond the table are the peer's error, not ours.
  EXPECT_EQ(MsgChannelGetRecvDef(channel, 0), nullptr);
  EXPECT_EQ(MsgChannelGetRecvDef(channel, 2), nullptr);
  EXPECT_EQ(MsgChannelGetRecvDef(channel, 5), nullptr);
  EXPECT_EQ(MsgChannelGetRecvDef(channel, 0xffff), nullptr);

  // Another owner is another channel.
  uint32_t otherLargest = 99;
  EXPECT_EQ(MsgChannelAcquire(PROTOCOL, &largest, &otherLargest), nullptr);
  // It started at 99, so the 0 shows that a failed acquire still writes the size.
  EXPECT_EQ(otherLargest, 0u);

  // Unregistered, the channel lives on with the connection's reference.
  MsgChannelUnregister(PROTOCOL, nullptr);
  EXPECT_EQ(MsgChannelAcquire(PROTOCOL, nullptr, &otherLargest), nullptr);
  EXPECT_EQ(channel->GetRefCount(), 1);
  EXPECT_EQ(MsgChannelGetSendDef(channel, 3)->cmds, MSG3);
  MsgChannelRelease(channel);
}

// Nothing is compared: a refused field would end the process inside MsgChannelRegister, so
// returning from it is the pass.
TEST(MsgChannel, FieldLimitsByDirectionAndOwner) {
  // The client's receives allow 4,096 bytes; a large send needs bit 7 or
  // an owner.
  const MsgRecvDef recvs[] = {{BIG, 2, Ok}};
  MsgChannelRegister(PROTOCOL, nullptr, nullptr, 0, recvs, 1);
  MsgChannelUnregister(PROTOCOL, nullptr);
  const MsgSendDef sends[] = {{SEND513, 2}};
  MsgChannelRegister(LARGE_PROTOCOL, nullptr, sends, 1, nullptr, 0);
  MsgChannelUnregister(LARGE_PROTOCOL, nullptr);
  int owner;
  MsgChannelRegister(PROTOCOL, &owner, sends, 1, nullptr, 0);
  MsgChannelUnregister(PROTOCOL, &owner);
}

TEST(MsgChannelDeathTest, BadRegistrations) {
  const MsgSendDef send513[] = {{SEND513, 2}};
  EXPECT_EXIT(MsgChannelRegister(PROTOCOL, nullptr, send513, 1, nullptr, 0),
              testing::ExitedWithCode(1), "cmdBytes && \\(cmdBytes <= maxFieldBytes\\)");
  int owner;
  // With an owner the two limits change places, so the words that pass as an owner's send are one
  // byte too large as its receive.
  const MsgRecvDef recv513[] = {{SEND513, 2, Ok}};
  EXPECT_EXIT(MsgChannelRegister(PROTOCOL, &owner, nullptr, 0, recv513, 1),
              testing::ExitedWithCode(1), "cmdBytes && \\(cmdBytes <= maxFieldBytes\\)");

  const MsgSendDef twice[] = {{MSG1, 2}, {MSG1, 2}};
  EXPECT_EXIT(MsgChannelRegister(PROTOCOL, nullptr, twice, 2, nullptr, 0),
              testing::ExitedWithCode(1), "!dst->count");
  const MsgSendDef empty[] = {{MSG1, 0}};
  EXPECT_EXIT(MsgChannelRegister(PROTOCOL, nullptr, empty, 1, nullptr, 0),
              testing::ExitedWithCode(1), "msgs\\[i\\].count");
  const MsgRecvDef noDispatch[] = {{MSG1, 2, nullptr}};
  EXPECT_EXIT(MsgChannelRegister(PROTOCOL, nullptr, nullptr, 0, noDispatch, 1),
              testing::ExitedWithCode(1), "src->dispatch");

  // A group of 128 items of 64 bytes passes every field check but not the
  // record limit.
  const uint32_t tooBig[] = {2, 0x800c, 0x4005};
  // Sized as in RecordSizes, this is 4 + 4 + 129 * 64 = 8,264 bytes against a limit of 8,192.
  const MsgRecvDef tooBigRecv[] = {{tooBig, 3, Ok}};
  EXPECT_EXIT(MsgChannelRegister(PROTOCOL, nullptr, nullptr, 0, tooBigRecv, 1),
              testing::ExitedWithCode(1), "bytes <= MSG_MAX_BUFFER_SIZE");

  // Tables may not change while a connection holds the channel.
  const MsgSendDef one[] = {{MSG1, 2}};
  // The acquire raises the count to 2, after which even a registration with two empty tables
  // fails.
  EXPECT_EXIT(
      {
        MsgChannelRegister(PROTOCOL, nullptr, one, 1, nullptr, 0);
        uint32_t largest;
        MsgChannelAcquire(PROTOCOL, nullptr, &largest);
        MsgChannelRegister(PROTOCOL, nullptr, nullptr, 0, nullptr, 0);
      },
      testing::ExitedWithCode(1), "channel->GetRefCount\\(\\) == 1");

  // Id 1 makes a table of 2 entries, so id 2 is the first one outside it.
  EXPECT_EXIT(
      {
        MsgChannelRegister(PROTOCOL, nullptr, one, 1, nullptr, 0);
        uint32_t largest;
        MsgChannel *channel = MsgChannelAcquire(PROTOCOL, nullptr, &largest);
        MsgChannelGetSendDef(channel, 2);
      },
      testing::ExitedWithCode(1), "messageId < channel->m_sendMsgs.Count\\(\\)");
  // Id 0 lies inside the table but is unused, so the second assertion catches it, not the range
  // check.
  EXPECT_EXIT(
      {
        MsgChannelRegister(PROTOCOL, nullptr, one, 1, nullptr, 0);
        uint32_t largest;
        MsgChannel *channel = MsgChannelAcquire(PROTOCOL, nullptr, &largest);
        MsgChannelGetSendDef(channel, 0);
      },
      testing::ExitedWithCode(1), "sendMsg->count");
}

// Shutdown gives up the registrations' references. The channel nobody acquired can no longer be
// found, while the held one drops from 2 to 1 and keeps answering until its holder releases it.
TEST(MsgChannel, ShutdownLeavesHeldChannels) {
  const MsgSendDef one[] = {{MSG1, 2}};
  MsgChannelRegister(PROTOCOL + 1, nullptr, one, 1, nullptr, 0);
  MsgChannelRegister(PROTOCOL + 2, nullptr, one, 1, nullptr, 0);
  uint32_t largest;
  MsgChannel *held = MsgChannelAcquire(PROTOCOL + 1, nullptr, &largest);
  MsgChannelShutdown();
  EXPECT_EQ(MsgChannelAcquire(PROTOCOL + 2, nullptr, &largest), nullptr);
  EXPECT_EQ(held->GetRefCount(), 1);
  EXPECT_EQ(MsgChannelGetSendDef(held, 1)->cmds, MSG1);
  MsgChannelRelease(held);
  // Registration still works after the lock is gone (as before start-up).
  MsgChannelRegister(PROTOCOL + 3, nullptr, one, 1, nullptr, 0);
  MsgChannelUnregister(PROTOCOL + 3, nullptr);
}

}  // namespace
