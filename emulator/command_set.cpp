/*
 * Emulates the recorder's command handlers. Install registers one shared CommandSet for status,
 * mode, page-stream, data-flash and RAM commands, and as the line's refill callback. Each handler
 * holds the shared pointer, so the set lives as long as the recorder keeps them. OnPages starts a
 * stream of card pages, which Refill sends one frame at a time through SendCardPage with its line
 * faults; in mode 1 with live data on, Refill sends generated live blocks instead. sequence_
 * carries the reply code across both kinds of frame, and remaining_ also decides whether status
 * requests are answered.
 */
#include "emulator/command_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "emulator/device_layout.h"
#include "platform/clock.h"

namespace emulator {
namespace {

constexpr uint8_t kModeCode = 35;
constexpr uint32_t kRecorderEpochUnix = 315'964'800;  // 1980-01-06 00:00:00
constexpr uint8_t kPageCheckBase = 0x9D;

// Byte sum modulo 256, used for the page checks of live blocks.
uint8_t SumOf(const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

}  // namespace

std::shared_ptr<CommandSet> CommandSet::Install(Recorder& recorder, const CommandSetOptions& options) {
  std::shared_ptr<CommandSet> set(new CommandSet(recorder, options));
  // Each lambda captures the shared pointer, so the recorder's handlers keep the set alive after
  // the caller drops its own copy.
  recorder.SetHandler(kCommandStatus, 36, [set](Recorder&, const Command& c) { set->OnStatus(c); });
  recorder.SetHandler(kCommandMode, kModeCode, [set](Recorder&, const Command& c) { set->OnMode(c); });
  recorder.SetHandler(kCommandPages, 0, [set](Recorder&, const Command& c) { set->OnPages(c); });
  for (uint8_t direction : {uint8_t{0}, uint8_t{1}}) {
    recorder.SetHandler(kCommandDataFlash, direction,
                        [set](Recorder&, const Command& c) { set->OnDataFlash(c); });
  }
  // RAM reads are registered under every code because the code carries the low byte of the address
  // (see OnRam).
  for (int code = 0; code < 256; ++code) {
    recorder.SetHandler(kCommandRam, static_cast<uint8_t>(code),
                        [set](Recorder&, const Command& c) { set->OnRam(c); });
  }
  recorder.SetRefill([set](Recorder&) { set->Refill(); });
  return set;
}

void CommandSet::OnStatus(const Command&) {
  DeviceState& st = recorder_.State();
  // A recorder busy streaming pages or live blocks stays silent to status requests unless
  // statusDuringStream allows a reply.
  const bool streaming = remaining_ > 0 || (st.mode == 1 && options_.liveData);
  if (streaming && !options_.statusDuringStream) return;
  // The recorder's clock runs on.
  const platform::UtcTime now = platform::CurrentClock().NowUtc();
  // The time field advances only while bit 0 of the system register is set and the host clock is
  // past the recorder's epoch, so the subtraction cannot wrap.
  if (now.unixSeconds > kRecorderEpochUnix && (st.status[status::kSysRG] & 0x01)) {
    Put32(&st.status[status::kTUnit], static_cast<uint32_t>(now.unixSeconds - kRecorderEpochUnix));
  }
  if (options_.statusLatencyMs) recorder_.SendGap(options_.statusLatencyMs);
  recorder_.SendReply(kReplyStatus, 0, st.status);
}

void CommandSet::OnMode(const Command& c) {
  DeviceState& st = recorder_.State();
  const uint8_t mode = c.subCode;
  uint8_t& rg = st.status[status::kSysRG];
  switch (mode) {
    case 0:
      // Mode 0 clears bits 1 and 2 and ends any page stream at once, so the next Refill sends
      // nothing.
      rg &= static_cast<uint8_t>(~0x06);
      remaining_ = 0;
      break;
    case 1:
      rg = static_cast<uint8_t>((rg & ~0x06) | 0x02);
      // Mode 1 restarts the live sample count and anchors live block times at the recorder's
      // current time field.
      liveSample_ = 0;
      liveStartSecond_ = Get32(&st.status[status::kTUnit]);
      break;
    case 2:
      rg |= 0x06;
      break;
    case 3:
      EraseFat();
      rg |= 0x06;
      break;
    // Unknown modes change nothing and get no reply.
    default:
      return;
  }
  st.mode = mode;
  if (options_.modeDelayMs) recorder_.SendGap(options_.modeDelayMs);
  // A non-negative echoMode replaces the mode in the reply, while the state still takes the
  // requested mode.
  const uint8_t echoed = options_.echoMode >= 0 ? static_cast<uint8_t>(options_.echoMode) : mode;
  const uint8_t body[2] = {kModeCode, echoed};
  recorder_.SendReply(kReplyMode, 0, body);
}

void CommandSet::EraseFat() {
  DeviceState& st = recorder_.State();
  // The status holds the FAT and data starts in units of 256 pages: FatPage 1 and DataPage 2 erase
  // pages 256 to 511.
  const uint32_t fatBegin = st.status[status::kFatPage] * 256u;
  const uint32_t fatEnd = st.status[status::kDataPage] * 256u;
  for (uint32_t p = fatBegin; p < fatEnd; ++p) {
    uint8_t* page = PageAt(st.card, p);
    // Erasing stops at the first page past the card image.
    if (page == nullptr) break;
    std::memset(page, 0xFF, kPageBytes);
  }
  st.status[status::kFiles] = 0;
  // The last-FAT-page field keeps only the low 16 bits of fatBegin.
  Put16(&st.status[status::kLastPgFat], static_cast<uint16_t>(fatBegin));
  Put32(&st.status[status::kLastPg], fatEnd);
}

void CommandSet::StartStream(uint32_t first, uint32_t count) {
  next_ = first;
  remaining_ = count;
  sentInStream_ = 0;
}

void CommandSet::OnPages(const Command& c) {
  if (c.subCode != 0 || c.payload.size() < 6) return;
  // Payload: a 32-bit first page, then a 16-bit count. A new request replaces any stream still
  // running.
  StartStream(Get32(c.payload.data()), Get16(c.payload.data() + 4));
  // Later stream bytes follow what is already on the line.
  if (recorder_.Line().Empty()) Refill();
}

void CommandSet::Refill() {
  // Each call puts out one frame. The line calls back through the refill set in Install for the
  // next one.
  if (remaining_ > 0) {
    SendNextPage();
  } else if (recorder_.State().mode == 1 && options_.liveData) {
    SendLiveBlock();
  }
}

void CommandSet::SendNextPage() {
  DeviceState& st = recorder_.State();
  uint8_t page[kPageBytes];
  if (const uint8_t* stored = PageAt(st.card, next_)) {
    std::memcpy(page, stored, kPageBytes);
  } else {
    std::memset(page, 0xFF, kPageBytes);  // beyond the image: erased flash
  }
  // SendCardPage may shift the code by a code-jump fault; keeping the code it returns makes every
  // later frame follow the shift. The lambda lets stale-frame faults fetch earlier card pages.
  sequence_ = SendCardPage(
      recorder_, kReplyPage, static_cast<uint8_t>(sequence_ + 1), next_, page, options_.lineFaults,
      [&st](uint32_t number) -> const uint8_t* { return PageAt(st.card, number); }, sentInStream_);
  ++next_;
  --remaining_;
  ++sentInStream_;
  ++streamed_;
  // An ack carries the count of pages sent in this stream, low byte first. It comes every
  // ackEveryPages pages but never after the last page: with 8 and a 16-page stream, there is one
  // ack, after page 8.
  if (options_.ackEveryPages && sentInStream_ % options_.ackEveryPages == 0 && remaining_ > 0) {
    const uint8_t ack[2] = {static_cast<uint8_t>(sentInStream_), static_cast<uint8_t>(sentInStream_ >> 8)};
    recorder_.SendReply(kReplyAck, 0, ack);
  }
}

void CommandSet::SendLiveBlock() {
  DeviceState& st = recorder_.State();
  const uint8_t mask = st.status[status::kChannelMask];
  // A zero channel mask counts as one channel, so the divisions below never divide by zero.
  const unsigned channels =
      std::popcount(static_cast<unsigned>(mask)) ? std::popcount(static_cast<unsigned>(mask)) : 1;
  const uint8_t* setupPage = PageAt(st.dataFlash, 0);
  uint32_t rate = setupPage ? Get16(setupPage + setup::kSampleRate) : 0;
  // Without a setup page in data flash, or with a zero rate there, 100 Hz is assumed.
  if (rate == 0) rate = 100;
  // The 495 bytes hold 165 three-byte values, e.g. 55 per channel for three channels, truncated so
  // every channel gets the same count.
  unsigned perChannel = 495 / 3 / channels;
  unsigned values = perChannel * channels;
  uint8_t page[kPageBytes] = {};
  if (options_.liveSignal) {
    values = FillLiveValues(*options_.liveSignal, channels, liveDrawn_, page);
    perChannel = std::max(1u, values / channels);
  }
  page[0] = 0x20;
  page[1] = static_cast<uint8_t>(channels - 1);
  Put16(page + 2, static_cast<uint16_t>(liveSample_ % rate));
  Put32(page + 4, static_cast<uint32_t>(liveStartSecond_ + liveSample_ / rate));
  Put16(page + 8, ++liveSerial_);
  page[11] = static_cast<uint8_t>(values);
  // Check byte of the 16-byte header: with it, those bytes plus kPageCheckBase sum to zero modulo
  // 256. Byte 511 does the same for the whole page.
  page[15] = static_cast<uint8_t>(0u - kPageCheckBase - SumOf(page, 15));
  for (unsigned i = 0; i < values && !options_.liveSignal; ++i) {
    // A slow sine-like triangle per channel around the converter's zero.
    const uint64_t n = liveSample_ + i / channels;
    // Values run from -100000 to 99999, each channel 50000 of the 200000 period behind the
    // previous one. They are stored as 24-bit little-endian around 0x800000.
    const int32_t wave = static_cast<int32_t>((n * 997 + (i % channels) * 50'000) % 200'000) - 100'000;
    const uint32_t v = static_cast<uint32_t>(0x800000 + wave);
    page[16 + 3 * i] = static_cast<uint8_t>(v);
    page[17 + 3 * i] = static_cast<uint8_t>(v >> 8);
    page[18 + 3 * i] = static_cast<uint8_t>(v >> 16);
  }
  page[511] = static_cast<uint8_t>(0u - kPageCheckBase - SumOf(page, 511));
  // Tamper runs after both checks are set, so it can spoil a block the PC should then refuse.
  if (options_.liveSignal && options_.liveSignal->Tamper) options_.liveSignal->Tamper(liveBlocks_, page);
  if (options_.keepLiveBlocks) {
    // The lock guards liveSent_ against LiveBlocksSent, which returns a copy under the same lock.
    std::lock_guard lock(sentMutex_);
    liveSent_.emplace_back(page, page + kPageBytes);
  }
  // The gap before a block is the time its samples span: 55 per channel at 100 Hz gives 550 ms. A
  // span under 1 ms becomes 1 ms.
  const uint32_t intervalMs = static_cast<uint32_t>(uint64_t{perChannel} * 1000 / rate);
  recorder_.SendGap(intervalMs ? intervalMs : 1);
  recorder_.SendReply(kReplyPage, ++sequence_, page);
  liveSample_ += perChannel;
  ++liveBlocks_;
}

std::vector<std::vector<uint8_t>> CommandSet::LiveBlocksSent() const {
  std::lock_guard lock(sentMutex_);
  return liveSent_;
}

void CommandSet::OnDataFlash(const Command& c) {
  DeviceState& st = recorder_.State();
  const uint8_t direction = c.code;
  // Writes (code 1) use sub-codes 16 higher than reads: sub-code 18 writes page 2.
  const uint8_t page = static_cast<uint8_t>(c.subCode - 16 * direction);
  // Data flash grows to hold the page, with new bytes erased to 0xFF, before either a read or a
  // write.
  if (st.dataFlash.size() < (page + 1u) * kPageBytes) st.dataFlash.resize((page + 1u) * kPageBytes, 0xFF);
  uint8_t* stored = PageAt(st.dataFlash, page);
  if (options_.dataFlashLatencyMs) recorder_.SendGap(options_.dataFlashLatencyMs);
  if (direction == 1) {
    // A write without exactly one page of payload gets no reply, though the flash may already have
    // grown.
    if (c.payload.size() != kPageBytes) return;
    std::memcpy(stored, c.payload.data(), kPageBytes);
    const uint8_t body[2] = {direction, page};
    recorder_.SendReply(kReplyDataFlash, 0, body);
    return;
  }
  recorder_.SendReply(kReplyDataFlash, 0, std::span<const uint8_t>(stored, kPageBytes));
}

void CommandSet::OnRam(const Command& c) {
  DeviceState& st = recorder_.State();
  // The code is the low byte and the sub-code the high byte of a 16-bit address. Bytes past the
  // end of RAM read as 0.
  const size_t address = static_cast<size_t>(c.code) | static_cast<size_t>(c.subCode) << 8;
  uint8_t block[kPageBytes];
  for (size_t i = 0; i < kPageBytes; ++i) block[i] = address + i < st.ram.size() ? st.ram[address + i] : 0;
  if (options_.ramLatencyMs) recorder_.SendGap(options_.ramLatencyMs);
  recorder_.SendReply(kReplyRam, 0, block);
}

}  // namespace emulator
