#pragma once
// The whole FAT reading of the main window's "FAT" button: line check, status and refusals, the work log,
// the page requests and their replies, the checks and decoding, and what the window shows afterwards.
// It runs on the calling thread and waits on the current tick counter.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recorder/fat_decoder.h"
#include "recorder/fat_grid.h"
#include "recorder/status_block.h"

namespace recorder {

// The link operations the reading uses.
class FatLinkOps {
 public:
  virtual ~FatLinkOps() = default;
  // 0 when the line is quiet, else the bytes still waiting.
  virtual uint32_t Drain() = 0;
  // 0 done (the status is in `status`), else the wrapper's failure code.
  virtual uint8_t ReadStatus(StatusBlock& status) = 0;
  // True when the request could not be written.
  virtual bool RequestPages(uint32_t firstPage, uint16_t count) = 0;
  // Ends a page stream that is still running (the recorder streams every page asked for): stops it, or
  // lets it run out where a stop would end a registration.
  virtual void StopStream() = 0;
  // One reception into `buffer` (at least 513 bytes): the body length + 1 of a whole frame whose checks
  // hold, else 0. `code` is the frame's reply code; `spoilt` tells that bytes came which made no good
  // frame, or were dropped before this one (a frame cut, garbled, stuffed or lost in part); a pause with
  // nothing lost is not spoilt.
  virtual uint16_t Receive(uint8_t& type, uint8_t& code, bool& spoilt, uint8_t* buffer) = 0;
  // Card page `page` asked for alone, what older exchanges left on the line forgotten first: true with
  // its 512 bytes at the start of `buffer` when a whole, checked page frame answered within `waitMs`.
  virtual bool ReadPage(uint32_t page, uint32_t waitMs, uint8_t* buffer) = 0;
  // The account of the last exchange, for messages.
  virtual std::string Log() const = 0;
};

struct FatReadingResult;

// The window's services: message boxes and the Yes/No question.
struct FatReadingUi {
  enum class Icon { None, Error };
  std::function<void(const std::string& text, const std::string& title, Icon icon)> Message;
  std::function<bool(const std::string& text, const std::string& title)> AskYesNo;
  // Optional: shows the listing and the grid of a finished reading, before the advice boxes come up.
  std::function<void(const FatReadingResult& result)> ShowResult;
};

struct FatReadingOptions {
  std::string LogFileName;       // the work log, appended to
  uint32_t SampleClock = 0;      // Trecorder.SampleClock
  bool Detailed = false;         // "FAT подробно"
  bool WithCorrections = false;  // "с поправками"
};

struct FatReadingResult {
  bool Read = false;        // false: refused, or the line failed; the table is as it was
  bool LineFailed = false;  // a FAT page did not come whole however often it was asked for
  FatListing Listing;
  FatGrid Grid;
  bool BrokenNumbering = false;
  bool Capped = false;
  bool TimedOut = false;  // a batch fell silent for kFatPageWaitMs (its page was then asked for alone)
};

inline constexpr uint32_t kFatPageWaitMs = 3000;
inline constexpr uint16_t kFatBatchPages = 256;
// How often a FAT page that failed on the line is asked for alone before the reading gives up.
inline constexpr unsigned kFatPageTries = 5;

// Reads the FAT into `table`; `status` receives the status read at the start (the program's global copy).
FatReadingResult ReadFat(FatLinkOps& link, FatTable& table, StatusBlock& status,
                         const FatReadingOptions& options, const FatReadingUi& ui);

}  // namespace recorder
