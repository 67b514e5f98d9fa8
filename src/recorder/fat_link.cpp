#include "recorder/fat_link.h"

#include <cstring>

#include "platform/clock.h"
#include "recorder/card_page.h"
#include "recorder/frames.h"
#include "recorder/page_reader.h"
#include "recorder/unit_commands.h"

namespace recorder {

namespace {
constexpr uint32_t kStopQuietMs = 2000;
// How long the recorder is asked whether it records before a stop.
constexpr uint32_t kStopStatusMs = 4000;
constexpr uint32_t kRunOutQuietMs = 3500;
constexpr uint32_t kRunOutMostMs = 60'000;

uint32_t Since(uint32_t start) { return platform::TicksSince(start, platform::GetTickCount()); }
}  // namespace

uint32_t UnitLinkFatOps::Drain() { return link_.DrainMessages(); }

uint8_t UnitLinkFatOps::ReadStatus(StatusBlock& status) { return recorder::ReadStatus(link_, status); }

// What older exchanges left on the line would be taken for the first pages asked for.
bool UnitLinkFatOps::RequestPages(uint32_t firstPage, uint16_t count) {
  link_.DropPending();
  return recorder::RequestPages(link_, firstPage, count);
}

// The stop command (mode 0) ends a page stream; its echo follows the last page sent. A recorder that has
// fallen silent is not waited for. The stop also ends a registration, or the wait for one: it is sent
// only when the recorder, asked first, says it neither records nor waits; its answer comes after the
// frame on the line, which may pause in it for seconds. Otherwise the rest of the stream is let run out.
void UnitLinkFatOps::StopStream() {
  const uint32_t start = platform::GetTickCount();
  const uint16_t writeErrors = link_.WriteErrors;
  StatusBlock status{};
  while (Since(start) < kStopStatusMs && link_.WriteErrors == writeErrors) {
    if (recorder::ReadStatus(link_, status) != kDone) continue;
    if (!(status.sysRG & kRgWaiting)) {
      SetTransmission(link_, kModeStop, kStopQuietMs);
      return;
    }
    break;
  }
  RunOut();
}

// Receives and drops what comes until the line has brought nothing for kRunOutQuietMs (longer than the
// line pauses within a stream), for kRunOutMostMs at most.
void UnitLinkFatOps::RunOut() {
  const uint32_t start = platform::GetTickCount();
  uint32_t heard = start;
  while (Since(start) < kRunOutMostMs && Since(heard) < kRunOutQuietMs) {
    const uint64_t before = link_.BytesRead;
    uint16_t error = 0;
    uint8_t type = 0;
    uint8_t code = 0;
    link_.ReceiveMessage(error, link_.Dropped, type, code, link_.Buffer);
    if (link_.BytesRead != before) heard = platform::GetTickCount();
  }
  link_.DropHeld();
}

uint16_t UnitLinkFatOps::Receive(uint8_t& type, uint8_t& code, bool& spoilt, uint8_t* buffer) {
  uint16_t error = 0;
  const uint16_t count = link_.ReceiveMessage(error, link_.Dropped, type, code, buffer);
  // A bad body or a failed read is nothing usable; it, and bytes dropped before a frame, tell that the
  // line lost or stuffed bytes.
  spoilt = error != kReceiveOk || link_.Dropped != 0;
  return spoilt ? 0 : count;
}

bool UnitLinkFatOps::ReadPage(uint32_t page, uint32_t waitMs, uint8_t* buffer) {
  link_.DropPending();
  if (recorder::RequestPages(link_, page, 1)) return false;
  const uint32_t start = platform::GetTickCount();
  for (;;) {
    const uint32_t spent = platform::TicksSince(start, platform::GetTickCount());
    if (spent >= waitMs) return false;
    uint16_t error = 0;
    uint8_t type = 0;
    uint8_t code = 0;
    const uint16_t count = link_.ReceiveReply(error, link_.Dropped, type, code, buffer, waitMs - spent);
    // The one frame asked for came spoilt: nothing more will come.
    if (error == kBadBodyCheck || error == kBodyIncomplete) return false;
    if (error == kReceiveOk && count == kPageCount && (type & 0xF0) == 0x20) return true;
  }
}

void UnitLinkPageSource::Drain() { link_.DrainMessages(); }

// The page is taken when two answers in a row agree: a frame an older exchange left on the line would
// be taken for the answer, and is not followed by its like. A request without an answer ends the read.
std::optional<std::array<uint8_t, kCardPageSize>> UnitLinkPageSource::ReadPage(uint32_t page,
                                                                               std::string& log) {
  std::optional<std::array<uint8_t, kCardPageSize>> previous;
  for (unsigned ask = 0; ask <= kPageRunTries; ++ask) {
    if (ReadCardPage(link_, page) != kDone) {
      log = link_.Log;
      return std::nullopt;
    }
    std::array<uint8_t, kCardPageSize> bytes;
    std::memcpy(bytes.data(), link_.Buffer, bytes.size());
    if (previous == bytes) return bytes;
    previous = bytes;
  }
  log = link_.Log + " ответы не сошлись\n";
  return std::nullopt;
}

}  // namespace recorder
