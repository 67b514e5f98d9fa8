#include "acquisition/download_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "card_pages.h"
#include "download_files.h"
#include "tests/toolkit/python_reference.h"

namespace acquisition_test {
namespace {

using acquisition::DownloadSettings;
using acquisition::DownloadWriter;
using acquisition::PageResult;

// 2026-03-15 12:30:40 UTC as GPS seconds, and as seconds since 1980-01-01.
constexpr uint32_t kGps20260315_123040 = 1'457'613'040;
constexpr int64_t kSince1980_20260315_123040 = 1'458'045'040;

int32_t Ramp(uint64_t k) { return static_cast<int32_t>(k % 100'000) * 37 - 1'800'000; }

struct Harness {
  ScratchDir dir;
  DownloadSettings settings;
  std::string log;
  std::vector<std::string> shown;

  Harness() {
    settings.SampleClock = 100;
    settings.UnitId = 0x0A11;  // series 0x0A, number 17
    settings.DataDir = dir.Path();
    std::memcpy(settings.Setup.ChannelNames[0], "N", 2);
    std::memcpy(settings.Setup.ChannelNames[1], "E", 2);
    std::memcpy(settings.Setup.ChannelNames[2], "Z-12345678", 8);  // a full field, no NUL
    std::memcpy(settings.Setup.Station, "KAM01", 6);
    settings.Setup.K_yc[0] = 4;
    settings.Setup.Coefficients[0] = 2.0f;
    settings.Setup.K_yc[2] = 0;
    settings.Setup.Coefficients[2] = 3.0f;
    settings.FatFiles[0].Correction = 0.25L;
    settings.FatFiles[0].Latitude = 53.0;
    settings.FatFiles[0].Longitude = 158.5;
  }
  DownloadWriter Make() {
    return DownloadWriter(
        settings,
        [this](const std::string& t) {
          log += t;
          return true;
        },
        [this](const std::string& n) { shown.push_back(n); });
  }
};

// Feeds range-mode pages from card page `first` on; returns the result of the last one.
PageResult FeedRange(DownloadWriter& w, const std::vector<Page>& pages, uint32_t first) {
  PageResult r = PageResult::Accepted;
  for (size_t i = 0; i < pages.size() && r == PageResult::Accepted; ++i)
    r = w.StoreRangePage(first + static_cast<uint32_t>(i), pages[i].data());
  return r;
}

std::vector<int32_t> Expected(uint64_t from, uint64_t count) {
  std::vector<int32_t> v;
  for (uint64_t k = from; k < from + count; ++k) v.push_back(Ramp(k));
  return v;
}

TEST(DownloadWriter, RangeModeFileCarriesHeadersAndEverySample) {
  Harness h;
  h.settings.Setup.FullNames = 2;  // any value but 1 asks for full names
  Recording rec;
  rec.First.Channels = 2;
  rec.First.Mask = 0b101;  // recorder channels 0 and 2
  rec.First.Second = kGps20260315_123040;
  rec.First.Position = 50;  // half a second in
  rec.Count = 7;
  auto w = h.Make();
  ASSERT_EQ(FeedRange(w, BuildRecording(rec, Ramp), 500), PageResult::Accepted);
  ASSERT_TRUE(w.CloseDataFile(506));
  ASSERT_EQ(h.dir.Names(), std::vector<std::string>{"03151230u0a017.40"});
  EXPECT_EQ(h.shown, h.dir.Names());

  ReadBack f = ReadRecording(h.dir.File("03151230u0a017.40"));
  ASSERT_TRUE(f.Ok);
  EXPECT_EQ(f.Main.Channels, 2);
  EXPECT_EQ(f.Main.Format, 60);
  EXPECT_EQ(f.Main.Rate, 100);
  EXPECT_DOUBLE_EQ(f.Main.dt, 0.01);
  EXPECT_EQ(f.Main.Bits, 24);
  EXPECT_EQ(f.Main.Reserved12, 12);
  EXPECT_EQ(f.Main.Mark1, 0x5566);
  EXPECT_EQ(f.Main.Mark2, 0x7788);
  EXPECT_EQ(f.Main.Synced, 0);
  EXPECT_EQ(f.Main.SyncDt, 0.0);
  EXPECT_EQ(f.Main.Latitude, 53.0);
  EXPECT_EQ(f.Main.Longitude, 158.5);
  EXPECT_STREQ(f.Main.Station, "KAM01");
  EXPECT_EQ(f.Main.Day, 15);
  EXPECT_EQ(f.Main.Month, 3);
  EXPECT_EQ(f.Main.Year, 2026);
  EXPECT_NEAR(f.Main.to, 12 * 3600 + 30 * 60 + 40.75, 1e-6);
  // Page second + 50 samples at 100 Hz + the file's correction of 0.25 s.
  EXPECT_EQ(f.Main.StartTicks, kSince1980_20260315_123040 * 256'000'000 + 192'000'000);
  std::string text;
  toolkit::MAIN_HEADER checked = f.Main;
  EXPECT_EQ(toolkit::CheckMainHeader(checked, text), 0) << text;

  ASSERT_EQ(f.Channels.size(), 2u);
  EXPECT_EQ(f.Channels[0].Number, 0);
  EXPECT_EQ(f.Channels[1].Number, 1);
  EXPECT_STREQ(f.Channels[0].Name, "N");
  EXPECT_STREQ(f.Channels[1].Name, "Z-123456");
  EXPECT_STREQ(f.Channels[0].tip, "t_d");
  EXPECT_EQ(f.Channels[0].Mark1, 0x1111);
  EXPECT_EQ(f.Channels[1].Mark3, 0x3333);
  EXPECT_DOUBLE_EQ(f.Channels[0].Coef, 0.5);  // 2.0 / gain 4
  EXPECT_DOUBLE_EQ(f.Channels[1].Coef, 3.0);  // gain 0 leaves it undivided
  EXPECT_EQ(f.Channels[1].Coef2, 1.0);
  EXPECT_EQ(f.Samples, Expected(0, 7 * 164));
  EXPECT_NE(h.log.find("\nfile 03151230u0a017.40  стр 00000500;"), std::string::npos) << h.log;
  EXPECT_NE(h.log.find("\nконец файла в бл. 506;"), std::string::npos);
}

TEST(DownloadWriter, ShortNamesThatCollideGetASuffixAndNothingIsOverwritten) {
  Harness h;
  h.settings.Setup.FullNames = 1;
  Recording rec;
  rec.First.Second = kGps20260315_123040 + 5;  // 12:30:45
  rec.Count = 3;
  auto w = h.Make();
  auto pages = BuildRecording(rec, Ramp);
  // A second recording 2 s later: a time gap, and a new file whose name has the same ten seconds.
  Recording later = rec;
  later.First.Second += 4;
  auto more = BuildRecording(later, Ramp, 10'000);
  pages.insert(pages.end(), more.begin(), more.end());
  ASSERT_EQ(FeedRange(w, pages, 10), PageResult::Accepted);
  ASSERT_TRUE(w.CloseDataFile(15));
  ASSERT_EQ(h.dir.Names(), (std::vector<std::string>{"151230.411", "151230.411_2"}));
  EXPECT_EQ(ReadRecording(h.dir.File("151230.411")).Samples, Expected(0, 3 * 164));
  EXPECT_EQ(ReadRecording(h.dir.File("151230.411_2")).Samples, Expected(10'000, 3 * 164));
  EXPECT_NE(h.log.find("   разрыв с новым блоком 1.54000 сек"), std::string::npos) << h.log;
  // A folder that is not there fails at once, naming the file and the reason: no other name is tried.
  h.settings.DataDir = h.dir.File("missing");
  auto lost = h.Make();
  EXPECT_EQ(FeedRange(lost, pages, 10), PageResult::Failed);
  EXPECT_EQ(lost.Failure(),
            "Не создаётся файл " + h.dir.File("missing") + "/151230.411: " + std::strerror(ENOENT));
}

TEST(DownloadWriter, RangeModeSplitsAtGapsAndParameterChangesAndStopsWhenTimeGoesBack) {
  Harness h;
  Recording rec;
  rec.First.Second = kGps20260315_123040;
  rec.Count = 6;
  auto pages = BuildRecording(rec, Ramp);
  pages.erase(pages.begin() + 2);  // a lost block: pages 0, 1 | 3, 4, 5
  pages.push_back(pages.back());   // page 5 again: not older, so a new file, not the end
  // Pages of 150 values that follow on in time: only the value count changed.
  Recording shorter = rec;
  shorter.First.Values = 150;
  shorter.First.Second = kGps20260315_123040 + 4;
  shorter.First.Position = 92;
  shorter.Count = 2;
  auto shorterPages = BuildRecording(shorter, Ramp, 30'000);
  pages.insert(pages.end(), shorterPages.begin(), shorterPages.end());
  // Then one channel from the same second on: a parameter change, no time gap needed.
  Recording mono = rec;
  mono.First.Channels = 1;
  mono.First.Mask = 0x04;
  mono.First.Values = 150;
  mono.First.Second = kGps20260315_123040 + 60;
  mono.Count = 2;
  auto monoPages = BuildRecording(mono, Ramp, 50'000);
  pages.insert(pages.end(), monoPages.begin(), monoPages.end());
  // And a page of an older recording.
  Recording old = rec;
  old.First.Second -= 3600;
  old.Count = 1;
  pages.push_back(BuildRecording(old, Ramp)[0]);

  auto w = h.Make();
  EXPECT_EQ(FeedRange(w, pages, 100), PageResult::Finish);
  EXPECT_FALSE(w.FileOpen());
  ASSERT_EQ(w.FilesWritten().size(), 5u);
  ReadBack a = ReadRecording(w.FilesWritten()[0]);
  ReadBack b = ReadRecording(w.FilesWritten()[1]);
  ReadBack c = ReadRecording(w.FilesWritten()[4]);
  EXPECT_EQ(a.Samples, Expected(0, 2 * 164));
  EXPECT_EQ(b.Samples, Expected(3 * 164, 3 * 164));
  EXPECT_EQ(b.Main.StartTicks - a.Main.StartTicks, 3 * 82 * 2'560'000);  // three pages of 82 frames later
  EXPECT_EQ(ReadRecording(w.FilesWritten()[2]).Samples, Expected(5 * 164, 164));
  EXPECT_EQ(ReadRecording(w.FilesWritten()[3]).Samples, Expected(30'000, 2 * 150));
  EXPECT_EQ(c.Samples, Expected(50'000, 2 * 150));
  EXPECT_EQ(c.Main.Channels, 1);
  EXPECT_STREQ(c.Channels[0].Name, "Z-123456");
  EXPECT_NE(h.log.find(";   Сменились параметры записи!"), std::string::npos);
  // A file ended by a parameter change ends at the page before the change.
  EXPECT_NE(h.log.find("\nконец файла в бл. 105;"), std::string::npos) << h.log;
  EXPECT_NE(h.log.find("\nконец файла в бл. 107;"), std::string::npos) << h.log;
  EXPECT_NE(h.log.find("\nв бл. 109 конец последней записи; дальше время 15.03.26 11:30:40"),
            std::string::npos)
      << h.log;

  // Each parameter byte alone, changed on the page that follows in time, starts a new file.
  rec.Count = 2;
  const std::pair<size_t, uint8_t> alone[] = {{1, 0x01}, {11, 0x06}, {12, 0x10}, {13, 0x10}, {14, 0x06}};
  for (const auto& [byte, flip] : alone) {
    SCOPED_TRACE(byte);
    auto two = BuildRecording(rec, Ramp);
    two[1][byte] ^= flip;
    SealPage(two[1]);
    auto v = h.Make();
    EXPECT_EQ(FeedRange(v, two, 0), PageResult::Accepted);
    EXPECT_EQ(v.FilesWritten().size(), 2u);
  }

  // An older page of the same parameters ends the download with the open file closed whole.
  auto twoThenOld = BuildRecording(rec, Ramp);
  twoThenOld.push_back(BuildRecording(old, Ramp)[0]);
  auto u = h.Make();
  EXPECT_EQ(FeedRange(u, twoThenOld, 0), PageResult::Finish);
  EXPECT_FALSE(u.FileOpen());
  ASSERT_EQ(u.FilesWritten().size(), 1u);
  EXPECT_EQ(ReadRecording(u.FilesWritten()[0]).Samples, Expected(0, 2 * 164));
}

TEST(DownloadWriter, FileLengthFollowsTheMinutesAndTheHundredMillionLimit) {
  Harness h;
  Recording rec;
  rec.First.Channels = 3;
  rec.First.Mask = 0x07;
  rec.First.Values = 162;
  rec.Count = 1;
  {
    auto w = h.Make();
    ASSERT_EQ(FeedRange(w, BuildRecording(rec, Ramp), 0), PageResult::Accepted);
    EXPECT_EQ(w.FlushAmount(), 3000u);
    EXPECT_EQ(w.FileAmount(), 92u * 1'080'000u);  // 92 whole hours stay within 100,000,000 samples
  }
  // Two minutes of one channel at 100 Hz are 12,000 samples: 80 pages of 150, in both modes.
  h.settings.FileMinutes = 2;
  rec.First.Channels = 1;
  rec.First.Mask = 0x01;
  rec.First.Values = 150;
  rec.First.Second = kGps20260315_123040;
  recorder::FileEntry entry;
  entry.StartTime = rec.First.Second;
  entry.Correction = h.settings.FatFiles[0].Correction;
  for (unsigned run = 0; run < 4; ++run) {
    const bool fat = run >= 2;
    const unsigned count = 80 + run % 2;
    SCOPED_TRACE(fat ? "FAT mode" : "range mode");
    ScratchDir dir;
    h.settings.DataDir = dir.Path();
    rec.Count = count;
    auto w = h.Make();
    const auto pages = BuildRecording(rec, Ramp);
    PageResult r = fat ? PageResult::Accepted : FeedRange(w, pages, 0);
    for (uint32_t i = 0; fat && i < count && r == PageResult::Accepted; ++i)
      r = w.StoreFatPage(i, pages[i].data(), i == 0, entry);
    ASSERT_EQ(r, PageResult::Accepted);
    EXPECT_EQ(w.FileAmount(), 12'000u);
    EXPECT_EQ(w.FileOpen(), count == 81) << count;  // the exact length closes at the last page
    if (fat) {                                      // closed at the page that completes it
      EXPECT_NE(h.log.find("\nконец файла в бл. 79;"), std::string::npos);
    }
    ASSERT_TRUE(w.CloseDataFile(count));
    ASSERT_EQ(w.FilesWritten().size(), count == 80 ? 1u : 2u);
    ReadBack first = ReadRecording(w.FilesWritten()[0]);
    EXPECT_EQ(first.Samples, Expected(0, 12'000));
    if (count == 81) {
      ReadBack second = ReadRecording(w.FilesWritten()[1]);
      EXPECT_EQ(second.Samples, Expected(12'000, 150));
      EXPECT_EQ(second.Main.StartTicks - first.Main.StartTicks, int64_t{120} * 256'000'000);
      EXPECT_EQ(dir.Names()[1], "03151232u0a017.40");
    }
  }
}

TEST(DownloadWriter, DecimationCodesFifteenGiveTwoHundredFiftySix) {
  Harness h;
  h.settings.SampleClock = 25'600;
  Recording rec;
  rec.First.DecimationA = 15;
  rec.First.DecimationB = 15;
  rec.First.Second = kGps20260315_123040;
  rec.First.Position = 50;  // 50 output samples of 256 clock ticks: half a second
  rec.Count = 2;
  auto w = h.Make();
  ASSERT_EQ(FeedRange(w, BuildRecording(rec, Ramp), 0), PageResult::Accepted);  // no time gap between them
  ASSERT_TRUE(w.CloseDataFile(1));
  EXPECT_EQ(w.Decimation(), 256u);
  ReadBack f = ReadRecording(w.FilesWritten()[0]);
  EXPECT_EQ(f.Main.Rate, 100);
  EXPECT_DOUBLE_EQ(f.Main.dt, 0.01);
  EXPECT_EQ(f.Samples.size(), 2u * 164u);
  EXPECT_EQ(f.Main.StartTicks,
            kSince1980_20260315_123040 * 256'000'000 + 192'000'000);  // + correction 0.25 s
}

TEST(DownloadWriter, HeadersAreRefusedOnlyForWhatWouldBreakTheFile) {
  using recorder::HeaderFault;
  Recording rec;
  const Page good = BuildRecording(rec, Ramp)[0];
  struct Case {
    const char* what;
    std::function<void(Page&)> change;
    uint32_t clock;
    HeaderFault fault;
  };
  const Case cases[] = {
      {"good", [](Page&) {}, 100, HeaderFault::None},
      {"values not whole frames", [](Page& p) { p[11] = 163; }, 100, HeaderFault::None},
      {"mask of three channels", [](Page& p) { p[14] = 0x07; }, 100, HeaderFault::None},
      {"empty mask", [](Page& p) { p[14] = 0; }, 100, HeaderFault::None},
      {"byte 0 and 15 of any value", [](Page& p) { p[0] = 0xEE; }, 100, HeaderFault::None},
      {"nine channels",
       [](Page& p) {
         p[1] = 8;
         p[11] = 18;
       },
       100, HeaderFault::Channels},
      {"no values", [](Page& p) { p[11] = 0; }, 100, HeaderFault::Values},
      {"more values than fit", [](Page& p) { p[11] = 166; }, 100, HeaderFault::Values},
      {"decimation above the clock",
       [](Page& p) {
         p[12] = 0xF0;
         p[13] = 0xF0;
       },
       100, HeaderFault::Rate},
      {"no clock", [](Page&) {}, 0, HeaderFault::SampleClock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p = good;
    c.change(p);
    SealPage(p);
    EXPECT_EQ(acquisition::DataHeaderFault(p.data(), c.clock), c.fault);
  }
  Page bad = good;
  ++bad[3];
  EXPECT_EQ(acquisition::DataHeaderFault(bad.data(), 100), HeaderFault::Sum);
}

TEST(DownloadWriter, APageOfPartFramesAndAMaskOfOtherChannelsStillMakeAConsistentFile) {
  struct Case {
    uint8_t decimationA;  // code
    uint8_t mask;
    const char* logged;
  } const cases[] = {
      {0, 0x03, "\n маска каналов 0x03 не для 3 каналов: каналы 0..2"},  // two mask bits for three channels
      {3, 0x0F, "\n маска каналов 0x0f не для 3 каналов: каналы 0..2"},  // four bits; 54 frames of 4 ticks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Harness h;
    Recording rec;
    rec.First.Channels = 3;
    rec.First.Values = 163;  // 54 whole frames and one value over
    rec.First.Mask = c.mask;
    rec.First.DecimationA = c.decimationA;
    rec.First.Second = kGps20260315_123040;
    rec.Rate = 100 / (c.decimationA + 1u);
    rec.Count = 3;
    std::vector<Page> pages = BuildRecording(rec, Ramp);
    auto w = h.Make();
    ASSERT_EQ(FeedRange(w, pages, 0), PageResult::Accepted);
    ASSERT_TRUE(w.CloseDataFile(2));
    ASSERT_EQ(w.FilesWritten().size(), 1u);  // 54 frames a page follow on in time
    ReadBack f = ReadRecording(w.FilesWritten()[0]);
    ASSERT_TRUE(f.Ok);
    EXPECT_EQ(f.Main.Channels, 3);
    ASSERT_EQ(f.Channels.size(), 3u);
    EXPECT_STREQ(f.Channels[2].Name, "Z-123456");
    std::vector<int32_t> expected;
    for (uint64_t page = 0; page < 3; ++page) {
      const auto part = Expected(page * 163, 162);
      expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(f.Samples, expected);
    EXPECT_NE(h.log.find(c.logged), std::string::npos) << h.log;
  }
}

TEST(DownloadWriter, TheFileLengthOfTheFastestClockAndLongestFilesDoesNotWrap) {
  Harness h;
  h.settings.SampleClock = acquisition::kMostSampleClock;
  h.settings.FileMinutes = 240;
  Recording rec;
  rec.First.Channels = 8;
  rec.First.Mask = 0xFF;
  rec.First.Values = 160;
  rec.Count = 1;
  auto w = h.Make();
  ASSERT_EQ(FeedRange(w, BuildRecording(rec, Ramp), 0), PageResult::Accepted);
  EXPECT_EQ(w.FlushAmount(), 65'535u * 8 * 10);
  EXPECT_EQ(w.FileAmount(), uint64_t{65'535} * 8 * 10 * 240 * 6);
  EXPECT_NE(h.log.find(" - 240мин"), std::string::npos) << h.log;
  EXPECT_TRUE(acquisition::SampleClockUsable(h.settings.SampleClock));
  EXPECT_FALSE(acquisition::SampleClockUsable(acquisition::kMostSampleClock + 1));
  // A flush amount of the buffer's first size still leaves room for the page that crosses it.
  Harness g;
  g.settings.SampleClock = 12'800;
  Recording one;
  one.First.Channels = 1;
  one.First.Mask = 0x01;
  one.First.Values = 165;
  one.Rate = 12'800;
  one.Count = 800;
  auto v = g.Make();
  ASSERT_EQ(FeedRange(v, BuildRecording(one, Ramp), 0), PageResult::Accepted);
  EXPECT_EQ(v.FlushAmount(), 128'000u);
  ASSERT_TRUE(v.CloseDataFile(799));
  EXPECT_EQ(ReadRecording(v.FilesWritten().at(0)).Samples, Expected(0, 800 * 165));
}

TEST(DownloadWriter, FatModeEndsAtAGapOrAParameterChange) {
  recorder::FileEntry entry;
  entry.StartTime = kGps20260315_123040;
  entry.Correction = -1.5L;
  Recording rec;
  rec.First.Second = kGps20260315_123040;
  rec.Count = 4;
  // Each case spoils what comes after pages 0 and 1: the file ends there, and so does the download. The
  // changed header bytes of page 2 come at the time that follows.
  struct Case {
    const char* what;
    std::function<void(std::vector<Page>&)> change;
    const char* logged;
  };
  const auto page2Byte = [](size_t byte, uint8_t value) {
    return [=](std::vector<Page>& p) {
      p[2][byte] = value;
      SealPage(p[2]);
    };
  };
  const Case cases[] = {
      {"a lost page", [](std::vector<Page>& p) { p.erase(p.begin() + 2); },
       "     разрыв с новым блоком 0.82000 сек"},
      {"page 1 again", [](std::vector<Page>& p) { p[2] = p[1]; }, "     разрыв с новым блоком -0.82000 сек"},
      {"another decimation",
       [&rec](std::vector<Page>& p) {
         PageSpec s = rec.First;
         s.Second += 2;
         s.Position = 46;
         s.Serial = 2;
         s.DecimationA = 1;
         p[2] = BuildPage(s, Ramp);
       },
       "       Сменились параметры записи; "},
      {"another file", page2Byte(10, 2), "       Сменились параметры записи; "},
      {"other channels", page2Byte(1, 0), "       Сменились параметры записи; "},
      {"another value count", page2Byte(11, 162), "       Сменились параметры записи; "},
      {"another second decimation", page2Byte(13, 0x10), "       Сменились параметры записи; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    auto pages = BuildRecording(rec, Ramp);
    c.change(pages);
    auto w = h.Make();
    PageResult r = PageResult::Accepted;
    for (size_t i = 0; i < pages.size() && r == PageResult::Accepted; ++i)
      r = w.StoreFatPage(41 + static_cast<uint32_t>(i), pages[i].data(), i == 0, entry);
    EXPECT_EQ(r, PageResult::Finish);
    EXPECT_FALSE(w.FileOpen());
    ReadBack f = ReadRecording(w.FilesWritten().at(0));
    EXPECT_EQ(f.Samples, Expected(0, 2 * 164));
    EXPECT_EQ(f.Main.StartTicks, (kSince1980_20260315_123040 - 2) * 256'000'000 + 128'000'000);
    EXPECT_NE(h.log.find(c.logged), std::string::npos) << h.log;
    EXPECT_EQ(h.log.find("Open_File error"), std::string::npos);
  }

  // The first page a writer is given sets the parameters though not flagged as the file's first; a FAT
  // start a second off the page's own is logged.
  Harness h;
  recorder::FileEntry late = entry;
  ++late.StartTime;
  auto w = h.Make();
  const auto pages = BuildRecording(rec, Ramp);
  for (uint32_t i = 0; i < pages.size(); ++i)
    ASSERT_EQ(w.StoreFatPage(41 + i, pages[i].data(), false, late), PageResult::Accepted);
  ASSERT_TRUE(w.CloseDataFile(44));
  EXPECT_EQ(ReadRecording(w.FilesWritten().at(0)).Samples, Expected(0, 4 * 164));
  EXPECT_NE(h.log.find("\n Open_File error: 1457613041 + 0 - 1457613040 = 1"), std::string::npos) << h.log;
}

// The high-pass of a FAT download against scipy: an order-3 Butterworth high-pass in second-order
// sections started in the steady state of the mean of each channel's first four samples, fresh for
// each recorded file.
TEST(DownloadWriter, HighPassMatchesScipyAndStartsAfreshForEachFile) {
  Harness h;
  h.settings.HighPassIndex = 4;  // 0.2 Hz
  std::vector<int32_t> input[2];
  auto signal = [](uint64_t k) {
    const double t = static_cast<double>(k / 2) / 100.0;
    const double v = (k % 2 ? -300'000.0 : 500'000.0) + 200'000.0 * std::sin(2 * M_PI * 0.05 * t) +
                     50'000.0 * std::sin(2 * M_PI * 7.0 * t + static_cast<double>(k % 2));
    return static_cast<int32_t>(v);
  };
  recorder::FileEntry entries[2];
  std::vector<Page> pages[2];
  for (int e = 0; e < 2; ++e) {
    Recording rec;
    rec.First.Second = kGps20260315_123040 + 3600u * e;
    rec.First.FileNumber = static_cast<uint8_t>(e + 1);
    rec.Count = 30;
    entries[e].StartTime = rec.First.Second;
    pages[e] = BuildRecording(rec, signal, 777'777u * e);
    for (uint64_t k = 0; k < 30 * 164; ++k) input[e].push_back(signal(777'777u * e + k));
  }
  auto w = h.Make();
  for (int e = 0; e < 2; ++e) {
    w.ResetFileCounter();
    for (size_t i = 0; i < pages[e].size(); ++i)
      ASSERT_EQ(w.StoreFatPage(static_cast<uint32_t>(i), pages[e][i].data(), i == 0, entries[e]),
                PageResult::Accepted);
    ASSERT_TRUE(w.CloseDataFile(99));
  }
  ASSERT_EQ(w.FilesWritten().size(), 2u);
  for (int e = 0; e < 2; ++e) {
    std::ostringstream program;
    program << "import numpy as np\nfrom scipy import signal\n"
            << "sos = signal.butter(3, 0.2, 'highpass', fs=100.0, output='sos')\n"
            << "x = np.array([";
    for (size_t i = 0; i < input[e].size(); ++i) program << (i ? "," : "") << input[e][i];
    program << "], dtype=float).reshape(-1, 2)\n"
            << "for j in range(2):\n"
            << "    c = x[:, j]\n"
            << "    y = signal.sosfilt(sos, c, zi=signal.sosfilt_zi(sos) * c[:4].mean())[0]\n"
            << "    print(' '.join('%.3f' % v for v in y))\n";
    auto lines = toolkit_test::RunPython("highpass", program.str());
    ASSERT_EQ(lines.size(), 2u);
    ReadBack f = ReadRecording(w.FilesWritten()[e]);
    ASSERT_EQ(f.Samples.size(), input[e].size());
    for (int j = 0; j < 2; ++j) {
      std::istringstream in(lines[static_cast<size_t>(j)]);
      double worst = 0;
      double y;
      for (size_t k = static_cast<size_t>(j); in >> y; k += 2)
        worst = std::max(worst, std::abs(f.Samples[k] - y));
      EXPECT_LE(worst, 1.0 + 1e-6) << "file " << e << " channel " << j;
    }
  }
  // A file whose filter cannot be made at its rate is written unfiltered, not through the filter of the
  // file before: 12.75 Hz is a high-pass at 100 Hz, and above what 25 Hz can carry.
  Harness g;
  g.settings.HighPassIndex = 255;
  auto v = g.Make();
  for (int e = 0; e < 2; ++e) {
    Recording rec;
    rec.First.Second = kGps20260315_123040 + 3600u * static_cast<uint32_t>(e);
    rec.First.FileNumber = static_cast<uint8_t>(e + 1);
    rec.First.DecimationA = e == 0 ? 0 : 3;
    rec.Rate = e == 0 ? 100 : 25;
    rec.Count = 3;
    recorder::FileEntry entry;
    entry.StartTime = rec.First.Second;
    const auto pages = BuildRecording(rec, Ramp);
    v.ResetFileCounter();
    for (size_t i = 0; i < pages.size(); ++i)
      ASSERT_EQ(v.StoreFatPage(static_cast<uint32_t>(i), pages[i].data(), i == 0, entry),
                PageResult::Accepted);
    ASSERT_TRUE(v.CloseDataFile(99));
  }
  ASSERT_EQ(v.FilesWritten().size(), 2u);
  EXPECT_NE(ReadRecording(v.FilesWritten()[0]).Samples, Expected(0, 3 * 164));
  EXPECT_EQ(ReadRecording(v.FilesWritten()[1]).Samples, Expected(0, 3 * 164));
}

TEST(DownloadWriter, AFullDiskIsAFailureNotASuccess) {
  Harness h;
  Recording rec;
  rec.Count = 400;  // 400 x 164 x 4 bytes, over the limit below
  const auto pages = BuildRecording(rec, Ramp);
  auto w = h.Make();
  PageResult r;
  {
    FileSizeLimit full(64 * 1024);
    r = FeedRange(w, pages, 0);
  }
  EXPECT_EQ(r, PageResult::Failed);
  EXPECT_FALSE(w.FileOpen());
  EXPECT_NE(w.Failure().find(w.FilesWritten().at(0)), std::string::npos) << w.Failure();
  EXPECT_NE(h.log.find("error write file"), std::string::npos);
  EXPECT_EQ(h.log.find("конец файла"), std::string::npos);

  // A close that fails after every byte was written. One channel at 1224 Hz flushes 12,240 samples: with
  // the 192 header bytes the file holds 48 KiB, a whole number of stream buffers of any power-of-two size up
  // to 16 KiB (the C library's are at most 8 KiB), so the stream holds nothing back when its descriptor is
  // closed under it; the size on disk shows that.
  h.settings.SampleClock = 1224;
  rec.First.Channels = 1;
  rec.First.Mask = 0x01;
  rec.First.Values = 153;
  rec.Rate = 1224;
  rec.Count = 80;
  auto closing = h.Make();
  ASSERT_EQ(FeedRange(closing, BuildRecording(rec, Ramp), 0), PageResult::Accepted);
  const std::string path = closing.FilesWritten().at(0);
  ASSERT_EQ(std::filesystem::file_size(path), 192u + 12'240u * 4);
  struct stat file {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  int fd = 3;
  for (struct stat st{}; fd < 1024; ++fd)
    if (::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) break;
  ASSERT_LT(fd, 1024);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_FALSE(closing.CloseDataFile(79));
  EXPECT_NE(closing.Failure().find(path), std::string::npos) << closing.Failure();
  EXPECT_EQ(h.log.find("конец файла"), std::string::npos) << h.log;
}

}  // namespace
}  // namespace acquisition_test
