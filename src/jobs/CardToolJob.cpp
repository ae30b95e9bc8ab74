/*
 * Takes the drive from the first job entry and relays card operation percentages as
 * msg::kToolProgress.
 */
#include "jobs/CardToolJob.h"

#include "jobs/CSourceBoxCtx.h"

namespace zr {

std::string CardToolJob::Drive(CSourceBoxCtx& runner) {
    return runner.Jobs().empty() ? std::string() : runner.Jobs().front().PathUtf8();
}

void CardToolJob::ProgressRelay::Callback(void* user, int percent) {
    auto* relay = static_cast<ProgressRelay*>(user);
    // m_last starts at -1, so the first 0 is posted, and a repeated value is not.
    if (!relay || percent == relay->m_last) return;
    relay->m_last = percent;
    relay->m_runner.Post(msg::kToolProgress, percent);
}

}  // namespace zr
