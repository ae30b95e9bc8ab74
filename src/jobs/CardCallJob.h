#pragma once
// A card operation handed over as a function: a firmware upload, a password
// change or check, a card open with its catalogue. It runs on the job runner
// like format, so only one card operation runs at a time and the user
// interface never waits for the card. The function ends the job itself
// (CSourceBoxCtx::FinishToolJob with its own end message).
#include <cstdint>
#include <functional>

#include "jobs/CardToolJob.h"

namespace zr {

class CardCallJob : public CardToolJob {
  public:
    using Body = std::function<void(CSourceBoxCtx&)>;

    int32_t EventCode() const override { return CARD_EVENT_CALL; }
    const char* EventName() const override { return "CARD_EVENT_CALL"; }
    // Set while no job runs; used once.
    void SetBody(Body body) { m_body = std::move(body); }
    bool Run(CSourceBoxCtx& runner) override;

  private:
    Body m_body;
};

}  // namespace zr
