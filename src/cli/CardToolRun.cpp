#include "cli/CardToolRun.h"

#include "cli/ProgressBar.h"
#include "player/QueueNotifier.h"
#include "player/ZRCtrl.h"

namespace zr::cli {

bool RunCardTool(const char* label, int32_t event, const std::string& drive,
                 std::vector<uint8_t> headerTemplate, int endMessage, UiMessage& end) {
    QueueNotifier notifier;
    ZRCtrl controller;
    controller.SetNotifyWindow(&notifier, nullptr);
    if (!controller.StartCardTool(event, drive, std::move(headerTemplate))) return false;
    ProgressBar bar(label);
    for (;;) {
        UiMessage m;
        if (!notifier.Take(m, 1000)) continue;
        if (m.Id == msg::kToolProgress) bar.Update(static_cast<int>(m.Value));
        if (m.Id == endMessage) {
            end = m;
            return true;
        }
    }
}

}  // namespace zr::cli
