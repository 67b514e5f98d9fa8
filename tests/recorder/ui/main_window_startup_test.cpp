// The recorder-control program's start-up and end against emulated recorders, on the test clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "emulator/command_set.h"
#include "emulator/default_device.h"
#include "emulator/device_layout.h"
#include "emulator/emulated_driver.h"
#include "platform/clock.h"
#include "platform/ftdi/backend.h"
#include "platform/ui/grab.h"
#include "platform/ui/synchronize.h"
#include "platform/ui/terminator.h"
#include "recorder/program_link.h"
#include "recorder/session_texts.h"
#include "recorder/shutdown_path.h"
#include "recorder/ui/device_chooser.h"
#include "recorder/ui/main_window.h"
#include "recorder/unit_link.h"
#include "recorder/work_log.h"
#include "support/qt/ui_test_script.h"

namespace recorder {
namespace {

namespace fs = std::filesystem;
using platform::ui::MsgAnswer;
using support::Ui;

// Firmware text as the recorder's RAM holds it, 512 + 338 bytes in (the start reads the RAM page at 512).
constexpr const char kFirmware[] = "T9XV fw 7.02 b";

// Fixture for every start-up test: each test gets a fresh temporary directory, and the test clock
// and emulated bridge driver are installed for the fixture's whole life. Each scoped installer is
// declared after the object it installs, so it is built after that object and torn down before it.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name joins the process id and the test name, so separate tests and parallel
    // runs never share a folder. Removing it first clears leftovers from an earlier run before it
    // is recreated empty.
    dir = fs::path(::testing::TempDir()) / ("startup_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Attaches one recorder with the given serial and description to `on`, or to the fixture's
  // driver when `on` is null. The location id is 0x2000 plus the number, so number 5 gives 0x2005.
  // The device is set up with default state for that number, and the firmware text is placed in
  // RAM.
  emulator::EmulatedDevice& AddRecorder(const std::string& serial, const std::string& description,
                                        uint8_t number, emulator::EmulatedDriver* on = nullptr) {
    emulator::DeviceInfo info;
    info.serial = serial;
    info.description = description;
    info.locationId = 0x2000u + number;
    emulator::EmulatedDevice& d = (on ? *on : driver).Attach(info);
    emulator::DefaultDeviceOptions options;
    options.number = number;
    emulator::SetUpDefaultDevice(d.recorder.State(), options);
    auto& ram = d.recorder.State().ram;
    // The text lands at byte 850 (512 + 338) and leaves out its terminating zero (sizeof minus
    // one). RAM shorter than 1024 bytes is left alone.
    if (ram.size() >= 1024) std::memcpy(ram.data() + 512 + 338, kFirmware, sizeof kFirmware - 1);
    // The fixture holds the installed command set for its whole life.
    sets.push_back(emulator::CommandSet::Install(d.recorder));
    return d;
  }

  // Reads the whole log of recorder `number` under the test directory. The path is built from 0x1A
  // and the number, matching "Unit_1a_005/log_1a_005.txt" for number 5.
  std::string Log(uint8_t number) {
    std::ifstream in(dir / DataDirName(0x1A, number) / LogFileBaseName(0x1A, number));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The text need only occur inside a shown message, while the caption must match exactly. An
  // empty `text` therefore matches any message with that caption.
  bool SawMessage(const std::string& text, const std::string& caption) {
    for (const auto& m : Ui().Messages()) {
      if (m.text.find(text) != std::string::npos && m.caption == caption) return true;
    }
    return false;
  }

  platform::TestClock clock{1000, {1'700'000'000, 0}};
  platform::ScopedClock useClock{clock};
  emulator::EmulatedDriver driver;
  platform::ftdi::ScopedDriver useDriver{driver};
  std::vector<std::shared_ptr<emulator::CommandSet>> sets;
  fs::path dir;
};

// With nothing attached, the constructor shows the message and ends with status 1. The test script
// turns that exit into ProgramTerminated, and no program link is left behind.
TEST_F(StartupTest, WithoutAnyBridgeDeviceTheProgramEndsWithStatusOne) {
  Ui().ExpectMessage(MsgAnswer::Ok, "Не обнаружено ни одного FTDI устройства!");
  Ui().ExpectExit(1);
  EXPECT_THROW(Trecorder w(nullptr, dir.string()), platform::ui::ProgramTerminated);
  EXPECT_EQ(Link, nullptr);
}

// The environment's choice of driver, for one test: the variable set as given, no driver installed.
class EnvironmentChoice : public ::testing::Test {
 protected:
  // Remembers whether the variable was set and its value. Unset and empty are kept apart, so
  // TearDown can restore exactly what the tests' setenv calls replaced.
  void SetUp() override {
    const char* old = std::getenv(platform::ftdi::kEmulatedUnitsVariable);
    if (old) saved_ = old;
    hadValue_ = old != nullptr;
  }
  void TearDown() override {
    if (hadValue_)
      ::setenv(platform::ftdi::kEmulatedUnitsVariable, saved_.c_str(), 1);
    else
      ::unsetenv(platform::ftdi::kEmulatedUnitsVariable);
  }

 private:
  std::string saved_;
  bool hadValue_ = false;
};

TEST_F(EnvironmentChoice, EmulatedUnitsThatNameNoRecorderAreSaidSoAndNothingIsOpened) {
  // Each value falls outside the single digits 1 to 8 that the message asks for: empty, zero, nine
  // and letters.
  for (const char* value : {"", "0", "9", "abc"}) {
    ::setenv(platform::ftdi::kEmulatedUnitsVariable, value, 1);
    Ui().ExpectMessage(MsgAnswer::Ok, std::string("TOVREL_EMULATED_UNITS = \"") + value +
                                          "\": число эмулируемых Unit'ов задаётся цифрой от 1 до 8!");
    Ui().ExpectExit(1);
    // The default constructor takes no directory; the driver choice comes from the environment
    // alone.
    EXPECT_THROW(Trecorder w, platform::ui::ProgramTerminated) << value;
    EXPECT_EQ(Link, nullptr);
    ASSERT_EQ(Ui().Messages().size(), 1u) << value;
    // rfind with position 0 equal to 0 is a prefix test: the message must start with the variable
    // and its quoted value.
    EXPECT_EQ(Ui().Messages()[0].text.rfind(std::string("TOVREL_EMULATED_UNITS = \"") + value + "\"", 0), 0u)
        << Ui().Messages()[0].text;
    EXPECT_EQ(Ui().Messages()[0].caption, " ");
    EXPECT_EQ(Ui().Messages()[0].icon, platform::ui::MsgIcon::Error);
    // Resets the script so the next value's expected message and exit start from nothing.
    support::ReportUiScript();  // what went wrong so far fails the test, then a fresh script
  }
}

// Neither description is accepted as a recorder, including the lowercase variant, so two devices
// are counted and none can be opened.
TEST_F(StartupTest, ForeignBridgeDevicesAloneAreNoRecorder) {
  emulator::DeviceInfo foreign;
  foreign.description = "FT232R USB UART";
  driver.Attach(foreign);
  emulator::DeviceInfo lowercase;
  lowercase.description = "t-9XV Unit";
  driver.Attach(lowercase);
  Ui().ExpectMessage(MsgAnswer::Ok, "подключено FTDI устройств - 2; можно открыть - 0");
  Ui().ExpectExit(1);
  EXPECT_THROW(Trecorder w(nullptr, dir.string()), platform::ui::ProgramTerminated);
  EXPECT_FALSE(SawMessage("Не обнаружено", " "));
  // A zero handle on every attached device means none was opened.
  for (size_t i = 0; i < driver.DeviceCountAttached(); ++i) EXPECT_EQ(driver.Device(i).handle, 0u);
}

TEST_F(StartupTest, ARecorderTheUserMayNotOpenIsNamedWithTheCause) {
  // Alone: named, with the count, and the program ends.
  emulator::EmulatedDevice& denied = AddRecorder("UNIT0003", "T-9XV Unit", 3);
  denied.accessDenied = true;
  // Bus 2 and address 9 appear padded to three digits in the message, as "шина 002, адрес 009".
  denied.info.bus = 2;
  denied.info.address = 9;
  const std::string named = "FTDI устройство: шина 002, адрес 009: нет доступа";
  Ui().ExpectMessage(MsgAnswer::Ok, named);
  Ui().ExpectExit(1);
  EXPECT_THROW(Trecorder w(nullptr, dir.string()), platform::ui::ProgramTerminated);
  EXPECT_TRUE(SawMessage("README", " "));
  EXPECT_TRUE(SawMessage("подключено FTDI устройств - 1; можно открыть - 0", " "));
  // The denied device stays attached. The second constructor therefore sees three devices, names
  // the denied one, and counts two that open.
  support::ReportUiScript();  // what went wrong so far fails the test, then a fresh script

  // Beside two recorders that open: named before the chooser, which offers the other two.
  AddRecorder("UNIT0001", "T-9XV Unit", 1);
  AddRecorder("UNIT0002", "T-9XV Unit", 2);
  Ui().ExpectMessage(MsgAnswer::Ok, named);
  Trecorder w(nullptr, dir.string());
  EXPECT_TRUE(SawMessage(named, " "));
  ASSERT_NE(Link, nullptr);
  EXPECT_EQ(Link->DeviceCount, 2u);
}

TEST_F(StartupTest, AFailedOpenSaysWhyTheDriverCouldNotOpen) {
  AddRecorder("UNIT0005", "T-9XV Unit", 5);
  Trecorder w(nullptr, dir.string());
  w.show();
  // The list was built at construction; FormShow opens the port, so denying access here makes the
  // open itself fail.
  driver.Device(0).accessDenied = true;  // denied between the list and the open
  Ui().ExpectMessage(MsgAnswer::Ok, "!!!!Ошибка открытия порта USB!\nFTDI устройство: шина 001, адрес 002: нет доступа");
  w.FormShow();
  EXPECT_FALSE(w.isVisible());
}

// A single recorder is opened without the chooser, as the first and only entry (Chosen 0).
TEST_F(StartupTest, OneRecorderIsOpenedDirectlyShownLoggedAndClosedCleanly) {
  AddRecorder("UNIT0005", "T-9XV Unit", 5);
  Trecorder w(nullptr, dir.string());
  w.show();
  // Here the start-up is reached through the event loop after show(); other tests call FormShow
  // directly.
  QCoreApplication::processEvents();  // the start-up runs from the event loop

  ASSERT_NE(Link, nullptr);
  EXPECT_EQ(Link->Chosen, 0);
  // The title combines the build date, the serial, the description and the firmware text read from
  // RAM.
  EXPECT_EQ(w.windowTitle().toStdString(), std::string("   прог. от ") + BuildDate() +
                                               ";    SerNum:  UNIT0005;   Descr: T-9XV Unit;  " + kFirmware +
                                               " ;");
  EXPECT_TRUE(w.Tmer2->isActive());
  ASSERT_NE(w.Setup, nullptr);
  EXPECT_EQ(w.Setup->Marker, kSetupMarker) << "the recorder's setup block was read";
  // The tick rate is the status field TikInSek plus one.
  EXPECT_EQ(w.TicksPerSecond, int32_t{GlobalStatus().TikInSek} + 1);
  EXPECT_EQ(w.DataDir, (dir / "Unit_1a_005").generic_string());
  EXPECT_EQ(w.LogFileName, (dir / "Unit_1a_005" / "log_1a_005.txt").generic_string());
  EXPECT_EQ(w.SB_id->text().toStdString(), "N 5");
  EXPECT_FALSE(w.BB_status->text().isEmpty());
  EXPECT_GT(w.SG_f->rowCount(), 1);
  EXPECT_EQ(w.SG_f->item(0, 1)->text().toStdString(), "1A_005");
  EXPECT_EQ(w.height(), 455);

  // The new log must begin with the session separator line, followed by a start line naming the
  // build, the unit and the firmware.
  const std::string start = Log(5);
  EXPECT_EQ(start.rfind(SessionSeparator() + "\n", 0), 0u) << start;
  EXPECT_NE(start.find(std::string("  ПК( ") + BuildDate() + " " + BuildTime() + " );   UNIT 005(1a) - " +
                       kFirmware + " ;     начало в 14.11.23 22:13:20(пк)\n"),
            std::string::npos)
      << start;

  // Calling the timer slot directly stands in for one tick. The time label then shows the test
  // clock's PC time.
  w.Tmer2Timer();
  EXPECT_EQ(w.L_time->text().toStdString(), "ПК   " + PcTimeText(clock.NowUtc()));

  EXPECT_TRUE(platform::ui::GrabToPng(w, QString::fromStdString((dir / "main_window.png").string())));
  // The picture stays in the test's working directory for a person to look at.
  const fs::path kept = fs::current_path() / "recorder_main_window.png";
  fs::copy_file(dir / "main_window.png", kept, fs::copy_options::overwrite_existing);

  // Closing stops the timer, releases the setup block and appends an end block to the log. Cutting
  // off the start part leaves only what closing wrote.
  w.BB_closeClick();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Tmer2->isActive());
  EXPECT_EQ(w.Setup, nullptr);
  const std::string end = Log(5).substr(start.size());
  EXPECT_EQ(end.rfind("\n  *   конец:  T(ПК) - ", 0), 0u) << end;
  EXPECT_NE(end.find("\nGPS: "), std::string::npos) << end;
}

// Form3 points the program at this local chooser. It is reset after FormShow so the global never
// refers to the destroyed local.
TEST_F(StartupTest, TwoRecordersAreOfferedInTheChooser) {
  AddRecorder("UNIT0001", "T-9XV Unit A", 1);
  AddRecorder("UNIT0002", "TK-41 Unit B", 2);
  TForm3 chooser;
  Form3 = &chooser;
  Trecorder w(nullptr, dir.string());
  // The list holds a title line, one line per recorder and an exit line, four in all. Row r of a
  // recorder picks recorder r − 1, so row 2 gives Chosen 1. A double-click on the title leaves the
  // dialog's result at 0.
  Ui().ExpectModal(
      [](QDialog& d) {
        auto& form = dynamic_cast<TForm3&>(d);
        ASSERT_EQ(form.LB->count(), 4);
        EXPECT_EQ(form.LB->item(0)->text().toStdString(), ChooserLines({})[0]);
        EXPECT_NE(form.LB->item(1)->text().indexOf("UNIT0001"), -1);
        EXPECT_NE(form.LB->item(2)->text().indexOf("TK-41 Unit B"), -1);
        EXPECT_EQ(form.LB->item(3)->text().toStdString(), "                e  x  i  t ");
        form.LB->setCurrentRow(0);
        form.LBDblClick();  // the title line does nothing
        EXPECT_EQ(form.result(), 0);
        form.LB->setCurrentRow(2);
        form.LBDblClick();
      },
      "TForm3");
  w.FormShow();
  Form3 = nullptr;
  ASSERT_NE(Link, nullptr);
  EXPECT_EQ(Link->Chosen, 1);
  EXPECT_NE(driver.Device(1).handle, 0u);
  EXPECT_EQ(driver.Device(0).handle, 0u);
  EXPECT_NE(w.windowTitle().indexOf("SerNum:  UNIT0002"), -1);
  EXPECT_NE(Log(2).find("UNIT 002(1a)"), std::string::npos);
}

// Both descriptions are equal, so only the row tells the recorders apart. No command received by
// device 0 shows that the choice did not fall back to the first match.
TEST_F(StartupTest, OfTwoRecordersWithOneDescriptionTheChosenLineIsOpened) {
  AddRecorder("UNIT0001", "T-9XV Unit", 1);
  AddRecorder("UNIT0002", "T-9XV Unit", 2);
  Trecorder w(nullptr, dir.string());
  Ui().ExpectModal(
      [](QDialog& d) {
        auto& form = dynamic_cast<TForm3&>(d);
        form.LB->setCurrentRow(2);
        form.LBDblClick();
      },
      "TForm3");
  w.FormShow();
  ASSERT_NE(Link, nullptr);
  EXPECT_EQ(driver.Device(0).handle, 0u);
  EXPECT_NE(driver.Device(1).handle, 0u);
  EXPECT_NE(w.windowTitle().indexOf("SerNum:  UNIT0002"), -1);
  EXPECT_TRUE(driver.Device(0).recorder.Received().empty()) << "no command went to the other recorder";
  EXPECT_NE(Log(2).find("UNIT 002(1a)"), std::string::npos);
}

// Row 3 is the exit line. No port is opened and no data folder is created.
TEST_F(StartupTest, TheExitLineOfTheChooserEndsTheProgram) {
  AddRecorder("UNIT0001", "T-9XV Unit A", 1);
  AddRecorder("UNIT0002", "T-9XV Unit B", 2);
  Trecorder w(nullptr, dir.string());
  w.show();
  Ui().ExpectModal(
      [](QDialog& d) {
        auto& form = dynamic_cast<TForm3&>(d);
        form.LB->setCurrentRow(3);
        form.LBDblClick();
      },
      "TForm3");
  w.FormShow();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Tmer2->isActive());
  EXPECT_EQ(driver.Device(0).handle, 0u);
  EXPECT_EQ(driver.Device(1).handle, 0u);
  EXPECT_FALSE(fs::exists(dir / "Unit_1a_001"));
}

// The recorder never answers, so the status read fails. The window closes before any setup block
// or data folder exists.
TEST_F(StartupTest, ARecorderThatDoesNotAnswerClosesTheWindow) {
  AddRecorder("UNIT0005", "T-9XV Unit", 5).recorder.SetAnswering(false);
  Trecorder w(nullptr, dir.string());
  w.show();
  Ui().ExpectMessage(MsgAnswer::Ok, "чтение статуса Unit'a");
  w.FormShow();
  EXPECT_TRUE(SawMessage("", "нет связи или Unit не включен!"));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.Setup, nullptr);
  EXPECT_FALSE(fs::exists(dir / "Unit_1a_005"));
}

// Each answer gets its own bus and driver installer, so the two runs share no device. The recorder
// is already streaming and does not answer status while it streams. A received command of type 3
// with subcode 0 counts as the stop.
TEST_F(StartupTest, ARecorderStreamingAtStartIsOfferedAStopAndTheProgramCloses) {
  for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
    SCOPED_TRACE(answer == MsgAnswer::Yes ? "yes" : "no");
    emulator::EmulatedDriver bus;
    platform::ftdi::ScopedDriver useBus{bus};
    emulator::DeviceInfo info;
    info.description = "T-9XV Unit";
    emulator::EmulatedDevice& d = bus.Attach(info);
    emulator::SetUpDefaultDevice(d.recorder.State());
    auto set = emulator::CommandSet::Install(d.recorder);
    set->Options().statusDuringStream = false;
    set->StartStream(0, 60000);

    Trecorder w(nullptr, dir.string());
    w.show();
    Ui().ExpectMessage(answer, "возможно включена передача");
    w.FormShow();
    EXPECT_TRUE(SawMessage("\n\nвозможно включена передача", "остановить?"));
    bool stopSent = false;
    for (const auto& c : d.recorder.Received()) stopSent |= c.type == 3 && c.subCode == 0;
    EXPECT_EQ(stopSent, answer == MsgAnswer::Yes);
    EXPECT_FALSE(w.isVisible());
    support::ReportUiScript();  // what went wrong so far fails the test, then a fresh script
  }
}

// The loop brings the counter up to six failed writes with the window still open; the next tick is
// the seventh. For example, with `before` at 0, six ticks reach 6 and the seventh closes the
// window.
TEST_F(StartupTest, TheSeventhFailedWriteOfTheStatusWatchClosesTheWindow) {
  emulator::EmulatedDevice& d = AddRecorder("UNIT0005", "T-9XV Unit", 5);
  Trecorder w(nullptr, dir.string());
  w.show();
  w.FormShow();
  ASSERT_TRUE(w.Tmer2->isActive());

  w.SB_id->click();  // status watch on
  ASSERT_TRUE(w.SB_id->isChecked());
  // The button panel is hidden while the status watch runs.
  EXPECT_FALSE(w.P_knopok->isVisible());
  const uint16_t before = Link->WriteErrors;
  w.Tmer2Timer();
  EXPECT_EQ(Link->WriteErrors, before) << "a plugged recorder answers the watch";

  d.unplugged = true;
  for (int i = 1; i <= 6 - before; ++i) {
    w.Tmer2Timer();
    EXPECT_EQ(Link->WriteErrors, before + i);
    EXPECT_TRUE(w.isVisible());
  }
  Ui().ExpectMessage(MsgAnswer::Ok, "о ш и б к а   с в я з и !");
  w.Tmer2Timer();
  EXPECT_TRUE(SawMessage("о ш и б к а   с в я з и !", "E r r o r !"));
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Tmer2->isActive());
}

TEST_F(StartupTest, TheStatusWatchShowsEachTicksOwnReply) {
  // One tick's reply comes after that tick's wait, before the next tick (one a second) or during its
  // wait, or never (kLost), or in time but spoilt (kSpoilt): a tick shows its own reply or nothing new,
  // never the one of a tick before.
  constexpr uint32_t kLost = ~0u;
  constexpr uint32_t kSpoilt = ~1u;
  emulator::EmulatedDevice& d = AddRecorder("UNIT0005", "T-9XV Unit", 5);
  Trecorder w(nullptr, dir.string());
  w.show();
  w.FormShow();
  w.SB_id->click();  // status watch on
  // Only the second request is treated specially: delayed by a gap of the given length, never
  // answered, or answered with a bad body sum. Every reply carries 10 plus its request count as
  // the file count, so request 1 shows 11 and request 2 shows 12.
  for (const uint32_t lateMs : {600u, 900u, 1200u, 1400u, 2500u, kLost, kSpoilt}) {
    SCOPED_TRACE(lateMs);
    auto asked = std::make_shared<int>(0);
    d.recorder.SetHandler(emulator::kCommandStatus, 36,
                          [asked, lateMs](emulator::Recorder& r, const emulator::Command&) {
                            ++*asked;
                            r.State().status[emulator::status::kFiles] = static_cast<uint8_t>(10 + *asked);
                            if (*asked == 2 && lateMs == kLost) return;
                            emulator::ReplyFault spoilt;
                            spoilt.badBodyCheck = *asked == 2 && lateMs == kSpoilt;
                            if (*asked == 2 && !spoilt.badBodyCheck) r.SendGap(lateMs);
                            r.SendReply(emulator::kReplyStatus, 0, r.State().status, spoilt);
                          });
    int shown = 0;
    // A reply owed is waited for 13 s at most.
    const int ticks = lateMs == kLost ? 16 : 6;
    for (int tick = 1; tick <= ticks; ++tick) {
      const uint32_t start = clock.GetTickCount();
      const int before = *asked;
      w.Tmer2Timer();
      // The reply to the request of this tick, or (while an older reply is still owed) nothing new; the
      // last tick always its own.
      const bool own = *asked == before + 1 && GlobalStatus().Files == 10 + *asked;
      if (!own && (tick == ticks || GlobalStatus().Files != shown))
        ADD_FAILURE() << "tick " << tick << " shows " << int{GlobalStatus().Files};
      shown = GlobalStatus().Files;
      EXPECT_TRUE(w.L_kapt->text().contains(QString("файлов: %1;").arg(shown)))
          << w.L_kapt->text().toStdString();
      // Moves the clock to one second after the tick began. A tick that took 600 ms advances it by
      // 400.
      clock.Advance(1000 - (clock.GetTickCount() - start));
    }
  }
}

// The log cannot open below a plain file, and the data folder is planted as a link into
// "elsewhere". The link row's expected text comes from PrepareDataDirectory itself.
TEST_F(StartupTest, ALogThatCannotBeWrittenIsReportedAndTheWorkGoesOn) {
  // Nothing can be created below a plain file, not even by root.
  std::ofstream((dir / "plain").string()) << "x";
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "Unit_1a_005");
  const std::string unwritable = (dir / "plain" / "Unit_1a_005" / "log_1a_005.txt").string();
  struct Row {
    const char* name;
    fs::path start;
    std::string message;
    bool everyLine;
  } rows[] = {
      {"a log that does not open: told at every line", dir / "plain", WorkLog::OpenFailureText(unwritable), true},
      // The folder is named with the reason once, not a log failure naming no file at every line.
      {"a data folder planted as a link", dir, PrepareDataDirectory((dir / "Unit_1a_005").string()), false},
  };
  // Checks that the folder's message names the symbolic link as its reason.
  ASSERT_NE(rows[1].message.find("символическая ссылка"), std::string::npos) << rows[1].message;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    emulator::EmulatedDriver bus;
    platform::ftdi::ScopedDriver useBus{bus};
    AddRecorder("UNIT0005", "T-9XV Unit", 5, &bus);
    Trecorder w(nullptr, r.start.string());
    w.show();
    // The first failure comes when the separator is written. In the open-failure row the start
    // line fails as well.
    Ui().ExpectMessage(MsgAnswer::Ok, r.message);  // the session separator
    if (r.everyLine) Ui().ExpectMessage(MsgAnswer::Ok, r.message);  // the start line
    w.FormShow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Tmer2->isActive());
    EXPECT_TRUE(SawMessage(r.message, "Error"));
    if (r.everyLine) Ui().ExpectMessage(MsgAnswer::Ok, r.message);
    // With no message expected for the folder row, a message here would fail the test. Either way
    // the write reports failure.
    EXPECT_FALSE(WriteLog("one more"));  // an unexpected message fails the test
    // Nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    support::ReportUiScript();  // what went wrong so far fails the test, then a fresh script
  }
}

// The hook runs while the window closes. It records whether the setup block still exists, then
// stops and joins the spinning worker. Afterwards the hook list is empty and the setup block has
// been released.
TEST_F(StartupTest, ClosingTheWindowStopsHookedWorkersWhileTheSetupBlockStillExists) {
  AddRecorder("UNIT0005", "T-9XV Unit", 5);
  Trecorder w(nullptr, dir.string());
  w.show();
  w.FormShow();
  std::atomic<bool> setupPresentAtStop{false};
  std::atomic<bool> ended{false};
  std::jthread worker([&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::yield();
    ended = true;
  });
  auto hook = Shutdown().Add("worker", [&] {
    setupPresentAtStop = w.Setup != nullptr;
    worker.request_stop();
    platform::ui::JoinServing(worker);
  });
  w.close();  // the title bar's close
  EXPECT_TRUE(ended);
  EXPECT_TRUE(setupPresentAtStop);
  EXPECT_EQ(w.Setup, nullptr);
  EXPECT_TRUE(Shutdown().Hooked().empty());
}

// The mask 0x05 has bits 0 and 2 set, so two channels are recorded.
TEST_F(StartupTest, ASetupBlockThatCannotBeReadIsReplacedByDefaultsForTheRecordersChannels) {
  emulator::EmulatedDevice& d = AddRecorder("UNIT0005", "T-9XV Unit", 5);
  d.recorder.State().status[emulator::status::kChannelMask] = 0x05;  // two channels recorded
  d.recorder.State().status[emulator::status::kChannels] = 5;        // of a six-channel recorder
  // An empty handler for the DataFlash command makes reading the setup page fail, so defaults are
  // built from the status. The test expects EventChannels 2, the channel count of mask 0x05,
  // ChannelCode 5 from the status, and ChannelMask 63, six bits set.
  d.recorder.SetHandler(emulator::kCommandDataFlash, 0, {});
  Trecorder w(nullptr, dir.string());
  Ui().ExpectMessage(MsgAnswer::Ok, "ошибка чтения стр. 0");
  w.show();
  QCoreApplication::processEvents();
  ASSERT_NE(w.Setup, nullptr);
  EXPECT_EQ(w.Setup->Marker, kSetupMarker);
  EXPECT_EQ(w.Setup->EventChannels, 2) << "the channels the status names";
  EXPECT_EQ(w.Setup->ChannelCode, 5);
  EXPECT_EQ(w.Setup->ChannelMask, 63);
  // The status refresh that ends the start-up counts the recorded channels again.
  EXPECT_EQ(w.ChannelCount, 2);
  w.BB_closeClick();
}

// The RAM, including the firmware text AddRecorder wrote, is cleared and the RAM command gets an
// empty handler. After the error message the timer still starts, and the title ends with an empty
// firmware field.
TEST_F(StartupTest, AFailedRamReadStillStartsTheTimer) {
  emulator::EmulatedDevice& d = AddRecorder("UNIT0005", "T-9XV Unit", 5);
  d.recorder.State().ram.clear();
  d.recorder.SetHandler(emulator::kCommandRam, 0, {});
  Trecorder w(nullptr, dir.string());
  w.show();
  Ui().ExpectMessage(MsgAnswer::Ok, "e r r o r ");
  w.FormShow();
  EXPECT_TRUE(w.Tmer2->isActive());
  EXPECT_TRUE(w.windowTitle().endsWith(";   Descr: T-9XV Unit;  ;"));
}

}  // namespace
}  // namespace recorder
