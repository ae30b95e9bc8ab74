#pragma once
// Export of a stretch of a clip as an MP4 for sharing: the recordings'
// pictures decoded, one camera or both, half-height pictures doubled, with
// the date stamp, speed, position, G-sensor strip and track inset burned in,
// optionally as a timelapse; their sound decoded and encoded as AAC; a GPX
// track and SRT subtitles beside it. Every file is written under a temporary
// name and takes its final name only when the whole export succeeded, so a
// stopped or failed export leaves nothing under those names.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "container/GSensorRecord.h"
#include "container/GpsRecord.h"
#include "jobs/CatalogueRecordings.h"
#include "jobs/ExportRequest.h"
#include "jobs/GroupJob.h"

namespace zr {

class RecordingCatalogue;

// Not a request of the recorder's software; beside the track exports' codes.
constexpr int32_t AVI_EVENT_EXPORT_MP4 = 12;

class ExportJob : public GroupJob {
  public:
    explicit ExportJob(const RecordingCatalogue* catalogue = nullptr) : m_catalogue(catalogue) {}

    void SetCatalogue(const RecordingCatalogue* catalogue) { m_catalogue = catalogue; }
    // The export the next run makes (before Start).
    void SetRequest(ExportRequest request) { m_request = std::move(request); }

    int32_t EventCode() const override { return AVI_EVENT_EXPORT_MP4; }
    const char* EventName() const override { return "AVI_EVENT_EXPORT_MP4"; }
    bool NeedsCard() const override { return false; }
    void Prepare() override;
    bool Run(CSourceBoxCtx& runner) override;

    // Progress, from any thread: output pictures written and to write.
    uint32_t FramesDone() const { return m_framesDone.load(); }
    uint32_t FramesTotal() const { return m_framesTotal.load(); }
    // Why the last export failed ("" when it did not).
    std::string Error() const;

    // The GPS state of a frame as the player shows it: the last point at or
    // before the frame; none before the first point, for a point without a
    // fix, or more than 60 frames after the last point.
    static bool FixAt(const std::vector<GPSPoint>& points, int frame, GPSPoint& fix);
    // Output size of a picture of width x height for a channel choice:
    // two-channel pictures give one half for 1 or 2, half-height pictures
    // are doubled, odd sizes are cut to even.
    static void OutputSize(int width, int height, int channel, int& outWidth, int& outHeight,
                           int& cropLeft, int& cropWidth);
    // "HH:MM:SS,mmm" of SRT.
    static std::string SrtTime(double seconds);

  private:
    struct Piece;
    enum class Result { Done, Stopped, Failed };

    bool ReadPieces(std::vector<Piece>& pieces);
    Result Encode(CSourceBoxCtx& runner, std::vector<Piece>& pieces, const std::string& path);
    bool WriteSideFiles(const std::vector<Piece>& pieces, const std::string& gpxPath,
                        const std::string& srtPath);
    void SetError(const std::string& text);

    const RecordingCatalogue* m_catalogue;
    CatalogueRecordings m_recordings;
    ExportRequest m_request;
    std::atomic<uint32_t> m_framesDone{0};
    std::atomic<uint32_t> m_framesTotal{0};
    mutable std::mutex m_errorMutex;
    std::string m_error;
};

}  // namespace zr
