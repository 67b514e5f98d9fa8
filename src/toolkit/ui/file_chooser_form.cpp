/*
 * Runs the dialog in which the user picks a recording directory and one or more recordings,
 * writing the choice into the shared SetupRecord. The constructor builds the widgets and calls
 * FormCreate, which settles the starting directory and fills the drive box, the directory list and
 * the file grid. Every later change of directory goes through SetDirectory and
 * DirectoryListBox1Change, which scan, sort and fill in that order. eventFilter takes mouse
 * presses on the grid: a press selects a file and reads its header into ListBox2, a non-left press
 * also toggles its mark, and a double-click accepts that one file. Open accepts the marked set,
 * and the exit actions reject.
 */
#include "toolkit/ui/file_chooser_form.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStorageInfo>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ui/message_box.h"
#include "toolkit/settings_state.h"
#include "toolkit/setup_file.h"
#include "toolkit/ui/read_file_header.h"

namespace toolkit {

namespace {

// Grid rows shown even when there are few files; the rows past the last file stay blank.
constexpr int kMinGridRows = 14;
constexpr int kMarkColumnWidth = 12;
const QString kMark = QStringLiteral("x");

// QString::toStdString gives UTF-8, so every field-size check below counts UTF-8 bytes, the same
// unit DataDirTooLongText reports.
std::string ToBytes(const QString& s) { return s.toStdString(); }

void Warn(const std::string& text) {
  platform::ui::MessageBox(text, "Внимание", platform::ui::MsgButtons::Ok, platform::ui::MsgIcon::Warning);
}

}  // namespace

TForm3::TForm3(SetupRecord& setup, QWidget* owner) : QDialog(owner), setup_(setup) {
  setObjectName("Form3");
  DriveComboBox1 = new QComboBox(this);
  DirectoryListBox1 = new QListWidget(this);
  SG_fil_name = new QTableWidget(this);
  ListBox2 = new QListWidget(this);
  ckoko_file = new QLabel(this);
  L_flm_0 = new QLabel("*  *  *", this);
  L_flm_1 = new QLabel(this);
  L_flm_2 = new QLabel(this);

  MainMenu1 = new QMenuBar(this);
  N_type = MainMenu1->addMenu("   Тип    ");
  N_XXz = N_type->addAction("XXz");
  N_all = N_type->addAction("Все");
  N_sort = MainMenu1->addMenu("  Сортировать");
  N_sort_time = N_sort->addAction("Сорт. по времени");
  N_sort_name = N_sort->addAction("Сорт. по имен");
  N_open = MainMenu1->addAction("  Открыть  ");
  N_exit_file = MainMenu1->addAction("  Выход  ");
  N_exit_program = MainMenu1->addAction("Выход из программы");

  SG_fil_name->setColumnCount(2);
  SG_fil_name->horizontalHeader()->hide();
  SG_fil_name->verticalHeader()->hide();
  SG_fil_name->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SG_fil_name->setSelectionMode(QAbstractItemView::SingleSelection);
  SG_fil_name->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Presses on the grid's viewport reach eventFilter, which consumes them, so the table's own
  // selection handling never sees a click.
  SG_fil_name->viewport()->installEventFilter(this);
  // The mark column keeps its width; the name column takes the rest of the grid.
  SG_fil_name->horizontalHeader()->setMinimumSectionSize(kMarkColumnWidth);
  // Column 0 (name) stretches and column 1 (mark) stays fixed at 12 + 4 pixels.
  SG_fil_name->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  SG_fil_name->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  SG_fil_name->setColumnWidth(1, kMarkColumnWidth + 4);
  SG_fil_name->verticalHeader()->setDefaultSectionSize(20);

  auto* lists = new QVBoxLayout;
  lists->addWidget(DriveComboBox1);
  lists->addWidget(DirectoryListBox1, 1);
  lists->addWidget(L_flm_0);
  lists->addWidget(L_flm_1);
  lists->addWidget(L_flm_2);
  lists->addWidget(ListBox2, 1);
  auto* body = new QHBoxLayout;
  body->addLayout(lists, 2);
  body->addWidget(SG_fil_name, 3);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(MainMenu1);
  layout->addWidget(ckoko_file);
  layout->addLayout(body, 1);
  resize(900, 600);

  // The two filter actions and the two sort actions share one handler, and the lambda hands over
  // which action fired.
  for (QAction* a : {N_XXz, N_all, N_sort_time, N_sort_name})
    connect(a, &QAction::triggered, this, [this, a] { N_TimeClick(a); });
  connect(N_open, &QAction::triggered, this, &TForm3::N_openClick);
  for (QAction* a : {N_exit_file, N_exit_program})
    connect(a, &QAction::triggered, this, [this, a] { N_exit_fileClick(a); });
  connect(DirectoryListBox1, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // UserRole holds ".." or a subdirectory name; SetDirectory's cleanPath then turns "dir/.."
    // into the parent.
    SetDirectory(QDir(directory_).absoluteFilePath(item->data(Qt::UserRole).toString()));
  });
  FormCreate();
  // Connected only after FormCreate, so filling and selecting the drive box there does not fire a
  // directory change.
  connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, &TForm3::DriveComboBox1Change);
}

TForm3::~TForm3() = default;

void TForm3::FormCreate() {
  QString dir = QString::fromStdString(FieldText(setup_.DataDir));
  // The stored directory is kept only if it still exists; otherwise the program directory is used,
  // or the current directory when that is empty.
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
    dir = QString::fromStdString(ProgramDir);
    if (dir.isEmpty()) dir = QDir::currentPath();
    // A cut path would name another folder: a directory too long for the field is shown, not stored.
    if (FitsDataDirField(ToBytes(dir))) {
      SetFieldText(setup_.DataDir, ToBytes(dir));
    } else {
      Warn(DataDirTooLongText(ToBytes(dir)));
      SetFieldText(setup_.DataDir, "");
    }
  }
  // directory_ always holds a cleaned absolute path, even when DataDir was left empty.
  directory_ = QDir::cleanPath(QDir(dir).absolutePath());
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) DriveComboBox1->addItem(volume.rootPath());
  }
  // "/" is always offered and selected, even if no mounted volume reports it.
  if (DriveComboBox1->findText("/") < 0) DriveComboBox1->insertItem(0, "/");
  DriveComboBox1->setCurrentIndex(DriveComboBox1->findText("/"));
  setWindowTitle(directory_);
  FillDirectoryList();
  Scan();
  Sort();
  Fill();
}

void TForm3::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TForm3::FormShow() {
  if (files_.empty()) return;
  const std::string current = FieldText(setup_.FileName);
  // Falls back to the first file's row when the file in FileName is not in this directory's list.
  int row = RowOfFile(0);
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].name == current) row = RowOfFile(static_cast<int>(i));
  }
  SG_fil_name->setCurrentCell(row, 0);
  SG_fil_name->setFocus();
  SettingsResult = ReadFileHeader(*ListBox2, setup_);
}

void TForm3::SetDirectory(const QString& dir) {
  const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
  // A path that is not an existing directory leaves both the list and the grid as they are.
  if (!QFileInfo(clean).isDir()) return;
  directory_ = clean;
  FillDirectoryList();
  DirectoryListBox1Change();
}

void TForm3::FillDirectoryList() {
  DirectoryListBox1->clear();
  QDir dir(directory_);
  // The root has no ".." entry, so the list cannot climb above it.
  if (!dir.isRoot()) {
    auto* up = new QListWidgetItem("..", DirectoryListBox1);
    up->setData(Qt::UserRole, QStringLiteral(".."));
  }
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    auto* item = new QListWidgetItem(sub, DirectoryListBox1);
    item->setData(Qt::UserRole, sub);
  }
}

void TForm3::DirectoryListBox1Change() {
  const std::string dir = ToBytes(directory_);
  // A directory too long for DataDir is still shown and scanned, but DataDir keeps its previous
  // value.
  if (FitsDataDirField(dir)) {
    SetFieldText(setup_.DataDir, dir);
  } else {
    Warn(DataDirTooLongText(dir));
  }
  setWindowTitle(directory_);
  Scan();
  Sort();
  Fill();
}

void TForm3::DriveComboBox1Change() {
  // The index is -1 while the box is empty, and that case is ignored.
  if (DriveComboBox1->currentIndex() >= 0) SetDirectory(DriveComboBox1->currentText());
}

void TForm3::Scan() { files_ = ScanRecordings(ToBytes(directory_), setup_); }

void TForm3::Sort() { SortRecordings(files_, setup_.ChooserSort); }

void TForm3::Fill() {
  // One heading row plus one row per file, padded to kMinGridRows: 3 files give 14 rows, 20 files
  // give 21.
  const int rows = std::max<int>(static_cast<int>(files_.size()) + 1, kMinGridRows);
  SG_fil_name->clearContents();
  SG_fil_name->setRowCount(rows);
  SG_fil_name->setItem(0, 0, new QTableWidgetItem("файл"));
  SG_fil_name->setItem(0, 1, new QTableWidgetItem(""));
  for (size_t i = 0; i < files_.size(); ++i) {
    const int row = RowOfFile(static_cast<int>(i));
    SG_fil_name->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(files_[i].name)));
    // Files already stored as selected show the mark again when the grid is refilled.
    SG_fil_name->setItem(row, 1, new QTableWidgetItem(IsSelectedFile(setup_, files_[i].name) ? kMark : ""));
  }
  if (files_.empty()) ListBox2->clear();
  ckoko_file->setText(QString::fromStdString(ChooserCountText(
      ToBytes(directory_), files_.size(), std::min<unsigned>(setup_.StationCount, kStationSlots))));
}

bool TForm3::IsMarked(int file) const {
  const QTableWidgetItem* item = SG_fil_name->item(RowOfFile(file), 1);
  return item != nullptr && item->text() == kMark;
}

std::string TForm3::RowName(int row) const {
  // Row 0 is the heading and the rows past the last file are padding; both give an empty name.
  if (row < 1 || row > static_cast<int>(files_.size())) return {};
  return files_[static_cast<size_t>(row - 1)].name;
}

void TForm3::N_TimeClick(QAction* sender) {
  if (sender == N_all) {
    // ChooserFilter is set before Scan, which is handed the record.
    setup_.ChooserFilter = 1;
    Scan();
  } else if (sender == N_XXz) {
    setup_.ChooserFilter = 0;
    Scan();
  }
  setup_.ChooserSort = sender == N_sort_time ? 0 : 1;
  Sort();
  Fill();
}

void TForm3::SG_fil_nameMouseDown(Qt::MouseButton button, int x, int y) {
  const int row = SG_fil_name->rowAt(y);
  if (SG_fil_name->columnAt(x) < 0) return;
  const std::string name = RowName(row);
  if (name.empty()) return;
  // Each check runs before anything is stored, so a name or directory too long for its field
  // leaves the record and the grid unchanged.
  if (!FitsFileNameField(name)) {
    Warn(FileNameTooLongText(name));
    return;
  }
  const std::string dir = ToBytes(directory_);
  if (!FitsDataDirField(dir)) {
    Warn(DataDirTooLongText(dir));
    return;
  }
  SG_fil_name->setCurrentCell(row, 0);
  chosenName_ = name;
  SetFieldText(setup_.DataDir, dir);
  setWindowTitle(directory_);
  SetFieldText(setup_.FileName, name);
  ListBox2->clear();
  SettingsResult = ReadFileHeader(*ListBox2, setup_);
  // Only a file whose header read returned 0 can be marked or unmarked, and only with a button
  // other than the left one.
  if (SettingsResult == 0 && button != Qt::LeftButton) {
    QTableWidgetItem* mark = SG_fil_name->item(row, 1);
    if (mark == nullptr) SG_fil_name->setItem(row, 1, mark = new QTableWidgetItem);
    mark->setText(mark->text() == kMark ? "" : kMark);
  }
  ShowMarkedSummary();
}

void TForm3::ShowMarkedSummary() {
  int first = -1;
  // Only the first marked file, in the grid's sort order, is summarised.
  for (size_t i = 0; i < files_.size() && first < 0; ++i) {
    if (IsMarked(static_cast<int>(i))) first = static_cast<int>(i);
  }
  if (first < 0) {
    // L_flm_0 keeps its last text; only the two range labels are cleared.
    L_flm_1->clear();
    L_flm_2->clear();
    return;
  }
  const std::string& name = files_[static_cast<size_t>(first)].name;
  const MarkedSummary summary = SummariseMarkedFile(JoinPath(ToBytes(directory_), name));
  switch (summary.status) {
    case MarkedSummary::OpenFailed:
      // On an error or a bad header the labels keep whatever they showed before.
      platform::ui::MessageBox("MD: Error open file: " + name, "Error");
      return;
    case MarkedSummary::ReadFailed:
      platform::ui::MessageBox("MD: Error read file " + name, "Error");
      return;
    case MarkedSummary::BadHeader:
      return;
    case MarkedSummary::Opened:
      break;
  }
  L_flm_0->setText(QString::fromStdString(name + ":"));
  L_flm_1->setText(QString::fromStdString(summary.from));
  L_flm_2->setText(QString::fromStdString(summary.to));
}

void TForm3::SG_fil_nameDblClick() {
  // The press that starts a double-click has already passed through SG_fil_nameMouseDown, so the
  // current row is the clicked file.
  const std::string name = RowName(SG_fil_name->currentRow());
  if (name.empty() || !FitsFileNameField(name)) return;
  chosenName_ = name;
  // A zero count means a single file is opened, not the marked set.
  setup_.ChosenCount = 0;
  accept();
}

void TForm3::N_openClick() {
  std::vector<std::string> marked;
  for (size_t i = 0; i < files_.size(); ++i) {
    // Marked names are collected in the grid's sort order.
    if (IsMarked(static_cast<int>(i))) marked.push_back(files_[i].name);
  }
  StoreSelectedFiles(setup_, marked);
  accept();
}

void TForm3::N_exit_fileClick(QAction* sender) {
  SettingsResult = sender == N_exit_program ? kSettingsLeaveProgram : kSettingsUnchanged;
  reject();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SG_fil_name->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint p = mouse->position().toPoint();
      SG_fil_nameMouseDown(mouse->button(), p.x(), p.y());
      return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      SG_fil_nameDblClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace toolkit
