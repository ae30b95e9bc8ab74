#pragma once
// Format as a job: the card of the request's drive gets the recorder's
// layout. Ends with 9024 carrying the result and the failure code.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/CardToolJob.h"

namespace zr {

class FormatCardJob : public CardToolJob {
  public:
    int32_t EventCode() const override { return CARD_EVENT_FORMAT; }
    const char* EventName() const override { return "CARD_EVENT_FORMAT"; }
    // The header template of the PC volume; set while no job runs.
    // Also clears an earlier stop request.
    void SetHeaderTemplate(std::vector<uint8_t> bytes) {
        m_template = std::move(bytes);
        m_stop.store(false);
    }
    // Any thread: a format that has not written yet stops and leaves the card
    // as it was; one that has goes on to its end.
    void RequestStop() { m_stop.store(true); }
    // The file copied onto the card's PC volume ("" none); default: the
    // running program.
    void SetProgramPath(std::string path) { m_programPath = std::move(path); }
    bool Run(CSourceBoxCtx& runner) override;

  private:
    std::vector<uint8_t> m_template;
    std::optional<std::string> m_programPath;
    std::atomic<bool> m_stop{false};
};

}  // namespace zr
