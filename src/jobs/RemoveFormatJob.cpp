/*
 * Runs the card's remove-format operation on the request's drive with progress relayed, then
 * finishes the tool job with a result gathering the disk system's outcome and failure details.
 */
#include "jobs/RemoveFormatJob.h"

#include "jobs/CSourceBoxCtx.h"
#include "storage/CDiskSystem.h"

namespace zr {

bool RemoveFormatJob::Run(CSourceBoxCtx& runner) {
    CDiskSystem disk;
    ProgressRelay relay(runner);
    auto result = std::make_shared<msg::ToolResult>();
    result->Succeeded = disk.RemoveFormat(Drive(runner), ProgressRelay::Callback, &relay);
    // Code follows Succeeded alone: 0 on success, -1 otherwise.
    result->Code = result->Succeeded ? 0 : -1;
    result->Refusal = disk.LastRefusal();
    result->BusyMountPoint = disk.BusyMountPoint();
    result->HalfWritten = disk.LeftHalfWritten();
    result->SystemError = disk.FailureError();
    result->Reason = disk.FailureReason();
    // The value is read before the payload moves into the message.
    const intptr_t value = result->Succeeded ? 1 : 0;
    runner.FinishToolJob(msg::kToolDone, value, std::move(result));
    return true;
}

}  // namespace zr
