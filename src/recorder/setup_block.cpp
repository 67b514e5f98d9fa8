/*
 * Moves the recorder's setup block between the program and DataFlash pages 0..4, and keeps its
 * page check bytes consistent. ReadSetupPages pulls pages through the DfPageIo callback into a
 * scratch copy. It checks each page against the check bytes that page 0 brought in the same pass,
 * and commits only when all pass. WriteSetupPages first sizes the block with PagesNeeded and
 * refreshes the checks with ComputePageChecks, then sends each page through WritePageResent.
 * DefaultSetup builds a fresh block from a status reply.
 */
#include "recorder/setup_block.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "recorder/recorder_time.h"
#include "toolkit/recording_file.h"

namespace recorder {
namespace {

// Size of the buffer DfPageIo works on; it is larger than a page, so every read or write clears it
// whole before use.
constexpr size_t kDfBufferSize = 1040;

// Byte sum modulo 256: the 32-bit total is truncated, e.g. bytes 0xFF and 0x02 give 0x01.
uint8_t SumOf(const uint8_t* bytes, size_t count) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

// The page check of page `n` as it lies in `page` (512 bytes), with `checks` the block's five check
// bytes from page 0.
uint8_t PageCheck(const uint8_t* page, int n, const uint8_t* checks) {
  uint8_t sum = SumOf(page, kSetupPageSize);
  // Page n's check byte lies in page 0 at PageChecks[n], so it is added here rather than found in
  // the page itself.
  if (n > 0) sum = static_cast<uint8_t>(sum + checks[n]);
  return sum;
}

// A read of page `n` that failed on the line (no answer in time, or a reply spoilt) is asked for again,
// up to kSetupPageSends times.
bool ReadPageAskedAgain(int n, const DfPageIo& io, uint8_t* buffer) {
  for (int ask = 0; ask < kSetupPageSends; ++ask) {
    // Cleared on every attempt so nothing from a failed reply carries into the next one.
    std::memset(buffer, 0, kDfBufferSize);
    if (io(0, static_cast<uint8_t>(n), buffer) == 0) return true;
  }
  return false;
}

}  // namespace

void FreeEntry(CalendarEntry& e) {
  // Both words all bits set, the pattern IsFree tests for.
  e.On = kFreeEntry;
  e.Off = kFreeEntry;
}

std::string StationName(const YSTANOV& s) { return toolkit::FieldText(s.Station); }

std::string ChannelName(const YSTANOV& s, int channel) {
  // An out-of-range channel gives an empty name instead of reading past the eight name fields.
  if (channel < 0 || channel >= 8) return {};
  return toolkit::FieldText(s.ChannelNames[channel]);
}

uint8_t PageSum(const YSTANOV& s, int page) {
  if (page < 0 || page >= kSetupPages) return 0;
  return PageCheck(SetupBytes(s) + page * kSetupPageSize, page,
                   SetupBytes(s) + offsetof(YSTANOV, PageChecks));
}

void ComputePageChecks(YSTANOV& s) {
  // Pages 4 down to 1 come first because their check bytes sit in page 0, so page 0's own check
  // must be computed after them.
  for (int n = kSetupPages - 1; n >= 0; --n) {
    s.PageChecks[0] = 0;
    // The page's check byte is zeroed before summing so its old value does not count; storing the
    // negation then makes the page sum 0, e.g. a sum of 0x37 stores 0xC9.
    if (n > 0) s.PageChecks[n] = 0;
    const uint8_t sum = PageSum(s, n);
    s.PageChecks[n] = static_cast<uint8_t>(0u - sum);
  }
}

void UpdatePageZeroCheck(YSTANOV& s) {
  // Zeroed first so the old check byte does not enter the sum it is derived from.
  s.PageChecks[0] = 0;
  s.PageChecks[0] = static_cast<uint8_t>(0u - PageSum(s, 0));
}

uint8_t PagesNeeded(const YSTANOV& s) {
  int after = 1;  // index after the highest entry in use in 1..255
  // Scans down from entry 255 to the first entry in use; entry 0 is never looked at, so the result
  // never drops below two pages.
  for (int r = kCalendarEntries - 1; r >= 1; --r) {
    if (!IsFree(s.Calendar[r])) {
      after = r + 1;
      break;
    }
  }
  if (after > kCalendarEntries - 1) after = kCalendarEntries - 1;
  // Example: highest used entry 70 gives after 71, and 71 / 64 + 2 = 3 pages; with none in use,
  // after stays 1 and the result is 2; the clamp to 255 caps the result at 5.
  return static_cast<uint8_t>(after / kEntriesPerPage + 2);
}

bool SameCalendarBook(const YSTANOV& a, const YSTANOV& b) {
  // Page 0's own check byte is left out, since it also covers parameter bytes that may differ.
  return a.PageCount == b.PageCount && std::memcmp(a.PageChecks + 1, b.PageChecks + 1, kSetupPages - 1) == 0;
}

bool ReadSetupPages(YSTANOV& s, const DfPageIo& io, SetupMessage& message) {
  // Reads go into a heap copy so `s` stays unchanged when any page fails.
  auto copy = std::make_unique<YSTANOV>(s);
  uint8_t* bytes = SetupBytes(*copy);
  uint8_t buffer[kDfBufferSize];
  for (int n = 0; n < kSetupPages; ++n) {
    if (!ReadPageAskedAgain(n, io, buffer)) {
      message = {"ошибка чтения стр. " + std::to_string(n), "", false};
      return false;
    }
    std::memcpy(bytes + n * kSetupPageSize, buffer, kSetupPageSize);
    // copy->PageChecks was filled when page 0 was copied in, so pages 1..4 are checked against the
    // check bytes read in this same pass.
    const uint8_t sum = PageCheck(buffer, n, copy->PageChecks);
    if (sum != 0) {
      char text[64];
      std::snprintf(text, sizeof text, "ошибка на стр. %d: ks = 0x%02X", n, sum);
      message = {text, "Error", true};
      return false;
    }
    // Stops after the last page that PageCount, read from page 0, names; a PageCount of 0 or above
    // 5 reads all five pages.
    if (n + 1 == copy->PageCount) break;
  }
  const int pageCount = copy->PageCount;
  if (pageCount >= 1 && pageCount <= kSetupPages) {
    // Entries beyond the calendar pages read still hold the old content of `s`, so they are freed;
    // e.g. PageCount 3 keeps entries 0..127 and frees 128..255.
    for (int r = (pageCount - 1) * kEntriesPerPage; r < kCalendarEntries; ++r) FreeEntry(copy->Calendar[r]);
  }
  s = *copy;
  return true;
}

bool WriteSetupPages(YSTANOV& s, const DfPageIo& io, SetupMessage& message,
                     const std::function<void(int, int)>& progress) {
  s.Marker = kSetupMarker;
  // PageCount must be set before ComputePageChecks, because it lies in page 0 and enters page 0's
  // check.
  s.PageCount = PagesNeeded(s);
  const int calendarPages = s.PageCount - 1;
  ComputePageChecks(s);
  for (int n = 0; n <= calendarPages; ++n) {
    // Positions run 1..PageCount against a maximum of PageCount + 1.
    if (progress) progress(n + 1, calendarPages + 2);
    if (!WritePageResent(SetupBytes(s) + n * kSetupPageSize, n, io)) {
      message = {"ошибка на стр. " + std::to_string(n), "", false};
      return false;
    }
  }
  return true;
}

bool WritePageResent(const uint8_t* page, int n, const DfPageIo& io) {
  uint8_t buffer[kDfBufferSize];
  for (int send = 0; send < kSetupPageSends; ++send) {
    // The buffer beyond the 512 page bytes is sent as zeros.
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, page, kSetupPageSize);
    if (io(1, static_cast<uint8_t>(n), buffer) == 0) return true;
  }
  return false;
}

platform::UtcTime DefaultSetup(YSTANOV& s, const StatusBlock& status, uint8_t& channelCount) {
  std::memset(&s, 0, sizeof s);
  const platform::UtcTime now = platform::CurrentClock().NowUtc();
  const int64_t nowUnit = UnitSecondsFromUtc(now);
  // Rounds down to a multiple of 300 seconds, including for negative values: 1000 gives 900, and
  // -100 gives -300.
  int64_t reference = nowUnit - (nowUnit % 300 + 300) % 300;  // minutes down to a multiple of 5, second 0
  const int64_t g = reference + 540;
  for (auto& e : s.Calendar) FreeEntry(e);
  for (int i = 0; i < 5; ++i) {
    // Five 180-second periods 600 seconds apart, the first starting 660 seconds before the
    // reference: with reference 900, entry 0 runs 240..420 and entry 4 runs 2640..2820.
    s.Calendar[i].On = static_cast<uint32_t>(g - 1200 + 600 * i);
    s.Calendar[i].Off = s.Calendar[i].On + 180;
  }
  // Station name from Id as four hex digits, e.g. Id 0x0203 gives U0203V.
  std::snprintf(s.Station, sizeof s.Station, "U%04xV", static_cast<unsigned>(status.Id));
  s.GpsIntervalIndex = 0;
  std::memset(s.Filler, 0x77, sizeof s.Filler);
  for (int c = 0; c < 8; ++c) {
    std::snprintf(s.ChannelNames[c], sizeof s.ChannelNames[c], "K%02d", c);
    s.Thresholds[c] = 0x4000;
    s.Coefficients[c] = 1.0f;
    // Each of the eight groups gets the same per-channel value, e.g. channel 2 gets 0x02800000.
    for (int g8 = 0; g8 < 8; ++g8) s.ZeroOffsets[8 * g8 + c] = (static_cast<uint32_t>(c) << 24) + 0x800000;
    s.K_yc[c] = 1;
  }
  s.Language = 0;
  s.FileMinutes = 0;
  s.EventWindow = 20;
  s.RecordFlags = 0;
  // Takes the caller's channel count before it is replaced below.
  s.EventChannels = channelCount;
  s.Reserved330 = 0;
  s.HighPassIndex = 0;
  s.SmoothPoints = 3;
  s.Latitude = 0.0;
  s.Longitude = 0.0;
  s.ChartCompression = 5;
  s.FatStart = 16;
  s.DataStart = 64;
  // Freq[0] is used only when Freq[1] is zero.
  s.SampleRate = status.Freq[1] != 0 ? status.Freq[1] : status.Freq[0];
  s.Marker = kSetupMarker;
  s.ChannelCode = status.Channels;
  channelCount = static_cast<uint8_t>(status.Channels + 1);
  // Channels code 5 gets mask 63 (channels 0..5); any other code gets mask 7 (channels 0..2).
  s.ChannelMask = status.Channels == 5 ? 63 : 7;
  return UtcFromUnitSeconds(reference);
}

}  // namespace recorder
