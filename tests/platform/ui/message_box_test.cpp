/*
 * Tests MessageBox both through the scripted double that Ui() returns and through a real
 * QMessageBox. With the script installed, queued ExpectMessage and ExpectEnter steps answer boxes
 * in order, every box is logged in Messages(), and a box no step expects becomes an entry in
 * Failures() and is answered at once instead of blocking. InstallScript(nullptr) switches to the
 * real dialog. Those tests arm a zero-delay QTimer before calling MessageBox, so the timer fires
 * inside the box's modal loop and presses a button or key. Ui() is reinstalled right after the box
 * returns, so the rest of the suite runs scripted again.
 */
#include "platform/ui/message_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <thread>

#include "platform/ui/synchronize.h"
#include "support/qt/ui_test_script.h"
#include "support/temp_room.h"

namespace platform::ui {
namespace {

using support::Ui;
using ::testing::HasSubstr;

TEST(MessageBoxTest, ScriptedAnswersAreGivenInOrderAndLogged) {
  // Steps are consumed in order; a step with no text fragment, like the next one, takes whichever
  // box comes next.
  Ui().ExpectMessage(MsgAnswer::Yes, "возможно включена передача");
  Ui().ExpectMessage(MsgAnswer::Ok);
  EXPECT_EQ(MessageBox("лог\n\nвозможно включена передача", "остановить?", MsgButtons::YesNo),
            MsgAnswer::Yes);
  EXPECT_EQ(MessageBox(QString("e r r o r "), QString(), MsgButtons::Ok, MsgIcon::Error), MsgAnswer::Ok);

  const auto shown = Ui().Messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "остановить?");
  EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(shown[0].answer, MsgAnswer::Yes);
  EXPECT_TRUE(shown[0].scripted);
  EXPECT_EQ(shown[1].text, "e r r o r ");
  EXPECT_EQ(shown[1].icon, MsgIcon::Error);
  EXPECT_TRUE(Ui().Failures().empty());
}

TEST(MessageBoxTest, UnscriptedOrMismatchedBoxFailsAndAnswersSafelyAtOnce) {
  // No step is queued, so each box is logged as a failure and answered with the cautious choice:
  // No when only Yes and No are offered, Cancel when Cancel is among the buttons.
  EXPECT_EQ(MessageBox("удалить?", "?", MsgButtons::YesNo), MsgAnswer::No);
  EXPECT_EQ(MessageBox("дальше?", "?", MsgButtons::YesNoCancel), MsgAnswer::Cancel);
  auto failures = Ui().TakeFailures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_THAT(failures[0], HasSubstr("unscripted message box \"удалить?\""));
  // The unscripted box still appears in the log, marked as not scripted.
  EXPECT_FALSE(Ui().Messages()[0].scripted);

  // A box whose text the script does not expect is a failure; the step waits for its own box.
  Ui().ExpectMessage(MsgAnswer::Ok, "адрес изменять");
  // Between OK and Cancel the mismatched box gets Cancel, and the failure quotes the fragment the
  // waiting step wants.
  EXPECT_EQ(MessageBox("другой текст", "продолжать?", MsgButtons::OkCancel), MsgAnswer::Cancel);
  failures = Ui().TakeFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("\"адрес изменять\""));
  // The step is still queued and answers this box, whose text contains its fragment, so no new
  // failure is added.
  EXPECT_EQ(
      MessageBox("адрес изменять только при испорченных секторах карты", "продолжать?", MsgButtons::OkCancel),
      MsgAnswer::Ok);
  EXPECT_TRUE(Ui().Failures().empty());
}

// EXPECT_NONFATAL_FAILURE takes a statement, so each fault is provoked and reported inside a
// helper; ReportUiScript turns the script's entries into gtest failures.
void ShowUnscriptedAndReport() {
  MessageBox("нет связи", "Error", MsgButtons::Ok, MsgIcon::Error);
  support::ReportUiScript();
}

// Leaves one queued step unconsumed, which ReportUiScript reports as an unused step.
void LeaveStepAndReport() {
  Ui().ExpectMessage(MsgAnswer::Yes, "остановить");
  support::ReportUiScript();
}

TEST(MessageBoxTest, TestSupportTurnsScriptFailuresIntoTestFailures) {
  EXPECT_NONFATAL_FAILURE(ShowUnscriptedAndReport(), "unscripted message box \"нет связи\"");
  EXPECT_NONFATAL_FAILURE(
      LeaveStepAndReport(),
      "scripted step left unused: message box answered Yes with text containing \"остановить\"");
  EXPECT_TRUE(Ui().Messages().empty());  // reported and emptied
}

// The window tests' start made its QApplication on the same answer about the temporary folder that the
// check before the first test gives, even when the folder has changed since.
TEST(MessageBoxTest, TestSupportChecksTheTemporaryFolderOnce) {
  ASSERT_NE(QApplication::instance(), nullptr);
  // An unset and an empty TMPDIR both end up unset again when restored below.
  const std::string saved = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", "/nonexistent/folder of the tests", 1);
  // The answer comes from the check made before the first test, not from a fresh look at TMPDIR;
  // an empty string means that check found no problem.
  const std::string problem = support::TemporaryFolderProblem();
  if (saved.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", saved.c_str(), 1);
  }
  EXPECT_EQ(problem, "");
}

// Without a script the real box is shown; a timer presses its button as a user would.
TEST(MessageBoxTest, RealBoxReturnsThePressedButton) {
  InstallScript(nullptr);
  QString seenText, seenTitle;
  QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
  // A zero-delay single shot runs only once events are processed, which first happens inside the
  // modal loop of the box opened below, so activeModalWidget is that box. ASSERT_NE here returns
  // only from the lambda.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seenText = box->text();
    seenTitle = box->windowTitle();
    seenIcon = box->icon();
    box->button(QMessageBox::No)->click();
  });
  const MsgAnswer answer = MessageBox("Сохранить?", "Вопрос", MsgButtons::YesNoCancel, MsgIcon::Question);
  // Reinstalled straight after the box returns, so later tests never meet a real dialog.
  InstallScript(&Ui());
  EXPECT_EQ(answer, MsgAnswer::No);
  EXPECT_EQ(seenText, "Сохранить?");
  EXPECT_EQ(seenTitle, "Вопрос");
  EXPECT_EQ(seenIcon, QMessageBox::Question);
}

// Enter and Escape on a real box, pressed where a user's key lands: the widget that has the focus.
TEST(MessageBoxTest, RealBoxAnswersEnterWithItsNamedDefaultAndEscapeSafely) {
  struct Case {
    const char* name;
    MsgButtons buttons;
    MsgDefault named;
    Qt::Key key;
    MsgAnswer answer;
  };
  // Escape gives Cancel whenever Cancel is offered, whatever default is named, and No when only
  // Yes and No are offered.
  const Case cases[] = {
      {"Enter, Cancel named", MsgButtons::YesNoCancel, MsgAnswer::Cancel, Qt::Key_Return, MsgAnswer::Cancel},
      {"Enter, No named", MsgButtons::YesNoCancel, MsgAnswer::No, Qt::Key_Return, MsgAnswer::No},
      {"Enter, No named of two", MsgButtons::YesNo, MsgAnswer::No, Qt::Key_Enter, MsgAnswer::No},
      // Without a named default Enter presses the platform's pick, which EnterAnswer foretells.
      {"Enter, none named", MsgButtons::YesNoCancel, std::nullopt, Qt::Key_Return,
       EnterAnswer(MsgButtons::YesNoCancel, std::nullopt)},
      {"Enter, none named of two", MsgButtons::YesNo, std::nullopt, Qt::Key_Return,
       EnterAnswer(MsgButtons::YesNo, std::nullopt)},
      {"Escape, Yes named", MsgButtons::YesNoCancel, MsgAnswer::Yes, Qt::Key_Escape, MsgAnswer::Cancel},
      {"Escape of two", MsgButtons::YesNo, std::nullopt, Qt::Key_Escape, MsgAnswer::No},
  };
  // Pins the platform's pick for three buttons: with nothing named, Enter gives Yes.
  EXPECT_EQ(EnterAnswer(MsgButtons::YesNoCancel, std::nullopt), MsgAnswer::Yes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallScript(nullptr);
    bool pressed = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // No box means nothing to press; pressed stays false and the expectation below reports it.
      if (!box) return;
      QWidget* target = box->focusWidget() ? box->focusWidget() : box;
      QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
      QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier);
      QApplication::sendEvent(target, &press);
      QApplication::sendEvent(target, &release);
      pressed = true;
      // A key that closed nothing must not leave the test blocked (the answer then shows it).
      if (box->isVisible()) box->done(QMessageBox::Ok);
    });
    // c.named goes in as the box's named default, the only thing besides the buttons that varies
    // between cases.
    const MsgAnswer answer = MessageBox("Запись?", "вопрос", c.buttons, MsgIcon::Question, c.named);
    InstallScript(&Ui());
    EXPECT_TRUE(pressed);
    EXPECT_EQ(answer, c.answer) << ToString(answer);
  }
}

TEST(MessageBoxTest, ScriptedEnterGivesTheNamedDefaultAndRulesCheckIt) {
  // ExpectEnter answers as Enter would: the named default, or Yes when a Yes/No/Cancel box names
  // none, as EnterAnswer gives.
  Ui().ExpectEnter("регистрации");
  Ui().ExpectEnter("опасно");
  EXPECT_EQ(MessageBox("режим регистрации?", "", MsgButtons::YesNoCancel, MsgIcon::Question, MsgAnswer::Cancel),
            MsgAnswer::Cancel);
  EXPECT_EQ(MessageBox("опасно", "", MsgButtons::YesNoCancel), MsgAnswer::Yes);
  // The log keeps the default each box named, or nullopt when it named none.
  EXPECT_EQ(Ui().Messages()[0].defaultButton, MsgAnswer::Cancel);
  EXPECT_EQ(Ui().Messages()[1].defaultButton, std::nullopt);

  // A standing rule holds for every box with its text, scripted or not, and outlives Reset.
  Ui().RequireDefault("FLASH", MsgAnswer::No);
  Ui().Reset();
  // Three steps answer all three boxes, so any failure comes from the FLASH rule alone: the first
  // FLASH box names No and passes, the second names none and fails, and the third text lacks
  // FLASH.
  Ui().ExpectMessage(MsgAnswer::Yes);
  Ui().ExpectMessage(MsgAnswer::Yes);
  Ui().ExpectMessage(MsgAnswer::Yes);
  MessageBox("Запись FLASH", "", MsgButtons::YesNoCancel, MsgIcon::Question, MsgAnswer::No);
  MessageBox("Запись FLASH", "", MsgButtons::YesNoCancel, MsgIcon::Question);
  MessageBox("Запись карты", "", MsgButtons::YesNoCancel, MsgIcon::Question);
  const auto failures = Ui().TakeFailures();
  // Cleared before the ASSERT, which returns early on failure, so the rule cannot reach later
  // tests.
  Ui().ClearDefaultRules();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("names no button as its default; Enter must give No"));
}

TEST(MessageBoxTest, RealBoxAskedByAWorkerIsShownOnTheGuiThread) {
  InstallScript(nullptr);
  bool shownOnGui = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shownOnGui = box->thread() == QApplication::instance()->thread();
    box->button(QMessageBox::Yes)->click();
  });
  // Starts as Cancel, not the expected Yes, so only the answer the worker's call returns can pass
  // the check.
  MsgAnswer answer = MsgAnswer::Cancel;
  std::jthread worker([&] { answer = MessageBox("остановить?", "", MsgButtons::YesNo); });
  // While JoinServing waits for the worker, the timer's lambda finds the box as the active modal
  // widget and records whether it lives on the GUI thread.
  JoinServing(worker);
  InstallScript(&Ui());
  EXPECT_EQ(answer, MsgAnswer::Yes);
  EXPECT_TRUE(shownOnGui);
}

}  // namespace
}  // namespace platform::ui
