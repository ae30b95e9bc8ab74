#pragma once
// What the parts of the file list (its column headers and its cells) have in
// common for assistive tools: each belongs to the list, stands for no object
// of its own, has no children and takes no text.
#include <QAccessible>
#include <QPointer>

class QTreeWidget;

namespace zr::app {

class CFileListPartAccessible : public QAccessibleInterface {
  public:
    explicit CFileListPartAccessible(QTreeWidget* list);

    QTreeWidget* View() const { return m_list; }

    QObject* object() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  protected:
    QPointer<QTreeWidget> m_list;
};

}  // namespace zr::app
