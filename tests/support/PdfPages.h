#pragma once
// Reading back what a print to PDF put on each sheet, through poppler's command-line tools.
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <vector>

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

// A word as placed on a sheet, in points from the sheet's top-left corner.
struct PdfWord {
  QString text;
  double top = 0, bottom = 0;
};
struct PdfSheet {
  double height = 0;  // points
  std::vector<PdfWord> words;  // in reading order
  // The lowest edge of any word; 0 for a sheet without text.
  double textBottom() const {
    double b = 0;
    for (const PdfWord& w : words) b = std::max(b, w.bottom);
    return b;
  }
};

// Every word of every sheet of pdf with its place (pdftotext -bbox); nullopt when pdftotext is
// missing or fails.
inline std::optional<std::vector<PdfSheet>> pdfSheetWords(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  if (!p.waitForStarted() || !p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
  std::vector<PdfSheet> sheets;
  QXmlStreamReader xml(p.readAllStandardOutput());
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto a = xml.attributes();
    if (xml.name() == QLatin1String("page")) {
      sheets.push_back({a.value(QLatin1String("height")).toDouble(), {}});
    } else if (xml.name() == QLatin1String("word") && !sheets.empty()) {
      const double top = a.value(QLatin1String("yMin")).toDouble(), bottom = a.value(QLatin1String("yMax")).toDouble();
      sheets.back().words.push_back({xml.readElementText(), top, bottom});
    }
  }
  if (xml.hasError()) return std::nullopt;
  return sheets;
}

// The sheet (from 1) of every picture drawn in pdf, once per drawing: a picture drawn on two
// sheets is listed twice. nullopt when pdfimages is missing or fails.
inline std::optional<std::vector<int>> pdfPictureSheets(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  if (!p.waitForStarted() || !p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
  std::vector<int> sheets;
  // Two heading lines, then "page num type width height ..." a picture.
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList fields = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 3) continue;
    if (fields[2] == QLatin1String("smask") || fields[2] == QLatin1String("stencil")) continue;
    bool ok = false;
    const int sheet = fields[0].toInt(&ok);
    if (ok) sheets.push_back(sheet);
  }
  return sheets;
}
