/*
 * Tests how the setup block is kept in flash, using an in-memory flash of five 512-byte pages. The
 * tests cover the check-byte rule, how many pages a calendar needs, byte-exact write and
 * read-back, resending of unacknowledged pages, read failures that leave the target block
 * untouched, defaults built from a status block and an injected clock, the bounded name readers,
 * and the calendar-book comparison. FakeFlash hands its page I/O callable to WriteSetupPages and
 * ReadSetupPages and logs the order of pages sent and read, so each test can check both the
 * traffic and the resulting YSTANOV. EmptyBlock supplies the zeroed, all-free block that most
 * tests fill in.
 */
#include "recorder/setup_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "recorder/recorder_time.h"

namespace recorder {
namespace {

// The recorder's DataFlash pages 0..4 as the page I/O sees them.
struct FakeFlash {
  // Page 0 holds the check bytes; the page counts expected below put 64 calendar entries on each
  // of pages 1 to 4.
  uint8_t pages[5][512] = {};
  // A page whose reads fail with 255; -1 matches no page, so by default every read succeeds.
  int failRead = -1;
  int failWrite = -1;
  int failWrites = 1'000;  // sends of page failWrite that fail before one goes through
  std::vector<int> reads, writes;

  // Direction 1 writes 512 bytes from buffer into the page, and any other value reads; the
  // callable answers 0 for done and 255 for failure. It captures this, so the FakeFlash must
  // outlive it.
  DfPageIo Io() {
    return [this](uint8_t direction, uint8_t page, uint8_t* buffer) -> uint8_t {
      // Pages past 4 fail in both directions.
      if (page >= 5) return 255;
      if (direction == 1) {
        writes.push_back(page);
        // A failing send is still logged in writes, so the tests can count resends; once
        // failWrites such sends are used up, the page goes through.
        if (page == failWrite && failWrites > 0) {
          --failWrites;
          return 255;
        }
        std::memcpy(pages[page], buffer, 512);
        return 0;
      }
      reads.push_back(page);
      if (page == failRead) return 255;
      std::memcpy(buffer, pages[page], 512);
      // A read fills one byte past the page, so the reader's buffer must hold at least 513 bytes.
      buffer[512] = 0;
      return 0;
    };
  }
};

// Zeroes the block, then marks each calendar entry free through FreeEntry.
std::unique_ptr<YSTANOV> EmptyBlock() {
  auto s = std::make_unique<YSTANOV>();
  std::memset(s.get(), 0, sizeof *s);
  for (auto& e : s->Calendar) FreeEntry(e);
  return s;
}

// Byte sum modulo 256, as the page checks count it; for example, 200 + 100 gives 44.
uint8_t RawSum(const uint8_t* p, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return static_cast<uint8_t>(sum);
}

TEST(SetupBlock, PageChecksFollowTheRecorderRule) {
  auto s = EmptyBlock();
  s->SampleRate = 250;
  s->Calendar[0] = {1000, 2000};
  s->Calendar[100] = {5000, 6000};
  ComputePageChecks(*s);
  const uint8_t* bytes = SetupBytes(*s);
  // Page 0 sums to zero on its own, its check bytes included; each page n from 1 to 4 sums to zero
  // together with its check byte at offset 504 + n, which lies in page 0.
  EXPECT_EQ(RawSum(bytes, 512), 0);
  for (int n = 1; n < 5; ++n) {
    EXPECT_EQ(static_cast<uint8_t>(RawSum(bytes + 512 * n, 512) + bytes[504 + n]), 0) << n;
    EXPECT_EQ(PageSum(*s, n), 0);
  }
  // A change to a page 0 field breaks that page's sum until UpdatePageZeroCheck recomputes it.
  s->Coefficients[3] = 2.0f;
  EXPECT_NE(PageSum(*s, 0), 0);
  UpdatePageZeroCheck(*s);
  EXPECT_EQ(RawSum(bytes, 512), 0);
}

TEST(SetupBlock, PageCountCoversTheHighestUsedEntry) {
  auto s = EmptyBlock();
  // The counts below run from page 0 through the page of the entry after the highest used one,
  // capped at 5. With entries 0..63 used, entry 64 falls on page 2, which gives 3 pages.
  s->Calendar[0] = {1, 2};
  EXPECT_EQ(PagesNeeded(*s), 2);  // entry 0 alone
  for (int r = 0; r < 64; ++r) s->Calendar[r] = {10u + r, 20u + r};
  EXPECT_EQ(PagesNeeded(*s), 3);  // first free entry 64
  for (int r = 0; r < 256; ++r) s->Calendar[r] = {10u + r, 20u + r};
  EXPECT_EQ(PagesNeeded(*s), 5);  // full
  s->Calendar[255] = {kFreeEntry, kFreeEntry};
  EXPECT_EQ(PagesNeeded(*s), 5);  // first free entry 255
  // A freed period in the middle no longer hides the later ones.
  auto gap = EmptyBlock();
  for (int r = 0; r < 3; ++r) gap->Calendar[r] = {100u + r, 200u + r};
  for (int r = 70; r <= 80; ++r) gap->Calendar[r] = {1000u + r, 2000u + r};
  // The highest used entry is 80, so entry 81 is on page 2 and 3 pages are needed, even though
  // entry 3 is free.
  EXPECT_EQ(PagesNeeded(*gap), 3);
}

TEST(SetupBlock, WriteThenReadIsByteExact) {
  FakeFlash flash;
  auto s = EmptyBlock();
  s->SampleRate = 500;
  std::strcpy(s->Station, "ST01");
  for (int r = 0; r < 3; ++r) s->Calendar[r] = {100u + r, 200u + r};
  for (int r = 70; r <= 80; ++r) s->Calendar[r] = {1000u + r, 2000u + r};
  std::vector<std::pair<int, int>> progress;
  SetupMessage message;
  // Progress is reported once per page written, with the position and a maximum of 4.
  ASSERT_TRUE(WriteSetupPages(*s, flash.Io(), message, [&](int pos, int max) {
    progress.push_back({pos, max});
  }));
  // Writing also sets Marker to 100 and PageCount to the number of pages sent.
  EXPECT_EQ(s->Marker, 100);
  EXPECT_EQ(s->PageCount, 3);
  EXPECT_EQ(flash.writes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));

  auto back = EmptyBlock();
  back->Calendar[200] = {7, 8};  // left over from before; must come back free
  ASSERT_TRUE(ReadSetupPages(*back, flash.Io(), message));
  EXPECT_EQ(flash.reads, (std::vector<int>{0, 1, 2}));
  // The whole block compares equal, so the read restored every byte written, the free entries
  // included.
  EXPECT_EQ(0, std::memcmp(back.get(), s.get(), sizeof *s));
  EXPECT_EQ(back->Calendar[75].On, 1075u);
  EXPECT_TRUE(IsFree(back->Calendar[200]));
}

TEST(SetupBlock, ShortCalendarClearsTheUnwrittenEntries) {
  FakeFlash flash;
  auto s = EmptyBlock();
  s->Calendar[0] = {100, 200};
  SetupMessage message;
  ASSERT_TRUE(WriteSetupPages(*s, flash.Io(), message));
  EXPECT_EQ(s->PageCount, 2);
  // Stale calendar pages on the recorder are not read.
  std::memset(flash.pages[2], 0x11, 512);
  auto back = EmptyBlock();
  // Every entry starts used, so the free state from 64 on must come from the read.
  for (auto& e : back->Calendar) e = {1, 2};
  ASSERT_TRUE(ReadSetupPages(*back, flash.Io(), message));
  // Only the pages named by the stored PageCount are read, so the junk on page 2 is never seen.
  EXPECT_EQ(flash.reads, (std::vector<int>{0, 1}));
  EXPECT_EQ(back->Calendar[0].On, 100u);
  for (int r = 64; r < 256; ++r) EXPECT_TRUE(IsFree(back->Calendar[r])) << r;
}

TEST(SetupBlock, PageCountOutsideTheRangeReadsAllPages) {
  // A stored count of 0 or 9 is not taken; the reader reads all five pages instead.
  for (uint8_t count : {uint8_t{0}, uint8_t{9}}) {
    FakeFlash flash;
    auto s = EmptyBlock();
    for (int r = 0; r < 256; ++r) s->Calendar[r] = {10u + r, 20u + r};
    s->PageCount = count;
    ComputePageChecks(*s);
    // The block is copied straight into flash, because WriteSetupPages would replace PageCount.
    for (int n = 0; n < 5; ++n) std::memcpy(flash.pages[n], SetupBytes(*s) + 512 * n, 512);
    auto back = EmptyBlock();
    SetupMessage message;
    ASSERT_TRUE(ReadSetupPages(*back, flash.Io(), message));
    EXPECT_EQ(flash.reads.size(), 5u);
    EXPECT_EQ(back->Calendar[255].On, 265u);
  }
  FakeFlash flash;
  auto s = EmptyBlock();
  s->PageCount = 1;
  s->Calendar[0] = {5, 6};
  ComputePageChecks(*s);
  std::memcpy(flash.pages[0], SetupBytes(*s), 512);
  auto back = EmptyBlock();
  back->Calendar[0] = {7, 8};  // left over from before; a block of page 0 alone frees it
  SetupMessage message;
  ASSERT_TRUE(ReadSetupPages(*back, flash.Io(), message));
  // A count of 1 reads page 0 alone and leaves every calendar entry free.
  EXPECT_EQ(flash.reads, (std::vector<int>{0}));
  EXPECT_TRUE(IsFree(back->Calendar[0]));
}

TEST(SetupBlock, ReadFailuresLeaveTheBlockUnchanged) {
  FakeFlash flash;
  auto s = EmptyBlock();
  for (int r = 0; r < 256; ++r) s->Calendar[r] = {10u + r, 20u + r};
  SetupMessage message;
  ASSERT_TRUE(WriteSetupPages(*s, flash.Io(), message));
  ASSERT_EQ(s->PageCount, 5);

  flash.pages[3][17] ^= 0x01;  // one calendar byte of page 3, its check byte not updated
  auto back = EmptyBlock();
  // A value that would change if the failing read copied anything into the block.
  back->SampleRate = 1234;
  EXPECT_FALSE(ReadSetupPages(*back, flash.Io(), message));
  // The reported ks is page 3's byte sum plus its check byte at page 0 offset 507, which is
  // nonzero after the flipped bit.
  const uint8_t sum = static_cast<uint8_t>(RawSum(flash.pages[3], 512) + flash.pages[0][507]);
  char expected[64];
  std::snprintf(expected, sizeof expected, "ошибка на стр. 3: ks = 0x%02X", sum);
  EXPECT_EQ(message.Text, expected);
  EXPECT_EQ(message.Caption, "Error");
  EXPECT_TRUE(message.ErrorIcon);
  EXPECT_EQ(back->SampleRate, 1234);

  flash.pages[3][17] ^= 0x01;
  // With page 3 restored, page 2 now fails at the read itself rather than at the check.
  flash.failRead = 2;
  EXPECT_FALSE(ReadSetupPages(*back, flash.Io(), message));
  EXPECT_EQ(message.Text, "ошибка чтения стр. 2");
  EXPECT_EQ(back->SampleRate, 1234);
}

TEST(SetupBlock, APageNotAcknowledgedIsSentAgainBeforeTheWriteFails) {
  struct Row {
    int page;
    int failures;  // sends of the page that get no acknowledgement
    bool written;
    std::vector<int> writes;
  };
  // Each page is sent at most three times. One or two lost acknowledgements are resent and the
  // write succeeds; a third loss fails the write and no later page is sent. One used entry means 2
  // pages, so page 1 failing once gives sends 0, 1, 1.
  const Row rows[] = {
      {0, 1, true, {0, 0, 1}},  {1, 1, true, {0, 1, 1}},     {1, 2, true, {0, 1, 1, 1}},
      {0, 3, false, {0, 0, 0}}, {1, 3, false, {0, 1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "page " << row.page << ", " << row.failures << " lost");
    FakeFlash flash;
    flash.failWrite = row.page;
    flash.failWrites = row.failures;
    auto s = EmptyBlock();
    s->Calendar[0] = {1, 2};
    SetupMessage message;
    EXPECT_EQ(WriteSetupPages(*s, flash.Io(), message), row.written);
    EXPECT_EQ(flash.writes, row.writes);
    if (row.written) {
      auto back = EmptyBlock();
      EXPECT_TRUE(ReadSetupPages(*back, flash.Io(), message)) << message.Text;
      EXPECT_EQ(0, std::memcmp(back.get(), s.get(), sizeof *s));
    } else {
      // The message names the page that was never acknowledged.
      EXPECT_EQ(message.Text, "ошибка на стр. " + std::to_string(row.page));
    }
  }
}

TEST(SetupBlock, DefaultsOnTheInjectedClock) {
  // 2026-12-08 21:37:13 UTC.
  platform::TestClock clock(0, {1'796'765'833, 250'000});
  platform::ScopedClock scoped(clock);
  StatusBlock status{};
  status.Id = 0x1A05;
  status.Channels = 5;
  status.Freq[0] = 100;
  status.Freq[1] = 0;
  uint8_t channelCount = 4;
  auto s = EmptyBlock();
  // Every byte is filled with 0xAB, so each expected value below must come from DefaultSetup.
  std::memset(s.get(), 0xAB, sizeof *s);
  const platform::UtcTime ref = DefaultSetup(*s, status, channelCount);
  // The clock's seconds are cut to a multiple of 300: 1'796'765'833 falls to 1'796'765'700, 133 s
  // earlier.
  EXPECT_EQ(ref.unixSeconds, 1'796'765'700);  // 21:35:00
  // Five periods of 180 s start every 600 s; the first starts 1200 - 540 = 660 s before the
  // reference, at 21:24:00.
  const int64_t g = UnitSecondsFromUtc(ref) + 540;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s->Calendar[i].On, static_cast<uint32_t>(g - 1200 + 600 * i));
    EXPECT_EQ(s->Calendar[i].Off, s->Calendar[i].On + 180);
  }
  EXPECT_EQ(UnitTimeText(s->Calendar[0].On), "08.12.26 21:24:00");
  for (int i = 5; i < 256; ++i) EXPECT_TRUE(IsFree(s->Calendar[i]));
  // The station name is U, then the Id 0x1A05 in lowercase hex, then V.
  EXPECT_EQ(StationName(*s), "U1a05V");
  EXPECT_EQ(ChannelName(*s, 7), "K07");
  EXPECT_EQ(s->Marker, 100);
  // With Channels 5, the mask covers six channels (63), EventChannels is 4 and channelCount
  // becomes 6.
  EXPECT_EQ(s->ChannelCode, 5);
  EXPECT_EQ(s->ChannelMask, 63);
  EXPECT_EQ(s->EventChannels, 4);
  EXPECT_EQ(channelCount, 6);
  // Freq[1] is 0, so the rate comes from Freq[0].
  EXPECT_EQ(s->SampleRate, 100);
  EXPECT_EQ(s->EventWindow, 20);
  EXPECT_EQ(s->SmoothPoints, 3);
  EXPECT_EQ(s->ChartCompression, 5);
  EXPECT_EQ(s->FatStart, 16);
  EXPECT_EQ(s->DataStart, 64);
  EXPECT_EQ(s->Thresholds[3], 0x4000);
  EXPECT_FLOAT_EQ(s->Coefficients[3], 1.0f);
  EXPECT_EQ(s->K_yc[3], 1);
  EXPECT_EQ(s->ZeroOffsets[8 * 5 + 3], 0x03800000u);
  EXPECT_EQ(s->Filler[7], 0x77);
  EXPECT_EQ(s->Reserved288[0], 0);
  EXPECT_EQ(s->PageCount, 0);

  // With Freq[1] at 250, the rate is taken from it; Channels 2 gives mask 7, 6 event channels and
  // channelCount 3.
  status.Channels = 2;
  status.Freq[1] = 250;
  DefaultSetup(*s, status, channelCount);
  EXPECT_EQ(s->ChannelMask, 7);
  EXPECT_EQ(s->SampleRate, 250);
  EXPECT_EQ(s->EventChannels, 6);
  EXPECT_EQ(channelCount, 3);

  // Channels 7 keeps mask 7 and makes channelCount 8, one above Channels, as in each case here.
  status.Channels = 7;
  DefaultSetup(*s, status, channelCount);
  EXPECT_EQ(s->ChannelMask, 7);  // only the six-channel code takes the mask of six
  EXPECT_EQ(channelCount, 8);
}

TEST(SetupBlock, NamesAreReadWithinTheirFields) {
  auto s = EmptyBlock();
  std::memset(s.get(), 'Q', sizeof *s);  // the fields around the names hold no ends of text
  std::memset(s->ChannelNames, 'N', sizeof s->ChannelNames);
  // With no zero byte in reach, the station name stops at its 28-byte field and a channel name at
  // 8 bytes.
  EXPECT_EQ(StationName(*s), std::string(28, 'Q'));
  EXPECT_EQ(ChannelName(*s, 0), std::string(8, 'N'));
  // Indexes outside 0..7 give an empty name.
  EXPECT_EQ(ChannelName(*s, 8), "");
  EXPECT_EQ(ChannelName(*s, -1), "");
}

// Only page 0's check may differ between two books that compare the same; the page count and the
// checks of pages 1 to 4 all take part.
TEST(SetupBlock, TheCalendarBookIsTheSameOnlyWithTheSameCountAndCalendarChecks) {
  struct Row {
    const char* what;
    size_t at;  // byte of the block changed in the second copy
    bool same;
  } const rows[] = {
      {"page zero's check", offsetof(YSTANOV, PageChecks), true},
      {"page count", offsetof(YSTANOV, PageCount), false},
      {"page 1's check", offsetof(YSTANOV, PageChecks) + 1, false},
      {"page 4's check", offsetof(YSTANOV, PageChecks) + 4, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto a = EmptyBlock();
    for (int r = 0; r < 256; ++r) a->Calendar[r] = {10u + r, 20u + r};
    a->PageCount = 5;
    ComputePageChecks(*a);
    // An exact copy compares the same before one byte is flipped.
    auto b = std::make_unique<YSTANOV>(*a);
    EXPECT_TRUE(SameCalendarBook(*a, *b));
    // SetupBytes exposes the block's raw bytes, so bit 0x40 of the chosen field is flipped in
    // place.
    SetupBytes(*b)[row.at] ^= 0x40;
    EXPECT_EQ(SameCalendarBook(*a, *b), row.same);
  }
}

}  // namespace
}  // namespace recorder
