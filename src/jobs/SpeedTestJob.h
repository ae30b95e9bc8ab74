#pragma once
// The card speed test as a job: progress in percent, then 9026 carrying the
// result with the read and write speeds.
#include <cstdint>

#include "jobs/CardToolJob.h"

namespace zr {

class SpeedTestJob : public CardToolJob {
  public:
    int32_t EventCode() const override { return CARD_EVENT_SPEED_TEST; }
    const char* EventName() const override { return "CARD_EVENT_SPEED_TEST"; }
    bool Run(CSourceBoxCtx& runner) override;
};

}  // namespace zr
