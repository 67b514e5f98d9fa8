/*
 * Encodes a multichannel sample stream as miniSEED through libmseed, one file per channel for each
 * period of period_ seconds. The caller sets the channel count, names, rate and a time mark,
 * opens, then feeds interleaved frames or columns. Append buffers each channel in a libmseed trace
 * of kChunk samples, and Pack writes whole Steim-1 records through WriteRecord as that buffer
 * fills. At a period's end the files are finished, and the next ones open on the next sample.
 * Close commits all finished files together. A failure sets failed_, which fails every later call;
 * Abort also drops every file of the export.
 */
#include "toolkit/miniseed_coder.h"

#include <libmseed.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/output_file.h"
#include "toolkit/civil_date.h"
#include "toolkit/format_text.h"
#include "toolkit/recording_file.h"
#include "toolkit/seed_codes.h"

namespace toolkit {

namespace {

// Samples gathered per channel before whole records are packed of them.
constexpr int64_t kChunk = 1 << 16;

// What the record handler writes to, and whether a write fell short.
struct RecordSink {
  std::FILE* file = nullptr;
  bool failed = false;
  int code = 0;  // the errno of the failed write
};

// Record handler for mst_pack. After the first failed write it ignores later records, so code
// keeps the first failure's errno. errno is cleared before each write so that a failure without
// one reads as EIO.
void WriteRecord(char* record, int length, void* data) {
  auto* sink = static_cast<RecordSink*>(data);
  if (sink->failed) return;
  errno = 0;
  if (length <= 0 || std::fwrite(record, static_cast<size_t>(length), 1, sink->file) != 1) {
    sink->failed = true;
    sink->code = errno != 0 ? errno : EIO;
  }
}

// Zero-fills the 11-byte field and copies at most 10 characters, so the field always ends in a
// terminator and a longer code is cut.
void CopyCode(char (&field)[11], const std::string& code) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, code.data(), std::min(code.size(), sizeof field - 1));
}

}  // namespace

MiniSEEDCoder::MiniSEEDCoder() = default;

MiniSEEDCoder::~MiniSEEDCoder() {
  // Files still open were never finished by Close: nothing of them is kept.
  for (Output& out : outputs_) {
    out.file.reset();
    Release(out);
  }
}

void MiniSEEDCoder::Release(Output& out) {
  if (out.trace != nullptr) mst_free(&out.trace);  // frees the samples with it
  if (out.layout != nullptr) msr_free(&out.layout);
  out.capacity = 0;
}

// Refused while files are open or when n is out of range; a refusal sets failed_, so later calls
// fail too. names_ and outputs_ are sized here, which SetChannelName, Open and Append rely on.
bool MiniSEEDCoder::SetChannelCount(int n) {
  if (failed_) return false;
  if (n < 1 || n > kMaxChannels || open_) {
    failed_ = true;
    Fail(FormatText("miniseed: число каналов %d (допустимо от 1 до %d)", n, kMaxChannels));
    return false;
  }
  channels_ = n;
  names_.resize(static_cast<size_t>(n));
  outputs_.resize(static_cast<size_t>(n));
  return true;
}

void MiniSEEDCoder::SetChannelName(int c, const std::string& code) {
  if (c >= 0 && c < channels_) names_[static_cast<size_t>(c)] = code;
}

std::string MiniSEEDCoder::GetChannelName(int c) const {
  return c >= 0 && c < channels_ ? names_[static_cast<size_t>(c)] : std::string();
}

void MiniSEEDCoder::SetSampleRate(uint32_t rate) {
  rate_ = rate;
  if (!failed_ && rate > kMaxRate) Abort(FormatText("miniseed: частоту %u Гц запись не передаст точно", rate));
}

// offset_ is markTicks x rate minus index x kTicksPerSecond: the mark's distance from the sample
// grid, in the units SampleTime divides by rate x 256. A negative markTicks or a rate of 0 leaves
// it 0. An index of a second or more is then carried into seconds: rate 100 and index 250 give
// seconds + 2 and index 50.
void MiniSEEDCoder::SetTimeMark(int64_t seconds, uint32_t index, int64_t markTicks) {
  offset_ = 0;
  if (rate_ > 0) {
    if (markTicks >= 0) offset_ = markTicks * int64_t{rate_} - int64_t{index} * kTicksPerSecond;
    seconds += index / rate_;
    index %= rate_;
  }
  seconds_ = markSeconds_ = seconds;
  index_ = markIndex_ = index;
  markBuffered_ = buffered_;
}

std::string MiniSEEDCoder::MakeFileName(int c) const {
  const CivilDateTime t = CivilFromSeconds(seconds_, kDayUnixEpoch);
  const std::string name = FormatText("%d-%u-%u-%u-%u-%u-%d.mseed", t.Date.Year, t.Date.Month, t.Date.Day,
                                      t.Time.Hour, t.Time.Minute, t.Time.Second, c);
  return outputDir_.empty() ? name : outputDir_ + "/" + name;
}

// Sets failed_ for good and reports what failed, adding that written files were removed when any
// had been begun or finished. It drops every writer with its buffers and returns false, so callers
// can return it directly.
bool MiniSEEDCoder::Abort(const std::string& what) {
  failed_ = true;
  const bool begun =
      std::any_of(outputs_.begin(), outputs_.end(), [](const Output& o) { return o.file != nullptr; });
  Fail(what + (finished_.empty() && !begun ? std::string() : "; записанные файлы удалены"));
  // Every file of the export is still a hidden temporary: each goes with its writer.
  for (Output& out : outputs_) {
    out.file.reset();
    Release(out);
  }
  finished_.clear();
  made_.clear();
  open_ = pending_ = false;
  return false;
}

// Rounds num / den to the nearest microsecond as floor((2 num + den) / (2 den)). With rate 100,
// fileIndex_ 0, offset 0 and j 1: num = 256e6 and den = 25600, giving fileStartUs_ + 10000.
int64_t MiniSEEDCoder::SampleTime(int64_t j) const {
  // (index + j) periods plus the offset from the grid: ((index + j) x 256e6 + offset) / (rate x 256) us,
  // to the nearest microsecond.
  const int64_t den = int64_t{rate_} * 256;
  const int64_t num = (int64_t{fileIndex_} + j) * kTicksPerSecond + offset_;
  return fileStartUs_ + FloorDiv(2 * num + den, 2 * den);
}

// Starts a period's files at the current position. Whole seconds go into fileStartUs_, while the
// sample within the second stays in fileIndex_ for SampleTime. Files still open are finished
// first.
bool MiniSEEDCoder::Open() {
  if (failed_) return false;
  if (channels_ < 1) return Abort("miniseed: число каналов не задано");
  if (rate_ == 0) return Abort("miniseed: частота 0");
  if (rate_ > kMaxRate) return Abort(FormatText("miniseed: частоту %u Гц запись не передаст точно", rate_));
  if (!outputDirRefusal_.empty()) return Abort("miniseed: " + outputDirRefusal_);
  if (open_ && !CloseFiles()) return false;
  buffered_ = 0;
  fileSeconds_ = seconds_;
  fileIndex_ = index_;
  const CivilDateTime t = CivilFromSeconds(fileSeconds_, kDayUnixEpoch);
  const int dayOfYear = static_cast<int>(DaysFromCivil(t.Date) - DaysFromCivil({t.Date.Year, 1, 1}) + 1);
  fileStartUs_ = ms_time2hptime(t.Date.Year, dayOfYear, static_cast<int>(t.Time.Hour),
                                static_cast<int>(t.Time.Minute), static_cast<int>(t.Time.Second), 0);
  // libmseed's readers take records of the years 1900 ... 2100 only; ms_time2hptime fails before 1800.
  if (!MS_ISVALIDYEARDAY(t.Date.Year, dayOfYear) || fileStartUs_ == HPTERROR) {
    return Abort(FormatText("miniseed: время %d-%u-%u %02u:%02u:%02u в записи не передать", t.Date.Year,
                            t.Date.Month, t.Date.Day, t.Time.Hour, t.Time.Minute, t.Time.Second));
  }
  const std::vector<std::string> codes = SeedChannelCodes(names_);
  const std::string station = SeedStationCode(station_);
  for (int c = 0; c < channels_; ++c) {
    Output& out = outputs_[static_cast<size_t>(c)];
    Release(out);
    out.trace = mst_init(nullptr);
    out.layout = msr_init(nullptr);
    auto* samples = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * kChunk));
    // Blockette 1001 carries the microseconds the fixed header's 1/10000 s cannot.
    blkt_1001_s b1001{};
    // On any failure here, the samples array (not yet owned by the trace) is freed; the trace and
    // layout are freed by Abort through Release.
    if (out.trace == nullptr || out.layout == nullptr || samples == nullptr ||
        msr_addblockette(out.layout, reinterpret_cast<char*>(&b1001), sizeof b1001, 1001, 0) == nullptr) {
      std::free(samples);
      return Abort("miniseed: нет памяти для отсчётов");
    }
    out.trace->datasamples = samples;
    out.trace->sampletype = 'i';
    out.trace->samprate = rate_;
    out.capacity = kChunk;
    out.packed = 0;
    // libmseed takes the codes of the records from the layout record.
    CopyCode(out.layout->network, "SD");
    CopyCode(out.layout->station, station);
    CopyCode(out.layout->channel, codes[static_cast<size_t>(c)]);
    out.layout->dataquality = 'D';
    std::memcpy(out.trace->network, out.layout->network, sizeof out.trace->network);
    std::memcpy(out.trace->station, out.layout->station, sizeof out.trace->station);
    std::memcpy(out.trace->channel, out.layout->channel, sizeof out.trace->channel);
    out.path = MakeFileName(c);
    // An export never replaces a file (two stations with the same start share names) nor writes
    // through a link: a name already taken refuses the export, naming the file.
    platform::OutputError why;
    out.file = std::make_unique<platform::NewWholeFile>();
    if (!out.file->Open(out.path, &why)) {
      out.file.reset();
      return Abort("miniseed: не удалось создать файл. " + why.text);
    }
  }
  open_ = true;
  pending_ = false;
  return true;
}

// Packs one channel's buffered samples, timed from its first unpacked sample (out.packed counts
// those before). Without `all` only whole records are written and the rest stays buffered; with it
// everything is flushed. A write failure, or a packed count outside 0..n (or short of n when
// flushing), aborts the export.
bool MiniSEEDCoder::Pack(Output& out, bool all) {
  MSTrace* trace = out.trace;
  const int64_t n = trace->numsamples;
  if (n == 0) return true;
  trace->samplecnt = n;
  trace->starttime = SampleTime(out.packed);
  RecordSink sink{out.file->get(), false};
  int64_t packed = 0;
  const int records =
      mst_pack(trace, WriteRecord, &sink, kRecordLength, DE_STEIM1, 1, &packed, all ? 1 : 0, 0, out.layout);
  if (sink.failed)
    return Abort("miniseed: ошибка записи файла " + out.path + " (" + std::strerror(sink.code) + ")");
  if (records < 0 || packed < 0 || packed > n || (all && packed != n))
    return Abort(FormatText("miniseed: упаковано %lld из %lld отсчётов, файл %s",
                            static_cast<long long>(packed), static_cast<long long>(n), out.path.c_str()));
  out.packed += packed;
  // libmseed moves the samples left over to the start of an array cut to their size (or frees it when
  // none are left): room for a chunk again.
  if (all) return true;
  void* grown = std::realloc(trace->datasamples, sizeof(int32_t) * kChunk);
  if (grown == nullptr) return Abort("miniseed: нет памяти для отсчётов");
  trace->datasamples = grown;
  out.capacity = kChunk;
  return true;
}

bool MiniSEEDCoder::AddSamples(const int32_t* frames, size_t count) {
  const int32_t* starts[kMaxChannels];
  for (int c = 0; c < channels_; ++c) starts[c] = frames + c;
  return Append(starts, static_cast<size_t>(channels_), count);
}

bool MiniSEEDCoder::AddColumns(const int32_t* const* columns, size_t count) {
  const int32_t* starts[kMaxChannels];
  std::copy(columns, columns + channels_, starts);
  return Append(starts, 1, count);
}

// Copies frames channel by channel, never past the end of the current period in one pass. With
// period_ 60 at 100 Hz a period holds 6000 samples, so with 5900 buffered, a call of 250 takes
// 100, closes the files, then opens the next period's files for the remaining 150.
bool MiniSEEDCoder::Append(const int32_t* const* columns, size_t stride, size_t count) {
  const uint64_t period = uint64_t(period_) * rate_;
  const size_t n = static_cast<size_t>(channels_);
  const int32_t* starts[kMaxChannels];
  std::copy(columns, columns + n, starts);
  while (count > 0) {
    if (failed_) return false;
    if (pending_ && !Open()) return false;
    if (!open_) return Abort("miniseed: отсчёт до открытия файлов");
    const size_t k = static_cast<size_t>(std::min<uint64_t>(count, period - buffered_));
    for (size_t c = 0; c < n; ++c) {
      Output& out = outputs_[c];
      const int32_t* from = starts[c];
      for (size_t done = 0; done < k;) {
        if (out.trace->numsamples == out.capacity && !Pack(out, false)) return false;
        auto* to = static_cast<int32_t*>(out.trace->datasamples) + out.trace->numsamples;
        const size_t step =
            std::min<size_t>(k - done, static_cast<size_t>(out.capacity - out.trace->numsamples));
        for (size_t i = 0; i < step; ++i) {
          const int32_t v = from[(done + i) * stride];
          // A value at or beyond ±kSampleLimit aborts the whole export, including the files
          // written so far.
          if (v <= -kSampleLimit || v >= kSampleLimit)
            return Abort(FormatText("miniseed: отсчёт %d канала %zu вне пределов +-2^30", v, c));
          to[i] = v;
        }
        out.trace->numsamples += static_cast<int64_t>(step);
        done += step;
      }
    }
    for (size_t c = 0; c < n; ++c) starts[c] += k * stride;
    count -= k;
    // The position advances by k samples with the carry into seconds, so the next Open names its
    // files after the new period's first sample.
    const uint64_t index = uint64_t{index_} + k;
    seconds_ += static_cast<int64_t>(index / rate_);
    index_ = static_cast<uint32_t>(index % rate_);
    buffered_ += k;
    if (period <= buffered_) {
      if (!CloseFiles()) return false;
      pending_ = true;  // the next sample starts the next period's files
    }
  }
  return !failed_;
}

bool MiniSEEDCoder::CloseFile(Output& out) {
  // A channel that got no sample in this period leaves no file: its writer is dropped unfinished.
  if (out.packed + out.trace->numsamples == 0) {  // no samples: no file
    out.file.reset();
    return true;
  }
  if (!Pack(out, true)) return false;
  platform::OutputError why;
  if (!out.file->Finish(&why)) {
    out.file.reset();
    return Abort("miniseed: ошибка записи файла " + out.path + " (" + std::strerror(why.code) + ")");
  }
  // Finished files stay hidden temporaries until Close commits them; made_ lists their paths.
  made_.push_back(out.path);
  finished_.push_back(std::move(out.file));
  return true;
}

bool MiniSEEDCoder::CloseFiles() {
  if (failed_) return false;
  if (!open_) return true;
  for (Output& out : outputs_)
    if (!CloseFile(out)) return false;
  open_ = false;
  return true;
}

// Finishes the last period's files, then commits every finished file of every period in one step;
// a failed commit aborts, and none is kept.
bool MiniSEEDCoder::Close() {
  if (!CloseFiles()) return false;
  std::vector<platform::NewWholeFile*> files;
  for (const auto& f : finished_) files.push_back(f.get());
  platform::OutputError why;
  if (!platform::CommitTogether(files, &why)) return Abort("miniseed: " + why.text);
  finished_.clear();
  return true;
}

}  // namespace toolkit
