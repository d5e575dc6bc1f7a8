#pragma once
// Base of every window class: design values applied at construction, the window's own
// events as virtual hooks, a content area in window coordinates, one lazily created
// instance per window class, and the guard that keeps exceptions out of the event loop.
#include <QColor>
#include <QMainWindow>
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace platform {

enum class FrameKind {
  Document,        // plain top-level window
  MovableModal,    // dialog that blocks the rest of the application while shown
  Floating,        // tool window that stays above the others
  Sheet,           // modal to its parent window (the date picker)
  ModelessDialog,  // dialog frame, does not block
};

// The design values of a window. Sizes are of the content area, so a menu bar added to
// the window does not eat the design size.
struct WindowDesign {
  QString title;
  int width = 600;
  int height = 400;
  int minWidth = 64;
  int minHeight = 64;
  int maxWidth = 32000;
  int maxHeight = 32000;
  FrameKind frame = FrameKind::Document;
  bool resizable = true;
  bool closeBox = true;
  bool minimizeButton = true;
  bool maximizeButton = true;
  bool visible = false;           // shown by the instance accessor right after Event_Open
  bool destroyOnClose = true;  // a closed instance<W>() window is deleted; the next call makes a new one
  std::optional<QColor> backColor;  // none: the default window background
};

class Window : public QMainWindow {
  Q_OBJECT
 public:
  explicit Window(QWidget* parent = nullptr);
  ~Window() override;

  // Applies the design values: title, flags, modality, content size and its limits.
  void applyDesign(const WindowDesign& design);
  const WindowDesign& design() const { return design_; }

  // The area below the menu bar; children are placed in it with setGeometry.
  QWidget* content() const { return content_; }
  int contentWidth() const;
  int contentHeight() const;
  void setContentSize(int width, int height);

  QString title() const { return windowTitle(); }
  void setTitle(const QString& title) { setWindowTitle(title); }

  void Show();
  void Hide() { hide(); }
  // Shows the window and returns when it is hidden or closed (sheets, movable modals).
  void ShowModal();

  // Window events; each runs inside guarded(), so an exception becomes a message.
  virtual void Event_Open() {}
  virtual void Event_Activate() {}
  // Answer true to keep the window open.
  virtual bool Event_Close() { return false; }
  virtual void Event_Resized() {}
  // A press on the content area itself (not on a control), in content coordinates.
  virtual bool Event_MouseDown(int x, int y) { (void)x; (void)y; return false; }

  // Runs Event_Open once and shows the window when its design says visible; called by
  // instance<W>() after the window is registered.
  void openWindow();
  bool isOpened() const { return opened_; }

 protected:
  bool event(QEvent* e) override;
  // Names the window's unlabelled fields after the labels beside them, for screen readers
  // (platform::nameControlsByLabels); opening the window does the same.
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  int chromeHeight() const;
  int chromeUsed_ = 0;  // the chrome height the window's size was last set for
  WindowDesign design_;
  QWidget* content_ = nullptr;
  bool opened_ = false;
};

// Shows "Sorry, an error occurred: " and the exception's text through dialogs().
void reportError(const QString& what);

// Runs f; an exception is reported and swallowed. True when f finished normally.
template <class F>
bool guarded(F&& f) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (const std::exception& e) {
    reportError(QString::fromUtf8(e.what()));
  } catch (...) {
    reportError(QStringLiteral("unknown error"));
  }
  return false;
}

// As guarded(), for handlers with a result: fallback when f throws.
template <class R, class F>
R guardedValue(R fallback, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const std::exception& e) {
    reportError(QString::fromUtf8(e.what()));
  } catch (...) {
    reportError(QStringLiteral("unknown error"));
  }
  return fallback;
}

namespace detail {
Window* findInstance(std::type_index type);
void registerInstance(std::type_index type, Window* w);
// Forgets the window of that class; the object itself is left to the caller.
Window* takeInstance(std::type_index type);
bool beginConstruction(std::type_index type);  // false when already under construction
void endConstruction(std::type_index type);
}  // namespace detail

// The one window of class W, created on first use. The window counts as the class's
// window before its Event_Open runs, so instance<W>() from Event_Open returns it.
template <class W>
W* instance() {
  static_assert(std::is_base_of_v<Window, W>, "instance<W>() needs a platform::Window");
  const std::type_index type(typeid(W));
  if (Window* existing = detail::findInstance(type)) return static_cast<W*>(existing);
  if (!detail::beginConstruction(type))
    throw std::logic_error("window requested from its own constructor");
  W* w = nullptr;
  try {
    w = new W();
  } catch (...) {
    detail::endConstruction(type);
    throw;
  }
  detail::endConstruction(type);
  detail::registerInstance(type, w);
  w->openWindow();
  return w;
}

template <class W>
bool hasInstance() {
  return detail::findInstance(std::type_index(typeid(W))) != nullptr;
}

// The window of class W when one exists, else nullptr; never creates one.
template <class W>
W* existingInstance() {
  return static_cast<W*>(detail::findInstance(std::type_index(typeid(W))));
}

// Hides and releases the window of class W (deleted when control returns to the event
// loop, so a handler of that window may call this); the next instance<W>() makes a new one.
template <class W>
void destroyInstance() {
  if (Window* w = detail::takeInstance(std::type_index(typeid(W)))) {
    w->hide();
    w->deleteLater();
  }
}

}  // namespace platform
