// The templates summary: one template's title, professions and skills or
// equipment. It shows a record handed to it or a template of the store,
// which it loads itself and shows anew when the store replaces it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "engine/frame/frtip.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmsktip.h"
#include "yv/ui/game/templates/tplwin_internal.h"

namespace {

enum : uint32_t {
  TEXT_CODE = 59953,
  TEXT_ERROR_DATA = 47349,
  TEXT_ERROR_FILE = 47351,
  TEXT_ERROR_OTHER = 47350,
  TEXT_ATTRIB = 47348,
  TEXT_JOIN = 9,
  TEXT_TWO_PROFESSIONS = 767,
  TEXT_WARNING = 8,
  CODE_BUTTON_STYLE = 0x20300,
  PART_STYLE = 0x300,
  PART_STYLE_TIP = 0x1300,
  // Refresh sends both to the part. The agent id travels as the pointer value itself, the data as
  // a pointer to the record.
  MSG_PART_AGENT = 70,
  MSG_PART_DATA = 71,
  SLOT_COSTUME_A = 7,
  SLOT_COSTUME_B = 8,
};
// Attribute bytes above this name no attribute.
constexpr uint32_t MAX_SKILL_ATTRIBUTE = 50;
// CELL is the side of an equipment picture and SKILL_TIP that of a skill picture in a tip.
// TIP_EQUIP_WIDTH is the least width of an equipment tip.
constexpr float CELL = 36, SKILL_TIP = 32, TIP_EQUIP_WIDTH = 400;
// The extra cell is for the item itself, which stands in front of its upgrades.
constexpr float SKILLS = ACCOUNT_TEMPLATE_SKILLS, UPGRADE_CELLS = ACCOUNT_TEMPLATE_UPGRADES + 1;

// Which member is valid is not stored here: Part tells it by m_type and Summary by m_part.
union Data {
  AccountTemplateDataSkill skill;
  AccountTemplateDataEquip equip;
};

// The terminator is copied too, so a copied text has a Count() above zero even when it is blank;
// Refresh takes a count of zero as "no title". The source must not lie in dst, which is emptied
// first.
void Copy(TextWordArray *dst, const char16_t *coded) {
  dst->SetCount(0);
  dst->Append(coded, StrLen(coded) + 1);
}

// A coded text in the warning colour, in place.
void Warning(TextWordArray *text) {
  // The text is both source and target, so it is copied out before the first encode overwrites it.
  TextWordArray plain;
  Copy(&plain, text->Ptr());
  TextWordArray *buffer = text;
  const char16_t *coded = plain.Ptr();
  // The result is three pieces in a row: the opening colour tag, the saved text and the closing
  // tag. The first call starts the buffer anew and the other two append.
  TextEncodeIdArgsInto(buffer, TEXT_WARNING, TEXT_PARAM_LITERAL_FIRST, u"<c=@Warning>", 0u);
  TextAppendCoded(buffer, coded);
  TextAppendIdArgs(buffer, TEXT_WARNING, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
}

// ---- Parts -------------------------------------------------------------------------

struct Part {
  uint32_t m_frameId = 0;
  uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
  // With 0 the skill part gives no warnings, while the equipment part falls back to the controlled
  // agent.
  uint32_t m_agent = 0;
  Data m_data{};
  // In a tip the skill pictures have a fixed size and get no tooltips of their own.
  bool m_tip = false;
};

// A null text hides the line, and PartLayout and PartMeasure then leave no room for it. Passing a
// text shows the line again.
void SetLine(uint32_t frame, int32_t code, const char16_t *coded) {
  uint32_t line = FrameGetChild(frame, code);
  if (!line)
    return;
  CtlTextSetCodedText(line, coded ? coded : u"");
  FrameShow(line, coded != nullptr);
}

void SkillProfessions(Part *p) {
  const AccountTemplateDataSkill &d = p->m_data.skill;
  // Stays 0 without an agent, so neither profession is then drawn as a warning.
  uint32_t flags = 0;
  if (p->m_agent)
    TemplatesSkillsCanApply(p->m_agent, d, &flags);
  // Without a primary profession the line shows the "none" text and the secondary is not looked
  // at.
  if (!d.profPrimary) {
    SetLine(p->m_frameId, TPL_PART_CHILD_PROFESSION, TextEncodeId(TPL_TEXT_NONE));
    return;
  }
  TextWordArray primary, secondary, line;
  TextEncodeIdInto(&primary, ConstCharGetProfessionName(d.profPrimary));
  if (flags & TEMPLATE_ERROR_PROFESSION)
    Warning(&primary);
  // The secondary is named if the service says the template uses it; otherwise the primary stands
  // alone.
  if (!TemplatesSvc().usesSecondary(d)) {
    SetLine(p->m_frameId, TPL_PART_CHILD_PROFESSION, primary.Ptr());
    return;
  }
  TextEncodeIdInto(&secondary, ConstCharGetProfessionName(d.profSecondary));
  if (flags & TEMPLATE_ERROR_SECONDARY)
    Warning(&secondary);
  SetLine(p->m_frameId, TPL_PART_CHILD_PROFESSION,
          TextEncodeIdArgsInto(&line, TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED_FIRST, primary.Ptr(),
                               TEXT_PARAM_CODED_FIRST + 1, secondary.Ptr(), 0u));
}

// Builds the line by joining one attribute at a time, lowest rank first: for A, B and C it makes
// A, then join(A, B), then join(join(A, B), C).
void SkillAttribs(Part *p) {
  const AccountTemplateDataSkill &d = p->m_data.skill;
  uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS];
  uint32_t n = TplAttribOrder(d, order);
  if (!n) {
    SetLine(p->m_frameId, TPL_PART_CHILD_ATTRIBS, nullptr);
    return;
  }
  TextWordArray line, piece, joined;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t k = order[i];
    TextEncodeIdArgsInto(&piece, TEXT_ATTRIB, TEXT_PARAM_NUM_FIRST, d.attribValue[k],
                         TEXT_PARAM_CODED_FIRST, TextEncodeId(ConstAttribGetName(d.attrib[k])), 0u);
    if (!i) {
      Copy(&line, piece.Ptr());
      continue;
    }
    // The join goes into its own buffer because line is one of its arguments, and is then copied
    // back for the next round.
    TextEncodeIdArgsInto(&joined, TEXT_JOIN, TEXT_PARAM_CODED_FIRST, line.Ptr(),
                         TEXT_PARAM_CODED_FIRST + 1, piece.Ptr(), 0u);
    Copy(&line, joined.Ptr());
  }
  SetLine(p->m_frameId, TPL_PART_CHILD_ATTRIBS, line.Ptr());
}

// The template's rank of the skill's attribute; 0 when it lists none.
uint32_t AttributeRank(const AccountTemplateDataSkill &d, uint32_t skill) {
  const ConstSkill *record = TemplatesSvc().skill(skill);
  // A skill unknown to the service, or one without a usable attribute, gets rank 0 in its tooltip.
  if (!record || record->attribute > MAX_SKILL_ATTRIBUTE)
    return 0;
  // The count is capped at the array size, so a record with a larger count does not cause a read
  // past the end. If an attribute is listed twice, the first entry counts.
  for (uint32_t i = 0; i < std::min<uint32_t>(d.attribCount, ACCOUNT_TEMPLATE_ATTRIBS); ++i)
    if (d.attrib[i] == record->attribute)
      return d.attribValue[i];
  return 0;
}

void SkillPictures(Part *p) {
  const AccountTemplateDataSkill &d = p->m_data.skill;
  const bool pvp = TemplatesWindowSvc().pvpSkillMission();
  // The counter is signed because the loop ends when it reaches -1.
  for (int32_t slot = ACCOUNT_TEMPLATE_SKILLS - 1; slot >= 0; --slot) {
    const uint32_t image = FrameGetChild(p->m_frameId, slot);
    if (!image)
      continue;
    // The picture and the tooltip both use the skill TplShownSkill returns, which can depend on
    // the mission, and not the raw number in the record.
    const uint32_t skill = TplShownSkill(d.skill[slot], pvp);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
    // Each skill explains itself at the template's rank, except in a tip.
    if (p->m_tip)
      continue;
    if (skill) {
      TipSkillMsgCreate tip = {skill, 0, GM_TIP_SKILL_POWER_RANK, 0, AttributeRank(d, skill)};
      FrameSetTooltip(image, 0, GmTipSkillProc, &tip, sizeof tip);
    } else {
      // An emptied slot must lose the tooltip of the skill it showed before.
      FrameClearTooltip(image);
    }
  }
}

// The profession is not stored in the record but comes back from TemplatesEquipmentCanApply,
// together with the flag that marks it as a warning. If it stays TEMPLATES_PROFESSION_NONE, the
// line is hidden.
void EquipProfession(Part *p) {
  uint32_t flags = 0, profession = TEMPLATES_PROFESSION_NONE;
  const uint32_t agent = p->m_agent ? p->m_agent : TemplatesSvc().controlledAgent();
  TemplatesEquipmentCanApply(agent, p->m_data.equip, &flags, &profession);
  if (profession == TEMPLATES_PROFESSION_NONE) {
    SetLine(p->m_frameId, 0, nullptr);
    return;
  }
  TextWordArray name;
  TextEncodeIdInto(&name, ConstCharGetProfessionName(profession));
  if (flags & TEMPLATE_ERROR_PROFESSION)
    Warning(&name);
  SetLine(p->m_frameId, 0, name.Ptr());
}

// The picture is made visible here because EquipPictures hides the whole grid before it shows the
// used cells.
void ShowImage(uint32_t image, uint32_t variant, uint32_t id, uint32_t type) {
  if (!image)
    return;
  GmCtlItemImageItem item = {variant, id, type};
  FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
  FrameShow(image, true);
}

void EquipPictures(Part *p) {
  const AccountTemplateDataEquip &d = p->m_data.equip;
  // Every row hidden, then those of items with a PvP item shown: costumes
  // and items without one have no picture.
  for (uint32_t row = 1; row <= ACCOUNT_TEMPLATE_ITEMS; ++row)
    for (uint32_t col = 0; col <= ACCOUNT_TEMPLATE_UPGRADES; ++col)
      if (uint32_t image = FrameGetChild(p->m_frameId, (int32_t)(row + 10 * col)))
        FrameShow(image, false);
  for (uint32_t k = 0; k < std::min<uint32_t>(d.itemCount, ACCOUNT_TEMPLATE_ITEMS); ++k) {
    const AccountTemplateEquipItem &item = d.item[k];
    if (item.slot == SLOT_COSTUME_A || item.slot == SLOT_COSTUME_B || !item.pvpItem)
      continue;
    // Item k uses row k + 1, since child 0 is the profession line. A cell's code is row + 10 *
    // column: for k = 2 and u = 1 the row is 3, the column 2 and the code 23.
    const uint32_t r = k + 1;
    ShowImage(FrameGetChild(p->m_frameId, (int32_t)r), item.color, item.pvpItem,
              GM_CTL_ITEM_TYPE_PVP_ITEM);
    // An empty upgrade leaves its cell hidden, and later upgrades keep their own columns instead
    // of moving up.
    for (uint32_t u = 0; u < std::min<uint32_t>(item.upgradeCount, ACCOUNT_TEMPLATE_UPGRADES); ++u)
      if (item.upgrade[u])
        ShowImage(FrameGetChild(p->m_frameId, (int32_t)(r + 10 * (u + 1))), 0, item.upgrade[u],
                  GM_CTL_ITEM_TYPE_PVP_UNLOCK);
  }
}

// A change of agent affects the text lines alone, as the picture functions do not read m_agent, so
// callers then pass false. The layout is redone because lines and rows may have appeared or gone.
void PartRefresh(Part *p, bool pictures) {
  if (p->m_type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
    SkillProfessions(p);
    SkillAttribs(p);
    if (pictures)
      SkillPictures(p);
  } else {
    EquipProfession(p);
    if (pictures)
      EquipPictures(p);
  }
  FrameInvalidateLayout(p->m_frameId);
}

void PartCreate(Part *p, uint32_t frame, uint32_t type, uint32_t style) {
  p->m_frameId = frame;
  p->m_type = type;
  // This bit is what sets PART_STYLE_TIP (0x1300) apart from PART_STYLE (0x300).
  p->m_tip = (style & 0x1000) != 0;
  if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
    // In a skill part the slot number is the child code, so code 0 is the first skill here but the
    // text line in an equipment part.
    for (int32_t slot = 0; slot < (int32_t)ACCOUNT_TEMPLATE_SKILLS; ++slot)
      FrameCreate(frame, 0, slot, GmCtlSkillImageProc, nullptr, nullptr);
    TplStatic(frame, TPL_PART_CHILD_ATTRIBS, 0, nullptr);
    TplStatic(frame, TPL_PART_CHILD_PROFESSION, 0, nullptr);
  } else {
    TplStatic(frame, 0, 0, nullptr);
    // The codes row + 10 * col stay distinct while there are at most 10 rows; row 11 of column 0
    // would share code 11 with row 1 of column 1. Pictures start hidden until data arrives.
    for (uint32_t row = 1; row <= ACCOUNT_TEMPLATE_ITEMS; ++row)
      for (uint32_t col = 0; col <= ACCOUNT_TEMPLATE_UPGRADES; ++col)
        if (uint32_t image = FrameCreate(frame, 0, (int32_t)(row + 10 * col), GmCtlItemImageProc,
                                         nullptr, nullptr))
          FrameShow(image, false);
  }
}

// Text lines are placed from the top down and the pictures in the space left below. y1 is the
// upper edge, so moving down means subtracting. Heights and gaps must match PartMeasure.
void PartLayout(Part *p, const FrameLayoutRec *rec) {
  const uint32_t frame = p->m_frameId;
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  const bool skill = p->m_type == ACCOUNT_TEMPLATE_TYPE_SKILL;
  // An equipment part has a single text line, child 0; the -1 stands for no second line and is
  // skipped.
  for (int32_t code : {skill ? TPL_PART_CHILD_PROFESSION : 0, skill ? TPL_PART_CHILD_ATTRIBS : -1}) {
    uint32_t line = code >= 0 ? FrameGetChild(frame, code) : 0;
    if (line && FrameIsShown(line)) {
      FrameMarginsParams used = {};
      FrameMarginsPlace(line, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &used);
      FrameMarginsShrink(used.outHeight, FRAME_MARGINS_TOP, &m);
    }
  }
  FrameMarginsShrink(2, FRAME_MARGINS_TOP, &m);
  if (skill) {
    // Outside a tip the skills share the whole width equally. Cells are square, so this value is
    // their height too.
    const float cell = p->m_tip ? SKILL_TIP : (m.x1 - m.x0) / SKILLS;
    for (int32_t slot = 0; slot < (int32_t)ACCOUNT_TEMPLATE_SKILLS; ++slot)
      if (uint32_t image = FrameGetChild(frame, slot)) {
        FrameRect r = {m.x0 + cell * slot, m.y1 - cell, m.x0 + cell * (slot + 1), m.y1};
        FrameMarginsPlace(image, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
      }
    return;
  }
  float top = m.y1;
  for (uint32_t row = 1; row <= ACCOUNT_TEMPLATE_ITEMS; ++row) {
    uint32_t item = FrameGetChild(frame, (int32_t)row);
    // A row is skipped when its item picture is hidden, and the rows after it close the gap.
    if (!item || !FrameIsShown(item))
      continue;
    // Hidden upgrade pictures are placed as well, which keeps the visible ones in their columns.
    for (uint32_t col = 0; col <= ACCOUNT_TEMPLATE_UPGRADES; ++col)
      if (uint32_t image = FrameGetChild(frame, (int32_t)(row + 10 * col))) {
        FrameRect r = {m.x0 + CELL * col, top - CELL, m.x0 + CELL * (col + 1), top};
        FrameMarginsPlace(image, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
      }
    top -= CELL;
  }
}

FramePoint PartMeasure(Part *p, float width) {
  const uint32_t frame = p->m_frameId;
  const bool skill = p->m_type == ACCOUNT_TEMPLATE_TYPE_SKILL;
  // Starts with the gap of 2 that PartLayout leaves between the text and the pictures.
  float height = 2;
  // Skills in a tip and equipment have a width fixed by their cells; a skill part elsewhere takes
  // the width it is offered.
  float w = skill ? (p->m_tip ? SKILL_TIP * SKILLS : width)
                  : CELL * UPGRADE_CELLS;
  for (int32_t code : {skill ? TPL_PART_CHILD_PROFESSION : 0, skill ? TPL_PART_CHILD_ATTRIBS : -1}) {
    uint32_t line = code >= 0 ? FrameGetChild(frame, code) : 0;
    if (line && FrameIsShown(line)) {
      FramePoint size = {0, 0};
      FrameMeasure(&size, line, {w, 0});
      height += size.y;
    }
  }
  if (skill) {
    height += p->m_tip ? SKILL_TIP : w / SKILLS;
  } else {
    // Counts the same rows that PartLayout places: three visible items add 3 * 36 = 108.
    for (uint32_t row = 1; row <= ACCOUNT_TEMPLATE_ITEMS; ++row)
      if (uint32_t item = FrameGetChild(frame, (int32_t)row); item && FrameIsShown(item))
        height += CELL;
  }
  return {w, height};
}

int32_t PartProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Part *p = CtlRecordCreate<Part>(hdr)) {
        // The create parameter carries the template type as a pointer value, not as an address to
        // read.
        uint32_t type = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
        PartCreate(p, hdr->frameId, type, hdr->style);
        // The skill part names the secondary profession and warns about it, so a change of the
        // agent's secondary can alter its line.
        if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
          FrameRegisterMessage(hdr->frameId, UI_MSG_TPL_SECONDARY);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Part>(hdr);
      break;
    case MSG_PART_AGENT:
      if (Part *p = CtlRecordGet<Part>(hdr)) {
        uint32_t agent = (uint32_t)(uintptr_t)param;
        if (agent != p->m_agent) {
          p->m_agent = agent;
          PartRefresh(p, false);
        }
      }
      return 1;
    case MSG_PART_DATA:
      if (Part *p = CtlRecordGet<Part>(hdr); p && param) {
        // Compares and copies the member in use, not the whole union, so the bytes of the other
        // member play no part.
        size_t bytes = p->m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? sizeof(AccountTemplateDataSkill)
                                                                : sizeof(AccountTemplateDataEquip);
        // Refresh sends the data each time it runs, and this test saves the part from setting its
        // pictures and layout again for an unchanged record.
        if (memcmp(&p->m_data, param, bytes)) {
          memcpy(&p->m_data, param, bytes);
          PartRefresh(p, true);
        }
      }
      return 1;
    case UI_MSG_TPL_SECONDARY:
      // The message points to an agent id, and other agents are ignored. Pictures do not depend on
      // the agent and are left as they are.
      if (Part *p = CtlRecordGet<Part>(hdr); p && param && p->m_agent &&
                                             *(const uint32_t *)param == p->m_agent)
        PartRefresh(p, false);
      break;
    case FRAME_MSG_LAYOUT:
      if (Part *p = CtlRecordGet<Part>(hdr); p && param) {
        PartLayout(p, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
        if (Part *p = CtlRecordGet<Part>(hdr)) {
          *rec->desired = PartMeasure(p, rec->availWidth);
          return 1;
        }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Summary -----------------------------------------------------------------------

struct Summary {
  uint32_t m_frameId = 0;
  uint32_t m_agent = 0;
  // The type of the part shown, with ACCOUNT_TEMPLATE_TYPES standing for none. The part's child
  // code is this value plus 1.
  uint32_t m_part = ACCOUNT_TEMPLATE_TYPES;
  Data m_data{};
  // Zero when the record was handed over or nothing from the store is shown; Refresh loads from
  // the store while it is set.
  uint32_t m_templateId = 0;
  // Replaces the stored template's name as the title, but gives way to m_title.
  char16_t m_name[TEMPLATES_PATH_CHARS] = {};
  TextWordArray m_title;
  // The title of a template the store has removed: it stays shown until
  // the owner names another.
  TextWordArray m_keptTitle;
  // Set when the store removes the shown template, and cleared by a new template id or a
  // handed-over record.
  bool m_kept = false;
  uint32_t m_style = 0;
};

// Brings the part child and the code button in line with the type. A part of the same type is kept
// and reused.
void ShowPart(Summary *s, uint32_t type) {
  const uint32_t frame = s->m_frameId;
  // Uses the old m_part to find the child to destroy, so m_part may be updated only after this.
  if (s->m_part != ACCOUNT_TEMPLATE_TYPES && s->m_part != type)
    FrameDestroy(FrameGetChild(frame, (int32_t)s->m_part + 1));
  if (type != ACCOUNT_TEMPLATE_TYPES && !FrameGetChild(frame, (int32_t)type + 1)) {
    const uint32_t style = (s->m_style & TEMPLATES_SUMMARY_STYLE_TIP) ? PART_STYLE_TIP : PART_STYLE;
    FrameCreate(frame, style, (int32_t)type + 1, PartProc, (void *)(uintptr_t)type, nullptr);
  }
  s->m_part = type;
  // The button exists while there is a part whose record can be encoded, and goes when the part
  // does.
  if (s->m_style & TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) {
    uint32_t button = FrameGetChild(frame, TPL_SUMMARY_CHILD_CODE);
    if (type == ACCOUNT_TEMPLATE_TYPES)
      FrameDestroy(button);
    else if (!button)
      TplButton(frame, TPL_SUMMARY_CHILD_CODE, CODE_BUTTON_STYLE, TEXT_CODE);
  }
}

// Later steps replace the title set by earlier ones: the template's own or kept name gives way to
// m_name, and m_name to m_title. Title and error children exist while they have something to show.
void Refresh(Summary *s) {
  const uint32_t frame = s->m_frameId;
  TextWordArray title;
  uint32_t errorText = 0;
  if (s->m_templateId) {
    TextEncodeIdArgsInto(&title, TPL_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST,
                         TplLiteral(AccountCliTemplateGetName(s->m_templateId)).text, 0u);
    const uint32_t type = AccountCliTemplateGetType(s->m_templateId);
    // The template is loaded anew on each refresh, which is how a replaced template gets its new
    // contents on screen.
    uint32_t error = ACCOUNT_TEMPLATE_OK;
    bool loaded = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                      ? AccountCliTemplateLoadSkill(s->m_templateId, &s->m_data.skill, &error)
                      : AccountCliTemplateLoadEquip(s->m_templateId, &s->m_data.equip, &error);
    // Saved while the store still knows the template, because after its removal the name can no
    // longer be asked for by id.
    Copy(&s->m_keptTitle, title.Ptr());
    if (loaded) {
      ShowPart(s, type);
    } else {
      // A template that cannot be loaded keeps its title, but its part is closed and the error
      // line takes its place.
      errorText = TplLoadErrorText(error);
      ShowPart(s, ACCOUNT_TEMPLATE_TYPES);
    }
  } else if (s->m_kept && s->m_keptTitle.Count())
    Copy(&title, s->m_keptTitle.Ptr());
  if (s->m_name[0])
    TextEncodeIdArgsInto(&title, TPL_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST,
                         TplLiteral(s->m_name).text, 0u);
  if (s->m_part != ACCOUNT_TEMPLATE_TYPES)
    if (uint32_t part = FrameGetChild(frame, (int32_t)s->m_part + 1)) {
      // The part compares both values with what it has, so sending them again unchanged costs no
      // redraw of its lines or pictures.
      FrameSendMessage(part, MSG_PART_AGENT, (void *)(uintptr_t)s->m_agent, nullptr);
      FrameSendMessage(part, MSG_PART_DATA, &s->m_data, nullptr);
    }
  if (s->m_title.Count())
    Copy(&title, s->m_title.Ptr());
  uint32_t error = FrameGetChild(frame, TPL_SUMMARY_CHILD_ERROR);
  if (errorText) {
    if (!error)
      error = TplStatic(frame, TPL_SUMMARY_CHILD_ERROR,
                        (s->m_style & TEMPLATES_SUMMARY_STYLE_TIP) ? 0x1000u : 0u, nullptr);
    if (error)
      CtlTextSetCodedText(error, TextEncodeId(errorText));
  } else {
    FrameDestroy(error);
  }
  uint32_t titleChild = FrameGetChild(frame, TPL_SUMMARY_CHILD_TITLE);
  if (title.Count()) {
    // Style and colour are set once, when the child is made; later refreshes change the text
    // alone.
    if (!titleChild && (titleChild = TplStatic(frame, TPL_SUMMARY_CHILD_TITLE, 0, nullptr))) {
      FrameSetTextStyle(titleChild, 7);
      CtlTextSetColor(titleChild, TPL_COLOR_TITLE);
    }
    if (titleChild)
      CtlTextSetCodedText(titleChild, title.Ptr());
  } else {
    FrameDestroy(titleChild);
  }
  FrameInvalidateLayout(frame);
}

void CodeButton(Summary *s) {
  if (s->m_part == ACCOUNT_TEMPLATE_TYPES)
    return;
  TArray<char16_t> title, code;
  // The title is read back from the child on screen, so the code window gets the one the player
  // sees, whichever source it came from.
  if (uint32_t child = FrameGetChild(s->m_frameId, TPL_SUMMARY_CHILD_TITLE))
    CtlTextGetText(child, &title);
  // Without a title a lone terminator is added, so that title.Ptr() points to a valid empty
  // string.
  if (!title.Count())
    title.Add(0);
  if (s->m_part == ACCOUNT_TEMPLATE_TYPE_SKILL)
    AccountCliTemplateEncodeSkill(s->m_data.skill, &code);
  else
    AccountCliTemplateEncodeEquip(s->m_data.equip, &code);
  // Both pointers lead into local arrays that end with this function, so a receiver that keeps the
  // texts must copy them.
  TemplatesCodeCreate create = {0, s->m_part, code.Ptr(), title.Ptr()};
  FrameBroadcastMessage(UI_MSG_TEMPLATES_CODE, &create, nullptr);
}

// Stacks title, part, error and code button from the top down. The gaps, 2 after the title and
// half a line before the error and the button, must equal those in Measure.
void Layout(Summary *s, const FrameLayoutRec *rec) {
  const uint32_t frame = s->m_frameId;
  // Rounded up to whole units: a font height of 15 gives 7.5 and so a gap of 8.
  const float half = std::ceil(FrameGetFontHeight(frame) / 2);
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsParams used = {};
  if (uint32_t title = FrameGetChild(frame, TPL_SUMMARY_CHILD_TITLE)) {
    FrameMarginsPlace(title, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &used);
    FrameMarginsShrink(used.outHeight + 2, FRAME_MARGINS_TOP, &m);
  }
  if (uint32_t part = FrameGetChild(frame, (int32_t)s->m_part + 1)) {
    FrameMarginsPlace(part, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &used);
    FrameMarginsShrink(used.outHeight, FRAME_MARGINS_TOP, &m);
  }
  for (int32_t code : {TPL_SUMMARY_CHILD_ERROR, TPL_SUMMARY_CHILD_CODE})
    if (uint32_t child = FrameGetChild(frame, code)) {
      FrameMarginsShrink(half, FRAME_MARGINS_TOP, &m);
      FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &used);
      FrameMarginsShrink(used.outHeight, FRAME_MARGINS_TOP, &m);
    }
}

FramePoint Measure(Summary *s, float width) {
  const uint32_t frame = s->m_frameId;
  const float half = std::ceil(FrameGetFontHeight(frame) / 2);
  FramePoint out = {0, 0};
  // The part is measured before the texts because its width decides the width they are measured
  // at.
  if (uint32_t part = FrameGetChild(frame, (int32_t)s->m_part + 1)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, part, {width, 0});
    out = size;
    if (s->m_style & TEMPLATES_SUMMARY_STYLE_TIP && s->m_part == ACCOUNT_TEMPLATE_TYPE_EQUIP)
      out.x = std::max(out.x, TIP_EQUIP_WIDTH);
  }
  // Outside a tip the summary takes at least the offered width; a tip shrinks to its contents.
  if (!(s->m_style & TEMPLATES_SUMMARY_STYLE_TIP))
    out.x = std::max(out.x, width);
  for (int32_t code : {TPL_SUMMARY_CHILD_TITLE, TPL_SUMMARY_CHILD_ERROR, TPL_SUMMARY_CHILD_CODE})
    if (uint32_t child = FrameGetChild(frame, code)) {
      FramePoint size = {0, 0};
      // out.x is still 0 in a tip without a part, for instance after a failed load, and the
      // offered width is used instead.
      FrameMeasure(&size, child, {out.x ? out.x : width, 0});
      out.y += size.y + (code == TPL_SUMMARY_CHILD_TITLE ? 2 : half);
      out.x = std::max(out.x, size.x);
    }
  return out;
}

}  // namespace

// Writes the attribute indexes from the lowest rank to the highest and returns how many there are.
// The caller's array needs room for ACCOUNT_TEMPLATE_ATTRIBS entries.
uint32_t TplAttribOrder(const AccountTemplateDataSkill &data, uint32_t *order) {
  const uint32_t n = std::min<uint32_t>(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
  uint32_t sorted[ACCOUNT_TEMPLATE_ATTRIBS];
  for (uint32_t i = 0; i < n; ++i)
    sorted[i] = i;
  // Sorts from high to low and is then reversed below. Ranks 3, 12, 9 sort to indexes 1, 2, 0 and
  // come out as 0, 2, 1. Being stable, the sort gives equal ranks a fixed order, the later index
  // first after the reversal.
  std::stable_sort(sorted, sorted + n, [&](uint32_t a, uint32_t b) {
    return data.attribValue[a] > data.attribValue[b];
  });
  for (uint32_t i = 0; i < n; ++i)
    order[i] = sorted[n - 1 - i];
  return n;
}

// Codes other than the data and file errors share the general text.
uint32_t TplLoadErrorText(uint32_t error) {
  return error == ACCOUNT_TEMPLATE_ERROR_DATA   ? TEXT_ERROR_DATA
         : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_ERROR_FILE
                                                : TEXT_ERROR_OTHER;
}

int32_t TemplatesSummaryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const uint32_t both = TEMPLATES_SUMMARY_STYLE_CODE_BUTTON | TEMPLATES_SUMMARY_STYLE_TIP;
      // A summary is either a tip or has a code button, so the two styles may not be combined.
      ASSERT_MSG((hdr->style & both) != both, "style");
      if (Summary *s = CtlRecordCreate<Summary>(hdr)) {
        s->m_frameId = hdr->frameId;
        s->m_style = hdr->style;
        FrameRegisterMessage(hdr->frameId, UI_MSG_ACCOUNT_TEMPLATE_REPLACED);
        FrameRegisterMessage(hdr->frameId, UI_MSG_ACCOUNT_TEMPLATE_REMOVED);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Summary>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param; rec && TplClicked(rec, TPL_SUMMARY_CHILD_CODE))
        if (Summary *s = CtlRecordGet<Summary>(hdr)) {
          CodeButton(s);
          return 1;
        }
      break;
    case TEMPLATES_SUMMARY_MSG_SET_TITLE:
      if (Summary *s = CtlRecordGet<Summary>(hdr)) {
        auto *coded = (const char16_t *)param;
        // The save window sends the title again after each change, so an equal text stops here
        // without a new layout. A null title clears the owner's title and lets the other sources
        // through.
        if (coded && s->m_title.Count() && !StrCmp(coded, s->m_title.Ptr()))
          return 1;
        s->m_title.SetCount(0);
        if (coded)
          s->m_title.Append(coded, StrLen(coded) + 1);
        Refresh(s);
      }
      return 1;
    // Stores the name without refreshing, so it appears with the next message that does refresh.
    // An owner sends it before the template or the record.
    case TEMPLATES_SUMMARY_MSG_SET_NAME:
      if (Summary *s = CtlRecordGet<Summary>(hdr))
        StrCopy(s->m_name, TplLiteral((const char16_t *)param).text, TEMPLATES_PATH_CHARS);
      return 1;
    case TEMPLATES_SUMMARY_MSG_SET_AGENT:
      if (Summary *s = CtlRecordGet<Summary>(hdr)) {
        uint32_t agent = (uint32_t)(uintptr_t)param;
        if (agent != s->m_agent) {
          s->m_agent = agent;
          Refresh(s);
        }
      }
      return 1;
    case TEMPLATES_SUMMARY_MSG_SET_EQUIP:
    case TEMPLATES_SUMMARY_MSG_SET_SKILL:
      if (Summary *s = CtlRecordGet<Summary>(hdr); s && param) {
        const bool skill = hdr->msgId == TEMPLATES_SUMMARY_MSG_SET_SKILL;
        // Must be cleared before Refresh, which would otherwise load the old template over the
        // record just handed in.
        s->m_templateId = 0;
        s->m_kept = false;
        // The two members differ in type, so the union is zeroed first to leave no bytes of the
        // former record behind the new one.
        memset(&s->m_data, 0, sizeof(s->m_data));
        memcpy(&s->m_data, param,
               skill ? sizeof(AccountTemplateDataSkill) : sizeof(AccountTemplateDataEquip));
        // Comes before Refresh, which passes the data to an existing part but does not open one
        // for a handed-over record.
        ShowPart(s, skill ? ACCOUNT_TEMPLATE_TYPE_SKILL : ACCOUNT_TEMPLATE_TYPE_EQUIP);
        Refresh(s);
      }
      return 1;
    case TEMPLATES_SUMMARY_MSG_SET_TEMPLATE:
      if (Summary *s = CtlRecordGet<Summary>(hdr)) {
        uint32_t id = (uint32_t)(uintptr_t)param;
        // The same id is not loaded twice; new contents under the same id are announced by
        // UI_MSG_ACCOUNT_TEMPLATE_REPLACED.
        if (id == s->m_templateId)
          return 1;
        s->m_templateId = id;
        s->m_kept = false;
        // A nonzero id needs no call here, since Refresh picks the part once it knows the
        // template's type and whether it loads.
        if (!id)
          ShowPart(s, ACCOUNT_TEMPLATE_TYPES);
        Refresh(s);
      }
      return 1;
    case UI_MSG_ACCOUNT_TEMPLATE_REMOVED:
      if (Summary *s = CtlRecordGet<Summary>(hdr);
          s && s->m_templateId && (uint32_t)(uintptr_t)param == s->m_templateId) {
        // Nothing is redrawn, so part and title stay on screen. Clearing the id keeps a later
        // refresh from asking the store for the removed template, and m_kept makes it use the
        // saved title.
        s->m_templateId = 0;
        s->m_kept = true;
      }
      break;
    case UI_MSG_ACCOUNT_TEMPLATE_REPLACED:
      if (Summary *s = CtlRecordGet<Summary>(hdr);
          s && s->m_templateId && (uint32_t)(uintptr_t)param == s->m_templateId)
        Refresh(s);
      break;
    case FRAME_MSG_LAYOUT:
      if (Summary *s = CtlRecordGet<Summary>(hdr); s && param) {
        Layout(s, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
        if (Summary *s = CtlRecordGet<Summary>(hdr)) {
          *rec->desired = Measure(s, rec->availWidth);
          return 1;
        }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
