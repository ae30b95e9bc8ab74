#pragma once
// The display area of one camera channel: paints the latest picture the
// renderer published into its frame buffer. The renderer works in device
// pixels (logical size x device pixel ratio), so the picture is drawn 1:1 on
// the screen and stays sharp at 200 %. Painting never waits for the
// renderer: a busy buffer repaints the previous picture.
//
// On X11 the display is a native window of its own and its pictures go to
// the server through shared memory (CX11ShmPresenter), past the toolkit's
// backing store; elsewhere (Wayland, offscreen, a server without MIT-SHM)
// the toolkit paints them. ZURIZO_VIDEO_SHM=0 in the environment keeps the
// toolkit's way on X11 too.
#include <QImage>
#include <QWidget>

#include <memory>

#include "present/DisplayFrameBuffer.h"

namespace zr::app {

class CX11SharedPixels;
class CX11ShmPresenter;

class CVideoDisplay : public QWidget {
    Q_OBJECT
  public:
    explicit CVideoDisplay(int channel, QWidget* parent = nullptr);
    ~CVideoDisplay() override;

    DisplayFrameBuffer* FrameBuffer() { return &m_buffer; }
    int Channel() const { return m_channel; }
    // Pictures painted so far (tests and statistics).
    uint64_t PaintedSerial() const { return m_paintedSerial; }
    // The last painted picture, in device pixels.
    const QImage& LastPicture() const { return m_picture; }
    // Tells the renderer the display's and the screen's sizes again (after a
    // move to another screen or a change of the pixel ratio).
    void UpdateSizes();

  signals:
    void doubleClicked(CVideoDisplay* display);
    void contextMenuAt(CVideoDisplay* display, const QPoint& globalPos);
    // The first decoded picture this display paints.
    void firstPicture();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    QPaintEngine* paintEngine() const override;

  private:
    void TakeLatest();
    // Shows the picture through shared memory; false when the toolkit must.
    bool PresentShared();

    int m_channel;
    bool m_wantShared = false;  // X11 with MIT-SHM: try the shared-memory way
    // Before the buffer and the frame: they give their pixels back to it.
    std::unique_ptr<CX11SharedPixels> m_sharedPixels;
    DisplayFrameBuffer m_buffer;
    DisplayFrame m_frame;  // the last frame taken from the buffer
    QImage m_picture;      // m_frame's pixels, not a copy
    uint64_t m_paintedSerial = 0;
    std::unique_ptr<CX11ShmPresenter> m_shared;
};

}  // namespace zr::app
