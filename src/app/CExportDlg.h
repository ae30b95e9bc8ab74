#pragma once
// The MP4 export of a stretch of a clip: the range (seconds from the clip's
// start), the camera, what is burned into the pictures, a timelapse, the
// GPX and SRT files beside it and the output file; then a progress bar and
// Stop while the job runs. The export itself is the core's job.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "jobs/ExportRequest.h"
#include "jobs/GroupJob.h"
#include "player/ClipBuilder.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace zr::app {

class CExportDlg : public QDialog {
    Q_OBJECT
  public:
    // How the dialog reaches the job (the facade by default; tests give
    // their own).
    struct Runner {
        std::function<bool(const ExportRequest&)> start;
        std::function<void()> stop;
        std::function<void(uint32_t& done, uint32_t& total)> progress;
        std::function<JobOutcome()> outcome;  // None while it runs
        std::function<std::string()> error;
    };
    static Runner FacadeRunner();
    void SetRunner(Runner runner) { m_runner = std::move(runner); }

    // clip: 0-based; from/to: the range offered first (seconds).
    CExportDlg(const ClipList& clips, int clip, double from, double to, Runner runner,
               QWidget* parent = nullptr);

    // The request the choices make (pieces of the clip for the range).
    ExportRequest Request() const;
    bool Running() const { return m_running; }
    QString Status() const;

    // For tests and the keyboard: the dialog's parts.
    QDoubleSpinBox* FromBox() const { return m_from; }
    QDoubleSpinBox* ToBox() const { return m_to; }
    QComboBox* ChannelBox() const { return m_channel; }
    QSpinBox* SpeedupBox() const { return m_speedup; }
    QCheckBox* OverlayBox(uint32_t flag) const;
    QCheckBox* GpxBox() const { return m_gpx; }
    QCheckBox* SrtBox() const { return m_srt; }
    QLineEdit* PathEdit() const { return m_path; }
    QPushButton* ExportButton() const { return m_export; }
    QPushButton* StopButton() const { return m_stop; }
    QProgressBar* Progress() const { return m_progress; }

  signals:
    void finished(int outcome);

  protected:
    void reject() override;

  private:
    void StartExport();
    void Poll();
    void ChoosePath();
    void SetRunning(bool running);

    ClipList m_clips;  // a copy: the window may load another source meanwhile
    int m_clip;
    Runner m_runner;
    QDoubleSpinBox* m_from = nullptr;
    QDoubleSpinBox* m_to = nullptr;
    QComboBox* m_channel = nullptr;
    QCheckBox* m_overlay[5] = {};
    QSpinBox* m_speedup = nullptr;
    QCheckBox* m_gpx = nullptr;
    QCheckBox* m_srt = nullptr;
    QLineEdit* m_path = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer m_poll;
    bool m_running = false;
};

}  // namespace zr::app
