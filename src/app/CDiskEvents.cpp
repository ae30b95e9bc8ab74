#include "app/CDiskEvents.h"

#include "platform/DiskTable.h"

namespace zr::app {

CDiskEvents& CDiskEvents::Instance() {
    static CDiskEvents* events = new CDiskEvents;  // lives as long as the program
    return *events;
}

CDiskEvents::~CDiskEvents() {
    Stop();
}

void CDiskEvents::Start() {
    m_watcher.Start([this](const DiskWatcher::Event&) {
        // A disk and its partitions come in one burst: one refresh for all.
        if (m_refreshQueued.exchange(true)) return;
        QMetaObject::invokeMethod(
            this, [this] { Refresh(); }, Qt::QueuedConnection);
    });
}

void CDiskEvents::Stop() {
    m_watcher.Stop();
}

void CDiskEvents::Refresh() {
    m_refreshQueued = false;
    const std::vector<char> gone = DiskTable::Instance().Refresh();
    emit DrivesChanged();
    for (const char letter : gone) emit DriveRemoved(letter);
}

}  // namespace zr::app
