#pragma once
// Format as a job: the card of the request's drive gets the recorder's
// layout. Ends with 9024 carrying the result and the failure code.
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
    void SetHeaderTemplate(std::vector<uint8_t> bytes) { m_template = std::move(bytes); }
    // The file copied onto the card's PC volume ("" none); default: the
    // running program.
    void SetProgramPath(std::string path) { m_programPath = std::move(path); }
    bool Run(CSourceBoxCtx& runner) override;

  private:
    std::vector<uint8_t> m_template;
    std::optional<std::string> m_programPath;
};

}  // namespace zr
