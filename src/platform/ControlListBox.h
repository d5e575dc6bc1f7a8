#pragma once
// Multi-column list box on a model/view pair, fast enough for 100,000 rows.
#include <QAbstractTableModel>
#include <QStringList>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ListRowSource.h"

namespace platform {

enum class FileDrops;


// Rows of texts with a hidden tag per row. Used by ListBox; not meant for other views.
class ListBoxModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Row {
    QStringList cells;
    QString tag;
    std::vector<std::pair<int, Qt::Alignment>> align;  // per-cell alignments, rarely used
  };

  explicit ListBoxModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  void setColumns(int n);
  int columns() const { return columns_; }
  void setHeading(int col, const QString& text);
  QString heading(int col) const;
  void appendRows(std::vector<Row>&& rows);
  // Rows added without telling the views; they see them at flushPending(). Keeps a
  // row-by-row fill of a large list linear.
  void appendPending(Row&& row) {
    materialize();
    rows_.push_back(std::move(row));
  }
  bool hasPending() const { return exposed_ < totalRows(); }
  void flushPending();
  int totalRows() const;
  void insertRowAt(int row, Row&& r);
  void removeRowAt(int row);
  void clearRows();
  // Own rows only: a list shown from a source turns its rows into own rows first.
  const Row& row(int r) const { return rows_[static_cast<size_t>(r)]; }
  Row& row(int r) {
    materialize();
    return rows_[static_cast<size_t>(r)];
  }
  QString cellText(int r, int c) const;
  QString tagText(int r) const;

  // Shows the rows of source, in its order, instead of the list's own rows (a reset).
  void setSource(std::shared_ptr<const ListRowSource> source);
  const ListRowSource* source() const { return source_.get(); }
  // What the source knows of the order of column's texts (see ListRowSource) while its rows
  // are shown as they stand: in its order, unedited; nullopt otherwise.
  std::optional<bool> sourceInCaseInsensitiveOrder(int column) const {
    if (!source_ || ordered_ || !edits_.empty()) return std::nullopt;
    return source_->inCaseInsensitiveOrder(column);
  }
  // The source row shown at row r; r itself for own rows.
  int sourceRow(int r) const { return ordered_ ? order_[static_cast<size_t>(r)] : r; }
  // Replaces the source by next, which holds the same rows with source row `removed` taken
  // out (-1: none) and a row added at `inserted` (-1: none), and shows next in its own
  // order. The views hear of one removal, one move of the remaining rows and one insertion,
  // not of a reset: a list of many rows changes in place. Returns the new row of old row
  // `row` (-1 for the removed one) through mapRow.
  void replaceSourceRow(std::shared_ptr<const ListRowSource> next, int removed, int inserted,
                        int* mapRow = nullptr);
  void cellChanged(int r, int c);
  // Replaces the source by next, which holds the source's rows at the same places followed
  // by more; those are added at the end of the list in next's order, and the rows shown
  // stay as they are, edits and all. Over own rows (or none), all of next's rows are added.
  void appendSource(std::shared_ptr<const ListRowSource> next);
  // The text a user's edit put in cell (r, c) of rows shown from a source; nullptr when
  // the cell is as the source has it, or the rows are own rows.
  const QString* editedCell(int r, int c) const;
  // Reorders rows by permutation perm (new position i holds old row perm[i]).
  void reorder(const std::vector<int>& perm);

  void setColumnEditable(int col, bool on);
  bool columnEditable(int col) const;
  void setColumnAlignment(int col, Qt::Alignment a);
  void setRowHeight(int px) { rowHeight_ = px; }
  void setEditOverride(int row, int col) { editRow_ = row; editCol_ = col; }
  // Rows (as shown) for which readOnly answers true take no edit in any column, whatever
  // the columns allow: no editor opens on them and nothing is stored into them. A screen
  // reader hears each of their cells followed by heardAs (why they take none), since how
  // they look (greyed, say) reaches no reader.
  void setReadOnlyRows(std::function<bool(int row)> readOnly, QString heardAs = {}) {
    readOnlyRow_ = std::move(readOnly);
    readOnlyHeardAs_ = std::move(heardAs);
  }
  bool rowReadOnly(int row) const { return readOnlyRow_ && readOnlyRow_(row); }
  // Rows became read-only (or stopped being): views and readers learn it anew.
  void readOnlyRowsChanged();

 signals:
  // A cell was changed through the view's editor (setData), not by code.
  void cellEdited(int row, int col);

 private:
  // Turns the source's rows, in the shown order, into own rows.
  void materialize();

  std::vector<Row> rows_;
  std::shared_ptr<const ListRowSource> source_;
  bool ordered_ = false;    // source rows are shown in order_ rather than their own order
  std::vector<int> order_;  // shown row -> source row, while ordered_
  // Cells edited in the view over a source, by source row and column: an edit does not
  // turn a large source's rows into own rows.
  std::map<std::pair<int, int>, QString> edits_;
  int exposed_ = 0;  // rows the views know of
  int columns_ = 1;
  QStringList headings_;
  std::vector<bool> editable_;
  std::vector<Qt::Alignment> colAlign_;
  int rowHeight_ = 18;
  int editRow_ = -1, editCol_ = -1;
  std::function<bool(int row)> readOnlyRow_;
  QString readOnlyHeardAs_;
};

// A list box: columns (hidden by zero width), an optional heading row, a tag per row, one
// selected row at most.
//
// Change is raised exactly once per change of the selected row: by the user, by
// setListIndex, when the selected row is removed, and when the list is emptied while a row
// is selected. Setting the same index again raises nothing.
//
// A press on a heading calls headerPressedHook(column) first; true = handled, the list does
// not sort. Otherwise sortColumnHook(column) may answer true to stop the list's own sort;
// else the list sorts by that column's text (a repeated press reverses the direction).
class ListBox : public QTreeView {
  Q_OBJECT
 public:
  explicit ListBox(QWidget* parent = nullptr);

  int columnCount() const;
  void setColumnCount(int n);
  // Comma-separated widths: pixels ("80"), percent of the list width ("25%"), or "*" /
  // empty for a share of what remains. 0 hides the column. Entries beyond the column count
  // are ignored; columns without an entry share the remaining width.
  void setColumnWidths(const QString& widths);
  QString columnWidths() const { return widthsText_; }

  void setHasHeading(bool on);
  bool hasHeading() const;
  void setHeading(int col, const QString& text);
  void setHeadings(const QStringList& texts);
  QString heading(int col) const;

  // Fast also for large lists: rows added one by one reach the view in one batch.
  void addRow(const QStringList& cells, const QString& tag = QString());
  // Rows (and their tags, by position) in one batch.
  void addRows(const std::vector<QStringList>& rows);
  void addRows(const std::vector<QStringList>& rows, const QStringList& tags);
  // Replaces all rows by those of source, shown in its order (see ListRowSource); the
  // selection is dropped as by deleteAllRows. A user's cell edit is kept beside the source;
  // editing calls from code turn the rows into own rows.
  void setSourceRows(std::shared_ptr<const ListRowSource> source);
  // See ListBoxModel::replaceSourceRow; the selected row stays selected where it moves to,
  // without a Change, unless it was the removed one.
  void replaceSourceRow(std::shared_ptr<const ListRowSource> next, int removed, int inserted);
  // See ListBoxModel::appendSource; the selected row stays selected, as after addRows.
  void appendSourceRows(std::shared_ptr<const ListRowSource> next);
  void insertRow(int row, const QStringList& cells, const QString& tag = QString());
  void removeRow(int row);
  void deleteAllRows();
  int rowCount() const;
  // Index of the most recently added or inserted row, -1 when none.
  int lastIndex() const { return lastIndex_; }

  QString cell(int row, int col) const;  // "" out of range
  void setCell(int row, int col, const QString& text);
  QString rowTag(int row) const;  // "" out of range
  void setRowTag(int row, const QString& tag);
  void setRowTag(int row, qint64 tag) { setRowTag(row, QString::number(tag)); }

  // -1 = none. Out-of-range values clear the selection.
  int listIndex() const { return current_; }
  void setListIndex(int row);

  int sortedColumn() const { return sortColumn_; }
  void setSortedColumn(int col) { sortColumn_ = col; }
  Qt::SortOrder columnSortDirection(int col) const;
  void setColumnSortDirection(int col, Qt::SortOrder order);
  // Sort by the sorted column and its direction (stable, case-insensitive text order).
  void sort();

  void setColumnEditable(int col, bool on);
  // Open the cell editor on that cell (also in a column that is not editable, but never in
  // a read-only row); false when none opened.
  bool editCell(int row, int col);
  // See ListBoxModel::setReadOnlyRows.
  void setReadOnlyRows(std::function<bool(int row)> readOnly, QString heardAs = {}) {
    model_->setReadOnlyRows(std::move(readOnly), std::move(heardAs));
  }
  // Stores what a cell editor still open in column col shows, and closes it; a save then
  // takes the text as the user sees it.
  void commitOpenEdits(int col);
  void setColumnAlignment(int col, Qt::Alignment a);
  void setCellAlignment(int row, int col, Qt::Alignment a);
  void setRowHeight(int px);
  // Thin solid lines between the columns of each row.
  void setVerticalGridLines(bool on);
  bool verticalGridLines() const { return vGrid_; }
  void setTextSize(int points);
  // Scroll so that row is the first visible row.
  void scrollToRow(int row);
  // The row's rectangle in the viewport (empty when out of range or scrolled away).
  QRect rowRect(int row);

  void setFileDrops(FileDrops kind);
  FileDrops fileDrops() const { return drops_; }

  // The model; rows added one by one reach it (and the view) in one batch when the event
  // loop next runs or the next operation needs them. Read rows through cell()/rowTag().
  ListBoxModel* listModel() const { return model_; }

  std::function<bool(int column)> headerPressedHook;
  std::function<bool(int column)> sortColumnHook;
  // A press on a cell; answer true to take the click over (no selection change).
  std::function<bool(int row, int column)> cellClickHook;

  // Test aid: acts as a press on the heading of column col.
  void pressHeader(int col);

 signals:
  void Change();
  // A cell's text was edited by the user through the cell editor.
  void cellAction(int row, int column);
  void mouseDown(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void filesDropped(const QStringList& paths);

 protected:
  using QTreeView::edit;
  // Opens a cell editor and names it for screen readers by its column and row.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void selectionChanged(const QItemSelection& selected,
                        const QItemSelection& deselected) override;

 private:
  void applyColumnWidths();
  void onHeaderClicked(int col);
  void flushRows();                // lets the view see rows added one by one
  void showSelection();            // selection model <- current_, quietly
  void setCurrent(int row);        // current_ <- row, raises Change when it differs
  int selectedFromView() const;
  ListBoxModel* model_;
  QString widthsText_;
  int current_ = -1;
  int quiet_ = 0;
  int lastIndex_ = -1;
  bool swallowRelease_ = false;  // the press was taken by cellClickHook or a deselect
  int sortColumn_ = 0;
  int lastSorted_ = -1;  // column of the last sort done, -1 before the first
  std::vector<Qt::SortOrder> directions_;
  FileDrops drops_{};  // None
  bool vGrid_ = false;
};

}  // namespace platform
