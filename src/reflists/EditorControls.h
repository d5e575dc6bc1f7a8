#pragma once
// Building blocks shared by the three reference list editors: their form fields and
// lists, the look of their labels, and the header band.
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <span>

#include "platform/Controls.h"
#include "platform/FormControls.h"
#include "platform/HeaderBand.h"

namespace reflists {

inline const QColor kDeleteCaption(0x80, 0x00, 0x00);
inline const QColor kDeleteCompanyBack(0xB0, 0x0F, 0x37);

// The editors' form labels: text size 14, spoken as their caption.
inline constexpr platform::LabelLook kFormLabel{.textSize = 14};
// A plain form field; accessible by its label's caption.
platform::TextField* makeField(QWidget* parent, const QString& name, const QRect& rect, const QString& spoken);
// A hidden identifier field.
platform::TextField* makeIdField(QWidget* parent, const QString& name, const QRect& rect, const QString& spoken);
// A single-selection list with thin vertical grid lines and no horizontal scroll bar.
platform::ListBox* makeList(QWidget* parent, const QString& name, const QRect& rect, int columns,
                            const QString& spoken);

// A row of a list with a count in its second column, centred; answers its index.
int addCountedRow(platform::ListBox* list, const QString& name, const QString& count, const QString& id);

// The texts of form fields, in their order; and the fields set from values (empty past the end).
QStringList fieldTexts(std::span<platform::TextField* const> fields);
void setFieldTexts(std::span<platform::TextField* const> fields, const QStringList& values);

// The header band of an editor: white band, logo and the window's name.
platform::HeaderBand makeEditorBand(QWidget* content, const QString& title, const QRect& band, const QRect& titleRect,
                                    const QRect& logoRect);

}  // namespace reflists
