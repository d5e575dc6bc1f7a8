/*
 * Keeps the table of known file types and derives dialog filters and file name checks from their
 * extension lists. The table is built on first use through ensure(), so no caller has to register
 * the types beforehand.
 */
#include "app/FileTypes.h"

#include <QFileInfo>
#include <memory>

namespace Module1 {

namespace {

struct Types {
  FileType text, jpeg, any;
};

std::unique_ptr<Types>& types() {
  static std::unique_ptr<Types> t;
  return t;
}

FileType make(const QString& name, const QString& extensions, const QString& macType,
              const QString& macCreator, const QString& uti) {
  FileType t;
  t.Name = name;
  t.Extensions = extensions;
  t.MacType = macType;
  t.MacCreator = macCreator;
  t.MimeType = QString();
  t.Imported = true;
  t.ConformsTo = QString();
  t.UTI = uti;
  return t;
}

const Types& ensure() {
  if (!types()) registerFileTypes();
  return *types();
}

}  // namespace

// Splits on semicolons and drops blanks and one leading dot: ".csv;.text;.txt" gives csv, text and
// txt.
QStringList FileType::extensionList() const {
  QStringList out;
  for (QString e : Extensions.split(u';', Qt::SkipEmptyParts)) {
    e = e.trimmed();
    if (e.startsWith(u'.')) e.remove(0, 1);
    if (!e.isEmpty()) out << e;
  }
  return out;
}

// Calling this again replaces the whole table, so references obtained earlier from the fileType
// functions no longer hold.
void registerFileTypes() {
  auto t = std::make_unique<Types>();
  t->text = make(QStringLiteral("text/plain"), QStringLiteral(".csv;.text;.txt"),
                 QStringLiteral("TEXT"), QStringLiteral("????"), QStringLiteral("public.text"));
  t->jpeg = make(QStringLiteral("image/jpeg"), QStringLiteral(".jfif;.jpe;.jpeg;.jpg"),
                 QStringLiteral("JPEG"), QStringLiteral("prvw"), QStringLiteral("public.jpeg"));
  t->any = make(QStringLiteral("special/any"), QString(), QStringLiteral("????"),
                QStringLiteral("????"), QString());
  types() = std::move(t);
}

const FileType& fileTypeText() { return ensure().text; }
const FileType& fileTypeImageJpeg() { return ensure().jpeg; }
const FileType& fileTypeAny() { return ensure().any; }

QString fileTypeFilterAny() { return QStringLiteral("special/any;"); }

// The text type gives "Text (*.csv *.text *.txt)"; a type without extensions gives an empty
// string.
QString dialogFilter(const FileType& type) {
  const QStringList exts = type.extensionList();
  if (exts.isEmpty()) return QString();
  QString label;
  if (type.Name == u"image/jpeg") label = QStringLiteral("JPEG");
  else if (type.Name == u"text/plain") label = QStringLiteral("Text");
  else label = type.Name;
  QStringList patterns;
  for (const QString& e : exts) patterns << QStringLiteral("*.") + e;
  return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

// Only the part after the last dot counts, in either case, so "photo.JPG" matches the JPEG type.
// With no extensions listed, special/any matches every path and other types match none.
bool matchesFileType(const FileType& type, const QString& path) {
  const QStringList exts = type.extensionList();
  if (exts.isEmpty()) return type.Name == u"special/any";
  const QString suffix = QFileInfo(path).suffix();
  return exts.contains(suffix, Qt::CaseInsensitive);
}

}  // namespace Module1
