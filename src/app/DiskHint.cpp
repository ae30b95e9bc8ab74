/*
 * Looks up the device or image path for a drive letter to fill text 314, and chooses which text
 * explains a refused card image.
 */
#include "app/DiskHint.h"

#include "app/LoadText.h"
#include "app/TextIds.h"

namespace zr::app {

QString DiskHint(const std::string& drive) {
    QString where = QString::fromStdString(drive);
    if (!drive.empty()) {
        if (const auto entry = DiskTable::Instance().FindByLetter(drive[0])) {
            where = QString::fromStdString(entry->volumePath);
        }
    }
    // "%c:\" is replaced before the bare "%c" so "E:" yields the path, not the path followed by
    // ":\"; an empty drive leaves where empty.
    QString text = LoadText(314);
    text.replace(QStringLiteral("%c:\\"), where);
    return text.replace(QStringLiteral("%c"), where);
}

QString ImageRefusalText(DiskTable::Refusal why) {
    if (why != DiskTable::Refusal::AllInUse) return LoadText(text::kNoVideoData);
    return LoadText(text::kAllDrivesInUse)
        .replace(QStringLiteral("%d"), QString::number(DiskTable::kMaxDisks));
}

}  // namespace zr::app
