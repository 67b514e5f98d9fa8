// The spectrum command: spectra over intervals (FFT) and single direct transforms, drawn while they
// are computed.
#include <QPainter>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "analysis/interval_spectrum.h"
#include "analysis/spectrum_colors.h"
#include "analysis/spectrum_limits.h"
#include "analysis/ui/spectrum_form.h"
#include "platform/clock.h"
#include "platform/ui/colors.h"
#include "platform/ui/message_box.h"
#include "toolkit/funk.h"
#include "viewer/channel_samples.h"

namespace analysis {

namespace {
// The least gap in ticks since lastPresent_ before an interval that is neither the first nor the
// last, with no drawing delay set, is presented again.
constexpr uint32_t kPresentMs = 16;  // at most 60 pictures a second
}  // namespace

// Returns the current channel's samples, or null after a message, when the selection [Nn, Nk) does
// not lie inside what is held. Held is the smaller of s.Samples and the channel's capacity: with
// 10000 samples but room for 8192, Nk = 9000 is refused.
const float* TForm_spek::SelectedSamples() {
  toolkit::SetupRecord& s = S();
  const viewer::ChannelSamples& samples = viewer::GlobalChannelSamples();
  const int ch = s.Channel;
  const float* x = samples[static_cast<size_t>(ch)];
  const int64_t held = std::min<int64_t>(s.Samples, static_cast<int64_t>(samples.Capacity(static_cast<size_t>(ch))));
  // The negated test also refuses a NaN step, and Nk <= Nn refuses an empty selection.
  if (x == nullptr || s.Nn < 0 || s.Nk <= s.Nn || s.Nk > held || !(s.Dt > 0.0)) {
    platform::ui::ShowMessage("нет данных для спектра: загрузите запись и выделите участок");
    return nullptr;
  }
  return x;
}

void TForm_spek::spektrClick() {
  RedrawValid = 0;
  CursorMode = 0;
  toolkit::SetupRecord& s = S();
  // A SpectrumMode above 2 is taken as 0, the interval spectra.
  const uint16_t mode = s.SpectrumMode <= 2 ? s.SpectrumMode : 0;
  if (mode == 2) s.CursorSpanLength = CursorSpan(s);
  std::string error;
  // A length of 0 means the mode's length was refused, and error then holds the text to show.
  const int32_t n = CheckedModeLength(s, mode, error);
  if (n == 0) {
    platform::ui::ShowMessage(error);
    return;
  }
  // With no samples this returns before the shift is clamped, lastMode_ is set or the menus are
  // enabled.
  if (SelectedSamples() == nullptr) return;
  ClampShift(s);
  lastMode_ = mode;
  if (mode == 0)
    ComputeIntervalSpectrum(n);
  else
    ComputeSingleSpectrum(n);
  EnableSpectrumMenus(1);
}

// Clears the picture and the top band, 122 pixels high, restarts the progress bar and clamps the
// shown bins to the n/2 bins a transform of n gives (2048 for n = 4096).
void TForm_spek::BeginComputation(int32_t n) {
  PBs->Clear();
  ClearRect = QRect(0, 0, PBs->Image().width(), 122);
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  ClampBins(S(), n / 2);
}

void TForm_spek::ComputeIntervalSpectrum(int32_t n) {
  toolkit::SetupRecord& s = S();
  const float* x = SelectedSamples();
  BeginComputation(n);
  const int32_t half = n / 2;
  const int32_t last = s.SpectrumLastBin;
  IntervalSpectrumInput in;
  in.x = x;
  in.Nn = s.Nn;
  in.Nk = s.Nk;
  in.N = n;
  in.shift = s.SpectrumShift;
  in.windowType = s.WindowType;
  // The constructor clears Buffers, so the previous spectra are gone from here on.
  IntervalSpectrum run(Buffers, in);
  lastStart_ = s.Nn;
  std::vector<int> previous(last + 1, Plot.PlotHeight - 30), current(last + 1);
  // The colour is raised before each use, so the first interval gets 3; after 12 it wraps to 1.
  int colour = 2;
  float largestDrawn = 0.0f;
  // Every interval is computed; the picture is painted when it can be seen (at most 60 times a second,
  // each interval when a drawing delay is set, and always the first and the last), which leaves the same
  // image as painting each interval: the curve painted last is erased before the next is drawn.
  while (run.More()) {
    run.Next();
    const bool first = Buffers.IntervalCount == 1;
    // The scale comes from the first interval over all half bins, while largestDrawn covers only
    // bins 0 .. last.
    if (first) StartComputationPlot(run.LargestAmplitude(half - 1));
    largestDrawn = std::max(largestDrawn, run.LargestAmplitude(last));
    if (++colour > 12) colour = 1;
    ProgressBar1->setValue(ProgressPosition(Buffers.IntervalCount, run.Total()));
    const bool paint = first || !run.More() || s.DrawDelay > 0 ||
                       platform::TicksSince(lastPresent_, platform::GetTickCount()) >= kPresentMs;
    if (!paint) continue;
    // Amplitudes are square-rooted only when asked, so skipped frames cost no roots.
    const std::vector<float>& a = run.Amplitudes();
    for (int32_t k = 0; k <= last; ++k) current[k] = LevelToY(a[k], 140);
    DrawCurve(previous, Background);
    DrawCurve(current, SpectrumColors[colour]);
    previous.swap(current);

    // An interval starts within the selection, so within 32 bits.
    const auto p = static_cast<int32_t>(run.IntervalStart());
    // m is how much of the interval lies in the selection: n, or fewer for a zero-padded one (Nk -
    // p = 1000 with n = 4096 gives 1000).
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(s.Nk) - p));
    DrawSampleStrip(x, p, m, n);
    Present();
    if (s.DrawDelay > 0) platform::Sleep(static_cast<uint32_t>(s.DrawDelay));
  }
  // Finish puts the RMS amplitudes into WorkBuffer, and its end sample is stored cut to 32 bits.
  const int64_t end = run.Finish();
  // The largest single-interval amplitude drawn, not the largest RMS value.
  s.SpectrumMax = largestDrawn;
  s.SpectrumFirstBin = 0;
  s.SpectrumCount = Buffers.IntervalCount;
  s.SpectrumEnd = static_cast<uint32_t>(end);
  ProgressBar1->hide();
  Present();
}

void TForm_spek::ComputeSingleSpectrum(int32_t n) {
  toolkit::SetupRecord& s = S();
  const float* x = SelectedSamples();
  BeginComputation(n);
  const int32_t start = SingleSpectrumStart(s);
  lastStart_ = start;
  const float largest = analysis::ComputeSingleSpectrum(x, start, s.Nk, n, s.WindowType, Buffers);
  ProgressBar1->setValue(100);
  const double full = FullScale(s.SpectrumScale);
  // At least 1e-10: with a full scale of 0.5 and a largest amplitude of 2 it is 2.
  s.SpectrumMax = static_cast<float>(std::max({1e-10, full, static_cast<double>(largest)}));
  StartComputationPlot(largest);
  std::vector<int> ys(s.SpectrumLastBin + 1);
  for (size_t k = 0; k < ys.size(); ++k) ys[k] = LevelToY(Buffers.WorkBuffer[k], 140);
  DrawCurve(ys, SpectrumColors[2]);
  const int32_t m = static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(s.Nk) - start));
  DrawSampleStrip(x, start, m, n);
  DrawText(500, 6, QString("длина %1 ").arg(n), 0xFFFF00);
  s.SpectrumFirstBin = 0;
  s.SpectrumCount = 1;
  // The sum is formed in 64 bits before it is cut to the stored 32.
  s.SpectrumEnd = static_cast<uint32_t>(int64_t{start} + n);
  ProgressBar1->hide();
  Present();
}

}  // namespace analysis
