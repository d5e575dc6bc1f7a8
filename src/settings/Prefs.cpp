#include "settings/Prefs.h"

#include <QDir>
#include <QEvent>
#include <QPixmap>

#include "app/Module1.h"
#include "app/Navigation.h"
#include "app/PrefsFile.h"
#include "app/Resources.h"
#include "mainwindow/AssetDef.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "settings/PrefsRules.h"

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// The window's labels: screen readers read their current text.
constexpr platform::LabelLook kLabel{.spoken = platform::LabelSpoken::Unset};

}  // namespace

class Prefs::OwnDialogs {
 public:
  explicit OwnDialogs(Prefs* w) : w_(w) { ++w_->handlerDepth_; }
  ~OwnDialogs() { --w_->handlerDepth_; }
  OwnDialogs(const OwnDialogs&) = delete;
  OwnDialogs& operator=(const OwnDialogs&) = delete;

 private:
  Prefs* w_;
};

Prefs::Prefs() {
  platform::WindowDesign design;
  design.title = QStringLiteral("Preferences");
  design.width = 598;
  design.height = 328;
  design.frame = platform::FrameKind::MovableModal;
  design.resizable = false;
  design.closeBox = false;
  design.minimizeButton = false;
  design.maximizeButton = false;
  // Every caller shows the window itself.
  design.visible = false;
  design.destroyOnClose = false;
  applyDesign(design);
  CreateControls();
  // Centred on the main screen; later showings keep wherever the user moved it.
  platform::centreOnScreen(this);
}

void Prefs::CreateControls() {
  QWidget* c = content();
  rectangle1_ = platform::create<platform::RectangleControl>(c, QStringLiteral("Rectangle1"), QRect(0, -1, 598, 44));
  rectangle1_->setFillColor(Qt::white);
  rectangle1_->setBorderWidth(0);

  logoCanvas1_ = platform::create<platform::Canvas>(rectangle1_, QStringLiteral("logoCanvas1"), QRect(8, 0, 132, 41));
  logoCanvas1_->setBackdrop(QPixmap::fromImage(Module1::stowbook_logo_small()));
  logoCanvas1_->setFocusPolicy(Qt::NoFocus);

  windowTitle1_ = platform::create<platform::Label>(rectangle1_, QStringLiteral("windowTitle1"), QRect(214, 4, 280, 27));
  windowTitle1_->setText(QStringLiteral("Preferences"));
  windowTitle1_->setTextSize(20);
  windowTitle1_->setTextAlign(1);
  windowTitle1_->setTextColor(Qt::black);
  windowTitle1_->setTransparent(true);
  connect(windowTitle1_, &platform::Label::mouseDown, this, [this](QPoint p, Qt::MouseButton, Qt::KeyboardModifiers) {
    platform::guarded([&] { windowTitle1_MouseDown(p.x(), p.y()); });
  });

  label1_ = platform::makeTextLabel(c, QStringLiteral("Label1"), QRect(17, 123, 151, 20),
                                    QStringLiteral("Current Data Location:"), kLabel);
  changeButton_ =
      platform::makeCreamButton(c, QStringLiteral("changeButton"), QRect(497, 121, 81, 27), QStringLiteral("Change"));
  saveButton_ = platform::makeCreamButton(c, QStringLiteral("saveButton"), QRect(467, 286, 105, 27),
                                          QStringLiteral("Save Changes"));

  // The folder is chosen with "Change" only, so the preferences file and the data folder
  // always name the same place.
  dataLocFld_ = platform::create<platform::TextField>(c, QStringLiteral("dataLocFld"), QRect(176, 122, 313, 25));
  dataLocFld_->setReadOnly(true);

  pinCheckbox_ = platform::create<platform::CheckBox>(c, QStringLiteral("pinCheckbox"), QRect(283, 155, 289, 20));
  pinCheckbox_->setCaption(QStringLiteral("Require to access this data"));
  pinCheckbox_->setValue(false);

  cancelButton_ = platform::makeCreamButton(c, QStringLiteral("cancelButton"), QRect(315, 286, 129, 27),
                                            QStringLiteral("Cancel Changes"));
  cancelButton_->setVisible(false);

  label3_ = platform::makeTextLabel(c, QStringLiteral("Label3"), QRect(17, 155, 124, 20),
                                    QStringLiteral("Current Data PIN:"), kLabel);

  pinFld_ = platform::create<platform::TextField>(c, QStringLiteral("pinFld"), QRect(176, 154, 75, 23));
  pinFld_->setMask(QStringLiteral("####"));
  pinFld_->setTextSize(12);

  label4_ = platform::makeTextLabel(c, QStringLiteral("Label4"), QRect(17, 186, 144, 20),
                                    QStringLiteral("Image Storage:"), kLabel);

  imagesCheckbox1_ =
      platform::create<platform::CheckBox>(c, QStringLiteral("imagesCheckbox1"), QRect(176, 185, 183, 20));
  imagesCheckbox1_->setCaption(QStringLiteral("Store Externally As Files"));
  imagesCheckbox1_->setValue(true);

  prefsLocLabel_ = platform::makeTextLabel(c, QStringLiteral("prefsLocLabel"), QRect(17, 218, 155, 20),
                                           QStringLiteral("Preferences Location:"), kLabel);
  lblPrefPath_ = platform::makeTextLabel(c, QStringLiteral("lblPrefPath"), QRect(176, 218, 402, 20), QString(), kLabel);

  quitButton_ =
      platform::makeCreamButton(c, QStringLiteral("quitButton"), QRect(19, 286, 70, 27), QStringLiteral("Quit"));
  quitButton_->setVisible(false);

  prefLabel_ =
      platform::makeTextLabel(c, QStringLiteral("prefLabel"), QRect(8, 51, 580, 55), QStringLiteral(" "), kLabel);
  prefLabel_->setMultiline(true);

  storageNote_ = platform::makeTextLabel(c, QStringLiteral("storageNote"), QRect(17, 242, 561, 38), QString(), kLabel);
  storageNote_->setMultiline(true);
  storageNote_->setVisible(false);

  // Whether the user touched the PIN this visit; refill() resets it after filling.
  connect(pinCheckbox_, &platform::CheckBox::Action, this, [this] { pinTouched_ = true; });
  connect(pinFld_, &platform::TextField::TextChanged, this, [this] { pinTouched_ = true; });
  connect(imagesCheckbox1_, &platform::CheckBox::Action, this, [this] { showStorageNote(); });

  setTabOrder(dataLocFld_, pinCheckbox_);
  setTabOrder(pinCheckbox_, pinFld_);
  setTabOrder(pinFld_, imagesCheckbox1_);

  const auto bindButton = [this](platform::BevelButton* b, bool (Prefs::*handler)(int, int)) {
    platform::onPress(b, this, [this, handler] { (this->*handler)(0, 0); });
  };
  bindButton(changeButton_, &Prefs::changeButton_MouseDown);
  bindButton(saveButton_, &Prefs::saveButton_MouseDown);
  bindButton(cancelButton_, &Prefs::cancelButton_MouseDown);
  bindButton(quitButton_, &Prefs::quitButton_MouseDown);
}

// ---- Window events ------------------------------------------------------------------------

void Prefs::Event_Open() {
  Module1::gDbFileExists = app::dataFolderHasDatabase();
  Module1::gPrefsFileFound = app::findPrefsFile();
  lblPrefPath_->setText(Module1::gPrefsFileFound ? Module1::gPrefsFilePath : settings::kPrefsNotFound);
}

bool Prefs::event(QEvent* e) {
  // Focus leaving for one of the window's own dialogs (folder dialog, question, message)
  // comes back when it closes; that return is no reason to refill the window.
  if (e->type() == QEvent::WindowDeactivate && handlerDepth_ > 0 && isVisible()) skipNextActivation_ = true;
  return Window::event(e);
}

void Prefs::showEvent(QShowEvent* e) {
  // A window shown afresh always shows the current state.
  skipNextActivation_ = false;
  Window::showEvent(e);
}

void Prefs::Event_Activate() {
  if (handlerDepth_ > 0) return;
  if (skipNextActivation_) {
    skipNextActivation_ = false;
    return;
  }
  refill();
}

void Prefs::refill() {
  // Whether the main window is on screen; one that does not exist yet is not.
  const auto mainWindowVisible = [] {
    AssetDef* main = platform::existingInstance<AssetDef>();
    return main != nullptr && main->isVisible();
  };
  const settings::PrefsView v = settings::activatePrefs(mainWindowVisible);
  dataLocFld_->setText(v.dataLocation);
  // The search line follows the message after a carriage return; the label breaks lines
  // only at a line feed.
  prefLabel_->setText(QString(v.message).replace(QChar(13), QLatin1Char('\n')));
  cancelButton_->setVisible(v.cancelVisible);
  quitButton_->setVisible(v.quitVisible);
  origDataPath = dataLocFld_->text();
  newDataPath = origDataPath;
  makeDataFolder = v.makeFolder;
  imagesCheckbox1_->setValue(v.storeExternally);
  pinCheckbox_->setValue(v.pinRequired);
  pinFld_->setText(v.pin);
  pinTouched_ = false;
  lblPrefPath_->setText(v.prefsLocation);
  state_ = v.state;
  shownDatabase_ = v.shownDatabase;
  showStorageNote();
}

void Prefs::showStorageNote() {
  const QString note = settings::unshownPhotosNote(shownDatabase_, imagesCheckbox1_->value());
  storageNote_->setText(note);
  storageNote_->setVisible(!note.isEmpty());
}

void Prefs::requestQuit() {
  if (Module1::gQuitRequested) return;
  Module1::gQuitRequested = true;
  platform::dialogs().quit();
}

bool Prefs::Event_Close() {
  // A quit under way closes every window; it is not asked for a second time.
  if (Module1::gQuitRequested) return false;
  // Without a complete set-up there is nothing to go back to, so the program ends; with
  // one the request is ignored. Either way the window itself stays as it is.
  if (!Module1::gDataPathFound || !Module1::gPrefsFileFound) requestQuit();
  return true;
}

// ---- Handlers ---------------------------------------------------------------------------

bool Prefs::windowTitle1_MouseDown(int, int) {
  OwnDialogs scope(this);
  for (const QString& line : settings::prefsSearchReport(app::prefsCandidateFolders()))
    platform::dialogs().notice(line);
  return false;
}

bool Prefs::changeButton_MouseDown(int, int) {
  OwnDialogs scope(this);
  const settings::FolderChoice choice = settings::chooseDataFolder(Module1::gDataFolder);
  if (!choice.accepted) return false;
  dataLocFld_->setText(choice.folder);
  newDataPath = choice.folder;
  makeDataFolder = choice.newFolder;
  if (choice.createDb) bCreateDB = true;
  // A database already there keeps its own PIN unless the user set another here, and the
  // storage that shows more of its photos is proposed, either way.
  if (choice.database.state == settings::FolderDatabase::State::Usable) {
    if (!pinTouched_) {
      pinCheckbox_->setValue(choice.database.pinRequired);
      pinFld_->setText(QString());
      pinTouched_ = false;
    }
    if (const std::optional<bool> files = settings::storageShowingMore(choice.database))
      imagesCheckbox1_->setValue(*files);
  }
  const QString message = settings::messageAfterChange(state_, prefLabel_->text(), choice.database);
  if (message != prefLabel_->text()) prefLabel_->setText(message);
  shownDatabase_ = choice.database;
  showStorageNote();
  return false;
}

bool Prefs::saveButton_MouseDown(int, int) {
  OwnDialogs scope(this);
  settings::PrefsSaveRequest request;
  request.origDataPath = origDataPath;
  request.newDataPath = newDataPath;
  request.pinText = pinFld_->text();
  request.pinRequired = pinCheckbox_->value();
  request.storeExternally = imagesCheckbox1_->value();
  request.pinTouched = pinTouched_;
  request.makeFolder = makeDataFolder;
  request.unshownPhotos = settings::unshownPhotosNote(shownDatabase_, request.storeExternally);

  settings::PrefsSaveHooks hooks = saveHooks_;
  if (!hooks.settleEdits) {
    hooks.settleEdits = [] {
      AssetDef* main = platform::existingInstance<AssetDef>();
      return main == nullptr || main->checkForChanges();
    };
  }
  lastSave_ = settings::savePreferences(request, hooks);
  if (!lastSave_.message.isEmpty()) platform::dialogs().notice(lastSave_.message);
  // With a data set in use the mode stays as it is in force, and the check box says so
  // again; at a set-up there is none, and the choice stays for the user to change.
  if (lastSave_.outcome == settings::PrefsSaveOutcome::StorageKept && Module1::gDataPathFound) {
    imagesCheckbox1_->setValue(!Module1::gImagesInDatabase);
    showStorageNote();
  }
  if (!lastSave_.hidesWindow()) return false;

  Hide();
  if (lastSave_.outcome != settings::PrefsSaveOutcome::Saved) return false;

  // The first save makes the main window, which then opens on the new data folder; a lock
  // on its database is asked about before it shows, as at the start.
  const bool shown = app::showMainWindow([](AssetDef* main) { main->handleDataLocChange(); });
  if (!shown) return false;  // quitting
  origDataPath = native(Module1::gDataFolder);
  newDataPath = origDataPath;
  makeDataFolder = false;
  return false;
}

bool Prefs::cancelButton_MouseDown(int, int) {
  if (Module1::gDataFolder.isEmpty()) {
    requestQuit();
    return false;
  }
  dataLocFld_->setText(native(Module1::gDataFolder));
  Hide();
  return false;
}

bool Prefs::quitButton_MouseDown(int, int) {
  requestQuit();
  return false;
}

Prefs* PrefsInstance() { return platform::instance<Prefs>(); }
