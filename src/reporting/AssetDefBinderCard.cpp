// The main window's binder card command: renders the card of the asset in the form for
// the screen and hands it, with its statement, to the preview.
#include <QPrinter>

#include "app/DataFolderLoss.h"
#include "app/Module1.h"
#include "mainwindow/AssetDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "reporting/BcReportWindow.h"
#include "reporting/BinderCard.h"

namespace {
// The preview's pictures hold two pixels to each of its 1/72-inch view pixels, so the
// zoomed card is sharp.
constexpr int kPreviewPixelRatio = 2;
}  // namespace

void AssetDef::printBinderCard() {
  const QString selectAsset = QStringLiteral("Please select an asset to print.");
  const std::optional<qint64> id = reporting::binderCardAssetId(assetID()->text());
  // With no data folder there is no database to select the card from; one given up while
  // the program ran is named.
  if (Module1::gDataFolder.isEmpty()) {
    platform::dialogs().notice(Module1::noDataFolderText(selectAsset));
    return;
  }
  if (!id) {
    platform::dialogs().notice(selectAsset);
    return;
  }
  if (!openDatabase()) return;  // the failure has been reported

  BinderCard card;
  const QString sql = reporting::binderCardSql();
  std::optional<platform::RecordSet> rows = mDB->select(sql, {*id});
  if (!rows) {
    platform::dialogs().notice(selectAsset);
    return;
  }

  BcReportWindow* preview = BcReportWindowInstance();
  preview->currSQL = sql;
  preview->currAssetID = *id;
  const QPrinter defaults;
  platform::report::RenderSettings settings = platform::report::RenderSettings::fromPrinter(defaults, reporting::kPreviewDpi);
  settings.dpi = reporting::kPreviewDpi * kPreviewPixelRatio;
  if (card.run(&*rows, settings) && card.document())
    preview->setRptDoc(card.document());
  preview->Show();
}
