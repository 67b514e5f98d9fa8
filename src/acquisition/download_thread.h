#pragma once
// TrdBce: the worker thread that reads chosen recordings from the recorder's flash card into
// recording data files. It asks for the pages in portions, places every frame by the verdict of
// PlaceFrame (asking for a page alone where its frame cannot place it), hands the stored data pages to
// the DownloadWriter in card order, keeps the counters the main window's timer shows and logs a summary
// with the transfer rate.
//
// It reads only its DownloadSettings, filled before it starts, and tells the main window through
// DownloadHooks, which the window implements with Synchronize / PostToGui; it never touches a widget.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/download_report.h"
#include "acquisition/download_settings.h"
#include "acquisition/download_writer.h"
#include "acquisition/page_placement.h"
#include "recorder/download_progress.h"
#include "recorder/unit_link.h"

namespace acquisition {

struct DownloadHooks {
  LogSink Log;
  // Caption changes: the new data file's name (L_dt), "x x x" on the button (B_read), the summary (L_N).
  std::function<void(const std::string&)> ShowFileName;
  std::function<void(const std::string&)> ShowButton;
  std::function<void(const std::string&)> ShowSummary;
  // A message box (text, caption) the window shows: also the report of a download that did not read
  // everything it was asked for.
  std::function<void(const std::string&, const std::string&)> Message;
  // The end handshake (DownloadDone), the last thing the thread does.
  std::function<void()> Done;
};

// How a download ended.
enum class DownloadEnd {
  Running,
  Completed,  // everything asked for was read (or the recorded area ended)
  Stopped,    // a bad page, a parameter change or a time gap ended it, as logged
  Cancelled,  // Terminate
  TimedOut,   // no accepted page for more than 3 s
  RequestFailed,
  LogFailed,    // the work log does not open: nothing was read
  WriteFailed,  // a data file could not be created or written: reported, never a success
  Refused,      // the recorder's sample clock is not one a recorder reports: nothing was read
  DeviceGone,   // the recorder's USB device went away (a pulled cable)
};

// The caption of the box that reports an incomplete download.
inline constexpr const char* kIncompleteCaption = "Прочитано не всё";

class TrdBce {
 public:
  TrdBce(recorder::UnitLink& link, DownloadSettings settings, recorder::DownloadProgress& progress,
         std::atomic<double>& readTotal, DownloadHooks hooks);
  ~TrdBce();  // asks the thread to end and joins it
  TrdBce(const TrdBce&) = delete;
  TrdBce& operator=(const TrdBce&) = delete;

  // Starts the thread; false when it was started before (one download per object).
  bool Start();
  // Asks the running download to end; it closes its file with what it has received.
  void Terminate();
  // Joins the thread (call on the GUI thread through platform::ui::JoinServing instead).
  std::jthread& Thread() { return thread_; }

  // The body of the thread; tests run it on their own thread.
  void Execute(std::stop_token stop);

  DownloadEnd End() const { return end_.load(); }
  const DownloadWriter& Writer() const { return writer_; }
  // Which files are complete and what was not read; filled when the download has ended.
  const DownloadReport& Report() const { return report_; }

 private:
  enum State { kFinish = 3, kRequest = 7, kReceive = 8 };
  // A whole frame of a stream kept, after one that could not be placed, until the pages before it are in.
  struct HeldFrame {
    std::array<uint8_t, recorder::kCardPageSize> Page;
    uint8_t Code;
  };
  void Log(const std::string& text);
  State RequestPortion();
  // Asks for the page awaited alone; its whole, checked answer is the card's page there.
  State RequestAlone();
  // Asks for `count` pages from `first`.
  State Ask(uint32_t first, uint16_t count);
  // The page awaited: the first of the current portion not yet settled.
  uint32_t Awaited() const { return begin_ + progress_.PagesInPortion; }
  Placement Place(bool alone) const;
  // A frame whose frame check held, with reply code `code`.
  State OnPageFrame(uint8_t code);
  // Keeps the frame in page_ until the pages before it are in; the stream is ended when it is erased or
  // too many wait.
  State Hold(uint8_t code);
  // The stream of the current request has ended (or the line fell quiet in it): what could not be placed
  // is asked for alone; a request for one page that brought no answer has failed.
  State OnStreamEnd(const char* why);
  // The request for the page awaited alone failed: asked once more, the second time the page is named
  // lost and reading goes on after it.
  State AloneFailed(const char* why, bool garbled = false);
  // After a page settled: the frames held are placed on, then the rest of the portion is asked for.
  State Continue();
  // Stores the frame in page_ as card page `p` (the page awaited) by the mode's rules.
  State Settle(uint32_t p, uint8_t code);
  uint16_t DroppedSoFar() const;
  // `ksBlock`: the card sum of the page.
  State OnFatPage(uint32_t p, uint8_t ksBlock);
  State OnRangePage(uint32_t p, uint8_t ksBlock);
  // Page `p` did not come whole, twice: it is named lost by the mode's rules.
  State SettleLost(uint32_t p, uint16_t dropped);
  // Ends the recorder's stream and empties the line: the stop's echo is awaited, or the line's silence
  // past twice the recorder's own time-out. False when the recorder has fallen silent (NoteSilentWait).
  bool StopAndDrain();
  // A wait brought not a byte; false (the download ends by its time-out) after a few in a row.
  bool NoteSilentWait();
  // The setup page of a FAT file did not arrive good: the recorder's own setup heads the file.
  void UseUnitSetup();
  void NoteLost(uint32_t p);
  State EndOfPortion();
  State EndWith(DownloadEnd end);
  State DeviceGone();
  bool LinkGone();
  // Closes the open file at `endPage`; it is reported as cut for `reason`. False when the close failed.
  bool CloseCut(uint32_t endPage, const std::string& reason);
  void MarkLastFileCut(const std::string& reason);
  // FAT mode: the files of the current entry are headed with the recorder's setup when its own was lost.
  void MarkEntryFiles();
  void StopStream();
  // No page for the time-out, and no byte of a frame on its way either.
  bool TimedOut() const;
  void BuildReport();
  // "заголовок: " and the reason a page header was refused.
  std::string FaultText(recorder::HeaderFault fault) const;
  void Finish();

  recorder::UnitLink& link_;
  DownloadSettings settings_;
  recorder::DownloadProgress& progress_;
  std::atomic<double>& readTotal_;
  DownloadHooks hooks_;
  DownloadWriter writer_;
  std::jthread thread_;
  bool started_ = false;
  std::atomic<DownloadEnd> end_{DownloadEnd::Running};

  std::stop_token stop_;
  const uint8_t* page_ = nullptr;
  uint32_t begin_ = 0;
  uint16_t portion_ = 0;
  bool alone_ = false;          // the current request asks for the page awaited alone
  unsigned aloneFailures_ = 0;  // failed requests for the page awaited alone
  unsigned framesOwed_ = 0;     // frames the requests for one page may still owe
  bool reasked_ = false;        // the page awaited alone was asked again when no byte of it came
  // Pages stored from requests for one page while others' answers may still come: an answer equal to
  // one of them is that page again.
  std::vector<std::array<uint8_t, recorder::kCardPageSize>> repeats_;
  uint64_t requestBytes_ = 0;  // bytes read before the current request
  uint64_t startBytes_ = 0;    // bytes read before the download began
  bool holding_ = false;       // a frame of this stream could not be placed: the later ones are held
  std::vector<HeldFrame> held_;
  size_t heldNext_ = 0;       // the first frame held not yet placed
  size_t askedFor_ = 0;       // the frame held for which the page awaited was asked alone last
  uint32_t skipped_ = 0;      // bytes dropped on the line since the last whole frame
  bool lineLoss_ = false;     // since the last whole frame the line lost a frame or bytes of one
  bool requestOpen_ = false;  // pages of the current request may still be streaming
  bool staleLogged_ = false;  // a stale frame was logged for this request
  PageIdentity anchor_;       // the last data page stored of the recording being read
  unsigned silentWaits_ = 0;  // waits in a row the line brought nothing in
  unsigned lostInRow_ = 0;    // pages named lost since the last page stored
  bool entryUnitSetup_ = false;  // FAT mode: the current entry is headed with the recorder's setup
  uint32_t lostBeforeFile_ = 0;  // range mode: the page lost before the next file + 1 (0: none)
  unsigned statusFailures_ = 0;
  uint32_t startTick_ = 0;
  uint32_t lastPageTick_ = 0;
  uint32_t lastHeardTick_ = 0;     // the last reception that brought anything
  size_t entryFirstFile_ = 0;      // FAT mode: files written before the current entry
  std::vector<std::string> cuts_;  // by file written: why it is incomplete, empty when it is not
  std::vector<bool> unitSetup_;    // by file written: headed with the recorder's setup
  DownloadReport report_;
};

}  // namespace acquisition
