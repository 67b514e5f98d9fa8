#include "acquisition/live_reception.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <random>
#include <set>

#include "live_stream.h"
#include "toolkit/format_text.h"
#include "toolkit/recording_file.h"

namespace acquisition::testing {
namespace {

using toolkit::FormatText;

std::vector<int32_t> Rows(unsigned channels, unsigned rows, int32_t base);

class LiveReceptionTest : public LiveStream {
 protected:
  LiveReceptionSetup Setup(unsigned channels, uint16_t rate = 100) {
    LiveReceptionSetup s;
    s.Writer.DataDir = dir.str();
    s.Writer.Channels = recorder::ChannelsFromMask(static_cast<uint8_t>((1u << channels) - 1));
    s.Writer.Setup = LiveSetup(rate, channels);
    for (int c = 0; c < 8; ++c) s.Writer.Setup.Thresholds[c] = 60000;
    s.Writer.Log = [this](const std::string& line) {
      std::lock_guard lock(logMutex);
      log.push_back(line);
    };
    return s;
  }

  int LogCount(const std::string& part) {
    std::lock_guard lock(logMutex);
    int n = 0;
    for (const auto& l : log) n += l.find(part) != std::string::npos;
    return n;
  }

  // Every file the writer left, in name order.
  std::vector<fs::path> Files() {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  // An endless stream of 20-row blocks of `channels` channels at 100 Hz.
  void Continuous(unsigned channels) {
    endless = [this, channels] {
      const uint16_t k = serial++;
      return LiveBlock(t0 + k / 5, static_cast<uint16_t>(20 * (k % 5)), k, channels, Rows(channels, 20, 0));
    };
  }

  ScratchDir dir;
  LiveCounters counters;
  uint16_t serial = 1;
  std::mutex logMutex;
  std::vector<std::string> log;
  const uint32_t t0 = UnitSeconds(2026, 3, 15, 12, 30, 40);
};

// Rows of `channels` values; channel c of row r holds base + 10 r + c.
std::vector<int32_t> Rows(unsigned channels, unsigned rows, int32_t base) {
  std::vector<int32_t> v;
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < channels; ++c)
      v.push_back(base + 10 * static_cast<int32_t>(r) + static_cast<int32_t>(c));
  return v;
}

TEST_F(LiveReceptionTest, ColumnsSerialJumpAndSilenceEndWithAllSamplesInTheFile) {
  LiveShared shared(3);
  shared.ColumnSamples = 5;
  // Blocks of 20 rows (0.2 s at 100 Hz) with serial numbers 5, 6, 8.
  Queue(LiveBlock(t0, 0, 5, 3, Rows(3, 20, 0)));
  Queue(LiveBlock(t0, 20, 6, 3, Rows(3, 20, 1000)));
  Queue(LiveBlock(t0, 40, 8, 3, Rows(3, 20, -5000)));
  th_work work(link, shared, counters, Setup(3));
  const uint32_t start = clock.GetTickCount();
  work.Execute({});

  EXPECT_EQ(work.BlocksReceived(), 3u);
  EXPECT_EQ(LogCount("er_SN"), 1);
  EXPECT_EQ(LogCount("\n work: er_SN ( бл_3 )   0006 -> 0008"), 1);
  EXPECT_EQ(counters.SerialMisses, 1u);
  // Twelve columns of 5 rows; column k holds per channel the maximum, then the minimum.
  for (int k = 0; k < 12; ++k) {
    const int32_t base = k < 4 ? 0 : k < 8 ? 1000 : -5000;
    const int32_t row = 5 * (k % 4);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(shared.Ring(6 * k + 2 * c), base + 10 * (row + 4) + c) << k;
      EXPECT_EQ(shared.Ring(6 * k + 2 * c + 1), base + 10 * row + c) << k;
    }
  }
  // Stopped, with the last column (11) still handed to a drawing that comes late.
  EXPECT_TRUE(shared.Stopped());
  EXPECT_EQ(shared.Take({}), 66);
  EXPECT_EQ(shared.WriteIndex(), kStopIndex);
  // 20 s after the last block the thread ended by itself.
  EXPECT_EQ(work.StopCode(), kLiveStopCode);
  EXPECT_EQ(LogCount("\nпрочитано 3 cтраниц; данные с прибора не поступают 19 сек"), 1);
  EXPECT_GE(clock.GetTickCount() - start, 600u + 20'000u);
  EXPECT_LT(clock.GetTickCount() - start, 600u + 21'000u);
  // The file holds every sample decoded, and is closed.
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "151230.4");
  const auto bytes = FileBytes(files[0].string());
  ASSERT_EQ(bytes.size(), 120u + 3 * 72 + 180 * 4);
  EXPECT_EQ(At<int32_t>(bytes, 336 + 4 * 179), -5000 + 190 + 2);
  // Rows over the threshold on both channels make an event of each window of 5 rows.
  LiveShared loud(2);
  LiveReceptionSetup over = Setup(2);
  for (int c = 0; c < 8; ++c) over.Writer.Setup.Thresholds[c] = 100;
  Queue(LiveBlock(t0 + 100, 0, 1, 2, Rows(2, 20, 1000)));
  th_work events(link, loud, counters, over);
  events.Execute({});
  EXPECT_EQ(counters.EventCount, 4u);
}

TEST_F(LiveReceptionTest, PartialColumnsCarryOverAndTheRingWraps) {
  LiveShared shared(3);
  shared.ColumnSamples = 1;
  ASSERT_EQ(shared.RingSize(), 30'000);
  // 251 blocks of 20 rows: 5,020 one-row columns in a ring of 5,000.
  for (uint16_t b = 0; b < 251; ++b)
    Queue(LiveBlock(t0 + b / 5, static_cast<uint16_t>(20 * (b % 5)), b, 3, Rows(3, 20, 200 * b)), 10);
  th_work work(link, shared, counters, Setup(3));
  work.Execute({});
  EXPECT_EQ(work.BlocksReceived(), 251u);
  EXPECT_EQ(LogCount("er_SN"), 0);
  EXPECT_EQ(shared.Ring(0), 200 * 250);             // column 5,000 went to index 0
  EXPECT_EQ(shared.Ring(29'994), 200 * 249 + 190);  // column 4,999 at the last place
  EXPECT_EQ(shared.Ring(6 * 19), 200 * 250 + 190);  // column 5,019
  EXPECT_EQ(shared.Ring(6 * 20), 200 * 1 + 0);      // column 20, not yet overwritten

  // Columns of 5 samples over blocks of 4 rows: the fifth row of a column comes with the next block.
  LiveShared five(1);
  five.ColumnSamples = 5;
  Queue(LiveBlock(t0 + 100, 0, 1, 1, {1, 2, 3, 4}));
  Queue(LiveBlock(t0 + 100, 4, 2, 1, {50, 6, 7, 8}));
  th_work second(link, five, counters, Setup(1));
  second.Execute({});
  EXPECT_EQ(five.Ring(0), 50);
  EXPECT_EQ(five.Ring(1), 1);
  EXPECT_EQ(five.Ring(2), 0);  // the second column is not complete

  // The smoothed view draws each sample averaged into the ones before it over the points the window
  // asks for (4 here, not the setup's 1): 0, 25, 43.75, 57.8.
  LiveShared smooth(1);
  smooth.ColumnSamples = 1;
  smooth.ShowSmoothed = 1;
  smooth.SmoothPoints = 4;
  Queue(LiveBlock(t0 + 200, 0, 1, 1, {0, 100, 100, 100}));
  th_work third(link, smooth, counters, Setup(1));
  third.Execute({});
  for (int k = 0; k < 4; ++k) EXPECT_EQ(smooth.Ring(2 * k), (std::array{0, 25, 43, 57})[k]) << k;
}

TEST_F(LiveReceptionTest, BadSumsAndSetupCopies) {
  LiveShared shared(2);
  shared.ColumnSamples = 5;
  Queue(LiveBlock(t0, 0, 1, 2, Rows(2, 10, 0)));
  auto badBody = LiveBlock(t0, 10, 2, 2, Rows(2, 10, 100));
  badBody[400] ^= 0x40;  // samples beyond the values: only the page sum breaks
  Queue(badBody);
  auto badHeader = LiveBlock(t0, 20, 3, 2, Rows(2, 10, 200));
  badHeader[11] = 40;  // a value count the header check does not vouch for
  Queue(badHeader);
  auto headerOnly = LiveBlock(t0, 20, 3, 2, Rows(2, 10, 250));
  ++headerOnly[5];  // the header's sum breaks, the page's holds
  --headerOnly[300];
  Queue(headerOnly);
  auto setupCopy = LiveBlock(t0, 20, 4, 2, Rows(2, 10, 300), recorder::kSetupCopyMark);
  Queue(setupCopy);
  setupCopy[300] ^= 1;
  Queue(setupCopy);
  Queue(LiveBlock(t0, 20, 4, 2, Rows(2, 10, 400)));
  // Good sums, but a value count that is no whole number of rows: its last value is dropped.
  auto oddCount = Rows(2, 10, 500);
  oddCount.push_back(-99'999);
  Queue(LiveBlock(t0, 30, 5, 2, oddCount));
  Queue(LiveBlock(t0, 40, 6, 2, Rows(2, 10, 600)));
  // Good sums, and a count of 167 values where a page holds 165: its 82 whole rows are taken.
  auto tooMany = Rows(2, 83, 700);
  tooMany.push_back(0);
  Queue(LiveBlock(t0, 50, 7, 2, tooMany));
  th_work work(link, shared, counters, Setup(2));
  work.Execute({});
  EXPECT_EQ(work.BlocksReceived(), 10u);
  EXPECT_EQ(LogCount("\n work: ks( бл_2 ) = 40/00   11"), 1);
  EXPECT_EQ(LogCount("ks( бл_3 )"), 1);
  EXPECT_EQ(LogCount("ks( бл_4 ) = 00/01"), 1);
  EXPECT_EQ(LogCount("ks("), 3);  // setup copies are dropped without a word
  // No block with a broken sum counted: their serials are missed and named.
  EXPECT_EQ(LogCount("er_SN ( бл_7 )   0001 -> 0004"), 1);
  EXPECT_EQ(LogCount("бл. SN 0002..0003 не приняты (2)"), 1);
  // Column 6, the first of the block after the odd count, holds rows 0..4 of that block alone.
  EXPECT_EQ(shared.Ring(24), 640);
  EXPECT_EQ(shared.Ring(25), 600);
  EXPECT_EQ(shared.Ring(26), 641);
  EXPECT_EQ(shared.Ring(27), 601);
  // The good blocks only, in time order: the gap where the others were closes the file.
  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  const unsigned rows[] = {10, 10 + 10 + 10 + 82};
  for (size_t i = 0; i < 2; ++i) {
    const auto bytes = FileBytes(files[i].string());
    ASSERT_EQ(bytes.size(), 120u + 2 * 72 + rows[i] * 2 * 4);
    EXPECT_EQ(At<int32_t>(bytes, 264), i == 0 ? 0 : 400);
    EXPECT_EQ(At<int32_t>(bytes, bytes.size() - 4), i == 0 ? 91 : 700 + 810 + 1);
  }

  // A frame is taken by what its type says: a block's length under the status type is no block, and a
  // status's length under a block's type is no status.
  LiveShared typed(2);
  std::vector<uint8_t> status(recorder::kStatusReplySize);
  recorder::StatusBlock st{};
  st.Cap_Time = 12'345;
  recorder::EncodeStatus(st, status.data(), status.size());
  status.resize(recorder::kStatusBodySize);
  Queue(LiveBlock(t0 + 100, 0, 1, 2, Rows(2, 10, 0)), 200, 2);
  Queue(status, 200, 0x24);
  th_work other(link, typed, counters, Setup(2));
  other.Execute({});
  EXPECT_EQ(other.BlocksReceived(), 0u);
  EXPECT_EQ(LogCount("dT(06.01.80 03:25:45)"), 0);  // that status would have said so
  // Serial jumps: half the serials ahead or more lies behind and names nothing; only the first four
  // misses are logged.
  LiveShared jumps(1);
  const int before = LogCount("er_SN");
  for (const uint16_t serial : {0x0001, 0x8002, 0x0002, 0x0004, 0x0006, 0x0008})
    Queue(LiveBlock(t0 + 200, 0, serial, 1, Rows(1, 20, 0)));
  th_work jumping(link, jumps, counters, Setup(1));
  jumping.Execute({});
  EXPECT_EQ(counters.SerialMisses, 5u);
  EXPECT_EQ(LogCount("er_SN") - before, 4);
  EXPECT_EQ(LogCount("не приняты (32768)"), 0);
  EXPECT_EQ(LogCount("\n work: бл. SN 8003..0001 не приняты (32767)"), 1);
}

TEST_F(LiveReceptionTest, ALineFaultLosesOnlyTheBlockItStrikesAndAPauseNone) {
  // 30 blocks of 20 rows of 2 channels at line speed; the blocks named are spoiled on the line. The files
  // must hold every row of every other block, in order; each lost block is named in the log; a pause
  // and stray bytes before a whole frame lose nothing and a pause logs nothing.
  using emulator::LineFault;
  constexpr size_t kBody = 6 + 200, kCheck = 6 + 512;
  struct Row {
    const char* name;
    LineFault fault;
    size_t offset;
    std::vector<uint32_t> struck;
    bool lost;  // the struck blocks are lost (else nothing is)
    uint32_t pauseMs = 0;
    size_t stray = 0;
  };
  const Row rows[] = {
      {"a clean line", LineFault::Flip, 0, {}, false},
      {"20 ms pause in a header", LineFault::Pause, 3, {5}, false, 20},
      {"2.5 s pause in a header", LineFault::Pause, 3, {5}, false, 2500},
      {"2.5 s pause in a body", LineFault::Pause, kBody, {5}, false, 2500},
      {"3 stray bytes before a frame", LineFault::Insert, 0, {5}, false, 0, 3},
      {"a header byte dropped", LineFault::Drop, 2, {5}, true},
      {"a body byte dropped", LineFault::Drop, kBody, {5}, true},
      {"the check byte dropped", LineFault::Drop, kCheck, {5}, true},
      {"four body bytes dropped", LineFault::Drop, kBody, {5, 12, 19, 26}, true},
      {"a header byte flipped", LineFault::Flip, 1, {5}, true},
      {"a body byte flipped", LineFault::Flip, kBody, {5}, true},
      {"3 stray bytes in a header", LineFault::Insert, 2, {5}, true, 0, 3},
      {"3 stray bytes in a body", LineFault::Insert, kBody, {5}, true, 0, 3},
      {"3 stray bytes before the check byte", LineFault::Insert, kCheck, {5}, true, 0, 3},
      {"a frame cut in its header", LineFault::Cut, 3, {5}, true},
      {"a frame cut in its body", LineFault::Cut, 6 + 189, {5}, true},
      {"a frame cut before its check byte", LineFault::Cut, kCheck, {5}, true},
  };
  device.recorder.Line().SetRate(emulator::kLineBytesPerSecond);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    log.clear();
    sent = 0;
    spoil.clear();
    for (uint32_t k : row.struck)
      spoil[k] = {{row.fault, row.offset, 0x10, row.pauseMs, std::vector<uint8_t>(row.stray, 0xA5)}};
    std::vector<int32_t> expected;
    for (uint16_t k = 0; k < 30; ++k) {
      const std::vector<int32_t> rows20 = Rows(2, 20, 1000 * k);
      Queue(LiveBlock(t0 + k / 5, static_cast<uint16_t>(20 * (k % 5)), k + 1, 2, rows20));
      if (!row.lost || spoil.count(k) == 0) expected.insert(expected.end(), rows20.begin(), rows20.end());
    }
    LiveShared shared(2);
    th_work work(link, shared, counters, Setup(2));
    work.Execute({});
    std::vector<int32_t> got;
    for (const fs::path& file : Files()) {
      const auto bytes = FileBytes(file.string());
      for (size_t at = 120 + 2 * 72; at + 4 <= bytes.size(); at += 4) got.push_back(At<int32_t>(bytes, at));
    }
    EXPECT_EQ(got, expected);
    for (uint32_t k : row.struck)
      EXPECT_EQ(LogCount(FormatText("бл. SN %04x не принят", k + 1)), row.lost ? 1 : 0) << k;
    EXPECT_EQ(LogCount("не принят"), row.lost ? static_cast<int>(row.struck.size()) : 0);
    // A pause logs nothing; stray bytes before a whole frame are logged with the frame kept.
    if (!row.lost) {
      EXPECT_EQ(LogCount(" work("), row.stray == 0 ? 0 : 1);
      EXPECT_EQ(LogCount(FormatText("пропуск %zu;", row.stray)), row.stray == 0 ? 0 : 1);
    }
  }
  // A block the recorder sends twice is no lost block: the time test closes the file at it.
  log.clear();
  spoil.clear();
  for (uint16_t k : {0, 1, 1, 2})
    Queue(LiveBlock(t0 + 50, static_cast<uint16_t>(20 * k), k + 1, 2, Rows(2, 20, 0)));
  LiveShared shared(2);
  th_work work(link, shared, counters, Setup(2));
  work.Execute({});
  EXPECT_EQ(LogCount("Время Unita в момент закрытия файла"), 1);
  EXPECT_EQ(LogCount("не принят"), 0);

  // A session that ends inside a frame the line cut says so, and leaves nothing to the next one.
  spoil[sent] = {{LineFault::Cut, 100, 0, 0, {}}};
  Queue(LiveBlock(t0 + 60, 0, 1, 2, Rows(2, 20, 0)));
  th_work cut(link, shared, counters, Setup(2));
  log.clear();
  cut.Execute({});
  EXPECT_EQ(LogCount("\n work( бл_0 ): err = fff1;  пропуск 0;"), 1) << "the block the line cut is said lost";
  log.clear();
  for (uint16_t k = 0; k < 3; ++k)
    Queue(LiveBlock(t0 + 70, static_cast<uint16_t>(20 * k), k + 1, 2, Rows(2, 20, 0)));
  th_work next(link, shared, counters, Setup(2));
  next.Execute({});
  EXPECT_EQ(next.BlocksReceived(), 3u);
  EXPECT_EQ(LogCount(" work("), 0);
}

TEST_F(LiveReceptionTest, RandomLineFaultsOnABusyLineLoseOnlyTheBlocksTheyDamage) {
  // Seeded random runs of 150 blocks, some back to back at line speed: pauses of 20 ms to 9 s, and in
  // most runs also dropped, flipped and stray bytes and cut frames at random blocks and bytes, several to
  // a block at times. Every row of the files must be the row sent, in order; only blocks struck by a
  // fault other than a pause or stray bytes before the frame may be lost, and each lost one is named in
  // the log; a line with pauses alone logs nothing.
  using emulator::LineFault;
  constexpr size_t kFrame = 6 + 512 + 1;
  constexpr uint16_t kBlocks = 150;
  device.recorder.Line().SetRate(emulator::kLineBytesPerSecond);
  // Every third run has pauses alone; then the runs that found faults: a block whose frame check held
  // but whose page sum failed was written (a lost byte equal to the next frame's first); a frame cut
  // whose check held by chance took the next block with it; the last block, cut, went unsaid.
  std::vector<uint32_t> seeds;
  for (uint32_t i = 1; i <= 12; ++i) seeds.push_back(i);
  for (uint32_t found : {305u, 314u, 709u, 7883u}) seeds.push_back(found);
  for (const uint32_t seed : seeds) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const auto pick = [&rng](uint32_t lo, uint32_t hi) {
      return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    const bool pausesOnly = seed % 3 == 0;
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    log.clear();
    sent = 0;
    spoil.clear();
    std::set<uint32_t> damaged;
    std::string plan;
    // Every sixth run pauses up to 9 s, one pause to a block and none in the next: well within the
    // loop's own silence limit.
    const bool longPauses = seed % 6 == 0;
    for (int i = 0; i < 30; ++i) {
      uint32_t k = pick(0, kBlocks - 1);
      while (longPauses && (spoil.count(k) || spoil.count(k + 1) || (k > 0 && spoil.count(k - 1))))
        k = pick(0, kBlocks - 1);
      spoil[k].push_back({LineFault::Pause, pick(0, kFrame), 0, pick(20, longPauses ? 9000 : 2500), {}});
      plan += FormatText(" %u:pause@%zu", k, spoil[k].back().FrameOffset);
    }
    for (uint32_t n = pausesOnly ? 0 : pick(1, 12); n > 0; --n) {
      const uint32_t k = pick(0, kBlocks - 1);
      emulator::LineSpoil spoil1{static_cast<LineFault>(pick(0, 3)),
                                 pick(0, kFrame - 1),
                                 static_cast<uint8_t>(1u << pick(0, 7)),
                                 0,
                                 {}};
      spoil1.Mask = emulator::FreeFlipMask(spoil[k], spoil1.Mask);
      if (spoil1.Fault == LineFault::Insert)
        for (uint32_t b = pick(1, 40); b > 0; --b) spoil1.Stray.push_back(static_cast<uint8_t>(pick(0, 255)));
      if (spoil1.Fault != LineFault::Insert || spoil1.FrameOffset != 0) damaged.insert(k);
      plan += FormatText(" %u:%d@%zu", k, static_cast<int>(spoil1.Fault), spoil1.FrameOffset);
      spoil[k].push_back(std::move(spoil1));
    }
    SCOPED_TRACE(plan);
    std::vector<std::vector<int32_t>> blocks;
    for (uint16_t k = 0; k < kBlocks; ++k) {
      blocks.push_back(Rows(2, 20, 300 * k));  // below the event threshold
      Queue(LiveBlock(t0 + k / 5, static_cast<uint16_t>(20 * (k % 5)), k + 1, 2, blocks.back()),
            pick(0, 1) ? 0 : 200);
    }
    LiveShared shared(2);
    th_work work(link, shared, counters, Setup(2));
    work.Execute({});
    // The files in the order of their start times (a file with an event is renamed, out of name order).
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> files;
    for (const fs::path& file : Files()) {
      std::vector<uint8_t> bytes = FileBytes(file.string());
      files.emplace_back(At<int64_t>(bytes, offsetof(toolkit::MAIN_HEADER, StartTicks)), std::move(bytes));
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int32_t> got;
    for (const auto& [start, bytes] : files)
      for (size_t at = 120 + 2 * 72; at + 4 <= bytes.size(); at += 4) got.push_back(At<int32_t>(bytes, at));
    // The blocks the files hold, in order; every other one must have been damaged and named.
    std::set<uint32_t> named;
    {
      std::lock_guard lock(logMutex);
      for (const std::string& line : log) {
        const size_t at = line.find("бл. SN ");
        unsigned a = 0, b = 0;
        const int n = at == std::string::npos ? 0 : std::sscanf(line.c_str() + at + 10, "%x..%x", &a, &b);
        for (unsigned serial = a; n >= 1 && serial <= (n == 2 ? b : a); ++serial) named.insert(serial - 1);
      }
    }
    size_t at = 0;
    std::vector<uint32_t> lost;
    uint32_t firstKept = kBlocks, lastKept = 0;
    for (uint32_t k = 0; k < kBlocks; ++k) {
      const std::vector<int32_t>& rows = blocks[k];
      if (at + rows.size() <= got.size() && std::equal(rows.begin(), rows.end(), got.begin() + at)) {
        at += rows.size();
        EXPECT_EQ(named.count(k), 0u) << k;
        firstKept = std::min(firstKept, k);
        lastKept = k;
        continue;
      }
      EXPECT_EQ(damaged.count(k), 1u) << "block " << k << " lost";
      lost.push_back(k);
    }
    // A block lost before the first one kept or after the last has no serial to be named by; the line's
    // failure is logged.
    for (uint32_t k : lost) {
      if (k > firstKept && k < lastKept) {
        EXPECT_EQ(named.count(k), 1u) << "block " << k << " lost without a word";
      } else {
        EXPECT_GE(LogCount(" work("), 1) << "block " << k << " lost without a word";
      }
    }
    EXPECT_EQ(at, got.size()) << "rows in the files that were not sent";
    EXPECT_GE(work.BlocksReceived(), kBlocks - damaged.size());
    if (pausesOnly) {
      EXPECT_EQ(LogCount(" work("), 0);
      EXPECT_EQ(LogCount(" work:"), 0);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(LiveReceptionTest, KeepAliveEvery15SecondsAndStatusChangesAreLogged) {
  LiveShared shared(1);
  recorder::StatusBlock st{};
  st.TikInSek = 1023;
  st.sysRG = 0;
  st.Cap_Time = 0;
  shared.SetStatus(st);
  recorder::StatusBlock next = st;
  next.sysRG = recorder::kRgSynchronised;
  next.Cap_GPS_o = 1000;
  next.Cap_Time_o = 999;
  next.Cap_Tik_o = 512 * 65536;  // half a second
  next.Cap_Time = 100'000'000;
  next.Time = 100'000'001;
  next.Cap_Tik = 256 * 65536;  // a quarter second
  statusBody.resize(recorder::kStatusReplySize);
  recorder::EncodeStatus(next, statusBody.data(), statusBody.size());
  statusBody.resize(recorder::kStatusBodySize);
  // 70 s of blocks of 20 samples at 100 Hz.
  uint16_t serial = 1;
  uint32_t n = 0;
  endless = [&] {
    const uint32_t k = n++;
    return k < 350 ? LiveBlock(t0 + k / 5, static_cast<uint16_t>(20 * (k % 5)), serial++, 1, Rows(1, 20, 0))
                   : std::vector<uint8_t>{};
  };
  device.recorder.SetRefill([&](emulator::Recorder& r) {
    auto b = endless();
    if (b.empty()) return;
    r.SendGap(200);
    r.SendReply(0x24, 0, b);
  });
  const uint32_t start = clock.GetTickCount();
  th_work work(link, shared, counters, Setup(1));
  work.Execute({});
  // Just after 15, 30, 45 and 60 s, then 75 and 90 s (the thread ends 20 s after the last block).
  int inMinute = 0;
  for (uint32_t t : pollTicks) inMinute += t - start <= 60'100;
  EXPECT_EQ(inMinute, 4);
  ASSERT_EQ(pollTicks.size(), 6u);
  uint32_t previous = start;
  for (uint32_t t : pollTicks) {
    EXPECT_GT(t - previous, 15'000u);
    EXPECT_LT(t - previous, 15'100u);
    previous = t;
  }
  EXPECT_EQ(shared.Status().Cap_Time, 100'000'000u);
  EXPECT_EQ(LogCount("Tсинxp(06.01.80 00:16:40)-TUnit(06.01.80 00:16:39) = 0.500000; sysRG: 00 -> 01"), 1);
  EXPECT_EQ(LogCount("dT("), 1);
  EXPECT_EQ(LogCount("= -750000мкс; "), 1);
  EXPECT_EQ(work.BlocksReceived(), 350u);
}

TEST_F(LiveReceptionTest, MoreThanFiveWriteErrorsEndTheThreadWhileDataStillFlows) {
  LiveShared shared(1);
  Continuous(1);
  link.WriteErrors = 5;
  driver.FailNext(emulator::Op::Write, platform::ftdi::FT_IO_ERROR);
  th_work work(link, shared, counters, Setup(1));
  const uint32_t start = clock.GetTickCount();
  work.Execute({});
  EXPECT_EQ(work.StopCode(), kLiveStopCode);
  EXPECT_EQ(link.WriteErrors, 6);
  EXPECT_GE(clock.GetTickCount() - start, 15'000u);
  EXPECT_LT(clock.GetTickCount() - start, 16'000u);
  EXPECT_EQ(LogCount("данные с прибора не поступают 19 сек"), 1);
  EXPECT_TRUE(pollTicks.empty());
}

TEST_F(LiveReceptionTest, ARunOfFailedReceptionsIsOneLogLineWithItsCount) {
  LiveShared shared(1);
  Queue(LiveBlock(t0, 0, 1, 1, Rows(1, 20, 0)));
  Queue(LiveBlock(t0, 20, 2, 1, Rows(1, 20, 0)));
  // A flaky cable: fifty queue-status calls fail in a row, then the blocks come.
  driver.FailNext(emulator::Op::GetStatus, platform::ftdi::FT_IO_ERROR, 50);
  th_work work(link, shared, counters, Setup(1));
  work.Execute({});
  EXPECT_EQ(work.BlocksReceived(), 2u);
  EXPECT_EQ(LogCount(" work( бл_"), 1);
  EXPECT_EQ(LogCount("\n work( бл_0 ): err = fff6;  пропуск 0;  подряд 50 раз"), 1);

  // A run of two says so too.
  Queue(LiveBlock(t0 + 100, 0, 1, 1, Rows(1, 20, 0)));
  driver.FailNext(emulator::Op::GetStatus, platform::ftdi::FT_IO_ERROR, 2);
  th_work again(link, shared, counters, Setup(1));
  again.Execute({});
  EXPECT_EQ(LogCount("\n work( бл_0 ): err = fff6;  пропуск 0;  подряд 2 раз"), 1);
}

TEST_F(LiveReceptionTest, APulledCableEndsBySilenceWithOneLineForAllItsFailures) {
  LiveShared shared(1);
  device.unplugged = true;
  th_work work(link, shared, counters, Setup(1));
  const uint32_t start = clock.GetTickCount();
  const uint64_t polls = driver.StatusPolls();
  work.Execute({});
  EXPECT_EQ(work.StopCode(), kLiveStopCode);
  const uint32_t spent = clock.GetTickCount() - start;
  EXPECT_GE(spent, kLiveSilenceMs);
  EXPECT_LT(spent, kLiveSilenceMs + 200);  // the thread pauses 100 ms at its end
  // Every failed call paused: not a poll per few microseconds of the clock.
  EXPECT_LE(driver.StatusPolls() - polls, spent);
  EXPECT_EQ(LogCount("\n work( бл_0 ): err = fff6;  пропуск 0;  подряд "), 1);
  EXPECT_EQ(LogCount(" work( бл_"), 1);
}

TEST_F(LiveReceptionTest, TerminateEndsTheThreadAndClosesTheFile) {
  LiveShared shared(2);
  Continuous(2);
  std::atomic<bool> ended{false};
  {
    th_work work(link, shared, counters, Setup(2));
    work.Start([&] { ended = true; });
    while (counters.Blocks.load() < 20) std::this_thread::yield();
    work.Terminate();
    work.Thread().join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(work.StopCode(), 0u);
  }
  EXPECT_TRUE(shared.Stopped());
  EXPECT_EQ(LogCount("\nпрочитано "), 1);
  EXPECT_EQ(LogCount("не поступают"), 0);
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ((fs::file_size(files[0]) - 264) % (8 * 20), 0u);
}

}  // namespace
}  // namespace acquisition::testing
