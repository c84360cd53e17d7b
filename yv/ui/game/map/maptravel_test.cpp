// The travel panel on a mission table of the test's own: its children by
// the kind of map, the destination it reports, what it tells the world
// layer, its description and the callout's triangles.
#include "yv/ui/game/map/maptravel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/const/const.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uictldistrict.h"
#include "yv/ui/game/map/maptravel_internal.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uidistrict.h"

namespace {

TEST(MapTravelCalloutTest, TrianglesFromTheEdgesFacingThePoint) {
  const FrameRect rect = {0, 0, 200, 100};  // inner: left 5, bottom 4, right 196, top 103
  // v1 is the corner on the point's side, v2 the other end of its horizontal edge and v3 the other
  // end of its vertical edge. Indices 0, 2, 1 therefore join the point to the horizontal edge and
  // 0, 1, 3 to the vertical one. From (300, 200) both edges face the point and six indices come
  // out; from (300, 60) only the right edge does.
  const struct {
    const char *what;
    FramePoint point;
    std::vector<uint16_t> indices;
    FramePoint v1, v2, v3;
  } cases[] = {
      {"inside", {100, 50}, {}, {196, 103}, {5, 103}, {196, 4}},
      {"above and right: top and right edges", {300, 200}, {0, 2, 1, 0, 1, 3}, {196, 103},
       {5, 103}, {196, 4}},
      {"right only", {300, 60}, {0, 1, 3}, {196, 103}, {5, 103}, {196, 4}},
      {"above only", {120, 150}, {0, 2, 1}, {196, 103}, {5, 103}, {196, 4}},
      {"below and left: bottom and left edges", {-40, -30}, {0, 2, 1, 0, 1, 3}, {5, 4}, {196, 4},
       {5, 103}},
      {"left only", {-40, 40}, {0, 1, 3}, {5, 4}, {196, 4}, {5, 103}},
      {"between the frame top and the inner top", {100, 102}, {}, {196, 103}, {5, 103},
       {196, 4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FramePoint v[4];
    uint16_t indices[6] = {};
    const uint32_t count = MapTravelCallout(rect, c.point, v, indices);
    // Only the first count entries are compared. With the point inside, count is 0 and both sides
    // are empty.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), c.indices);
    EXPECT_EQ(v[0].x, c.point.x);
    EXPECT_EQ(v[0].y, c.point.y);
    // The corners are expected even in the cases with no triangles, so the callout has to fill in
    // all four vertices before it decides what to draw.
    const FramePoint expected[3] = {c.v1, c.v2, c.v3};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(v[i + 1].x, expected[i].x) << i + 1;
      EXPECT_EQ(v[i + 1].y, expected[i].y) << i + 1;
    }
  }
}

struct Fake {
  ConstMissionClientData missions[MISSIONS] = {};
  std::vector<uint32_t> ports;
  GuildCliMission owner = {};
  bool held = false;
};
// Lambdas without captures turn into plain function pointers and can carry no state, so they find
// the current test's data here. Null between tests.
Fake *g;

MapTravelServices Fakes() {
  MapTravelServices s = {};
  s.missionData = [](uint32_t m) -> const ConstMissionClientData * { return &g->missions[m]; };
  // The source world is ignored and the list is handed over whole, which leaves it to the panel to
  // drop the ports of the hub's own world.
  s.portList = [](uint32_t, TArray<uint32_t> *ports) {
    ports->Clear();
    for (uint32_t p : g->ports)
      ports->Add(p);
  };
  s.mapOwner = [](uint32_t) -> const GuildCliMission * { return g->held ? &g->owner : nullptr; };
  // Territory and language follow the map, so the test sees which map
  // they were asked for.
  s.preferredDistrict = [](uint32_t m, int32_t *territory, int32_t *language) {
    *territory = (int32_t)(m % 5);
    *language = (int32_t)(m % 7);
  };
  return s;
}

std::vector<uint32_t> g_notified;

// Records the notifications numbered from FRAME_NOTIFY_EX up, in order of arrival, and passes
// every message on to the default handler so that the host still behaves as an ordinary frame.
int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param &&
      ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX)
    g_notified.push_back(((const FrameNotifyRec *)param)->notifyId);
  return FrameDefProc(hdr, param, extra);
}

// Sends to the frame's own handler directly, so a mouse message reaches the chosen list entry
// without a cursor having to be over it.
int32_t Deliver(uint32_t frame, uint32_t msgId, void *param) {
  return FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
}

enum : uint32_t { HUB = 60, PLAIN = 61, HALL = 62, CONTESTED = 63 };

class MapTravelTest : public UiCtlTest {
protected:
  // The order matters: the district chooser's services are replaced before DistrictCountsCreate
  // runs, and g is set before the travel services that read through it are installed. The previous
  // table is kept in m_old for TearDown to put back.
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // The district chooser asks the game client for nothing here.
    UiServices *ui = UiServicesEdit();
    ui->gcGetAccountTerritory = [] { return 0u; };
    ui->gcGetTerritory = [] { return 0u; };
    ui->territoryIsReachable = [](uint32_t, int32_t) { return true; };
    ui->mapGetType = [](uint32_t) { return 0u; };
    ui->mcGetMissionId = [] { return (uint32_t)MISSIONS; };
    ui->mcGetGameType = [](uint32_t) { return 4u; };
    ui->eventRegister = [](uint32_t, EventProc) {};
    ui->eventUnregister = [](uint32_t, EventProc) {};
    ui->gcIsAuthConnected = [] { return true; };
    ui->gcRequestDistrictCounts = [](uint32_t, uint32_t, uint32_t) {};
    DistrictCountsCreate();
    g = &m_fake;
    m_services = Fakes();
    m_old = MapTravelSetServices(&m_services);
    g_notified.clear();
    m_host = FrameCreate(m_parent, 0, 3, ParentProc, nullptr, nullptr);
    FrameSetRect(m_host, {0, 0}, {800, 600});
    Row(HUB, 1, 1, 0x10000);
    Row(PLAIN, 1, 5, 0);
    Row(HALL, 2, 4, 0);
    Row(CONTESTED, 2, 9, 0);
    m_fake.missions[CONTESTED].words[10] = 1000;
    // Port 71 lies in world 1 like HUB, and the others lie in world 3. It is the one port HUB must
    // leave out of its list.
    for (uint32_t port : {70u, 71u, 72u, 73u})
      Row(port, port == 71 ? 1 : 3, 1, 0x10000);
  }
  void TearDown() override {
    FrameDestroy(m_host);
    MapTravelSetServices(m_old);
    g = nullptr;
    DistrictCountsDestroy();
    UiCtlTest::TearDown();
    UiResetServices();
  }
  // Fills the columns the tests depend on. Name and description ids are derived from the mission
  // number, so PLAIN (61) has description 2061 and a test can supply exactly that text.
  void Row(uint32_t m, uint32_t world, uint32_t type, uint32_t flags) {
    m_fake.missions[m].words[1] = world;
    m_fake.missions[m].words[3] = type;
    m_fake.missions[m].words[4] = flags;
    m_fake.missions[m].words[29] = 1000 + m;  // name
    m_fake.missions[m].words[30] = 2000 + m;  // description
  }
  // The create argument is a local, so the panel may use it only while FrameCreate runs. Steps
  // then lets the frames settle before a test looks at them.
  uint32_t Open(uint32_t mission) {
    const MapTravelCreate create = {mission, 50, 50};
    const uint32_t panel = FrameCreate(m_host, 0, 5, MapTravelProc, (void *)&create, nullptr);
    FrameSetRect(panel, {300, 200}, {360, 310});
    Steps();
    return panel;
  }
  // Starts from zeros instead of the unset values. A panel that ignored the message would report
  // mission 0, which no test expects.
  static TravelDestination Destination(uint32_t panel) {
    TravelDestination d = {};
    FrameSendMessage(panel, MAP_TRAVEL_MSG_DESTINATION, &d, nullptr);
    return d;
  }
  static uint32_t PortList(uint32_t panel) {
    return FrameGetChild(FrameGetChild(panel, MAP_TRAVEL_CHILD_PORTS), 0);
  }
  // Each list entry's code is the mission number of its port. Entries are walked in child order,
  // so a comparison checks the sorting as well as the contents.
  static std::vector<uint32_t> Ports(uint32_t panel) {
    std::vector<uint32_t> codes;
    const uint32_t list = PortList(panel);
    for (uint32_t item = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); item;
         item = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, item))
      codes.push_back((uint32_t)FrameGetCode(item));
    return codes;
  }
  // Whether a log line with the text was written while fn ran.
  template <class Fn>
  static bool Logs(const char16_t *text, Fn fn) {
    // The queue is opened before fn runs so that it sees the lines fn writes. The loop reads until
    // the queue is empty, even after a match.
    LogQueue *log = LogQueueOpen(0);
    fn();
    unsigned severity = 0;
    bool found = false;
    while (const char16_t *line = LogQueueRead(log, &severity))
      found |= std::u16string(line).find(text) != std::u16string::npos;
    LogQueueClose(log);
    return found;
  }
  std::u16string Description(uint32_t panel) {
    // The text does not arrive at once: each round updates the text table and then steps the
    // frames, and three rounds precede the read. An empty result becomes an empty string.
    for (int i = 0; i < 3; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    TArray<char16_t> text;
    CtlTextMlGetText(FrameGetChild(FrameGetChild(panel, MAP_TRAVEL_CHILD_DESCRIPTION), 0), &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }

  Fake m_fake;
  MapTravelServices m_services;
  const MapTravelServices *m_old = nullptr;
  uint32_t m_host = 0;
};

// Which children a map gets, and where the panel goes when it opens.
TEST_F(MapTravelTest, ChildrenAndDestinationFollowTheMapsKind) {
  // 73 comes first and lies in another world than HUB, so it becomes the hub's destination.
  m_fake.ports = {73, 71, 70};
  const struct {
    const char *what;
    uint32_t mission;
    bool district, ports;
    uint32_t destination;
  } cases[] = {
      {"plain map", PLAIN, true, false, PLAIN},
      {"guild hall: no district", HALL, false, false, HALL},
      {"hub: the first port of another world", HUB, true, true, 73},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t panel = Open(c.mission);
    EXPECT_EQ(FrameGetChild(panel, MAP_TRAVEL_CHILD_DISTRICT) != 0, c.district);
    for (int32_t code : {MAP_TRAVEL_CHILD_PORTS, MAP_TRAVEL_CHILD_GAP_PORTS,
                         MAP_TRAVEL_CHILD_PORTS_TITLE})
      EXPECT_EQ(FrameGetChild(panel, code) != 0, c.ports) << code;
    for (int32_t code : {MAP_TRAVEL_CHILD_BORDER_THUMB, MAP_TRAVEL_CHILD_CANCEL,
                         MAP_TRAVEL_CHILD_TRAVEL, MAP_TRAVEL_CHILD_THUMB, MAP_TRAVEL_CHILD_TABARD,
                         MAP_TRAVEL_CHILD_DESCRIPTION, MAP_TRAVEL_CHILD_TITLE})
      EXPECT_TRUE(FrameGetChild(panel, code)) << code;
    const TravelDestination d = Destination(panel);
    EXPECT_EQ(d.mission, c.destination);
    EXPECT_EQ(d.district, 0);
    // Worked out from the destination, not from the map that was opened. For the hub, 73 gives
    // territory 3 and language 3, while HUB itself (60) would give 0 and 4, so asking about the
    // wrong map shows up.
    EXPECT_EQ(d.territory, c.destination % 5);
    EXPECT_EQ(d.language, c.destination % 7);
    FrameDestroy(panel);
  }
}

// The guild hall's layout gives the description the room of the district.
TEST_F(MapTravelTest, GuildHallUsesItsOwnLayout) {
  FramePoint plain, hall;
  const uint32_t a = Open(PLAIN);
  FrameGetPlacement(FrameGetChild(a, MAP_TRAVEL_CHILD_DESCRIPTION), nullptr, &plain, nullptr,
                    nullptr);
  const uint32_t b = Open(HALL);
  FrameGetPlacement(FrameGetChild(b, MAP_TRAVEL_CHILD_DESCRIPTION), nullptr, &hall, nullptr,
                    nullptr);
  EXPECT_GT(plain.y, 0);
  EXPECT_EQ(hall.y - plain.y, 30);
}

// A hub lists the ports of other worlds only; picking one makes it the
// destination, and a double click travels at once.
TEST_F(MapTravelTest, HubListsPortsOfOtherWorlds) {
  // The expected list keeps this order and loses only 71.
  m_fake.ports = {73, 71, 72, 70};
  const uint32_t panel = Open(HUB);
  EXPECT_EQ(Ports(panel), (std::vector<uint32_t>{73, 72, 70}));
  // Selecting 70 changes territory and language from the 3 and 3 of port 73 to 0 and 0, which
  // shows that the preferred district is asked for again on each choice.
  FrameSendMessage(PortList(panel), CTL_FRAMELIST_MSG_SELECT_ITEM, (void *)(uintptr_t)70, nullptr);
  Steps();
  TravelDestination d = Destination(panel);
  EXPECT_EQ(d.mission, 70u);
  EXPECT_EQ(d.territory, 0u);
  EXPECT_EQ(d.language, 0u);
  EXPECT_TRUE(g_notified.empty());

  uint32_t entry = 0;
  FrameSendMessage(PortList(panel), CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(uintptr_t)72,
                   &entry);
  ASSERT_TRUE(entry);
  FrameMouseMsg click = {0, 0, 2, 2, 1, 1, 0};
  Deliver(entry, FRAME_MSG_MOUSE_DOWN, &click);
  Deliver(entry, FRAME_MSG_MOUSE_UP, &click);
  Steps();
  // A single click moves the destination to 72 but sends nothing to the parent.
  EXPECT_TRUE(g_notified.empty());
  EXPECT_EQ(Destination(panel).mission, 72u);
  // The press of a double click is enough; no release has to follow.
  click.doubleClick = 1;
  Deliver(entry, FRAME_MSG_MOUSE_DOWN, &click);
  EXPECT_EQ(g_notified, std::vector<uint32_t>{MAP_TRAVEL_NOTIFY_TRAVEL});
}

// A hub whose list has no port to show (none known, or only ports of its
// own world) logs it and travels to the hub itself.
TEST_F(MapTravelTest, HubWithoutPortsTravelsToItself) {
  // First no ports at all, then only 71, which the hub drops as being in its own world. Both leave
  // the list empty.
  for (const std::vector<uint32_t> &ports : {std::vector<uint32_t>{}, std::vector<uint32_t>{71}}) {
    SCOPED_TRACE(ports.size());
    m_fake.ports = ports;
    uint32_t panel = 0;
    EXPECT_TRUE(Logs(u"GmMapInfo: hub", [&] { panel = Open(HUB); }));
    EXPECT_TRUE(Ports(panel).empty());
    EXPECT_EQ(Destination(panel).mission, (uint32_t)HUB);
    FrameDestroy(panel);
  }
}

// Cancel closes the panel; Travel and the district's choice are for the
// world layer to read.
TEST_F(MapTravelTest, ButtonsAndDistrict) {
  uint32_t panel = Open(PLAIN);
  // The panel opens on PLAIN with territory 1, language 5 and district 0 (61 % 5, 61 % 7 and any),
  // so each of 3, 2 and 4 proves that the choice was taken over.
  const UiDistrict chosen = {PLAIN, 3, 2, 4};
  FrameNotifyParent(FrameGetChild(panel, MAP_TRAVEL_CHILD_DISTRICT), UI_DISTRICT_NOTIFY_CHOSEN,
                    (void *)&chosen, nullptr);
  const TravelDestination d = Destination(panel);
  EXPECT_EQ(d.mission, (uint32_t)PLAIN);
  EXPECT_EQ(d.territory, 3u);
  EXPECT_EQ(d.language, 2u);
  EXPECT_EQ(d.district, 4);
  // Travel only notifies the parent and leaves the panel open, so the destination can still be
  // read afterwards.
  FrameNotifyParent(FrameGetChild(panel, MAP_TRAVEL_CHILD_TRAVEL), FRAME_NOTIFY_EX, nullptr,
                    nullptr);
  EXPECT_EQ(g_notified, std::vector<uint32_t>{MAP_TRAVEL_NOTIFY_TRAVEL});
  EXPECT_TRUE(FrameIsValid(panel));
  // Cancel destroys the panel itself; its id must not be used after this.
  FrameNotifyParent(FrameGetChild(panel, MAP_TRAVEL_CHILD_CANCEL), FRAME_NOTIFY_EX, nullptr,
                    nullptr);
  EXPECT_FALSE(FrameIsValid(panel));
}

// A contested map names its holder and shows the tabard; one nobody holds
// says so; other maps show their description alone.
TEST_F(MapTravelTest, DescriptionNamesTheHolder) {
  // Text 692 wraps the name and tag joined by 510, 694 takes the holder's number, and 7 stands
  // between the holder and the map's own description. Text 693 replaces the holder part when
  // nobody holds the map.
  m_table.Set(0, 692, u"Held by %str1%.");
  m_table.Set(0, 510, u"%str1% [%str2%]");
  m_table.Set(0, 2, u" ");
  m_table.Set(0, 694, u"%str1% #%num1%");
  m_table.Set(0, 693, u"Nobody holds it.");
  m_table.Set(0, 7, u" | ");
  m_table.Set(0, 3, u"-");
  m_table.Set(0, 2000 + CONTESTED, u"A keep.");
  m_table.Set(0, 2000 + PLAIN, u"A field.");
  std::memcpy(m_fake.owner.name, u"Kin", sizeof(u"Kin"));
  std::memcpy(m_fake.owner.tag, u"KN", sizeof(u"KN"));
  m_fake.owner.side = 2;
  m_fake.owner.value2 = 12;

  uint32_t panel = Open(CONTESTED);
  EXPECT_EQ(Description(panel), u"Nobody holds it. | A keep.");
  EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, MAP_TRAVEL_CHILD_TABARD)));
  m_fake.held = true;
  // The holder changed while the panel was open; this message makes it look the holder up again.
  FrameBroadcastMessage(MAP_TRAVEL_UI_GUILD_MISSIONS, nullptr, nullptr);
  const uint32_t tabard = FrameGetChild(panel, MAP_TRAVEL_CHILD_TABARD);
  EXPECT_TRUE(FrameIsShown(tabard));
  // Painting a cape needs the composite art, which this rig has not.
  FrameShow(tabard, false);
  EXPECT_EQ(Description(panel), u"Held by Kin [KN]. - #12 | A keep.");
  FrameDestroy(panel);

  panel = Open(PLAIN);
  EXPECT_EQ(Description(panel), u"A field.");
  EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, MAP_TRAVEL_CHILD_TABARD)));
}

// A replaced map whose successor is missing keeps its own districts and
// logs; one with a successor does not log.
TEST_F(MapTravelTest, ReplacedMapWithoutSuccessorIsKept) {
  // This flag marks the map as replaced and word 15 names its successor. MISSIONS is one past the
  // last valid number, so it names none.
  m_fake.missions[PLAIN].words[4] = 0x8000000;
  m_fake.missions[PLAIN].words[15] = MISSIONS;
  uint32_t panel = 0;
  EXPECT_TRUE(Logs(u"names no successor", [&] { panel = Open(PLAIN); }));
  EXPECT_EQ(Destination(panel).mission, (uint32_t)PLAIN);
  FrameDestroy(panel);
  // The same map with a valid successor, opened afresh because the panel reads the row when it is
  // created.
  m_fake.missions[PLAIN].words[15] = HUB;
  EXPECT_FALSE(Logs(u"names no successor", [&] { panel = Open(PLAIN); }));
}

}  // namespace
