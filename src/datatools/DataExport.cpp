#include "datatools/DataExport.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "app/Module1.h"
#include "app/Resources.h"
#include "assets/AssetConnection.h"
#include "datatools/AssetExport.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/HeaderBand.h"
#include "platform/Paths.h"

namespace {

const QColor kButtonColor(0xF2, 0xEB, 0xD0);

std::function<QDate()>& todayFunction() {
  static std::function<QDate()> today;
  return today;
}

platform::BevelButton* makeButton(QWidget* parent, const QString& name, const QRect& rect, const QString& caption) {
  auto* b = platform::create<platform::BevelButton>(parent, name, rect);
  b->setCaption(caption);
  b->setCaptionSize(14);
  b->setCaptionColor(Qt::black);
  b->setBackColor(kButtonColor);
  b->setAcceptFocus(false);
  b->setAccessibleName(caption);
  return b;
}

platform::Label* makeTextLabel(QWidget* parent, const QString& name, const QRect& rect, const QString& text) {
  auto* l = platform::create<platform::Label>(parent, name, rect);
  l->setMultiline(true);
  l->setTextSize(14);
  l->setTextColor(Qt::black);
  l->setTransparent(false);
  l->setText(text);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setAccessibleName(text.trimmed());
  return l;
}

}  // namespace

DataExport::DataExport() {
  platform::WindowDesign design;
  design.title = QStringLiteral("Data Export");
  design.width = 600;
  design.height = 214;
  design.frame = platform::FrameKind::Document;
  design.resizable = true;
  design.closeBox = true;
  design.minimizeButton = true;
  design.maximizeButton = false;
  design.visible = true;
  design.destroyOnClose = true;
  applyDesign(design);
  CreateControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

DataExport::~DataExport() = default;

void DataExport::CreateControls() {
  QWidget* c = content();
  label1_ = makeTextLabel(c, QStringLiteral("Label1"), QRect(13, 59, 587, 78),
                          QStringLiteral("This tool exports the current list of assets to a text file for use in another "
                                         "application. Each field of data is separated by a TAB and each asset "
                                         "separated by a return. "));
  exportNowButton_ = makeButton(c, QStringLiteral("ExportNowButton"), QRect(61, 167, 153, 25), QStringLiteral("Export Now"));
  doneButton_ = makeButton(c, QStringLiteral("DoneButton"), QRect(473, 167, 63, 25), QStringLiteral("Close"));
  label3_ = makeTextLabel(c, QStringLiteral("Label3"), QRect(13, 106, 560, 46),
                          QStringLiteral("To begin the export, please select the Export Now button begin the process. "
                                         "You will be asked to specify the location of the file. "));

  platform::HeaderBandDesign band;
  band.title = QStringLiteral("Data Export");
  band.bandRect = QRect(0, 0, 599, 48);
  band.titleRect = QRect(255, 8, 235, 29);
  band.logoRect = QRect(2, 2, 132, 41);
  band.logo = QPixmap::fromImage(Module1::stowbook_logo_small());
  band.titleName = QStringLiteral("windowTitle1");
  band.logoName = QStringLiteral("logoCanvas1");
  const platform::HeaderBand made = platform::createHeaderBand(c, band);
  rectangle1_ = made.rectangle;
  windowTitle1_ = made.title;
  logoCanvas1_ = made.logo;

  connect(exportNowButton_, &platform::BevelButton::mouseDown, this,
          [this] { platform::guarded([&] { ExportNowButton_Action(); }); });
  connect(doneButton_, &platform::BevelButton::mouseDown, this,
          [this] { platform::guarded([&] { DoneButton_Action(); }); });
}

void DataExport::setTodayForTests(std::function<QDate()> today) { todayFunction() = std::move(today); }

bool DataExport::OpenDB() {
  mDB.reset();
  if (Module1::gDataFolder.isEmpty()) {
    platform::dialogs().notice(
        QStringLiteral("Sorry, no data location is set...please choose one through the Settings menu first."));
    return false;
  }
  assets::OpenedDatabase opened = assets::openAssetDatabase(Module1::gDataFolder);
  if (!opened.db) {
    // A database another program holds locked is a passing state: the folder stays.
    if (!opened.busy) Module1::gDataFolder.clear();
    platform::dialogs().notice(opened.failure);
    return false;
  }
  mDB = std::move(opened.db);
  return true;
}

void DataExport::ExportNowButton_Action() {
  // Without a data folder there is nothing to export: say so before asking for a file.
  if (Module1::gDataFolder.isEmpty()) {
    OpenDB();
    return;
  }
  const QDate today = todayFunction() ? todayFunction()() : QDate::currentDate();
  platform::FileDialogRequest request;
  request.actionCaption = QStringLiteral("Select");
  request.title = QStringLiteral("Where do you want to save your export");
  request.prompt = QStringLiteral("Select the location for your export:");
  request.initialFolder = platform::desktopFolder();
  request.suggestedName = datatools::exportFileName(today);
  const QString path = platform::dialogs().saveFile(request);
  if (path.isEmpty()) return;

  if (!OpenDB()) return;
  const datatools::ExportResult result = datatools::exportAssets(*mDB, mainListFilter(), path);
  mDB.reset();
  platform::dialogs().notice(datatools::exportMessage(result, path));
}

void DataExport::DoneButton_Action() { platform::destroyInstance<DataExport>(); }

DataExport* DataExportInstance() { return platform::instance<DataExport>(); }

assets::AssetFilter mainListFilter() { return AssetDefInstance()->currentAssetFilter(); }
