/*
 * Turns one or more frame ranges of recordings into an MP4 file, with an optional GPX track and
 * SRT subtitles beside it. Run drives the steps in order: ReadPieces gathers each range's size,
 * rate, start time, GPS and G-sensor data into Piece records; Encode decodes the chosen pictures,
 * crops and scales them, draws the overlay, and interleaves the sound through PieceSound;
 * WriteSideFiles then builds the track and cues from the same pieces. Prepare must run before Run,
 * because Run seeds the progress total that Prepare computes. The frame counters are atomics and
 * the error text sits behind a mutex, so both can be read from other threads while a job runs.
 */
#include "jobs/ExportJob.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "container/AVIAudioChunk.h"
#include "container/AVIDec.h"
#include "container/AVIVideoFrame.h"
#include "container/GSensorConversion.h"
#include "container/GpsConversion.h"
#include "container/ZRCodecInstance.h"
#include "engine/RecordingTime.h"
#include "jobs/CSourceBoxCtx.h"
#include "jobs/GpxExportJob.h"
#include "jobs/Mp4Writer.h"
#include "jobs/TrackPoint.h"
#include "platform/PendingOutputFile.h"
#include "platform/Trace.h"
#include "present/FFCodec.h"
#include "present/ImaAdpcm.h"

namespace zr {
namespace {

constexpr int kTagPcm = 1;
constexpr int kTagMsAdpcm = 2;
constexpr int kTagImaAdpcm = 17;
// A fix is shown this many frames past the last GPS point, as in the player.
constexpr int kFixHoldFrames = 60;

// Only mono sound with a non-zero rate passes. PCM must also be 16-bit, since DecodeChunk copies
// PCM bytes straight into int16 samples.
bool Decodable(const avi::WaveFormat* wave) {
    if (!wave || wave->samplesPerSec == 0 || wave->channels != 1) return false;
    if (wave->formatTag == kTagImaAdpcm || wave->formatTag == kTagMsAdpcm) return true;
    return wave->formatTag == kTagPcm && wave->bitsPerSample == 16;
}

// PCM bytes are copied as 16-bit samples, and an odd trailing byte is dropped (Size 9 gives 4
// samples).
std::vector<int16_t> DecodeChunk(const avi::WaveFormat& wave, const AVIAudioChunk& chunk) {
    if (wave.formatTag == kTagPcm) {
        std::vector<int16_t> pcm(static_cast<size_t>(chunk.Size) / 2);
        std::memcpy(pcm.data(), chunk.Data, pcm.size() * 2);
        return pcm;
    }
    return ImaAdpcm::Decode(chunk.Data, static_cast<size_t>(chunk.Size));
}

// Sound of one recording, read chunk by chunk as the pictures go on, and
// written for the frames taken: samples [begin, end) of the recording.
class PieceSound {
  public:
    PieceSound(AVIDec& dec, const avi::WaveFormat& wave, int fps)
        : m_dec(dec), m_wave(wave), m_rate(wave.samplesPerSec), m_fps(fps) {}
    ~PieceSound() { m_dec.FreeAudio(m_chunk); }

    // Maps a frame to its first sample. For example, frame 45 at 8000 Hz and 30 fps gives
    // 45*8000/30 = 12000.
    int64_t SampleOfFrame(int64_t frame) const { return frame * m_rate / m_fps; }

    // Writes the recording's samples from `from` up to `to`, silence where
    // the recording has none.
    bool WriteUpTo(Mp4Writer& writer, int64_t from, int64_t to) {
        // Samples before `from` are never written. The first call jumps straight to the range's
        // start, and the decoding below skips whole chunks until it reaches it.
        if (m_written < from) m_written = from;
        while (m_written < to) {
            while (m_decodedEnd <= m_written && !m_exhausted) Decode();
            // Once the sound has run out and nothing decoded covers m_written, 0 here routes the
            // rest of the span to silence.
            const int64_t available = m_exhausted && m_decodedEnd <= m_written ? 0 : m_decodedEnd;
            if (available > m_written) {
                const int64_t n = std::min(to, available) - m_written;
                // m_pcm holds only the last decoded chunk, whose first sample is m_pcmStart.
                // Decode only advances while the chunk ends at or before m_written, so the offset
                // is never negative. At 8000 Hz, with m_written 12000 and the chunk covering
                // [8000, 16000), this reads from index 4000.
                const int16_t* at = m_pcm.data() + (m_written - m_pcmStart);
                if (!writer.WriteAudio(at, static_cast<size_t>(n))) return false;
                m_written += n;
            } else {
                std::vector<int16_t> silence(static_cast<size_t>(to - m_written), 0);
                if (!writer.WriteAudio(silence.data(), silence.size())) return false;
                m_written = to;
            }
        }
        return true;
    }

  private:
    // Each chunk covers exactly m_rate samples after the check below, so chunk n always spans
    // second n of the recording. This keeps the sound aligned with the frames even when a chunk is
    // damaged.
    void Decode() {
        if (!m_dec.ReadAudio(&m_chunk) || !m_chunk) {
            m_exhausted = true;
            return;
        }
        m_pcmStart = m_decodedEnd;
        m_pcm = DecodeChunk(m_wave, *m_chunk);
        // A chunk that does not decode to a second is played as a second of
        // silence, as the player does.
        if (m_pcm.size() != m_rate) m_pcm.assign(m_rate, 0);
        m_decodedEnd = m_pcmStart + static_cast<int64_t>(m_pcm.size());
    }

    AVIDec& m_dec;
    avi::WaveFormat m_wave;
    uint32_t m_rate;
    int m_fps;
    AVIAudioChunk* m_chunk = nullptr;
    std::vector<int16_t> m_pcm;
    int64_t m_pcmStart = 0;
    int64_t m_decodedEnd = 0;
    int64_t m_written = 0;
    bool m_exhausted = false;
};

}  // namespace

// The per-range data that Encode and WriteSideFiles share. Encode overwrites outFrames with the
// count it actually wrote, and WriteSideFiles times the cues from that count.
struct ExportJob::Piece {
    ExportPiece range;
    int fps = 30;
    int64_t startTime = 0;
    int width = 0;
    int height = 0;
    bool sound = false;
    std::vector<uint8_t> gpsBlock;
    std::vector<GPSPoint> points;
    std::vector<GSensorValue> samples;
    double outStart = 0;  // seconds into the MP4 where the piece begins
    uint32_t outFrames = 0;
};

// Swaps the extension for `extension`, or appends it when the last dot belongs to a directory. For
// example, "/x/clip.mp4" gives "/x/clip.gpx", and "/a/b.c/clip" gives "/a/b.c/clip.gpx".
std::string ExportRequest::SidePath(const std::string& mp4, const char* extension) {
    const size_t slash = mp4.find_last_of('/');
    const size_t dot = mp4.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? mp4.substr(0, dot) : mp4) + extension;
}

bool ExportJob::FixAt(const std::vector<GPSPoint>& points, int frame, GPSPoint& fix) {
    // The binary search requires `points` to be sorted by FrameNumber. `after` is the first point
    // strictly past the frame, so the point before it is the last one at or before the frame.
    const auto after = std::upper_bound(points.begin(), points.end(), frame,
                                        [](int f, const GPSPoint& p) { return f < p.FrameNumber; });
    if (after == points.begin()) return false;
    const GPSPoint& p = *(after - 1);
    // The hold applies only past the last point. With the last point at frame 100, frame 160 still
    // has a fix and frame 161 has none.
    if (after == points.end() && frame > p.FrameNumber + kFixHoldFrames) return false;
    if (!p.Valid) return false;
    fix = p;
    return true;
}

void ExportJob::OutputSize(int width, int height, int channel, int& outWidth, int& outHeight,
                           int& cropLeft, int& cropWidth) {
    const bool halfHeight = height == 240 || height == 288;
    // Two-channel pictures are recognised only by these sizes. For example, 1440x240 with channel
    // 2 gives cropLeft 720, cropWidth 720 and an output of 720x480. Any other channel value keeps
    // the full width.
    const bool twoChannels = (width == 1280 && height == 480) || (width == 1440 && halfHeight);
    cropLeft = 0;
    cropWidth = width;
    if (twoChannels && (channel == 1 || channel == 2)) {
        cropWidth = width / 2;
        cropLeft = channel == 2 ? width / 2 : 0;
    }
    // Rounded down to even, since the YUV 4:2:0 output has chroma at half size in both directions.
    outWidth = cropWidth & ~1;
    outHeight = (halfHeight ? 2 * height : height) & ~1;
}

std::string ExportJob::SrtTime(double seconds) {
    // Negative times are clamped to zero and rounded to the millisecond. For example, 3725.5 s
    // gives 3725500 ms, which prints as "01:02:05,500".
    const auto ms = static_cast<int64_t>(std::llround(std::max(0.0, seconds) * 1000));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

std::string ExportJob::Error() const {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

void ExportJob::SetError(const std::string& text) {
    ZR_TRACE("CSourceBoxCtx::ExportMp4 - %s", text.c_str());
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_error = text;
}

void ExportJob::Prepare() {
    if (m_catalogue) m_recordings.Prepare(*m_catalogue);
    uint32_t total = 0;
    // Each non-empty range yields ceil(length / k) output pictures: every k-th frame, counted from
    // firstFrame. For example, first 10, end 100 and k 4 give (90+3)/4 = 23 pictures (frames 10,
    // 14, ..., 98), the same count Encode writes.
    const uint32_t k = static_cast<uint32_t>(std::max(1, m_request.speedup));
    for (const ExportPiece& p : m_request.pieces)
        if (p.endFrame > p.firstFrame) total += (p.endFrame - p.firstFrame + k - 1) / k;
    m_framesTotal.store(total);
    m_framesDone.store(0);
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_error.clear();
}

// Reads what the pictures need besides themselves: size, rate, start time,
// GPS and G-sensor data of every piece.
bool ExportJob::ReadPieces(std::vector<Piece>& pieces) {
    const int k = std::max(1, m_request.speedup);
    double outStart = 0;
    for (const ExportPiece& range : m_request.pieces) {
        if (range.endFrame <= range.firstFrame) continue;
        CatalogueRecordings::Opened rec = m_recordings.Open(range.index);
        if (!rec) {
            SetError("cannot open recording " + std::to_string(range.index));
            return false;
        }
        Piece p;
        p.range = range;
        const VideoFormat* video = rec.media->GetVideoFormat();
        p.width = video ? video->Width : 0;
        p.height = video ? video->Height : 0;
        p.fps = rec.media->GetFrameRate() > 0 ? rec.media->GetFrameRate() : 30;
        p.startTime = LocalTimeFromBytes(m_recordings.Entry(range.index).Header.StartTime);
        // Sound is kept only without a speedup. A timelapse drops it for every piece.
        p.sound = k == 1 && Decodable(rec.media->GetWaveFormat()) && rec.media->GetAudioFormat();
        uint32_t size = 0;
        if (uint8_t* data = rec.vendor->ReadGPSData(&size)) {
            // The raw GPS bytes are kept for the GPX and SRT, and the converted points serve the
            // overlay.
            p.gpsBlock.assign(data, data + size);
            p.points = ConvertGpsBlock(data, size);
            rec.vendor->FreeData(data);
        }
        GSensorHead head{};
        if (uint8_t* data = rec.vendor->ReadGSensorData(&size, &head)) {
            p.samples = ConvertGSensorSamples(data, size, head.Axis);
            rec.vendor->FreeData(data);
        }
        p.outStart = outStart;
        p.outFrames = (range.endFrame - range.firstFrame + k - 1) / k;
        // The MP4 plays at the first piece's rate, so every piece's output length is timed at that
        // rate, even when the piece's own rate differs.
        outStart += static_cast<double>(p.outFrames) / (pieces.empty() ? p.fps : pieces[0].fps);
        pieces.push_back(std::move(p));
    }
    m_recordings.Close();
    if (pieces.empty()) {
        SetError("the range holds no pictures");
        return false;
    }
    // Only the first piece's size is checked, because it alone decides the output size.
    if (pieces[0].width <= 0 || pieces[0].height <= 0) {
        SetError("the recording has no pictures");
        return false;
    }
    return true;
}

ExportJob::Result ExportJob::Encode(CSourceBoxCtx& runner, std::vector<Piece>& pieces,
                                    const std::string& path) {
    const int k = std::max(1, m_request.speedup);
    int outW = 0, outH = 0, cropLeft = 0, cropWidth = 0;
    // The output size and frame rate come from the first piece. Later pieces are scaled to fit
    // that size.
    OutputSize(pieces[0].width, pieces[0].height, m_request.channel, outW, outH, cropLeft,
               cropWidth);
    Mp4Settings settings;
    settings.width = outW;
    settings.height = outH;
    settings.fps = pieces[0].fps;
    settings.preset = m_request.preset;
    // Sound is written only if every piece has it at the first piece's frame rate. One silent or
    // differently paced piece drops sound for the whole file.
    const bool sound = std::all_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
        return p.sound && p.fps == pieces[0].fps;
    });
    CatalogueRecordings::Opened first = m_recordings.Open(pieces[0].range.index);
    // A settings.audioRate left unset keeps the file without sound. The per-piece loop tests the
    // same field before creating PieceSound.
    if (sound && first)
        settings.audioRate = static_cast<int>(first.media->GetWaveFormat()->samplesPerSec);
    m_recordings.Close();

    Mp4Writer writer;
    std::string error;
    if (!writer.Open(path, settings, error)) {
        SetError(error);
        return Result::Failed;
    }
    ExportOverlay overlay(m_request.overlays);
    std::vector<std::pair<double, double>> track;
    // The inset's track holds only valid points inside the chosen ranges, in piece order.
    for (const Piece& p : pieces)
        for (const GPSPoint& g : p.points)
            if (g.Valid && g.FrameNumber >= static_cast<int>(p.range.firstFrame) &&
                g.FrameNumber < static_cast<int>(p.range.endFrame))
                track.emplace_back(g.Latitude, g.Longitude);
    overlay.SetTrack(std::move(track));

    FFCodec decoder;
    if (!decoder.InitDecoder(AV_CODEC_ID_MJPEG) || !decoder.OpenDecoder()) {
        SetError("cannot open the picture decoder");
        return Result::Failed;
    }
    SwsContext* scaler = nullptr;
    // Frees the scaler on every return path below, including the early failures.
    struct ScalerFree {
        SwsContext*& s;
        ~ScalerFree() { sws_freeContext(s); }
    } freeScaler{scaler};

    bool havePicture = false;
    for (Piece& p : pieces) {
        CatalogueRecordings::Opened rec = m_recordings.Open(p.range.index);
        if (!rec) {
            SetError("cannot open recording " + std::to_string(p.range.index));
            return Result::Failed;
        }
        int pieceCropLeft = 0, pieceCropWidth = 0, unusedW = 0, unusedH = 0;
        OutputSize(p.width, p.height, m_request.channel, unusedW, unusedH, pieceCropLeft,
                   pieceCropWidth);
        std::unique_ptr<PieceSound> pieceSound;
        if (settings.audioRate > 0)
            pieceSound =
                std::make_unique<PieceSound>(*rec.media, *rec.media->GetWaveFormat(), p.fps);
        AVIVideoFrame* frame = nullptr;
        // Frees the last video frame of this piece when the loop's scope ends, on success or on
        // early return.
        struct FrameFree {
            AVIDec& dec;
            AVIVideoFrame*& f;
            ~FrameFree() { dec.FreeVideo(f); }
        } freeFrame{*rec.media, frame};
        uint32_t written = 0;
        // Frames are read one by one from the start of the recording, so frames before firstFrame
        // are read and skipped rather than sought. The loop also stops at the end of the stream if
        // the recording is shorter.
        for (uint32_t f = 0; f < p.range.endFrame; ++f) {
            if (!rec.media->ReadVideo(&frame, 0) || !frame) break;
            // With speedup k, only frames firstFrame, firstFrame+k, and so on are kept. A stop
            // request is checked only on kept frames.
            if (f < p.range.firstFrame || (f - p.range.firstFrame) % static_cast<uint32_t>(k))
                continue;
            if (!runner.IsRunning()) return Result::Stopped;
            AVFrame* out = writer.Picture();
            if (!out) {
                SetError("out of memory");
                return Result::Failed;
            }
            // A picture that does not decode keeps the one before it.
            AVFrame* in = frame->Size > 0 ? decoder.DecodeVideo(frame->Data, frame->Size) : nullptr;
            // A decoded picture is used only if it matches the size this piece's header gave. Any
            // other result leaves `out` as the previous picture was written.
            if (in && in->width == p.width && in->height == p.height) {
                // The crop width and height are scaled to the output size in one step. This
                // doubles half-height pictures and shrinks later pieces whose size differs from
                // the first piece. The cached context is reused while these parameters stay the
                // same.
                scaler = sws_getCachedContext(
                    scaler, pieceCropWidth, in->height, static_cast<AVPixelFormat>(in->format),
                    outW, outH, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
                if (!scaler) {
                    SetError("cannot convert the pictures");
                    return Result::Failed;
                }
                // Moving the plane starts selects the right half of a two-channel picture. The
                // chroma offset is halved on the assumption that chroma is subsampled
                // horizontally, as in MJPEG 4:2:x.
                const uint8_t* src[4] = {in->data[0] + pieceCropLeft,
                                         in->data[1] + (pieceCropLeft >> 1),
                                         in->data[2] + (pieceCropLeft >> 1), nullptr};
                sws_scale(scaler, src, in->linesize, 0, in->height, out->data, out->linesize);
                havePicture = true;
            } else if (!havePicture) {
                // Nothing to repeat yet: black.
                for (int y = 0; y < outH; ++y)
                    std::memset(out->data[0] + y * out->linesize[0], 16, outW);
                // 16 for luma and 128 for chroma is black in limited-range YUV.
                for (int c = 1; c < 3; ++c)
                    for (int y = 0; y < outH / 2; ++y)
                        std::memset(out->data[c] + y * out->linesize[c], 128, outW / 2);
                havePicture = true;
            }
            OverlayMoment moment;
            // The clock time comes from the frame's timestamp, while the GPS fix is looked up by
            // the frame's position f in the recording.
            moment.time = TimeInRecording(p.startTime, FrameSecond(frame->Pts, p.fps));
            GPSPoint fix;
            moment.fix = FixAt(p.points, static_cast<int>(f), fix);
            moment.latitude = fix.Latitude;
            moment.longitude = fix.Longitude;
            moment.speedKmh = fix.Speed;
            moment.samples = &p.samples;
            moment.frame = static_cast<int>(f);
            moment.fps = p.fps;
            YuvPlanes planes = YuvPlanes::Of(out);
            overlay.Draw(planes, moment);
            if (!writer.WriteVideo()) {
                SetError(writer.Error());
                return Result::Failed;
            }
            ++written;
            m_framesDone.fetch_add(1);
            runner.AdvanceProgress();
            // After each picture, sound is written up to the sample where the next frame starts,
            // beginning at the range's first frame. For example, at 8000 Hz and 30 fps, with
            // firstFrame 45 and f 45, this writes samples 12000 to 12266.
            if (pieceSound &&
                !pieceSound->WriteUpTo(writer, pieceSound->SampleOfFrame(p.range.firstFrame),
                                       pieceSound->SampleOfFrame(f + 1))) {
                SetError(writer.Error());
                return Result::Failed;
            }
        }
        // A recording shorter than its header said ends the piece early.
        p.outFrames = written;
        runner.AddRecordingDone();
    }
    m_recordings.Close();
    if (!writer.Finish()) {
        SetError(writer.Error());
        return Result::Failed;
    }
    return Result::Done;
}

bool ExportJob::WriteSideFiles(const std::vector<Piece>& pieces, const std::string& gpxPath,
                               const std::string& srtPath) {
    const int k = std::max(1, m_request.speedup);
    std::string gpx = GpxExportJob::DocumentStart(m_request.outPath);
    std::string srt;
    int cue = 0;
    double outStart = 0;
    // The timing uses the first piece's rate, as ReadPieces and the MP4 do.
    const double fps = pieces.empty() ? 30 : pieces[0].fps;
    for (const Piece& p : pieces) {
        gpx += "<trkseg>\n";
        const auto* records = reinterpret_cast<const GpsRecord*>(p.gpsBlock.data());
        const size_t count = p.gpsBlock.size() / sizeof(GpsRecord);
        const double pieceEnd = outStart + p.outFrames / fps;
        std::vector<std::pair<double, std::string>> cues;
        for (size_t i = 0; i < count; ++i) {
            GpsRecord r;
            // Each record is copied out with memcpy instead of being read in place, so it need not
            // be aligned within the byte block.
            std::memcpy(&r, &records[i], sizeof r);
            if (r.FrameNumber < p.range.firstFrame || r.FrameNumber >= p.range.endFrame) continue;
            TrackPoint point;
            // Records that do not convert, or that fall off the globe's range, are left out of
            // both the GPX and the subtitles.
            if (!TrackPoint::FromRecord(r, point) || !GpxExportJob::OnEarth(point)) continue;
            gpx += GpxExportJob::PointElement(point) + "\n";
            OverlayMoment m;
            m.time = TimeInRecording(p.startTime, r.FrameNumber / p.fps);
            m.fix = true;
            m.latitude = point.Latitude;
            m.longitude = point.Longitude;
            m.speedKmh = point.SpeedKmh;
            // This gives the cue's time in the MP4: frames past the range start, divided by fps*k
            // for the timelapse. For example, first 30, frame 90, fps 30 and k 2 give 60/60 = 1 s
            // after the piece's start.
            const double at = outStart + (r.FrameNumber - p.range.firstFrame) / (fps * k);
            cues.emplace_back(at, ExportOverlay::StampText(m.time) + "\n" +
                                      ExportOverlay::SpeedText(m) + "   " +
                                      ExportOverlay::PositionText(m));
        }
        for (size_t i = 0; i < cues.size(); ++i) {
            // Each cue lasts until the next one starts, or until the piece ends. A cue that would
            // not last a positive time is dropped. Cue numbers run on across pieces.
            const double end = i + 1 < cues.size() ? cues[i + 1].first : pieceEnd;
            if (end <= cues[i].first) continue;
            srt += std::to_string(++cue) + "\n" + SrtTime(cues[i].first) + " --> " + SrtTime(end) +
                   "\n" + cues[i].second + "\n\n";
        }
        gpx += "</trkseg>\n";
        outStart = pieceEnd;
    }
    gpx += GpxExportJob::DocumentEnd();
    auto write = [this](const std::string& path, const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // Any failure to open, write or close counts as failure, and errno supplies the reason.
        bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) SetError("cannot write " + path + ": " + std::strerror(errno));
        return ok;
    };
    // An empty path skips that file. Because of the short-circuit, the SRT is not attempted once
    // the GPX has failed.
    return (gpxPath.empty() || write(gpxPath, gpx)) && (srtPath.empty() || write(srtPath, srt));
}

bool ExportJob::Run(CSourceBoxCtx& runner) {
    FFCodec::InstallLogRouting();
    // Only a real failure adds a problem entry. Run returns true on every path, and the outcome
    // tells success from failure.
    auto fail = [&](JobOutcome outcome) {
        if (outcome == JobOutcome::Failed) runner.AddProblem(Error());
        runner.SetOutcome(outcome);
        runner.FinishJob();
        return true;
    };
    if (!m_catalogue) {
        SetError("no recordings to export");
        return fail(JobOutcome::Failed);
    }
    runner.BeginProgress(m_framesTotal.load());
    std::vector<Piece> pieces;
    if (!ReadPieces(pieces)) return fail(JobOutcome::Failed);

    // Every file under a temporary name until all of them are complete.
    std::vector<PendingOutputFile> files;
    files.emplace_back(m_request.outPath);
    if (m_request.gpx) files.emplace_back(ExportRequest::SidePath(m_request.outPath, ".gpx"));
    if (m_request.srt) files.emplace_back(ExportRequest::SidePath(m_request.outPath, ".srt"));
    for (const PendingOutputFile& file : files) {
        if (file.Ok()) continue;
        SetError("cannot write " + file.FinalPath() + ": " + std::strerror(file.Error()));
        return fail(JobOutcome::Failed);
    }
    const Result result = Encode(runner, pieces, files[0].TempPath());
    if (result == Result::Stopped) return fail(JobOutcome::Stopped);
    if (result == Result::Failed) return fail(JobOutcome::Failed);
    const std::string gpxPath = m_request.gpx ? files[1].TempPath() : "";
    const std::string srtPath = m_request.srt ? files.back().TempPath() : "";
    if (!WriteSideFiles(pieces, gpxPath, srtPath)) return fail(JobOutcome::Failed);
    // Files are renamed into place one by one, in the same order, and each one is reported only
    // after its own commit succeeds.
    for (PendingOutputFile& file : files) {
        if (!file.Commit()) {
            SetError("cannot write " + file.FinalPath() + ": " + std::strerror(file.Error()));
            return fail(JobOutcome::Failed);
        }
        runner.AddOutputFile(file.FinalPath());
    }
    runner.SetOutcome(JobOutcome::Succeeded);
    runner.FinishJob();
    return true;
}

}  // namespace zr
