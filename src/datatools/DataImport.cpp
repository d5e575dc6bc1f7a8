/*
 * Runs the import window: files are read into a preview list, where descriptions can be edited,
 * and a second button stores the shown rows in the database. Further files are added below the
 * rows already shown, and each row stored is marked so that a later press passes over it. The
 * marks belong to the rows of preview_ and not to their place in the list, so sorting does not
 * disturb them. They also turn a row grey and close it to editing. preview_, importedRows_ and the
 * list's source have to be changed together, because rowImported relies on all three.
 */
#include "datatools/DataImport.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <functional>

#include "app/Module1.h"
#include "app/Resources.h"
#include "datatools/AssetImport.h"
#include "datatools/AssetTextFormat.h"
#include "datatools/PreviewRows.h"
#include "datatools/ProgramFileGuard.h"
#include "datatools/ToolDatabase.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/HeaderBand.h"
#include "platform/Paths.h"
#include "platform/UncutCellDelegate.h"
#include "platform/TextFiles.h"
#include "settings/FieldCaptions.h"

namespace {

// Counted from 0, so this is the second column. It is the one column that a click opens for
// editing.
constexpr int kDescriptionColumn = 1;

const QString kTooManyColumns = QStringLiteral(
    "The selected file has more columns of data than the import allows. Please check the columns and try again!");
const QString kAlreadyImported = QStringLiteral(
    "The rows in the preview have been imported already. To import a file again, select it again with the "
    "Select File button.");
// Marks a stored row that does not come from preview_; rows of preview_ are marked in
// importedRows_ instead.
const QString kImportedTag = QStringLiteral("imported");
// What a screen reader hears after each cell of a stored (greyed) row.
const QString kStoredRowHeardAs = QStringLiteral("already stored, cannot be edited");

// The tool's paragraphs wrap; its labels stay on one line. Both are spoken without
// surrounding blanks.
constexpr platform::LabelLook kParagraph{
    .textSize = 13, .multiline = true, .spoken = platform::LabelSpoken::TrimmedText};
constexpr platform::LabelLook kCaption{.spoken = platform::LabelSpoken::TrimmedText};

// Cells drawn with the list's horizontal and vertical grid lines; the rows already stored
// in grey.
class GridDelegate : public platform::UncutCellDelegate {
 public:
  // The test receives the row as shown in the list, not its position in the file. With an empty
  // test no row is greyed.
  GridDelegate(QObject* parent, std::function<bool(int)> imported)
      : UncutCellDelegate(parent), imported_(std::move(imported)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (imported_ && imported_(index.row())) {
      // Works on a copy, since the option is const here; only the text colour differs from a
      // normal cell.
      QStyleOptionViewItem dim(option);
      dim.palette.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
      UncutCellDelegate::paint(painter, dim, index);
    } else {
      UncutCellDelegate::paint(painter, option, index);
    }
    // The lines are drawn after the cell so that its background does not cover them. The painter
    // is shared with the other cells, so its pen is restored afterwards.
    painter->save();
    painter->setPen(QColor(0xC0, 0xC0, 0xC0));
    const QRect r = option.rect;
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
  }

 private:
  std::function<bool(int)> imported_;
};

}  // namespace

// Both buttons get the same object name; the controlIndex property tells them apart, 0 for Comma
// and 1 for Tab.
DataImport::fldSeparator::fldSeparator(int index, const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent), index_(index) {
  setObjectName(QStringLiteral("fldSeparator"));
  setProperty("controlIndex", index);
  setAccessibleName(caption);
  platform::setDesignFont(this, 0);
}

DataImport::DataImport() {
  applyDesign(platform::toolWindowDesign(QStringLiteral("Import Data"), 814, 650));
  CreateControls();
  platform::centreOnScreen(this);
}

// The row test given to the list calls rowImported, which reads preview_ and importedRows_. It is
// taken away here, while both still exist.
DataImport::~DataImport() {
  // The list outlives this object's members while its widgets go.
  labelList_->setReadOnlyRows(nullptr);
}

void DataImport::CreateControls() {
  QWidget* c = content();
  label1_ = platform::makeTextLabel(
      c, QStringLiteral("Label1"), QRect(23, 55, 763, 47),
      QStringLiteral("You can use this tool to import a batch of assets from a comma or tab separated text "
                     "file. If you want to import into a different database, please change your data "
                     "location through the Settings menu first then return to this option. "),
      kParagraph);
  importDataButton_ = platform::makeCreamButton(c, QStringLiteral("ImportDataButton"), QRect(535, 597, 130, 25),
                                                QStringLiteral("Import Data Now"), 14);
  doneButton_ =
      platform::makeCreamButton(c, QStringLiteral("DoneButton"), QRect(717, 597, 63, 25), QStringLiteral("Close"), 14);
  doneLabel_ =
      platform::makeTextLabel(c, QStringLiteral("doneLabel"), QRect(36, 584, 179, 20), QStringLiteral(" "), kCaption);
  // This label lies in the same strip as the Separator label and the two radio buttons, so it must
  // not paint a background over them.
  doneLabel_->setTransparent(true);
  doneLabel_->setAccessibleName(QStringLiteral("Status"));

  comma_ = new fldSeparator(0, QStringLiteral("Comma"), c);
  platform::setWindowGeometry(comma_, QRect(103, 584, 73, 20));
  comma_->setChecked(false);

  label3_ = platform::makeTextLabel(c, QStringLiteral("Label3"), QRect(32, 210, 149, 20),
                                    QStringLiteral("Import Preview:"), kCaption);

  platform::HeaderBandDesign band;
  band.title = QStringLiteral("Data Import");
  band.bandRect = QRect(0, 0, 815, 48);
  band.titleRect = QRect(325, 8, 235, 29);
  band.logoRect = QRect(4, 2, 132, 41);
  band.logo = QPixmap::fromImage(Module1::stowbook_logo_small());
  const platform::HeaderBand made = platform::createHeaderBand(c, band);
  rectangle1_ = made.rectangle;
  windowTitle_ = made.title;
  logoCanvas_ = made.logo;

  label4_ = platform::makeTextLabel(c, QStringLiteral("Label4"), QRect(32, 584, 60, 20), QStringLiteral("Separator:"),
                                    kCaption);

  tab_ = new fldSeparator(1, QStringLiteral("Tab"), c);
  platform::setWindowGeometry(tab_, QRect(180, 584, 62, 20));
  // Tab is the separator at the start. Radio buttons with the same parent exclude each other, so
  // checking one clears the other, and reading a file only has to ask comma_.
  tab_->setChecked(true);

  labelList_ = platform::create<platform::ListBox>(c, QStringLiteral("LabelList"), QRect(32, 235, 748, 335));
  labelList_->setAccessibleName(QStringLiteral("Import Preview"));
  labelList_->setRowHeight(18);
  labelList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  labelList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The delegate asks rowImported at each painting, so a new mark shows with the next repaint and
  // no colour is stored in the rows.
  labelList_->setItemDelegate(new GridDelegate(labelList_, [this](int row) { return rowImported(row); }));
  // A stored row's edit would show text the database does not hold: stored rows take none.
  labelList_->setReadOnlyRows([this](int row) { return rowImported(row); }, kStoredRowHeardAs);
  labelList_->cellClickHook = [this](int row, int column) {
    return platform::guardedValue(false, [&] { return LabelList_CellClick(row, column, 0, 0); });
  };
  labelList_->sortColumnHook = [this](int column) {
    return platform::guardedValue(false, [&] { return LabelList_SortColumn(column); });
  };

  selectFileButton_ = platform::makeCreamButton(c, QStringLiteral("SelectFileButton"), QRect(380, 597, 82, 25),
                                                QStringLiteral("Select File"), 14);

  headingsCheck_ = platform::create<platform::CheckBox>(c, QStringLiteral("headingsCheck"), QRect(32, 610, 219, 20));
  headingsCheck_->setCaption(QStringLiteral("First line contains headings"));
  headingsCheck_->setAccessibleName(QStringLiteral("First line contains headings"));
  headingsCheck_->setTextSize(0);
  headingsCheck_->setValue(true);

  createTemplateButton_ = platform::makeCreamButton(c, QStringLiteral("CreateTemplateButton"), QRect(632, 205, 148, 25),
                                                    QStringLiteral("Create Import Template"), 12);
  label5_ = platform::makeTextLabel(
      c, QStringLiteral("Label5"), QRect(23, 103, 763, 46),
      QStringLiteral("When ready, locate the desired file by clicking the Select File button below to "
                     "have the data imported into the preview area below. If successful, you can then "
                     "click the Import Data Now to transfer the details into your current database. "),
      kParagraph);
  label6_ = platform::makeTextLabel(
      c, QStringLiteral("Label6"), QRect(23, 151, 763, 46),
      QStringLiteral("To simplify the import process, click the \"Create Import Template\" button below "
                     "to save a file with the headings/columns to use as a starting point."),
      kParagraph);

  platform::onPress(importDataButton_, this, [this] { ImportDataButton_Action(); });
  platform::onPress(doneButton_, this, [this] { DoneButton_Action(); });
  platform::onPress(selectFileButton_, this, [this] { SelectFileButton_Action(); });
  platform::onPress(createTemplateButton_, this, [this] { CreateTemplateButton_Action(); });
}

void DataImport::Event_Open() {
  // The captions are not used here; they are loaded for the windows that show them.
  Module1::loadFieldCaptions();
  labelList_->setColumnCount(datatools::kExchangeColumnCount);
  // One width per column, joined by commas: three columns would give "100,100,100". The count
  // comes from kExchangeColumnCount, so a new exchange column gets its width here without a
  // change.
  QStringList widths;
  for (int i = 0; i < datatools::kExchangeColumnCount; ++i) widths << QStringLiteral("100");
  labelList_->setColumnWidths(widths.join(QLatin1Char(',')));
  labelList_->setHasHeading(true);
  labelList_->setHeadings(datatools::exchangeHeadings());
}

bool DataImport::OpenDB() {
  // Any earlier connection is closed before the new one is opened. When this fails mDB is null,
  // and the caller must not go on.
  mDB.reset();
  mDB = datatools::openToolDatabase();
  return mDB != nullptr;
}

// Takes a row as shown. The preview_ test comes first because importedRows_ says nothing about
// rows from another source; those carry their mark as a tag.
bool DataImport::rowImported(int r) const {
  const platform::ListBoxModel* rows = labelList_->listModel();
  if (preview_ && rows->source() == preview_.get()) {
    // After a sort, shown row 0 may be row 5 of the source; the mark is then looked up at 5.
    const auto s = static_cast<size_t>(rows->sourceRow(r));
    // importedRows_ can be shorter than the preview. With 10 marks and 5 rows appended since, rows
    // 10 to 14 lie past its end and count as not stored.
    return s < importedRows_.size() && importedRows_[s];
  }
  return labelList_->rowTag(r) == kImportedTag;
}

// Must choose between the two kinds of mark by the same test as rowImported, or a stored row would
// not be recognised and would be stored again.
void DataImport::markImported(int r) {
  const platform::ListBoxModel* rows = labelList_->listModel();
  if (preview_ && rows->source() == preview_.get()) {
    // Grows the marks to the present number of rows; those already set stay, and the added ones
    // start as false.
    importedRows_.resize(static_cast<size_t>(preview_->rowCount()), false);
    importedRows_[static_cast<size_t>(rows->sourceRow(r))] = true;
  } else {
    labelList_->setRowTag(r, kImportedTag);
  }
}

// Stores the unmarked rows, then marks those that succeeded. Positions in pending, shown rows and
// source rows are three different numberings here, and each step has to translate between them.
void DataImport::ImportDataButton_Action() {
  // A cell still being edited is stored as the user sees it.
  labelList_->commitOpenEdits(kDescriptionColumn);
  // Rows stored by an earlier press stay shown but are not stored twice; the rows of a file
  // read since are.
  std::vector<int> pending;
  for (int r = 0; r < labelList_->rowCount(); ++r)
    if (!rowImported(r)) pending.push_back(r);
  // An empty list does not stop here: it goes on with a count of 0, and the closing message comes
  // from importMessage.
  if (pending.empty() && labelList_->rowCount() > 0) {
    platform::dialogs().notice(kAlreadyImported);
    return;
  }
  // No row has been marked yet, so after a failure the same rows are offered again at the next
  // press.
  if (!OpenDB()) return;
  const platform::ListBoxModel* rows = labelList_->listModel();
  // The shown rows in the shown order, with the user's edits; read in place from the
  // preview's packed rows.
  const datatools::PreviewRows* packed = rows->source() == preview_.get() ? preview_.get() : nullptr;
  const int count = static_cast<int>(pending.size());
  // Turns the import's index into a shown row. It refers to pending, which therefore must not
  // change until importAssets has returned.
  const auto shownRow = [&pending](int i) { return pending[static_cast<size_t>(i)]; };
  const datatools::ImportOutcome outcome =
      packed ? datatools::importAssets(*mDB, count,
                                       [rows, packed, shownRow](int i, int c) -> QStringView {
                                         const int r = shownRow(i);
                                         // An edit wins over the file's text. Edits are looked up
                                         // by the shown row but packed cells by the source row, so
                                         // the two calls take different numbers. The returned view
                                         // only points at the text, which the list or the preview
                                         // continues to own.
                                         if (const QString* edited = rows->editedCell(r, c)) return *edited;
                                         return packed->cell(rows->sourceRow(r), c);
                                       })
             : datatools::importAssets(*mDB, count, [rows, shownRow](int i) -> const QStringList& {
                 return rows->row(shownRow(i)).cells;
               });
  mDB.reset();
  // A row that failed may be tried again; nothing of an aborted import was stored.
  if (!outcome.aborted) {
    // failedRows holds positions in pending, not list rows. With rows 0 and 1 stored earlier,
    // pending is {2, 3}; a failed row 1 then means list row 3, so only list row 2 is marked.
    std::vector<bool> failed(pending.size(), false);
    for (const int i : outcome.failedRows) failed[static_cast<size_t>(i)] = true;
    for (size_t i = 0; i < pending.size(); ++i)
      if (!failed[i]) markImported(pending[i]);
    // The marks lie outside the list's data, so the list has to be told that its read-only rows
    // changed and asked to repaint them in grey. This comes after the marks are set, as both
    // effects read them.
    labelList_->listModel()->readOnlyRowsChanged();
    labelList_->viewport()->update();
  }
  platform::dialogs().notice(datatools::importMessage(outcome));
  // Fills the main list again so that it can show the new assets; this runs after an aborted
  // import too.
  AssetDefInstance()->fillAssetList();
}

// The preview goes with the window, including its edits and marks, so a file has to be selected
// again after reopening.
void DataImport::DoneButton_Action() { platform::destroyInstance<DataImport>(); }

// The separator and the headings box are read at this moment; changing them later does not alter
// rows already shown. Both failures return before the preview is touched, so it stays as it was.
bool DataImport::readFileIntoPreview(const QString& path) {
  const datatools::Separator separator =
      comma_->isChecked() ? datatools::Separator::Comma : datatools::Separator::Tab;
  std::optional<QString> text = platform::readForeignText(path);
  if (!text) {
    platform::dialogs().notice(QStringLiteral("Sorry, the file could not be opened: ") + platform::nativePath(path));
    return false;
  }
  // The rows keep the file's text, packed, rather than a text object per field.
  const std::optional<datatools::PackedPreviewRead> read =
      datatools::readPackedPreview(std::move(*text), separator, headingsCheck_->value());
  text.reset();
  if (!read) {
    platform::dialogs().notice(QStringLiteral("Sorry, the file could not be opened: ") + platform::nativePath(path));
    return false;
  }
  // A file without rows leaves the preview and its marks alone and still counts as read.
  if (read->rows->rowCount() > 0) {
    // Rows already shown stay as they are, with their edits and order; the new ones go below.
    const bool shown = preview_ && labelList_->listModel()->source() == preview_.get();
    // The new rows are put behind the old ones, so existing rows keep their source numbers and
    // their marks in importedRows_ still fit.
    preview_ = shown ? preview_->followedBy(*read->rows) : read->rows;
    if (!shown) importedRows_.clear();  // marks of other rows than preview_'s
    // Passes the whole of preview_, not just the new rows. The list needs it straight away,
    // because rowImported, markImported and the import compare the list's source with preview_.
    labelList_->appendSourceRows(preview_);
  }
  // New rows are appended in file order, so an earlier sort no longer holds.
  labelList_->header()->setSortIndicatorShown(false);
  // The rows that were read are already in the preview when this notice appears, and the result is
  // still true.
  if (read->tooManyColumns) platform::dialogs().notice(kTooManyColumns);
  return true;
}

void DataImport::SelectFileButton_Action() {
  platform::FileDialogRequest request;
  request.actionCaption = QStringLiteral("Select File");
  request.title = QStringLiteral("Select file to import");
  request.prompt = QStringLiteral("Select file to import");
  request.initialFolder = platform::documentsFolder();
  const QString path = platform::dialogs().openFile(request);
  // Without a chosen file the preview stays as it is.
  if (path.isEmpty()) return;
  readFileIntoPreview(path);
}

// Saves a starting file for the user to fill in; it uses neither the database nor the preview.
void DataImport::CreateTemplateButton_Action() {
  platform::FileDialogRequest request;
  request.actionCaption = QStringLiteral("Select");
  request.title = QStringLiteral("Where do you want to save your template");
  request.prompt = QStringLiteral("Select the location for your template:");
  request.initialFolder = platform::desktopFolder();
  request.suggestedName = datatools::templateFileName();
  const QString path = platform::dialogs().saveFile(request);
  if (path.isEmpty()) return;
  // Checked before writing, since the user may have picked one of the program's own files in the
  // dialog.
  if (const QString refusal = datatools::programFileRefusal(path); !refusal.isEmpty()) {
    platform::dialogs().notice(refusal);
    return;
  }
  // The result is tested as a success flag and carries the reason of a failure, which is shown in
  // brackets after the path.
  const platform::WriteResult written = datatools::writeImportTemplate(path);
  if (!written) {
    platform::dialogs().notice(QStringLiteral("Sorry, your template file could not be saved to: ") +
                               platform::nativePath(path) + QStringLiteral(" (") + written.error + QLatin1Char(')'));
    return;
  }
  platform::dialogs().notice(QStringLiteral("Your template file has been saved to: ") + platform::nativePath(path));
}

// Opens an editor for a click in the description column and returns false for the others. The last
// two arguments are not used.
bool DataImport::LabelList_CellClick(int row, int column, int, int) {
  if (column != kDescriptionColumn) return false;
  // Set before editCell, so that the column already allows editing when the editor is asked for.
  labelList_->setColumnEditable(kDescriptionColumn, true);
  // The list names the editor by column and row; a stored row opens none and is selected.
  return labelList_->editCell(row, kDescriptionColumn);
}

// Answers false for each column and adds no sorting of its own. Marks need no care here, since
// rowImported finds the source row of whatever row is shown.
bool DataImport::LabelList_SortColumn(int) { return false; }

DataImport* DataImportInstance() { return platform::instance<DataImport>(); }
