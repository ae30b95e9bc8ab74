/*
 * Keeps no state of its own: the current recording is the 1-based CurFile() of CFileRecords minus
 * one, so Current() is -1 when CurFile() is 0. Each change method asks the records to move, then
 * emits changed with the new and previous 0-based indexes.
 */
#include "app/CRecordSelection.h"

#include <QEvent>

#include "app/CFileRecords.h"

namespace zr::app {

CRecordSelection::CRecordSelection(CFileRecords& records, QObject* parent)
    : QObject(parent), m_records(records) {}

int CRecordSelection::Current() const {
    return m_records.CurFile() - 1;
}

int CRecordSelection::CurrentRow() const {
    return m_records.RowOfRecord(Current());
}

int CRecordSelection::MoveMode() const {
    return m_records.MoveMode();
}

int CRecordSelection::MoveStep() const {
    return m_records.MoveStep();
}

bool CRecordSelection::Choose(int index) {
    if (index < 0 || index >= m_records.Count()) return false;
    const int previous = Current();
    // previous is read before CheckGridFileIndx, which takes the 1-based number. changed is
    // emitted whenever that call accepts, even when the same recording is chosen again.
    if (!m_records.CheckGridFileIndx(index + 1)) return false;
    emit changed(Current(), previous);
    return true;
}

int CRecordSelection::Follow(int index) {
    // OnPlayNext returns the earlier CurFile(); a 0 there becomes -1 and sends no signal.
    const int previous = m_records.OnPlayNext(index) - 1;
    if (previous >= 0) emit changed(Current(), previous);
    return previous;
}

void CRecordSelection::Advance() {
    const int previous = Current();
    m_records.Advance();
    // Emits only when the index actually changed.
    if (Current() != previous) emit changed(Current(), previous);
}

void CRecordSelection::Announce() {
    if (Current() >= 0) emit changed(Current(), Current());
}

bool CRecordSelection::IsMouseInput(const QEvent* event) {
    if (!event) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        default:
            return false;
    }
}

}  // namespace zr::app
