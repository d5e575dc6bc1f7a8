#include "platform/ControlListBox.h"

#include "platform/Controls.h"
#include "platform/UncutCellDelegate.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <numeric>

namespace platform {

// ---------------------------------------------------------------------------------------
// ListBoxModel

ListBoxModel::ListBoxModel(QObject* parent) : QAbstractTableModel(parent) {
  editable_.assign(1, false);
  colAlign_.assign(1, Qt::AlignLeft);
}

int ListBoxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : exposed_;
}

int ListBoxModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns_)
    return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
      Qt::Alignment a = colAlign_[static_cast<size_t>(index.column())];
      if (!source_)
        for (const auto& [col, align] : rows_[static_cast<size_t>(index.row())].align)
          if (col == index.column()) a = align;
      return static_cast<int>(a | Qt::AlignVCenter);  // views read it as int
    }
    case Qt::SizeHintRole:
      return QSize(10, rowHeight_);
    case Qt::AccessibleTextRole: {
      // Unset, the view's reader hears the cell's text.
      if (readOnlyHeardAs_.isEmpty() || !rowReadOnly(index.row())) return QVariant();
      const QString text = cellText(index.row(), index.column());
      return text.isEmpty() ? readOnlyHeardAs_ : text + QStringLiteral(", ") + readOnlyHeardAs_;
    }
    default:
      return QVariant();
  }
}

void ListBoxModel::readOnlyRowsChanged() {
  if (rowCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columns_ - 1), {Qt::AccessibleTextRole});
}

QVariant ListBoxModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole) return headings_.value(section);
  return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if ((columnEditable(index.column()) || (index.row() == editRow_ && index.column() == editCol_)) &&
      !rowReadOnly(index.row()))
    f |= Qt::ItemIsEditable;
  return f;
}

bool ListBoxModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() ||
      index.column() >= columns_ || rowReadOnly(index.row()))
    return false;
  if (source_) {
    edits_[{sourceRow(index.row()), index.column()}] = value.toString();
  } else {
    QStringList& cells = row(index.row()).cells;
    while (cells.size() <= index.column()) cells << QString();
    cells[index.column()] = value.toString();
  }
  emit dataChanged(index, index);
  emit cellEdited(index.row(), index.column());
  return true;
}

void ListBoxModel::setColumns(int n) {
  n = qMax(1, n);
  if (n == columns_) return;
  if (n > columns_) {
    beginInsertColumns(QModelIndex(), columns_, n - 1);
    columns_ = n;
    editable_.resize(static_cast<size_t>(n), false);
    colAlign_.resize(static_cast<size_t>(n), Qt::AlignLeft);
    endInsertColumns();
  } else {
    beginRemoveColumns(QModelIndex(), n, columns_ - 1);
    columns_ = n;
    editable_.resize(static_cast<size_t>(n));
    colAlign_.resize(static_cast<size_t>(n));
    endRemoveColumns();
  }
}

void ListBoxModel::setHeading(int col, const QString& text) {
  if (col < 0) return;
  while (headings_.size() <= col) headings_ << QString();
  headings_[col] = text;
  if (col < columns_) emit headerDataChanged(Qt::Horizontal, col, col);
}

QString ListBoxModel::heading(int col) const { return headings_.value(col); }

int ListBoxModel::totalRows() const {
  if (!source_) return static_cast<int>(rows_.size());
  return ordered_ ? static_cast<int>(order_.size()) : source_->rowCount();
}

QString ListBoxModel::cellText(int r, int c) const {
  if (const QString* edited = editedCell(r, c)) return *edited;
  if (source_) return source_->cellText(sourceRow(r), c);
  return rows_[static_cast<size_t>(r)].cells.value(c);
}

QString ListBoxModel::tagText(int r) const { return source_ ? QString() : rows_[static_cast<size_t>(r)].tag; }

void ListBoxModel::materialize() {
  if (!source_) return;
  const int n = totalRows();
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    QStringList cells;
    cells.reserve(columns_);
    for (int c = 0; c < columns_; ++c) cells << cellText(r, c);
    rows.push_back({std::move(cells), QString(), {}});
  }
  source_.reset();
  edits_.clear();
  ordered_ = false;
  order_.clear();
  rows_ = std::move(rows);  // the same rows in the same places: the views need not know
}

void ListBoxModel::setSource(std::shared_ptr<const ListRowSource> source) {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  edits_.clear();
  source_ = std::move(source);
  ordered_ = false;
  order_.clear();
  exposed_ = totalRows();
  endResetModel();
}

void ListBoxModel::replaceSourceRow(std::shared_ptr<const ListRowSource> next, int removed, int inserted,
                                    int* mapRow) {
  flushPending();
  if (!edits_.empty()) materialize();  // edits are kept by source row
  const int oldCount = source_ ? source_->rowCount() : 0;
  if (removed >= oldCount) removed = -1;
  if (!source_ || !next || (inserted >= 0 && inserted >= next->rowCount()) ||
      next->rowCount() != oldCount - (removed >= 0 ? 1 : 0) + (inserted >= 0 ? 1 : 0)) {
    setSource(std::move(next));  // nothing to change in place
    if (mapRow) *mapRow = -1;
    return;
  }
  int tracked = mapRow ? *mapRow : -1;
  // The removed row leaves the view first.
  if (removed >= 0) {
    std::vector<int> shown(static_cast<size_t>(totalRows()));
    for (int r = 0; r < totalRows(); ++r) shown[static_cast<size_t>(r)] = sourceRow(r);
    const auto it = std::find(shown.begin(), shown.end(), removed);
    const int at = static_cast<int>(it - shown.begin());
    beginRemoveRows(QModelIndex(), at, at);
    shown.erase(it);
    order_ = std::move(shown);
    ordered_ = true;
    exposed_ = totalRows();
    endRemoveRows();
    if (tracked == at) tracked = -1;
    else if (tracked > at) --tracked;
  }
  // The remaining rows take their places in next's order, the inserted row left out.
  const auto nextRow = [&](int s) {
    const int t = s - (removed >= 0 && s > removed ? 1 : 0);
    return t + (inserted >= 0 && t >= inserted ? 1 : 0);
  };
  const auto shownAt = [&](int t) { return t - (inserted >= 0 && t > inserted ? 1 : 0); };
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) to << index(shownAt(nextRow(sourceRow(i.row()))), i.column());
  if (tracked >= 0) tracked = shownAt(nextRow(sourceRow(tracked)));
  source_ = std::move(next);
  order_.clear();
  order_.reserve(static_cast<size_t>(source_->rowCount()));
  for (int t = 0; t < source_->rowCount(); ++t)
    if (t != inserted) order_.push_back(t);
  ordered_ = true;
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  // Then the inserted row comes in at its place.
  if (inserted >= 0) {
    beginInsertRows(QModelIndex(), inserted, inserted);
    ordered_ = false;
    order_.clear();
    exposed_ = totalRows();
    endInsertRows();
    if (tracked >= inserted) ++tracked;
  } else {
    ordered_ = false;
    order_.clear();
  }
  if (mapRow) *mapRow = tracked;
}

const QString* ListBoxModel::editedCell(int r, int c) const {
  if (edits_.empty() || !source_) return nullptr;
  const auto it = edits_.find({sourceRow(r), c});
  return it == edits_.end() ? nullptr : &it->second;
}

void ListBoxModel::appendSource(std::shared_ptr<const ListRowSource> next) {
  flushPending();
  if (!next) return;
  if (!source_ && rows_.empty()) {
    setSource(std::move(next));
    return;
  }
  const int first = source_ ? source_->rowCount() : 0;
  const int added = next->rowCount() - first;
  if (added <= 0) return;
  if (!source_) {
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(added));
    for (int r = first; r < next->rowCount(); ++r) {
      QStringList cells;
      cells.reserve(columns_);
      for (int c = 0; c < columns_; ++c) cells << next->cellText(r, c);
      rows.push_back({std::move(cells), QString(), {}});
    }
    appendRows(std::move(rows));
    return;
  }
  beginInsertRows(QModelIndex(), exposed_, exposed_ + added - 1);
  if (ordered_)
    for (int t = first; t < next->rowCount(); ++t) order_.push_back(t);
  source_ = std::move(next);
  exposed_ = totalRows();
  endInsertRows();
}

void ListBoxModel::appendRows(std::vector<Row>&& rows) {
  materialize();
  rows_.reserve(rows_.size() + rows.size());
  std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
  flushPending();
}

void ListBoxModel::flushPending() {
  if (!hasPending()) return;
  beginInsertRows(QModelIndex(), exposed_, totalRows() - 1);
  exposed_ = totalRows();
  endInsertRows();
}

void ListBoxModel::insertRowAt(int row, Row&& r) {
  row = qBound(0, row, rowCount());
  flushPending();
  materialize();
  beginInsertRows(QModelIndex(), row, row);
  rows_.insert(rows_.begin() + row, std::move(r));
  exposed_ = totalRows();
  endInsertRows();
}

void ListBoxModel::removeRowAt(int row) {
  flushPending();
  if (row < 0 || row >= rowCount()) return;
  materialize();
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  exposed_ = totalRows();
  endRemoveRows();
}

void ListBoxModel::clearRows() {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  source_.reset();
  edits_.clear();
  ordered_ = false;
  order_.clear();
  exposed_ = 0;
  endResetModel();
}

void ListBoxModel::cellChanged(int r, int c) {
  if (r >= rowCount()) return;  // not yet seen by the views
  const QModelIndex i = index(r, qBound(0, c, columns_ - 1));
  emit dataChanged(i, i);
}

void ListBoxModel::reorder(const std::vector<int>& perm) {
  flushPending();
  if (perm.size() != static_cast<size_t>(totalRows())) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newPos(perm.size());
  for (size_t i = 0; i < perm.size(); ++i) newPos[static_cast<size_t>(perm[i])] = static_cast<int>(i);
  if (source_) {
    // Only the order of the source's rows changes.
    std::vector<int> order(perm.size());
    for (size_t i = 0; i < perm.size(); ++i) order[i] = sourceRow(perm[i]);
    order_ = std::move(order);
    ordered_ = true;
  } else {
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (int old : perm) sorted.push_back(std::move(rows_[static_cast<size_t>(old)]));
    rows_ = std::move(sorted);
  }
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from)
    to << index(newPos[static_cast<size_t>(i.row())], i.column());
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListBoxModel::setColumnEditable(int col, bool on) {
  if (col >= 0 && col < columns_) editable_[static_cast<size_t>(col)] = on;
}

bool ListBoxModel::columnEditable(int col) const {
  return col >= 0 && col < columns_ && editable_[static_cast<size_t>(col)];
}

void ListBoxModel::setColumnAlignment(int col, Qt::Alignment a) {
  if (col < 0 || col >= columns_) return;
  colAlign_[static_cast<size_t>(col)] = a & Qt::AlignHorizontal_Mask;
  if (rowCount() > 0) emit dataChanged(index(0, col), index(rowCount() - 1, col));
}

// ---------------------------------------------------------------------------------------
// ListBox

ListBox::ListBox(QWidget* parent) : QTreeView(parent), model_(new ListBoxModel(this)) {
  setModel(model_);
  // Every editable list: opening a cell's editor never cuts its text.
  setItemDelegate(new UncutCellDelegate(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setIndentation(0);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSortingEnabled(false);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->hide();
  setDesignFont(this, 0);
  directions_.assign(1, Qt::AscendingOrder);
  connect(header(), &QHeaderView::sectionPressed, this, [this](int c) { onHeaderClicked(c); });
  connect(model_, &ListBoxModel::cellEdited, this, [this](int r, int c) { emit cellAction(r, c); });
  applyColumnWidths();
}

int ListBox::columnCount() const { return model_->columns(); }

void ListBox::setColumnCount(int n) {
  flushRows();
  ++quiet_;
  model_->setColumns(n);
  --quiet_;
  directions_.resize(static_cast<size_t>(model_->columns()), Qt::AscendingOrder);
  applyColumnWidths();
  showSelection();
}

void ListBox::setColumnWidths(const QString& widths) {
  widthsText_ = widths;
  applyColumnWidths();
}

void ListBox::applyColumnWidths() {
  const int n = columnCount();
  const QStringList parts = widthsText_.split(QLatin1Char(','));
  const int avail = qMax(0, width() - 2 * frameWidth());
  std::vector<int> px(static_cast<size_t>(n), -1);  // -1 = a share of what remains
  int fixed = 0, shares = 0;
  for (int i = 0; i < n; ++i) {
    const QString e = i < parts.size() ? parts[i].trimmed() : QString();
    bool ok = false;
    int v = -1;
    if (e.endsWith(QLatin1Char('%'))) {
      const double pct = e.chopped(1).trimmed().toDouble(&ok);
      if (ok) v = qMax(0, static_cast<int>(avail * pct / 100.0));
    } else if (!e.isEmpty() && e != QLatin1String("*")) {
      v = e.toInt(&ok);
      if (!ok) v = -1;
      else v = qMax(0, v);
    }
    px[static_cast<size_t>(i)] = v;
    if (v >= 0) fixed += v;
    else ++shares;
  }
  const int share = shares > 0 ? qMax(20, (avail - fixed) / shares) : 0;
  int total = 0, widest = -1;
  for (int i = 0; i < n; ++i) {
    int& w = px[static_cast<size_t>(i)];
    if (w < 0) w = share;
    total += w;
    if (widest < 0 || w > px[static_cast<size_t>(widest)]) widest = i;
  }
  // Widths given for the whole list would run under the frame and a vertical scroll bar, and
  // the last column's text (a date, say) would lose its end: in a list that cannot scroll
  // sideways the widest column gives up what does not fit. The viewport has its real width
  // only once the list is shown; every change of it (the scroll bar coming or going) lays the
  // columns out again.
  if (isVisible() && widest >= 0 && horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
    const int over = total - viewport()->width();
    if (over > 0) px[static_cast<size_t>(widest)] = qMax(1, px[static_cast<size_t>(widest)] - over);
  }
  for (int i = 0; i < n; ++i) {
    const int w = px[static_cast<size_t>(i)];
    setColumnHidden(i, w == 0);
    if (w > 0) setColumnWidth(i, w);
  }
}

void ListBox::setHasHeading(bool on) { header()->setVisible(on); }

bool ListBox::hasHeading() const { return !header()->isHidden(); }

void ListBox::setHeading(int col, const QString& text) { model_->setHeading(col, text); }

void ListBox::setHeadings(const QStringList& texts) {
  for (int i = 0; i < texts.size(); ++i) model_->setHeading(i, texts[i]);
}

QString ListBox::heading(int col) const { return model_->heading(col); }

void ListBox::addRow(const QStringList& cells, const QString& tag) {
  const bool first = !model_->hasPending();
  model_->appendPending({cells, tag, {}});
  lastIndex_ = rowCount() - 1;
  // The view hears of the new rows in one batch, at the latest when the event loop runs.
  if (first) QMetaObject::invokeMethod(this, [this] { flushRows(); }, Qt::QueuedConnection);
}

void ListBox::flushRows() {
  if (!model_->hasPending()) return;
  ++quiet_;
  model_->flushPending();
  --quiet_;
}

void ListBox::addRows(const std::vector<QStringList>& rows) { addRows(rows, QStringList()); }

void ListBox::addRows(const std::vector<QStringList>& rows, const QStringList& tags) {
  flushRows();
  if (rows.empty()) return;
  std::vector<ListBoxModel::Row> batch;
  batch.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    batch.push_back({rows[i], tags.value(static_cast<qsizetype>(i)), {}});
  ++quiet_;
  model_->appendRows(std::move(batch));
  --quiet_;
  lastIndex_ = rowCount() - 1;
}

void ListBox::setSourceRows(std::shared_ptr<const ListRowSource> source) {
  const int old = current_;
  ++quiet_;
  model_->setSource(std::move(source));
  --quiet_;
  current_ = -1;
  lastIndex_ = rowCount() - 1;
  showSelection();
  if (old >= 0) emit Change();
}

void ListBox::replaceSourceRow(std::shared_ptr<const ListRowSource> next, int removed, int inserted) {
  flushRows();
  const int old = current_;
  int row = current_;
  ++quiet_;
  model_->replaceSourceRow(std::move(next), removed, inserted, &row);
  --quiet_;
  current_ = row;
  lastIndex_ = inserted >= 0 ? inserted : qMin(lastIndex_, rowCount() - 1);
  showSelection();
  if (old >= 0 && row < 0) emit Change();  // the selected row is gone
}

void ListBox::appendSourceRows(std::shared_ptr<const ListRowSource> next) {
  flushRows();
  if (rowCount() == 0) {
    setSourceRows(std::move(next));
    return;
  }
  ++quiet_;
  model_->appendSource(std::move(next));
  --quiet_;
  lastIndex_ = rowCount() - 1;
}

void ListBox::insertRow(int row, const QStringList& cells, const QString& tag) {
  flushRows();
  row = qBound(0, row, rowCount());
  ++quiet_;
  model_->insertRowAt(row, {cells, tag, {}});
  --quiet_;
  if (current_ >= row) ++current_;  // the same row stays selected
  lastIndex_ = row;
  showSelection();
}

void ListBox::removeRow(int row) {
  flushRows();
  if (row < 0 || row >= rowCount()) return;
  const int old = current_;
  ++quiet_;
  model_->removeRowAt(row);
  --quiet_;
  if (row < old) current_ = old - 1;
  if (lastIndex_ >= rowCount()) lastIndex_ = rowCount() - 1;
  if (row == old) {
    current_ = -1;
    showSelection();
    emit Change();  // the selected row is gone
  } else {
    showSelection();
  }
}

void ListBox::deleteAllRows() {
  const int old = current_;
  ++quiet_;
  model_->clearRows();
  --quiet_;
  current_ = -1;
  lastIndex_ = -1;
  showSelection();
  if (old >= 0) emit Change();
}

int ListBox::rowCount() const { return model_->totalRows(); }

QString ListBox::cell(int row, int col) const {
  if (row < 0 || row >= rowCount() || col < 0) return QString();
  return model_->cellText(row, col);
}

void ListBox::setCell(int row, int col, const QString& text) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
  QStringList& cells = model_->row(row).cells;
  while (cells.size() <= col) cells << QString();
  cells[col] = text;
  model_->cellChanged(row, col);
}

QString ListBox::rowTag(int row) const {
  if (row < 0 || row >= rowCount()) return QString();
  return model_->tagText(row);
}

void ListBox::setRowTag(int row, const QString& tag) {
  if (row < 0 || row >= rowCount()) return;
  model_->row(row).tag = tag;
}

void ListBox::setListIndex(int row) {
  flushRows();
  if (row < 0 || row >= rowCount()) row = -1;
  const int old = current_;
  current_ = row;
  showSelection();
  if (row >= 0) scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
  if (row != old) emit Change();
}

void ListBox::focusInEvent(QFocusEvent* e) {
  QTreeView::focusInEvent(e);
  // Taking the focus makes the first row current, which the style shades like a selection.
  if (current_ < 0 && selectionModel()) {
    ++quiet_;
    selectionModel()->clearCurrentIndex();
    --quiet_;
  }
}

void ListBox::showSelection() {
  QItemSelectionModel* sm = selectionModel();
  if (!sm) return;
  ++quiet_;
  if (current_ < 0) {
    // No current row either: the style would otherwise shade it like a selection.
    sm->clear();
  } else {
    sm->setCurrentIndex(model_->index(current_, 0),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  --quiet_;
}

int ListBox::selectedFromView() const {
  const QModelIndexList sel = selectionModel() ? selectionModel()->selectedIndexes()
                                               : QModelIndexList();
  return sel.isEmpty() ? -1 : sel.first().row();
}

void ListBox::setCurrent(int row) {
  if (row == current_) return;
  current_ = row;
  emit Change();
}

void ListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  if (quiet_) return;
  setCurrent(selectedFromView());
}

Qt::SortOrder ListBox::columnSortDirection(int col) const {
  if (col < 0 || col >= static_cast<int>(directions_.size())) return Qt::AscendingOrder;
  return directions_[static_cast<size_t>(col)];
}

void ListBox::setColumnSortDirection(int col, Qt::SortOrder order) {
  if (col < 0) return;
  if (col >= static_cast<int>(directions_.size()))
    directions_.resize(static_cast<size_t>(col) + 1, Qt::AscendingOrder);
  directions_[static_cast<size_t>(col)] = order;
}

void ListBox::sort() {
  flushRows();
  const int col = sortColumn_;
  const int n = rowCount();
  if (col < 0 || col >= columnCount()) return;
  lastSorted_ = col;
  if (n < 2) return;
  const bool desc = columnSortDirection(col) == Qt::DescendingOrder;
  std::vector<int> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  // The asset list arrives in name order from its query: rows already in order are the stable
  // sort's result as they stand, and keep their order without a sort or a relayout of the
  // view (at 100,000 rows that was most of the start-up past the splash). Rows that worked
  // their order out as they were read are not read again for it: at the start that reading
  // was done while the splash showed.
  bool inOrder = !desc && model_->sourceInCaseInsensitiveOrder(col).value_or(false);
  if (!inOrder) {
    std::vector<QString> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = model_->cellText(i, col);
    const auto before = [&](int a, int b) {
      const int c = QString::compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)],
                                     Qt::CaseInsensitive);
      return desc ? c > 0 : c < 0;
    };
    inOrder = std::is_sorted(perm.begin(), perm.end(), before);
    if (!inOrder) std::stable_sort(perm.begin(), perm.end(), before);
  }
  const int oldSel = current_;
  ++quiet_;
  if (!inOrder) model_->reorder(perm);
  --quiet_;
  if (oldSel >= 0) {
    for (int i = 0; i < n; ++i)
      if (perm[static_cast<size_t>(i)] == oldSel) current_ = i;
  }
  showSelection();
  if (hasHeading()) {
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(col, desc ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}

void ListBox::onHeaderClicked(int col) {
  if (headerPressedHook && headerPressedHook(col)) return;
  const Qt::SortOrder order =
      (col == lastSorted_ && columnSortDirection(col) == Qt::AscendingOrder)
          ? Qt::DescendingOrder
          : Qt::AscendingOrder;
  sortColumn_ = col;
  setColumnSortDirection(col, order);
  if (sortColumnHook && sortColumnHook(col)) return;
  sort();
}

void ListBox::pressHeader(int col) {
  if (col >= 0 && col < columnCount()) onHeaderClicked(col);
}

void ListBox::setColumnEditable(int col, bool on) {
  model_->setColumnEditable(col, on);
  setEditTriggers(on ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed)
                     : editTriggers());
}

bool ListBox::editCell(int row, int col) {
  flushRows();
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return false;
  model_->setEditOverride(row, col);
  const QModelIndex i = model_->index(row, col);
  scrollTo(i);
  if (edit(i, AllEditTriggers, nullptr)) return true;
  model_->setEditOverride(-1, -1);
  return false;
}

bool ListBox::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (!QTreeView::edit(index, trigger, event)) return false;
  if (QWidget* editor = indexWidget(index); editor != nullptr && editor->accessibleName().isEmpty()) {
    QString column = heading(index.column());
    if (column.isEmpty()) column = QStringLiteral("Column %1").arg(index.column() + 1);
    editor->setAccessibleName(column + QStringLiteral(" of row %1").arg(index.row() + 1));
  }
  return true;
}

void ListBox::commitOpenEdits(int col) {
  QAbstractItemDelegate* delegate = itemDelegate();
  for (int row = 0; row < rowCount(); ++row) {
    QWidget* editor = indexWidget(model_->index(row, col));
    if (editor == nullptr) continue;
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void ListBox::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTreeView::closeEditor(editor, hint);
  model_->setEditOverride(-1, -1);
}

void ListBox::setColumnAlignment(int col, Qt::Alignment a) { model_->setColumnAlignment(col, a); }

void ListBox::setCellAlignment(int row, int col, Qt::Alignment a) {
  flushRows();
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
  auto& align = model_->row(row).align;
  a &= Qt::AlignHorizontal_Mask;
  for (auto& entry : align) {
    if (entry.first == col) {
      entry.second = a;
      model_->cellChanged(row, col);
      return;
    }
  }
  align.emplace_back(col, a);
  model_->cellChanged(row, col);
}

void ListBox::setRowHeight(int px) {
  model_->setRowHeight(qMax(8, px));
  doItemsLayout();
}

void ListBox::setTextSize(int points) { setDesignFont(this, points); }

void ListBox::setVerticalGridLines(bool on) {
  vGrid_ = on;
  viewport()->update();
}

void ListBox::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  if (!vGrid_) return;
  painter->save();
  painter->setPen(QPen(palette().color(QPalette::Mid), 1));
  for (int c = 0; c + 1 < columnCount(); ++c) {
    if (isColumnHidden(c)) continue;
    const int x = columnViewportPosition(c) + columnWidth(c) - 1;
    painter->drawLine(x, option.rect.top(), x, option.rect.bottom());
  }
  painter->restore();
}

void ListBox::scrollToRow(int row) {
  flushRows();
  if (row < 0 || row >= rowCount()) return;
  scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtTop);
}

QRect ListBox::rowRect(int row) {
  flushRows();
  if (row < 0 || row >= rowCount()) return QRect();
  const QModelIndex first = model_->index(row, 0);
  QRect r = visualRect(first);
  for (int c = 1; c < columnCount(); ++c)
    if (!isColumnHidden(c)) r = r.united(visualRect(model_->index(row, c)));
  return r;
}

void ListBox::setFileDrops(FileDrops kind) {
  drops_ = kind;
  setAcceptDrops(kind != FileDrops::None);
  viewport()->setAcceptDrops(kind != FileDrops::None);
}

void ListBox::mousePressEvent(QMouseEvent* e) {
  flushRows();
  const QPoint pos = e->position().toPoint();
  emit mouseDown(pos, e->button(), e->modifiers());
  swallowRelease_ = false;
  const QModelIndex idx = indexAt(pos);
  if (!idx.isValid()) {
    // A click below the last row clears the selection.
    e->accept();
    swallowRelease_ = true;
    setListIndex(-1);
    return;
  }
  if (cellClickHook && cellClickHook(idx.row(), idx.column())) {
    e->accept();
    swallowRelease_ = true;
    return;
  }
  QTreeView::mousePressEvent(e);
}

void ListBox::mouseReleaseEvent(QMouseEvent* e) {
  if (swallowRelease_) {
    swallowRelease_ = false;
    e->accept();
    return;
  }
  QTreeView::mouseReleaseEvent(e);
}

void ListBox::resizeEvent(QResizeEvent* e) {
  QTreeView::resizeEvent(e);
  applyColumnWidths();
}

void ListBox::showEvent(QShowEvent* e) {
  QTreeView::showEvent(e);
  applyColumnWidths();
}

void ListBox::dragEnterEvent(QDragEnterEvent* e) {
  if (!acceptedDropPaths(e->mimeData(), drops_).isEmpty())
    e->acceptProposedAction();
  else
    e->ignore();
}

void ListBox::dragMoveEvent(QDragMoveEvent* e) {
  if (!acceptedDropPaths(e->mimeData(), drops_).isEmpty())
    e->acceptProposedAction();
  else
    e->ignore();
}

void ListBox::dropEvent(QDropEvent* e) {
  const QStringList paths = acceptedDropPaths(e->mimeData(), drops_);
  if (paths.isEmpty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  emit filesDropped(paths);
}

}  // namespace platform
