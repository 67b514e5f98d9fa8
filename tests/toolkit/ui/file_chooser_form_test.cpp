/*
 * Tests the file chooser form TForm3 against recordings written into a temporary directory. The
 * tests call its grid, menu and directory handlers directly rather than sending input events. The
 * fixture zeroes a SetupRecord, points its data directory at the temporary directory and selects
 * name order. Each test writes its files before constructing the form, because the grid is already
 * filled when the constructor returns. The checks read grid cells, the labels, the setup fields
 * the form writes back and the global SettingsResult. Message boxes and modal runs are scripted
 * through Ui() before the call that opens them.
 */
#include "toolkit/ui/file_chooser_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <filesystem>

#include "platform/ui/grab.h"
#include "platform/ui/modal_run.h"
#include "support/fixture_file.h"
#include "support/qt/ui_test_script.h"
#include "support/temp_dir.h"
#include "toolkit/sample_recording.h"
#include "toolkit/settings_state.h"
#include "toolkit/setup_file.h"

namespace toolkit {
namespace {

using platform::ui::MsgAnswer;
using support::Ui;

constexpr int64_t kTps = 256'000'000;

class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing leaves every field the test does not set empty or zero, so unused SelectedFiles
    // slots read "" and ChosenCount starts at 0.
    std::memset(&setup, 0, sizeof setup);
    SetFieldText(setup.DataDir, dir.path());
    // With 1 the grid is in name order, as the first test expects (a, b, c). N_sort_time switches
    // it to 0.
    setup.ChooserSort = 1;
    // Starts SettingsResult from a known value so a test can see whether the form changed it, for
    // example to 0 on show or to 1 on a bad header.
    SettingsResult = kSettingsOpenMode;
  }

  // Recordings differ only by name, station and frame count, and all share one start.
  // RequireFixture fails the test and names the path if the write fails.
  void Recording(const std::string& name, const std::string& station = "ST", uint32_t frames = 100) {
    SampleRecordingPlan plan;
    plan.station = station;
    plan.frames = frames;
    plan.startTicks = int64_t{1'000'000'000} * kTps;
    support::RequireFixture(WriteSampleRecording(dir.File(name), plan), dir.File(name));
  }

  // Presses row `row` of the file grid (row 0 is the header row).
  static void Press(TForm3& form, int row, Qt::MouseButton button = Qt::LeftButton) {
    // Aims 2 pixels below the top of the row's viewport position and 5 pixels in, so the handler
    // maps the point back to `row`.
    form.SG_fil_nameMouseDown(button, 5, form.SG_fil_name->rowViewportPosition(row) + 2);
  }

  static std::string Cell(TForm3& form, int row, int column) {
    const QTableWidgetItem* item = form.SG_fil_name->item(row, column);
    // A missing item reads as "", so blank cells and rows past the listed files compare equal to
    // an empty string.
    return item ? item->text().toStdString() : std::string();
  }

  support::TempDir dir{support::TempDir::Place::WorkingFolder};
  // The form writes its choices into this record, and the tests read them back after each call.
  SetupRecord setup;
};

TEST_F(ChooserTest, GridListsRecordingsWithMarksOfTheChosenFiles) {
  Recording("b.rec", "ONE");
  Recording("a.rec", "TWO");
  Recording("c.rec", "ONE");
  // A 335-byte file of plain bytes that is not a recording. The count below shows it is not
  // listed.
  std::FILE* f = std::fopen(dir.File("small").c_str(), "wb");
  ASSERT_NE(f, nullptr) << support::FixtureProblem(dir.File("small"));
  const bool written = std::fwrite(std::string(335, 'x').data(), 1, 335, f) == 335;
  ASSERT_TRUE((std::fclose(f) == 0) & written) << support::FixtureProblem(dir.File("small"));
  // A later slot of SelectedFiles also marks its file, so the marks are not read from slot 0
  // alone.
  SetFieldText(setup.SelectedFiles[3], "c.rec");

  TForm3 form(setup);
  EXPECT_EQ(form.SG_fil_name->rowCount(), 14);
  EXPECT_EQ(Cell(form, 1, 0), "a.rec");
  EXPECT_EQ(Cell(form, 2, 0), "b.rec");
  EXPECT_EQ(Cell(form, 3, 0), "c.rec");
  // Column 1 holds the "x" mark of a chosen file. Unchosen a.rec has none.
  EXPECT_EQ(Cell(form, 3, 1), "x");
  EXPECT_EQ(Cell(form, 1, 1), "");
  EXPECT_EQ(Cell(form, 4, 0), "");
  // The summary counts 3 files and 2 stations (ONE and TWO), so the small file is not counted.
  EXPECT_EQ(form.ckoko_file->text().toStdString(), dir.path() + ":   найдено файлов  -  3;    станций 2;");
  EXPECT_EQ(form.windowTitle().toStdString(), dir.path());
  // No file is marked yet, so the label shows its placeholder.
  EXPECT_EQ(form.L_flm_0->text(), "*  *  *");

  // "Все" lists the small file's neighbours but never the 335-byte file.
  form.N_TimeClick(form.N_all);
  // N_all stores filter 1 in the setup, and the rescan still finds the same 3 recordings.
  EXPECT_EQ(setup.ChooserFilter, 1);
  EXPECT_EQ(form.Files().size(), 3u);
}

// Showing the form selects the row of FileName (b.rec is row 2 in name order) and sets
// SettingsResult to 0. It also fills ListBox2 with the header, beginning with the file name, and
// stores the 100 frames in FileSamples.
TEST_F(ChooserTest, ShowSelectsTheCurrentFileAndReadsItsHeader) {
  Recording("a.rec");
  Recording("b.rec");
  SetFieldText(setup.FileName, "b.rec");
  TForm3 form(setup);
  form.show();
  EXPECT_EQ(form.SG_fil_name->currentRow(), 2);
  EXPECT_EQ(SettingsResult, 0);
  ASSERT_GT(form.ListBox2->count(), 1);
  EXPECT_EQ(form.ListBox2->item(0)->text(), "b.rec");
  EXPECT_EQ(setup.FileSamples, 100u);
}

TEST_F(ChooserTest, RightClicksMarkGoodFilesAndOpenStoresThem) {
  Recording("a.rec");
  Recording("b.rec");
  Recording("c.rec");
  Recording("d.rec");
  TForm3 form(setup);
  form.show();
  // Right clicks toggle marks. Rows 1, 2 and 4 are marked, row 2 is pressed again and unmarked,
  // and row 3 is marked, which leaves a, c and d.
  Press(form, 1, Qt::RightButton);
  Press(form, 2, Qt::RightButton);
  Press(form, 4, Qt::RightButton);
  Press(form, 2, Qt::RightButton);  // unmarks
  Press(form, 3, Qt::RightButton);
  Press(form, 3);  // a left click chooses without marking
  EXPECT_EQ(FieldText(setup.FileName), "c.rec");
  EXPECT_EQ(Cell(form, 3, 1), "x");
  // The summary label names a.rec, the first marked file in grid order, and the next two labels
  // give the from and to times.
  EXPECT_EQ(form.L_flm_0->text(), "a.rec:");
  EXPECT_TRUE(form.L_flm_1->text().startsWith("от "));
  EXPECT_TRUE(form.L_flm_2->text().startsWith("до "));
  EXPECT_NE(form.L_flm_1->text().mid(3), form.L_flm_2->text().mid(3));

  // Open stores the marked names in grid order, sets ChosenCount to 3, leaves slot 3 empty and
  // hides the form.
  form.N_openClick();
  EXPECT_EQ(setup.ChosenCount, 3);
  EXPECT_EQ(FieldText(setup.SelectedFiles[0]), "a.rec");
  EXPECT_EQ(FieldText(setup.SelectedFiles[1]), "c.rec");
  EXPECT_EQ(FieldText(setup.SelectedFiles[2]), "d.rec");
  EXPECT_EQ(FieldText(setup.SelectedFiles[3]), "");
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ChooserTest, BadHeaderIsNeverMarkedAndUnmarkingClearsTheSummary) {
  Recording("a.rec");
  Recording("b.rec");
  {
    // Overwrites the 16-bit field at byte 22 of b.rec with 3, so its header no longer passes the
    // form's check.
    std::FILE* f = std::fopen(dir.File("b.rec").c_str(), "r+b");
    ASSERT_NE(f, nullptr) << dir.File("b.rec");
    const uint16_t rate = 3;
    std::fseek(f, 22, SEEK_SET);
    std::fwrite(&rate, 2, 1, f);
    std::fclose(f);
  }
  setup.ChooserFilter = 1;
  TForm3 form(setup);
  Press(form, 2, Qt::RightButton);
  // The rejected right click sets SettingsResult to 1 and leaves the row unmarked.
  EXPECT_EQ(SettingsResult, 1);
  EXPECT_EQ(Cell(form, 2, 1), "");
  // Marking the only good file fills the time labels, and unmarking it empties both again.
  Press(form, 1, Qt::RightButton);
  EXPECT_FALSE(form.L_flm_1->text().isEmpty());
  Press(form, 1, Qt::RightButton);
  EXPECT_TRUE(form.L_flm_1->text().isEmpty());
  EXPECT_TRUE(form.L_flm_2->text().isEmpty());
}

TEST_F(ChooserTest, DoubleClickChoosesOneFile) {
  Recording("a.rec");
  Recording("b.rec");
  // A nonzero ChosenCount shows that a double click resets it to 0.
  setup.ChosenCount = 5;
  TForm3 form(setup);
  // The script runs inside the modal loop. It presses row 2 and double-clicks, which accepts the
  // dialog and ends RunModal.
  Ui().ExpectModal(
      [](QDialog& d) {
        auto& f = static_cast<TForm3&>(d);
        Press(f, 2);
        f.SG_fil_nameDblClick();
      },
      "TForm3");
  EXPECT_EQ(platform::ui::RunModal(form), QDialog::Accepted);
  EXPECT_EQ(form.ChosenName(), "b.rec");
  EXPECT_EQ(FieldText(setup.FileName), "b.rec");
  EXPECT_EQ(setup.ChosenCount, 0);
  EXPECT_EQ(SettingsResult, 0);
}

// Each exit item is tried on a fresh form: N_exit_program gives kSettingsLeaveProgram and
// N_exit_file gives kSettingsUnchanged.
TEST_F(ChooserTest, ExitItemsSetTheResult) {
  Recording("a.rec");
  {
    TForm3 form(setup);
    form.N_exit_fileClick(form.N_exit_program);
    EXPECT_EQ(SettingsResult, kSettingsLeaveProgram);
  }
  TForm3 form(setup);
  form.N_exit_fileClick(form.N_exit_file);
  EXPECT_EQ(SettingsResult, kSettingsUnchanged);
}

TEST_F(ChooserTest, NamesTooLongForTheSetupFieldAreRefused) {
  // 60 + 4 = 64 bytes, one more than the 63 the message names.
  const std::string longName = std::string(60, 'n') + ".rec";  // 64 bytes
  Recording(longName);
  Recording("short.rec");
  SetFieldText(setup.FileName, "short.rec");
  TForm3 form(setup);
  ASSERT_EQ(Cell(form, 1, 0), longName);
  // The message expectation is queued before the press that raises it.
  Ui().ExpectMessage(MsgAnswer::Ok, "длиннее 63");
  // The refused name leaves FileName at short.rec and the row unmarked. A double click on it gives
  // an empty ChosenName.
  Press(form, 1, Qt::RightButton);
  EXPECT_EQ(FieldText(setup.FileName), "short.rec");
  EXPECT_EQ(Cell(form, 1, 1), "");
  form.SG_fil_name->setCurrentCell(1, 0);
  form.SG_fil_nameDblClick();
  EXPECT_EQ(form.ChosenName(), "");
}

TEST_F(ChooserTest, SortItemsAndDirectoryChange) {
  Recording("a.rec");
  Recording("b.rec");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(dir.File("a.rec"), now);
  // a.rec is made an hour newer than b.rec, and time order puts a.rec first.
  std::filesystem::last_write_time(dir.File("b.rec"), now - std::chrono::hours(1));
  // An empty subdirectory to move into. It lists no files, and the first entry of the directory
  // list is "..".
  std::filesystem::create_directory(dir.File("sub"));
  TForm3 form(setup);
  form.N_TimeClick(form.N_sort_time);
  EXPECT_EQ(setup.ChooserSort, 0);
  EXPECT_EQ(Cell(form, 1, 0), "a.rec");
  // Making b.rec the newest file has no effect under name order, but once time order is chosen
  // again b.rec comes first.
  std::filesystem::last_write_time(dir.File("b.rec"), now + std::chrono::hours(1));
  form.N_TimeClick(form.N_XXz);  // rescans; any item but "Сорт. по времени" sorts by name
  EXPECT_EQ(setup.ChooserSort, 1);
  EXPECT_EQ(Cell(form, 1, 0), "a.rec");
  form.N_TimeClick(form.N_sort_time);
  EXPECT_EQ(Cell(form, 1, 0), "b.rec");

  form.SetDirectory(QString::fromStdString(dir.File("sub")));
  EXPECT_EQ(FieldText(setup.DataDir), dir.File("sub"));
  EXPECT_TRUE(form.Files().empty());
  EXPECT_EQ(Cell(form, 1, 0), "");
  EXPECT_EQ(form.DirectoryListBox1->item(0)->text(), "..");
  // Going back up through "sub/.." lists the two recordings again.
  form.SetDirectory(QString::fromStdString(dir.File("sub/..")));
  EXPECT_EQ(form.Files().size(), 2u);
  EXPECT_TRUE(platform::ui::GrabToPng(form, "file_chooser.png"));
}

TEST_F(ChooserTest, MissingDataDirectoryFallsBackToTheProgramDirectory) {
  // ProgramDir is global, so it is saved here and restored at the end.
  const std::string saved = ProgramDir;
  ProgramDir = dir.path();
  Recording("a.rec");
  // A data directory that does not exist makes the form use ProgramDir and write it back into
  // DataDir.
  SetFieldText(setup.DataDir, dir.File("no/such/dir"));
  {
    TForm3 form(setup);
    EXPECT_EQ(FieldText(setup.DataDir), dir.path());
    EXPECT_EQ(form.Files().size(), 1u);
  }
  // A program directory too long for the field is listed, but no cut path of it is stored.
  const std::string longDir = dir.File(std::string(250, 'p'));
  std::filesystem::create_directory(longDir);
  ProgramDir = longDir;
  SetFieldText(setup.DataDir, dir.File("no/such/dir"));
  Ui().ExpectMessage(MsgAnswer::Ok, "Путь к директории длиннее 255 байт");
  TForm3 form(setup);
  // DataDir is left empty rather than holding a cut path, while the title shows the full
  // directory.
  EXPECT_EQ(FieldText(setup.DataDir), "");
  EXPECT_EQ(form.windowTitle().toStdString(), longDir);
  ProgramDir = saved;
}

}  // namespace
}  // namespace toolkit
