#pragma once
// The import preview's rows held compactly: each read file keeps its decoded text once,
// with its fields' values packed end to end in it, and where each field ends. A 50 MB
// file costs about twice its size, not a text object per field.
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

#include "datatools/AssetTextFormat.h"
#include "platform/ListRowSource.h"

namespace datatools {

struct PackedPreviewRead;

class PreviewRows : public platform::ListRowSource {
 public:
  struct Block;  // one file's packed text and field ends

  PreviewRows() = default;

  int rowCount() const override { return rows_; }
  QString cellText(int row, int column) const override { return cell(row, column).toString(); }
  // The cell's value, "" out of range; valid while these rows live.
  QStringView cell(int row, int column) const;
  // The fields the row's record had (at most kExchangeColumnCount).
  int fieldCount(int row) const;

  // These rows followed by those of more; both stay as they are.
  std::shared_ptr<const PreviewRows> followedBy(const PreviewRows& more) const;

 private:
  friend std::optional<PackedPreviewRead> readPackedPreview(QString&& text, Separator separator,
                                                           bool firstLineHeadings);
  // The block holding row, and the row's place in it.
  const Block* find(int row, int& inBlock) const;

  std::vector<std::shared_ptr<const Block>> blocks_;
  std::vector<int> firstRow_;  // of each block
  int rows_ = 0;
};

// readPreviewRows, kept compactly.
struct PackedPreviewRead {
  std::shared_ptr<const PreviewRows> rows;
  bool tooManyColumns = false;
};

// The same rows as readPreviewRows(text, ...) reads. The text is taken over: the values
// are moved within it in place, so no second copy of the file is made. Empty (never in
// practice) when one record's values pass 4 G characters.
std::optional<PackedPreviewRead> readPackedPreview(QString&& text, Separator separator, bool firstLineHeadings);

}  // namespace datatools
