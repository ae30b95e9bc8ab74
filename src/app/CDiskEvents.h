#pragma once
// Cards coming and going, on the UI thread: the platform's disk watcher
// wakes this object, which refreshes the disk table and tells the windows
// that the drive list changed and which cards went away.
#include <QObject>
#include <atomic>

#include "platform/DiskWatcher.h"

namespace zr::app {

class CDiskEvents : public QObject {
    Q_OBJECT

  public:
    static CDiskEvents& Instance();

    // Follows the kernel's device events until Stop (or the end).
    void Start();
    void Stop();
    // Reads the drives again and announces what changed.
    void Refresh();

  signals:
    void DrivesChanged();
    // The card with this drive letter is no longer there.
    void DriveRemoved(char letter);

  private:
    CDiskEvents() = default;
    ~CDiskEvents() override;

    DiskWatcher m_watcher;
    std::atomic<bool> m_refreshQueued{false};  // one refresh for a burst of events
};

}  // namespace zr::app
