#pragma once
// The file types the program declares: plain text, JPEG pictures and any file. They
// filter the open-file dialogs and name the drop types of the photo slots and document list.
#include <QString>
#include <QStringList>

namespace Module1 {

struct FileType {
  QString Name;        // MIME type for text and JPEG; "special/any" for any file
  QString Extensions;  // ".jfif;.jpe;.jpeg;.jpg"
  QString MacType;
  QString MacCreator;
  QString MimeType;
  bool Imported = false;
  QString ConformsTo;
  QString UTI;
  // The extensions without dots, as listed in Extensions.
  QStringList extensionList() const;
};

// Creates the three types in the order text, JPEG, any. Called at start-up; the accessors
// create them on first use too, so they never return an unset type.
void registerFileTypes();
const FileType& fileTypeText();
const FileType& fileTypeImageJpeg();
const FileType& fileTypeAny();
// "special/any;": the filter text of the any-file type.
QString fileTypeFilterAny();

// The Qt dialog filter of a file type, e.g. "JPEG (*.jfif *.jpe *.jpeg *.jpg)"; empty for
// the any-file type, which a dialog shows as no filter.
QString dialogFilter(const FileType& type);
// Whether path's extension is one of the type's; any path for the any-file type.
bool matchesFileType(const FileType& type, const QString& path);

}  // namespace Module1
