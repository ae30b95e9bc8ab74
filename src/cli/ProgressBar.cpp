/*
 * Draws a 40-column bar of '#' and '.' on standard error. On a terminal each update redraws the
 * same line after a carriage return; elsewhere a new line is printed only when the tens digit of
 * the percent changes. m_shown holds the last percent drawn, or -1 before any, and Finish ends the
 * line once.
 */
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace zr::cli {

ProgressBar::ProgressBar(const char* label) : m_label(label), m_terminal(::isatty(2) != 0) {}

ProgressBar::~ProgressBar() {
    Finish();
}

void ProgressBar::Callback(void* user, int percent) {
    static_cast<ProgressBar*>(user)->Update(percent);
}

void ProgressBar::Update(int percent) {
    percent = std::clamp(percent, 0, 100);
    const int shown = m_shown.load();
    if (percent == shown) return;
    // Off a terminal, 37 after 31 prints nothing because both are in the thirties, while 40 after
    // 37 prints; the first update always prints because shown is -1.
    if (!m_terminal && shown >= 0 && percent / 10 == shown / 10) return;
    m_shown.store(percent);
    constexpr int kWidth = 40;
    // Integer division rounds down: 50 percent fills 20 of 40 columns, and 99 fills 39.
    const int filled = percent * kWidth / 100;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, m_terminal ? "\r%s [%s] %3d%%" : "%s [%s] %3d%%\n", m_label, bar, percent);
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (m_finished) return;
    m_finished = true;
    // Only a carriage-return redraw leaves the cursor mid-line; a bar never drawn has no line to
    // end.
    if (m_terminal && m_shown.load() >= 0) std::fputc('\n', stderr);
}

}  // namespace zr::cli
