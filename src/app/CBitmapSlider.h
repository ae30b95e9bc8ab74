#pragma once
// A slider drawn from a channel picture and a thumb picture. Dragging sends
// moving(position) for every step of the drag and released(position) when
// the mouse button comes up; the keyboard sends one moving and one released
// per key. The window seeks while moving and resumes on release.
#include <QAbstractSlider>
#include <QPixmap>

namespace zr::app {

class CBitmapSlider : public QAbstractSlider {
    Q_OBJECT
  public:
    explicit CBitmapSlider(int id = 0, QWidget* parent = nullptr);

    int Id() const { return m_id; }
    // Channel and thumb bitmaps (e.g. 341/344 for the seek slider of the
    // small view, 190/192 for the volume).
    void SetPictures(int channelBitmap, int thumbBitmap);
    // Optional: the channel left of the thumb (191) and the thumb while
    // hovered or dragged (194).
    void SetActivePictures(int channelLitBitmap, int thumbActiveBitmap);
    int ChannelPicture() const { return m_channelBitmap; }
    int ThumbPicture() const { return m_thumbBitmap; }
    bool Dragging() const { return m_dragging; }
    // Pixel position of the thumb's left edge in the widget.
    int ThumbPosition() const;
    // Slider value for a widget x coordinate (thumb centre there).
    int ValueAt(int x) const;

    QSize sizeHint() const override;

    // The marked stretch [from, to] in slider values, drawn as a band with
    // a tick at each end that lies on this slider; from > to: none.
    void SetMarkedRange(int from, int to, bool fromTick, bool toTick);
    int MarkedFrom() const { return m_markFrom; }
    int MarkedTo() const { return m_markTo; }
    // The x of the thumb's centre at a value.
    int XOfValue(int value) const;

  signals:
    void moving(int position);
    void released(int position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A new value repaints the slider only when it moves the thumb: playback
    // moves the value every frame, the thumb a pixel every few frames.
    void sliderChange(SliderChange change) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int ThumbWidth() const;
    void Reload();

    int m_id;
    int m_channelBitmap = 0;
    int m_thumbBitmap = 0;
    int m_channelLitBitmap = 0;
    int m_thumbActiveBitmap = 0;
    QPixmap m_channel;
    QPixmap m_thumb;
    QPixmap m_channelLit;
    QPixmap m_thumbActive;
    qreal m_dpr = 0;
    bool m_dragging = false;
    int m_paintedThumb = -1;  // where the thumb was last painted
    int m_markFrom = 0;
    int m_markTo = -1;
    bool m_markFromTick = false;
    bool m_markToTick = false;
};

}  // namespace zr::app
