#include "jobs/FormatCardJob.h"

#include "jobs/CSourceBoxCtx.h"
#include "storage/CDiskSystem.h"

namespace zr {

bool FormatCardJob::Run(CSourceBoxCtx& runner) {
    CDiskSystem disk;
    if (m_programPath) disk.SetProgramPath(*m_programPath);
    disk.SetStopRequest(&m_stop);
    ProgressRelay relay(runner);
    auto result = std::make_shared<msg::ToolResult>();
    result->Code = -1;
    result->Succeeded =
        disk.Format(Drive(runner), m_template.data(), static_cast<uint32_t>(m_template.size()),
                    ProgressRelay::Callback, &relay, result->Code);
    result->Refusal = disk.LastRefusal();
    result->BusyMountPoint = disk.BusyMountPoint();
    result->Reason = disk.FailureReason();
    // The value is read before the payload moves into the message.
    const intptr_t value = result->Succeeded ? 1 : 0;
    runner.FinishToolJob(msg::kToolDone, value, std::move(result));
    return true;
}

}  // namespace zr
