// What a screen reader hears of the drop-down boxes, read as a reader reads them: over the
// real AT-SPI bridge, from another process. The test starts a session bus of its own (whose
// activation starts the accessibility bus and its registry), runs the program's windows in a
// child process with accessibility on, and reads every combo box of them with libatspi.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include "AtspiReader.h"
#include "app/Module1.h"
#include "app/Schema.h"
#include "datatools/DataBackup.h"
#include "datatools/DataExport.h"
#include "datatools/DataImport.h"
#include "datatools/DataRestore.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "reflists/CategoryDef.h"
#include "reflists/LocationDef.h"
#include "reflists/PolicyDef.h"
#include "reporting/BcReportWindow.h"
#include "reporting/BrowserPrintWindow.h"
#include "settings/CustomDefs.h"
#include "settings/Prefs.h"
#include "support/AppWindows.h"

namespace {

constexpr const char* kFileDialogTitle = "Choose a picture";
constexpr const char* kPictureFilter = "Pictures (*.jpg *.png)";

// The labels that name box, by their captions.
QStringList labelCaptions(const platform::PopupMenu* box) {
  QStringList out;
  for (const platform::Label* label : box->window()->findChildren<platform::Label*>())
    if (label->namesControl(box)) out << label->text();
  return out;
}

// The program side's start: a new inventory in the data folder given.
bool startOnNewDatabase(const char* dataFolder) {
  Module1::initModule();
  Module1::gDataFolder = QString::fromLocal8Bit(dataFolder);
  return createDatabase() == QLatin1String("OK");
}

}  // namespace

// The program side: every window with its drop-down boxes open on a small inventory, and a
// file dialog of Qt's own. Prints the windows' titles and, for each box, its full name, the
// row it shows and its labels, then "ready", and runs until it is ended.
int runDropDownWindows(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  platform::FakeDialogs dialogs;
  if (!startOnNewDatabase(argv[2])) return 3;
  {
    platform::Database db(Module1::dbFilePath());
    if (!db.open()) return 4;
    const char* rows[] = {
        "INSERT INTO tblCategories (cCategory, iCategoryID) VALUES ('Electronics', 3)",
        "INSERT INTO tblCategories (cCategory, iCategoryID) VALUES ('Tools', 4)",
        "INSERT INTO tblInsCompanies (cOrg) VALUES ('Acme Mutual')",
        "INSERT INTO tblInsPolicies (cPolicyNum, cPolicyName, iPolicyID) VALUES ('A-1', 'Home', 7)",
        "INSERT INTO tblLocations (cName, iLocID) VALUES ('Attic', 11)",
        "INSERT INTO tblAssets (cAsset, iCatID, iCatID2, iPolicyID, iPolicyID2, iLocID) VALUES ('Radio', 3, 4, 7, 7, 11)",
    };
    for (const char* sql : rows)
      if (!db.execute(QString::fromLatin1(sql))) return 5;
    const qint64 id = db.lastRowId();
    if (!db.execute("INSERT INTO tblAssetDetails (iAssetID, cDescription) VALUES (?, 'Valve')", {id}) ||
        !db.execute("INSERT INTO tblAssetCustom (iAssetID) VALUES (?)", {id}))
      return 6;
  }
  startAppObject();
  const std::vector<platform::Window*> windows = {
      AssetDefInstance(),       PolicyDefInstance(),     PrefsInstance(),         CategoryDefInstance(),
      LocationDefInstance(),    CustomDefsInstance(),    DataBackupInstance(),    DataRestoreInstance(),
      DataExportInstance(),     DataImportInstance(),    BcReportWindowInstance(), BrowserPrintWindowInstance(),
  };
  for (platform::Window* w : windows) w->Show();
  AssetDefInstance()->AssetList()->setListIndex(0);
  PolicyDefInstance()->fillInsCompaniesList();
  PolicyDefInstance()->companyPopup()->setListIndex(0);

  QFileDialog files(nullptr, QString::fromLatin1(kFileDialogTitle), Module1::gDataFolder,
                    QString::fromLatin1(kPictureFilter));
  files.setOption(QFileDialog::DontUseNativeDialog, true);
  files.show();
  QApplication::processEvents();

  for (platform::Window* w : windows) {
    std::printf("window\t%s\n", qPrintable(w->windowTitle()));
    for (const platform::PopupMenu* box : w->findChildren<platform::PopupMenu*>())
      std::printf("box\t%s\t%s\t%s\t%s\n", qPrintable(w->windowTitle()), qPrintable(box->accessibleName()),
                  qPrintable(box->text()), qPrintable(labelCaptions(box).join(QLatin1Char('|'))));
  }
  std::printf("window\t%s\nfolder\t%s\nready\n", kFileDialogTitle,
              qPrintable(QDir::toNativeSeparators(Module1::gDataFolder)));
  std::fflush(stdout);
  return QApplication::exec();
}

// The program side of the import preview: two rows read and stored, a third read since, in
// the import window. Prints the window's title, then "ready", and runs until it is ended.
int runImportPreview(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  platform::FakeDialogs dialogs;
  if (!startOnNewDatabase(argv[2])) return 3;
  startAppObject();
  DataImport* w = DataImportInstance();
  w->Show();
  const auto file = [](const QString& name, const QByteArray& bytes) {
    const QString path = QDir(Module1::gDataFolder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QString();
    return path;
  };
  if (!w->readFileIntoPreview(file(QStringLiteral("a.txt"), "h\nLamp\tbrass\nVase\tblue\n"))) return 4;
  w->ImportDataButton()->press();
  if (dialogs.lastNotice() != QLatin1String("Import complete!")) return 5;
  if (!w->readFileIntoPreview(file(QStringLiteral("b.txt"), "h\nRug\twool\n"))) return 6;
  QApplication::processEvents();
  std::printf("window\t%s\nready\n", qPrintable(w->QWidget::windowTitle()));
  std::fflush(stdout);
  return QApplication::exec();
}

namespace {

// A session bus of the test's own; the accessibility bus launcher, its bus and the registry
// that activation starts below it share its process group and end with it.
class OwnBuses {
 public:
  bool start(QString* why) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
      *why = QStringLiteral("no dbus-daemon");
      return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display the launcher leaves the X root window alone: the bus is found
    // through the session bus only, and nothing outlives the test on the shared display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"})
      env.remove(QString::fromLatin1(name));
    daemon_.setProcessEnvironment(env);
    // A group of its own, ended as one; and ended with the test, should the test be killed.
    daemon_.setChildProcessModifier([] {
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    daemon_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1"),
                           QStringLiteral("--address=unix:tmpdir=") + QDir::tempPath()});
    if (!daemon_.waitForStarted(5000)) {
      *why = QStringLiteral("dbus-daemon did not start");
      return false;
    }
    group_ = static_cast<pid_t>(daemon_.processId());
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    session = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (session.isEmpty()) {
      *why = QStringLiteral("dbus-daemon gave no address");
      return false;
    }
    std::string error;
    accessibility = QString::fromStdString(atspireader::accessibilityBusAddress(session.toStdString(), &error));
    if (accessibility.isEmpty()) {
      *why = QStringLiteral("no accessibility bus: ") + QString::fromStdString(error);
      return false;
    }
    return true;
  }

  ~OwnBuses() {
    if (group_ <= 0) return;
    ::kill(-group_, SIGTERM);
    daemon_.waitForFinished(3000);
    for (int i = 0; i < 40 && groupRuns(); ++i) QThread::msleep(50);
    if (groupRuns()) ::kill(-group_, SIGKILL);
  }

  QString session, accessibility;

 private:
  // Whether a process of the group still runs; one that ended and waits to be reaped by a
  // parent other than this test counts as gone.
  bool groupRuns() const {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      entry.toInt(&number);
      if (!number) continue;
      QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      // "pid (name) state ppid pgrp ...": the name may hold blanks, so read after its ')'.
      const QByteArray line = stat.readAll();
      const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
      if (f.size() > 2 && f[2].toLongLong() == group_ && f[0] != "Z") return true;
    }
    return false;
  }

  QProcess daemon_;
  pid_t group_ = 0;
};

struct Box {
  QString window, name, row, labels;
};

class ScreenReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display; test.sh runs these tests under Xvfb";
    if (!atspireader::available()) GTEST_SKIP() << "built without libatspi (tools/deps.sh installs it)";
    // The reader side connects once per process: the tests of one run share the buses.
    if (!buses()) {
      auto started = std::make_unique<OwnBuses>();
      QString why;
      if (!started->start(&why)) GTEST_SKIP() << "no accessibility bus could be started: " << why.toStdString();
      buses() = std::move(started);
    }
    std::string error;
    ASSERT_TRUE(atspireader::connect(buses()->accessibility.toStdString(), &error)) << error;
    ASSERT_TRUE(data_.isValid());
  }
  static void TearDownTestSuite() { buses().reset(); }
  static std::unique_ptr<OwnBuses>& buses() {
    static std::unique_ptr<OwnBuses> shared;
    return shared;
  }
  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.terminate();
      if (!program_.waitForFinished(5000)) {
        program_.kill();
        program_.waitForFinished(2000);
      }
    }
  }

  // Starts the program's windows in a child with accessibility on and waits until they are up;
  // mode names the windows (see desktop_main.cpp).
  void startProgram(const QString& mode = QStringLiteral("--show-drop-downs")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), buses()->session);
    // Qt finds the accessibility bus through the session bus, as on a desktop; given the
    // address outright it connects but never registers the application.
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program_.setProcessEnvironment(env);
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    program_.start(QCoreApplication::applicationFilePath(), {mode, data_.path()});
    ASSERT_TRUE(program_.waitForStarted(5000));
    for (;;) {
      while (!program_.canReadLine())
        ASSERT_TRUE(program_.waitForReadyRead(60000)) << "the program ended or hung before its windows were up";
      const QStringList f = QString::fromUtf8(program_.readLine()).chopped(1).split(QLatin1Char('\t'));
      if (f[0] == QLatin1String("ready")) break;
      if (f[0] == QLatin1String("window")) windows_.push_back(f.value(1).toStdString());
      if (f[0] == QLatin1String("folder")) folder_ = f.value(1);
      if (f[0] == QLatin1String("box")) boxes_.push_back({f.value(1), f.value(2), f.value(3), f.value(4)});
    }
  }

  std::vector<atspireader::ComboBox> read() {
    std::vector<atspireader::ComboBox> found;
    std::string why;
    EXPECT_TRUE(atspireader::readComboBoxes(static_cast<long>(program_.processId()), windows_, 30000, &found, &why))
        << why;
    return found;
  }

  QTemporaryDir data_;
  QProcess program_;
  std::vector<std::string> windows_;
  std::vector<Box> boxes_;
  QString folder_;
};

std::string describe(const atspireader::ComboBox& c) {
  std::string labels;
  for (const std::string& l : c.labelledBy) labels += (labels.empty() ? "" : "|") + l;
  std::string children;
  for (const std::string& r : c.childRoles) children += (children.empty() ? "" : ",") + r;
  return c.window + " / name \"" + c.name + "\" description \"" + c.description + "\" labelled by \"" + labels +
         "\" children [" + children + "]" + (c.hasText ? " text \"" + c.text + "\"" : "");
}

const atspireader::ComboBox* withDescription(const std::vector<atspireader::ComboBox>& found, const std::string& window,
                                             const std::string& description) {
  for (const auto& c : found)
    if (c.window == window && c.description == description) return &c;
  return nullptr;
}

TEST_F(ScreenReaderTest, EveryDropDownBoxIsHeardWithTheRowItShowsAndItsLabel) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const std::vector<atspireader::ComboBox> found = read();
  std::string all;
  for (const auto& c : found) all += describe(c) + "\n";
  SCOPED_TRACE("what the reader got:\n" + all);

  // Every box the windows hold, as the widgets have them.
  ASSERT_GE(boxes_.size(), 8u);
  size_t programBoxes = 0;
  for (const auto& c : found) programBoxes += c.window != kFileDialogTitle;
  EXPECT_EQ(programBoxes, boxes_.size()) << "a box is missing from the tree, or one too many";
  for (const Box& b : boxes_) {
    SCOPED_TRACE((b.window + " / " + b.name).toStdString());
    const atspireader::ComboBox* c = withDescription(found, b.window.toStdString(), b.name.toStdString());
    ASSERT_NE(c, nullptr) << "no box described by its name";
    EXPECT_FALSE(b.row.isEmpty()) << "the box shows a row";
    EXPECT_EQ(c->name, b.row.toStdString());
    std::vector<std::string> labels;
    for (const QString& l : b.labels.split(QLatin1Char('|'), Qt::SkipEmptyParts)) labels.push_back(l.toStdString());
    EXPECT_EQ(c->labelledBy, labels);
    EXPECT_EQ(c->childRoles, std::vector<std::string>{"list"});
  }

  // What a reader hears, box by box: the row, then the label.
  const std::string main = boxes_.front().window.toStdString();
  const struct {
    std::string window, description, row, label;  // an empty label: no label beside the box
  } heard[] = {
      {main, "Categories", "Electronics", "Categories"},
      {main, "Categories (second)", "Tools", "Categories"},
      {main, "Location", "Attic", "Location"},
      {main, "View", " -- ALL ASSETS --", ""},
      {main, "Search (and/or)", "OR", "Search: "},
      {main, "Insurance Policies", "A-1 Home", "Insurance Policies"},
      {main, "Insurance Policies (second)", "A-1 Home", "Insurance Policies"},
  };
  for (const auto& h : heard) {
    SCOPED_TRACE(h.description);
    const atspireader::ComboBox* c = withDescription(found, h.window, h.description);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->name.empty());
    EXPECT_EQ(c->name, h.row);
    EXPECT_NE(c->name, h.description) << "the row is heard, not the label twice";
    EXPECT_EQ(c->labelledBy, h.label.empty() ? std::vector<std::string>{} : std::vector<std::string>{h.label});
  }
  bool company = false;
  for (const auto& c : found) company |= c.description == "Company" && c.name == "Acme Mutual";
  EXPECT_TRUE(company) << "the policy editor's company box";

  // Qt's own file dialog keeps Qt's boxes: the folder and the file type are their names.
  const std::string folder = folder_.toStdString();
  bool lookIn = false, fileType = false;
  for (const auto& c : found) {
    if (c.window != kFileDialogTitle) continue;
    lookIn |= c.name == folder;
    fileType |= c.name == kPictureFilter;
  }
  EXPECT_TRUE(lookIn) << "the Look in box names " << folder;
  EXPECT_TRUE(fileType) << "the file type box names " << kPictureFilter;
}

// The rows of the import preview already stored are greyed, which no reader hears: each of their
// cells says it is stored and takes no edit, while the row read since is heard as it reads.
TEST_F(ScreenReaderTest, StoredRowsOfTheImportPreviewAreHeardAsStoredAndClosedToEdits) {
  ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("--show-import-preview")));
  ASSERT_EQ(windows_.size(), 1u);
  std::vector<atspireader::TableCell> cells;
  std::string why;
  ASSERT_TRUE(atspireader::readTableCells(static_cast<long>(program_.processId()), windows_.front(), "Import Preview",
                                          3, 30000, &cells, &why))
      << why;
  std::string all;
  for (const auto& c : cells)
    all += std::to_string(c.row) + "," + std::to_string(c.column) + " \"" + c.name + "\"\n";
  SCOPED_TRACE("what the reader got:\n" + all);
  const struct {
    int row, column;
    std::string heard;
  } want[] = {
      {0, 0, "Lamp, already stored, cannot be edited"},
      {0, 1, "brass, already stored, cannot be edited"},
      {0, 2, "already stored, cannot be edited"},  // an empty cell of a stored row
      {1, 0, "Vase, already stored, cannot be edited"},
      {1, 1, "blue, already stored, cannot be edited"},
      {2, 0, "Rug"},
      {2, 1, "wool"},
      {2, 2, ""},
  };
  ASSERT_EQ(cells.size(), 9u);
  for (const auto& w : want) {
    SCOPED_TRACE(std::to_string(w.row) + "," + std::to_string(w.column));
    const auto cell = std::find_if(cells.begin(), cells.end(),
                                   [&](const atspireader::TableCell& c) { return c.row == w.row && c.column == w.column; });
    ASSERT_NE(cell, cells.end());
    EXPECT_EQ(cell->name, w.heard);
  }
}

}  // namespace
