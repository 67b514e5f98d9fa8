#include "recorder/fat_reading.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/output_file.h"
#include "recorder/card_page.h"
#include "toolkit/format_text.h"

namespace recorder {

namespace {

constexpr uint8_t kAdcOnOrWaiting = kRgAdcOn | kRgWaiting;
constexpr uint16_t kPageReplyCount = 513;
constexpr uint16_t kAckReplyCount = 3;
constexpr uint8_t kPageTypeBits = 0x60;

using Icon = FatReadingUi::Icon;

// Drains; when two drains in a row leave data, warns and drains a third time. True when the line fell
// quiet.
bool CheckLine(FatLinkOps& link, const FatReadingUi& ui, const char* warning) {
  if (link.Drain() != 0 && link.Drain() != 0) {
    ui.Message(warning, "Error", Icon::None);
    return link.Drain() == 0;
  }
  return true;
}

// A line that does not fall quiet still streams pages (a download that ended early, a transmission):
// they would be taken for the FAT pages asked for. The stream is stopped and the line drained again.
bool QuietLine(FatLinkOps& link) {
  link.StopStream();
  return link.Drain() == 0;
}

constexpr const char* kBusyLine = "Unit передаёт данные и не останавливается: FAT не прочитан.";

// What a page frame is to the FAT page awaited.
enum class FatFrame {
  Page,       // a FAT page whose pointer record names the page awaited
  OtherPage,  // a FAT page of another place: a frame of an older exchange, or the line lost frames
  NotFat,     // no valid pointer record: the end of the FAT when it is the card's own answer
  Spoilt,     // nothing whole came
};

FatFrame JudgeFatFrame(std::span<const uint8_t> page, uint32_t cardPage) {
  const auto pointer = FatRecord::FromPage(page, 0);
  if (!pointer || pointer->Bytes[0] != kFatPageMark || pointer->Sum(false) != 0) return FatFrame::NotFat;
  FatPointerRecord p;
  std::memcpy(&p, pointer->Bytes, sizeof p);
  return p.FatPage == static_cast<uint16_t>(cardPage) ? FatFrame::Page : FatFrame::OtherPage;
}

// Every record present passes its check.
bool RecordsHold(std::span<const uint8_t> page) {
  for (size_t r = 0; r < kFatRecordsPerPage; ++r) {
    const auto rec = FatRecord::FromPage(page, r);
    if (rec && rec->Present() && rec->Sum(r == kFatRecordsPerPage - 1) != 0) return false;
  }
  return true;
}

void ReportLogFailure(const FatReadingUi& ui, const FatReadingOptions& options) {
  ui.Message(toolkit::FormatText(" не записался лог-file  < %s > !", options.LogFileName.c_str()), "Error",
             Icon::Error);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FatReadingResult ReadFat(FatLinkOps& link, FatTable& table, StatusBlock& status,
                         const FatReadingOptions& options, const FatReadingUi& ui) {
  FatReadingResult out;
  if (!CheckLine(link, ui, "повтор очистки буфера!") && !QuietLine(link)) {
    ui.Message(kBusyLine, "Error", Icon::Error);
    return out;
  }

  if (link.ReadStatus(status) != 0) {
    ui.Message(link.Log(), "нет связи или Unit не включен!", Icon::Error);
    return out;
  }
  if (status.sysRG & kAdcOnOrWaiting) {
    ui.Message("В Unite включено АЦП", "н е л ь з я !", Icon::None);
    return out;
  }
  if (!(status.sysRG & kRgCardPresent)) {
    ui.Message("В Unite нет карты;", "Error", Icon::None);
    return out;
  }
  if (status.ST_PG <= status.FT_PG) {
    ui.Message(toolkit::FormatText("Нет FAT'а на карте: FT_PG = %u, ST_PG = %u;", unsigned{status.FT_PG},
                                   unsigned{status.ST_PG}),
               "Error", Icon::Error);
    return out;
  }

  std::unique_ptr<std::FILE, FileCloser> log(platform::OpenForAppend(options.LogFileName));
  if (!log) {
    // Nothing has been asked of the recorder yet: the message, and the window goes on.
    ui.Message("не открылся лог-file!", "Error", Icon::Error);
    return out;
  }
  bool logFailed = std::fputs("\nчтение FATа: \n", log.get()) < 0;

  // Only a quiet line brings the pages asked for and nothing before them.
  if (link.Drain() != 0 && !QuietLine(link)) {
    ui.Message(kBusyLine, "Error", Icon::Error);
    return out;
  }
  // The rows are read into a table of their own: a reading the line spoils leaves the list as it was.
  FatTable read;
  read.DriftScale = table.DriftScale;
  FatDecoder decoder(
      read, FatParamsFromStatus(status, options.SampleClock, options.Detailed, options.WithCorrections));
  decoder.Begin();

  const uint32_t first = decoder.FirstPage();
  const uint32_t total = decoder.PageCount();
  uint8_t buffer[1040];
  const std::span<const uint8_t> page(buffer, kCardPageSize);
  const auto ask = [&ui](const std::string& text, const std::string& title) {
    return ui.AskYesNo(text, title);
  };
  uint32_t m = 0;
  bool ended = false;
  bool failed = false;
  // After a page failed on the line, pages are asked for alone until one comes whole and in place.
  bool alone = false;
  unsigned misses = 0;
  // An answer alone that would end the FAT or fails a record check, awaiting a second one alike.
  std::optional<std::array<uint8_t, kCardPageSize>> doubtful;
  while (!ended && !failed && m < total) {
    const uint32_t cardPage = first + m;
    if (alone) {
      const FatFrame frame =
          link.ReadPage(cardPage, kFatPageWaitMs, buffer) ? JudgeFatFrame(page, cardPage) : FatFrame::Spoilt;
      if (frame == FatFrame::Spoilt || frame == FatFrame::OtherPage) {
        failed = ++misses >= kFatPageTries;
        continue;
      }
      // The whole answer to a request for this page alone is the card's own. A page that is not a FAT
      // page ends the FAT, and a record failing its check is the card's to ask about, once a second
      // answer agrees: the line can garble a frame past its sum, never twice alike.
      if (frame != FatFrame::Page || !RecordsHold(page)) {
        const bool agrees = doubtful && std::equal(page.begin(), page.end(), doubtful->begin());
        if (!agrees) {
          doubtful.emplace();
          std::copy(page.begin(), page.end(), doubtful->begin());
          failed = ++misses >= kFatPageTries;
          continue;
        }
      }
      if (!decoder.AcceptPage(cardPage, page) || !decoder.DecodePage(cardPage, page, ask)) ended = true;
      ++m;
      misses = 0;
      doubtful.reset();
      alone = false;
      continue;
    }
    // A batch from page m: taken frame by frame while each is whole and the FAT page awaited.
    link.RequestPages(cardPage, kFatBatchPages);  // a lost request ends in the wait below
    uint32_t inBatch = 0;
    uint32_t since = platform::GetTickCount();
    // A page is decoded once the frame after it shows that nothing of it went astray: a frame the line
    // cut or stuffed can pass its check by chance, and then takes bytes of the frame after it or leaves
    // bytes of its own. The last of a batch is taken as the answer to its request.
    std::optional<std::array<uint8_t, kCardPageSize>> held;
    const auto decodeHeld = [&] {
      if (!decoder.DecodePage(first + m, std::span<const uint8_t>(held->data(), held->size()), ask))
        ended = true;
      held.reset();
      ++m;
    };
    while (!ended && !alone && inBatch < kFatBatchPages && m + (held ? 1u : 0u) < total) {
      if (platform::TicksSince(since, platform::GetTickCount()) > kFatPageWaitMs) {
        decoder.Listing().ToReport(toolkit::FormatText("Выход по времени на стр. %u", first + m));
        out.TimedOut = true;
        alone = true;
        break;
      }
      uint8_t type = 0xFF;
      uint8_t code = 0;
      bool spoilt = false;
      const uint16_t count = link.Receive(type, code, spoilt, buffer);
      if (spoilt) {
        alone = true;
      } else if (count == kAckReplyCount && (type & 0x0F) == 4) {
        decoder.Listing().List(
            toolkit::FormatText("com == 4  &&  N == 3   на стр. %u", first + m + (held ? 1 : 0)));
      } else if (count == kPageReplyCount && (type & kPageTypeBits)) {
        if (held) decodeHeld();
        if (ended) break;
        // Only a page answered alone ends the FAT or puts a record check to the user: in a stream, a
        // frame of an older exchange or one the line garbled past its sums would do either by chance.
        if (JudgeFatFrame(page, first + m) != FatFrame::Page || !RecordsHold(page)) {
          alone = true;
          break;
        }
        held.emplace();
        std::copy(page.begin(), page.end(), held->begin());
        ++inBatch;
        since = platform::GetTickCount();
      }
    }
    if (held && !alone) decodeHeld();
    // The recorder sends every page it was asked for: what is left of the batch would be taken for the
    // pages asked for next, and keeps the line busy for seconds. Stop it, and ask nothing more of a line
    // that does not fall quiet.
    if (inBatch < kFatBatchPages && !QuietLine(link)) failed = true;
  }

  CheckLine(link, ui, "повтор очистки буфера после чтения FAT'a!");
  if (failed) {
    const std::string text = toolkit::FormatText(
        "Сбой связи на стр. %u: страница FAT'а не пришла целой. FAT не прочитан; список файлов прежний.",
        first + m);
    decoder.Listing().ToReport(text);
    logFailed |= std::fprintf(log.get(), "\n%s\n", decoder.Listing().Report.c_str()) < 0;
    logFailed |= std::fclose(log.release()) != 0;
    out.LineFailed = true;
    ui.Message(text, "Error", Icon::Error);
    if (logFailed) ReportLogFailure(ui, options);
    return out;
  }
  out.Read = true;
  logFailed |= std::fprintf(log.get(), "\n%s\n           F A T:\n", decoder.Listing().Report.c_str()) < 0;
  decoder.Finish();
  table = std::move(read);
  out.Grid = BuildFatGrid(table);
  logFailed |= std::fputs(FatFileLogLines(table).c_str(), log.get()) < 0;
  out.Listing = decoder.Listing();
  out.BrokenNumbering = decoder.BrokenNumbering();
  out.Capped = decoder.Capped();
  if (ui.ShowResult) ui.ShowResult(out);
  for (const FatAdvice& a : FatAdvices(table, out.BrokenNumbering)) ui.Message(a.Text, a.Title, Icon::Error);
  logFailed |= std::fclose(log.release()) != 0;
  if (logFailed) ReportLogFailure(ui, options);
  return out;
}

}  // namespace recorder
