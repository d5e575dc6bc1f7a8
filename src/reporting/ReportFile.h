#pragma once
// The report file writer: a generated HTML report goes into the data folder's "reports"
// folder, with the report logo beside it, which the pages show by its file address.
#include <QString>

namespace reporting {

inline const QString kReportsFolderName = QStringLiteral("reports");
inline const QString kReportLogoName = QStringLiteral("report_logo.png");

struct ReportFileResult {
  bool ok = false;
  QString path;       // the report file (also when the write failed); empty without a data folder
  QString error;      // why the report was not written; empty on success
  QString logoError;  // why the logo could not be put in place; never stops the report
  explicit operator bool() const { return ok; }
};

// The "reports" folder of a data folder; empty when the data folder is empty.
QString reportsFolder(const QString& dataFolder);

// Creates the reports folder when missing, writes the logo there when no item of that
// name exists (an existing one is never replaced), then writes text followed by one line
// end as fileName, atomically: a failed write leaves the previous report as it was.
// Refuses an empty data folder and a name with a folder part. Never throws.
ReportFileResult writeReportFile(const QString& dataFolder, const QString& text, const QString& fileName);

// The message for a report that could not be written, naming the file.
QString reportWriteFailureMessage(const ReportFileResult& result, const QString& fileName);

}  // namespace reporting

namespace Module1 {
// writeReportFile into the current data folder (gDataFolder).
reporting::ReportFileResult writeReportFile(const QString& text, const QString& fileName);
}  // namespace Module1
