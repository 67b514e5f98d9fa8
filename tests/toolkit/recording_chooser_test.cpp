/*
 * Scans a data directory into a list of recordings and a station table, sorts that list by name or
 * by time, stores a selection in fixed-size fields, and builds the texts shown for a recording's
 * header. Each test builds recordings byte by byte (a main header, one channel header per channel,
 * then zeroed sample frames) and writes them into a temporary directory. It then calls
 * ScanRecordings, SortRecordings, the selection helpers, ReadCurrentFileHeader or
 * SummariseMarkedFile on them. Scanning also fills setup.Stations and setup.StationCount, so the
 * tests check both the returned list and the record.
 */
#include "toolkit/recording_chooser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "header_bytes.h"
#include "support/temp_dir.h"
#include "toolkit/header_info.h"
#include "toolkit/time_texts.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;
using toolkit_test::Bytes;
using toolkit_test::ChannelHeaderBytes;
using toolkit_test::MainHeaderBytes;

// Ticks per second of a header's start time; kStart is a whole number of seconds multiplied by
// this, so it is an exact tick count.
constexpr int64_t kTps = 256'000'000;
// 2026-03-14 10:20:30 counted from 1980-01-01.
constexpr int64_t kStart = (int64_t{16874} * 86400 + 10 * 3600 + 20 * 60 + 30) * kTps;

// A recording of `channels` channels and `frames` frames built byte by byte, with `extra` bytes of a
// cut frame at the end.
Bytes Recording(uint16_t channels, uint32_t frames, std::string_view station = "ST1", size_t extra = 0,
                uint16_t rate = 100) {
  // Layout is main header, then channel headers, then frames; the 336-byte size of Recording(3, 0)
  // is this header part alone.
  Bytes file = MainHeaderBytes(channels, 60, rate, kStart);
  file.Text(32, station);
  for (uint16_t c = 0; c < channels; ++c) file.Append(ChannelHeaderBytes(c, "ch", 1.0));
  // Frames take 4 bytes per channel, so 3 channels and 10 frames give 120 bytes of data; `extra`
  // adds a partial frame that frame counting must drop.
  file.Append(Bytes(size_t{4} * channels * frames + extra));
  return file;
}

// Writes the whole byte image under `name` in the temporary directory, replacing any file already
// there.
void Put(const support::TempDir& dir, const std::string& name, const Bytes& bytes) {
  toolkit_test::WriteFile(dir.File(name), bytes.data());
}

// Keeps list order, so comparisons against a vector also check sorting and capping.
std::vector<std::string> Names(const std::vector<ChooserFile>& files) {
  std::vector<std::string> out;
  for (const ChooserFile& f : files) out.push_back(f.name);
  return out;
}

// Value-initialised so every field is zero; ChooserFilter 0 is the mode that lists only files
// whose header passes the check.
SetupRecord FreshSetup() {
  SetupRecord setup{};
  return setup;
}

TEST(RecordingChooserScan, ListsGoodHeadersOnlyUnlessAllFilesAreAsked) {
  support::TempDir dir;
  Put(dir, "good3", Recording(3, 0));  // 336 bytes: the smallest listed size
  // Kept only for the last check: a three-channel header with no frames is exactly the minimum
  // listed size.
  Bytes small = Recording(3, 0);
  Put(dir, "short335", Bytes(335));  // too small even with "Все"
  Bytes bad = Recording(3, 5);
  bad.U16(22, 5);  // rate 5 Hz fails the check
  Put(dir, "badrate", bad);
  Put(dir, "text.txt", Bytes(400));  // no header at all
  Put(dir, ".qtmpZq0PDx", Recording(3, 0));  // a replacement killed midway: no recording
  fs::create_directory(dir.File("subdir"));
  fs::create_symlink("good3", dir.File("linked"));  // a link is not followed, even to a recording

  SetupRecord setup = FreshSetup();
  // Only good3 passes under filter 0; "linked" points at it but is still left out.
  EXPECT_EQ(Names(ScanRecordings(dir.path(), setup)), (std::vector<std::string>{"good3"}));
  // Filter 1 adds files that are at least the minimum size but have bad or missing headers, in
  // name order. The short file, the ".qtmp" name, the directory and the link stay out.
  setup.ChooserFilter = 1;
  EXPECT_EQ(Names(ScanRecordings(dir.path(), setup)),
            (std::vector<std::string>{"badrate", "good3", "text.txt"}));
  EXPECT_EQ(small.data().size(), kChooserMinFileSize);
}

TEST(RecordingChooserScan, StationTableHoldsDistinctStationsOfGoodHeaders) {
  support::TempDir dir;
  Put(dir, "a", Recording(3, 1, "ALPHA"));
  Put(dir, "b", Recording(3, 1, "BETA"));
  Put(dir, "c", Recording(3, 1, "ALPHA"));
  // A station field of all 16 bytes without a NUL is compared and stored within its bounds.
  Put(dir, "d", Recording(3, 1, "SIXTEEN_CHARS_XY"));
  Put(dir, "e", Recording(3, 1, "SIXTEEN_CHARS_XY"));
  Bytes bad = Recording(3, 1, "GAMMA");
  // A channel count of zero at offset 0 makes this header bad, so GAMMA must not reach the station
  // table.
  bad.U16(0, 0);
  Put(dir, "f", bad);

  SetupRecord setup = FreshSetup();
  std::memset(setup.Stations, 'z', sizeof setup.Stations);  // leftovers of an earlier scan
  // A stale count as well: the scan must reset both the count and the unused slots.
  setup.StationCount = 9;
  ScanRecordings(dir.path(), setup);
  // ALPHA and SIXTEEN_CHARS_XY each appear twice but are stored once, in the order their files are
  // met by name.
  ASSERT_EQ(setup.StationCount, 3);
  EXPECT_EQ(FieldText(setup.Stations[0]), "ALPHA");
  EXPECT_EQ(FieldText(setup.Stations[1]), "BETA");
  EXPECT_EQ(FieldText(setup.Stations[2]), "SIXTEEN_CHARS_XY");
  // The slot after the last station reads empty, not as the 'z' fill left by the earlier scan.
  EXPECT_EQ(FieldText(setup.Stations[3]), "");
}

TEST(RecordingChooserScan, SixteenStationsAtMost) {
  support::TempDir dir;
  // Twenty good files with twenty distinct stations, named f100 to f119 so that name order matches
  // i.
  for (int i = 0; i < 20; ++i)
    Put(dir, "f" + std::to_string(100 + i), Recording(3, 0, "S" + std::to_string(i)));
  SetupRecord setup = FreshSetup();
  // The file list is not limited by the station cap; all 20 files are returned.
  EXPECT_EQ(ScanRecordings(dir.path(), setup).size(), 20u);
  // Only the stations of f100 to f115 (S0 to S15) are kept, so slot 15 holds S15.
  EXPECT_EQ(setup.StationCount, 16);
  EXPECT_EQ(FieldText(setup.Stations[15]), "S15");
}

// The cap keeps the first kChooserMaxFiles names in name order, r1000 to r1799, whatever order the
// directory yields.
TEST(RecordingChooserScan, NineHundredFilesListTheFirstEightHundredByName) {
  support::TempDir dir;
  const Bytes file = Recording(3, 0);
  for (int i = 0; i < 900; ++i) Put(dir, "r" + std::to_string(1000 + i), file);
  SetupRecord setup = FreshSetup();
  const std::vector<ChooserFile> files = ScanRecordings(dir.path(), setup);
  ASSERT_EQ(files.size(), kChooserMaxFiles);
  EXPECT_EQ(files.front().name, "r1000");
  EXPECT_EQ(files.back().name, "r1799");
}

// A directory that cannot be read gives an empty list and still resets the station count to 0.
TEST(RecordingChooserScan, MissingDirectoryListsNothing) {
  SetupRecord setup = FreshSetup();
  setup.StationCount = 4;
  EXPECT_TRUE(ScanRecordings("/nonexistent/dir/of/recordings", setup).empty());
  EXPECT_EQ(setup.StationCount, 0);
}

TEST(RecordingChooserSort, ByNameBytewiseAndByTimeNewestFirstWithTiesInScanOrder) {
  support::TempDir dir;
  const Bytes file = Recording(3, 0);
  const auto base = fs::file_time_type::clock::now();
  const std::vector<std::pair<std::string, int>> ages = {
      {"b", 30}, {"a", 10}, {"C", 30}, {"d", 20}, {"e", 10}};
  for (const auto& [name, age] : ages) {
    Put(dir, name, file);
    // Each modification time is base minus its age, so a smaller age means a newer file.
    fs::last_write_time(dir.File(name), base - std::chrono::seconds(age));
  }
  SetupRecord setup = FreshSetup();
  std::vector<ChooserFile> files = ScanRecordings(dir.path(), setup);
  // Mode 1 sorts by name bytewise: uppercase 'C' sorts before every lowercase name.
  SortRecordings(files, 1);
  EXPECT_EQ(Names(files), (std::vector<std::string>{"C", "a", "b", "d", "e"}));
  SortRecordings(files, 0);
  // Mode 0 puts the newest first: a and e (10 s), then d (20 s), then C and b (30 s). Each tie
  // keeps the C, a, b, d, e order that both the scan and the name sort give.
  EXPECT_EQ(Names(files), (std::vector<std::string>{"a", "e", "d", "C", "b"}));
  SortRecordings(files, 1);
  EXPECT_EQ(Names(files), (std::vector<std::string>{"C", "a", "b", "d", "e"}));
}

// A new selection replaces the old one and keeps up to 8 names. A name too long for its field is
// skipped rather than cut.
TEST(RecordingChooserSelection, StoresAtMostEightFittingNamesWithTheirCount) {
  SetupRecord setup = FreshSetup();
  StoreSelectedFiles(setup, {"one", "two", "three"});
  EXPECT_EQ(setup.ChosenCount, 3);
  EXPECT_TRUE(IsSelectedFile(setup, "two"));
  EXPECT_FALSE(IsSelectedFile(setup, "four"));
  EXPECT_FALSE(IsSelectedFile(setup, ""));

  const std::string longest(63, 'n');
  const std::string tooLong(64, 'm');
  // 63 bytes is the longest name the field accepts.
  EXPECT_TRUE(FitsFileNameField(longest));
  EXPECT_FALSE(FitsFileNameField(tooLong));
  std::vector<std::string> many = {tooLong, longest};
  for (int i = 0; i < 10; ++i) many.push_back("f" + std::to_string(i));
  // tooLong is skipped, longest takes slot 0, and f0 to f6 fill slots 1 to 7; f7 to f9 are
  // dropped, so the count is 8.
  StoreSelectedFiles(setup, many);
  EXPECT_EQ(setup.ChosenCount, 8);
  EXPECT_EQ(FieldText(setup.SelectedFiles[0]), longest);
  EXPECT_EQ(FieldText(setup.SelectedFiles[7]), "f6");
  EXPECT_FALSE(IsSelectedFile(setup, "one"));
  // The cut form of tooLong is absent, which shows the name was skipped rather than truncated to
  // fit.
  EXPECT_FALSE(IsSelectedFile(setup, tooLong.substr(0, 63)));
  EXPECT_TRUE(FitsDataDirField(std::string(255, 'd')));
  EXPECT_FALSE(FitsDataDirField(std::string(256, 'd')));
  // The limit is in bytes, so a UTF-8 Cyrillic name of 32 letters already exceeds it.
  EXPECT_EQ(FileNameTooLongText("имя"),
            "Имя файла длиннее 63 байт (буква кириллицы занимает два байта), выберите другой файл: имя");
}

TEST(RecordingChooserTexts, CountLineAndPaths) {
  EXPECT_EQ(ChooserCountText("/data/rec", 12, 2), "/data/rec:   найдено файлов  -  12;    станций 2;");
  // A separator is added only when the directory lacks one, an absolute name is returned
  // unchanged, and an empty directory gives the bare name.
  EXPECT_EQ(JoinPath("/data", "f.1"), "/data/f.1");
  EXPECT_EQ(JoinPath("/data/", "f.1"), "/data/f.1");
  EXPECT_EQ(JoinPath("/data", "/abs/f.1"), "/abs/f.1");
  EXPECT_EQ(JoinPath("", "f.1"), "f.1");
}

// Results are -1 when the file is missing (readFailed false) or too short to read (readFailed
// true). A bad header gives 1 with explanatory lines and leaves FileSamples alone. A good one
// gives 0 and fills setup.Header and setup.FileSamples.
TEST(ReadCurrentFileHeader, ResultsForMissingShortBadAndGoodFiles) {
  support::TempDir dir{support::TempDir::Place::WorkingFolder};
  SetupRecord setup = FreshSetup();
  // The file is found from setup.DataDir and setup.FileName, so DataDir is set once and FileName
  // before each call.
  SetFieldText(setup.DataDir, dir.path());

  SetFieldText(setup.FileName, "missing");
  FileHeaderResult r = ReadCurrentFileHeader(setup);
  EXPECT_EQ(r.result, -1);
  EXPECT_FALSE(r.readFailed);
  EXPECT_TRUE(r.lines.empty());

  Put(dir, "short", Bytes(100));
  SetFieldText(setup.FileName, "short");
  r = ReadCurrentFileHeader(setup);
  EXPECT_EQ(r.result, -1);
  EXPECT_TRUE(r.readFailed);

  Bytes bad = Recording(3, 10);
  // 65 channels is outside the accepted range, reported as another format.
  bad.U16(0, 65);
  Put(dir, "bad", bad);
  SetFieldText(setup.FileName, "bad");
  // Sentinel value: a bad header must leave the sample count as it was.
  setup.FileSamples = 77;
  r = ReadCurrentFileHeader(setup);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"bad", "каналов 65 (другой формат)"}));
  EXPECT_EQ(setup.FileSamples, 77u);

  // 10 whole frames of 3 channels and 7 bytes of a cut frame.
  Put(dir, "good", Recording(3, 10, "KAM", 7));
  SetFieldText(setup.FileName, "good");
  r = ReadCurrentFileHeader(setup);
  ASSERT_EQ(r.result, 0);
  // (120 + 7) bytes divided by 12 bytes per frame gives 10 whole frames; the 7 trailing bytes are
  // not counted.
  EXPECT_EQ(setup.FileSamples, 10u);
  EXPECT_EQ(setup.Header.Channels, 3);
  EXPECT_EQ(setup.Header.StartTicks, kStart);
  EXPECT_EQ(setup.Header.Year, 2026);  // completed by the check
  // Five lines: the file name followed by the four lines HeaderInfoLines gives for the current
  // format.
  ASSERT_EQ(r.lines.size(), 5u);
  EXPECT_EQ(r.lines[0], "good");
  EXPECT_EQ(r.lines[1], DateTimeText(kStart, 0.0));
  EXPECT_EQ(r.lines[3], "станция KAM;  частота  100 Гц");
}

TEST(ReadCurrentFileHeader, FileShorterThanItsChannelHeadersIsBad) {
  // A good header of 64 channels in a 336-byte file: its samples cannot be counted.
  support::TempDir dir{support::TempDir::Place::WorkingFolder};
  Bytes file = Recording(3, 0);
  // The channel count now claims 64 channel headers, far more than the 336 bytes hold.
  file.U16(0, 64);
  Put(dir, "cut", file);
  SetupRecord setup = FreshSetup();
  SetFieldText(setup.DataDir, dir.path());
  SetFieldText(setup.FileName, "cut");
  setup.FileSamples = 5;
  const FileHeaderResult r = ReadCurrentFileHeader(setup);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(setup.FileSamples, 5u);
  // On a bad header nothing is copied into setup.Header, so the zero from FreshSetup remains.
  EXPECT_EQ(setup.Header.Channels, 0);
}

TEST(MarkedFileSummary, StartAndEndOfTheFirstMarkedFile) {
  support::TempDir dir;
  // 250 frames at 50 Hz span 5 seconds, which is why the "to" time is 5 seconds after the "from"
  // time.
  Put(dir, "rec", Recording(2, 250, "X", 0, 50));  // 250 frames at 50 Hz: 5 s
  const MarkedSummary s = SummariseMarkedFile(dir.File("rec"));
  ASSERT_EQ(s.status, MarkedSummary::Opened);
  EXPECT_EQ(s.from, "от 14.03.2026 10:20:30.00000");
  EXPECT_EQ(s.to, "до 14.03.2026 10:20:35.00000");
  EXPECT_EQ(SummariseMarkedFile(dir.File("none")).status, MarkedSummary::OpenFailed);
  Put(dir, "tiny", Bytes(50));
  // 50 bytes cannot hold a main header, so the read fails before any check.
  EXPECT_EQ(SummariseMarkedFile(dir.File("tiny")).status, MarkedSummary::ReadFailed);
  Bytes bad = Recording(2, 1);
  // A rate of 20000 at offset 22 fails the header check although the file opens and reads.
  bad.U16(22, 20000);
  Put(dir, "bad", bad);
  EXPECT_EQ(SummariseMarkedFile(dir.File("bad")).status, MarkedSummary::BadHeader);
}

TEST(HeaderInfoLines, CurrentFormatListsFourLinesOlderFormatAddsGpsState) {
  Bytes b = MainHeaderBytes(4, 60, 200, kStart);
  b.Text(32, "\xCA\xE0\xEC");  // "Кам" in Windows-1251
  b.F64(72, 53.25).F64(80, 158.5).U16(14, 3).U16(16, 1).F64(64, 0.125);
  MAIN_HEADER h;
  // The raw bytes are copied into MAIN_HEADER, so the line builder sees exactly the layout a file
  // gives.
  std::memcpy(&h, b.data().data(), sizeof h);
  const std::vector<std::string> current = HeaderInfoLines(h);
  EXPECT_EQ(current,
            (std::vector<std::string>{DateTimeText(kStart, 0.0), "53.25000 с.ш.;   158.50000 в.д. ",
                                      "станция Кам;  частота  200 Гц", "каналов -  4;  разрядов  - 24"}));
  // Format 1 adds lines for the GPS state at the start and at the end plus a synchronisation line
  // built from the value at offset 64.
  h.Format = 1;
  const std::vector<std::string> older = HeaderInfoLines(h);
  ASSERT_EQ(older.size(), 7u);
  EXPECT_EQ(older[4], "начало: GPS valid");
  EXPECT_EQ(older[5], "конец: valid отсутствует 3 мин.");
  EXPECT_EQ(older[6], "синхронизация c dt = 0.1250 cek");
  // Without synchronisation the sync line is dropped, leaving six lines. A non-zero lost time
  // prints as minutes missing, and zero prints as valid.
  h.Synced = 0;
  h.GpsLostStart = 12;
  h.GpsLostEnd = 0;
  const std::vector<std::string> unsynced = HeaderInfoLines(h);
  ASSERT_EQ(unsynced.size(), 6u);
  EXPECT_EQ(unsynced[4], "начало: valid отсутствует 12 мин.");
  EXPECT_EQ(unsynced[5], "конец:  GPS valid");
}

}  // namespace
}  // namespace toolkit
