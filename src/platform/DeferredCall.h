#pragma once
// A one-shot call after a delay, tied to a context object: destroying the context (or the
// DeferredCall) cancels it, and scheduling again replaces the pending call.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace platform {

class DeferredCall {
 public:
  DeferredCall() = default;
  ~DeferredCall();
  DeferredCall(const DeferredCall&) = delete;
  DeferredCall& operator=(const DeferredCall&) = delete;

  // Runs fn once after ms milliseconds, unless cancelled or replaced first. The call runs
  // only while context (when given) still exists.
  void schedule(int ms, std::function<void()> fn, QObject* context = nullptr);
  void cancel();
  bool isPending() const;

 private:
  QPointer<QTimer> timer_;
};

}  // namespace platform
