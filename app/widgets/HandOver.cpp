#include "widgets/HandOver.h"

void HandOverQueue::Run(std::function<void()> work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  std::unique_lock lock(mutex_);
  pending_ = std::move(work);
  done_ = false;
  QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
  ran_.wait(lock, [this] { return done_; });
}

void HandOverQueue::RunPending() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    work = std::move(pending_);
    pending_ = nullptr;
  }
  // Run unlocked: the work may open a modal dialog, whose event loop runs this again only after
  // the worker has been answered, since the worker waits here.
  if (work) work();
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  ran_.notify_all();
}
