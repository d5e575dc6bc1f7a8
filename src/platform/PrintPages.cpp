/*
 * Builds the list of sheets in three steps: filter the pages by the chosen ranges, reverse them if
 * asked, then repeat them for copies the printer does not make.
 */
#include "platform/PrintPages.h"

#include <QPageRanges>
#include <QPrinter>
#include <algorithm>

namespace platform {

std::vector<int> pagesToPrint(const QPrinter& printer, int pageCount) {
  return pagesToPrint(printer, pageCount, printer.supportsMultipleCopies());
}

std::vector<int> pagesToPrint(const QPrinter& printer, int pageCount, bool printerMakesCopies) {
  const QPageRanges chosen = printer.pageRanges();
  std::vector<int> pages;
  for (int page = 1; page <= pageCount; ++page)
    if (chosen.isEmpty() || chosen.contains(page)) pages.push_back(page);
  // Reversed before copies are added, so each collated copy runs last page first.
  if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(pages.begin(), pages.end());
  // A printer that makes copies itself is handed one run; for the others (a PDF file among
  // them) every copy is drawn here.
  const int copies = printerMakesCopies ? 1 : std::max(1, printer.copyCount());
  if (copies == 1) return pages;
  std::vector<int> sheets;
  sheets.reserve(pages.size() * static_cast<size_t>(copies));
  if (printer.collateCopies()) {
    // Pages 1, 2 in two copies give 1, 2, 1, 2.
    for (int c = 0; c < copies; ++c) sheets.insert(sheets.end(), pages.begin(), pages.end());
  } else {
    // The same pages uncollated give 1, 1, 2, 2.
    for (int page : pages) sheets.insert(sheets.end(), static_cast<size_t>(copies), page);
  }
  return sheets;
}

// The text assumes pageCount is not zero: an empty document would be reported as having 0 pages.
QString noPagesChosenMessage(int pageCount) {
  return pageCount == 1 ? QStringLiteral("Nothing was printed: the pages chosen are past the end of the report, "
                                         "which has 1 page.")
                        : QStringLiteral("Nothing was printed: the pages chosen are past the end of the report, "
                                         "which has %1 pages.")
                              .arg(pageCount);
}

}  // namespace platform
