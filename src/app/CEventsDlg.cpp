/*
 * Fills a list with one text row per clip event and turns the activation of a row into jumpTo with
 * that row's index. The Previous and Next buttons only forward their clicks as signals, so the
 * stepping is done by whoever receives them. Each row is built from the local time, the text for
 * the event kind, a peak g value for braking and impacts, and the clip number counted from 1.
 */
#include "app/CEventsDlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/LoadText.h"
#include "engine/RecordingTime.h"

namespace zr::app {

CEventsDlg::CEventsDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("eventsDialog"));
    setWindowTitle(LoadText(780));
    m_list = new QListWidget(this);
    m_list->setMinimumWidth(360);
    m_previous = new QPushButton(LoadText(785), this);
    m_next = new QPushButton(LoadText(786), this);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        // With no events, the only row is the disabled placeholder, so row 0 is outside m_events
        // and nothing is emitted.
        if (row >= 0 && row < static_cast<int>(m_events.size())) emit jumpTo(row);
    });
    connect(m_previous, &QPushButton::clicked, this, &CEventsDlg::previousRequested);
    connect(m_next, &QPushButton::clicked, this, &CEventsDlg::nextRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_list, 1);
    top->addLayout(buttons);
}

QString CEventsDlg::KindText(EventKind kind) {
    switch (kind) {
        case EventKind::HarshBraking:
            return LoadText(781);
        case EventKind::Impact:
            return LoadText(782);
        case EventKind::LockedClip:
            return LoadText(783);
        case EventKind::DriveOff:
            return LoadText(784);
    }
    // A kind outside the four cases gets an empty text.
    return {};
}

QString CEventsDlg::RowText(const ClipEvent& e) {
    QString text =
        QString::fromStdString(FormatLocalTime(e.time)) + QStringLiteral("  ") + KindText(e.kind);
    if (e.kind == EventKind::HarshBraking || e.kind == EventKind::Impact)
        text += QStringLiteral(" %1 g").arg(e.peakG, 0, 'f', 2);
    QString clip = LoadText(808);
    // e.clip counts from 0 and is shown counting from 1: clip 1 replaces "%d" with 2.
    clip.replace(QStringLiteral("%d"), QString::number(e.clip + 1));
    return text + QStringLiteral("  (") + clip + QStringLiteral(")");
}

void CEventsDlg::SetEvents(std::vector<ClipEvent> events) {
    m_events = std::move(events);
    m_list->clear();
    for (const ClipEvent& e : m_events) m_list->addItem(RowText(e));
    if (m_events.empty()) {
        m_list->addItem(LoadText(810));
        // With no flags, the placeholder row cannot be selected or activated.
        m_list->item(0)->setFlags(Qt::NoItemFlags);
    }
    m_previous->setEnabled(!m_events.empty());
    // Both step buttons are off while there are no events to step between.
    m_next->setEnabled(!m_events.empty());
}

void CEventsDlg::SelectEvent(int index) {
    // An index out of range, including -1, leaves the current row as it is.
    if (index >= 0 && index < static_cast<int>(m_events.size())) m_list->setCurrentRow(index);
}

}  // namespace zr::app
