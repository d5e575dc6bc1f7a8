/*
 * Turns the text of the previous version's data files into lists and fixed arrays of strings. The
 * read functions fetch a file's text with readLegacyFile and hand it to the matching parse
 * function, which splits it into lines and strips the tags as plain text, without an XML parser.
 * Mostly the line number decides where a value lands, so line breaks must survive until the split;
 * only the main asset file is matched by tag.
 */
#include "legacy/LegacyReaders.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>

#include "legacy/LegacyText.h"
#include "platform/Paths.h"

namespace legacy {

namespace {

QString tagOpen(const QString& name) { return u'<' + name + u'>'; }
QString tagClose(const QString& name) { return QStringLiteral("</") + name + u'>'; }

// Takes out one opening and one closing tag per name, so a repeated tag stays in the text as part
// of a value.
void removeTagsOnce(QString& text, const QStringList& names) {
  for (const QString& n : names) {
    removeFirst(text, tagOpen(n));
    removeFirst(text, tagClose(n));
  }
}

// Pieces 2 to the last but one land in rows 0 onward; rows the array cannot hold are dropped.
template <size_t N>
void storeMiddlePieces(const QStringList& pieces, std::array<QString, N>& rows) {
  // With five pieces, pieces 2 and 3 fill rows 0 and 1; with three or fewer nothing is stored. The
  // test i + 1 < size is what leaves out the last piece.
  for (qsizetype i = 2; i + 1 < pieces.size() && i - 2 < static_cast<qsizetype>(N); ++i) rows[i - 2] = pieces.at(i);
}

// Built once, at the first call: 13 fields for each of 5 policies, from ins1company to
// ins5policy3.
const QStringList& policyTagNames() {
  static const QStringList names = [] {
    static const char* const fields[] = {"company", "agent",   "address1", "address2", "city",
                                         "state",   "country", "zip",      "phone",    "website",
                                         "policy1", "policy2", "policy3"};
    QStringList list;
    for (int n = 1; n <= 5; ++n)
      for (const char* f : fields) list << QStringLiteral("ins%1%2").arg(n).arg(QLatin1String(f));
    return list;
  }();
  return names;
}

const QStringList& locationTagNames() {
  static const QStringList names = [] {
    static const char* const fields[] = {"address1", "address2", "city",  "state", "country",
                                         "zip",      "phone",    "email"};
    QStringList list{QStringLiteral("name"), QStringLiteral("organization")};
    for (int k = 1; k <= 5; ++k) {
      list << QStringLiteral("location%1").arg(k);
      for (const char* f : fields) list << QStringLiteral("loc%1%2").arg(k).arg(QLatin1String(f));
      list << QStringLiteral("photo%1").arg(k);
    }
    return list;
  }();
  return names;
}

// A tag pair of the main asset file and the row of AssetFieldValues its value goes to.
struct AssetTag {
  QString open, close;
  int row;
};

const std::vector<AssetTag>& assetTags() {
  static const std::vector<AssetTag> tags = [] {
    const std::pair<const char*, int> list[] = {
        {"name", field::Name},          {"wherepurchased", field::WherePurchased},
        {"datepurchased", field::DatePurchased}, {"purchasedprice", field::Price},
        {"description", field::Description}, {"room", field::Room},
        {"replacementcost", field::ReplacementCost}, {"serial", field::Serial},
        {"model", field::Model},        {"assetnum", field::AssetNum},
        {"appraisalDone", field::Appraisal}, {"receiptCaptured", field::Receipt},
        {"other", field::Other}};
    std::vector<AssetTag> out;
    for (const auto& [name, row] : list) {
      const QString n = QLatin1String(name);
      out.push_back({tagOpen(n), tagClose(n), row});
    }
    return out;
  }();
  return tags;
}

const QStringList& customTags() {
  static const QStringList tags = [] {
    QStringList list;
    for (int n = 1; n <= 12; ++n) {
      const QString name = QStringLiteral("custom%1").arg(n);
      list << tagOpen(name) << tagClose(name);
    }
    return list;
  }();
  return tags;
}

}  // namespace

LegacyAssetList parseAssetList(QString decoded) {
  LegacyAssetList list;
  removeFirst(decoded, QString(QChar(kMarker)));
  const QStringList lines = splitAtCrLf(decoded);
  bool numeric = false;
  const double count = lines.value(0).trimmed().toDouble(&numeric);
  if (!numeric || std::isnan(count)) return list;
  list.counted = true;
  if (!(count >= 1)) return list;
  // The cap keeps huge or infinite counts within what the cast can hold; a fraction is rounded
  // down, 2.9 to 2.
  const qint64 wanted = count >= 2e9 ? qint64(2e9) : static_cast<qint64>(std::floor(count));
  // Keeps the count the file claims, which may exceed entries.size() when the file ends early.
  list.announced = wanted;
  for (qint64 k = 0; k < wanted; ++k) {
    const qsizetype base = 7 * k + 1;
    if (base + 1 >= lines.size()) break;  // no name and key lines: the file ends here
    LegacyAssetEntry e;
    e.name = lines.at(base);
    e.key = lines.at(base + 1);
    // From here on value() is used because the last entry may be cut short: missing lines become
    // empty strings.
    e.value = lines.value(base + 2);
    e.location = lines.value(base + 3);
    e.policy = lines.value(base + 4);
    e.purchased = lines.value(base + 5);
    e.category = lines.value(base + 6);
    list.entries.push_back(std::move(e));
  }
  sortAssetList(list.entries);
  return list;
}

// Ignores case; the stable sort keeps entries with equal names in file order.
void sortAssetList(std::vector<LegacyAssetEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const LegacyAssetEntry& a, const LegacyAssetEntry& b) {
    return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
  });
}

CategoryNames parseCategories(QString decoded, QStringList* beyond) {
  CategoryNames rows;
  dropMarkerBeforeTag(decoded);
  removeFirst(decoded, QString(QChar(kMarker)));
  const QStringList pieces = splitAtCrLf(decoded);
  for (qsizetype i = 0; i < pieces.size() && i < kCategoryRows; ++i) rows[i] = pieces.at(i);
  if (beyond != nullptr) {
    beyond->clear();
    // Starts at the array's last row, so a name there is in rows and in beyond alike; empty lines
    // are skipped.
    for (qsizetype i = kCategoryRows - 1; i < pieces.size(); ++i)
      if (!pieces.at(i).isEmpty()) *beyond << pieces.at(i);
  }
  return rows;
}

PolicyValues parsePolicies(QString decoded) {
  PolicyValues rows;
  dropMarkerBeforeTag(decoded);
  removeFirst(decoded, QStringLiteral("<?xml version='1.0'?>"));
  removeFirst(decoded, QStringLiteral("<insuranceinfo>"));
  // Only the tags go and the line breaks stay, so every value keeps its line number for
  // storeMiddlePieces.
  removeTagsOnce(decoded, policyTagNames());
  removeFirst(decoded, QStringLiteral("</insuranceinfo>"));
  storeMiddlePieces(splitAtCrLf(decoded), rows);
  return rows;
}

LocationValues parseLocations(QString decoded) {
  LocationValues rows;
  dropMarkerBeforeTag(decoded);
  removeFirst(decoded, QStringLiteral("<?xml version='1.0'?>"));
  removeFirst(decoded, QStringLiteral("<locinfo>"));
  removeTagsOnce(decoded, locationTagNames());
  removeFirst(decoded, QStringLiteral("</locinfo>"));
  removeFirst(decoded, QStringLiteral("blank.jpg"));
  removeFirst(decoded, QStringLiteral("\t"));
  storeMiddlePieces(splitAtCrLf(decoded), rows);
  return rows;
}

void parseAssetFile(QString decoded, AssetFieldValues& fields) {
  if (decoded.isEmpty()) return;
  dropMarkerBeforeTag(decoded);
  const QStringList lines = splitAtCrLf(decoded);
  for (qsizetype n = 2; n <= 28 && n < lines.size(); ++n) {
    const QString& line = lines.at(n);
    for (const AssetTag& tag : assetTags()) {
      if (!line.contains(tag.close)) continue;
      QString value = line;
      value.remove(tag.open);
      value.remove(tag.close);
      fields[tag.row] = value;
      break;
    }
  }
}

void parseCustomFile(const QString& decoded, CustomFieldValues& custom) {
  const QStringList lines = splitAtCrOrCrLf(decoded);
  for (qsizetype n = 2; n <= 13 && n < lines.size(); ++n) {
    QString value = lines.at(n);
    for (const QString& tag : customTags()) value.remove(tag);
    custom[n - 2] = value;
  }
}

// Resets out first, so a failed read leaves no earlier entries. True means only that the file was
// read; counted tells whether it held a count.
bool readAssetList(const QString& path, LegacyAssetList& out) {
  out = LegacyAssetList();
  const std::optional<QString> text = readLegacyFile(path);
  if (!text) return false;
  out = parseAssetList(*text);
  return true;
}

CategoryNames readCategories(const QString& path, QStringList* beyond) {
  if (beyond != nullptr) beyond->clear();
  const std::optional<QString> text = readLegacyFile(path);
  return text ? parseCategories(*text, beyond) : CategoryNames();
}

// An unreadable file gives the same empty rows as a file without values; readLocations does
// likewise.
PolicyValues readPolicies(const QString& folder) {
  const std::optional<QString> text = readLegacyFile(platform::child(folder, QStringLiteral("policyinfo.dat")));
  return text ? parsePolicies(*text) : PolicyValues();
}

LocationValues readLocations(const QString& folder) {
  const std::optional<QString> text = readLegacyFile(platform::child(folder, QStringLiteral("locinfo.dat")));
  return text ? parseLocations(*text) : LocationValues();
}

// Keeps a key from leading out of the folder: "../x" would give "asset-../x.dat", which the slash
// rules out.
bool isNameInFolder(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  return !name.contains(u'/') && !name.contains(QChar(0));
}

namespace {
// A file that is there (anything but a folder), read or not.
bool isThere(const QString& path) {
  // exists() follows links, so isSymLink() is needed for a link whose target is gone: it counts as
  // there and is not taken for a missing asset.
  const QFileInfo info(path);
  return (info.exists() || info.isSymLink()) && !info.isDir();
}
}  // namespace

// For key 12 this reads asset-12.dat and asset-12C.dat. Both names are checked before the disk is
// touched. found speaks for the main file alone, and the custom file is read even when the main
// one is missing or unreadable.
LegacyAsset readAsset(const QString& folder, const QString& key) {
  LegacyAsset asset;
  const QString stem = QStringLiteral("asset-") + key;
  const QString main = stem + QStringLiteral(".dat"), custom = stem + QStringLiteral("C.dat");
  if (!isNameInFolder(main) || !isNameInFolder(custom)) {
    asset.outside = true;
    return asset;
  }
  const QString mainPath = platform::child(folder, main);
  if (isThere(mainPath)) {
    asset.found = true;
    if (const std::optional<QString> text = readLegacyFile(mainPath))
      parseAssetFile(*text, asset.fields);
    else
      asset.unreadable = true;
  }
  const QString customPath = platform::child(folder, custom);
  if (isThere(customPath)) {
    if (const std::optional<QString> text = readLegacyFile(customPath))
      parseCustomFile(*text, asset.custom);
    else
      asset.customUnreadable = true;
  }
  return asset;
}

}  // namespace legacy
