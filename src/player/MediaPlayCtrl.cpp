/*
 * Couples the playback engine with the recording catalogue and the opener thread. Catalogue and
 * engine commands from the UI thread first settle the opener, while StartPlayIndex and StartSeek
 * hand opens and seeks over to it. Engine callbacks place each video frame and audio chunk in the
 * owner's channel-0 queues, or in buffers of the controller's own, attach GPS state and any
 * user-data record that is due, and pass them to the owner's contexts. OnOpened loads the new
 * recording's GPS points, G-sensor samples and header, and OnEvent turns engine events into UI
 * messages. m_userStopping is raised around user stops, opener work and shutdown, and tells the
 * end-of-list handling not to drain the queues or open the next entry.
 */
#include "player/MediaPlayCtrl.h"

#include <cstdlib>
#include <cstring>

#include "container/GSensorConversion.h"
#include "container/GSensorEvents.h"
#include "container/GpsConversion.h"
#include "container/ZRAVICodec.h"
#include "container/ZRCardAVICodec.h"
#include "engine/RecordingTime.h"
#include "platform/Trace.h"
#include "player/ZRCtrl.h"

namespace zr {
// Both codec pairs are built up front, and the card pair reads through `card`. SetSourceKind then
// attaches the PC pair, so a new controller starts on PC files with an empty playlist.
MediaPlayCtrl::MediaPlayCtrl(ZRCtrl* owner, EngineClock& clock, QDiskSystem* card)
    : PlayCtrl(clock), m_owner(owner), m_catalogue(card) {
    for (int i = 0; i < 2; ++i) {
        m_pcPair[i] = std::make_unique<ZRAVICodec>();
        m_cardPair[i] = std::make_unique<ZRCardAVICodec>(card);
    }
    SetSourceKind(RecordingCatalogue::kPcFiles);
}

MediaPlayCtrl::~MediaPlayCtrl() {
    // Waits for any open or seek still queued or running, then ends the opener thread before the
    // engine's own threads go.
    m_opener.Shutdown();
    PrepareShutdown();  // an open that ended meanwhile cleared it
    ShutdownThreads();
    DetachDecoders();
    ClearUserData();
}

int MediaPlayCtrl::SetSourceKind(int kind) {
    // A queued seek belongs to the old source, so it is dropped and running opens finish before
    // the playlist is emptied and the other decoder pair is attached.
    SettleDroppingSeek();
    if (IsPlaying()) Stop();
    m_catalogue.SetKind(kind);
    SetPlaylist({});
    // Card sources get the card pair; every other kind gets the PC pair.
    if (m_catalogue.Kind() == RecordingCatalogue::kCard)
        return AttachDecoders(m_cardPair[0].get(), m_cardPair[1].get());
    return AttachDecoders(m_pcPair[0].get(), m_pcPair[1].get());
}

int MediaPlayCtrl::LoadFile(const std::string& path) {
    SettleDroppingSeek();
    const int count = m_catalogue.LoadFile(path);
    // Only a PC source with exactly one loaded file is opened at once. A card source, or a count
    // other than 1, only loads the catalogue.
    if (count == 1 && m_catalogue.Kind() == RecordingCatalogue::kPcFiles) OpenSingle(path);
    return count;
}

int MediaPlayCtrl::LoadFileList(const std::string& folder) {
    SettleDroppingSeek();
    const int count = m_catalogue.LoadFileList(folder);
    SetPlaylist(m_catalogue.Playlist());
    return count;
}

int MediaPlayCtrl::LoadFileList(const std::vector<std::string>& paths) {
    SettleDroppingSeek();
    const int count = m_catalogue.LoadFileList(paths);
    SetPlaylist(m_catalogue.Playlist());
    return count;
}

int MediaPlayCtrl::Reload(const std::vector<std::string>& pcFiles) {
    // The open recording closes as a user close, so the end-of-list handling neither drains the
    // queues nor opens a next entry while the catalogue is reread.
    CloseForUser();
    const int count = m_catalogue.Reload(pcFiles);
    SetPlaylist(m_catalogue.Playlist());
    return count;
}

// Entries first..first+count-1 are opened one by one through lookup codecs, so the playing
// recording is not touched. Each entry's converted GPS block is appended before its codec is
// closed. Entries that fail to open or have no GPS block add nothing, and a null owner or a count
// of 0 or less gives an empty list.
std::vector<GPSPoint> MediaPlayCtrl::GetGPSData(int first, int count) {
    std::vector<GPSPoint> points;
    if (!m_owner) return points;
    ZRCodecInstance* codec = nullptr;
    for (int i = 0; i < count; ++i) {
        codec = OpenForLookup(first + i);
        if (!codec) {
            // The logged index is the offset i within the request, not the catalogue index first +
            // i.
            ZR_LOG("MediaPlayCtrl::GetGPSData - codec==NULL , index = %d \n", i);
            continue;
        }
        uint32_t size = 0;
        uint8_t* data = codec->ReadGPSData(&size);
        if (data) {
            const auto converted = ConvertGpsBlock(data, size);
            points.insert(points.end(), converted.begin(), converted.end());
            codec->FreeData(data);
        }
        CloseLookup(codec);
    }
    return points;
}

// Reads through a lookup codec like GetGPSData does. The samples are converted with the head's
// axis bytes before HarshEventFrames compares them with thresholdG.
std::vector<int> MediaPlayCtrl::GetHarshFrames(int index, double thresholdG) {
    std::vector<int> frames;
    ZRCodecInstance* codec = m_owner ? OpenForLookup(index) : nullptr;
    if (!codec) return frames;
    uint32_t size = 0;
    GSensorHead head{};
    if (uint8_t* data = codec->ReadGSensorData(&size, &head)) {
        frames = HarshEventFrames(ConvertGSensorSamples(data, size, head.Axis), thresholdG);
        codec->FreeData(data);
    }
    CloseLookup(codec);
    return frames;
}

bool MediaPlayCtrl::Post(int message, intptr_t value,
                         std::shared_ptr<const MessagePayload> payload) {
    // False without an owner, or when the owner could not queue the message.
    return m_owner && m_owner->PostToUI(message, value, std::move(payload));
}

void MediaPlayCtrl::PostGSensorInfo() {
    auto info = std::make_shared<msg::GSensorInfo>();
    info->ByteCount = m_gsensorBytes;
    std::memcpy(info->Axis, m_gsensorAxis, sizeof info->Axis);
    Post(msg::kGSensorInfo, 0, std::move(info));
}

void MediaPlayCtrl::ClearUserData() {
    // Resetting the entries releases their shared records, and with both indices at 0 the ring
    // reads as empty.
    for (auto& e : m_userData) e = UserDataEntry{};
    m_userRead = m_userWrite = 0;
}

void MediaPlayCtrl::ResetAudio() {
    if (m_owner)
        if (AudioOutputInstance* audio = m_owner->AudioOutput(0)) audio->Reset();
}

uint64_t MediaPlayCtrl::StartPlayIndex(int index, int seekFrame, bool stopFirst) {
    return m_opener.Request(index, seekFrame, stopFirst);
}

// Runs on the opener thread. The report is shared with the returned Tell, so it lives until
// RecordingOpener decides whether to post it; it is posted with the playlist index as the message
// value.
RecordingOpener::Tell MediaPlayCtrl::OpenRequested(const RecordingOpenRequest& request) {
    auto report = std::make_shared<msg::RecordingOpenReport>();
    report->Serial = request.Serial;
    report->Index = request.Index;
    report->SeekFrame = request.SeekFrame;
    // No next recording is opened and no end waited for while this one opens.
    m_userStopping.store(true);
    // Base-class calls are used because MediaPlayCtrl's own Stop, PlayIndex and SeekTo would call
    // DropSeek and forget a seek queued behind this open.
    if (request.StopFirst) PlayCtrl::Stop();
    report->Result = PlayCtrl::PlayIndex(request.Index);
    // Frame is filled only when the open succeeded (Result 0) and a seek target was given;
    // otherwise it keeps the report's default.
    if (report->Result == 0 && request.SeekFrame >= 0)
        report->Frame = PlayCtrl::SeekTo(request.SeekFrame);
    m_userStopping.store(false);
    return [this, report] { Post(msg::kRecordingOpened, report->Index, report); };
}

void MediaPlayCtrl::StartSeek(int frame) {
    // The seek runs inline only when the opener has nothing queued or running and the engine
    // plays. A paused or stopped engine would read and show the frame on the caller's thread, so
    // in that case the seek goes to the opener, behind any open.
    if (m_opener.Idle() && PlayCtrl::IsPlaying()) {
        PlayCtrl::SeekTo(frame);  // only sets the playback's target
        return;
    }
    m_opener.RequestSeek(frame);
}

void MediaPlayCtrl::SettleDroppingSeek() {
    m_opener.DropSeek();
    m_opener.Settle();
}

int MediaPlayCtrl::PlayIndex(int index) {
    SettleDroppingSeek();
    return PlayCtrl::PlayIndex(index);
}
int MediaPlayCtrl::Play() {
    // Play and Pause wait for the opener without dropping a queued seek, so a seek asked for
    // before them still lands first.
    SettleOpen();
    return PlayCtrl::Play();
}
int MediaPlayCtrl::Pause() {
    SettleOpen();
    return PlayCtrl::Pause();
}
int MediaPlayCtrl::Stop() {
    SettleDroppingSeek();
    return PlayCtrl::Stop();
}
int MediaPlayCtrl::SeekTo(int frame) {
    SettleDroppingSeek();
    return PlayCtrl::SeekTo(frame);
}
int MediaPlayCtrl::CloseFile() {
    SettleDroppingSeek();
    return PlayCtrl::CloseFile();
}

// While the flag is up, kEventEnd returns 1 without draining the queues, and kEventBeforeNext
// returns 1 so no next entry is opened.
int MediaPlayCtrl::StopForUser() {
    SettleDroppingSeek();
    m_userStopping.store(true);
    const int r = Stop();
    m_userStopping.store(false);
    return r;
}

int MediaPlayCtrl::CloseForUser() {
    SettleDroppingSeek();
    m_userStopping.store(true);
    const int r = CloseFile();
    m_userStopping.store(false);
    return r;
}

int MediaPlayCtrl::LoadGPSPoints() {
    // Without a codec or a GPS block the lookup is reset with an empty list, so the previous
    // recording's points never carry over.
    if (!m_owner) return -1;
    std::vector<GPSPoint> points;
    if (m_codec) {
        uint32_t size = 0;
        if (uint8_t* data = m_codec->ReadGPSData(&size)) {
            points = ConvertGpsBlock(data, size);
            m_codec->FreeData(data);
        }
    }
    m_gps.Reset(std::move(points));
    return 0;
}

int MediaPlayCtrl::LoadGSensor() {
    if (!m_owner) return -1;
    // Cleared first, so a recording without samples posts a zero byte count and zero axes rather
    // than the previous recording's head.
    m_gsensor.clear();
    m_gsensorBytes = 0;
    std::memset(m_gsensorAxis, 0, sizeof m_gsensorAxis);
    GSensorHead head{};
    uint32_t size = 0;
    uint8_t* data = m_codec ? m_codec->ReadGSensorData(&size, &head) : nullptr;
    if (!data || size == 0) {
        if (data) m_codec->FreeData(data);
        PostGSensorInfo();
        return 0;
    }
    m_gsensor = ConvertGSensorSamples(data, size, head.Axis);
    m_codec->FreeData(data);
    // Counts converted values, not raw bytes: for example, 100 samples give 100 *
    // sizeof(GSensorValue).
    m_gsensorBytes = static_cast<uint32_t>(m_gsensor.size() * sizeof(GSensorValue));
    std::memcpy(m_gsensorAxis, head.Axis, sizeof head.Axis);
    PostGSensorInfo();
    // The receiver keeps its own copy: the controller's changes with the next recording.
    auto samples = std::make_shared<msg::GSensorSamples>();
    samples->Samples = m_gsensor;
    Post(msg::kGSensorData, 0, std::move(samples));
    return 0;
}

int MediaPlayCtrl::ReadCurrentHeader() {
    // Reset first, so a failed read leaves no start time from the previous recording.
    m_haveHeader = false;
    m_startTime = 0;
    if (!m_codec) return -1;
    uint32_t size = 0;
    ZRAVIHeader* header = m_codec->ReadHeader(&size);
    if (!header) return -1;
    // A header of any other size is freed without being kept, and the method returns -1.
    if (size == kZRAVIHeaderSize) {
        m_header = *header;
        m_haveHeader = true;
        m_startTime = LocalTimeFromBytes(m_header.StartTime);
    }
    m_codec->FreeData(header);
    return m_haveHeader ? 0 : -1;
}

// Copies frame bytes into a channel queue's buffer. The write position
// returns to the start past the wrap mark, and also whenever the data would
// not fit before the buffer's end.
uint8_t* MediaPlayCtrl::Place(uint8_t* base, uint32_t capacity, uint32_t wrapMark, uint8_t*& write,
                              const uint8_t* data, int32_t& size) {
    if (!base || size <= 0) {
        size = 0;
        return write;
    }
    // An oversized frame is cut to the whole buffer, and size hands the shortened length back to
    // the caller's frame.
    if (static_cast<uint32_t>(size) > capacity) size = static_cast<int32_t>(capacity);
    // Example with capacity 1000 and wrapMark 800: write at 900 with size 200 would end at 1100,
    // so the frame goes to 0 and write becomes 200. Write at 700 with size 150 goes to 700, and
    // the new write of 850 is past 800, so the next frame starts at 0.
    if (write + size > base + capacity) write = base;
    uint8_t* at = write;
    // With null data the space is still reserved but left unfilled.
    if (data) std::memcpy(at, data, static_cast<size_t>(size));
    write += size;
    if (write > base + wrapMark) write = base;
    return at;
}

int MediaPlayCtrl::OnVideoFrame(AVIVideoFrame* v) {
    // When the owner's queues were not opened, frames go into a buffer of the controller's own,
    // sized like the owner's video queue.
    if (!m_videoBase) {
        m_ownVideo.reset(new uint8_t[ZRCtrl::kVideoQueueBytes]);
        m_videoBase = m_videoWrite = m_ownVideo.get();
        m_videoCapacity = ZRCtrl::kVideoQueueBytes;
    }
    // m_vframe is reused for every frame, so fields not set below keep the previous frame's
    // values; with no fix, for example, the last position stays.
    _frame_t& f = m_vframe;
    f.ftype = v->FormatId == kVideoH264 ? ft_h264 : ft_mjpeg;
    f.fsize = v->Size;
    f.Data = Place(m_videoBase, m_videoCapacity, kVideoWrapMark, m_videoWrite, v->Data, f.fsize);
    f.Time = TimeInRecording(m_startTime, FrameSecond(v->Pts, m_frameRate.load()));
    f.FrameNumber = v->FrameNumber;
    f.PrivateSize = f.PrivateData = 0;
    // Speed index 1 is used when there is no owner to read the display setting from.
    f.SpeedIndex = m_owner ? m_owner->Settings().displaySpeedIndex.load() : 1;

    // At most one user-data record is posted per video frame, once the frame's Pts reaches the
    // oldest record's Pts. Later records wait for the following frames.
    if (m_userRead != m_userWrite && v->Pts >= m_userData[m_userRead].Pts) {
        UserDataEntry& e = m_userData[m_userRead];
        Post(msg::kUserData, 0, std::move(e.Record));
        e = UserDataEntry{};
        ++m_userRead;
    }

    const GpsFrameState gps = m_gps.ForFrame(v->FrameNumber);
    f.GpsState = gps.State;
    if (gps.State == GpsFrameState::kFix) {
        f.Latitude = gps.Latitude;
        f.Longitude = gps.Longitude;
        f.Speed = gps.Speed;
        f.Direction = gps.Direction;
    }
    if (m_owner)
        if (VideoContextInstance* video = m_owner->VideoContext(0)) video->ProcessFrame(f);
    // Stored after the context took the frame, so kEventSeek can tell whether the target is
    // already on screen.
    m_lastPresented.store(v->FrameNumber);
    return 0;
}

int MediaPlayCtrl::OnAudioChunk(AVIAudioChunk* a, int64_t* latencyMs) {
    // User data is queued before the audio checks, so it is kept even for chunks with no audio
    // data or no output.
    if (a->UserDataSize > 0 && a->UserData) {
        // Copied now: the chunk's memory is reused long before the video
        // reaches its time.
        UserDataEntry& e = m_userData[m_userWrite];
        auto record = std::make_shared<msg::UserDataRecord>();
        record->Bytes.assign(a->UserData, a->UserData + a->UserDataSize);
        e.Pts = a->Pts;
        e.Record = std::move(record);
        // m_userWrite and m_userRead are uint8_t, so they wrap from 255 to 0, exactly at the 256
        // entries of m_userData.
        ++m_userWrite;
        if (m_userWrite == m_userRead) ++m_userRead;  // full: the oldest goes
    }
    if (!a->Data) return 0;
    if (a->FormatId == 0) return -1;
    AudioOutputInstance* audio = m_owner ? m_owner->AudioOutput(0) : nullptr;
    if (!audio) return kAudioNoClock;
    if (!m_audioBase) {
        m_ownAudio.reset(new uint8_t[ZRCtrl::kAudioQueueBytes]);
        m_audioBase = m_audioWrite = m_ownAudio.get();
        m_audioCapacity = ZRCtrl::kAudioQueueBytes;
    }
    _frame_t& f = m_aframe;
    f.ftype = ft_imaadpcm;
    f.fsize = a->Size;
    f.Data = Place(m_audioBase, m_audioCapacity, kAudioWrapMark, m_audioWrite, a->Data, f.fsize);
    // Audio keeps its raw Pts as Time, while video frames get a time within the recording.
    f.Time = a->Pts;
    // m_owner is non-null here, since audio was obtained from it.
    f.SpeedIndex = m_owner->Settings().displaySpeedIndex.load();
    return audio->Process(f, latencyMs);
}

void MediaPlayCtrl::OnOpened(MediaDecoderInstance* decoder) {
    // A decoder that is not a ZRCodecInstance leaves m_codec null. The GPS, G-sensor and header
    // loads below then find nothing and clear their state.
    m_codec = dynamic_cast<ZRCodecInstance*>(decoder);
    m_frameRate.store(decoder ? decoder->GetFrameRate() : 0);
    if (m_owner) {
        if (VideoContextInstance* video = m_owner->VideoContext(0)) video->Reset();
        // The owner's queues are opened once per controller. If either fails to open, the buffers
        // stay as they were and the next open tries again.
        if (!m_queuesOpened) {
            CVBuffer2* vq = m_owner->VideoQueue(0);
            CABuffer2* aq = m_owner->AudioQueue(0);
            if (vq && aq && vq->Open(&m_vframe) && aq->Open(&m_aframe)) {
                m_videoBase = m_videoWrite = vq->GetBuffer();
                m_videoCapacity = vq->BufferSize();
                m_audioBase = m_audioWrite = aq->GetBuffer();
                m_audioCapacity = aq->BufferSize();
                m_queuesOpened = true;
            }
        }
        const avi::WaveFormat* wave = decoder ? decoder->GetWaveFormat() : nullptr;
        // The audio format is set only when the recording's wave format tag is not 0.
        if (wave && wave->formatTag != 0)
            if (AudioOutputInstance* audio = m_owner->AudioOutput(0))
                audio->SetFormat(wave->formatTag, wave->channels,
                                 static_cast<int>(wave->samplesPerSec), wave->bitsPerSample);
    }
    // These run after m_codec is set, because each one reads from it.
    LoadGPSPoints();
    LoadGSensor();
    ReadCurrentHeader();
    // Reset, so the new recording's first kEventSeek is compared with frame 0 and no user data
    // from the previous recording gets posted.
    m_lastPresented.store(0);
    ClearUserData();
}

int MediaPlayCtrl::OnEvent(int type, intptr_t arg) {
    switch (type) {
        case kEventOpened:
            OnOpened(reinterpret_cast<MediaDecoderInstance*>(arg));
            return 0;
        case kEventClosed:
            if (m_owner)
                if (VideoContextInstance* video = m_owner->VideoContext(0)) video->Reset();
            // Only a recording that had samples posts the zero byte count; m_gsensor itself is
            // kept until the next LoadGSensor.
            if (!m_gsensor.empty()) {
                m_gsensorBytes = 0;
                PostGSensorInfo();
            }
            return 0;
        case kEventPaused:
        case kEventStopped:
            ResetAudio();
            ClearUserData();
            return 0;
        case kEventEnd:
            if (m_owner) {
                // Presentation takes what is queued before the end is told.
                for (;;) {
                    CVBuffer2* vq = m_owner->VideoQueue(0);
                    CABuffer2* aq = m_owner->AudioQueue(0);
                    const bool queued = (vq && vq->GetCount() > 0) || (aq && aq->GetCount() > 0);
                    if (!queued || m_userStopping.load()) break;
                    Clock().Poll(10);
                }
                // Returning 1 under a user stop skips the idle message, the audio reset and the
                // user-data clear.
                if (m_userStopping.load()) return 1;
            }
            Post(msg::kPlayIdle, 0);
            ResetAudio();
            ClearUserData();
            return 0;
        case kEventSeek: {
            const int frame = static_cast<int>(arg);
            // Only a target that differs from the last presented frame updates the GPS lookup and
            // posts kFramePos; audio is reset either way.
            if (frame != m_lastPresented.load()) {
                GpsFrameState state;
                m_gps.AfterSeek(frame, state);
                Post(msg::kFramePos, frame);
            }
            ResetAudio();
            return 0;
        }
        case kEventTotalFrames:
            // A new length is followed by an apply message and a position of 0.
            Post(msg::kTrackLength, arg);
            Post(msg::kTrackApply, 0);
            Post(msg::kFramePos, 0);
            return 0;
        case kEventBeforeNext:
            // 1 keeps the engine from opening the next entry during a user stop, an open on the
            // opener thread or shutdown.
            return m_userStopping.load() ? 1 : 0;
        case kEventIndex:
            Post(msg::kPlayNext, arg);
            return 0;
        case kEventAudioReset:
            ResetAudio();
            return 0;
        case kEventSpeed:
            // Audio is reset for every arg except 4, the value of zr::speed::kNormal.
            if (arg != 4) ResetAudio();
            return 0;
        default:
            return 0;
    }
}

}  // namespace zr
