#pragma once
// A picture button: its picture is a horizontal strip of four equal images,
// normal, mouse over, pressed (also while checked), disabled; the button is
// the size of one image. Its accessible name follows its tool tip, so screen
// readers and AT-SPI tests find it by the text the user sees.
#include <QAbstractButton>
#include <QPixmap>

namespace zr::app {

class CSkinButton : public QAbstractButton {
    Q_OBJECT
  public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    explicit CSkinButton(int id = 0, QWidget* parent = nullptr);

    int Id() const { return m_id; }
    // Shows bitmap `bitmap` (replacement file or artwork); false when
    // neither loads (the button then draws a plain frame).
    bool SetPicture(int bitmap);
    // Shows the strip in `path` (tests, other skins).
    bool SetPictureFile(const QString& path);
    int Picture() const { return m_bitmap; }
    // Tool tip and accessible name at once.
    void SetTip(const QString& text);
    // The state image drawn now.
    State CurrentState() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void Reload();

    int m_id;
    int m_bitmap = 0;
    QString m_file;  // set by SetPictureFile
    QPixmap m_strip;
    qreal m_dpr = 0;
};

}  // namespace zr::app
