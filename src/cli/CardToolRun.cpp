/*
 * Runs one card tool job on a ZRCtrl and waits on a QueueNotifier until the message with id
 * endMessage arrives. kToolProgress values move the progress bar along the way. Only for a format
 * does FormatInterrupt catch SIGINT and SIGTERM in a flag; the loop turns that flag into
 * RequestFormatStop and keeps waiting for the end message.
 */
#include "cli/CardToolRun.h"

#include <atomic>
#include <csignal>

#include "cli/ProgressBar.h"
#include "player/QueueNotifier.h"
#include "player/ZRCtrl.h"

namespace zr::cli {
namespace {

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
    g_interrupted.store(true);
}

// Ctrl+C or SIGTERM asks a format to stop; the other tools run to their end
// as before (the signal ends the process).
class FormatInterrupt {
  public:
    explicit FormatInterrupt(bool active) : m_active(active) {
        if (!m_active) return;
        // The flag is cleared so that an interrupt from an earlier format cannot stop this one.
        g_interrupted.store(false);
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
    }
    ~FormatInterrupt() {
        if (!m_active) return;
        // The default handlers come back when the object leaves scope, so after the tool returns a
        // signal ends the process again.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    FormatInterrupt(const FormatInterrupt&) = delete;
    FormatInterrupt& operator=(const FormatInterrupt&) = delete;

  private:
    bool m_active;
};

}  // namespace

bool RunCardTool(const char* label, int32_t event, const std::string& drive,
                 std::vector<uint8_t> headerTemplate, int endMessage, UiMessage& end) {
    const bool format = event == CARD_EVENT_FORMAT;
    FormatInterrupt interrupt(format);
    QueueNotifier notifier;
    ZRCtrl controller;
    controller.SetNotifyWindow(&notifier, nullptr);
    if (!controller.StartCardTool(event, drive, std::move(headerTemplate))) return false;
    ProgressBar bar(label);
    for (;;) {
        UiMessage m;
        if (format && g_interrupted.load()) controller.RequestFormatStop();
        // When Take returns false, the loop simply polls again. There is no timeout, so the loop
        // ends only when the end message arrives.
        if (!notifier.Take(m, 50)) continue;
        if (m.Id == msg::kToolProgress) bar.Update(static_cast<int>(m.Value));
        if (m.Id == endMessage) {
            end = m;
            return true;
        }
    }
}

}  // namespace zr::cli
