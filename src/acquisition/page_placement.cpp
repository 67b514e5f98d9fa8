#include "acquisition/page_placement.h"

#include <cstring>

#include "acquisition/download_writer.h"
#include "recorder/card_page.h"
#include "recorder/card_sum.h"
#include "recorder/recorder_time.h"

namespace acquisition {

namespace {
constexpr int kParameterBytes[6] = {1, 10, 11, 12, 13, 14};
}  // namespace

PageIdentity IdentityOf(const uint8_t* page, uint32_t number, uint32_t sampleClock) {
  PageIdentity id;
  const uint32_t decimation = ((page[12] >> 4) + 1u) * ((page[13] >> 4) + 1u);
  const uint32_t channels = page[1] + 1u;
  uint32_t second;
  std::memcpy(&second, page + 4, sizeof second);
  const uint32_t position = page[2] | uint32_t{page[3]} << 8;
  id.Valid = true;
  id.Page = number;
  id.Serial = static_cast<uint16_t>(page[8] | page[9] << 8);
  id.Time = (int64_t{second} + recorder::kUnitEpochFrom1899) * sampleClock + int64_t{position} * decimation;
  id.Span = page[11] / channels * decimation;
  for (size_t i = 0; i < id.Parameters.size(); ++i) id.Parameters[i] = page[kParameterBytes[i]];
  return id;
}

std::optional<int64_t> PageByHeader(const PageIdentity& anchor, const uint8_t* page, uint32_t sampleClock) {
  if (!anchor.Valid || anchor.Span == 0) return std::nullopt;
  const PageIdentity id = IdentityOf(page, 0, sampleClock);
  if (id.Parameters != anchor.Parameters) return std::nullopt;
  const int64_t bySerial = static_cast<int16_t>(static_cast<uint16_t>(id.Serial - anchor.Serial));
  if (id.Time - anchor.Time != bySerial * int64_t{anchor.Span}) return std::nullopt;
  return int64_t{anchor.Page} + bySerial;
}

bool RowKnown(const recorder::FileEntry& row) { return row.BeginPage != 0 && row.EndPage >= row.BeginPage; }

bool SetupPageOfRows(std::span<const recorder::FileEntry> rows, uint32_t p) {
  for (const recorder::FileEntry& r : rows)
    if (RowKnown(r) && r.BeginPage == p) return true;
  return false;
}

bool PageErased(const uint8_t* page) {
  for (size_t i = 1; i < recorder::kCardPageSize; ++i)
    if (page[i] != page[0]) return false;
  return true;
}

Placement PlaceFrame(const uint8_t* page, const PlacementInput& in) {
  const bool sumsHold = recorder::CardSum({page, recorder::kCardPageSize}) == 0;
  // The answer to a request for one page is the card's own page there: what it holds, a bad page or an
  // erased one, is the card's. Only a frame that failed on the way is no answer.
  if (in.Alone) return {sumsHold || PageErased(page) ? Verdict::Store : Verdict::AskAlone, std::nullopt};
  if (!sumsHold) return {};
  const bool setupPlace = SetupPageOfRows(in.Rows, in.Awaited);
  if (page[0] == recorder::kSetupCopyMark) return {setupPlace ? Verdict::Store : Verdict::AskAlone, {}};
  if (DataHeaderFault(page, in.SampleClock) != recorder::HeaderFault::None) return {};
  Placement placed{Verdict::AskAlone, PageByHeader(in.Anchor, page, in.SampleClock)};
  if (!placed.ByHeader) return placed;
  // Only the page right after the anchor is placed by its header: across a page not stored (named lost,
  // say) the card's serial and time may jump, and a frame of that page would pass for the one after it.
  const bool next = int64_t{in.Anchor.Page} + 1 == int64_t{in.Awaited};
  if (*placed.ByHeader < int64_t{in.Awaited}) {
    placed.What = Verdict::Stale;
  } else if (*placed.ByHeader == int64_t{in.Awaited} && next && !setupPlace) {
    placed.What = Verdict::Store;
  }
  // Later than awaited: the pages between were lost on the line, or the card's own serial and time jump
  // there; only the page awaited, asked for alone, tells which.
  return placed;
}

}  // namespace acquisition
