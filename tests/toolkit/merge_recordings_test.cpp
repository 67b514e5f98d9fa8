/*
 * Tests merging two recordings into one. Pair writes two sample recordings into a fresh directory
 * and reads each with ReadSide, B against A's rate. It then judges the pair with CheckPair and
 * builds a MergeJob from what was read. The tests run MergeRecordings and check the output size,
 * the messages, a Python reference's verdict and the side file "2.txt". They also check the
 * refusals and what is left after a full file, a name taken before the final rename, an input cut
 * after reading, or a killed writer. DefaultMergeName is tested separately.
 */
#include "toolkit/merge_recordings.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "killed_writer.h"
#include "platform/output_file.h"
#include "python_reference.h"
#include "support/file_size_limit.h"
#include "support/planted_fifo.h"
#include "support/temp_dir.h"
#include "toolkit/recording_chooser.h"
#include "toolkit/sample_recording.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;

// Ticks per second of start times; at 100 Hz one sample lasts kTps / 100 = 2'560'000 ticks.
constexpr int64_t kTps = 256'000'000;
// 2026-03-14 10:20:30 counted from 1980-01-01.
constexpr int64_t kStart = (int64_t{16874} * 86400 + 10 * 3600 + 20 * 60 + 30) * kTps;

// Members are built in declaration order, so dir exists before the constructor body writes into
// it.
struct Pair {
  support::TempDir dir;
  std::unique_ptr<SetupRecord> a = std::make_unique<SetupRecord>(), b = std::make_unique<SetupRecord>();
  SideReading readA, readB;
  // CheckPair's verdict, left at 0 when either file could not be read.
  int usable = 0;

  Pair(const SampleRecordingPlan& planA, const SampleRecordingPlan& planB) {
    EXPECT_TRUE(WriteSampleRecording(dir.File("a.rec"), planA));
    EXPECT_TRUE(WriteSampleRecording(dir.File("b.rec"), planB));
    readA = ReadSide(dir.File("a.rec"), "a.rec", *a, 0);
    // A's rate is passed so that B's reading is taken against it; A itself is read with 0.
    readB = ReadSide(dir.File("b.rec"), "b.rec", *b, a->Header.Rate);
    // CheckPair appends its verdict (gap or error) to readB.lines, which is why the tests look at
    // B's last line.
    usable = readA.usable && readB.usable ? CheckPair(*a, readA.samples, *b, readB.samples, readB.lines) : 0;
  }
  MergeJob Job(bool byStart) const {
    MergeJob job;
    job.pathA = dir.File("a.rec");
    job.pathB = dir.File("b.rec");
    job.outPath = dir.File("out.rec");
    job.header = MergedHeader(a->Header, b->Header);
    // Every channel of each file is taken, using Header.Channels entries of FileChannels.
    job.channelsA.assign(a->FileChannels, a->FileChannels + a->Header.Channels);
    job.channelsB.assign(b->FileChannels, b->FileChannels + b->Header.Channels);
    job.samplesA = readA.samples;
    job.samplesB = readB.samples;
    // The job uses the sample counts read at construction, not the files' current sizes, which the
    // cut-file case relies on.
    job.span = PairSpan(a->Header, readA.samples, b->Header, readB.samples);
    job.byStart = byStart;
    return job;
  }
};

// Hidden temporaries of writers in `dir`.
size_t Temporaries(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    n += platform::IsOutputTemporaryName(e.path().filename().string()) ? 1 : 0;
  return n;
}

// Runs the reference script through runpy with sys.argv set to the two inputs, the output and the
// mode. The script is found under SUITE_SOURCE_DIR, or under "." when that is unset. Returns its
// first output line, or "no reference" when it printed nothing.
std::string Reference(const Pair& p, bool byStart) {
  const char* src = std::getenv("SUITE_SOURCE_DIR");
  const std::string script = std::string(src != nullptr ? src : ".") + "/tests/toolkit/merge_reference.py";
  const auto lines = toolkit_test::RunPython(
      "merge_reference", "import runpy, sys\nsys.argv = ['x', '" + p.dir.File("a.rec") + "', '" +
                             p.dir.File("b.rec") + "', '" + p.dir.File("out.rec") + "', '" +
                             (byStart ? "start" : "time") + "']\nrunpy.run_path('" + script +
                             "', run_name='__main__')\n");
  return lines.empty() ? "no reference" : lines[0];
}

SampleRecordingPlan Plan(uint16_t channels, uint32_t frames, int64_t startTicks, uint16_t rate = 100) {
  SampleRecordingPlan plan;
  plan.channels = channels;
  plan.frames = frames;
  plan.startTicks = startTicks;
  plan.rate = rate;
  return plan;
}

TEST(MergeRecordingsTest, OutputMatchesTheNumpyReferenceByteForByte) {
  struct Case {
    const char* what;
    int64_t startB;
    uint32_t framesB;
    bool byStart;
    uint64_t frames;  // of the output
  };
  const std::vector<Case> cases = {
      {"B 10 s after A ends", kStart + 30 * kTps, 1500, false, 4500},
      {"overlap", kStart + 5 * kTps, 1500, false, 2000},
      {"B before A, off the grid", kStart - 40 * kTps - kTps / 300, 1000, false, 6001},
      {"B one tick before a sample", kStart + 30 * kTps - 1, 1500, false, 4500},
      {"by start, B first and longer", kStart - 5 * kTps, 40000, true, 2000},
      {"by time, B first and longer", kStart - 5 * kTps, 40000, false, 40000},
  };
  // A is always 3 channels of 2000 frames at 100 Hz (samples 0 to 2000). For the first case, B
  // runs from sample 3000 to 4500, so the output has 4500 frames. In the by-time case, B covers
  // -500 to 39500 and contains A, giving 40000 frames.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p(Plan(3, 2000, kStart), Plan(2, c.framesB, c.startB));
    ASSERT_EQ(p.usable, 1);
    const MergeOutcome out = MergeRecordings(p.Job(c.byStart));
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(out.message, "создан  файл  < out.rec > ");
    // Five channels of 4-byte samples follow the headers; for example, 4500 frames give 90000
    // bytes of data.
    EXPECT_EQ(fs::file_size(p.dir.File("out.rec")), HeadersSize(5) + c.frames * 5 * 4);
    EXPECT_EQ(Reference(p, c.byStart), "same");
    EXPECT_TRUE(fs::exists(p.dir.File("2.txt")));
  }
  // A link planted at "2.txt" is not written through; the merge says so.
  Pair p(Plan(3, 2000, kStart), Plan(2, 1500, kStart));
  fs::create_symlink("elsewhere", p.dir.File("2.txt"));
  const MergeOutcome out = MergeRecordings(p.Job(false));
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.message,
            "создан  файл  < out.rec > \n" + platform::OutputErrorText(p.dir.File("2.txt"), ELOOP));
  EXPECT_FALSE(fs::exists(p.dir.File("elsewhere")));

  // A start before 1980 rounds down as well: one second before is sample -100, not -99.
  EXPECT_EQ(StartSample(-kTps, 100), -100);
  // The merged file takes the header of the earlier start, A's when both start together, of 24 bits.
  p.b->Header.Latitude = 1.0;
  // A's bits are lowered to 16, yet the merged header still says 24; B's latitude is changed while
  // both start together, yet A's latitude is kept.
  p.a->Header.Bits = 16;
  EXPECT_EQ(MergedHeader(p.a->Header, p.b->Header).Latitude, p.a->Header.Latitude);
  EXPECT_EQ(MergedHeader(p.a->Header, p.b->Header).Bits, 24);
}

TEST(MergeRecordingsTest, ReadSideListsTheFileAndRefusesWhatCannotBeMerged) {
  {
    // A ends at 20 s and B starts at 30 s, so the gap is 10 s, which is 1000 samples at 100 Hz.
    Pair p(Plan(3, 2000, kStart), Plan(2, 1000, kStart + 30 * kTps));
    EXPECT_EQ(p.readA.lines.at(0), "a.rec");
    EXPECT_EQ(p.readA.lines.at(2), "из DEMO; каналов  3 ");
    EXPECT_EQ(p.readA.lines.at(3), "разрядов 24;   частота 100 Гц ");
    EXPECT_EQ(p.readA.lines.at(4), "длина записи  : 20.00000 сеk");
    EXPECT_EQ(p.readB.lines.back(), "разрыв: 10.000 сек /1000 т");
  }
  {
    Pair p(Plan(3, 2000, kStart), Plan(2, 1000, kStart + 20 * kTps));  // B begins where A ends
    EXPECT_EQ(p.usable, 1);
    EXPECT_EQ(p.readB.lines.back(), "разрыв: 0.000 сек /0 т");
  }
  {
    Pair p(Plan(3, 2000, kStart), Plan(2, 1000, kStart, 200));
    EXPECT_EQ(p.usable, 0);
    EXPECT_EQ(p.readB.lines.back(), "error:    не совпадает частота");
  }
  {
    // 40 + 30 = 70 channels exceed 64; the merge is still tried on the refused pair to show that
    // it creates no output.
    Pair p(Plan(40, 100, kStart), Plan(30, 100, kStart));
    EXPECT_EQ(p.usable, 0);
    EXPECT_EQ(p.readB.lines.back(), "error:    каналов 40 + 30, больше 64");
    const MergeOutcome out = MergeRecordings(p.Job(false));
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(fs::exists(p.dir.File("out.rec")));
  }
  {
    Pair p(Plan(3, 2000, kStart), Plan(2, 1000, kStart + 200000 * kTps));
    EXPECT_EQ(p.usable, 0);
    EXPECT_EQ(p.readB.lines.back(), "   ...  разрыв слишом большой");
  }
  // The limits themselves: 64 channels together are merged; a gap of the largest size is refused, one
  // sample less is not (A ends 20 s after its start).
  {
    Pair p(Plan(40, 100, kStart), Plan(24, 100, kStart));
    EXPECT_EQ(p.usable, 1);
    const MergeOutcome out = MergeRecordings(p.Job(false));
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(fs::file_size(p.dir.File("out.rec")), HeadersSize(64) + 100 * 64 * 4);
  }
  for (const int64_t gap : {kMaxMergeGap, kMaxMergeGap - 1}) {
    // The gap is counted in samples and converted at kTps / 100 ticks each, with B starting after
    // A's end at 20 s.
    Pair p(Plan(3, 2000, kStart), Plan(2, 1000, kStart + 20 * kTps + gap * (kTps / 100)));
    EXPECT_EQ(p.usable, gap < kMaxMergeGap ? 1 : 0) << gap;
    EXPECT_EQ(p.readB.lines.back() == "   ...  разрыв слишом большой", gap == kMaxMergeGap) << gap;
  }
  // Counts past 32 bits: A holds five days at 10 kHz (4.32e9 samples a channel), B starts 100 samples
  // after A ends. The gap and the span are the true ones, not those of a count cut to 32 bits.
  {
    // 5 days × 86400 s × 10000 Hz = 4'320'000'000, which is above 2^32 - 1 = 4'294'967'295.
    constexpr uint64_t kLong = 4'320'000'000;
    // Records are filled in directly without files, setting only the fields that CheckPair and
    // PairSpan read here.
    auto a = std::make_unique<SetupRecord>(), b = std::make_unique<SetupRecord>();
    for (SetupRecord* r : {a.get(), b.get()}) {
      r->Header.Channels = 8;
      r->Header.Rate = 10000;
    }
    a->Header.StartTicks = kStart;
    // B starts 100 samples of 25600 ticks each after A's last sample, giving a gap of 0.010 s and
    // a span of kLong + 100 + 5 samples.
    b->Header.StartTicks = kStart + static_cast<int64_t>(kLong + 100) * (kTps / 10000);
    std::vector<std::string> lines;
    EXPECT_EQ(CheckPair(*a, kLong, *b, 5, lines), 1);
    EXPECT_EQ(lines.back(), "разрыв: 0.010 сек /100 т");
    const MergeSpan s = PairSpan(a->Header, kLong, b->Header, 5);
    EXPECT_EQ(s.endA - s.startA, static_cast<int64_t>(kLong));
    EXPECT_EQ(s.end - s.begin, static_cast<int64_t>(kLong) + 105);
  }
}

TEST(MergeRecordingsTest, FileShorterThanItsHeadersIsRefused) {
  support::TempDir dir;
  ASSERT_TRUE(WriteSampleRecording(dir.File("cut.rec"), Plan(8, 10, kStart)));
  // Five bytes short of the headers for 8 channels, so ReadSide fails before reading any sample.
  fs::resize_file(dir.File("cut.rec"), HeadersSize(8) - 5);
  auto rec = std::make_unique<SetupRecord>();
  const SideReading r = ReadSide(dir.File("cut.rec"), "cut.rec", *rec, 0);
  EXPECT_EQ(r.usable, 0);
  EXPECT_EQ(r.lines, std::vector<std::string>{"Error read file  cut.rec"});
  // A FIFO or a link at the name is not read (nor waited on): the file does not open.
  SideReading fifo;
  EXPECT_TRUE(support::FifoLeftUnread(dir.File("fifo.rec"),
                                      [&] { fifo = ReadSide(dir.File("fifo.rec"), "fifo.rec", *rec, 0); }));
  EXPECT_EQ(fifo.lines, std::vector<std::string>{"Error open file fifo.rec"});
  fs::create_symlink("cut.rec", dir.File("link.rec"));
  EXPECT_EQ(ReadSide(dir.File("link.rec"), "link.rec", *rec, 0).lines,
            std::vector<std::string>{"Error open file link.rec"});
}

TEST(MergeRecordingsTest, FailedReadOrWriteRemovesThePartialOutput) {
  {
    Pair p(Plan(3, 20000, kStart), Plan(2, 20000, kStart));
    // The output needs more than 400000 bytes of samples (20000 frames × 5 channels × 4 bytes)
    // against a limit of 100000, so writing fails with EFBIG.
    support::FileSizeLimit full(100000);
    const MergeOutcome out = MergeRecordings(p.Job(false));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message,
              "Ошибка записи: файл " + p.dir.File("out.rec") + " не создан (" + std::strerror(EFBIG) + ")");
    EXPECT_FALSE(fs::exists(p.dir.File("out.rec")));
  }
  {
    // The name taken by another writer just before the move: refused with that reason, nothing replaced.
    Pair p(Plan(3, 2000, kStart), Plan(2, 2000, kStart));
    platform::detail::FileSystemCalls takenFirst = platform::detail::Calls();
    // Creates the target just before the rename, so the RENAME_NOREPLACE rename finds the name
    // taken and fails.
    takenFirst.renameNoReplace = [](const char* from, const char* to) {
      std::ofstream(to) << "taken";
      return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    };
    const platform::detail::FileSystemCalls saved = platform::detail::SetFileSystemCalls(takenFirst);
    const MergeOutcome out = MergeRecordings(p.Job(false));
    // The real calls are restored right after the merge so that the later cases in this test use
    // them.
    platform::detail::SetFileSystemCalls(saved);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message,
              "Ошибка записи: файл " + p.dir.File("out.rec") + " не создан — такое имя уже занято");
    // Five bytes is the planted "taken", so it was not replaced, and the writer's temporary is
    // gone.
    EXPECT_EQ(fs::file_size(p.dir.File("out.rec")), 5u);
    EXPECT_EQ(Temporaries(p.dir.path()), 0u);
  }
  {
    Pair p(Plan(3, 20000, kStart), Plan(2, 20000, kStart));
    EXPECT_FALSE(fs::exists(p.dir.File("out.rec")));
    // Each frame of B is 2 channels × 4 bytes, so 15000 of the 20000 frames the job expects
    // remain.
    fs::resize_file(p.dir.File("b.rec"), HeadersSize(2) + 8 * 15000);  // cut after it was read
    const MergeOutcome out = MergeRecordings(p.Job(false));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, "Ошибка чтения файла " + p.dir.File("b.rec") + ": файл " + p.dir.File("out.rec") +
                               " не создан");
    EXPECT_FALSE(fs::exists(p.dir.File("out.rec")));
    // No channel of B, or B gone: refused before any file is made, B named.
    MergeJob none = p.Job(false);
    none.channelsB.clear();
    EXPECT_EQ(MergeRecordings(none).message, "Каналов 3 + 0: в файле может быть от 1 до 64; файл не создан");
    fs::remove(p.dir.File("b.rec"));
    const MergeOutcome gone = MergeRecordings(p.Job(false));
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.message, "Can't open file " + p.dir.File("b.rec"));
    EXPECT_FALSE(fs::exists(p.dir.File("out.rec")));
  }
  {
    // Killed at a chosen byte: the chooser lists no short recording and no name is taken; the next
    // merge in the folder takes the name and removes what the killed one left.
    Pair p(Plan(3, 20000, kStart), Plan(2, 20000, kStart));
    // The merge is killed once its output reaches byte 100000, leaving one temporary and no
    // out.rec.
    ASSERT_TRUE(toolkit_test::KilledAtByte(100000, [&] { MergeRecordings(p.Job(false)); }));
    auto setup = std::make_unique<SetupRecord>();
    std::vector<std::string> listed;
    for (const ChooserFile& f : ScanRecordings(p.dir.path(), *setup)) listed.push_back(f.name);
    EXPECT_EQ(listed, (std::vector<std::string>{"a.rec", "b.rec"}));
    EXPECT_FALSE(fs::exists(p.dir.File("out.rec")));
    EXPECT_EQ(Temporaries(p.dir.path()), 1u);
    // The second merge in the same folder both takes the name and removes the killed merge's
    // temporary.
    const MergeOutcome again = MergeRecordings(p.Job(false));
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(fs::file_size(p.dir.File("out.rec")), HeadersSize(5) + 20000 * 5 * 4);
    EXPECT_EQ(Temporaries(p.dir.path()), 0u);
  }
}

TEST(MergeRecordingsTest, DefaultNameRaisesTheFirstCharacterWhileTakenBelow9) {
  support::TempDir dir;
  // The taken names: 11 and 21, 8x and 9x, and a1.rec.
  for (const char* n : {"11.rec", "21.rec", "8x", "9x", "a1.rec"}) std::ofstream(dir.File(n)) << "x";
  // "11.rec" and "21.rec" are taken, so the first character goes 1, 2, 3 to give "31.rec". "9x"
  // cannot be raised further and is returned as it is. "a1.rec" does not start below 9, so it is
  // returned unchanged even though taken.
  EXPECT_EQ(DefaultMergeName(dir.path(), "11.rec"), "31.rec");
  EXPECT_EQ(DefaultMergeName(dir.path(), "a1.rec"), "a1.rec");
  EXPECT_EQ(DefaultMergeName(dir.path(), "8x"), "9x");
  EXPECT_EQ(DefaultMergeName(dir.path(), "9x"), "9x");
  EXPECT_EQ(DefaultMergeName(dir.path(), "51.rec"), "51.rec");
  // A dangling link takes its name too, and the merge never creates a file through one.
  fs::create_symlink(dir.File("elsewhere"), dir.File("51.rec"));
  EXPECT_EQ(DefaultMergeName(dir.path(), "51.rec"), "61.rec");
  Pair p(Plan(1, 100, kStart), Plan(1, 100, kStart));
  // A dangling link at the output name makes the merge fail naming that path, and nothing is
  // created at the link's target.
  fs::create_symlink(dir.File("elsewhere"), p.dir.File("out.rec"));
  const MergeOutcome out = MergeRecordings(p.Job(false));
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.message.find(p.dir.File("out.rec")), std::string::npos) << out.message;
  EXPECT_FALSE(fs::exists(dir.File("elsewhere")));
}

}  // namespace
}  // namespace toolkit
