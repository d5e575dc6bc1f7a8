/*
 * Writes a finished HTML page into the "reports" folder of the data folder and puts the logo the
 * pages refer to beside it. Checks run first, then the folder is created, then the logo is placed,
 * and the page text comes last. Each failure that stops the report returns early with a reason in
 * the result, which reportWriteFailureMessage turns into text for the user.
 */
#include "reporting/ReportFile.h"

#include <QDir>
#include <QFileInfo>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "app/Resources.h"
#include "platform/Paths.h"
#include "platform/pictures/Pictures.h"
#include "platform/TextFiles.h"

namespace reporting {

QString reportsFolder(const QString& dataFolder) { return platform::child(dataFolder, kReportsFolderName); }

namespace {

// Puts the logo in place when nothing of that name is there; the reason on failure.
QString ensureLogo(const QString& folder) {
  const QString path = platform::child(folder, kReportLogoName);
  if (platform::existsOrDangling(path)) return QString();
  const QImage logo = Module1::report_logo();
  if (logo.isNull()) return QStringLiteral("The report logo is missing from the program.");
  QString error;
  if (!platform::savePicture(logo, path, "PNG", &error)) return error;
  return QString();
}

}  // namespace

ReportFileResult writeReportFile(const QString& dataFolder, const QString& text, const QString& fileName) {
  ReportFileResult result;
  if (dataFolder.isEmpty()) {
    result.error = Module1::noDataFolderText(QStringLiteral("No data folder is set."));
    return result;
  }
  const QString folder = reportsFolder(dataFolder);
  // Set before the name check and the write, so a failure message can give the full path.
  result.path = platform::child(folder, fileName);
  if (!platform::isPlainFileName(fileName)) {
    result.error = QStringLiteral("The report file name is not a plain file name.");
    return result;
  }
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
    result.error = QStringLiteral("The folder could not be created: ") + platform::nativePath(folder);
    return result;
  }
  // A logo failure is only noted in logoError; the report is still written and can still succeed.
  result.logoError = ensureLogo(folder);
  const platform::WriteResult written = platform::writeText(result.path, text + QLatin1Char('\n'));
  if (!written) {
    result.error = written.error;
    return result;
  }
  result.ok = true;
  return result;
}

QString reportWriteFailureMessage(const ReportFileResult& result, const QString& fileName) {
  // Without a data folder the path is empty, so the bare file name is shown instead.
  const QString file = result.path.isEmpty() ? fileName : platform::nativePath(result.path);
  QString text = QStringLiteral("Sorry...the report could not be written to ") + file;
  if (!result.error.isEmpty()) text += QStringLiteral("...") + result.error;
  return text;
}

}  // namespace reporting

namespace Module1 {
// Reads gDataFolder at each call, so a changed data folder applies from the next report on.
reporting::ReportFileResult writeReportFile(const QString& text, const QString& fileName) {
  return reporting::writeReportFile(gDataFolder, text, fileName);
}
}  // namespace Module1
