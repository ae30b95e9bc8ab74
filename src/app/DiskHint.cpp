#include "app/DiskHint.h"

#include "app/LoadText.h"
#include "platform/DiskTable.h"

namespace zr::app {

QString DiskHint(const std::string& drive) {
    QString where = QString::fromStdString(drive);
    if (!drive.empty()) {
        if (const auto entry = DiskTable::Instance().FindByLetter(drive[0])) {
            where = QString::fromStdString(entry->volumePath);
        }
    }
    QString text = LoadText(314);
    text.replace(QStringLiteral("%c:\\"), where);
    return text.replace(QStringLiteral("%c"), where);
}

}  // namespace zr::app
