#pragma once
// The G-sensor graph: the recording's X, Y and Z accelerations as three
// curves in a strip, the current sample's values in g above them, a cursor
// that follows playback and marks where the car braked hard or was hit.
// Everything is drawn into a back buffer when the data or the position
// change; painting only copies that buffer to the screen.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <unordered_set>
#include <vector>

#include "container/GSensorGraph.h"
#include "container/GSensorRecord.h"

namespace zr {
class Notifier;
}

namespace zr::app {

class CGSensor : public QWidget {
    Q_OBJECT
  public:
    // `owner` receives msg::kGSensorClose when the view is closed.
    explicit CGSensor(Notifier* owner, QWidget* parent = nullptr);

    // The background colour; an invalid colour takes the palette's button
    // face. Repaints everything.
    void SetBackgroundColour(const QColor& colour);
    // The byte count of the samples to come (0: the recording has none).
    void SetCount(uint32_t byteCount);
    // The samples; also finds the harsh events among them.
    void LoadSamples(const std::vector<GSensorValue>& samples);
    // The received samples become the shown ones, spread over the width.
    void Rebuild();
    // The cursor's x and the frame being shown.
    void Position(int cursorX, int frame);
    // The main window's view mode (0 large, 1 medium, 2 small).
    void SetViewMode(int mode);
    int ViewMode() const { return m_viewMode; }
    // Harsh-event threshold in g above the resting level.
    void SetHarshThreshold(double thresholdG);

    const GSensorGraph& Graph() const { return m_graph; }
    const QImage& BackBuffer() const { return m_buffer; }
    // Frame numbers of the samples marked as harsh events.
    const std::vector<int>& HarshFrames() const { return m_harshFrames; }
    QColor BackgroundColour() const { return m_background; }

  signals:
    // A click on the curves: the frame of the sample drawn there.
    void seekRequested(int frame);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void Redraw(bool fullClear);
    bool EnsureBuffer();
    void DrawLabels(QPainter& p, const GraphSample& sample);
    void DrawBackground(QPainter& p);
    void DrawCurves(QPainter& p, int baseline);
    void DrawMarks(QPainter& p, const std::vector<CurveStep>& steps);
    void FindHarshEvents();

    Notifier* m_owner;
    GSensorGraph m_graph;
    std::vector<GSensorValue> m_samples;  // as delivered, for the event search
    std::vector<int> m_harshFrames;
    std::unordered_set<int> m_markedFrames;
    double m_harshThreshold;
    int m_viewMode = 2;
    QColor m_background;
    QPixmap m_tile;
    QFont m_font;
    QImage m_buffer;
};

}  // namespace zr::app
