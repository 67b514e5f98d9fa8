/*
 * Turns the result structs of setup I/O, recording reload and cursor layout into user messages.
 * ReadWriteSetupOrExit shows any notice, and on failure shows the error and ends the program.
 * ReloadRecording changes into the data directory, loads, then either shows one error box or shows
 * each warning in turn and returns the caption. ForCursAndReport shows the span message for_curs
 * may raise.
 */
#include "viewer/ui/processing_services.h"

#include <unistd.h>

#include "platform/ui/message_box.h"
#include "platform/ui/terminator.h"
#include "viewer/recording_loader.h"

namespace viewer {

void ReadWriteSetupOrExit(toolkit::TFunk& funk, int mode) {
  const toolkit::SetupFileError e = funk.ReadWriteSetup(mode);
  if (!e.notice.empty()) platform::ui::ShowMessage(e.notice);
  if (!e.failed) return;
  // A failure without a caption gets a plain message; one with a caption gets the error-icon box
  // titled by it.
  if (e.caption.empty()) {
    platform::ui::ShowMessage(e.text);
  } else {
    platform::ui::MessageBox(e.text, e.caption, platform::ui::MsgButtons::Ok, platform::ui::MsgIcon::Error);
  }
  platform::ui::ExitProgram(1);
}

ReloadOutcome ReloadRecording(toolkit::SetupRecord& setup, ChannelSamples& samples, toolkit::TFunk& funk) {
  const std::string dir = toolkit::FieldText(setup.DataDir);
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
    // The data directory is gone: the file is then looked for by its own path only.
  }
  const LoadReport report = LoadRecording(setup, samples, funk);
  ReloadOutcome outcome;
  if (report.status != LoadStatus::Ok) {
    // These three statuses carry their own text in checkText; every other failure gets the generic
    // text from LoadFailureText.
    const bool own = report.status == LoadStatus::BadHeader || report.status == LoadStatus::BadCoefficient ||
                     report.status == LoadStatus::NoMemory;
    const std::string text = own ? report.checkText : LoadFailureText(report.status, setup);
    platform::ui::MessageBox(text, toolkit::FieldText(setup.FileName), platform::ui::MsgButtons::Ok,
                             platform::ui::MsgIcon::Error);
    // Returned with loaded still false and caption empty.
    return outcome;
  }
  if (report.samplesLeftOut != 0) platform::ui::ShowMessage(SamplesLeftOutText(setup, report.samplesLeftOut));
  if (report.memoryShort) platform::ui::ShowMessage(MemoryShortText(report.channelsKept));
  if (!report.testSignalText.empty()) platform::ui::ShowMessage(report.testSignalText);
  // Only when channels were kept yet no sample was read.
  if (setup.Samples == 0 && report.channelsKept > 0) platform::ui::ShowMessage(kNoSamplesText);
  outcome.loaded = true;
  outcome.caption = RecordingCaption(setup, report.fileSamples);
  return outcome;
}

void ForCursAndReport(toolkit::SetupRecord& setup, const ChannelSamples& samples, ViewEnvelope& envelope,
                      int plotWidth) {
  const ForCursResult r = for_curs(setup, samples, envelope, plotWidth);
  if (r.spanMessage) platform::ui::ShowMessage(r.spanText);
}

}  // namespace viewer
