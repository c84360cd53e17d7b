// The crash dialog: after the report is in the crash log, the player may
// mail it, with notes, from a thread of its own while the dialog counts
// down the send's deadline.
#include <time.h>

#include <atomic>

#include "base/os/exe/errdump/ederror_internal.h"
#include "base/os/exe/exe.h"
#include "base/rtl/str.h"

namespace {

// The position decides the use: ErrDialogTimer shows 6 after a successful send and 7 when the
// servers run out, and ErrDialogCountdown takes 8 as a format with one unsigned argument, so a
// replacement for 8 must keep its single %u.
const char *s_dialogTexts[ERR_DIALOG_TEXTS] = {
    "&Send report to Quorlith",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, "
     "your help can help prevent this error from occurring in the future by reporting the error "
     "to Quorlith. Please press the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address "
     "will not be used for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Quorlith. Your help is appreciated!",
    "An error prevented your email from being sent to Quorlith!",
    "Cancel send:%u",
    "Sho&w details >>",
};

std::atomic<const ErrDialogUi *> s_ui{nullptr};

constexpr uint32_t TIMER_PERIOD_MS = 50;

}  // namespace

// Keeps the pointer, not a copy, so the text must outlive its use here; an index past the table is
// ignored.
void ErrSetDialogText(uint32_t index, const char *text) {
  if (index < ERR_DIALOG_TEXTS)
    s_dialogTexts[index] = text;
}

const char *ErrGetDialogText(uint32_t index) {
  return index < ERR_DIALOG_TEXTS ? s_dialogTexts[index] : "";
}

void ErrSetDialogUi(const ErrDialogUi *ui) { s_ui.store(ui); }

// Wraps about every 49.7 days, so times are compared through the signed value of their difference:
// a deadline of 100 seen at 2^32 - 100 still gives 200 ms left.
uint32_t ErrTickMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint32_t)((uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000);
}

void ErrDialogCountdown(ErrDialog *dialog) {
  int32_t left = (int32_t)(dialog->deadlineMs - ErrTickMs());
  // Rounds down, so 2999 ms left shows as 2, and an overdue send shows as 0.
  uint32_t seconds = left > 0 ? (uint32_t)left / 1000 : 0;
  // The UI is called, and its cancel answer read, only when the whole second changes, not on each
  // tick.
  if (seconds == dialog->shownSeconds)
    return;
  dialog->shownSeconds = seconds;
  char text[64];
  StrPrintfA(text, sizeof(text), s_dialogTexts[8], seconds);
  const ErrDialogUi *ui = s_ui.load();
  // Pressing the send button while a send runs ends the dialog.
  if (ui && ui->countdown && ui->countdown(text))
    dialog->ended = true;
}

bool ErrDialogSend(ErrDialog *dialog) {
  if (dialog->nextServer >= ErrMailServerCount())
    return false;
  // The previous attempt is killed before the next one starts, so a dialog has one send at a time.
  ErrMailKill(dialog->mail);
  dialog->mail = nullptr;
  const ErrMailServer *server = ErrMailServerGet(dialog->nextServer++);
  dialog->timerRunning = true;
  dialog->mail = ErrMailStart(dialog->title, server->server, dialog->kind, dialog->file,
                              dialog->line, dialog->notes, dialog->textBytes, dialog->reportText,
                              false, dialog->includeReply);
  dialog->deadlineMs = ErrTickMs() + server->timeoutMs;
  ErrDialogCountdown(dialog);
  return true;
}

static void ShowMessage(const ErrDialog *dialog, uint32_t textIndex) {
  const ErrDialogUi *ui = s_ui.load();
  if (ui && ui->message)
    ui->message(dialog->title, s_dialogTexts[textIndex]);
}

// One tick of a running send. The countdown goes first, so a cancel ends the dialog before the
// outcome is looked at.
void ErrDialogTimer(ErrDialog *dialog) {
  ErrDialogCountdown(dialog);
  if (dialog->ended)
    return;
  uint32_t exitCode;
  bool done = ErrMailIsDone(dialog->mail, &exitCode);
  if (done && exitCode == 0) {
    dialog->timerRunning = false;
    dialog->sendButtonHidden = true;
    ShowMessage(dialog, 6);
    dialog->ended = true;
    return;
  }
  // A send that finished with a nonzero code moves on to the next server at once, without using up
  // its timeout; one still running is replaced when its deadline passes.
  if (done || (int32_t)(ErrTickMs() - dialog->deadlineMs) >= 0) {
    if (!ErrDialogSend(dialog)) {
      dialog->timerRunning = false;
      dialog->sendButtonHidden = true;
      ShowMessage(dialog, 7);
    }
  }
}

void ErrDialogShow(const char *title, const char *kind, const char *file, int line,
                   uint32_t textBytes, char *reportText) {
  const ErrDialogUi *ui = s_ui.load();
  if (!ui || !ui->ask)
    return;
  ExeHideTopmostWindow();
  ErrDialog dialog = {};
  // No countdown can compute this value, so the first one is always shown.
  dialog.shownSeconds = ~0u;
  dialog.kind = kind;
  dialog.file = file;
  dialog.line = line;
  dialog.textBytes = textBytes;
  dialog.reportText = reportText;
  dialog.title = title;
  bool includeReply = true;
  // Mailing is the player's choice alone: nothing leaves without it.
  if (ui->ask(title, reportText, dialog.notes, sizeof(dialog.notes), &includeReply)) {
    dialog.includeReply = includeReply;
    ErrDialogSend(&dialog);
    // After a failure the player has seen the message: the dialog closes.
    while (!dialog.ended && dialog.timerRunning) {
      struct timespec period = {0, TIMER_PERIOD_MS * 1000000L};
      nanosleep(&period, nullptr);
      ErrDialogTimer(&dialog);
    }
  }
  // A cancel leaves the loop with the send possibly still running; it is killed before the dialog,
  // whose notes buffer it was given, goes out of scope.
  ErrMailKill(dialog.mail);
}
