#pragma once
// Remove format as a job: the card of the request's drive becomes one plain
// FAT32 volume again. Ends with 9024 carrying the result.
#include <cstdint>

#include "jobs/CardToolJob.h"

namespace zr {

class RemoveFormatJob : public CardToolJob {
  public:
    int32_t EventCode() const override { return CARD_EVENT_REMOVE_FORMAT; }
    const char* EventName() const override { return "CARD_EVENT_REMOVE_FORMAT"; }
    bool Run(CSourceBoxCtx& runner) override;
};

}  // namespace zr
