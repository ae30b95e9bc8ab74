#pragma once
// The media controller: the playback engine plus the catalogue, the codec
// objects of both source kinds, and the hand-over of frames and chunks to
// the owner's presentation contexts. Turns engine events into messages to the
// user interface and keeps each recording's GPS and G-sensor data.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/GSensorRecord.h"
#include "container/GpsFrameLookup.h"
#include "container/ZRAVIHeader.h"
#include "engine/FrameDesc.h"
#include "engine/PlayCtrl.h"
#include "engine/RecordingCatalogue.h"
#include "engine/UiMessages.h"
#include "player/RecordingOpener.h"

namespace zr {

class QDiskSystem;
class ZRAVICodec;
class ZRCardAVICodec;
class ZRCodecInstance;
class ZRCtrl;

class MediaPlayCtrl : public PlayCtrl {
  public:
    static constexpr int kUserDataEntries = 256;
    static constexpr uint32_t kVideoWrapMark = 0xC0000;
    static constexpr uint32_t kAudioWrapMark = 248808;

    // owner may be null (no presentation, no messages); card: the mounted
    // card card sources read (the process's own when null).
    explicit MediaPlayCtrl(ZRCtrl* owner, EngineClock& clock = EngineClock::System(),
                           QDiskSystem* card = nullptr);
    ~MediaPlayCtrl() override;

    // Catalogue (UI thread).
    int SetSourceKind(int kind);
    int SourceKind() const { return m_catalogue.Kind(); }
    int LoadFile(const std::string& path);
    int LoadFileList(const std::string& folder);
    int LoadFileList(const std::vector<std::string>& paths);
    // After a job changed the source: the open recording closed and the
    // catalogue read again (see RecordingCatalogue::Reload).
    int Reload(const std::vector<std::string>& pcFiles);
    ZRFileInfo* First(int* status) { return m_catalogue.First(status); }
    ZRFileInfo* Next(const ZRFileInfo* entry) { return m_catalogue.Next(entry); }
    ZRCodecInstance* OpenForLookup(int index) { return m_catalogue.OpenForLookup(index); }
    void CloseLookup(ZRCodecInstance* codec) { m_catalogue.CloseLookup(codec); }
    // The KML job's lookup copies the list when a job starts (UI thread).
    const RecordingCatalogue& Catalogue() const { return m_catalogue; }
    // For lookups through the catalogue's own codec (UI thread).
    RecordingCatalogue& MutableCatalogue() { return m_catalogue; }

    // GPS points of `count` catalogue entries from `first`, one after another.
    std::vector<GPSPoint> GetGPSData(int first, int count);
    // Frame numbers of the harsh braking and impacts in catalogue entry
    // `index` (its G-sensor samples past `thresholdG`); empty without samples.
    std::vector<int> GetHarshFrames(int index, double thresholdG);

    // PlayIndex(index) on the opener thread, so that the caller goes on
    // while the recording's header and index are read; then the seek to
    // `seekFrame` when it is not negative. `stopFirst`: playback first stops
    // as StopForUser does. It ends with msg::kRecordingOpened (a
    // RecordingOpenReport), except for a request that a later one replaced.
    // Returns the request's serial.
    uint64_t StartPlayIndex(int index, int seekFrame, bool stopFirst);
    // Whether an open asked for is queued or under way.
    bool Opening() const { return m_opener.Busy(); }
    // Waits until the opens and seeks asked for have ended.
    void SettleOpen() { m_opener.Settle(); }
    // A seek within the open recording that never reads on the caller's
    // thread: while playing, the playback takes the target up as SeekTo
    // does; otherwise the seek (reading and showing the frame there) runs on
    // the opener thread, after the open asked for before it. Of the targets
    // asked for while one seek runs only the last is sought. The frame
    // reached comes as msg::kFramePos.
    void StartSeek(int frame);

    // The engine's commands first wait for the opens asked for, so that none
    // of them touches a recording half open; meanwhile nothing counts as
    // open or playing.
    int PlayIndex(int index);
    int Play();
    int Pause();
    int Stop();
    int SeekTo(int frame);
    int CloseFile();
    bool IsOpen() const { return !Opening() && PlayCtrl::IsOpen(); }
    bool IsPlaying() const { return !Opening() && PlayCtrl::IsPlaying(); }

    // Stop and CloseFile for the user: the end of the list is not waited
    // for (the queues need not drain) and no next recording is opened meanwhile.
    int StopForUser();
    int CloseForUser();
    // From now on, until destruction, as if the user stopped.
    void PrepareShutdown() { m_userStopping.store(true); }

    int LoadGPSPoints();
    int LoadGSensor();
    int ReadCurrentHeader();
    int64_t StartTime() const { return m_startTime; }
    int LastPresentedFrame() const { return m_lastPresented.load(); }

  protected:
    int OnVideoFrame(AVIVideoFrame* frame) override;
    int OnAudioChunk(AVIAudioChunk* chunk, int64_t* latencyMs) override;
    int OnEvent(int type, intptr_t arg) override;

  private:
    struct UserDataEntry {
        int64_t Pts = 0;
        std::shared_ptr<const msg::UserDataRecord> Record;  // posted with 8045
    };

    bool Post(int message, intptr_t value, std::shared_ptr<const MessagePayload> payload = nullptr);
    // 8036 with the current head (byte count 0 after a close).
    void PostGSensorInfo();
    void ClearUserData();
    void OnOpened(MediaDecoderInstance* decoder);
    // For a command that stops, closes or replaces the recording: a seek
    // still queued is forgotten, then the opens and the seek under way end.
    void SettleDroppingSeek();
    // One request of StartPlayIndex, on the opener thread.
    RecordingOpener::Tell OpenRequested(const RecordingOpenRequest& request);
    void ResetAudio();
    uint8_t* Place(uint8_t* base, uint32_t capacity, uint32_t wrapMark, uint8_t*& write,
                   const uint8_t* data, int32_t& size);

    ZRCtrl* m_owner;
    RecordingCatalogue m_catalogue;
    std::unique_ptr<ZRAVICodec> m_pcPair[2];
    std::unique_ptr<ZRCardAVICodec> m_cardPair[2];

    ZRCodecInstance* m_codec = nullptr;  // of the recording being presented
    ZRAVIHeader m_header{};
    bool m_haveHeader = false;
    int64_t m_startTime = 0;
    std::atomic<int32_t> m_frameRate{0};  // whole frames per second of the presented recording

    _frame_t m_vframe = EmptyFrame();
    _frame_t m_aframe = EmptyFrame();
    bool m_queuesOpened = false;
    uint8_t* m_videoBase = nullptr;
    uint32_t m_videoCapacity = 0;
    uint8_t* m_videoWrite = nullptr;
    uint8_t* m_audioBase = nullptr;
    uint32_t m_audioCapacity = 0;
    uint8_t* m_audioWrite = nullptr;
    std::unique_ptr<uint8_t[]> m_ownVideo;  // when the owner has no queues
    std::unique_ptr<uint8_t[]> m_ownAudio;

    GpsFrameLookup m_gps;
    std::vector<GSensorValue> m_gsensor;
    uint32_t m_gsensorBytes = 0;
    uint8_t m_gsensorAxis[3] = {0, 0, 0};

    UserDataEntry m_userData[kUserDataEntries];
    uint8_t m_userWrite = 0;
    uint8_t m_userRead = 0;
    std::atomic<int> m_lastPresented{0};
    std::atomic<bool> m_userStopping{false};
    RecordingOpener m_opener{[this](const RecordingOpenRequest& r) { return OpenRequested(r); },
                             [this](int frame) { PlayCtrl::SeekTo(frame); }};
};

}  // namespace zr
