// The rig the skill card, stat and progress tests share: the UI kit's rig
// with the skill art and the card art, the event context's text module on
// the test's thread, a parent that records the notifications it hears,
// and fake skill services.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/uiicongen_test.h"

struct GmCtlCardHeard {
  int32_t childCode;
  uint32_t notifyId;
  uintptr_t a;
};

// What the fake services were asked and answer.
struct GmCtlCardFakes {
  std::vector<GmCtlCardHeard> heard;
  uint32_t allowDrag = 0;
  FramePoint dragSize = {56, 56};
  bool destroyOnPermission = false;
  uint32_t rank = 7;
  std::vector<std::string> asked;
  bool available = true;
  uint32_t tips = 0;
};
inline GmCtlCardFakes g_cardFakes;

// Answers the drag questions and records every notification.
inline int32_t GmCtlCardListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec->notifyId >= FRAME_NOTIFY_EX) {
      g_cardFakes.heard.push_back({rec->childCode, rec->notifyId, (uintptr_t)rec->a});
      if (rec->notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG_PERMISSION && rec->b) {
        *(uint32_t *)rec->b = g_cardFakes.allowDrag;
        if (g_cardFakes.destroyOnPermission)
          FrameDestroy(rec->childId);
      }
      if (rec->notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE && rec->b)
        *(FramePoint *)rec->b = g_cardFakes.dragSize;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

inline const char16_t *GmCtlCardLiteral(const std::u16string &text) {
  return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0u);
}

inline const GmCtlSkillCardServices GM_CTL_CARD_FAKE_SERVICES = {
    [](uint32_t skill) {
      g_cardFakes.asked.push_back("description " + std::to_string(skill));
      return GmCtlCardLiteral(u"plain description");
    },
    [](uint32_t skill, uint32_t rank) {
      g_cardFakes.asked.push_back("at rank " + std::to_string(skill) + " " + std::to_string(rank));
      return GmCtlCardLiteral(u"description at rank " + std::u16string(1, u'0' + rank % 10));
    },
    [](uint32_t, uint32_t) { return g_cardFakes.rank; },
    [](uint32_t) { return g_cardFakes.available; },
    GmCtlSkillCardDefaultFormatSeconds,
    [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
      if (hdr->msgId == FRAME_MSG_CREATE)
        ++g_cardFakes.tips;
      return FrameDefProc(hdr, param, extra);
    },
};

// The first skill of the table that the predicate takes.
inline uint32_t GmCtlCardFindSkill(const std::function<bool(const ConstSkill &)> &take) {
  for (uint32_t id = 1; id < SKILLS; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    if (s->icons[0] && take(*s))
      return id;
  }
  return 0;
}

class GmCtlCardTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
    UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("card"));
    // An empty archive stands for the player's: icons are not in it yet.
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    RestartWithEventProps();
    g_cardFakes = {};
    m_oldServices = GmCtlSkillCardSetServices(&GM_CTL_CARD_FAKE_SERVICES);
    m_listener = FrameCreate(m_parent, 0, 9, GmCtlCardListenerProc, nullptr, nullptr);
    FrameSetRect(m_listener, {0, 0}, {800, 600});
    // Texts the controls show, as plain templates.
    for (auto [id, text] : std::initializer_list<std::pair<uint32_t, std::u16string>>{
             {1, u""}, {3, u"-"}, {4, u"%num1%"}, {5, u"-%num1%"}, {8, u"%str1%"},
             {858, u"%str1%%%"}, {903, u"tag A"}, {904, u"tag B"}})
      m_table.Set(0, id, text);
  }
  void TearDown() override {
    FrameDestroy(m_listener);
    GmCtlSkillCardSetServices(m_oldServices);
    UiCtlTest::TearDown();
    HandleCloseSafe(m_archive);
  }
  static void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
    FrameSendMessage(frame, msg, (void *)value, nullptr);
  }
  static FrameRect RectOf(uint32_t frame) {
    FramePoint pos = {0, 0}, size = {0, 0};
    FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
  // Passes with the string table answering between them.
  void Steps(int n = 3) {
    for (int i = 0; i < n; ++i) {
      m_table.Update(16);
      UiCtlTest::Steps(1);
    }
  }
  std::u16string Decode(const char16_t *coded) { return m_table.Format(coded, 0); }

  HArchive m_archive = nullptr;
  uint32_t m_listener = 0;
  const GmCtlSkillCardServices *m_oldServices = nullptr;
};
