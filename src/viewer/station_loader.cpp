/*
 * Reads into the channel arrays the interval of whole hours that starts at
 * SetupRecord.StationStart, gathered from every recording in a directory that belongs to a chosen
 * station. CheckStationReadLimits refuses bad settings, shortens the interval to fit memory, sets
 * the record's counts and obtains the arrays. It then calls ListStationFiles, which runs
 * LoadStationFiles once for each station, each station filling its own block of LoadChannels
 * arrays starting at `first`. LoadStationFiles places each matching file's frames at the sample
 * where its start falls, through LayFrames. Messages and the file listing collect in one
 * StationReadOutcome.
 */
#include "viewer/station_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/output_file.h"
#include "toolkit/format_text.h"
#include "toolkit/recording_chooser.h"
#include "viewer/channel_coefficients.h"
#include "viewer/directory_recordings.h"
#include "viewer/frame_convert.h"
#include "viewer/recording_loader.h"
#include "viewer/test_signal.h"

namespace viewer {

using toolkit::CHANNEL_HEADER;
using toolkit::MAIN_HEADER;
using toolkit::SetupRecord;

namespace {

constexpr const char* kBuildStamp = "Jul 28 2010";
// Caption of every message about a limit that refused or shortened the read.
constexpr const char* kLimitCaption = "убавь число каналов";
constexpr int64_t kSeconds1899To1980 = toolkit::kSecondsFrom1899To1980;
// Frames are read in portions of about this many bytes.
constexpr size_t kPortionBytes = size_t{1} << 20;

// Turns seconds counted from 1899 into ticks counted from 1980, so the start of 1980 gives 0.
int64_t TicksOf1899Seconds(int64_t seconds) {
  return (seconds - kSeconds1899To1980) * toolkit::kTicksPerSecond;
}

// Stores the frames of `f` from the current position at positions pos, pos + 1, ... of the routes'
// channels while pos < samples; a cut last frame is not used.
void LayFrames(std::FILE* f, uint16_t width, int64_t pos, uint32_t samples, std::vector<ChannelRoute> routes) {
  const size_t frameBytes = size_t{4} * width;
  // A negative position means the file began before the interval: its first -pos frames are passed
  // over by seeking, and storing starts at index 0.
  if (pos < 0) {
    // Frames before the interval are passed over.
    if (std::fseek(f, static_cast<long>(-pos * static_cast<int64_t>(frameBytes)), SEEK_CUR) != 0) return;
    pos = 0;
  }
  // At least 16 frames per portion, otherwise about 1 MiB of frames.
  const size_t portionFrames = std::max<size_t>(16, kPortionBytes / frameBytes);
  std::vector<int32_t> portion(portionFrames * width);
  // The routes shifted by pos for each portion, so each portion lands right after the previous
  // one.
  std::vector<ChannelRoute> at(routes.size());
  while (pos < samples) {
    const size_t ask = std::min<size_t>(portionFrames, static_cast<size_t>(samples - pos));
    const size_t got = std::fread(portion.data(), 1, ask * frameBytes, f) / frameBytes;
    if (got == 0) break;
    for (size_t r = 0; r < routes.size(); ++r) at[r] = {routes[r].fileChannel, routes[r].coef, routes[r].out + pos};
    ConvertFrames(portion.data(), got, width, at.data(), at.size());
    pos += static_cast<int64_t>(got);
    // A short read is the end of the file; the division by frameBytes has already dropped a cut
    // last frame.
    if (got < ask) break;
  }
  FinishConvertedStores();
}

}  // namespace

// The array index of the file's first frame: (fileStart - intervalStart) * rate / ticks per
// second, rounded to the nearest sample. With rate 100 and a file 0.012 s early, num is -1.2T +
// 0.5T = -0.7T; division truncates this to 0, and the step below gives -1, the nearest sample to
// -1.2.
int64_t StationSamplePosition(int64_t fileStart, int64_t intervalStart, uint16_t rate) {
  // In the wide type from the start: a damaged header's start may lie anywhere in 64 bits.
  const __int128 num =
      (static_cast<__int128>(fileStart) - intervalStart) * rate + toolkit::kTicksPerSecond / 2;
  __int128 q = num / toolkit::kTicksPerSecond;
  if (num % toolkit::kTicksPerSecond != 0 && num < 0) --q;  // rounded down: half a sample goes up
  return static_cast<int64_t>(q);
}

// The tick just after the file's last frame: 100 frames at rate 100 end one second of ticks after
// fileStart. The result is clamped to the 64-bit range.
int64_t StationFileEnd(int64_t fileStart, uint64_t frames, uint16_t rate) {
  // The length in the wide type: frames of a damaged or huge file times 256e6 pass 64 bits.
  const __int128 end =
      static_cast<__int128>(fileStart) + static_cast<__int128>(frames) * toolkit::kTicksPerSecond / rate;
  if (end > INT64_MAX) return INT64_MAX;
  return end < INT64_MIN ? INT64_MIN : static_cast<int64_t>(end);
}

int LoadStationFiles(SetupRecord& s, const std::string& dir, const std::string& station, uint32_t samples,
                     uint32_t start, uint16_t rate, const ChannelSamples& table, uint16_t channels,
                     const uint16_t* map, uint16_t first, StationReadOutcome& out) {
  // The block is cut so that first + channels never passes kMaxChannels.
  channels = static_cast<uint16_t>(std::min<int>(channels, toolkit::kMaxChannels - first));
  for (uint16_t j = 0; j < channels; ++j) {
    // Zeroing first leaves zeros wherever no file covers the interval.
    if (float* x = table[first + j]) std::fill(x, x + table.Capacity(first + j), 0.0f);
  }
  const int64_t intervalStart = TicksOf1899Seconds(start);
  // The end uses whole seconds: samples / rate is an integer division.
  const int64_t intervalEnd = TicksOf1899Seconds(int64_t{samples / rate} + start);
  int loaded = 0;
  for (const std::string& name : RegularFileNames(dir)) {
    UniqueFile file(platform::OpenForReading(toolkit::JoinPath(dir, name)));
    if (!file) {
      out.messages.push_back({kCannotOpenFile, {}, false});
      continue;
    }
    MAIN_HEADER h;
    // A file counts only if its header reads and passes the check, and its format, rate and
    // station match. Any other file is passed over without a line in the listing.
    if (!ReadCheckedMainHeader(file.get(), h) || h.Format != s.Header.Format || h.Rate != rate ||
        toolkit::FieldText(h.Station) != station)
      continue;
    // A file whose size cannot be taken gives 0 frames, so its end is its start.
    const uint64_t frames = toolkit::SamplesPerChannel(OpenFileSize(file.get()), h.Channels).value_or(0);
    const int64_t fileStart = h.StartTicks;
    const int64_t fileEnd = StationFileEnd(fileStart, frames, h.Rate);
    // One listing line per matching file: its name, its start, and its end text without its first
    // 11 characters.
    out.listing.push_back(toolkit::FormatText("%s: %s ", name.c_str(), DateTimeTextOfTicks(fileStart).c_str()) +
                          " -:- " + DateTimeTextOfTicks(fileEnd).substr(11));
    // Files outside the interval are listed but not read; a file that only touches the interval's
    // edge still counts.
    if (fileStart > intervalEnd || fileEnd < intervalStart) continue;

    CHANNEL_HEADER heads[toolkit::kMaxChannels];
    if (toolkit::ReadChannelHeaders(file.get(), std::span(heads, h.Channels)) != toolkit::HeaderIo::Ok) {
      out.listing.push_back(name + ": заголовки каналов не прочитаны, файл пропущен");
      continue;
    }
    // Every mapped channel must exist in this file, or the file is skipped.
    const bool mapFits = std::all_of(map, map + channels, [&](uint16_t c) { return c < h.Channels; });
    if (!mapFits) {
      out.listing.push_back(toolkit::FormatText("%s: в файле %u каналов, файл пропущен", name.c_str(),
                                                unsigned{h.Channels}));
      continue;
    }
    // Only a coefficient that would scale samples of the interval passes the file over.
    if (const int bad = s.UseCoefficients != 0
                            ? FirstUnusableCoefficient(std::span(heads, h.Channels), std::span(map, channels))
                            : -1;
        bad >= 0) {
      out.listing.push_back(name + ": " + UnusableCoefficientText(bad, heads[bad].Coef) + ", файл пропущен");
      continue;
    }
    // Channel names keep at most 22 characters.
    for (uint16_t k = 0; k < h.Channels; ++k) heads[k].Name[22] = 0;
    bool coefDiffers = false;
    for (uint16_t j = 0; j < channels; ++j) {
      const uint16_t k = first + j;
      const CHANNEL_HEADER& c = heads[map[j]];
      // Only the first loaded file sets the block's headers and coefficients. The name gets the
      // station index as a prefix and is cut to 10 characters: with first 8 and LoadChannels 4,
      // the name becomes "02_" plus the channel name.
      if (loaded == 0) {
        s.MemChannels[k] = c;
        const std::string label =
            toolkit::FormatText("%02u_%s", unsigned(first / std::max<uint16_t>(s.LoadChannels, 1)),
                                toolkit::FieldText(c.Name).c_str());
        toolkit::SetFieldText(s.MemChannels[k].Name, label.substr(0, 10));
        s.MemCoef[k] = s.UseCoefficients != 0 ? c.Coef : 1.0;
      }
      // When both checks are on, a file whose coefficient differs from the block's by more than
      // 1e-11 is listed and skipped. For the first file the values are equal, since they were just
      // copied.
      if (s.CoefficientCheck != 0 && s.UseCoefficients != 0 && std::fabs(c.Coef - s.MemCoef[k]) > 1e-11) {
        out.listing.push_back(toolkit::FormatText("%10.4e   %10.4e ", c.Coef, s.MemCoef[k]));
        coefDiffers = true;
        break;
      }
    }
    if (coefDiffers) continue;
    // Counted before reading, so a file whose frames fail to read still counts as loaded.
    ++loaded;
    std::vector<ChannelRoute> routes;
    for (uint16_t j = 0; j < channels; ++j) {
      // A channel whose array is missing gets no route, and its samples are not stored.
      if (float* x = table[first + j]) routes.push_back({map[j], s.MemCoef[first + j], x});
    }
    LayFrames(file.get(), h.Channels, StationSamplePosition(fileStart, intervalStart, rate), samples, routes);
  }
  out.listing.push_back(station + toolkit::FormatText(" :  файлов:  %d", loaded) + "   *  *  *");
  return loaded;
}

void ListStationFiles(SetupRecord& s, ChannelSamples& samples, toolkit::TFunk& funk, const std::string& dir,
                      int stations, StationReadOutcome& out) {
  const uint16_t rate = s.Header.Rate;
  out.listing.push_back("от: " + DateTimeText1899(s.StationStart) + " до: " +
                        DateTimeText1899(int64_t{s.StationStart} + s.Samples / rate));
  out.listing.push_back("B   " + toolkit::FieldText(s.DataDir) + "   файлы:");
  // Each array counted in ArrayCount is taken as allocated.
  s.ArraysAllocated = s.ArrayCount;
  int files = 0;
  if (s.SeveralStations != 0) {
    for (int j = 0; j < stations; ++j) {
      // Station j owns channels j * LoadChannels onward. Its block stops at ChannelCount, so
      // stations past the arrays obtained are left out and the last block may be cut short.
      const uint16_t first = static_cast<uint16_t>(s.LoadChannels * j);
      if (first >= s.ChannelCount) break;
      const uint16_t n = std::min<uint16_t>(s.LoadChannels, s.ChannelCount - first);
      files += LoadStationFiles(s, dir, toolkit::FieldText(s.Stations[j]), s.Samples, s.StationStart, rate,
                                samples, n, s.ChannelMap, first, out);
    }
  } else {
    files = LoadStationFiles(s, dir, toolkit::FieldText(s.Header.Station), s.Samples, s.StationStart, rate,
                             samples, s.ChannelCount, s.ChannelMap, 0, out);
  }
  const std::string refusal = GenerateTestSignal(s, samples);
  if (!refusal.empty()) out.messages.push_back({refusal, {}, false});
  out.filesLoaded = files;
  const int minutes = s.StationHours * 60;
  out.caption = files == 0 ? toolkit::FormatText("файлов нет;    длина записи: %d мин;", minutes)
                           : toolkit::FormatText("%s ;  файлов - %d;    длина записи: %d мин;", kBuildStamp,
                                                 files, minutes);
  // A header without a positive dt takes 1 / rate, in both the header and the record.
  if (s.Header.dt > 0.0) {
    s.Dt = s.Header.dt;
  } else {
    s.Dt = s.Header.dt = 1.0 / rate;
  }
  s.ViewChanged = 1;
  // The record's start becomes the interval start, and funk's calendar is set from it.
  s.Header.StartTicks = TicksOf1899Seconds(s.StationStart);
  funk.DecodeTimeStamp(s.Header.StartTicks, 0.0, 0);
  s.Nn = 0;
  s.Nk = static_cast<int32_t>(s.Samples) - 1;
  s.FirstChannel = 0;
  s.ShownEnd = s.ChannelCount;
  s.StationMode = 1;
  s.CursorMode = 0;
}

StationReadOutcome CheckStationReadLimits(SetupRecord& s, ChannelSamples& samples, toolkit::TFunk& funk,
                                          const std::string& dir) {
  StationReadOutcome out;
  // Marks the read refused, adds the message with the limit caption, and returns a copy of the
  // outcome so far.
  auto refuse = [&](std::string text) {
    out.refused = true;
    out.messages.push_back({std::move(text), kLimitCaption, true});
    return out;
  };
  const uint16_t rate = s.Header.Rate;
  if (rate == 0) return refuse("в заголовке нет частоты записи");
  if (s.StationHours == 0) return refuse("длина интервала 0 часов");
  if (int64_t{s.StationStart} < kSeconds1899To1980) return refuse("начало интервала раньше 1980 года");
  // The interval's end in seconds since 1899 must fit in 32 bits.
  if (uint64_t{s.StationStart} + uint64_t{s.StationHours} * 3600 > UINT32_MAX)
    return refuse("конец интервала позже 07.02.2036");
  const uint16_t perStation = std::clamp<uint16_t>(s.LoadChannels, 1, toolkit::kMaxChannels);
  int stations = 1;
  if (s.SeveralStations != 0) {
    const int found = std::min<int>(s.StationCount, toolkit::kStationSlots);
    if (found == 0) return refuse("станций нет");
    stations = found;
    // Stations are dropped until all their channels fit in kMaxChannels, and the user is told how
    // many remain.
    if (perStation * stations > toolkit::kMaxChannels) {
      stations = toolkit::kMaxChannels / perStation;
      out.messages.push_back({toolkit::FormatText("можно показать только %u станций из  %u", unsigned(stations),
                                                  unsigned{s.StationCount}),
                              kLimitCaption, true});
    }
  }
  const uint16_t count = static_cast<uint16_t>(perStation * stations);
  // Bytes an hour of all arrays takes, in 64 bits (64 channels at 10 kHz are 9.2e9).
  const uint64_t perHour = uint64_t{count} * 4 * rate * 3600;
  uint16_t hours = s.StationHours;
  // The interval is first shortened to whole hours under kStationMemoryLimit; when not even one
  // hour fits, the read is refused.
  if (hours * perHour > kStationMemoryLimit) {
    hours = static_cast<uint16_t>(kStationMemoryLimit / perHour);
    if (hours == 0) return refuse("нельзя показать и одного часа: убавь число каналов");
  }
  // The same rule with what the system can give: a shorter interval, down to one hour; below that the
  // allocation keeps fewer channels.
  const uint64_t room = samples.RoomForArrays();
  // Against what the system can give, the interval never drops below one hour.
  if (hours * perHour > room) hours = static_cast<uint16_t>(std::max<uint64_t>(room / perHour, 1));
  // Not even one channel of the interval fits: said before anything is freed or read.
  const uint64_t arrayBytes = (uint64_t{hours} * rate * 3600 + ChannelSamples::kSpare) * sizeof(float);
  if (arrayBytes > room)
    return refuse("нельзя показать: " + NoRoomForAChannelText(arrayBytes, room, samples[0] != nullptr));
  if (hours < s.StationHours)
    out.messages.push_back(
        {toolkit::FormatText("можно показать только %u минут", unsigned{hours} * 60), kLimitCaption, true});

  s.StationHours = hours;
  s.LoadChannels = perStation;
  s.ChannelCount = count;
  s.ArrayCount = count;
  // For example, 1 hour at 100 Hz gives 360000 samples per channel.
  s.Samples = static_cast<uint32_t>(uint64_t{hours} * rate * 3600);
  // The previous arrays go from the top down; those of the same size are taken over.
  const size_t capacity = size_t{s.Samples} + ChannelSamples::kSpare;
  const auto obtained = static_cast<uint16_t>(samples.Provide(count, capacity));
  if (obtained < count) {
    out.messages.push_back({toolkit::FormatText(" память на %d", int{obtained}), {}, false});
    s.ChannelCount = s.ArrayCount = obtained;
    // With no arrays obtained, the previous record is already gone: the outcome says so and
    // nothing is read.
    if (obtained == 0) {
      s.ArraysAllocated = 0;
      s.Samples = 0;
      out.refused = out.recordLost = true;
      return out;
    }
  }
  ListStationFiles(s, samples, funk, dir, stations, out);
  return out;
}

}  // namespace viewer
