#pragma once
// A camera channel's renderer: decodes each compressed picture with FFmpeg,
// scales it into the channel's video surface in BGRA (or RGB565) while
// applying brightness, contrast and saturation, stamps the date on
// half-height pictures, draws the snapshot notice and the speed label, and
// presents the picture into the display's frame buffer: boxed to its aspect
// ratio for the display's size, cropped to one channel of a side-by-side
// picture and turned by 180 degrees when asked. It tells the user interface
// each frame's number and GPS state.
//
// Frames are rendered on the playback thread under the renderer's lock. The
// renderer's own thread serves refresh requests (a setting changed, a
// snapshot, the display was resized) by rendering the kept frame again, so
// no caller ever renders on its own thread; the front end only reads the
// published frames, without waiting.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/CMyThread.h"
#include "engine/VideoContextInstance.h"
#include "present/CTextRenderer.h"
#include "present/DisplayFrameBuffer.h"
#include "present/FFCodec.h"
#include "present/PictureSurface.h"
#include "present/PresentHost.h"
#include "present/Rect.h"

struct SwsContext;

namespace zr {

class CVideoCtx : public CMyThread, public VideoContextInstance {
  public:
    // What one ProcessFrame did, for statistics (called on the rendering thread).
    struct FrameReport {
        int32_t frameNumber = 0;
        int64_t time = 0;
        int64_t decodeNs = 0;  // decode + colour + scale
        double meanLuma = 0;   // of the decoded picture, sampled
        bool presented = false;
        int result = 1;
    };
    using FrameObserver = std::function<void(const FrameReport&)>;
    // Where the last presentation took its picture from and put it (display pixels).
    struct PresentReport {
        Rect source;
        Rect dest;
        bool mirrored = false;
    };

    explicit CVideoCtx(PresentHost& owner);
    ~CVideoCtx() override;

    // Display set-up for a channel (0 or 1) and the display it publishes
    // into (null: render without showing), and the first decoder.
    bool SetupDisplay(DisplayFrameBuffer* display, int channelIndex);
    // Set-up plus the renderer's thread that serves refresh requests; tag is
    // kept for the caller.
    bool Init(DisplayFrameBuffer* display, int tag, int channelIndex);
    int Tag() const { return m_tag; }

    // VideoContextInstance.
    int ProcessFrame(const _frame_t& frame) override;
    void Reset() override;
    // Asks the renderer's thread to render the kept frame again (or to show
    // black without one) and publish it; returns at once.
    void Refresh() override;
    // Refresh requests served so far (each one published a frame).
    uint64_t RefreshesServed() const { return m_refreshesServed.load(); }

    bool Init_FFM_Codec(int frameType);
    bool Init_FFM_Buf();

    void SetFrameObserver(FrameObserver observer);
    // Snapshot requests to serve instead of the owner's (for owners that keep none).
    void SetSnapshotState(CSnapshot* snapshot) { m_snapshot.store(snapshot); }
    int ChannelIndex() const { return m_channel; }
    int ResolutionCode() const { return m_resolutionCode.load(); }
    int DecodedWidth() const { return m_decodedWidth.load(); }
    int DecodedHeight() const { return m_decodedHeight.load(); }
    // The picture frames are scaled into; with direct present on, a frame
    // shown 1:1 goes straight to the display instead and is not in it.
    const PictureSurface& Picture() const { return m_picture; }
    // Frames shown 1:1 are scaled straight into the display's frame, saving
    // a copy of every pixel; the published frames are the same either way.
    void SetDirectPresent(bool on) { m_directPresent.store(on); }
    // Frames that went straight to the display so far.
    uint64_t DirectFrames() const { return m_directFrames.load(); }
    PresentReport LastPresent() const;

    // 16.16 colour values for the scaler from the controller's percentages.
    static int32_t BrightnessValue(int32_t percent);
    static int32_t ContrastOrSaturationValue(int32_t percent);

    // How far a picture of full size fullW x fullH may be reduced while
    // decoding (1/2^n, n = 0..3) and still cover a destW x destH picture:
    // a picture shown at half size or less is decoded at that size.
    static int ReducedDecodeFor(int fullW, int fullH, int destW, int destH);
    int ReducedDecode() const { return m_codec.ReducedDecode(); }

    // The speed label of a display speed index ("" for none).
    static const char* SpeedLabel(int displayIndex);

    void Stop(unsigned ms) override;

  protected:
    // Serves refresh requests until stopped.
    int Run() override;

  private:
    int RenderLocked(const _frame_t& frame, bool announce);
    void ServeRefresh();
    Rect DisplayRect() const;
    // Full screen: the front end says so, or the display is 4 pixels
    // smaller than the screen.
    bool FullScreenNow(const Rect& window, int screenWidth, int screenHeight) const;
    void ScreenSize(int& width, int& height) const;
    void PublishBlack();
    void KeepFrame(const _frame_t& frame);
    void PostGps(const _frame_t& frame);
    bool DecodeScaleDraw(const _frame_t& frame, FrameReport& report, bool again = false);
    int WantedReducedDecode(int fullW, int fullH) const;
    bool EnsureSurface(int srcWidth, int srcHeight, bool& created);
    bool ScaleInto(AVFrame* picture, const _frame_t& frame);
    void ScaleTo(AVFrame* picture, const _frame_t& frame, const SurfaceLock& target);
    void ApplyColour();
    void DrawStatus(const _frame_t& frame, int srcWidth, int srcHeight);
    bool StatusTextWanted(const _frame_t& frame) const;
    void DrawStatusText(SurfaceLock& target, const _frame_t& frame, int srcWidth, int srcHeight);
    struct PresentPlan {
        Rect window;
        Rect source;
        Rect dest;
    };
    PresentPlan PlanPresent(const Rect& given, int code, int channelSelect, int srcW,
                            int srcH) const;
    void Present(const Rect& given, int code, int channelSelect);
    bool PlanDirectPresent(int srcW, int srcH, PresentPlan& plan) const;
    void PresentDirect(AVFrame* picture, const _frame_t& frame, int srcW, int srcH,
                       const PresentPlan& plan);
    void FreeScaler();
    CSnapshot* SnapshotState() const;

    PresentHost& m_owner;
    PresentSettings& m_settings;
    std::atomic<CSnapshot*> m_snapshot{nullptr};
    DisplayFrameBuffer* m_display = nullptr;
    PictureSurface m_picture;
    int m_channel = 0;
    int m_tag = 0;

    std::mutex m_lock;  // the whole frame, on whichever thread renders it

    // Refresh requests to the renderer's thread.
    std::mutex m_refreshMutex;
    std::condition_variable m_refreshCv;
    bool m_refreshWanted = false;
    std::atomic<uint64_t> m_refreshesServed{0};

    // Display state.
    int m_surfaceWidth = 1280;
    int m_surfaceHeight = 720;
    int m_lastStretch = 0;
    bool m_rotate = false;
    mutable std::mutex m_presentMutex;
    PresentReport m_lastPresent;

    // FFmpeg state.
    int m_codecType = FFCodec::kTypeMjpeg;
    int32_t m_privateSize = 0;
    FFCodec m_codec;
    SwsContext* m_scaler = nullptr;
    int m_scalerFormat = -1;
    Rect m_rcWindow;   // the fitted rectangle
    Rect m_keyWindow;  // scaler key: window size, source size
    int m_keyWidth = 0;
    int m_keyHeight = 0;
    int m_destWidth = 0;
    int m_destHeight = 0;
    int m_scaledFromWidth = 0;  // the decoded picture the scaler was made for
    int m_scaledFromHeight = 0;

    std::atomic<int> m_resolutionCode{0};
    std::atomic<int> m_decodedWidth{0};
    std::atomic<int> m_decodedHeight{0};

    // The last rendered frame, with its own copy of the picture bytes (the
    // engine's pool may reuse them), for repaints.
    _frame_t m_kept{};
    std::vector<uint8_t> m_keptData;
    bool m_haveKept = false;

    // Direct present.
    std::atomic<bool> m_directPresent{false};
    std::atomic<uint64_t> m_directFrames{0};
    bool m_presentedDirect = false;   // this frame went straight to the display
    bool m_pictureBehind = false;     // so the picture does not hold it
    bool m_pictureFrameOnly = false;  // after a reset: m_kept only to draw into the picture
    bool m_forcePicture = false;      // draw into the picture whatever the plan

    // Snapshot notice on this channel.
    bool m_noticeShown = false;
    int m_noticeCounter = 0;
    std::string m_noticeName;

    CTextRenderer m_text;
    std::mutex m_observerMutex;
    FrameObserver m_observer;
};

}  // namespace zr
