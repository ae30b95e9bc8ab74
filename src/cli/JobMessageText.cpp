/*
 * Turns a job's notice into one printable line. The text comes from the table entry for its string
 * number, or is "message N" when no entry matches. A "warning: " or "error: " prefix is added for
 * those two icons only.
 */
#include "cli/JobMessageText.h"

namespace zr::cli {
namespace {

struct KnownText {
    int32_t id;
    const char* text;
};

// The texts jobs show.
constexpr KnownText kTexts[] = {
    {328, "Please make sure your SD Card is UNLocked !!"},
    {336, "Repair complete!!"},
    {353, "Make sure the disk capacity is adequate !!"},
};

}  // namespace

std::string JobMessageText(const msg::JobNotice& notice) {
    // The fallback stays unless an entry matches. The loop never stops early, so if ids were
    // duplicated the last match would win.
    std::string text = "message " + std::to_string(notice.TextId);
    for (const KnownText& k : kTexts)
        if (k.id == notice.TextId) text = k.text;
    switch (notice.Icon) {
        case msg::NoticeIcon::Warning:
            return "warning: " + text;
        case msg::NoticeIcon::Error:
            return "error: " + text;
        default:
            return text;
    }
}

}  // namespace zr::cli
