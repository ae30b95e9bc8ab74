#pragma once
// A notifier for the command line and tests: posted messages wait in a
// thread-safe queue until the owner pumps them; sent messages go to the
// handler at once on the sender's thread (one at a time).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "player/Notifier.h"

namespace zr {

class QueueNotifier : public Notifier {
  public:
    using Handler = std::function<intptr_t(const UiMessage&)>;

    QueueNotifier() = default;

    bool Post(const UiMessage& message) override;
    intptr_t Send(const UiMessage& message) override;

    // Handler for sent messages (and for Pump); without one Send returns 0.
    void SetHandler(Handler handler);

    // Takes the next posted message; false when none arrives within ms.
    bool Take(UiMessage& out, unsigned ms = 0);
    // Delivers every queued message to the handler; returns how many.
    size_t Pump();
    // Waits until a posted message with this id arrives, delivering the ones
    // before it to the handler; false after ms without it.
    bool WaitFor(int id, unsigned ms, UiMessage* out = nullptr);
    size_t Pending() const;

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<UiMessage> m_queue;
    std::mutex m_handlerMutex;
    Handler m_handler;
};

}  // namespace zr
