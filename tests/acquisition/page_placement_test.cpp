// Where a downloaded frame goes: a page's place by its own serial and time counted from a stored page,
// and the verdict for a frame (store it at the page awaited, drop it as stale, ask for that page alone).
#include "acquisition/page_placement.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "card_pages.h"
#include "recorder/file_entry.h"

namespace acquisition_test {
namespace {

using acquisition::PageByHeader;
using acquisition::Verdict;

TEST(PagePlacement, APageIsPlacedByItsSerialAndTimeOnlyWhenBothAgree) {
  // Pages of one recording, 82 frames a page at 100 Hz: page k holds frames 82 k on, serial 65534 + k.
  const auto pageAt = [](int k, const std::function<void(PageSpec&)>& change = {}) {
    PageSpec s;
    const uint64_t frame = 1000 + 82 * static_cast<uint64_t>(k);
    s.Second = 1'000'000'000 + static_cast<uint32_t>(frame / 100);
    s.Position = static_cast<uint16_t>(frame % 100);
    s.Serial = static_cast<uint16_t>(65534 + k);
    if (change) change(s);
    return BuildPage(s, [](unsigned) { return 0; });
  };
  const Page first = pageAt(0);
  const acquisition::PageIdentity anchor = acquisition::IdentityOf(first.data(), 7000, 100);
  // The next page at its own time, its position halved by decimation codes of 2.
  const auto halfPositionAt = [&](uint8_t a, uint8_t b) {
    return pageAt(1, [=](PageSpec& s) {
      s.Position = 41;
      s.DecimationA = a;
      s.DecimationB = b;
    });
  };
  struct Case {
    const char* what;
    Page page;
    std::optional<int64_t> placed;
  };
  const Case cases[] = {
      {"the next page", pageAt(1), 7001},
      {"across the serial's wrap", pageAt(5), 7005},
      {"a page before it", pageAt(-3), 6997},
      {"itself", first, 7000},
      {"serial two on, time one on", pageAt(1, [](PageSpec& s) { ++s.Serial; }), std::nullopt},
      {"time a second late", pageAt(1, [](PageSpec& s) { ++s.Second; }), std::nullopt},
      {"another file", pageAt(1, [](PageSpec& s) { s.FileNumber = 2; }), std::nullopt},
      {"other channels", pageAt(1, [](PageSpec& s) { s.Mask = 0x05; }), std::nullopt},
      {"another channel count", pageAt(1, [](PageSpec& s) { s.Channels = 4; }), std::nullopt},
      {"another value count", pageAt(1, [](PageSpec& s) { s.Values = 162; }), std::nullopt},
      {"decimation A, at the same time", halfPositionAt(1, 0), std::nullopt},
      {"decimation B, at the same time", halfPositionAt(0, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PageByHeader(anchor, c.page.data(), 100), c.placed);
  }
  EXPECT_EQ(PageByHeader(acquisition::PageIdentity{}, first.data(), 100), std::nullopt);
  // A page of fewer values than channels spans no time: nothing is placed from it.
  const Page thin = pageAt(0, [](PageSpec& s) { s.Values = 1; });
  EXPECT_EQ(PageByHeader(acquisition::IdentityOf(thin.data(), 7000, 100),
                         pageAt(1,
                                [](PageSpec& s) {
                                  s.Values = 1;
                                  s.Position = 0;
                                })
                             .data(),
                         100),
            std::nullopt);
}

TEST(PagePlacement, RecordingsAtRealClocksAndDecimationsArePlacedPageByPage) {
  // Recordings as recorders make them: a base clock of 4000 Hz decimated by A and B, so that a page's
  // position (in output samples) runs past 255 and its time crosses a second every few pages. Each of
  // the 9 pages after the anchor is placed from it.
  struct Case {
    const char* what;
    uint32_t clock;
    uint8_t decimationA, decimationB;
    unsigned channels;
    uint16_t startPosition;
    uint8_t values = 0;  // 0: the most whole frames a page holds
  };
  const Case cases[] = {
      {"4000 Hz decimated 2 x 4", 4000, 1, 3, 2, 180},
      {"4000 Hz decimated by B alone (x 8)", 4000, 0, 7, 2, 230},
      {"4000 Hz decimated by A alone (x 4)", 4000, 3, 0, 3, 950},
      {"1000 Hz, no decimation", 1000, 0, 0, 1, 700},
      {"4000 Hz decimated 4, values not whole frames", 4000, 3, 0, 3, 950, 164},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording r;
    r.First.Channels = c.channels;
    r.First.Mask = static_cast<uint8_t>((1u << c.channels) - 1);
    r.First.Values = c.values != 0 ? c.values : static_cast<uint8_t>(165 / c.channels * c.channels);
    r.First.DecimationA = c.decimationA;
    r.First.DecimationB = c.decimationB;
    r.First.Position = c.startPosition;
    r.First.Serial = 40;
    r.Rate = c.clock / ((c.decimationA + 1u) * (c.decimationB + 1u));
    r.Count = 10;
    const std::vector<Page> pages = BuildRecording(r, [](uint64_t) { return 0; });
    bool pastByte = false;
    for (const Page& p : pages) pastByte |= p[3] != 0;
    ASSERT_TRUE(pastByte) << "some position lies past 255";
    const acquisition::PageIdentity anchor = acquisition::IdentityOf(pages[0].data(), 300, c.clock);
    for (size_t k = 1; k < pages.size(); ++k)
      EXPECT_EQ(PageByHeader(anchor, pages[k].data(), c.clock), 300 + static_cast<int64_t>(k)) << k;
  }
}

TEST(PagePlacement, OnlyARowThatNamesAFileHasASetupPage) {
  std::array<recorder::FileEntry, 4> rows{};
  rows[1].BeginPage = 600;
  rows[1].EndPage = 650;
  rows[2].BeginPage = 700;
  rows[2].EndPage = 690;  // reversed: names nothing
  rows[3].BeginPage = 800;
  rows[3].EndPage = 800;  // one page
  EXPECT_FALSE(acquisition::RowKnown(rows[0]));
  EXPECT_TRUE(acquisition::RowKnown(rows[1]));
  EXPECT_FALSE(acquisition::RowKnown(rows[2]));
  EXPECT_FALSE(acquisition::SetupPageOfRows(rows, 0)) << "an all-zero row is no file at page 0";
  EXPECT_TRUE(acquisition::SetupPageOfRows(rows, 600));
  EXPECT_FALSE(acquisition::SetupPageOfRows(rows, 601));
  EXPECT_FALSE(acquisition::SetupPageOfRows(rows, 700));
  EXPECT_TRUE(acquisition::RowKnown(rows[3]));
  EXPECT_TRUE(acquisition::SetupPageOfRows(rows, 800));
}

TEST(PagePlacement, AFrameIsStoredAtThePageAwaitedOnlyByItsHeaderOrAsTheAnswerForItAlone) {
  // One recording at 1000 Hz, 82 frames a page, stored up to card page 500 (the anchor); the FAT has the
  // next file's setup page at 510.
  Recording r;
  r.First.Second = 1'000'000'000;
  r.Rate = 1000;
  r.Count = 12;
  const std::vector<Page> pages = BuildRecording(r, [](uint64_t k) { return static_cast<int32_t>(k); });
  const auto changed = [&](size_t k, const std::function<void(Page&)>& change) {
    Page p = pages[k];
    change(p);
    SealPage(p);
    return p;
  };
  Page setup{};
  setup[0] = 0x64;
  setup[1] = 1;
  SealPage(setup);
  Page erased;
  erased.fill(0xFF);
  Page erasedButLast = erased;
  erasedButLast[511] = 0;  // neither erased nor summed right
  Page cardBad = pages[1];
  cardBad[300] ^= 0x04;  // the card's sum fails, the header's holds
  const Page noValues = changed(1, [](Page& p) { p[11] = 0; });
  Page headerBad = pages[1];  // the header's own sum fails, the card's holds
  ++headerBad[15];
  --headerBad[300];
  std::array<recorder::FileEntry, 2> rows{};
  rows[0].BeginPage = 510;
  rows[0].EndPage = 600;
  const std::array<recorder::FileEntry, 2> zeroRows{};
  const acquisition::PageIdentity anchor = acquisition::IdentityOf(pages[0].data(), 500, 1000);
  const acquisition::PageIdentity none;

  struct Case {
    const char* what;
    Page frame;
    acquisition::PageIdentity anchor;
    uint32_t awaited;
    bool alone;
    Verdict verdict;
    std::optional<int64_t> byHeader;
    bool zeroFat = false;
  };
  const Case cases[] = {
      {"the next page, awaited", pages[1], anchor, 501, false, Verdict::Store, 501},
      {"a page before the one awaited: stale", pages[1], anchor, 502, false, Verdict::Stale, 501},
      {"the anchor itself again: stale", pages[0], anchor, 501, false, Verdict::Stale, 500},
      {"a later page: the ones between are asked for first", pages[4], anchor, 501, false, Verdict::AskAlone,
       504},
      // A page not stored lies between: the card's serial and time may jump at it, so that its frame
      // reads as the page after it.
      {"the page after one not stored", pages[2], anchor, 502, false, Verdict::AskAlone, 502},
      {"serial and time disagree", changed(1, [](Page& p) { ++p[8]; }), anchor, 501, false, Verdict::AskAlone,
       std::nullopt},
      {"no page of the recording stored yet", pages[1], none, 501, false, Verdict::AskAlone, std::nullopt},
      {"a data page where the FAT has a setup page", pages[10], anchor, 510, false, Verdict::AskAlone, 510},
      {"a setup page where the FAT has one", setup, anchor, 510, false, Verdict::Store, std::nullopt},
      {"a setup page elsewhere", setup, anchor, 505, false, Verdict::AskAlone, std::nullopt},
      {"a page failing the card's sum", cardBad, anchor, 501, false, Verdict::AskAlone, std::nullopt},
      {"a header the writer cannot take", noValues, anchor, 501, false, Verdict::AskAlone, std::nullopt},
      {"a header whose own sum fails", headerBad, anchor, 501, false, Verdict::AskAlone, std::nullopt},
      {"an erased page in a stream", erased, anchor, 501, false, Verdict::AskAlone, std::nullopt},
      // The answer to a request for one page is the card's page there, whatever its header says.
      {"alone: a page whose header says another", pages[4], anchor, 501, true, Verdict::Store, std::nullopt},
      {"alone: the first page of a recording", pages[1], none, 501, true, Verdict::Store, std::nullopt},
      {"alone: a setup page", setup, anchor, 505, true, Verdict::Store, std::nullopt},
      {"alone: an erased page", erased, anchor, 501, true, Verdict::Store, std::nullopt},
      {"alone: a header the writer cannot take", noValues, anchor, 501, true, Verdict::Store, std::nullopt},
      {"alone: the card's sum fails: asked again", cardBad, anchor, 501, true, Verdict::AskAlone,
       std::nullopt},
      // An all-zero FAT row names no file: no setup page at page 0.
      {"all-zero FAT: the page after one at 0 is placed", pages[1],
       acquisition::IdentityOf(pages[0].data(), 0, 1000), 1, false, Verdict::Store, 1, true},
      {"all-zero FAT: a setup page at 0", setup, anchor, 0, false, Verdict::AskAlone, std::nullopt, true},
      {"alone: erased but for its last byte: asked again", erasedButLast, anchor, 501, true,
       Verdict::AskAlone, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    acquisition::PlacementInput in;
    in.Anchor = c.anchor;
    in.Awaited = c.awaited;
    in.Alone = c.alone;
    in.SampleClock = 1000;
    if (c.zeroFat)
      in.Rows = zeroRows;
    else
      in.Rows = rows;
    const acquisition::Placement placed = acquisition::PlaceFrame(c.frame.data(), in);
    EXPECT_EQ(placed.What, c.verdict);
    if (!c.alone) {
      EXPECT_EQ(placed.ByHeader, c.byHeader);
    }
  }
}

}  // namespace
}  // namespace acquisition_test
