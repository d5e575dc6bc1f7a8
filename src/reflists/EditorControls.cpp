/*
 * Creates the fields, lists and header band of the reference editors with their common settings,
 * and moves text between a row of fields and a list of strings. fieldTexts and setFieldTexts pair
 * values with fields purely by position, so an editor must keep its fields in the order its
 * table's values use.
 */
#include "reflists/EditorControls.h"

#include <QPixmap>

#include "app/Resources.h"

namespace reflists {

platform::TextField* makeField(QWidget* parent, const QString& name, const QRect& rect, const QString& spoken) {
  auto* f = platform::create<platform::TextField>(parent, name, rect);
  f->setLimitText(0);
  f->setAccessibleName(spoken);
  return f;
}

platform::TextField* makeIdField(QWidget* parent, const QString& name, const QRect& rect, const QString& spoken) {
  platform::TextField* f = makeField(parent, name, rect, spoken);
  // The field is out of sight and out of the focus order, yet its text stays readable and
  // writable, so an editor can keep the current row's id in it.
  f->setVisible(false);
  f->setFocusPolicy(Qt::NoFocus);
  return f;
}

platform::ListBox* makeList(QWidget* parent, const QString& name, const QRect& rect, int columns,
                            const QString& spoken) {
  auto* l = platform::create<platform::ListBox>(parent, name, rect);
  l->setColumnCount(columns);
  l->setRowHeight(18);
  l->setHasHeading(false);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  l->setAccessibleName(spoken);
  l->setVerticalGridLines(true);
  return l;
}

platform::HeaderBand makeEditorBand(QWidget* content, const QString& title, const QRect& band, const QRect& titleRect,
                                    const QRect& logoRect) {
  platform::HeaderBandDesign d;
  d.title = title;
  d.bandRect = band;
  d.titleRect = titleRect;
  d.logoRect = logoRect;
  d.logo = QPixmap::fromImage(Module1::stowbook_logo_small());
  d.titleSize = 20;
  d.titleAlign = 1;
  return platform::createHeaderBand(content, d);
}

int addCountedRow(platform::ListBox* list, const QString& name, const QString& count, const QString& id) {
  list->addRow({name, count}, id);
  // The index is taken straight after addRow, because the alignment below applies to a single cell
  // of an existing row.
  const int row = list->lastIndex();
  list->setCellAlignment(row, 1, Qt::AlignHCenter);
  return row;
}

QStringList fieldTexts(std::span<platform::TextField* const> fields) {
  QStringList values;
  for (platform::TextField* f : fields) values << f->text();
  return values;
}

void setFieldTexts(std::span<platform::TextField* const> fields, const QStringList& values) {
  // A short list is no error: value() gives an empty string past the end, so three values for nine
  // fields fill the first three and clear the other six.
  for (size_t i = 0; i < fields.size(); ++i) fields[i]->setText(values.value(static_cast<qsizetype>(i)));
}

}  // namespace reflists
