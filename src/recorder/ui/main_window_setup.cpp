// The main window's "установки": the setup editor over the block read from the recorder.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_run.h"
#include "recorder/session_texts.h"
#include "recorder/status_block.h"
#include "recorder/ui/main_window.h"
#include "recorder/ui/setup_editor.h"
#include "recorder/unit_commands.h"
#include "recorder/unit_link.h"

namespace recorder {

using platform::ui::MessageBox;
using platform::ui::MsgButtons;
using platform::ui::MsgIcon;

// Wires the button and marks it ready; AllowCommand enables only widgets marked ready, so without
// the mark B_set would stay disabled whatever the status says.
void Trecorder::ConnectSetupEditor() {
  connect(B_set, &QPushButton::clicked, this, &Trecorder::B_setClick);
  MarkCommandReady(B_set);
}

// Reads the recorder's setup block into *Setup and returns true on success. Both link_ and Setup
// are dereferenced, so callers check them first. A failure shows the message only when it carries
// text, with the error icon only when the read asked for it.
bool Trecorder::ReadSetupBlock() {
  SetupMessage message;
  if (ReadSetup(*link_, *Setup, message)) return true;
  if (!message.Text.empty())
    MessageBox(message.Text, message.Caption, MsgButtons::Ok, message.ErrorIcon ? MsgIcon::Error : MsgIcon::None);
  return false;
}

// Returns false when the editor must work on a default block built from the status and
// ChannelCount rather than on one read from the recorder.
bool Trecorder::ReadSetupForEditor() {
  if (ReadSetupBlock()) return true;
  MessageBox("Ошибка открытия файла установок\nБудет создан по умолчанию", "Error", MsgButtons::Ok,
             MsgIcon::Information);
  DefaultSetup(*Setup, GlobalStatus(), ChannelCount);
  return false;
}

void Trecorder::KeepUnsavedSetup() {
  // What the recorder holds now: the whole block when the failure was only an acknowledgement lost at
  // the end, else part of it or the old block.
  auto held = std::make_unique<YSTANOV>(*Setup);
  SetupMessage message;
  // The comparison covers every byte of the struct; silence means the recorder holds exactly the
  // edited block.
  if (ReadSetup(*link_, *held, message) && std::memcmp(held.get(), Setup.get(), sizeof(YSTANOV)) == 0) return;
  MessageBox(
      "Установки в Unit'е не сохранены полностью!\nВ программе оставлены Ваши установки - "
      "сохраните их ещё раз.",
      "Error", MsgButtons::Ok, MsgIcon::Error);
}

void Trecorder::B_setClick() {
  if (!link_ || !Setup) return;
  UnitLink& link = *link_;
  // The status is read straight into GlobalStatus without redrawing the panel. The refusal needs
  // both the ADC and the waiting bit set.
  ReadStatus(link, GlobalStatus());
  if ((GlobalStatus().sysRG & (kRgAdcOn | kRgWaiting)) == (kRgAdcOn | kRgWaiting)) {
    MessageBox("включена регистрация", "н е л ь з я !", MsgButtons::Ok, MsgIcon::Information);
    return;
  }
  B_read->setEnabled(false);
  const bool fromRecorder = ReadSetupForEditor();
  bool saveFailed = false;
  {
    // The editor lives in its own scope so its destructor, which stops any calibration, has run
    // before the link is drained and used again.
    TForm1 editor(*Setup, link, ChannelCount, this);
    editor.BlockFromRecorder = fromRecorder;
    platform::ui::RunModal(editor);
    saveFailed = editor.SaveFailed;
  }
  link.DrainMessages();
  // After a failed save the edited block is kept; otherwise the block is read back so the window
  // shows what the recorder now holds.
  if (saveFailed) {
    KeepUnsavedSetup();
  } else {
    ReadSetupForEditor();
  }
  // An index past the list end is held at the last item.
  CB_HF_U->setCurrentIndex(std::min<int>(Setup->HighPassIndex, CB_HF_U->count() - 1));
  UD_dl->setValue(Setup->FileMinutes);
  P_dl->setText(QString::fromStdString(FileLengthCaption(Setup->FileMinutes)));
  platform::Sleep(5);
  RefreshStatus();
  UpdateButtons();
}

}  // namespace recorder
