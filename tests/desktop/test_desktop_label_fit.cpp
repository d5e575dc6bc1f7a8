// Every window at its design size, with the fonts the desktop really has: each label's
// text must fit the label. A text that needs more room is cut or squeezed on screen.
#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>

#include "app/About.h"
#include "app/Home.h"
#include "app/Module1.h"
#include "datatools/DataBackup.h"
#include "datatools/DataExport.h"
#include "datatools/DataImport.h"
#include "datatools/DataRestore.h"
#include "legacy/DataConversion.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "reflists/CategoryDef.h"
#include "reflists/LocationDef.h"
#include "reflists/PolicyDef.h"
#include "reporting/BcReportWindow.h"
#include "reporting/BrowserPrintWindow.h"
#include "settings/CustomDefs.h"
#include "settings/Prefs.h"
#include "settings/PrefsRules.h"
#include "settings/frmCalendar.h"

namespace {

// Where a label's text is drawn, in the coordinates of the window's content.
QRect textRect(const platform::Label* label, const QWidget* content) {
  const QRect box(label->mapTo(content, QPoint(0, 0)), label->size());
  if (label->wordWrap()) return {box.topLeft(), QSize(box.width(), label->heightForWidth(box.width()))};
  const QSize text = label->sizeHint();
  const Qt::Alignment a = label->alignment();
  const int x = a & Qt::AlignRight     ? box.right() + 1 - text.width()
                : a & Qt::AlignHCenter ? box.left() + (box.width() - text.width()) / 2
                                       : box.left();
  return {QPoint(x, box.top() + (box.height() - text.height()) / 2), text};
}

// The room a label's text needs beyond what it has, described; empty when it fits.
QString overflow(const platform::Label* label) {
  const QSize has = label->size();
  if (label->wordWrap()) {
    const int needs = label->heightForWidth(has.width());
    if (needs > has.height())
      return QStringLiteral("needs %1 px of height, has %2").arg(needs).arg(has.height());
    return {};
  }
  // A single line: the letters' ink, as drawn from the label's alignment, must lie inside
  // the label. The advance of a trailing blank or the line's leading may be cut.
  const QFontMetrics fm = label->fontMetrics();
  const QRect ink = fm.tightBoundingRect(label->text());
  const Qt::Alignment a = label->alignment();
  const int advance = fm.horizontalAdvance(label->text());
  const int x = a & Qt::AlignRight ? has.width() - advance : a & Qt::AlignHCenter ? (has.width() - advance) / 2 : 0;
  const int baseline = (has.height() - fm.height()) / 2 + fm.ascent();
  const QRect drawn = ink.translated(x, baseline);
  // A glyph's bearing may reach one pixel past its advance.
  if (drawn.left() < -1 || drawn.right() > has.width())
    return QStringLiteral("its letters span %1 px of width, it has %2 from %3")
        .arg(ink.width()).arg(has.width()).arg(drawn.left());
  if (drawn.top() < 0 || drawn.bottom() >= has.height())
    return QStringLiteral("its letters span %1 px of height, it has %2").arg(ink.height()).arg(has.height());
  return {};
}

// The space kept free between a paragraph and the window's edge.
constexpr int kEdge = 6;

class LabelFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display; test.sh runs these tests under Xvfb";
    Module1::initModule();
  }
  void TearDown() override { Module1::initModule(); }

  // Opens the window, lets it lay out and returns every label that does not fit, runs
  // into the window's edge or draws over another label's text.
  static QStringList misfits(platform::Window* w, const std::function<void(platform::Window*)>& fill = {}) {
    w->Show();
    if (fill) fill(w);
    QApplication::processEvents();
    QWidget* content = w->content();
    QStringList found;
    std::vector<std::pair<const platform::Label*, QRect>> drawn;
    for (const platform::Label* label : content->findChildren<platform::Label*>()) {
      if (!label->isVisibleTo(w) || label->text().trimmed().isEmpty()) continue;
      const QString name = QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text().left(40));
      if (const QString why = overflow(label); !why.isEmpty()) found << name + QStringLiteral(": ") + why;
      if (!label->parentWidget()->rect().contains(label->geometry()))
        found << name + QStringLiteral(": sticks out of ") + label->parentWidget()->objectName();
      const QRect text = textRect(label, content);
      if (label->wordWrap() && (text.left() < kEdge || text.right() >= content->width() - kEdge))
        found << name + QStringLiteral(": runs to the window's edge");
      for (const auto& [other, otherText] : drawn)
        if (text.intersects(otherText) && !other->isAncestorOf(label) && !label->isAncestorOf(other))
          found << name + QStringLiteral(": draws over ") + other->objectName();
      drawn.emplace_back(label, text);
    }
    w->Hide();
    return found;
  }

  platform::FakeDialogs dialogs_;
};

TEST_F(LabelFitTest, EveryLabelOfEveryWindowHoldsItsText) {
  // The fonts the desktop has decide; the project's dependencies install DejaVu.
  EXPECT_TRUE(QFontInfo(QApplication::font()).family().contains(QLatin1String("DejaVu")))
      << QFontInfo(QApplication::font()).family().toStdString();
  const std::vector<std::pair<const char*, std::function<platform::Window*()>>> windows = {
      {"AssetDef", [] { return AssetDefInstance(); }},
      {"Prefs", [] { return PrefsInstance(); }},
      {"Home", [] { return HomeInstance(); }},
      {"CustomDefs", [] { return CustomDefsInstance(); }},
      {"frmCalendar", [] { return frmCalendarInstance(); }},
      {"CategoryDef", [] { return CategoryDefInstance(); }},
      {"LocationDef", [] { return LocationDefInstance(); }},
      {"PolicyDef", [] { return PolicyDefInstance(); }},
      {"DataBackup", [] { return DataBackupInstance(); }},
      {"DataRestore", [] { return DataRestoreInstance(); }},
      {"DataExport", [] { return DataExportInstance(); }},
      {"DataImport", [] { return DataImportInstance(); }},
      {"DataConversion", [] { return DataConversionInstance(); }},
      {"BcReportWindow", [] { return BcReportWindowInstance(); }},
      {"BrowserPrintWindow", [] { return BrowserPrintWindowInstance(); }},
  };
  for (const auto& [name, open] : windows) {
    SCOPED_TRACE(name);
    const QStringList found = misfits(open(), [](platform::Window* w) {
      // Texts that only appear later, at their longest.
      if (auto* main = qobject_cast<AssetDef*>(w)) main->saveMsgText()->setText(QStringLiteral("Saved!"));
      if (auto* prefs = qobject_cast<Prefs*>(w)) {
        settings::FolderDatabase many;
        many.state = settings::FolderDatabase::State::Usable;
        many.photoFilesAlone = 99999;
        prefs->storageNote()->setText(settings::unshownPhotosNote(many, false));
        prefs->storageNote()->setVisible(true);
      }
    });
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
  }
}

}  // namespace

namespace {

// A short message must not narrow its box until the desktop cuts the title to "St...ok".
TEST_F(LabelFitTest, MessageBoxesShowTheirTitleWhole) {
  for (const char* text : {"Saved", "The user guide could not be opened."}) {
    SCOPED_TRACE(text);
    platform::MessageBox box(QMessageBox::NoIcon, QString::fromUtf8(text), QMessageBox::Ok);
    box.show();
    QApplication::processEvents();
    const int title = QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle());
    // Room for the title and, beside it, the title bar's icon and three buttons.
    EXPECT_GE(box.width(), title + 150) << box.windowTitle().toStdString();
    box.hide();
  }
}

}  // namespace
