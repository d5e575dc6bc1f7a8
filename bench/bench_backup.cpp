// Backup and restore of a data folder with 10,000 assets and 1 GiB of JPEG photos, side by
// side with their limits on the same folder in the same run: the backup against
// `zip -r -n .jpg:.jpeg:.png` (which, like the backup, stores the photos instead of deflating
// them again), against reading the same files once (`cat`) and against copying the same
// files into one file beside the archive and syncing it to disk, the restore against `unzip`
// of the same archive. A quarter-size folder (hard links to the same photos) shows whether
// memory grows with the archive. The data are made in a temporary folder and removed at the
// end. Each ratio is printed after the runs with the name of its limit.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QImage>
#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/Module1.h"
#include "app/Schema.h"
#include "datatools/BackupArchive.h"
#include "datatools/RestoreArchive.h"
#include "platform/Database.h"

#include "BenchSupport.h"

namespace {

using bench::PeakMemory;

constexpr int kAssets = 10000;
constexpr qint64 kPhotoBytes = qint64(1) << 30;

using bench::benchDir;

QString under(const QString& name) { return QDir(benchDir().path()).filePath(name); }

// Photo-like pictures: colour fields with grain, so the JPEG bodies do not deflate.
QByteArray jpegFor(int variant) {
  const QImage image = bench::generatedPhoto(variant + 1, 20, 1600, 1200);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 90)) std::abort();
  return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
}

struct DataSet {
  QString folder;
  QString prefsFile;
  int photos = 0;
  qint64 bytes = 0;
};

// The full data folder: the database with 10,000 assets, their photos as files, a document
// folder for every tenth asset, the caption file; the preferences file beside it.
const DataSet& fullData() {
  static const DataSet set = [] {
    DataSet s;
    s.folder = under(QStringLiteral("data"));
    QDir().mkpath(s.folder + QStringLiteral("/photos"));
    QDir().mkpath(s.folder + QStringLiteral("/docs"));
    const QString db = s.folder + QStringLiteral("/stowbook.sqlite");
    if (createDatabaseFile(db, schemaStatements()) != QLatin1String("OK")) std::abort();
    platform::Database conn(db);
    if (!conn.open() || !conn.beginTransaction()) std::abort();
    for (int id = 1; id <= kAssets; ++id) {
      if (!conn.execute(QStringLiteral("INSERT INTO tblAssets (iAssetID, cAsset, cValue) VALUES (?1, ?2, ?3)"),
                        {id, QStringLiteral("Asset number %1").arg(id), QStringLiteral("%1.00").arg(id % 997)}) ||
          !conn.execute(QStringLiteral("INSERT INTO tblAssetDetails (iAssetID, cDescription, cNotes, cSerial) "
                                       "VALUES (?1, ?2, ?3, ?4)"),
                        {id, QStringLiteral("A description of asset %1, bought in a shop downtown.").arg(id),
                         QStringLiteral("Notes %1").arg(id).repeated(8), QStringLiteral("SN-%1").arg(id * 7919)}))
        std::abort();
    }
    if (!conn.commit()) std::abort();
    conn.close();

    std::vector<QByteArray> jpegs;
    for (int v = 0; v < 8; ++v) jpegs.push_back(jpegFor(v));
    for (int n = 0; s.bytes < kPhotoBytes; ++n) {
      const QByteArray& body = jpegs[static_cast<size_t>(n) % jpegs.size()];
      writeFile(QStringLiteral("%1/photos/%2-%3.jpg").arg(s.folder).arg(n / 3 + 1).arg(n % 3 + 1), body);
      s.bytes += body.size();
      ++s.photos;
    }
    for (int id = 10; id <= kAssets; id += 10) {
      QDir().mkpath(QStringLiteral("%1/docs/%2").arg(s.folder).arg(id));
      writeFile(QStringLiteral("%1/docs/%2/receipt.txt").arg(s.folder).arg(id),
                QByteArray("Receipt for asset ") + QByteArray::number(id) + QByteArray(2000, '.'));
    }
    writeFile(s.folder + QStringLiteral("/customization.pref"), "Asset Name\nDescription\n");
    s.prefsFile = under(QStringLiteral("stowbook.pref"));
    writeFile(s.prefsFile, s.folder.toUtf8() + "\n0\n");
    return s;
  }();
  return set;
}

// A quarter of the photos, hard-linked, beside the same database.
const DataSet& quarterData() {
  static const DataSet set = [] {
    const DataSet& full = fullData();
    DataSet s;
    s.folder = under(QStringLiteral("quarter"));
    s.prefsFile = full.prefsFile;
    QDir().mkpath(s.folder + QStringLiteral("/photos"));
    if (!QFile::copy(full.folder + QStringLiteral("/stowbook.sqlite"), s.folder + QStringLiteral("/stowbook.sqlite")))
      std::abort();
    const QStringList photos = QDir(full.folder + QStringLiteral("/photos")).entryList(QDir::Files, QDir::Name);
    for (int i = 0; i < photos.size() / 4; ++i) {
      const QString from = full.folder + QStringLiteral("/photos/") + photos.at(i);
      if (::link(QFile::encodeName(from).constData(),
                 QFile::encodeName(s.folder + QStringLiteral("/photos/") + photos.at(i)).constData()) != 0)
        std::abort();
      s.bytes += QFileInfo(from).size();
      ++s.photos;
    }
    return s;
  }();
  return set;
}

const DataSet& dataFor(int size) { return size == 4 ? fullData() : quarterData(); }

double childPeakMb() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024.0;
}

void run(const QString& program, const QStringList& args, const QString& folder) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    std::abort();
  }
}

// Reads every file once, so no side pays for the first read from disk.
void warm(const QString& folder) { run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat -- $(find . -type f) > /dev/null")}, folder); }

std::map<std::string, double>& seconds() {
  static std::map<std::string, double> s;
  return s;
}

// Runs work once an iteration, timed as the benchmark's manual time with the memory it adds
// at its peak; prepare runs before each, untimed. The mean time is kept under key. A failed
// run ends the benchmark with its message (false).
template <class Prepare, class Work>
bool timeOurs(benchmark::State& state, const std::string& key, Prepare prepare, Work work) {
  double total = 0, peakMb = 0;
  for (auto _ : state) {
    prepare();
    PeakMemory peak;
    peak.start();
    QElapsedTimer clock;
    clock.start();
    const auto result = work();
    const double s = clock.nsecsElapsed() / 1e9;
    if (!result.ok) {
      state.SkipWithError(result.message.toUtf8().constData());
      return false;
    }
    peakMb = std::max(peakMb, peak.addedMb());
    state.SetIterationTime(s);
    total += s;
  }
  seconds()[key] = total / static_cast<double>(state.iterations());
  state.counters["peak_added_MB"] = peakMb;
  return true;
}

QString ourArchive(int size) { return under(QStringLiteral("ours-%1.zip").arg(size)); }

void BM_Backup_Stowbook(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const DataSet& data = dataFor(size);
  warm(data.folder);
  datatools::BackupRequest r;
  r.dataFolder = data.folder;
  r.prefsFile = data.prefsFile;
  r.archivePath = ourArchive(size);
  r.dateText = QStringLiteral("bench");
  if (!timeOurs(
          state, "backup_ours_" + std::to_string(size), [&] { QFile::remove(r.archivePath); },
          [&] { return datatools::makeBackup(r); }))
    return;
  state.counters["photos"] = data.photos;
  state.counters["archive_MB"] = QFileInfo(ourArchive(size)).size() / 1048576.0;
}

// The files a backup reads, relative to the data folder, and the preferences file.
QStringList backupSources(const DataSet& data) {
  QStringList sources;
  for (const QString& s : {QStringLiteral("stowbook.sqlite"), data.prefsFile, QStringLiteral("customization.pref"),
                           QStringLiteral("docs"), QStringLiteral("photos")})
    if (QFileInfo::exists(QDir(data.folder).filePath(s))) sources << s;
  return sources;
}

// Times a command line run in the data folder, once an iteration, under key.
void timeCommand(benchmark::State& state, const std::string& key, const QString& program, const QStringList& args,
                 const QString& out) {
  const int size = static_cast<int>(state.range(0));
  const DataSet& data = dataFor(size);
  warm(data.folder);
  double total = 0;
  for (auto _ : state) {
    if (!out.isEmpty()) QFile::remove(out);
    QElapsedTimer clock;
    clock.start();
    run(program, args, data.folder);
    const double s = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
  }
  seconds()[key + std::to_string(size)] = total / static_cast<double>(state.iterations());
  if (!out.isEmpty()) state.counters["archive_MB"] = QFileInfo(out).size() / 1048576.0;
  state.counters["child_peak_MB"] = childPeakMb();
  if (!out.isEmpty()) QFile::remove(out);
}

// `zip -r` told to store the photo kinds, as the backup does: deflating JPEGs again costs
// time and saves nothing, so plain `zip -r` would be no fair limit.
void BM_Backup_ZipStoringPhotos(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const QString out = under(QStringLiteral("zipcli-%1.zip").arg(size));
  QStringList args = {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral(".jpg:.jpeg:.png"),
                      out};
  args << backupSources(dataFor(size));
  timeCommand(state, "backup_zipstore_", QStringLiteral("zip"), args, out);
}

// Reading every file the backup reads, once, and nothing else: no archive can be made faster.
void BM_Backup_ReadFiles(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const QStringList sources = backupSources(dataFor(size));
  QString files;
  for (const QString& s : sources) files += QStringLiteral(" '") + s + QStringLiteral("'");
  timeCommand(state, "backup_cat_", QStringLiteral("sh"),
              {QStringLiteral("-c"), QStringLiteral("find %1 -type f -print0 | xargs -0 cat > /dev/null").arg(files)},
              QString());
}

void BM_Restore_Stowbook(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const QString archive = ourArchive(size);
  if (!QFile::exists(archive)) {
    state.SkipWithError("run the backup first");
    return;
  }
  const QString target = under(QStringLiteral("restored-ours"));
  datatools::RestoreRequest r;
  r.archivePath = archive;
  r.targetFolder = target;
  r.currentDataFolder = dataFor(size).folder;
  if (!timeOurs(
          state, "restore_ours_" + std::to_string(size), [&] { QDir(target).removeRecursively(); },
          [&] { return datatools::restoreArchive(r); }))
    return;
  QDir(target).removeRecursively();
}

void BM_Restore_UnzipCli(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const QString archive = ourArchive(size);
  if (!QFile::exists(archive)) {
    state.SkipWithError("run the backup first");
    return;
  }
  const QString target = under(QStringLiteral("restored-unzip"));
  double total = 0;
  for (auto _ : state) {
    QDir(target).removeRecursively();
    QElapsedTimer clock;
    clock.start();
    run(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), target}, benchDir().path());
    const double s = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
  }
  QDir(target).removeRecursively();
  seconds()["restore_unzip_" + std::to_string(size)] = total / static_cast<double>(state.iterations());
  state.counters["child_peak_MB"] = childPeakMb();
}

// Every file the backup reads, as full paths.
QStringList backupFiles(const DataSet& data) {
  QStringList files;
  for (const QString& source : backupSources(data)) {
    const QString path = QDir(data.folder).filePath(source);
    if (QFileInfo(path).isFile()) files << path;
    for (QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << it.next();
  }
  return files;
}

// Arg 1: a quarter of the photos; arg 4: all of them. The restores read the archive the
// backup of the same size wrote, so they run after it.
// The same reading done in this process with one buffer: on machines where starting a
// program or mapping a buffer per file costs much, `cat` is no tight limit.
void BM_Backup_ReadFilesInProcess(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const DataSet& data = dataFor(size);
  warm(data.folder);
  const QStringList files = backupFiles(data);
  std::vector<char> buffer(1 << 20);
  double total = 0;
  qint64 bytes = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    bytes = 0;
    for (const QString& f : files) {
      const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) std::abort();
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += n;
      ::close(fd);
    }
    const double s = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
  }
  seconds()["backup_read_" + std::to_string(size)] = total / static_cast<double>(state.iterations());
  state.counters["read_MB"] = bytes / 1048576.0;
}

// The backup's own floor: every file it reads copied into one new file beside its archive
// and synced to disk, with nothing packed, checked or renamed. Reading alone leaves out the
// writing and the wait for the disk, which are most of a backup's time.
void BM_Backup_CopyIntoOneFileAndSync(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const DataSet& data = dataFor(size);
  warm(data.folder);
  const QStringList files = backupFiles(data);
  const QByteArray out = QFile::encodeName(under(QStringLiteral("copy-%1.bin").arg(size)));
  std::vector<char> buffer(1 << 20);
  double total = 0;
  qint64 bytes = 0;
  for (auto _ : state) {
    ::unlink(out.constData());
    QElapsedTimer clock;
    clock.start();
    bytes = 0;
    const int to = ::open(out.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (to < 0) std::abort();
    for (const QString& f : files) {
      const int from = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
      if (from < 0) std::abort();
      for (ssize_t n; (n = ::read(from, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t done = 0; done < n;) {
          const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
          if (w <= 0) std::abort();
          done += w;
        }
        bytes += n;
      }
      ::close(from);
    }
    if (::fsync(to) != 0) std::abort();
    ::close(to);
    const double s = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
  }
  ::unlink(out.constData());
  seconds()["backup_copysync_" + std::to_string(size)] = total / static_cast<double>(state.iterations());
  state.counters["copied_MB"] = bytes / 1048576.0;
}

BENCHMARK(BM_Backup_ReadFilesInProcess)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup_CopyIntoOneFileAndSync)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup_ReadFiles)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup_ZipStoringPhotos)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup_Stowbook)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore_UnzipCli)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore_Stowbook)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Module1::initModule();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& s = seconds();
  auto ratio = [&](int size, const char* what, const std::string& ours, const std::string& limit, const char* limitName) {
    const std::string n = std::to_string(size);
    if (!s.count(ours + n) || !s.count(limit + n)) return;
    std::printf("size %d/4: %s %.0f ms, limit %s %.0f ms, ratio %.2f\n", size, what, s[ours + n] * 1000, limitName,
                s[limit + n] * 1000, s[ours + n] / s[limit + n]);
  };
  for (const int size : {1, 4}) {
    ratio(size, "backup", "backup_ours_", "backup_zipstore_", "`zip -r -n .jpg:.jpeg:.png`");
    ratio(size, "backup", "backup_ours_", "backup_cat_", "reading the same files (`cat`)");
    ratio(size, "backup", "backup_ours_", "backup_read_", "reading the same files in-process (read(2), 1 MiB buffer)");
    ratio(size, "backup", "backup_ours_", "backup_copysync_",
          "copying the same files into one file and syncing it (read(2)/write(2), 1 MiB buffer, fsync)");
    ratio(size, "restore", "restore_ours_", "restore_unzip_", "`unzip` of the same archive");
  }
  benchDir().remove();
  return 0;
}
