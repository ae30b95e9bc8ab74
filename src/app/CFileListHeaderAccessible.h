#pragma once
// One column header of the file list for assistive tools. The list's view
// numbers its accessible children with the header row first when it tells a
// screen reader which cell took the focus or the highlight, so the table
// lists these headers before its cells.
#include <QAccessible>
#include <QPointer>

class QTreeWidget;

namespace zr::app {

class CFileListHeaderAccessible : public QAccessibleInterface {
  public:
    CFileListHeaderAccessible(QTreeWidget* list, int column);

    int Column() const { return m_column; }
    QTreeWidget* View() const { return m_list; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override;
    QRect rect() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  private:
    QPointer<QTreeWidget> m_list;
    int m_column;
};

}  // namespace zr::app
