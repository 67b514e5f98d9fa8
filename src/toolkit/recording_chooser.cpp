/*
 * Lists, orders and inspects the recording files a chooser offers, keeping the setup record's
 * station table, selected-file slots and current-file header in step with what it reads.
 * ScanRecordings walks one directory, drops links, output temporaries and small files, sorts by
 * name, then reads each main header through ReadHead and CheckMainHeader, gathering station names
 * as it goes. SortRecordings reorders that list afterwards. SummariseMarkedFile and
 * ReadCurrentFileHeader read a single file's head the same way and turn it into display text; only
 * the latter writes the header and sample count back into the setup.
 */
#include "toolkit/recording_chooser.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/output_file.h"
#include "toolkit/format_text.h"
#include "toolkit/header_info.h"
#include "toolkit/time_texts.h"

namespace toolkit {

namespace fs = std::filesystem;

namespace {

// Reads the main header at the start of `path`; false when the file cannot be opened or is shorter.
enum class HeadRead { Ok, CannotOpen, Short };
// The header is read before the seek to the end, so measuring the size never moves the read
// position under it; any HeaderIo other than Ok counts as Short.
HeadRead ReadHead(const std::string& path, MAIN_HEADER& header, uint64_t* fileSize) {
  std::FILE* f = platform::OpenForReading(path);
  if (f == nullptr) return HeadRead::CannotOpen;
  const HeaderIo io = ReadMainHeader(f, header);
  if (fileSize != nullptr) {
    *fileSize = 0;
    // A failed seek or an ftell of -1 leaves the size at 0 instead of failing the read.
    if (std::fseek(f, 0, SEEK_END) == 0) {
      const long end = std::ftell(f);
      if (end > 0) *fileSize = static_cast<uint64_t>(end);
    }
  }
  std::fclose(f);
  return io == HeaderIo::Ok ? HeadRead::Ok : HeadRead::Short;
}

void AddStation(SetupRecord& setup, const MAIN_HEADER& header) {
  const std::string station = FieldText(header.Station);
  // The stored count is clamped to the table, so a StationCount larger than kStationSlots cannot
  // index past it; once the table is full, new stations are dropped without notice.
  const int count = std::min<int>(setup.StationCount, kStationSlots);
  for (int i = 0; i < count; ++i) {
    if (FieldText(setup.Stations[i]) == station) return;
  }
  if (count >= kStationSlots) return;
  SetFieldText(setup.Stations[count], station);
  setup.StationCount = static_cast<uint16_t>(count + 1);
}

}  // namespace

// Examples: ("data", "a.bin") and ("data/", "a.bin") both give "data/a.bin"; ("", "a.bin") gives
// "a.bin"; ("data", "/x") gives "/x".
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || (!name.empty() && name.front() == '/')) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string CurrentFilePath(const SetupRecord& setup) {
  return JoinPath(FieldText(setup.DataDir), FieldText(setup.FileName));
}

std::vector<ChooserFile> ScanRecordings(const std::string& dir, SetupRecord& setup) {
  // The table is cleared first, so it holds only stations of the files seen in this scan.
  std::memset(setup.Stations, 0, sizeof setup.Stations);
  setup.StationCount = 0;

  std::vector<ChooserFile> candidates;
  std::error_code ec;
  // An error opening or advancing the iterator ends the loop quietly, keeping the files gathered
  // so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryEc;
    // Only the folder's own files are listed: a link, even to a recording, is not followed.
    if (it->symlink_status(entryEc).type() != fs::file_type::regular || entryEc) continue;
    // A temporary left by a replacement killed midway is no recording, however whole it looks.
    if (platform::IsOutputTemporaryName(it->path().filename().string())) continue;
    const uint64_t size = it->file_size(entryEc);
    if (entryEc || size < kChooserMinFileSize) continue;
    const auto written = it->last_write_time(entryEc);
    ChooserFile file;
    file.name = it->path().filename().string();
    // An unreadable modification time becomes 0, which puts the file last when sorted newest
    // first.
    file.time =
        entryEc ? 0
                : std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
    candidates.push_back(std::move(file));
  }
  // The directory's own order is arbitrary: the scan goes by name so that the listing repeats.
  std::sort(candidates.begin(), candidates.end(),
            [](const ChooserFile& a, const ChooserFile& b) { return a.name < b.name; });

  std::vector<ChooserFile> listed;
  for (ChooserFile& file : candidates) {
    // A file is bad unless its head reads whole and passes the check; filter 1 lists bad files
    // too, but stations still come only from good headers.
    bool bad = true;
    MAIN_HEADER header;
    if (ReadHead(JoinPath(dir, file.name), header, nullptr) == HeadRead::Ok) {
      std::string text;
      bad = CheckMainHeader(header, text) != 0;
      if (!bad) AddStation(setup, header);
    }
    if (setup.ChooserFilter == 1) bad = false;
    // The cap applies after the name sort, so the first kChooserMaxFiles by name are kept; files
    // beyond it are still read for their stations.
    if (!bad && listed.size() < kChooserMaxFiles) listed.push_back(std::move(file));
  }
  return listed;
}

void SortRecordings(std::vector<ChooserFile>& files, uint16_t order) {
  // Any order other than 1 sorts by time; the stable sort keeps the scan's name order among equal
  // times.
  if (order == 1) {
    std::stable_sort(files.begin(), files.end(),
                     [](const ChooserFile& a, const ChooserFile& b) { return a.name < b.name; });
  } else {
    std::stable_sort(files.begin(), files.end(),
                     [](const ChooserFile& a, const ChooserFile& b) { return a.time > b.time; });
  }
}

bool IsSelectedFile(const SetupRecord& setup, const std::string& name) {
  // An empty name never matches, so zeroed slots cannot mark it.
  if (name.empty()) return false;
  for (const auto& slot : setup.SelectedFiles) {
    if (FieldText(slot) == name) return true;
  }
  return false;
}

std::string ChooserCountText(const std::string& dir, size_t files, unsigned stations) {
  return FormatText("%s:   найдено файлов  -  %zu;    станций %u;", dir.c_str(), files, stations);
}

// The strict comparison leaves room for the terminating zero: a field of N bytes holds at most N-1
// bytes of text, the limit the message states.
bool FitsFileNameField(const std::string& name) { return name.size() < sizeof(SetupRecord::FileName); }

std::string FileNameTooLongText(const std::string& name) {
  return FormatText(
      "Имя файла длиннее %zu байт (буква кириллицы занимает два байта), выберите другой файл: %s",
      sizeof(SetupRecord::FileName) - 1, name.c_str());
}

void StoreSelectedFiles(SetupRecord& setup, const std::vector<std::string>& names) {
  std::memset(setup.SelectedFiles, 0, sizeof setup.SelectedFiles);
  int count = 0;
  for (const std::string& name : names) {
    if (count >= kSelectedFileSlots) break;
    // A name too long takes no slot, so the names after it move up and ChosenCount counts only
    // those stored.
    if (!FitsFileNameField(name)) continue;
    SetFieldText(setup.SelectedFiles[count], name);
    ++count;
  }
  setup.ChosenCount = static_cast<uint16_t>(count);
}

MarkedSummary SummariseMarkedFile(const std::string& path) {
  MarkedSummary summary;
  MAIN_HEADER header;
  uint64_t size = 0;
  switch (ReadHead(path, header, &size)) {
    case HeadRead::CannotOpen:
      summary.status = MarkedSummary::OpenFailed;
      return summary;
    case HeadRead::Short:
      summary.status = MarkedSummary::ReadFailed;
      return summary;
    case HeadRead::Ok:
      break;
  }
  std::string text;
  if (CheckMainHeader(header, text) != 0) {
    summary.status = MarkedSummary::BadHeader;
    return summary;
  }
  // A size too short for the headers gives 0 samples here, so the end shows the start time instead
  // of an error.
  const uint64_t samples = SamplesPerChannel(size, header.Channels).value_or(0);
  summary.from = "от " + DateTimeText(header.StartTicks, 0.0);
  // The end is the start plus samples / rate seconds: 1000 samples at 100 a second lie 10 s after
  // the start.
  summary.to = "до " + DateTimeText(header.StartTicks, static_cast<double>(samples) / header.Rate);
  return summary;
}

FileHeaderResult ReadCurrentFileHeader(SetupRecord& setup) {
  FileHeaderResult out;
  const std::string name = FieldText(setup.FileName);
  if (name.empty()) return out;
  const std::string path = CurrentFilePath(setup);
  std::error_code ec;
  // A missing path or one that is not a regular file returns result -1 with no lines.
  if (!fs::is_regular_file(path, ec)) return out;
  MAIN_HEADER header;
  uint64_t size = 0;
  switch (ReadHead(path, header, &size)) {
    case HeadRead::CannotOpen:
      return out;
    case HeadRead::Short:
      out.readFailed = true;
      return out;
    case HeadRead::Ok:
      break;
  }
  // The file name goes first, so a bad-header message always follows it.
  out.lines.push_back(name);
  std::string text;
  if (CheckMainHeader(header, text) != 0) {
    out.lines.push_back(text);
    out.result = 1;
    return out;
  }
  const std::optional<uint64_t> samples = SamplesPerChannel(size, header.Channels);
  if (!samples) {
    out.lines.push_back(FormatText("файл короче своих заголовков (%d каналов)", int{header.Channels}));
    out.result = 1;
    return out;
  }
  // The sample count is clamped to the 32-bit field's maximum instead of wrapping.
  setup.FileSamples =
      static_cast<uint32_t>(std::min<uint64_t>(*samples, std::numeric_limits<uint32_t>::max()));
  // The setup is changed only on this good path; every earlier return leaves it as it was.
  setup.Header = header;
  for (std::string& line : HeaderInfoLines(header)) out.lines.push_back(std::move(line));
  out.result = 0;
  return out;
}

}  // namespace toolkit
