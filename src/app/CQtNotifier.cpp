#include "app/CQtNotifier.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace zr::app {
namespace {

// One event type for every wake-up; the message itself stays in the queue.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

CQtNotifier::CQtNotifier(QObject* parent) : QObject(parent) {}

CQtNotifier::~CQtNotifier() {
    std::lock_guard lock(m_mutex);
    for (const UiMessage& m : m_queue) FreeMessagePayload(m);
    m_queue.clear();
}

void CQtNotifier::SetHandler(Handler handler) {
    m_handler = std::move(handler);
}

bool CQtNotifier::Post(const UiMessage& message) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(message);
    }
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    return true;
}

intptr_t CQtNotifier::Send(const UiMessage& message) {
    if (QThread::currentThread() == thread()) return Deliver(message);
    intptr_t result = 0;
    QMetaObject::invokeMethod(
        this, [this, &message, &result] { result = Deliver(message); },
        Qt::BlockingQueuedConnection);
    return result;
}

bool CQtNotifier::TakeFront(UiMessage& out) {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

intptr_t CQtNotifier::Deliver(const UiMessage& message) {
    return m_handler ? m_handler(message) : 0;
}

size_t CQtNotifier::DispatchPending(int dropped) {
    size_t delivered = 0;
    UiMessage m;
    // Handlers may post again; those messages are delivered too, as the
    // window's own message loop would.
    while (TakeFront(m)) {
        if (m.Id != dropped || dropped == 0) {
            Deliver(m);
            ++delivered;
        }
        FreeMessagePayload(m);
    }
    return delivered;
}

size_t CQtNotifier::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

bool CQtNotifier::event(QEvent* e) {
    if (e->type() != kWakeEvent) return QObject::event(e);
    // A wake-up whose message was already drained finds the queue empty.
    UiMessage m;
    if (TakeFront(m)) {
        Deliver(m);
        FreeMessagePayload(m);
    }
    return true;
}

}  // namespace zr::app
