/*
 * Builds the two HTML pages, the details of one asset and the summary list, as strings in memory,
 * without touching the disk or the database. Stored text goes through htmlText, while file
 * addresses go through pictureAddress, as the two need different escaping. Photo addresses arrive
 * ready made and are inserted unchanged, so callers must have built them with pictureAddress. Both
 * pages point to the logo in the reports folder, which writeReportFile puts there.
 */
#include "reporting/ReportPages.h"

#include "platform/Paths.h"
#include "reporting/ReportFile.h"

namespace reporting {

QString reportBasePath(const QString& dataFolder) { return platform::nativePath(dataFolder); }

// Meant for text between tags: it replaces <, >, & and double quotes but leaves apostrophes, which
// would end the single-quoted attributes these pages use.
QString htmlText(const QString& value) { return value.toHtmlEscaped(); }

// Encodes the characters that would end the src attribute or change the meaning of the address. A
// folder "Tom's #1" becomes "Tom%27s %231"; spaces and other characters pass unchanged. Each
// source character is looked at once, so the % signs added here are not encoded again, and an
// address already encoded must not be passed in.
QString pictureAddress(const QString& basePath, const QString& folder, const QString& fileName) {
  const QString address = QStringLiteral("file:///") + basePath + QLatin1Char('/') + folder + QLatin1Char('/') + fileName;
  QString out;
  out.reserve(address.size() + 16);
  for (const QChar c : address) {
    switch (c.unicode()) {
      case '%': out += QLatin1String("%25"); break;
      case '\'': out += QLatin1String("%27"); break;
      case '#': out += QLatin1String("%23"); break;
      case '?': out += QLatin1String("%3F"); break;
      // The page's parser hands entities in an address to the loader as they stand, so
      // these are percent-encoded like the rest.
      case '&': out += QLatin1String("%26"); break;
      case '<': out += QLatin1String("%3C"); break;
      case '>': out += QLatin1String("%3E"); break;
      case '"': out += QLatin1String("%22"); break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// value() gives an empty string for an index past the end, so a short caption list leaves blank
// captions rather than failing.
QString caption(const QStringList& captions, int row) { return htmlText(captions.value(row)); }

// Slots count from 1 and the list from 0, so slot 1 reads entry 0. An empty or absent address
// gives a non-breaking space, which keeps the cell from being empty.
QString photoCell(const QStringList& addresses, int slot, const char* width) {
  const QString address = addresses.value(slot - 1);
  if (address.isEmpty()) return QStringLiteral("&nbsp;");
  return QStringLiteral("<img src='") + address + QStringLiteral("' width='") + QLatin1String(width) +
         QStringLiteral("'>");
}

// Makes two cells, 20% and 30% wide, so two pairs fill a row of the grid to 100%.
QString detailPair(const QStringList& captions, int row, const QString& value) {
  return QStringLiteral("<td width='20%' align='left' valign='top'><b>") + caption(captions, row) +
         QStringLiteral("</b></td><td width='30%' align='left' valign='top'>") + htmlText(value) +
         QStringLiteral("</td>");
}

}  // namespace

// Captions are picked by fixed index, the highest being 12, so the caller's list must keep its
// order. photoAddresses holds slot 1, the large photo, at entry 0 and slots 2 to 9 at entries 1 to
// 8.
QString assetDetailsPage(const AssetDetails& a, const QStringList& captions, const QString& basePath,
                         const QStringList& photoAddresses) {
  QString page;
  const QStringList head = {
      QStringLiteral("<html>"),
      QStringLiteral("<style type='text/css'>"),
      QStringLiteral("body, td, span { font-family: Arial, Helvetica, sans-serif;font-size: 11px; } "),
      QStringLiteral(".assetTitle { font-family: Arial, Helvetica, sans-serif;font-size: 14px;font-weight:bold; } "),
      QStringLiteral("</style>"),
      QStringLiteral("<body>"),
      QStringLiteral("<table width='100%' border='0' cellpadding='5' cellspacing='0'>"),
      QStringLiteral("<tbody>"),
      QStringLiteral("<tr>"),
      QStringLiteral("<td align='left' width='20%' valign='top'><img src='") +
          pictureAddress(basePath, kReportsFolderName, kReportLogoName) + QStringLiteral("'></td>"),
      QStringLiteral("<td align='center' width='80%'  valign='middle' class='assetTitle'>") + htmlText(a.name) +
          QStringLiteral("</td>"),
      QStringLiteral("</tr>"),
      QStringLiteral("</tbody></table>"),
  };
  for (const QString& line : head) page += line + kHeadLineEnd;

  // Description and notes.
  page += QStringLiteral("<table width='100%' border='0' cellpadding='5' cellspacing='0'><tbody>"
                         "<tr><td align='left' width='20%' valign='top'>") +
          caption(captions, 1) + QStringLiteral("</td><td align='left' width='80%' valign='top'>") +
          htmlText(a.description) +
          QStringLiteral("</td></tr><tr><td align='left' width='20%' valign='top'>Notes</td>"
                         "<td align='left' width='80%' valign='top'>") +
          htmlText(a.notes) + QStringLiteral("</td></tr></tbody></table>");

  // The primary photo; its row is closed by the end of the table body.
  page += QStringLiteral("<table width='100%' border='0' cellpadding='5' cellspacing='0'><tbody>"
                         "<tr><td align='center' valign='top'>") +
          photoCell(photoAddresses, 1, "400") + QStringLiteral("</td></tbody></table>");

  // The detail grid.
  page += QStringLiteral("<table width='100%' border='0' cellpadding='3' cellspacing='0'><tbody>");
  page += QStringLiteral("<tr>") + detailPair(captions, 5, a.purchasedFrom) + detailPair(captions, 6, a.datePurchased) +
          QStringLiteral("</tr>");
  page += QStringLiteral("<tr>") + detailPair(captions, 7, a.price) + detailPair(captions, 8, a.replacementCost) +
          QStringLiteral("</tr>");
  // Model comes first in the row although its caption has the higher index, 3 against 2 for the
  // serial number; caption and value must be moved as a pair.
  page += QStringLiteral("<tr>") + detailPair(captions, 3, a.model) + detailPair(captions, 2, a.serial) +
          QStringLiteral("</tr>");
  page += QStringLiteral("<tr>") + detailPair(captions, 10, a.willedTo) + detailPair(captions, 12, a.room) +
          QStringLiteral("</tr>");
  page += QStringLiteral("</tbody></table>");

  // The thumbnails of slots 2 to 9.
  page += QStringLiteral("<table width='100%' border='0' cellpadding='3' cellspacing='3'><tbody>");
  // Each value starts a row of four: 2 gives slots 2 to 5, and 6 gives slots 6 to 9. Slots without
  // a photo still get their bordered cell, so the grid keeps its shape.
  for (int first : {2, 6}) {
    page += QStringLiteral("<tr>");
    for (int slot = first; slot < first + 4; ++slot)
      page += QStringLiteral("<td width='25%' height='100' align='center' valign='top' "
                             "style='border:1px solid #cccccc;'>") +
              photoCell(photoAddresses, slot, "125") + QStringLiteral("</td>");
    page += QStringLiteral("</tr>");
  }
  page += QStringLiteral("</tbody></table>");

  page += QStringLiteral("</body></html>");
  return page;
}

// Rows appear in the order given. With no rows the page still has its logo and heading row.
QString assetsSummaryPage(const QString& basePath, const std::vector<SummaryRow>& rows) {
  QString page;
  // Only an estimate to spare repeated reallocation: 100 rows reserve 1024 + 32000 = 33024
  // characters, and longer text still fits because the string grows.
  page.reserve(1024 + static_cast<qsizetype>(rows.size()) * 320);
  page += QStringLiteral("<html>");
  const QStringList head = {
      QStringLiteral("<style type='text/css'>body, td, span { font-family: Arial, Helvetica, sans-serif;"
                     "font-size: 11px; } </style>"),
      QStringLiteral("<body>"),
      QStringLiteral("<img src='") + pictureAddress(basePath, kReportsFolderName, kReportLogoName) +
          QStringLiteral("'>"),
      QStringLiteral("<table width='780' border='0' cellpadding='5' cellspacing='0'>"),
      QStringLiteral("<tr><td align='center' width='20%'  bgcolor='#efefef'>Image</td>"),
      QStringLiteral("<td align='left' width='80%'  bgcolor='#efefef'>Asset Name</td></tr>"),
      QStringLiteral("<tbody>"),
  };
  for (const QString& line : head) page += line + kHeadLineEnd;

  for (const SummaryRow& row : rows) {
    // A known height is written beside the fixed width of 150, so the row has its final size even
    // while the copy is still being written; a 4000 x 3000 photo gets 113. With height 0 the
    // attribute is left out and the view takes the proportions from the picture itself.
    if (row.photoAddress.isEmpty())
      page += QStringLiteral("<tr><td align='left'>&nbsp;</td>");
    else
      page += QStringLiteral("<tr><td align='left' valign='top' width='20%'><img src='") + row.photoAddress +
              QStringLiteral("' width='150'") +
              (row.photoHeight > 0 ? QStringLiteral(" height='%1'").arg(row.photoHeight) : QString()) +
              QStringLiteral("></td>");
    page += QStringLiteral("<td align='left' valign='top'><b>") + htmlText(row.name) + QStringLiteral("</b><br>") +
            htmlText(row.description) + QStringLiteral("</td></tr>");
  }
  page += QStringLiteral("</tbody></table>");
  page += QStringLiteral("</body></html>");
  return page;
}

}  // namespace reporting
