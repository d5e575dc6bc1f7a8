#include "platform/Window.h"

#include <QApplication>

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <set>
#include <unordered_map>

#include "platform/Accessibility.h"
#include "platform/Dialogs.h"

namespace platform {

namespace {

std::unordered_map<std::type_index, QPointer<Window>>& registry() {
  static std::unordered_map<std::type_index, QPointer<Window>> map;
  return map;
}

std::set<std::type_index>& underConstruction() {
  static std::set<std::type_index> set;
  return set;
}

// Removes w from the registry; true when it was a registered instance.
bool forget(Window* w) {
  bool found = false;
  auto& map = registry();
  for (auto it = map.begin(); it != map.end();) {
    if (it->second.data() == w) found = true;
    if (it->second.isNull() || it->second.data() == w) it = map.erase(it);
    else ++it;
  }
  return found;
}

}  // namespace

namespace detail {

Window* findInstance(std::type_index type) {
  auto& map = registry();
  auto it = map.find(type);
  if (it == map.end()) return nullptr;
  if (it->second.isNull()) {
    map.erase(it);
    return nullptr;
  }
  return it->second.data();
}

void registerInstance(std::type_index type, Window* w) { registry()[type] = w; }

Window* takeInstance(std::type_index type) {
  Window* w = findInstance(type);
  registry().erase(type);
  return w;
}

bool beginConstruction(std::type_index type) { return underConstruction().insert(type).second; }

void endConstruction(std::type_index type) { underConstruction().erase(type); }

}  // namespace detail

void reportError(const QString& what) {
  try {
    dialogs().notice(QStringLiteral("Sorry, an error occurred: ") + what);
  } catch (...) {
    // Nothing more can be done from inside an event handler.
  }
}

Window::Window(QWidget* parent) : QMainWindow(parent) {
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("content"));
  setCentralWidget(content_);
  content_->installEventFilter(this);
  applyDesign(design_);
}

Window::~Window() { forget(this); }

int Window::chromeHeight() const {
  QWidget* bar = menuWidget();
  if (bar == nullptr || bar->isHidden()) return 0;
  return bar->sizeHint().height();
}

void Window::applyDesign(const WindowDesign& design) {
  design_ = design;
  setWindowTitle(design.title);

  Qt::WindowFlags flags;
  Qt::WindowModality modality = Qt::NonModal;
  switch (design.frame) {
    case FrameKind::Document: flags = Qt::Window; break;
    case FrameKind::MovableModal: flags = Qt::Dialog; modality = Qt::ApplicationModal; break;
    case FrameKind::Floating: flags = Qt::Tool; break;
    case FrameKind::Sheet: flags = Qt::Sheet; modality = Qt::ApplicationModal; break;
    case FrameKind::ModelessDialog: flags = Qt::Dialog; break;
  }
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (design.closeBox) flags |= Qt::WindowCloseButtonHint;
  if (design.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
  if (design.maximizeButton && design.resizable) flags |= Qt::WindowMaximizeButtonHint;
  if (!design.resizable) flags |= Qt::MSWindowsFixedSizeDialogHint;
  const bool wasVisible = isVisible();
  setWindowFlags(flags);
  setWindowModality(modality);

  if (design.backColor) {
    QPalette pal = content_->palette();
    pal.setColor(QPalette::Window, *design.backColor);
    content_->setPalette(pal);
    content_->setAutoFillBackground(true);
  } else {
    content_->setPalette(QPalette());
    content_->setAutoFillBackground(false);
  }

  setContentSize(design.width, design.height);
  if (wasVisible) show();  // setWindowFlags hides a shown window
}

void Window::setContentSize(int width, int height) {
  const int chrome = chromeHeight();
  if (design_.resizable) {
    content_->setMinimumSize(design_.minWidth, design_.minHeight);
    content_->setMaximumSize(design_.maxWidth, design_.maxHeight);
    setMinimumSize(design_.minWidth, design_.minHeight + chrome);
    setMaximumSize(design_.maxWidth, design_.maxHeight + chrome);
    width = std::clamp(width, design_.minWidth, std::max(design_.minWidth, design_.maxWidth));
    height = std::clamp(height, design_.minHeight, std::max(design_.minHeight, design_.maxHeight));
  } else {
    content_->setFixedSize(width, height);
    setFixedSize(width, height + chrome);
  }
  resize(width, height + chrome);
  chromeUsed_ = chrome;
  // A hidden window lays out only when shown; do it now so content size reads true at once.
  if (layout() != nullptr) layout()->activate();
}

int Window::contentWidth() const { return content_->width(); }

int Window::contentHeight() const { return content_->height(); }

namespace {
// The long-lived window a floating or modal window belongs to: the document window in
// front, else the first shown document window.
QWidget* ownerFor(const Window* w) {
  auto isOwner = [w](QWidget* candidate) {
    const auto* other = qobject_cast<const Window*>(candidate);
    return other != nullptr && other != w && other->isVisible() && other->design().frame == FrameKind::Document;
  };
  if (QWidget* front = QApplication::activeWindow(); front != nullptr && isOwner(front)) return front;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (isOwner(top)) return top;
  return nullptr;
}
}  // namespace

void Window::Show() {
  // A floating window or a movable modal stays above the window it belongs to: the window
  // manager keeps a tool window or dialog on top of its parent (transient for it), and
  // without one it may put the window behind the main window at the next click there.
  if ((design_.frame == FrameKind::Floating || design_.frame == FrameKind::MovableModal) &&
      parentWidget() == nullptr) {
    if (QWidget* owner = ownerFor(this)) {
      const QPoint placed = pos();
      const bool moved = testAttribute(Qt::WA_Moved);
      setParent(owner, windowFlags());
      if (moved) move(placed);
    }
  }
  // A menu bar set after the design values changes the chrome; keep the content size.
  // The window's own size is the truth here: a hidden content widget may not be laid out yet.
  const int chrome = chromeHeight();
  if (chrome != chromeUsed_) {
    const int contentHeight = height() - chromeUsed_;
    if (design_.resizable) {
      setMinimumSize(design_.minWidth, design_.minHeight + chrome);
      setMaximumSize(design_.maxWidth, design_.maxHeight + chrome);
    } else {
      setFixedSize(width(), contentHeight + chrome);
    }
    resize(width(), contentHeight + chrome);
    chromeUsed_ = chrome;
  }
  show();
  // The headless platform of the tests warns on raise(); it has no stacking anyway.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  activateWindow();
}

namespace {
// Ends a local event loop when the watched window hides or closes.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(QEventLoop* loop) : loop_(loop) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide || e->type() == QEvent::Close) loop_->quit();
    return false;
  }
 private:
  QEventLoop* loop_;
};
}  // namespace

void Window::ShowModal() {
  QPointer<Window> self(this);
  QEventLoop loop;
  HideWatcher watcher(&loop);
  installEventFilter(&watcher);
  QObject::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  // A modal window opens over the window it was opened from, not wherever the system puts it.
  if (QWidget* owner = QApplication::activeWindow(); owner && owner != this) {
    const QRect frame = owner->frameGeometry();
    const int top = design_.frame == FrameKind::Sheet ? owner->geometry().top() : frame.center().y() - height() / 2;
    move(frame.center().x() - width() / 2, top);
  }
  Show();
  if (isVisible()) loop.exec();
  if (self) removeEventFilter(&watcher);
}

void Window::openWindow() {
  if (opened_) return;
  opened_ = true;
  guarded([&] { Event_Open(); });
  nameControlsByLabels(content_);
  if (design_.visible) Show();
}

bool Window::event(QEvent* e) {
  const bool result = QMainWindow::event(e);
  if (e->type() == QEvent::WindowActivate) guarded([&] { Event_Activate(); });
  return result;
}

void Window::showEvent(QShowEvent* e) {
  nameControlsByLabels(content_);
  QMainWindow::showEvent(e);
}

void Window::closeEvent(QCloseEvent* e) {
  const bool keepOpen = guardedValue(false, [&] { return Event_Close(); });
  if (keepOpen) {
    e->ignore();
    return;
  }
  e->accept();
  // Only instances made by instance<W>() live on the heap under our care; a window a
  // caller owns (a test's local one) is just hidden.
  if (design_.destroyOnClose && forget(this)) deleteLater();
}

bool Window::eventFilter(QObject* watched, QEvent* e) {
  if (watched == content_) {
    if (e->type() == QEvent::Resize) {
      guarded([&] { Event_Resized(); });
    } else if (e->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(e);
      const QPoint p = me->position().toPoint();
      if (guardedValue(false, [&] { return Event_MouseDown(p.x(), p.y()); })) return true;
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

}  // namespace platform
