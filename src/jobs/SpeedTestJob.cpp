/*
 * Runs the disk system's speed test on the request's drive with progress relayed. It finishes the
 * tool job with the test's status code and, when the test returned 0, the measured speeds and
 * times.
 */
#include "jobs/SpeedTestJob.h"

#include "jobs/CSourceBoxCtx.h"
#include "storage/CDiskSystem.h"

namespace zr {

bool SpeedTestJob::Run(CSourceBoxCtx& runner) {
    CDiskSystem disk;
    ProgressRelay relay(runner);
    SpeedTestResult measured;
    auto result = std::make_shared<msg::SpeedTestResult>();
    result->Result = disk.SpeedTest(Drive(runner), ProgressRelay::Callback, &relay, &measured);
    result->Refusal = disk.LastRefusal();
    result->BusyMountPoint = disk.BusyMountPoint();
    // On a nonzero code the measured figures are not copied, and the code alone tells what
    // happened.
    if (result->Result == 0) {
        result->ReadKBps = measured.readSpeed;
        result->WriteKBps = measured.writeSpeed;
        result->ReadMs = measured.readMs;
        result->WriteMs = measured.writeMs;
        result->Direct = measured.direct;
    }
    // The value is read before the payload moves into the message.
    const intptr_t value = result->Result;
    runner.FinishToolJob(msg::kSpeedTestDone, value, std::move(result));
    return true;
}

}  // namespace zr
