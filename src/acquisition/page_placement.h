#pragma once
// Where a frame of a download goes. A data page says of itself its block serial (each block the
// previous + 1), its time and the recording parameters of its header. A download stores a data page under
// card page N only when its serial and its time both place it at N counted from the page of its recording
// stored last, N being the page right after it, or when it is the whole, checked answer to a request for
// page N alone. Nothing else places a page: not its place in the stream, not the reply code, not a count
// of failures, not the FAT rows (which only say where a file's setup page lies). PlaceFrame gives the
// verdict for one frame; the download thread acts on verdicts only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "recorder/file_entry.h"

namespace acquisition {

struct PageIdentity {
  bool Valid = false;
  uint32_t Page = 0;  // the card page it was stored under
  uint16_t Serial = 0;
  int64_t Time = 0;                     // sample-clock ticks since 1899-12-30
  uint32_t Span = 0;                    // ticks a page covers
  std::array<uint8_t, 6> Parameters{};  // header bytes 1, 10, 11, 12, 13, 14
};

// The identity of the data page `page` (header already checked) stored as card page `number`.
PageIdentity IdentityOf(const uint8_t* page, uint32_t number, uint32_t sampleClock);

// The card page the data page `page` is by its own header, counted from `anchor`: its serial and its
// time must both say the same distance (and its parameters be the anchor's); nullopt when they do not.
std::optional<int64_t> PageByHeader(const PageIdentity& anchor, const uint8_t* page, uint32_t sampleClock);

// A FAT row that names a file (an all-zero or reversed row names none).
bool RowKnown(const recorder::FileEntry& row);
// Card page `p` is the setup page of one of `rows`.
bool SetupPageOfRows(std::span<const recorder::FileEntry> rows, uint32_t p);

enum class Verdict {
  Store,     // the frame is card page `awaited`: store it there
  Stale,     // a page before the one awaited (an old stream's, a repeat): drop it
  AskAlone,  // it cannot be placed at `awaited` (or, answering a request for it alone, failed its sums):
             // ask for the page awaited alone
};

struct Placement {
  Verdict What = Verdict::AskAlone;
  std::optional<int64_t> ByHeader;  // where its own header places it, when it does
};

struct PlacementInput {
  PageIdentity Anchor;  // the last data page stored of the recording being read (Valid false: none yet)
  uint32_t Awaited = 0;
  bool Alone = false;                         // the frame answers a request for `Awaited` alone
  std::span<const recorder::FileEntry> Rows;  // the FAT rows: where files' setup pages lie
  uint32_t SampleClock = 1;
};

// The verdict for a frame whose frame check held, its 512 page bytes `page`.
Placement PlaceFrame(const uint8_t* page, const PlacementInput& in);

// All bytes of the page are the same: erased flash, the end of what was recorded.
bool PageErased(const uint8_t* page);

}  // namespace acquisition
