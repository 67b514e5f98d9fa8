// The FAT reading and the page range check against the emulated recorder, over the link.
#include "recorder/fat_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "emulator/card_image.h"
#include "emulator/command_set.h"
#include "emulator/default_device.h"
#include "link_fixture.h"
#include "recorder/recorder_time.h"
#include "recorder/unit_commands.h"
#include "toolkit/format_text.h"

namespace recorder {
namespace {

constexpr uint32_t kT0 = 1'394'541'000;  // 15.03.24 12:30:00

class FatOverLink : public testing::LinkTest {
 protected:
  void SetUp() override {
    emulator::SetUpDefaultDevice(Unit().State());
    set = emulator::CommandSet::Install(Unit());
    builder.PowerOn(kT0 - 5);
    for (uint32_t i = 0; i < 3; ++i) {
      emulator::CardRecording r;
      r.StartTime = kT0 + 100 * i;
      r.DataPages = 10 + i;
      builder.Recording(r);
    }
    Unit().State().card = builder.Build();
    builder.ApplyToStatus(Unit().State().status);
    Unit().State().status[2] = 0x21;  // synchronised, card present, idle
    Open();
    logFile =
        std::filesystem::temp_directory_path() /
        (std::string("fat_link_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    std::filesystem::remove(logFile);
  }
  void TearDown() override { std::filesystem::remove(logFile); }

  std::shared_ptr<emulator::CommandSet> set;
  emulator::CardImageBuilder builder{1, 1, 2, 1000};
  std::filesystem::path logFile;
};

TEST_F(FatOverLink, ReadsTheEmulatedCard) {
  FatTable table;
  StatusBlock status{};
  FatReadingOptions options;
  options.LogFileName = logFile.string();
  options.SampleClock = 1000;
  std::vector<std::string> boxes;
  FatReadingUi ui;
  ui.Message = [&](const std::string& text, const std::string& title, FatReadingUi::Icon) {
    boxes.push_back(title + "|" + text);
  };
  ui.AskYesNo = [&](const std::string& text, const std::string&) {
    boxes.push_back("ask|" + text);
    return true;
  };
  UnitLinkFatOps ops(link);
  // At the line's own rate the FAT ends two pages into its batch of 256: the rest of the stream is
  // stopped, so the drains find the line quiet and the next command is answered at once.
  const uint32_t before = clock.GetTickCount();
  const FatReadingResult r = ReadFat(ops, table, status, options, ui);
  ASSERT_TRUE(r.Read);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_FALSE(r.TimedOut);
  EXPECT_LT(clock.GetTickCount() - before, 2000u);
  EXPECT_LT(set->PagesStreamed(), 8u);
  EXPECT_EQ(set->PagesPending(), 0u);
  ASSERT_EQ(table.FatCount, 3);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(table.FatFiles[i].BeginPage, builder.Files()[i].SetupPage);
    EXPECT_EQ(table.FatFiles[i].EndPage, builder.Files()[i].LastPage);
  }
  EXPECT_EQ(r.Grid.Cells[2][1], "15.03.24 12:31:40");
  EXPECT_EQ(r.Listing.Lines.back(), "Конец fat'a на стр. 257");
  const uint32_t asked = clock.GetTickCount();
  EXPECT_EQ(ReadStatus(link, status), kDone);
  EXPECT_LT(clock.GetTickCount() - asked, 100u);
  EXPECT_EQ(link.DrainMessages(), 0u);
}

// A card of 60 recordings, a synchronisation and a drift after each: eight FAT pages (256..263), read under
// the faults of a field cable. Every reading is the card's exact list, or fails and says so on the line.
class FatUnderLineFaults : public FatOverLink {
 protected:
  void SetUp() override {
    FatOverLink::SetUp();
    emulator::CardImageBuilder b{1, 1, 2, 1000};
    b.PowerOn(kT0 - 5);
    for (uint32_t i = 0; i < 60; ++i) {
      emulator::CardRecording r;
      r.StartTime = kT0 + 100 * i;
      r.DataPages = 2;
      b.Recording(r);
      b.Sync(1000u * i, kT0 + 100 * i + 50, kT0 + 100 * i + 51);
      b.Drift(static_cast<int32_t>(i), kT0 + 100 * i + 60, kT0 + 100 * i + 60, 1);
    }
    Unit().State().card = b.Build();
    b.ApplyToStatus(Unit().State().status);
    ASSERT_EQ(b.LastFatPage(), 263u);
    files = b.Files();
    options.LogFileName = logFile.string();
    options.SampleClock = 1000;
    ui.Message = [this](const std::string& text, const std::string& title, FatReadingUi::Icon) {
      boxes.push_back(title + "|" + text);
    };
    ui.AskYesNo = [this](const std::string& text, const std::string&) {
      boxes.push_back("ask|" + text);
      return true;
    };
  }

  emulator::PageLineFaults& Faults() { return set->Options().lineFaults; }

  // The line falls silent at byte `offset` of the frame of `page` for `ms`, while the recorder streams
  // on: the rest of that frame and the frames the silence spans are lost.
  void Silence(uint32_t page, size_t offset, uint32_t ms) {
    using emulator::LineFault;
    Faults().Spoils[page] = {{LineFault::Cut, offset, 0, 0, {}}, {LineFault::Pause, kFrameBytes, 0, ms, {}}};
    const uint32_t lost = ms * emulator::kLineBytesPerSecond / 1000 / kFrameBytes;
    for (uint32_t i = 1; i <= lost; ++i) Faults().Spoils[page + i] = {{LineFault::Cut, 0, 0, 0, {}}};
  }

  // Reads the FAT; true when the list is the card's, false when the reading failed and said so on the
  // line. A wrong list fails the test.
  bool ReadExactOrFail(const std::string& what) {
    SCOPED_TRACE(what);
    boxes.clear();
    FatTable table;
    table.FatCount = 9;
    StatusBlock status{};
    UnitLinkFatOps ops(link);
    const FatReadingResult r = ReadFat(ops, table, status, options, ui);
    // The line is quiet: the next command is answered at once.
    const uint32_t asked = clock.GetTickCount();
    EXPECT_EQ(ReadStatus(link, status), kDone);
    EXPECT_LT(clock.GetTickCount() - asked, 100u);
    Faults().Spoils.clear();
    if (r.LineFailed) {
      EXPECT_FALSE(r.Read);
      EXPECT_EQ(table.FatCount, 9) << "the list read before stays";
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes.back().find("Error|Сбой связи на стр. "), std::string::npos) << boxes.back();
      return false;
    }
    EXPECT_TRUE(r.Read);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(r.Listing.Lines.back(), "Конец fat'a на стр. 264");
    EXPECT_EQ(table.FatCount, files.size());
    bool exact = table.FatCount == files.size() && table.SyncCount() == 2 * files.size();
    for (size_t i = 0; exact && i < files.size(); ++i) {
      exact = table.FatFiles[i].BeginPage == files[i].SetupPage &&
              table.FatFiles[i].EndPage == files[i].LastPage &&
              table.SyncTimes[2 * i] == int64_t{kT0} + 100 * int64_t(i) + 51 + kUnitEpochFrom1899;
    }
    EXPECT_TRUE(exact);
    return true;
  }

  static constexpr size_t kFrameBytes = 6 + 512 + 1;
  std::vector<emulator::CardFile> files;
  FatReadingOptions options;
  FatReadingUi ui;
  std::vector<std::string> boxes;
};

TEST_F(FatUnderLineFaults, EachFaultCostsARequestAndNeverAWrongList) {
  using emulator::LineFault;
  ASSERT_TRUE(ReadExactOrFail("a clean line"));
  const size_t offsets[] = {0, 3, 6, 200, kFrameBytes - 1};
  const uint32_t silences[] = {50, 300, 1000, 1500, 3000};
  for (uint32_t page = 256; page <= 264; ++page) {
    for (size_t s = 0; s < std::size(silences); ++s) {
      const size_t offset = offsets[(page + s) % std::size(offsets)];
      Silence(page, offset, silences[s]);
      EXPECT_TRUE(ReadExactOrFail(
          toolkit::FormatText("silence of %u ms at byte %zu of page %u", silences[s], offset, page)));
    }
    Faults().Spoils[page] = {{LineFault::Insert, 1 + (page * 37) % (kFrameBytes - 1), 0, 0, {0x55}}};
    EXPECT_TRUE(ReadExactOrFail(toolkit::FormatText("a junk byte in page %u", page)));
    // A junk byte equal to the page's last: the frame's check holds over the shifted page.
    const uint8_t last = Unit().State().card[size_t{page} * 512 + 511];
    Faults().Spoils[page] = {{LineFault::Insert, 6 + 20 + (page * 16) % 480, 0, 0, {last}}};
    EXPECT_TRUE(
        ReadExactOrFail(toolkit::FormatText("a junk byte the frame check cannot see in page %u", page)));
    // The line pauses 2.4 s inside this page's frame (nothing is lost), or pauses there and then brings a
    // junk byte in the next frame.
    Faults().Spoils[page] = {{LineFault::Pause, 406, 0, 2400, {}}};
    EXPECT_TRUE(ReadExactOrFail(toolkit::FormatText("a pause of 2.4 s in page %u", page)));
    Faults().Spoils[page] = {{LineFault::Pause, 406, 0, 2400, {}}};
    Faults().Spoils[page + 1] = {{LineFault::Insert, 93, 0, 0, {0x3C}}};
    EXPECT_TRUE(ReadExactOrFail(toolkit::FormatText("a pause of 2.4 s in page %u, a junk byte after", page)));
    // A frame of an older stream just before this page's: a FAT page, or the page before the FAT.
    Faults().Spoils[page] = {{LineFault::Stale, 0, static_cast<uint8_t>(page == 256 ? 1 : 2), 0, {}}};
    EXPECT_TRUE(ReadExactOrFail(toolkit::FormatText("a stale frame before page %u", page)));
  }
}

TEST_F(FatUnderLineFaults, SteadyFlipsGiveTheExactListOrAFailureNeverAWrongList) {
  using emulator::LineFault;
  for (const double rate : {1e-4, 1e-3}) {
    std::mt19937 random(7);
    Faults().EveryFrame = [&](uint32_t, uint32_t) {
      std::vector<emulator::LineSpoil> flips;
      std::uniform_real_distribution<double> chance(0, 1);
      std::uniform_int_distribution<int> bit(0, 7);
      for (size_t i = 0; i < kFrameBytes; ++i) {
        if (chance(random) < rate)
          flips.push_back({LineFault::Flip, i, static_cast<uint8_t>(1u << bit(random)), 0, {}});
      }
      return flips;
    };
    int exact = 0;
    const int reads = 40;
    for (int i = 0; i < reads; ++i) exact += ReadExactOrFail(toolkit::FormatText("read %d at %g", i, rate));
    // The line spoils about one frame in twenty, or two in five: nearly every reading still gets through.
    // At two in five a page asked for alone fails all its five tries about once in a hundred, and a
    // reading has nine pages: about one reading in ten fails, by the draw of the flips.
    EXPECT_GE(exact, rate < 1e-3 ? reads * 9 / 10 : reads * 4 / 5) << rate;
  }
}

TEST_F(FatOverLink, PageRangeOfAFile) {
  UnitLinkPageSource source(link);
  const emulator::CardFile& f = builder.Files()[1];
  PageRangeInput in;
  in.TypedBegin = f.FirstDataPage;
  in.TypedEnd = f.LastPage;
  in.FCmax = 1;
  in.StatusChannels = 2;
  in.SampleClock = 1000;
  // A clean line; a frame an older exchange left on the line (the page before, its code the one before)
  // just before the answer to the first page, then to the last.
  for (const uint32_t struck : {0u, f.FirstDataPage, f.LastPage}) {
    SCOPED_TRACE(struck);
    bool once = true;
    set->Options().lineFaults.EveryFrame = [&](uint32_t page, uint32_t) {
      std::vector<emulator::LineSpoil> stale;
      if (page == struck && once) stale.push_back({emulator::LineFault::Stale, 0, 1, 0, {}});
      once = once && page != struck;
      return stale;
    };
    const auto r = CheckPageRange(in, source);
    EXPECT_EQ(r.BegPage, f.FirstDataPage);
    EXPECT_NE(r.StatusText.find("на 11стр."), std::string::npos) << r.StatusText;
  }

  Unit().SetAnswering(false);
  const auto r = CheckPageRange(in, source);
  EXPECT_EQ(r.StatusText.find("ф 2"), std::string::npos);
  EXPECT_NE(r.StatusText.find(" Нет ответа"), std::string::npos) << r.StatusText;
}

}  // namespace
}  // namespace recorder
