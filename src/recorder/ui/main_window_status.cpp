// The main window's status display: the status panel, the status grid, the commands the status allows,
// the status watch and the one-second timer.
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "platform/clock.h"
#include "platform/ui/message_box.h"
#include "recorder/session_texts.h"
#include "recorder/status_panel.h"
#include "recorder/ui/main_window.h"
#include "recorder/unit_commands.h"
#include "recorder/unit_link.h"
#include "toolkit/format_text.h"

namespace recorder {
namespace {

// Converts a std::string to a QString for the Qt setters below.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Sets both roles so one call colours push buttons (ButtonText) and labels (WindowText) alike.
void SetTextColor(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::ButtonText, color);
  p.setColor(QPalette::WindowText, color);
  w->setPalette(p);
}

// The setup block the displays read; a zeroed one before the work has started.
const YSTANOV& SetupOrEmpty(const std::unique_ptr<YSTANOV>& setup) {
  // A static zeroed block, so the reference returned stays valid and the displays work before
  // Setup has been allocated.
  static const YSTANOV empty{};
  return setup ? *setup : empty;
}

// The link counts as failed only once WriteErrors exceeds this, that is on the seventh write
// error.
constexpr uint32_t kWriteErrorLimit = 6;

}  // namespace

// On a failed read the link's log is shown and the panel keeps its old texts; the return value
// tells callers whether GlobalStatus is fresh.
bool Trecorder::RefreshStatus() {
  if (!link_) return false;
  if (ReadStatus(*link_, GlobalStatus()) != kDone) {
    platform::ui::ShowMessage(link_->Log);
    return false;
  }
  ShowStatus();
  return true;
}

void Trecorder::BB_statusClick() {
  RefreshStatus();
  UpdateButtons();
  ShowStatusGrid();
}

// Besides the labels, this copies the channel list into ChannelCount and ChannelNumbers, which the
// rest of the window reads. The optional texts replace a label only when present, so an absent one
// leaves the previous text in place.
void Trecorder::ShowStatus() {
  const StatusPanelTexts t = MakeStatusPanel(GlobalStatus(), SetupOrEmpty(Setup), P_dop->isVisible());
  ChannelCount = t.Channels.Count;
  std::copy(std::begin(t.Channels.Numbers), std::end(t.Channels.Numbers), ChannelNumbers);
  L_Fr->setText(Q(t.L_Fr));
  L_yc->setText(Q(t.L_yc));
  L_rd->setText(Q(t.L_rd));
  L_dt->setText(Q(t.L_dt));
  L_t_BK->setText(Q(t.L_t_BK));
  SB_id->setText(Q(t.SB_id));
  L_stat->setText(Q(t.L_stat));
  BB_status->setText(Q(t.StatusCaption));
  SetTextColor(BB_status, t.CaptionRed ? Qt::red : Qt::black);
  if (t.L_SIN) L_SIN->setText(Q(*t.L_SIN));
  L_kapt->setText(Q(t.L_kapt));
  if (t.L_cap) L_cap->setText(Q(*t.L_cap));
  if (t.StatusBar) StatusB->showMessage(Q(*t.StatusBar));
}

void Trecorder::ShowStatusGrid() {
  const bool detailed = P_dop->isVisible();
  const std::vector<GridRow> rows =
      MakeStatusGrid(GlobalStatus(), SetupOrEmpty(Setup), SampleClock, detailed);
  SG_f->clearContents();
  SG_f->setColumnCount(2);
  // The grid is rebuilt from scratch on each call; the table takes ownership of the items created
  // below.
  SG_f->setRowCount(static_cast<int>(rows.size()));
  SG_f->horizontalHeader()->setStretchLastSection(true);
  SG_f->setColumnWidth(0, 100);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    SG_f->setItem(r, 0, new QTableWidgetItem(Q(rows[r].Name)));
    SG_f->setItem(r, 1, new QTableWidgetItem(Q(rows[r].Value)));
  }
}

// A command is enabled only when the status allows it and ConnectRecordingCommands or
// ConnectSetupEditor has marked it ready.
void Trecorder::AllowCommand(QWidget* command, bool statusAllows) {
  command->setEnabled(statusAllows && readyCommands_.contains(command));
}

void Trecorder::UpdateButtons() {
  const StatusBlock& st = GlobalStatus();
  SB_id->setText(Q(toolkit::FormatText("N %u", unsigned{UnitNumber(st)})));
  // Start is allowed on a synchronised recorder, or on any recorder while the extra panel is
  // shown.
  AllowCommand(B_run, (st.sysRG & kRgSynchronised) != 0 || P_dop->isVisible());
  // Either bit alone counts as working here, and start and stop swap visibility on that same test.
  const bool working = (st.sysRG & (kRgAdcOn | kRgWaiting)) != 0;
  AllowCommand(B_set, !working);
  AllowCommand(B_fat, !working);
  AllowCommand(B_transl, !working);
  AllowCommand(B_stop, working);
  B_stop->setVisible(working);
  B_run->setVisible(!working);
}

// Checking SB_id turns on the watch that Tmer2Timer runs. The command panels are hidden and P_dop
// is greyed, and the link is drained first so the watch starts on an empty line.
void Trecorder::SB_idClick() {
  const QList<QWidget*> watched = {P_cmd, P_knopok, P_par_Rd_FL, P_car, B_read, BB_status};
  if (SB_id->isChecked()) {
    if (link_) link_->DrainMessages();
    B_read->setEnabled(false);
    for (QWidget* w : watched) w->hide();
    P_dop->setEnabled(false);
    P_dop->setAutoFillBackground(true);
    QPalette grey = P_dop->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));  // 8421504
    P_dop->setPalette(grey);
  } else {
    for (QWidget* w : watched) w->show();
    P_dop->setEnabled(true);
    // Giving back the window's own palette undoes the grey set above.
    P_dop->setPalette(palette());
    P_dop->setAutoFillBackground(false);
  }
}

// The window widens from 630 to 762 for the extra panels. Hiding them also disables the address
// edits and checks CB_fat again.
void Trecorder::SB_dopClick() {
  if (SB_dop->isChecked()) {
    resize(762, height());
    P_dop->show();
    P_Wuz->show();
  } else {
    P_dop->hide();
    P_Wuz->hide();
    resize(630, height());
    E_Kon_adr->setEnabled(false);
    E_Beg_adr->setEnabled(false);
    CB_fat->setChecked(true);
  }
}

void Trecorder::Tmer2Timer() {
  L_time->setText(Q(PcClockCaption(platform::CurrentClock().NowUtc())));
  // The timer is stopped before the modal box so that further ticks cannot run while the box is
  // open. The window then closes.
  auto linkFailed = [this] {
    if (!link_ || link_->WriteErrors <= kWriteErrorLimit) return false;
    Tmer2->stop();
    platform::ui::MessageBox("о ш и б к а   с в я з и !", "E r r o r !", platform::ui::MsgButtons::Ok,
                             platform::ui::MsgIcon::Error);
    close();
    return true;
  };
  if (linkFailed()) return;

  if (SB_id->isChecked() && link_) {
    UnitLink& link = *link_;
    link.Log.clear();
    // Each tick shows the reply to its own request, or nothing.
    const uint8_t read = WatchStatus(link, GlobalStatus());
    // The check repeats because the watch request itself can push WriteErrors over the limit.
    if (linkFailed()) return;
    if (read == kDone) {
      ShowStatus();
      UpdateButtons();
      ShowStatusGrid();
    }
  }

  SetTextColor(L_rd, Progress.ErrorPages.load() != 0 ? Qt::red : Qt::black);

  // A nonzero total marks a download under way.
  const double total = ReadTotal.load();
  if (total != 0 && P_rd->isVisible()) {
    // Progress counts whole pages done plus the pages of the portion now being read.
    const uint32_t done = Progress.PagesDone.load() + Progress.PagesInPortion.load();
    const uint32_t file = Progress.FileIndex.load();
    // The file index is checked against SelFiles so that a stale index gives page 0 instead of
    // reading past the list.
    const uint32_t first = file < SelFiles.size() ? SelFiles[file].BeginPage : 0;
    L_rd->setText(Q(toolkit::FormatText("N_%02u;  c.%07u ", file, done + first)));
    PB->setValue(static_cast<int>(done * 100.0 / total));
    // d holds the pages read since the previous tick, and d/2 is shown as Kb/cek. The
    // remaining-time estimate appears only above 100 pages a tick. For example, with total 10000,
    // PagesDone 2000 and d 400, the text reads 200Kb/cek and ~20cек.
    const uint32_t d = done - pagesAtLastTick_;
    pagesAtLastTick_ = done;
    const uint32_t seconds = platform::TicksSince(downloadStartTick_, platform::GetTickCount()) / 1000;
    if (d > 100) {
      L_N->setText(Q(toolkit::FormatText("%03ucek  (%03uKb/cek  -  ~%.0fcек );", seconds, d / 2,
                                         (total - Progress.PagesDone.load()) / d)));
    } else {
      L_N->setText(Q(toolkit::FormatText("%03ucek  (%03uKb/cek);", seconds, d / 2)));
    }
  }
}

}  // namespace recorder
