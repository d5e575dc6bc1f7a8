#pragma once
// Reading back what a print to PDF put on each sheet, through poppler's command-line tools.
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// The text of every sheet of pdf, in sheet order; nullopt when pdftotext is missing or fails.
inline std::optional<QStringList> pdfPageTexts(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!p.waitForStarted() || !p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();  // after the last sheet
  return pages;
}

// Sheet n (from 1) of pdf drawn at dpi dots an inch; a null picture when pdftoppm is missing.
inline QImage pdfPageImage(const QString& pdf, int n, int dpi = 20) {
  QTemporaryDir dir;
  if (!dir.isValid()) return QImage();
  const QString stem = dir.filePath(QStringLiteral("page"));
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-r"),
                                       QString::number(dpi), QStringLiteral("-f"), QString::number(n),
                                       QStringLiteral("-l"), QString::number(n), pdf, stem});
  if (!p.waitForStarted() || !p.waitForFinished(60000) || p.exitCode() != 0) return QImage();
  return QImage(stem + QStringLiteral(".png"));
}
