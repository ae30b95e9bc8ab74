#pragma once
// Base of the card maintenance jobs (format, remove format, speed test): they
// run on the job runner like the group jobs, so only one card operation runs
// at a time and the caller's thread never waits for the card. They report
// progress in percent (msg::kToolProgress) and end with their own message
// (9024 or 9026) instead of 8025.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/UiMessages.h"
#include "jobs/GroupJob.h"

namespace zr {

class CardToolJob : public GroupJob {
  public:
    // They open the card by its drive themselves.
    bool NeedsCard() const override { return false; }

    // The drive the request names: the path of its only job entry.
    static std::string Drive(CSourceBoxCtx& runner);

  protected:
    // Passes a card operation's percentages on, each new value once.
    class ProgressRelay {
      public:
        explicit ProgressRelay(CSourceBoxCtx& runner) : m_runner(runner) {}
        static void Callback(void* user, int percent);

      private:
        CSourceBoxCtx& m_runner;
        int m_last = -1;
    };
};

}  // namespace zr
