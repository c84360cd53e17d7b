/*
 * Drives the character objects through the agent engine's notifications and the client's movement
 * calls, then checks three outlets: object fields, messages to the server and calls to the agent
 * view. The fixture stands in for the map and UI: ObjWorld().trace supplies the route points, and
 * uiMessages records the broadcasts. TakeSent and TakeViews hand over what has gathered since the
 * last call, so a test calls them to drop setup traffic before the step it measures. Wake-ups run
 * only when AdvanceSync moves the time forward, which lets the tests check both sides of a delay.
 */
#include "yv/char/cli/ccobj.h"

#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccobj_test.h"

namespace {

// Added to CHAR_CLASS_PLAYER_BASE to form the class: 805306368 + 3 gives the 805306371 in the
// creation test.
constexpr uint32_t PLAYER_ID = 3;
constexpr float PI = 3.14159265f;

// An invalid point marks the end of a path, so the tests probe the entry after the last expected
// one to prove its length.
bool IsEmpty(const AgentPoint &point) {
  return !AgentPointIsValid(point);
}

TEST(CharObjMoveCodeTest, CodesFromSigns) {
  const int32_t signs[] = {-1, 0, 1};
  // Rows x < 0, = 0, > 0; columns y < 0, = 0, > 0.
  const uint32_t expected[3][3] = {{5, 4, 6}, {7, 1, 8}, {2, 1, 3}};
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      SCOPED_TRACE(testing::Message() << "x " << signs[x] << " y " << signs[y]);
      // The factors 5 and 7 show that only the signs count. For x -5 and y 7 the result is
      // expected[0][2], which is 6. No input at all shares code 1 with x alone positive.
      EXPECT_EQ(CharCliMoveCode(signs[x] * 5, signs[y] * 7), expected[x][y]);
    }
  }
}

TEST_F(CharObjTest, CreationByClass) {
  CharCliContext *c = CharCliGetContext();
  c->monsterClasses.SetCount(3);
  c->monsterClasses.ZeroRange(0, 3);
  // The 0x10 bit in this word is what gives both monsters of class 2 FLAG_KIND_A below.
  c->monsterClasses[2].words[4] = 0x1010;
  // Only agent 21 is listed, so agents 21 and 22 share a class yet differ in FLAG_MINION_DISPLAY.
  // The list and the dead flag of 22 must be in place before AddChar, since the checks expect
  // creation to pick them up.
  c->minionDisplays.Add({21, 0, 0});
  ObjWorld().explorable = true;
  CharCliAgentPoolsGet(22)->flags = CHAR_STATUS_DEAD;

  CharCliCharacter *minion = AddChar(21, CHAR_CLASS_MONSTER_BASE + 2);
  CharCliCharacter *monster = AddChar(22, CHAR_CLASS_MONSTER_BASE + 2);
  CharCliCharacter *player = AddPlayer(23, PLAYER_ID);
  CharCliCharacter *other = AddChar(24, CHAR_CLASS_PLAYER_BASE + 9);
  // This class is neither monster nor player. The object is still made and counted, so five
  // characters stand against four view calls.
  CharCliCharacter *odd = AddChar(25, 0x40000001);
  ASSERT_TRUE(minion && monster && player && other && odd);

  EXPECT_EQ(minion->m_flags, CharCliCharacter::FLAG_KIND_A | CharCliCharacter::FLAG_NO_AUTO_TURN |
                                 CharCliCharacter::FLAG_MINION_DISPLAY);
  EXPECT_EQ(monster->m_flags, CharCliCharacter::FLAG_KIND_A | CharCliCharacter::FLAG_NO_AUTO_TURN);
  EXPECT_EQ(monster->m_status, (uint32_t)CHAR_STATUS_DEAD);
  EXPECT_EQ(player->m_flags, (uint32_t)CharCliCharacter::FLAG_CONTROLLED);
  EXPECT_EQ(c->playerControlledChar, player);
  EXPECT_EQ(other->m_flags, 0u);
  EXPECT_EQ(player->weaponType, (uint32_t)CHAR_WEAPON_TYPE_NONE);
  EXPECT_TRUE(IsEmpty(player->m_path[0]) && IsEmpty(player->m_path[7]));
  EXPECT_EQ(c->characterList.Count(), 5u);
  // A class of no known kind gets no view.
  EXPECT_EQ(TakeViews(), (std::vector<std::string>{
                             "AvCreateChar(21, 536870914, 0, 0, 0, 0)",
                             "AvCreateChar(22, 536870914, 0, 0, 0, 0)",
                             "AvCreateCharEx(23, 805306371, 3, 0, 0, 0)",
                             "AvCreateCharEx(24, 805306377, 9, 0, 0, 0)",
                         }));
}

TEST_F(CharObjTest, RemovalFreesWhatTheAgentOwned) {
  CharCliContext *c = CharCliGetContext();
  CharCliCharacter *player = AddPlayer(5, PLAYER_ID);
  AddChar(6, CHAR_CLASS_MONSTER_BASE);
  AddChar(7, CHAR_CLASS_MONSTER_BASE);
  // Agent 7 is listed only after its character was made, so removal has to go by the list as it
  // stands then, not by what creation saw.
  c->minionDisplays.Add({7, 0, 0});
  // The table is indexed by agent id, so a count of 8 is the least that reaches entry 7.
  c->agentDisplays.SetCount(8);
  c->agentDisplays.ZeroRange(0, 8);
  c->agentDisplays[6].model = 1;
  c->agentDisplays[7].model = 2;
  c->syncedPosition = {1, 2, 0, 0};
  ASSERT_EQ(c->playerControlledChar, player);
  TakeViews();

  AgentRemoveAll(true);
  EXPECT_EQ(c->playerControlledChar, nullptr);
  // An infinite x marks the position as unset. It goes with the controlled character, so no old
  // position outlives it.
  EXPECT_TRUE(std::isinf(c->syncedPosition.x));
  EXPECT_EQ(c->agentDisplays[6].model, 0u);
  EXPECT_EQ(c->agentDisplays[7].model, 2u);  // a minion's display stays
  EXPECT_EQ(c->characterList.Count(), 0u);
  // One call for each removed character; the creation calls were dropped above.
  EXPECT_EQ(TakeViews().size(), 3u);
}

TEST_F(CharObjTest, ControlMessageMakesThePlayerControlled) {
  CharCliContext *c = CharCliGetContext();
  // Player 4 gets sex 1 ahead of the control message, so that the gender passed to the host below
  // differs from a zero default.
  CharCliPlayerGet(4)->info[CHAR_PLAYER_INFO_APPEARANCE] =
      CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_SEX, 1);
  c->questInfoTable.Add({1, nullptr, 2});
  CharCliCharacter *monster = AddChar(8, CHAR_CLASS_MONSTER_BASE);
  CharCliCharacter *player = AddChar(9, CHAR_CLASS_PLAYER_BASE + 4);
  ASSERT_EQ(c->playerControlledChar, nullptr);
  TakeViews();

  // Control of a monster breaks the server's promise: logged, ignored.
  Notify(AGENT_NOTIFY_MESSAGE, 8, 1);
  EXPECT_EQ(c->playerControlledChar, nullptr);
  EXPECT_EQ(monster->m_flags & CharCliCharacter::FLAG_CONTROLLED, 0u);

  Notify(AGENT_NOTIFY_MESSAGE, 9, 3);
  EXPECT_EQ(c->playerControlledChar, player);
  // The id matches the number in agent 9's class, CHAR_CLASS_PLAYER_BASE + 4.
  EXPECT_EQ(c->playerId, 4u);
  EXPECT_EQ(ObjWorld().gender, 1u);
  EXPECT_EQ(c->questInfoTable.Count(), 0u);
  // The order matters: the reset goes out before the set, just as the view is given agent 0 before
  // agent 9.
  EXPECT_EQ(ObjWorld().uiMessages,
            (std::vector<uint32_t>{UI_MSG_CHAR_CONTROLLED_RESET, UI_MSG_CHAR_CONTROLLED_SET}));
  EXPECT_EQ(TakeViews(), (std::vector<std::string>{"AvSetControlledAgent(0, 0, 0, 0, 0, 0)",
                                                   "AvSetControlledAgent(9, 0, 0, 0, 0, 0)"}));
}

TEST_F(CharObjTest, MoveArrivedAdvancesOnlyTheCurrentMove) {
  CharCliCharacter *player = AddPlayer(5, PLAYER_ID);
  // The point at 0.5 is too near to walk to and is skipped. The one at 50 becomes the leg under
  // way, so m_path keeps only what follows it: 100 and 150.
  ObjWorld().trace = {{0.5f, 0, 0, 0}, {50, 0, 0, 0}, {100, 0, 0, 0}, {150, 0, 0, 0}};
  const float east[2] = {1, 0};
  CharCliMoveDirection(east, 150, 1, 0, true);
  EXPECT_EQ(player->moveSeq, 1u);
  EXPECT_EQ(player->moveCode, 1u);
  EXPECT_EQ(player->m_path[0].x, 100.0f);
  EXPECT_EQ(player->m_path[1].x, 150.0f);
  EXPECT_TRUE(IsEmpty(player->m_path[2]));
  std::vector<CharObjSent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Id(), (uint32_t)CHAR_CLI_MOVE_DIRECTION);
  EXPECT_EQ(sent[0].Float(3), 150.0f);

  // The 1 is the moveSeq of the leg that ended. It matches the current one, so the point at 100
  // leaves the path as the next leg under number 2.
  Notify(AGENT_NOTIFY_MOVE_ARRIVED, 5, 1);
  EXPECT_EQ(player->moveSeq, 2u);
  EXPECT_EQ(player->m_path[0].x, 150.0f);
  EXPECT_TRUE(IsEmpty(player->m_path[1]));

  // The end of an older move empties the path instead.
  Notify(AGENT_NOTIFY_MOVE_ARRIVED, 5, 1);
  EXPECT_EQ(player->moveSeq, 2u);
  EXPECT_TRUE(IsEmpty(player->m_path[0]));
}

TEST_F(CharObjTest, MoveWithoutAFarPointStops) {
  CharCliCharacter *player = AddPlayer(5, PLAYER_ID);
  // A leftover point, there to show that a failed move also clears the old path.
  player->m_path[0] = {3, 3, 0, 0};
  // Both points count as near, even the one a full unit away, so no leg starts and moveSeq stays
  // 0.
  ObjWorld().trace = {{0.5f, 0, 0, 0}, {1, 0, 0, 0}};
  const float north[2] = {0, 1};
  CharCliMoveDirection(north, 1, 0, 1, true);
  EXPECT_EQ(player->moveSeq, 0u);
  EXPECT_TRUE(IsEmpty(player->m_path[0]));
  EXPECT_EQ(ObjWorld().uiMessages, std::vector<uint32_t>{UI_MSG_CHAR_STOPPED});
  // The server hears of the attempt all the same.
  std::vector<CharObjSent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  // The direction code sits at byte 24 of the record; x zero and y positive give 8.
  EXPECT_EQ(ByteGetLe32(sent[0].record.data() + 24), 8u);

  // A point on another plane is not near, however close.
  ObjWorld().trace = {{0.5f, 0, 1, 0}};
  CharCliMoveDirection(north, 1, 0, 1, false);
  EXPECT_EQ(player->moveSeq, 1u);
}

TEST_F(CharObjTest, ClickMoveWalksTheFoundPath) {
  CharCliCharacter *player = AddPlayer(5, PLAYER_ID);
  // The trace list answers the path search here, as it does the straight trace in the keyboard
  // tests. The point at 40 becomes the first leg, leaving 80 and 90 in m_path.
  ObjWorld().trace = {{40, 0, 0, 0}, {80, 30, 0, 0}, {90, 90, 0, 0}};
  CharCliMoveToPoint({90, 90, 0, 0});
  EXPECT_EQ(player->moveSeq, 1u);
  EXPECT_EQ(player->moveFacing, 1u);
  EXPECT_EQ(player->m_path[0].x, 80.0f);
  EXPECT_EQ(player->m_path[1].x, 90.0f);
  // The facing aims at the clicked point, not at the first leg: 90 / sqrt(90² + 90²) is 0.7071,
  // while the leg to (40, 0) would give 1.
  EXPECT_NEAR(player->facing[0], 0.7071f, 1e-4);
  std::vector<CharObjSent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Id(), (uint32_t)CHAR_CLI_MOVE_TO_POINT);

  // Nowhere to go: stopped, and the message still goes.
  ObjWorld().trace.clear();
  CharCliMoveToPoint({-90, 90, 0, 0});
  EXPECT_TRUE(IsEmpty(player->m_path[0]));
  EXPECT_EQ(TakeSent().size(), 1u);

  // The map's rectangle holds its minimum, not its maximum.
  CharCliMoveToPoint({-1000, -1000, 0, 0});
  // The minimum corner passes the rectangle check, so its message goes. The two points at 1000 are
  // turned away before anything is sent.
  EXPECT_EQ(TakeSent().size(), 1u);
  CharCliMoveToPoint({1000, 0, 0, 0});
  CharCliMoveToPoint({0, 1000, 0, 0});
  EXPECT_TRUE(TakeSent().empty());
}

TEST_F(CharObjTest, RotationIsSentOnlyWhenItChanges) {
  CharCliCharacter *player = AddPlayer(5, PLAYER_ID);
  CharCliCharacterSetRotation(player, 0);
  CharCliCharacterSetRotation(player, 0);
  CharCliCharacterSetRotation(player, 0.5f);
  CharCliCharacterSetRotation(player, 0.5f);
  // The sign travels as an infinite angle and the size as the rate, so -2 becomes -1 and is sent
  // as (-INFINITY, 1). The five calls make three messages because each repeat equals the pair sent
  // last.
  CharCliCharacterSetRotation(player, -2.0f);
  std::vector<CharObjSent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Id(), (uint32_t)CHAR_CLI_ROTATION);
  EXPECT_EQ(sent[0].Float(0), 0.0f);
  EXPECT_EQ(sent[0].Float(1), 1.0f);
  EXPECT_EQ(sent[1].Float(0), INFINITY);
  EXPECT_EQ(sent[1].Float(1), 0.5f);
  EXPECT_EQ(sent[2].Float(0), -INFINITY);
  EXPECT_EQ(sent[2].Float(1), 1.0f);  // clamped

  // Only a living, mobile, controlled character turns by keyboard.
  CharCliCharacterSetStatus(player, CHAR_STATUS_DEAD);
  // Death sends a message of its own, which must not be mistaken for an answer to the refused
  // rotation.
  TakeSent();
  CharCliCharacterSetRotation(player, 0.25f);
  EXPECT_EQ(player->rotateInput, 0.0f);
  EXPECT_TRUE(TakeSent().empty());
}

TEST_F(CharObjTest, AutomaticFacingTurnsAfterTheWakeUp) {
  struct Case {
    float angle;     // of the wanted facing; the agent faces +x
    float fraction;  // sent; 0 for no turn
  };
  // The rate is chosen to finish the turn in half a second: 0.2 / 2.0944 * 2 is about 0.19. From
  // half of CHAR_TURN_RATE, about 1.047, it is capped at 1, in either direction. A difference of
  // 0.1 is too small to turn for.
  const Case cases[] = {
      {0.1f, 0},
      {0.2f, 0.2f / CHAR_TURN_RATE * 2},
      {-PI / 2, 1},
      {0.5f * CHAR_TURN_RATE + 0.01f, 1},
  };
  CharCliCharacter *player = AddPlayer(5, PLAYER_ID);
  CharCliControlledEnableAutoFace(true);
  AdvanceSync(1000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    TakeSent();
    const float facing[2] = {cosf(c.angle), sinf(c.angle)};
    CharCliControlledSetFacing(facing);
    EXPECT_TRUE(player->timerFlags & CharCliCharacter::TIMER_FACING);
    // The wake-up is due 250 ms after the facing changes: nothing may go at 249, and the next
    // millisecond fires it.
    AdvanceSync(249);
    EXPECT_TRUE(TakeSent().empty());
    AdvanceSync(1);
    std::vector<CharObjSent> sent = TakeSent();
    // The wake-up fires once and leaves the timer queue, even when the angle was too small for a
    // turn.
    EXPECT_FALSE(player->IsLinked());
    if (!c.fraction) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].Float(0), c.angle, 1e-5);
    EXPECT_NEAR(sent[0].Float(1), c.fraction, 1e-5);
  }
}

TEST_F(CharObjTest, DeathAndImmobilityHoldTheCharacter) {
  CharCliCharacter *player = AddPlayer(5, PLAYER_ID);
  CharCliControlledEnableAutoFace(true);
  AdvanceSync(1000);
  CharCliCharacterSetStatus(player, CHAR_STATUS_DEAD);
  TakeSent();  // the turn stopped
  const float facing[2] = {0, 1};
  // The dead character's facing call returns the dead code and must arm no wake-up, since one
  // would turn the body.
  EXPECT_EQ(CharCliControlledSetFacing(facing), CharCliDeadCode(CHAR_STATUS_DEAD));
  EXPECT_EQ(player->timerFlags, 0u);
  ObjWorld().trace = {{50, 0, 0, 0}};
  const float east[2] = {1, 0};
  CharCliMoveDirection(east, 50, 1, 0, true);
  CharCliMoveToPoint({50, 0, 0, 0});
  EXPECT_EQ(player->moveSeq, 0u);
  EXPECT_TRUE(TakeSent().empty());  // the dead ask the server for nothing

  // Revival arms the facing wake-up, which then turns the character.
  CharCliCharacterSetStatus(player, 0);
  EXPECT_TRUE(player->timerFlags & CharCliCharacter::TIMER_FACING);
  AdvanceSync(250);
  EXPECT_EQ(TakeSent().size(), 1u);

  // Event 8 with value 1 sets FLAG_IMMOBILE, which blocks a click move although the character is
  // alive again.
  CharCliCharacterOnEvent(player, 8, 0, 1);
  EXPECT_TRUE(player->m_flags & CharCliCharacter::FLAG_IMMOBILE);
  CharCliMoveToPoint({50, 0, 0, 0});
  EXPECT_EQ(player->moveSeq, 0u);
}

TEST_F(CharObjTest, EquipmentSetsTheWeaponType) {
  CharCliCharacter *monster = AddChar(6, CHAR_CLASS_MONSTER_BASE);
  CharCliCharacterSetEquipment(monster, 0, 1234);
  EXPECT_EQ(monster->weaponType, 34u);
  // Slot 8 is the last of CHAR_EQUIP_SLOTS. Only slot 0 decides weaponType, and emptying it with
  // item 0 brings back CHAR_WEAPON_TYPE_NONE.
  CharCliCharacterSetEquipment(monster, 8, 77);
  EXPECT_EQ(monster->equipment[8], 77u);
  CharCliCharacterSetEquipment(monster, 9, 77);  // logged, ignored
  CharCliCharacterSetEquipment(monster, 0, 0);
  EXPECT_EQ(monster->weaponType, (uint32_t)CHAR_WEAPON_TYPE_NONE);
}

}  // namespace

namespace {

TEST_F(CharObjTest, ClickMoveFacesTheWayUntilTwoSecondsPass) {
  CharCliCharacter *player = AddPlayer(5, PLAYER_ID);
  AdvanceSync(1000);
  // The target lies straight along +y, so the right facing is (0, 1), the opposite of what the
  // test writes over it.
  ObjWorld().trace = {{0, 400, 0, 0}};
  CharCliMoveToPoint({0, 400, 0, 0});
  EXPECT_TRUE(player->timerFlags & CharCliCharacter::TIMER_MOVE);
  player->facing[0] = 1;  // wrong on purpose: the walk sets it again
  player->facing[1] = 0;
  AdvanceSync(100);
  EXPECT_NEAR(player->facing[1], 1.0f, 1e-5);
  EXPECT_TRUE(player->timerFlags & CharCliCharacter::TIMER_MOVE);
  // Each wake-up while walking renews facingTime, so the walk keeps it armed.
  AgentStopMove(5, 0);
  // With the agent halted nothing renews facingTime, so 2100 ms passes the two-second limit.
  // TIMER_MOVE then drops, and with no wake-up left the character leaves the timer queue.
  AdvanceSync(2100);
  EXPECT_FALSE(player->timerFlags & CharCliCharacter::TIMER_MOVE);
  EXPECT_FALSE(player->IsLinked());
}

}  // namespace
