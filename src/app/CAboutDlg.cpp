/*
 * Builds the about box as one mouse-selectable label. The label holds a version line, the licence
 * list, the settings and log file paths and, when keys are given, a key table, all joined with
 * newlines. Text() returns that same string, so callers can read exactly what the box shows.
 */
#include "app/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CAppSettings.h"
#include "app/LoadText.h"
#include "app/TextIds.h"
#include "platform/Trace.h"

namespace zr::app {
namespace {

// What the program is built from and ships with, and their licences.
constexpr const char* kLicences[] = {
    "FFmpeg (libavcodec, libavformat, libavutil, libswscale) - LGPL 2.1 or later",
    "SDL2 - zlib licence",
    "Qt 6 - LGPL 3",
    "Leaflet - BSD 2-clause",
    "FreeType - FreeType licence (BSD style)",
    "fontconfig - MIT",
    "libexif - LGPL 2.1 or later",
    "Liberation fonts - SIL Open Font Licence 1.1",
};

}  // namespace

// The log path comes from the trace module, so the box names the file that tracing actually writes
// to.
QString CAboutDlg::LogFilePath() {
    return QString::fromLocal8Bit(Trace::DefaultLogPath());
}

CAboutDlg::CAboutDlg(QWidget* parent, const std::vector<KeyLine>& keys) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("%1").arg(LoadText(411)));
    auto* layout = new QVBoxLayout(this);
    QStringList lines;
    lines << QStringLiteral("ZURIZO Player %1").arg(QStringLiteral(ZURIZO_VERSION)) << QString()
          << LoadText(603);
    // Each licence is indented by two spaces under its heading text.
    for (const char* l : kLicences) lines << QStringLiteral("  ") + QString::fromUtf8(l);
    lines << QString() << LoadText(604) + QStringLiteral(" ") + CAppSettings::DefaultFilePath()
          << LoadText(605) + QStringLiteral(" ") + LogFilePath();
    // An empty key list leaves out both the blank line and the heading.
    if (!keys.empty()) {
        lines << QString() << LoadText(text::kKeys);
        // Keys are padded to 14 characters and a tab comes before the description, so short keys
        // line up in one column.
        for (const auto& [key, what] : keys)
            lines << QStringLiteral("  %1\t%2").arg(key.leftJustified(14), what);
    }
    m_text = new QLabel(lines.join(QLatin1Char('\n')), this);
    // Mouse selection lets the user copy a path out of the box.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(LoadText(128));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CAboutDlg::Text() const {
    return m_text->text();
}

}  // namespace zr::app
