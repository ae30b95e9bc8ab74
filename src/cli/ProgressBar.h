#pragma once
// A progress bar on standard error for the long card operations. On a
// terminal it redraws one line; otherwise it prints a line per 10 percent so
// that logs stay short.
#include <atomic>

namespace zr::cli {

class ProgressBar {
  public:
    explicit ProgressBar(const char* label);
    ~ProgressBar();

    // A ProgressCallback: user is the ProgressBar.
    static void Callback(void* user, int percent);
    void Update(int percent);
    // Ends the bar's line (also done by the destructor).
    void Finish();

  private:
    const char* m_label;
    bool m_terminal;
    std::atomic<int> m_shown{-1};
    bool m_finished = false;
};

}  // namespace zr::cli
