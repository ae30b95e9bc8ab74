#pragma once
// The engine's route to the main window on Qt: posted messages wait in a
// queue of their own and a wake-up event per message asks the UI thread to
// deliver the oldest one, so delivery keeps posting order and the window can
// drain the queue at once while dropping stale play-next notices.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

#include "player/Notifier.h"

namespace zr::app {

class CQtNotifier : public QObject, public Notifier {
    Q_OBJECT
  public:
    using Handler = std::function<intptr_t(const UiMessage&)>;

    // Messages are delivered on the thread that owns this object.
    explicit CQtNotifier(QObject* parent = nullptr);
    // Frees the payloads of messages nobody took.
    ~CQtNotifier() override;

    void SetHandler(Handler handler);

    // Any thread.
    bool Post(const UiMessage& message) override;
    // On the UI thread the handler runs at once; from another thread the
    // sender waits until the UI thread has handled the message.
    intptr_t Send(const UiMessage& message) override;

    // UI thread: delivers every queued message in order, except those with
    // id `dropped`, which are discarded (their payloads freed). Returns the
    // number delivered.
    size_t DispatchPending(int dropped = 0);
    size_t Pending() const;

  protected:
    bool event(QEvent* e) override;

  private:
    bool TakeFront(UiMessage& out);
    intptr_t Deliver(const UiMessage& message);

    mutable std::mutex m_mutex;
    std::deque<UiMessage> m_queue;
    Handler m_handler;  // UI thread only
};

}  // namespace zr::app
