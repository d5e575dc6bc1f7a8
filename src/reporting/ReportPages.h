#pragma once
// The text of the two HTML report pages, built from plain values: the asset details page
// (asset.html) and the assets summary page (assets.html). Every stored text is
// HTML-escaped; picture addresses are absolute file addresses.
#include <QString>
#include <QStringList>
#include <vector>

namespace reporting {

// The line end of the pages' head lines: a line feed, then a carriage return.
inline const QString kHeadLineEnd = QStringLiteral("\n\r");

// The data folder's path as the page addresses take it: its native path, unchanged.
QString reportBasePath(const QString& dataFolder);

// "file:///" + basePath + "/" + folder + "/" + fileName, ready for a single-quoted src
// attribute: "%", "'", "#", "?", "&", "<", ">" and '"' are percent-encoded so the address
// names the file; any other path keeps its bytes.
QString pictureAddress(const QString& basePath, const QString& folder, const QString& fileName);

// A stored text as page text: "<", ">", "&" and '"' become entities.
QString htmlText(const QString& value);

// The details page's values, each as stored.
struct AssetDetails {
  qint64 id = 0;
  QString name;
  QString description;
  QString notes;
  QString datePurchased;
  QString purchasedFrom;
  QString price;
  QString replacementCost;
  QString model;
  QString serial;
  QString willedTo;
  QString room;
};

inline constexpr int kDetailsPhotoCount = 9;  // slots 1 to 9: the primary photo and eight thumbnails

// The whole details page. captions are the thirty captions in force (row order);
// photoAddresses holds, for slots 1 to 9, the picture's address or empty when the slot
// shows none.
QString assetDetailsPage(const AssetDetails& asset, const QStringList& captions, const QString& basePath,
                         const QStringList& photoAddresses);

// One asset of the summary: its primary photo's address, or empty when none, and the
// height the page gives it (0: the picture's own proportion).
struct SummaryRow {
  qint64 id = 0;
  QString name;
  QString description;
  QString photoAddress;
  int photoHeight = 0;
};

QString assetsSummaryPage(const QString& basePath, const std::vector<SummaryRow>& rows);

}  // namespace reporting
