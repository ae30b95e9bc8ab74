/*
 * Builds the export form from a copy of the clip list, turns its choices into an ExportRequest,
 * and reaches the job only through the Runner's callbacks, so the same dialog works with the
 * facade or a test double. StartExport checks the request and starts the job. A 200 ms timer then
 * polls progress and outcome until the outcome is no longer None. SetRunning locks the form while
 * a job runs. Each Runner callback is checked before it is called, and a missing outcome callback
 * counts as a failed job.
 */
#include "app/CExportDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/LoadText.h"
#include "engine/RecordingTime.h"
#include "player/ExportRange.h"
#include "player/ZR.h"

namespace zr::app {
namespace {

// Parallel tables: entry i of kOverlayFlags is the flag for the check box whose text is entry i of
// kOverlayTexts. The constructor, Request and OverlayBox all rely on this order.
constexpr uint32_t kOverlayFlags[5] = {kOverlayStamp, kOverlaySpeed, kOverlayGps, kOverlayGSensor,
                                       kOverlayMap};
constexpr int kOverlayTexts[5] = {793, 794, 795, 796, 797};
constexpr int kPollMs = 200;

}  // namespace

// Each callback goes to the facade's single export job.
CExportDlg::Runner CExportDlg::FacadeRunner() {
    Runner r;
    r.start = [](const ExportRequest& request) { return facade::ExportMp4(request); };
    r.stop = [] { facade::StopJob(); };
    r.progress = [](uint32_t& done, uint32_t& total) { facade::ExportProgress(done, total); };
    r.outcome = [] { return facade::LastJobOutcome(); };
    r.error = [] { return facade::ExportError(); };
    return r;
}

CExportDlg::CExportDlg(const ClipList& clips, int clip, double from, double to, Runner runner,
                       QWidget* parent)
    : QDialog(parent), m_clips(clips), m_clip(clip), m_runner(std::move(runner)) {
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(LoadText(790));
    // The clip length caps both spin boxes. With a length of 60, a from of -5 becomes 0 and a from
    // of 75 becomes 60.
    const double length = ExportRange::ClipSeconds(clips, clip);
    auto* form = new QFormLayout;

    auto* clipLabel = new QLabel(this);
    QString clipText = LoadText(808);
    clipText.replace(QStringLiteral("%d"), QString::number(clip + 1));
    // The row is read only for a valid clip index; otherwise the label shows just the clip number.
    if (clip >= 0 && clip < static_cast<int>(clips.rows.size()))
        clipText += QStringLiteral("  ") + QString::fromStdString(FormatLocalTime(
                                               clips.rows[static_cast<size_t>(clip)].chainStart));
    clipLabel->setText(clipText);
    form->addRow(clipLabel);

    auto seconds = [&](double value) {
        auto* box = new QDoubleSpinBox(this);
        box->setDecimals(1);
        box->setRange(0, length);
        box->setSingleStep(1);
        box->setValue(std::clamp(value, 0.0, length));
        return box;
    };
    m_from = seconds(from);
    // A negative to means the end of the clip: to = -1 with a length of 60 offers 60.
    m_to = seconds(to < 0 ? length : to);
    form->addRow(LoadText(791), m_from);
    form->addRow(LoadText(792), m_to);

    m_channel = new QComboBox(this);
    // Each item carries its channel number (0, 1, 2) as data, and Request sends that number, not
    // the row.
    m_channel->addItem(LoadText(427), 0);
    m_channel->addItem(LoadText(425), 1);
    m_channel->addItem(LoadText(426), 2);
    form->addRow(LoadText(424), m_channel);

    auto* overlays = new QVBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_overlay[i] = new QCheckBox(LoadText(kOverlayTexts[i]), this);
        // A box starts checked when its flag is in the request's default overlay mask.
        m_overlay[i]->setChecked((ExportRequest::kDefaultOverlays & kOverlayFlags[i]) != 0);
        overlays->addWidget(m_overlay[i]);
    }
    form->addRow(overlays);

    m_speedup = new QSpinBox(this);
    m_speedup->setRange(1, ExportRequest::kMaxSpeedup);
    m_speedup->setValue(1);
    m_speedup->setSuffix(QStringLiteral("x"));
    form->addRow(LoadText(798), m_speedup);

    m_gpx = new QCheckBox(LoadText(799), this);
    m_gpx->setChecked(true);
    m_srt = new QCheckBox(LoadText(800), this);
    form->addRow(m_gpx);
    form->addRow(m_srt);

    auto* pathRow = new QHBoxLayout;
    m_path = new QLineEdit(this);
    m_path->setMinimumWidth(320);
    QString name = QStringLiteral("share.mp4");
    // The default name is the clip's chain start time with hyphens between the fields plus ".mp4",
    // in the home folder. It falls back to share.mp4 when the clip index is out of range.
    if (clip >= 0 && clip < static_cast<int>(clips.rows.size()))
        name = QString::fromStdString(FormatLocalTime(
                   clips.rows[static_cast<size_t>(clip)].chainStart, "%Y-%m-%d-%H-%M-%S")) +
               QStringLiteral(".mp4");
    m_path->setText(QDir::home().filePath(name));
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    connect(browse, &QPushButton::clicked, this, &CExportDlg::ChoosePath);
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(browse);
    form->addRow(LoadText(801), pathRow);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);

    m_export = new QPushButton(LoadText(802), this);
    m_export->setDefault(true);
    m_stop = new QPushButton(LoadText(803), this);
    auto* close = new QPushButton(LoadText(804), this);
    connect(m_export, &QPushButton::clicked, this, &CExportDlg::StartExport);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        // Stop is passed on only while a job runs and a stop callback exists.
        if (m_running && m_runner.stop) m_runner.stop();
    });
    connect(close, &QPushButton::clicked, this, &CExportDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_export);
    buttons->addWidget(m_stop);
    buttons->addWidget(close);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(m_progress);
    top->addWidget(m_status);
    top->addLayout(buttons);

    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CExportDlg::Poll);
    // Sets the idle state: Export enabled, Stop disabled, inputs editable.
    SetRunning(false);
}

QCheckBox* CExportDlg::OverlayBox(uint32_t flag) const {
    // Linear search over the five single flags; a combined mask or an unknown flag returns null.
    for (int i = 0; i < 5; ++i)
        if (kOverlayFlags[i] == flag) return m_overlay[i];
    return nullptr;
}

ExportRequest CExportDlg::Request() const {
    ExportRequest r;
    // Pieces are cut from the copied clip list, so a source loaded meanwhile does not change the
    // request. StartExport rejects an empty result.
    r.pieces = ExportRange::Pieces(m_clips, m_clip, m_from->value(), m_to->value());
    r.outPath = m_path->text().toStdString();
    r.channel = m_channel->currentData().toInt();
    // The mask is rebuilt from the boxes: with stamp and map checked it becomes kOverlayStamp |
    // kOverlayMap.
    r.overlays = 0;
    for (int i = 0; i < 5; ++i)
        if (m_overlay[i]->isChecked()) r.overlays |= kOverlayFlags[i];
    r.speedup = m_speedup->value();
    r.gpx = m_gpx->isChecked();
    r.srt = m_srt->isChecked();
    return r;
}

QString CExportDlg::Status() const {
    return m_status->text();
}

void CExportDlg::ChoosePath() {
    const QString path =
        QFileDialog::getSaveFileName(this, LoadText(801), m_path->text(), LoadText(811));
    // An empty answer is Cancel and keeps the current path.
    if (!path.isEmpty()) m_path->setText(path);
}

void CExportDlg::SetRunning(bool running) {
    m_running = running;
    m_export->setEnabled(!running);
    m_stop->setEnabled(running);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_from, m_to, m_channel, m_speedup, m_gpx, m_srt, m_path})
        w->setEnabled(!running);
    for (QCheckBox* box : m_overlay) box->setEnabled(!running);
}

void CExportDlg::StartExport() {
    const ExportRequest request = Request();
    m_progress->setValue(0);
    // A request with no pieces, an empty path or no start callback fails before start is called;
    // start returning false fails the same way. The dialog stays idle, the timer is not started,
    // and the status shows the runner's error text, or nothing if there is no error callback.
    if (request.pieces.empty() || request.outPath.empty() || !m_runner.start ||
        !m_runner.start(request)) {
        QString text = LoadText(807);
        text.replace(QStringLiteral("%s"),
                     m_runner.error ? QString::fromStdString(m_runner.error()) : QString());
        m_status->setText(text);
        return;
    }
    m_status->clear();
    SetRunning(true);
    m_poll.start();
}

void CExportDlg::Poll() {
    uint32_t done = 0, total = 0;
    if (m_runner.progress) m_runner.progress(done, total);
    // The product is taken in 64 bits because done * 100 can pass the 32-bit limit. With done =
    // 50,000,000 and total = 100,000,000, the product 5,000,000,000 fits in 64 bits and gives 50.
    // A total of 0 leaves the bar unchanged.
    if (total > 0) m_progress->setValue(static_cast<int>(uint64_t{done} * 100 / total));
    // Without an outcome callback the job counts as Failed, so polling ends on the first tick.
    const JobOutcome outcome = m_runner.outcome ? m_runner.outcome() : JobOutcome::Failed;
    // None means the job is still running; the timer keeps firing.
    if (outcome == JobOutcome::None) return;
    m_poll.stop();
    SetRunning(false);
    QString text;
    switch (outcome) {
        case JobOutcome::Succeeded:
            // Set to 100 because the last progress read may have been below the end.
            m_progress->setValue(100);
            text = LoadText(805);
            text.replace(QStringLiteral("%s"), m_path->text());
            break;
        case JobOutcome::Stopped:
            text = LoadText(806);
            break;
        // Covers Failed and any other outcome that is neither success nor stop.
        default:
            text = LoadText(807);
            text.replace(QStringLiteral("%s"),
                         m_runner.error ? QString::fromStdString(m_runner.error()) : QString());
    }
    m_status->setText(text);
    // Emitted once per job, after the controls are unlocked, with the outcome as an int.
    emit finished(static_cast<int>(outcome));
}

void CExportDlg::reject() {
    // Closing while it runs stops the export: it leaves no file behind.
    if (m_running && m_runner.stop) m_runner.stop();
    // The timer stops even when nothing ran. After a close, Poll no longer runs, so finished is
    // not emitted for a job stopped this way.
    m_poll.stop();
    m_running = false;
    QDialog::reject();
}

}  // namespace zr::app
