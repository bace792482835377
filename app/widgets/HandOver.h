// The worker's blocking hand-over to the window thread: the worker leaves a piece of work, the
// window thread runs it at its next turn of the event loop, and the worker waits until it has
// run. The work and its completion pass through a standard mutex and condition variable, so thread
// checkers see the worker's values reach the window and the window's answers reach the worker;
// only a bare "run what is pending" call travels through the event queue.
#pragma once

#include <QObject>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>

class HandOverQueue final : public QObject {
  Q_OBJECT
 public:
  explicit HandOverQueue(QObject* parent) : QObject(parent) {}

  // Runs `work` on this object's thread and returns when it has run; at once when called there.
  void Run(std::function<void()> work);

 private:
  Q_INVOKABLE void RunPending();

  std::mutex mutex_;
  std::condition_variable ran_;
  std::function<void()> pending_;
  bool done_ = true;
};
