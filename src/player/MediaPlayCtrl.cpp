#include "player/MediaPlayCtrl.h"

#include <cstdlib>
#include <cstring>

#include "container/GSensorConversion.h"
#include "container/GpsConversion.h"
#include "container/ZRAVICodec.h"
#include "container/ZRCardAVICodec.h"
#include "engine/RecordingTime.h"
#include "platform/Trace.h"
#include "player/ZRCtrl.h"

namespace zr {
MediaPlayCtrl::MediaPlayCtrl(ZRCtrl* owner, EngineClock& clock, QDiskSystem* card)
    : PlayCtrl(clock), m_owner(owner), m_catalogue(card) {
    for (int i = 0; i < 2; ++i) {
        m_pcPair[i] = std::make_unique<ZRAVICodec>();
        m_cardPair[i] = std::make_unique<ZRCardAVICodec>(card);
    }
    SetSourceKind(RecordingCatalogue::kPcFiles);
}

MediaPlayCtrl::~MediaPlayCtrl() {
    ShutdownThreads();
    DetachDecoders();
    ClearUserData();
}

int MediaPlayCtrl::SetSourceKind(int kind) {
    if (IsPlaying()) Stop();
    m_catalogue.SetKind(kind);
    SetPlaylist({});
    if (m_catalogue.Kind() == RecordingCatalogue::kCard)
        return AttachDecoders(m_cardPair[0].get(), m_cardPair[1].get());
    return AttachDecoders(m_pcPair[0].get(), m_pcPair[1].get());
}

int MediaPlayCtrl::LoadFile(const std::string& path) {
    const int count = m_catalogue.LoadFile(path);
    if (count == 1 && m_catalogue.Kind() == RecordingCatalogue::kPcFiles) OpenSingle(path);
    return count;
}

int MediaPlayCtrl::LoadFileList(const std::string& folder) {
    const int count = m_catalogue.LoadFileList(folder);
    SetPlaylist(m_catalogue.Playlist());
    return count;
}

int MediaPlayCtrl::LoadFileList(const std::vector<std::string>& paths) {
    const int count = m_catalogue.LoadFileList(paths);
    SetPlaylist(m_catalogue.Playlist());
    return count;
}

std::vector<GPSPoint> MediaPlayCtrl::GetGPSData(int first, int count) {
    std::vector<GPSPoint> points;
    if (!m_owner) return points;
    ZRCodecInstance* codec = nullptr;
    for (int i = 0; i < count; ++i) {
        codec = OpenForLookup(first + i);
        if (!codec) {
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

bool MediaPlayCtrl::Post(int message, intptr_t value) {
    return m_owner && m_owner->PostToUI(message, value);
}

void MediaPlayCtrl::PostCopy(int message, const void* data, size_t size) {
    void* copy = std::malloc(size ? size : 1);
    if (!copy) return;
    if (size) std::memcpy(copy, data, size);
    if (!Post(message, reinterpret_cast<intptr_t>(copy))) std::free(copy);
}

void MediaPlayCtrl::ClearUserData() {
    for (auto& e : m_userData) {
        std::free(e.Record);
        e = UserDataEntry{};
    }
    m_userRead = m_userWrite = 0;
}

void MediaPlayCtrl::ResetAudio() {
    if (m_owner)
        if (AudioOutputInstance* audio = m_owner->AudioOutput(0)) audio->Reset();
}

int MediaPlayCtrl::LoadGPSPoints() {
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
    m_gsensor.clear();
    m_gsensorHead = msg::GSensorInfo{};
    GSensorHead head{};
    uint32_t size = 0;
    uint8_t* data = m_codec ? m_codec->ReadGSensorData(&size, &head) : nullptr;
    if (!data || size == 0) {
        if (data) m_codec->FreeData(data);
        PostCopy(msg::kGSensorInfo, &m_gsensorHead, sizeof m_gsensorHead);
        return 0;
    }
    m_gsensor = ConvertGSensorSamples(data, size, head.Axis);
    m_codec->FreeData(data);
    m_gsensorHead.ByteCount = static_cast<uint32_t>(m_gsensor.size() * sizeof(GSensorValue));
    std::memcpy(m_gsensorHead.Axis, head.Axis, sizeof head.Axis);
    PostCopy(msg::kGSensorInfo, &m_gsensorHead, sizeof m_gsensorHead);
    PostCopy(msg::kGSensorData, m_gsensor.data(), m_gsensorHead.ByteCount);
    return 0;
}

int MediaPlayCtrl::ReadCurrentHeader() {
    m_haveHeader = false;
    m_startTime = 0;
    if (!m_codec) return -1;
    uint32_t size = 0;
    ZRAVIHeader* header = m_codec->ReadHeader(&size);
    if (!header) return -1;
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
    if (static_cast<uint32_t>(size) > capacity) size = static_cast<int32_t>(capacity);
    if (write + size > base + capacity) write = base;
    uint8_t* at = write;
    if (data) std::memcpy(at, data, static_cast<size_t>(size));
    write += size;
    if (write > base + wrapMark) write = base;
    return at;
}

int MediaPlayCtrl::OnVideoFrame(AVIVideoFrame* v) {
    if (!m_videoBase) {
        m_ownVideo.reset(new uint8_t[ZRCtrl::kVideoQueueBytes]);
        m_videoBase = m_videoWrite = m_ownVideo.get();
        m_videoCapacity = ZRCtrl::kVideoQueueBytes;
    }
    _frame_t& f = m_vframe;
    f.ftype = v->FormatId == kVideoH264 ? ft_h264 : ft_mjpeg;
    f.fsize = v->Size;
    f.Data = Place(m_videoBase, m_videoCapacity, kVideoWrapMark, m_videoWrite, v->Data, f.fsize);
    f.Time = m_startTime + FrameSecond(v->Pts, m_frameRate.load());
    f.FrameNumber = v->FrameNumber;
    f.PrivateSize = f.PrivateData = 0;
    f.SpeedIndex = m_owner ? m_owner->Settings().displaySpeedIndex.load() : 1;

    if (m_userRead != m_userWrite && v->Pts >= m_userData[m_userRead].Pts) {
        UserDataEntry& e = m_userData[m_userRead];
        if (Post(msg::kUserData, reinterpret_cast<intptr_t>(e.Record)))
            e.Record = nullptr;  // the receiver frees it
        std::free(e.Record);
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
    m_lastPresented.store(v->FrameNumber);
    return 0;
}

int MediaPlayCtrl::OnAudioChunk(AVIAudioChunk* a, int64_t* latencyMs) {
    if (a->UserDataSize > 0 && a->UserData) {
        // Copied now: the chunk's memory is reused long before the video
        // reaches its time.
        UserDataEntry& e = m_userData[m_userWrite];
        std::free(e.Record);
        e.Pts = a->Pts;
        e.Size = static_cast<uint32_t>(a->UserDataSize);
        e.Record = static_cast<uint8_t*>(std::malloc(e.Size));
        if (e.Record) std::memcpy(e.Record, a->UserData, e.Size);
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
    f.Time = a->Pts;
    f.SpeedIndex = m_owner->Settings().displaySpeedIndex.load();
    return audio->Process(f, latencyMs);
}

void MediaPlayCtrl::OnOpened(MediaDecoderInstance* decoder) {
    m_codec = dynamic_cast<ZRCodecInstance*>(decoder);
    m_frameRate.store(decoder ? decoder->GetFrameRate() : 0);
    if (m_owner) {
        m_owner->m_frameRateIs25.store(decoder && decoder->GetFrameRate() == 25 ? 1 : 0);
        if (VideoContextInstance* video = m_owner->VideoContext(0)) video->Reset();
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
        if (wave && wave->formatTag != 0)
            if (AudioOutputInstance* audio = m_owner->AudioOutput(0))
                audio->SetFormat(wave->formatTag, wave->channels,
                                 static_cast<int>(wave->samplesPerSec), wave->bitsPerSample);
    }
    LoadGPSPoints();
    LoadGSensor();
    ReadCurrentHeader();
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
            if (!m_gsensor.empty()) {
                m_gsensorHead.ByteCount = 0;
                PostCopy(msg::kGSensorInfo, &m_gsensorHead, sizeof m_gsensorHead);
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
                    if (!queued || m_owner->m_stopFlag.load()) break;
                    Clock().Poll(10);
                }
                if (m_owner->m_stopFlag.load()) return 1;
            }
            Post(msg::kPlayIdle, 0);
            ResetAudio();
            ClearUserData();
            return 0;
        case kEventSeek: {
            const int frame = static_cast<int>(arg);
            if (frame != m_lastPresented.load()) {
                GpsFrameState state;
                m_gps.AfterSeek(frame, state);
                Post(msg::kFramePos, frame);
            }
            ResetAudio();
            return 0;
        }
        case kEventTotalFrames:
            Post(msg::kTrackLength, arg);
            Post(msg::kTrackApply, 0);
            Post(msg::kFramePos, 0);
            return 0;
        case kEventBeforeNext:
            return m_owner && m_owner->m_stopFlag.load() ? 1 : 0;
        case kEventIndex:
            Post(msg::kPlayNext, arg);
            return 0;
        case kEventAudioReset:
            ResetAudio();
            return 0;
        case kEventSpeed:
            if (arg != 4) ResetAudio();
            return 0;
        default:
            return 0;
    }
}

}  // namespace zr
