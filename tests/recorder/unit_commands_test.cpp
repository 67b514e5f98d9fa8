/*
 * Tests the recorder's unit commands (status, mode change, card and DataFlash pages, RAM, setup
 * block) against an emulated recorder reached through a test link and a test clock. Each
 * CommandTest case starts from the default device with a freshly installed command set and an open
 * link. Cases then swap in per-command handlers that delay, drop, cut or corrupt replies. They
 * check the bytes written, the result codes, the buffers filled, the link log and the time spent.
 * The last two tests build their own bus or bare device state instead of using the fixture.
 */
#include "recorder/unit_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

#include "emulator/command_set.h"
#include "emulator/default_device.h"
#include "emulator/device_layout.h"
#include "emulator/emulated_backend.h"
#include "emulator/reply_frame.h"
#include "link_fixture.h"
#include "recorder/frames.h"

namespace recorder {
namespace {

using emulator::Op;

// Fixture whose Unit(), link, clock, device and driver come from LinkTest; every case here shares
// one emulated recorder and one open link.
class CommandTest : public testing::LinkTest {
 protected:
  // The device state is filled first, the command set is installed over it, and the link is opened
  // last, so the first command meets a recorder that already has its default contents.
  void SetUp() override {
    emulator::SetUpDefaultDevice(Unit().State());
    set = emulator::CommandSet::Install(Unit());
    Open();
  }
  // Returns a reference into the emulated status bytes, so a test sees what a command changed on
  // the recorder side.
  uint8_t& Status(size_t offset) { return Unit().State().status[offset]; }
  // Replaces the recorder's answer to a page request.
  void OnPageRequest(std::function<void(emulator::Recorder&)> answer) {
    // Handler for the page command with code 0; the Command argument is ignored, so every page
    // request gets the same scripted answer.
    Unit().SetHandler(emulator::kCommandPages, 0,
                      [answer](emulator::Recorder& r, const emulator::Command&) { answer(r); });
  }
  // Tests assign a fresh Install result to drop handlers and stream options that an earlier step
  // changed.
  std::shared_ptr<emulator::CommandSet> set;
};

// The size check comes first, so text.size() - tail.size() cannot wrap; for example "ab\n0" with
// tail "\n0" compares from offset 2.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Byte i is seed + 7*i modulo 256, so seed 3 gives 3, 10, 17, ... Because 7 is odd, 256
// consecutive bytes are all different and different seeds give different pages.
std::vector<uint8_t> PageOf(uint8_t seed) {
  std::vector<uint8_t> p(512);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(seed + 7 * i);
  return p;
}

TEST_F(CommandTest, StatusRequestFrameAndReply) {
  StatusBlock s{};
  ASSERT_EQ(ReadStatus(link, s), kDone);
  EXPECT_EQ(device.lastWrite, (std::vector<uint8_t>{0x55, 0x02, 0x03, 0xA6, 0x24, 0x05, 0x44, 0x93}));
  // rfind with position 0 is a starts-with test: the log must begin with the request text and the
  // written bytes.
  EXPECT_EQ(link.Log.rfind("чтение статуса Unit'a\n\n туда:   55 02 03 A6.  24 05 44 93", 0), 0u) << link.Log;
  EXPECT_EQ(UnitNumber(s), 5);
  EXPECT_EQ(UnitSeries(s), 0x1A);
  EXPECT_EQ(s.ChannelMask, 0x07);
  EXPECT_EQ(SampleClock(s), 1000u);
  // The check byte stays with the copy: body and check byte sum to zero.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
  // The copy keeps the check byte: the kStatusReplySize bytes, summed modulo 256, give zero.
  EXPECT_EQ(std::accumulate(bytes, bytes + kStatusReplySize, 0u) % 256, 0u);
}

TEST_F(CommandTest, StatusAmidAPageStreamStillArrives) {
  // The stream is started with acknowledgements off, and the loop below expects a page frame from
  // each of the first three receptions.
  set->Options().ackEveryPages = 0;
  set->StartStream(0x4000, 500);
  // Let a few pages reach the line before the request.
  for (int i = 0; i < 3; ++i) {
    uint16_t e, d;
    uint8_t t, c;
    ASSERT_EQ(link.ReceiveMessage(e, d, t, c, link.Buffer), kPageCount);
  }
  uint8_t dest[kStatusReplySize] = {};
  EXPECT_EQ(ReadStatus(link, dest), kDone);
  EXPECT_EQ(dest[41], 0x07);
  // The status read took its reply out of a running stream and left the rest of the stream
  // pending.
  EXPECT_GT(set->PagesPending(), 0u);
}

TEST_F(CommandTest, ACommandFindsItsReplyAfterAFrameTheLineCut) {
  // A page frame of an older exchange, cut on the line (or whole, never taken): its start is held in the
  // link, waits in the driver's queue, or comes late, after the status read that caused it gave up. Each
  // command still gets its own reply, whole and within its own wait, and takes no older frame for it.
  enum class Arrival { HeldInLink, InDriverQueue, AfterTheNextCommand };
  struct Command {
    const char* name;
    uint32_t mostMs;            // well within the command's own wait
    std::function<bool()> run;  // true when the command ended as it should (its reply right)
  };
  // Card page 40 holds the PageOf(9) contents, so the "card page" command can tell its own reply
  // from the cut PageOf(3) frame.
  const std::vector<uint8_t> cardPage = PageOf(9);
  constexpr uint32_t kCardPage = 40;
  const std::vector<Command> commands = {
      {"status", 400,
       [&] {
         uint8_t dest[kStatusReplySize] = {};
         return ReadStatus(link, dest) == kDone && dest[41] == 0x07;
       }},
      {"DataFlash page", 400,
       [&] {
         uint8_t buffer[kDfBufferBytes] = {};
         return ReadWriteDfPage(link, 0, 1, buffer) == kDone &&
                std::memcmp(buffer, Unit().State().dataFlash.data() + 512, 512) == 0;
       }},
      {"card page", 400,
       [&] {
         return ReadCardPage(link, kCardPage) == kDone &&
                std::vector<uint8_t>(link.Buffer, link.Buffer + 512) == cardPage;
       }},
      // The older frame's body time does not stretch a wait that brings nothing.
      {"status, unanswered", kStatusWaitMs + 20,
       [&] {
         Unit().SetAnswering(false);
         uint8_t dest[kStatusReplySize] = {};
         const uint8_t result = ReadStatus(link, dest);
         Unit().SetAnswering(true);
         return result == kNoAnswer;
       }},
  };
  std::vector<uint8_t> frame;
  // One reply frame of type 0x24 carrying a 512-byte page. Each round keeps its first 6 +
  // bodyBytes bytes; per the loop's note, bodyBytes 513 is the whole frame.
  emulator::AppendReply(frame, 0x24, 0, PageOf(3).data(), 512);
  for (const Command& command : commands) {
    for (const Arrival arrival :
         {Arrival::HeldInLink, Arrival::InDriverQueue, Arrival::AfterTheNextCommand}) {
      // 513: the whole frame, a page of an older request that no reception took.
      for (const size_t bodyBytes : {size_t{0}, size_t{106}, size_t{194}, size_t{400}, size_t{513}}) {
        // The whole frame only makes sense waiting unread in the driver queue. That gives 4
        // commands × (3 arrivals × 4 cuts + 1) = 52 rounds.
        if (bodyBytes == 513 && arrival != Arrival::InDriverQueue) continue;
        SCOPED_TRACE(::testing::Message() << command.name << ", arrival " << static_cast<int>(arrival)
                                          << ", cut after " << bodyBytes << " body bytes");
        // A fresh command set, an empty line and an empty message queue keep one round's leftovers
        // out of the next. The status handler set in the late-arrival case is dropped here too.
        set = emulator::CommandSet::Install(Unit());
        Unit().Line().Clear();
        ASSERT_EQ(link.DrainMessages(), 0u);
        auto& card = Unit().State().card;
        // The card holds 41 pages (20992 bytes), with cardPage copied at byte 40 × 512 = 20480.
        card.assign((kCardPage + 1) * 512, 0);
        std::copy(cardPage.begin(), cardPage.end(), card.begin() + kCardPage * 512);
        const auto cut = std::span(frame).first(6 + bodyBytes);
        switch (arrival) {
          // The cut frame reaches the link, and one reception takes its start: no message (0),
          // kBodyIncomplete, and bytes held in the link.
          case Arrival::HeldInLink: {
            Unit().SendRaw(cut);
            uint16_t e, d;
            uint8_t t, c;
            EXPECT_EQ(link.ReceiveMessage(e, d, t, c, link.Buffer), 0u);
            EXPECT_EQ(e, kBodyIncomplete);
            ASSERT_GT(link.HeldBytes(), 0u);
            break;
          }
          // The frame is sent and 100 ms pass with no reception, so it stays in the driver's
          // queue.
          case Arrival::InDriverQueue:
            Unit().SendRaw(cut);
            clock.Advance(100);
            break;
          case Arrival::AfterTheNextCommand: {
            // The status read that caused the frame gives up before it comes.
            Unit().SetHandler(emulator::kCommandStatus, 36,
                              [cut](emulator::Recorder& r, const emulator::Command&) {
                                // The reply is delayed by a 600 ms gap; ReadStatus returns
                                // kNoAnswer before it arrives, so the cut frame lands after the
                                // read has ended.
                                r.SendGap(600);
                                r.SendRaw(cut);
                              });
            uint8_t dest[kStatusReplySize] = {};
            EXPECT_EQ(ReadStatus(link, dest), kNoAnswer);
            // Reinstalling puts back the default status handler before the command under test
            // runs.
            set = emulator::CommandSet::Install(Unit());
            break;
          }
        }
        const uint32_t start = clock.GetTickCount();
        EXPECT_TRUE(command.run()) << link.Log;
        // Each command must finish within its own mostMs, even after meeting the older frame.
        EXPECT_LT(clock.GetTickCount() - start, command.mostMs);
      }
    }
  }
}

TEST_F(CommandTest, OnlyPagesGiveOneWithThePageCount) {
  // With status replies off while streaming, ReadStatus sees only page frames for its whole wait
  // and ends with kNotWritten.
  set->Options().statusDuringStream = false;
  set->Options().ackEveryPages = 0;
  set->StartStream(0x4000, 5000);
  uint8_t dest[kStatusReplySize] = {};
  const uint32_t start = clock.GetTickCount();
  EXPECT_EQ(ReadStatus(link, dest), kNotWritten);
  EXPECT_GE(clock.GetTickCount() - start, kStatusWaitMs);
  // The log's last line is the number of pages the read passed over. It must parse as a count
  // above 3 and be followed by nothing.
  const size_t cut = link.Log.rfind('\n');
  ASSERT_NE(cut, std::string::npos);
  const int pages = std::stoi(link.Log.substr(cut + 1));
  EXPECT_GT(pages, 3);
  EXPECT_EQ(link.Log.substr(cut), "\n" + std::to_string(pages));

  // Nothing at all: no answer.
  set->StartStream(0, 0);
  Unit().Line().Clear();
  link.DrainMessages();
  Unit().SetAnswering(false);
  EXPECT_EQ(ReadStatus(link, dest), kNoAnswer);
  EXPECT_TRUE(EndsWith(link.Log, "\n0"));
}

TEST_F(CommandTest, WriteFailuresAreCountedAndNamed) {
  uint8_t dest[kStatusReplySize];
  // Each FailNext makes the next driver write fail, and each of the five commands below adds one
  // to WriteErrors.
  driver.FailNext(Op::Write, platform::ftdi::FT_IO_ERROR);
  EXPECT_EQ(ReadStatus(link, dest), kNotWritten);
  EXPECT_EQ(link.WriteErrors, 1u);
  EXPECT_NE(link.Log.find(";  FT_IO_ERROR - ошибка записи команды!   "), std::string::npos) << link.Log;

  driver.FailNext(Op::Write, platform::ftdi::FT_IO_ERROR);
  EXPECT_EQ(SetTransmission(link, 0), kNotWritten);
  EXPECT_TRUE(EndsWith(link.Log, " error!;"));
  driver.FailNext(Op::Write, platform::ftdi::FT_IO_ERROR);
  // RequestPages reports failure with true; the stream test expects false after a good write.
  EXPECT_TRUE(RequestPages(link, 0, 1));
  driver.FailNext(Op::Write, platform::ftdi::FT_IO_ERROR);
  uint8_t buffer[kDfBufferBytes] = {};
  EXPECT_EQ(ReadWriteDfPage(link, 0, 0, buffer), kNotWritten);
  driver.FailNext(Op::Write, platform::ftdi::FT_IO_ERROR);
  EXPECT_EQ(ReadRam(link, 0), kNotWritten);
  EXPECT_EQ(link.WriteErrors, 5u);
}

TEST_F(CommandTest, ModeChangeWaitsForItsOwnEcho) {
  // The recorder echoes the new mode only after 2500 ms, and the command must wait that long
  // rather than take an earlier frame.
  set->Options().modeDelayMs = 2500;
  const uint32_t start = clock.GetTickCount();
  ASSERT_EQ(SetTransmission(link, kModeRegistration), kDone);
  EXPECT_GE(clock.GetTickCount() - start, 2500u);
  EXPECT_TRUE(EndsWith(link.Log, "\n3  3  35  2")) << link.Log;
  EXPECT_EQ(Status(emulator::status::kSysRG) & 0x06, 0x06);

  // With a wrong mode echoed, the command waits the full kModeWaitMs (under 100 ms more) and
  // returns kNoAnswer. The recorder still acted on the stop, so the two sysRG bits are cleared.
  set->Options().echoMode = 1;  // the recorder echoes another mode
  const uint32_t again = clock.GetTickCount();
  EXPECT_EQ(SetTransmission(link, kModeStop), kNoAnswer);
  EXPECT_GE(clock.GetTickCount() - again, kModeWaitMs);
  EXPECT_LT(clock.GetTickCount() - again, kModeWaitMs + 100);
  EXPECT_EQ(Status(emulator::status::kSysRG) & 0x06, 0);
}

TEST_F(CommandTest, RegistrationWithErasureClearsTheFat) {
  auto& card = Unit().State().card;
  // The card has 0x4000 pages of 0x11. After the erase, bytes from page 0x1000 to the end are
  // 0xFF, while the byte just before page 0x1000 stays 0x11.
  card.assign(0x4000 * 512, 0x11);
  set->Options().modeDelayMs = 10;
  ASSERT_EQ(SetTransmission(link, kModeRegistrationErase), kDone);
  EXPECT_EQ(card[0x1000 * 512], 0xFF);
  EXPECT_EQ(card[0x4000 * 512 - 1], 0xFF);
  EXPECT_EQ(card[0x1000 * 512 - 1], 0x11);
  StatusBlock s{};
  ASSERT_EQ(ReadStatus(link, s), kDone);
  EXPECT_EQ(s.Files, 0);
  EXPECT_EQ(s.LastPgFat, 0x1000);
  EXPECT_EQ(s.sysRG & 0x06, 0x06);
}

TEST_F(CommandTest, TransmissionSendsLiveBlocks) {
  set->Options().modeDelayMs = 10;
  ASSERT_EQ(SetTransmission(link, kModeTransmission), kDone);
  uint16_t previousSerial = 0;
  for (int i = 0; i < 5; ++i) {
    uint16_t e, d;
    uint8_t t, c;
    uint16_t n = 0;
    // ReceiveMessage returns 0 until a whole message is in, so it is polled up to 200 times per
    // block.
    for (int tries = 0; tries < 200 && n == 0; ++tries) n = link.ReceiveMessage(e, d, t, c, link.Buffer);
    ASSERT_EQ(n, kPageCount);
    EXPECT_NE(t & 0x60, 0);
    // Each live block checks out twice: 0x9D plus its 512 bytes is zero modulo 256, and so is 0x9D
    // plus its first 16 bytes.
    EXPECT_EQ((0x9D + std::accumulate(link.Buffer, link.Buffer + 512, 0u)) % 256, 0u);
    EXPECT_EQ((0x9D + std::accumulate(link.Buffer, link.Buffer + 16, 0u)) % 256, 0u);
    // The 16-bit value at byte 8 rises by one from each block to the next.
    const uint16_t serial = emulator::Get16(link.Buffer + 8);
    if (i > 0) {
      EXPECT_EQ(serial, previousSerial + 1);
    }
    previousSerial = serial;
  }
  // The stop's echo arrives between live blocks, and SetTransmission still finds it.
  EXPECT_EQ(SetTransmission(link, kModeStop), kDone);  // the echo comes through the stream
}

TEST_F(CommandTest, PageStreamCarriesRunningCodesAndAcknowledgements) {
  auto& card = Unit().State().card;
  card.resize(0x4100 * 512);
  // Each byte of card page i holds i modulo 256, so page 0x4000 + n starts with byte n; the loop
  // checks this as Buffer[0].
  for (size_t i = 0; i < card.size(); ++i) card[i] = static_cast<uint8_t>(i / 512);
  // One acknowledgement every four pages, so ten pages bring two (after pages 4 and 8).
  set->Options().ackEveryPages = 4;
  ASSERT_FALSE(RequestPages(link, 0x4000, 10));
  EXPECT_EQ(device.lastWrite, (std::vector<uint8_t>{0x55, 0x04, 0x08, 0x9F, 0x00, 0x00, 0x00, 0x40, 0x00,
                                                    0x00, 0x0A, 0x00, 0xB6}));
  int pages = 0, acks = 0;
  int previousCode = -1;
  for (int tries = 0; tries < 2000 && pages < 10; ++tries) {
    uint16_t e, d;
    uint8_t t, c;
    const uint16_t n = link.ReceiveMessage(e, d, t, c, link.Buffer);
    // An acknowledgement counts only when it has the acknowledgement count and 4 in the low nibble
    // of t.
    if (n == kAckCount && (t & 0x0F) == 4) ++acks;
    if (n != kPageCount) continue;
    EXPECT_EQ(t & 0xF0, 0x20);
    EXPECT_EQ(link.Buffer[0], static_cast<uint8_t>(0x4000 + pages));
    if (previousCode >= 0) {
      // The running code c goes up by one from each page to the next.
      EXPECT_EQ(c, static_cast<uint8_t>(previousCode + 1));
    }
    previousCode = c;
    ++pages;
  }
  EXPECT_EQ(pages, 10);
  EXPECT_EQ(acks, 2);
}

TEST_F(CommandTest, CardPageSurvivesAcknowledgementsButNotSilence) {
  // Four acknowledgements, each followed by a 3000 ms gap, come before the page. The read lasts at
  // least 12000 ms, so each acknowledgement restarts the wait.
  OnPageRequest([](emulator::Recorder& r) {
    const uint8_t ack[2] = {1, 0};
    for (int i = 0; i < 4; ++i) {
      r.SendReply(0x04, 0, ack);
      r.SendGap(3000);
    }
    r.SendReply(0x24, 9, PageOf(3));
  });
  const uint32_t start = clock.GetTickCount();
  ASSERT_EQ(ReadCardPage(link, 77), kDone);
  EXPECT_GE(clock.GetTickCount() - start, 12'000u);
  EXPECT_EQ(std::vector<uint8_t>(link.Buffer, link.Buffer + 512), PageOf(3));
  EXPECT_TRUE(EndsWith(link.Log, "; *** "));
  EXPECT_EQ(link.Log.rfind("12:  513 - N;   com 36/  err  0;\n 03 0A 11", 0), 0u) << link.Log;

  // One acknowledgement, then 4100 ms of silence: the wait ends between 4000 and 4200 ms with
  // kNoAnswer, before the page arrives.
  OnPageRequest([](emulator::Recorder& r) {
    const uint8_t ack[2] = {1, 0};
    r.SendReply(0x04, 0, ack);
    r.SendGap(4100);
    r.SendReply(0x24, 9, PageOf(3));
  });
  const uint32_t again = clock.GetTickCount();
  EXPECT_EQ(ReadCardPage(link, 78), kNoAnswer);
  EXPECT_GE(clock.GetTickCount() - again, 4000u);
  EXPECT_LT(clock.GetTickCount() - again, 4200u);
  EXPECT_TRUE(EndsWith(link.Log, " Нет ответа\n")) << link.Log;
}

TEST_F(CommandTest, AReplyWhoseBodyFailsItsCheckIsNeverTheAnswer) {
  // Each wrapper's only answer fails its body check: the count is the right one, the error word is not.
  struct Case {
    const char* name;
    uint8_t type;
    uint8_t commandType;
    uint8_t code;
    std::vector<uint8_t> body;
    std::function<uint8_t()> run;
  };
  uint8_t status[kStatusReplySize];
  const std::vector<Case> cases = {
      {"status", 0x02, emulator::kCommandStatus, 36, std::vector<uint8_t>(240, 3),
       [&] { return ReadStatus(link, status); }},
      {"mode",
       0x03,
       emulator::kCommandMode,
       35,
       {35, kModeRegistration},
       [&] { return SetTransmission(link, kModeRegistration); }},
      {"card page", 0x24, emulator::kCommandPages, 0, PageOf(5), [&] { return ReadCardPage(link, 9); }},
      {"ram", 0x01, emulator::kCommandRam, 0, PageOf(6), [&] { return ReadRam(link, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler stays installed after this iteration, so it captures copies of the body and
    // type.
    const std::vector<uint8_t> body = c.body;
    const uint8_t type = c.type;
    Unit().SetHandler(c.commandType, c.code, [body, type](emulator::Recorder& r, const emulator::Command&) {
      r.SendReply(type, 0, body, emulator::ReplyFault{.badBodyCheck = true});
    });
    EXPECT_NE(c.run(), kDone);
  }
}

TEST_F(CommandTest, APulledCableEndsACardPageWaitWithoutSpinningOrFloodingTheLog) {
  // The request is written; the cable goes before the answer comes.
  OnPageRequest([this](emulator::Recorder&) { device.unplugged = true; });
  const uint32_t start = clock.GetTickCount();
  const uint64_t polls = driver.StatusPolls();
  EXPECT_EQ(ReadCardPage(link, 9), kNoAnswer);
  EXPECT_GE(clock.GetTickCount() - start, kCardPageWaitMs);
  EXPECT_LT(clock.GetTickCount() - start, kCardPageWaitMs + 100);
  // Each failed call pauses at least a millisecond.
  EXPECT_LE(driver.StatusPolls() - polls, kCardPageWaitMs);
  EXPECT_LE(link.Log.size(), kMostLinkLogBytes);
  EXPECT_TRUE(EndsWith(link.Log, ";\nошибка наличия данных в ftdi устройстве!; Нет ответа\n"));
}

TEST_F(CommandTest, DataFlashReadFillRule) {
  uint8_t buffer[kDfBufferBytes];
  // The buffer is prefilled with 0xAA to show which bytes the read writes, leaves alone or zeroes.
  std::memset(buffer, 0xAA, sizeof buffer);
  ASSERT_EQ(ReadWriteDfPage(link, 0, 1, buffer), kDone);
  EXPECT_EQ(device.lastWrite[4], 0);  // code: read
  EXPECT_EQ(device.lastWrite[5], 1);  // sub-code: page
  EXPECT_EQ(0, std::memcmp(buffer, Unit().State().dataFlash.data() + 512, 512));
  // Byte 512 is the reply's check byte: bytes 0..512 sum to zero modulo 256.
  EXPECT_EQ((std::accumulate(buffer, buffer + 513, 0u)) % 256, 0u);  // the check byte came too
  // Bytes 513 and 514 are left untouched, and every byte from 515 to kDfBufferBytes is zeroed.
  EXPECT_EQ(buffer[513], 0xAA);
  EXPECT_EQ(buffer[514], 0xAA);
  for (size_t i = 515; i < kDfBufferBytes; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST_F(CommandTest, GarbledOrShortDataFlashReplyIsNeverDone) {
  uint8_t buffer[kDfBufferBytes] = {};
  Unit().SetHandler(emulator::kCommandDataFlash, 0, [](emulator::Recorder& r, const emulator::Command&) {
    emulator::ReplyFault fault;
    fault.badBodyCheck = true;
    r.SendReply(0x05, 0, PageOf(1), fault);
  });
  // A reply whose body check fails is treated like no reply.
  EXPECT_EQ(ReadWriteDfPage(link, 0, 0, buffer), kNoAnswer);
  EXPECT_EQ(link.Log.rfind("чтение стр. DF'a\n", 0), 0u);
  Unit().SetHandler(emulator::kCommandDataFlash, 0, [](emulator::Recorder& r, const emulator::Command&) {
    const std::vector<uint8_t> half(100, 1);
    // A 100-byte body is too short for a page: kNoAnswer, and buffer[0] keeps its 0xAA.
    r.SendReply(0x05, 0, half);
  });
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(ReadWriteDfPage(link, 0, 0, buffer), kNoAnswer);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_TRUE(EndsWith(link.Log, " Нет ответа\n")) << link.Log;
}

TEST_F(CommandTest, DataFlashWriteFrame) {
  uint8_t buffer[kDfBufferBytes] = {};
  for (int i = 0; i < 512; ++i) buffer[i] = static_cast<uint8_t>(i * 3);
  ASSERT_EQ(ReadWriteDfPage(link, 1, 2, buffer), kDone);
  // A write sends the 512 page bytes in a 519-byte frame.
  ASSERT_EQ(device.lastWrite.size(), 519u);
  EXPECT_EQ(device.lastWrite[1], 0x25);
  EXPECT_EQ(device.lastWrite[2], 0x02);
  EXPECT_EQ(device.lastWrite[4], 1);
  // The sub-code is 16 × code + page, so a write (code 1) of page 2 gives 18; AnswerDataFlash
  // undoes this.
  EXPECT_EQ(device.lastWrite[5], 18);
  EXPECT_EQ(0, std::memcmp(Unit().State().dataFlash.data() + 1024, buffer, 512));
}

// The recorder's DataFlash answers, the first of them `lateMs` late (the line holds it, and what follows
// it), and none to the sends in `lost` (1-based count of DataFlash commands): the recorder acts on those,
// but its answer is lost on the line.
void AnswerDataFlash(emulator::Recorder& unit, uint32_t lateMs, std::vector<int> lost = {}) {
  // One counter shared by the read and write handlers, so nth numbers every DataFlash command in
  // order, starting at 1.
  auto commands = std::make_shared<int>(0);
  for (const uint8_t direction : {uint8_t{0}, uint8_t{1}}) {
    unit.SetHandler(emulator::kCommandDataFlash, direction,
                    [=](emulator::Recorder& r, const emulator::Command& c) {
                      const int nth = ++*commands;
                      // Example: write code 1, sub-code 18 gives page 18 - 16 = 2; read code 0,
                      // sub-code 1 gives page 1.
                      const uint8_t page = static_cast<uint8_t>(c.subCode - 16 * c.code);
                      auto& flash = r.State().dataFlash;
                      // Flash grows with 0xFF bytes to cover the page. The write is stored before
                      // the loss check, so a lost answer still leaves the page written.
                      if (flash.size() < (page + 1u) * 512) flash.resize((page + 1u) * 512, 0xFF);
                      if (c.code == 1)
                        std::copy(c.payload.begin(), c.payload.end(), flash.begin() + page * 512);
                      if (std::find(lost.begin(), lost.end(), nth) != lost.end()) return;
                      // Only the first command's answer is delayed, and anything sent after it
                      // queues behind the gap.
                      if (nth == 1) r.SendGap(lateMs);
                      if (c.code == 1) {
                        // A write is answered with a two-byte acknowledgement naming the page; a
                        // read is answered with the 512 page bytes.
                        const uint8_t ack[2] = {1, page};
                        r.SendReply(emulator::kReplyDataFlash, 0, ack);
                      } else {
                        r.SendReply(emulator::kReplyDataFlash, 0, std::span(flash).subspan(page * 512u, 512));
                      }
                    });
  }
}

TEST_F(CommandTest, ADataFlashReplyPastItsWaitIsNeverTheNextCommands) {
  // The reply to a first DataFlash command comes 10.1 s late, while the next command waits for its own.
  struct Row {
    const char* name;
    uint8_t lateDirection;
    uint8_t nextDirection;
    bool nextAnswered;
    uint8_t result;
    uint8_t nextPage = 2;  // the first command's page is 1
  };
  const Row rows[] = {
      {"read, then a read", 0, 0, true, kDone},
      {"read, then a read unanswered", 0, 0, false, kNoAnswer},
      {"write, then a write unanswered", 1, 1, false, kNoAnswer},
      {"read, then a write unanswered", 0, 1, false, kNoAnswer},
      {"write, then a write", 1, 1, true, kDone},
      {"write, then a read", 1, 0, true, kDone},
      {"write, then a write of the same page unanswered", 1, 1, false, kNoAnswer, 1},
      {"read, then a read of the same page unanswered", 0, 0, false, kNoAnswer, 1},
      {"write, then a write of the same page", 1, 1, true, kDone, 1},
      {"read, then a write of the same page", 0, 1, true, kDone, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Unit().Line().Clear();
    ASSERT_EQ(link.DrainMessages(), 0u);
    auto& flash = Unit().State().dataFlash;
    const std::vector<uint8_t> one = PageOf(1), two = PageOf(2);
    std::copy(one.begin(), one.end(), flash.begin() + 512);
    std::copy(two.begin(), two.end(), flash.begin() + 1024);
    // Either every command is answered, or DataFlash commands 2 through 5 get no answer, so the
    // next command meets only the late reply.
    AnswerDataFlash(Unit(), 10'100, row.nextAnswered ? std::vector<int>{} : std::vector<int>{2, 3, 4, 5});
    uint8_t first[kDfBufferBytes] = {};
    std::memcpy(first, one.data(), 512);
    // The first command's answer is 10.1 s late, so that command ends with kNoAnswer.
    ASSERT_EQ(ReadWriteDfPage(link, row.lateDirection, 1, first), kNoAnswer);
    uint8_t next[kDfBufferBytes] = {};
    const std::vector<uint8_t> written = PageOf(40);
    if (row.nextDirection == 1) std::memcpy(next, written.data(), 512);
    EXPECT_EQ(ReadWriteDfPage(link, row.nextDirection, row.nextPage, next), row.result) << link.Log;
    if (row.result == kDone) {
      // A written page must read back as written; a read must give the untouched page 1 or page 2
      // contents.
      const std::vector<uint8_t> expected = row.nextDirection == 1 ? written : row.nextPage == 1 ? one : two;
      const auto at = flash.begin() + 512 * row.nextPage;
      EXPECT_EQ(std::vector<uint8_t>(at, at + 512), expected);
      EXPECT_EQ(std::vector<uint8_t>(next, next + 512), expected);
    }
  }
  // Reinstalling removes the AnswerDataFlash handlers before later tests.
  set = emulator::CommandSet::Install(Unit());
}

TEST_F(CommandTest, ASetupPageWhoseAcknowledgementIsLostIsWrittenAgain) {
  // A full calendar: pages 0..4. The acknowledgement of page K's first write is lost; then of its first
  // two; then of every send, which fails the save. The reading back loses the reply to page K's first
  // read (then its first two): the page is asked for again.
  auto setup = std::make_unique<YSTANOV>();
  SetupMessage message;
  ASSERT_TRUE(ReadSetup(link, *setup, message)) << message.Text;
  for (const int lostSends : {1, 2, 10}) {
    for (int page = 0; page < kSetupPages; ++page) {
      SCOPED_TRACE(::testing::Message() << "page " << page << ", " << lostSends << " sends lost");
      Unit().Line().Clear();
      ASSERT_EQ(link.DrainMessages(), 0u);
      // The values depend on both lostSends and page, so each round writes a calendar that differs
      // from what flash already holds.
      for (int r = 0; r < 256; ++r) setup->Calendar[r] = {1000u * lostSends + r, 2000u + page + r};
      std::vector<int> lost;
      // Page K's first write is DataFlash command K + 1, since each earlier page took one command;
      // the next lostSends commands lose their acknowledgement.
      for (int k = 0; k < lostSends; ++k) lost.push_back(page + 1 + k);
      // The reads after a save: page K's is DataFlash command 5 + lostSends + K + 1.
      for (int k = 0; k < lostSends && lostSends <= 2; ++k)
        lost.push_back(kSetupPages + lostSends + page + 1 + k);
      AnswerDataFlash(Unit(), 0, lost);
      const bool written = WriteSetup(link, *setup, message);
      // Two lost acknowledgements per page still save; ten lost sends make WriteSetup fail and
      // name the page.
      EXPECT_EQ(written, lostSends <= 2);
      auto back = std::make_unique<YSTANOV>();
      if (written) {
        ASSERT_TRUE(ReadSetup(link, *back, message)) << message.Text;
        EXPECT_EQ(0, std::memcmp(back.get(), setup.get(), kSetupSize));
      } else {
        EXPECT_EQ(message.Text, "ошибка на стр. " + std::to_string(page));
      }
    }
  }
  // Page 0 alone (the zero calibration's store), its first acknowledgement lost.
  set = emulator::CommandSet::Install(Unit());
  Unit().Line().Clear();
  ASSERT_EQ(link.DrainMessages(), 0u);
  ASSERT_TRUE(WriteSetup(link, *setup, message));
  setup->ZeroOffsets[9] = 0x01800123;
  // Only page zero is written, and command 1's acknowledgement is lost; the write must still
  // succeed and read back.
  AnswerDataFlash(Unit(), 0, {1});
  EXPECT_TRUE(WriteSetupPageZero(link, *setup, message));
  auto back = std::make_unique<YSTANOV>();
  ASSERT_TRUE(ReadSetup(link, *back, message)) << message.Text;
  EXPECT_EQ(back->ZeroOffsets[9], 0x01800123u);
  set = emulator::CommandSet::Install(Unit());
}

TEST_F(CommandTest, SetupBlockRoundTripAgainstTheRecorder) {
  auto setup = std::make_unique<YSTANOV>();
  SetupMessage message;
  ASSERT_TRUE(ReadSetup(link, *setup, message)) << message.Text;
  EXPECT_EQ(StationName(*setup), "U1a05V");
  EXPECT_EQ(setup->SampleRate, 100);
  EXPECT_EQ(setup->PageCount, 2);
  EXPECT_FALSE(IsFree(setup->Calendar[2]));
  EXPECT_TRUE(IsFree(setup->Calendar[3]));

  for (int r = 0; r < 256; ++r) setup->Calendar[r] = {1000u + r, 2000u + r};
  setup->SampleRate = 500;
  ASSERT_TRUE(WriteSetup(link, *setup, message));
  // The recorder's DataFlash starts with exactly the kSetupSize bytes of the block.
  EXPECT_EQ(0, std::memcmp(Unit().State().dataFlash.data(), SetupBytes(*setup), kSetupSize));

  auto back = std::make_unique<YSTANOV>();
  ASSERT_TRUE(ReadSetup(link, *back, message));
  EXPECT_EQ(0, std::memcmp(back.get(), setup.get(), kSetupSize));

  // One bit flipped in page 3 fails that page's check. The message starts with the page and its
  // check value, under an "Error" caption.
  Unit().State().dataFlash[3 * 512 + 100] ^= 0x40;
  EXPECT_FALSE(ReadSetup(link, *back, message));
  EXPECT_EQ(message.Text.rfind("ошибка на стр. 3: ks = 0x", 0), 0u) << message.Text;
  EXPECT_EQ(message.Caption, "Error");

  // With no answers, reading fails at page 0, and so does writing.
  Unit().SetAnswering(false);
  EXPECT_FALSE(ReadSetup(link, *back, message));
  EXPECT_EQ(message.Text, "ошибка чтения стр. 0");
  EXPECT_FALSE(WriteSetup(link, *back, message));
  EXPECT_EQ(message.Text, "ошибка на стр. 0");
}

TEST_F(CommandTest, CalibrationWritesPageZeroWithItsCheck) {
  auto setup = std::make_unique<YSTANOV>();
  SetupMessage message;
  ASSERT_TRUE(ReadSetup(link, *setup, message));
  setup->ZeroOffsets[9] = 0x01800123;
  ASSERT_TRUE(WriteSetupPageZero(link, *setup, message));
  auto back = std::make_unique<YSTANOV>();
  ASSERT_TRUE(ReadSetup(link, *back, message)) << message.Text;
  EXPECT_EQ(back->ZeroOffsets[9], 0x01800123u);
}

TEST_F(CommandTest, RamHoldsTheFirmwareText) {
  ASSERT_EQ(ReadRam(link, 0), kDone);
  EXPECT_EQ(device.lastWrite, (std::vector<uint8_t>{0x55, 0x01, 0x04, 0xA6, 0x00, 0x00, 0x00, 0x02, 0xFE}));
  ASSERT_EQ(ReadRam(link, 512), kDone);
  // The page read from RAM address 512 holds the firmware text 338 bytes in.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(link.Buffer) + 338, 14), emulator::FirmwareText(false));
  Unit().State().ram[512 + 5] = 0x5A;
  ASSERT_EQ(ReadRam(link, 512), kDone);
  EXPECT_EQ(link.Buffer[5], 0x5A);

  Unit().SetAnswering(false);
  const uint32_t start = clock.GetTickCount();
  EXPECT_EQ(ReadRam(link, 0), kNoAnswer);
  EXPECT_GE(clock.GetTickCount() - start, kRamWaitMs);
  // A silent recorder makes ReadRam wait at least kRamWaitMs, and the log holds only the request
  // line and the no-answer line.
  EXPECT_EQ(link.Log, "чтение Ram \n Нет ответа\n");
}

TEST(EmulatedBus, EveryUnitAnswersAsItsOwnRecorder) {
  platform::TestClock clock(1000);
  platform::ScopedClock scoped(clock);
  // Two emulated units on one bus; choosing index 1 must reach unit number 2, with its own station
  // name.
  auto bus = emulator::MakeEmulatedBus(2);
  UnitLink link(*bus);
  ASSERT_TRUE(link.ListDevices());
  ASSERT_EQ(link.DeviceCount, 2u);
  link.Chosen = 1;
  ASSERT_TRUE(link.OpenLink());
  StatusBlock s{};
  ASSERT_EQ(ReadStatus(link, s), kDone) << link.Log;
  EXPECT_EQ(UnitNumber(s), 2);
  auto setup = std::make_unique<YSTANOV>();
  SetupMessage message;
  ASSERT_TRUE(ReadSetup(link, *setup, message)) << message.Text;
  EXPECT_EQ(StationName(*setup), "U1a02V");
}

TEST(DefaultDevice, TkFortyOneCarriesALongerFirmwareText) {
  emulator::DeviceState state;
  emulator::SetUpDefaultDevice(state, {.number = 1, .series = 2, .tk41 = true});
  // 19 bytes are read at RAM 512 + 338; only the length of the tk41 firmware text is compared.
  const std::string text(reinterpret_cast<const char*>(state.ram.data()) + 512 + 338, 19);
  EXPECT_EQ(text.substr(0, emulator::FirmwareText(true).size()), emulator::FirmwareText(true));
  // Number 1 and series 2 make the first status word, which Get16 reads as 0x0201.
  EXPECT_EQ(emulator::Get16(state.status.data()), 0x0201);
}

}  // namespace
}  // namespace recorder
