#pragma once
// Builds previous-version data files (scrambled as the previous version wrote them) and
// reads tables back as exact rows.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <map>
#include <ostream>
#include <vector>

#include "legacy/Conversion.h"
#include "legacy/LegacyText.h"
#include "platform/Database.h"
#include "platform/TextFiles.h"

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << "{";
  for (const QString& s : l) *os << "\n  \"" << s.toStdString() << '"';
  *os << " }";
}

namespace legacyfx {

inline const QString CRLF = QStringLiteral("\r\n");

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
inline bool writeScrambled(const QString& path, const QString& text) {
  return writeBytes(path, legacy::scrambleLegacyText(text));
}
inline QByteArray readBytes(const QString& path) { return platform::readBytes(path).value_or(QByteArray()); }

// assets.dat: the count, then seven lines per asset.
inline QString assetListText(const std::vector<legacy::LegacyAssetEntry>& entries, const QString& count = {}) {
  QStringList lines{count.isNull() ? QString::number(entries.size()) : count};
  for (const auto& e : entries) lines << e.name << e.key << e.value << e.location << e.policy << e.purchased << e.category;
  return lines.join(CRLF) + CRLF;
}

// The asset file's 27 field tags in the order the previous version writes them.
inline QStringList assetFileTags() {
  QStringList tags{"name", "wherepurchased", "datepurchased", "purchasedprice", "description", "room",
                   "locationID", "replacementcost", "serial", "model", "policy", "assetnum", "appraisalDone",
                   "receiptCaptured"};
  for (int n = 1; n <= 11; ++n) tags << QStringLiteral("images%1").arg(n);
  tags << "catID" << "other";
  return tags;
}
inline QString tagged(const QString& tag, const QString& value) {
  return QStringLiteral("<%1>%2</%1>").arg(tag, value);
}
// An asset file with the given values (by tag name); other fields empty.
inline QString assetFileText(const std::map<QString, QString>& values) {
  QStringList lines{QStringLiteral("<?xml version='1.0'?>"), QStringLiteral("<asset>")};
  for (const QString& tag : assetFileTags()) {
    const auto it = values.find(tag);
    lines << tagged(tag, it == values.end() ? QString() : it->second);
  }
  lines << QStringLiteral("</asset>");
  return lines.join(CRLF) + CRLF;
}
// A custom-field file, lines ended by CR as the previous version writes them.
inline QString customFileText(const QStringList& values, const QString& lineEnd = QStringLiteral("\r")) {
  QStringList lines{QStringLiteral("<?xml version='1.0'?>"), QStringLiteral("<custom>")};
  for (int n = 1; n <= 12; ++n) lines << tagged(QStringLiteral("custom%1").arg(n), values.value(n - 1));
  lines << QStringLiteral("</custom>");
  return lines.join(lineEnd) + lineEnd;
}
// policyinfo.dat from its 65 values (company n field f at 13(n-1)+f).
inline QString policyFileText(const QStringList& values) {
  static const char* const fields[] = {"company", "agent", "address1", "address2", "city", "state", "country",
                                       "zip", "phone", "website", "policy1", "policy2", "policy3"};
  QStringList lines{QStringLiteral("<?xml version='1.0'?>"), QStringLiteral("<insuranceinfo>")};
  for (int n = 1; n <= 5; ++n)
    for (int f = 0; f < 13; ++f)
      lines << tagged(QStringLiteral("ins%1%2").arg(n).arg(QLatin1String(fields[f])), values.value(13 * (n - 1) + f));
  lines << QStringLiteral("</insuranceinfo>");
  return lines.join(CRLF) + CRLF;
}
// locinfo.dat from its 52 values (owner, organisation, then location k field f at 2+10(k-1)+f).
inline QString locationFileText(const QStringList& values) {
  static const char* const fields[] = {"address1", "address2", "city", "state", "country", "zip", "phone", "email"};
  QStringList lines{QStringLiteral("<?xml version='1.0'?>"), QStringLiteral("<locinfo>"),
                    tagged(QStringLiteral("name"), values.value(0)), tagged(QStringLiteral("organization"), values.value(1))};
  for (int k = 1; k <= 5; ++k) {
    const int b = 2 + 10 * (k - 1);
    lines << tagged(QStringLiteral("location%1").arg(k), values.value(b));
    for (int f = 0; f < 8; ++f)
      lines << tagged(QStringLiteral("loc%1%2").arg(k).arg(QLatin1String(fields[f])), values.value(b + 1 + f));
    lines << tagged(QStringLiteral("photo%1").arg(k), values.value(b + 9));
  }
  lines << QStringLiteral("</locinfo>");
  return lines.join(CRLF) + CRLF;
}

// Every row of a table as "v1|v2|..." with SQL quoting (text in quotes, NULL bare), by rowid.
inline QStringList rows(platform::Database& db, const QString& table, const QStringList& columns) {
  QStringList parts;
  for (const QString& c : columns) parts << QStringLiteral("quote(%1)").arg(c);
  QStringList out;
  auto rs = db.select(QStringLiteral("SELECT %1 AS r FROM %2 ORDER BY rowid")
                                .arg(parts.join(QStringLiteral("||'|'||")), table));
  if (!rs) return {QStringLiteral("error: ") + db.errorMessage()};
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->text(0);
  return out;
}

// What a run showed, in order.
class RecordingSink : public legacy::ConversionSink {
 public:
  void log(const QString& line, bool redraw) override {
    lines << line;
    if (redraw) redrawn << line;
  }
  void subStatus(const QString& text) override { statuses << text; }
  void showProgress(int value, int maximum) override {
    visible = true;
    this->value = value;
    this->maximum = maximum;
    values.push_back(value);
  }
  void setProgress(int v) override {
    value = v;
    values.push_back(v);
  }
  void committed() override { wasCommitted = true; }
  void photoPlaced(int placed, int) override { photosPlaced = placed; }
  QStringList lines, redrawn, statuses;
  std::vector<int> values;
  bool visible = false;
  bool wasCommitted = false;
  int photosPlaced = 0;
  int value = -1, maximum = -1;
};

}  // namespace legacyfx
