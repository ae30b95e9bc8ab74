/*
 * Plays audio frames through an AudioDevice's looping buffer of kBlockCount blocks. Each block
 * holds one second of sound (channels * bits * rate / 8 bytes). Process writes one block per frame
 * at m_write and starts playback after the first block. Later calls compare the write offset with
 * the play cursor: they either report the queued milliseconds, or stop and rewind when the writer
 * has fallen behind or run too far ahead. m_wrapMark keeps the offset where writing wrapped to 0,
 * so queued time can be counted across the wrap. One mutex guards the device and the write state;
 * StopAndRewind, AdvanceWrite and FillBlock assume it is held.
 */
#include "present/CAudioCtx.h"

#include <cstring>
#include <vector>

#include "platform/Trace.h"
#include "present/ImaAdpcm.h"
#include "present/SdlAudioDevice.h"

namespace zr {

// A null device falls back to an SdlAudioDevice.
CAudioCtx::CAudioCtx(std::unique_ptr<AudioDevice> device)
    : m_device(device ? std::move(device) : std::make_unique<SdlAudioDevice>()) {}

CAudioCtx::~CAudioCtx() {
    StopAndJoin();
    Release();
}

// Opens only when the device is not already open, and makes a buffer only when none exists, so
// repeated calls are harmless.
bool CAudioCtx::Init() {
    std::lock_guard lock(m_mutex);
    if (!m_device->IsOpen() && !m_device->Open()) {
        ZR_TRACE("DirectSound: DirectSoundCreate8 cannot create DirectSound Object!");
        ZR_TRACE("CAudioCtx: can't create DirectSound Object...");
        return false;
    }
    return m_device->HasBuffer() || CreateBuffer();
}

// Notifications sit mid-block. Example: mono, 16-bit, 8080 Hz gives a block of 16160 bytes and
// positions 8080, 24240, 40400 and so on.
bool CAudioCtx::CreateBuffer() {
    AudioBufferFormat format;
    format.channels = m_channels;
    format.sampleRate = m_sampleRate;
    format.bitsPerSample = m_bits;
    std::vector<uint32_t> positions;
    for (uint32_t i = 0; i < kBlockCount; ++i)
        positions.push_back(i * m_blockSize + m_blockSize / 2);
    return m_device->CreateBuffer(format, m_blockSize * kBlockCount, positions);
}

// Reset takes m_mutex itself, and std::mutex is not recursive, so it runs before the lock here.
void CAudioCtx::Release() {
    Reset();
    std::lock_guard lock(m_mutex);
    m_device->ReleaseBuffer();
    m_device->Close();
}

// bitsPerSample is not compared, so a change in bits alone keeps the current buffer and returns
// true.
bool CAudioCtx::SetFormat(int formatTag, int channels, int sampleRate, int bitsPerSample) {
    std::lock_guard lock(m_mutex);
    if (formatTag == m_formatTag && channels == m_channels && sampleRate == m_sampleRate)
        return true;
    if (m_device->HasBuffer()) {
        m_device->SetVolume(kSilence);
        m_device->Stop();
        m_device->SetPosition(0);
    }
    m_playing = false;
    m_write = 0;
    m_wrapMark = 0;
    // Zero or negative values fall back to mono and 8080 Hz.
    const int wantChannels = channels > 0 ? channels : 1;
    const int wantRate = sampleRate > 0 ? sampleRate : 8080;
    if (wantChannels > kMaxChannels || wantRate < kMinSampleRate || wantRate > kMaxSampleRate) {
        // A damaged header's format would size the ring in gigabytes: the
        // recording plays without sound instead.
        ZR_TRACE("CAudioCtx::SetFormat - unsupported format: tag %d, %d channels, %d Hz\n",
                 formatTag, channels, sampleRate);
        // With the tag cleared, a later call with the same values is not seen as unchanged and is
        // checked again.
        m_formatTag = kNoFormat;
        m_device->ReleaseBuffer();
        return false;
    }
    m_formatTag = formatTag;
    m_channels = wantChannels;
    m_sampleRate = wantRate;
    // 4-bit ADPCM plays as 16-bit PCM.
    m_bits = formatTag == kTagImaAdpcm && bitsPerSample == 4 ? 16 : bitsPerSample;
    if (m_bits != 8 && m_bits != 16) m_bits = 16;
    // Widened to 64 bits before multiplying. Example: 2 channels, 16 bits, 48000 Hz gives 192000
    // bytes per block.
    m_blockSize = static_cast<uint32_t>(int64_t{m_channels} * m_bits * m_sampleRate / 8);
    m_device->ReleaseBuffer();
    // Before Init has opened the device no buffer can be made; Init makes it later using these
    // values.
    if (!m_device->IsOpen()) return false;
    return CreateBuffer();
}

void CAudioCtx::StopAndRewind() {
    m_playing = false;
    m_device->Stop();
    m_write = 0;
    m_wrapMark = 0;
    m_device->SetPosition(0);
}

// Wraps once the next block would not fit. With a buffer of whole blocks, the wrap happens when
// m_write reaches the buffer size, so m_wrapMark equals that size.
void CAudioCtx::AdvanceWrite() {
    m_write += m_blockSize;
    if (m_write + m_blockSize > BufferSize()) {
        m_wrapMark = m_write;
        m_write = 0;
    }
}

// A frame of exactly one block is copied raw. Otherwise IMA and MS ADPCM are both decoded here. A
// decoded length other than one block, or any other tag, silences the block: 0x80 for unsigned
// 8-bit, 0 for signed 16-bit.
bool CAudioCtx::FillBlock(const _frame_t& frame, const AudioLockRegions& region) {
    uint8_t* out = region.first;
    const auto size = static_cast<uint32_t>(frame.fsize);
    if (size == m_blockSize) {
        std::memcpy(out, frame.Data, m_blockSize);
        return true;
    }
    size_t used = 0;
    if (m_formatTag == kTagImaAdpcm || m_formatTag == kTagMsAdpcm)
        used = ImaAdpcm::Decode(frame.Data, size, out, m_blockSize, m_bits);
    if (used != m_blockSize) {
        std::memset(out, m_bits == 8 ? 0x80 : 0, m_blockSize);
        ZR_TRACE("CAudioCtx::Process used!=DSB8_NOTIFY_SIZE ");
    }
    return true;
}

// Returns -1 on a device failure and 0 otherwise; queuedMs receives the buffered time, or 0 when
// not playing.
int CAudioCtx::Process(const _frame_t& frame, int64_t* queuedMs) {
    std::lock_guard lock(m_mutex);
    int64_t queued = 0;
    if (queuedMs) *queuedMs = 0;
    if (!m_device->HasBuffer()) {
        ZR_TRACE("CAudioCtx::Process ddsound init failed cuz no device or something ");
        return -1;
    }
    const uint32_t half = BufferSize() / 2;
    if (m_playing) {
        uint32_t play = 0;
        if (!m_device->GetPlayCursor(play)) {
            StopAndRewind();
            ZR_TRACE("CAudioCtx::Process GetCurrentPosition failed ");
            return -1;
        }
        const uint32_t w = m_write;
        // The writer is behind the cursor. This is accepted only after a wrap with the cursor past
        // half. Example with 4 blocks of 16160: wrapMark 64640, w 16160 and play 48480 give
        // (16160-48480+64640)*1000/16160 = 2000 ms.
        if (w < play) {
            if (m_wrapMark == 0 || play <= half) {
                ZR_TRACE(
                    "CAudioCtx::Process Stop playing, &&&&&&&&&&&&&&&&&&&& play pos %d > "
                    "current pos %d ,  diff %d",
                    static_cast<int>(play), static_cast<int>(w), static_cast<int>(play - w));
                StopAndRewind();
            } else {
                queued = (static_cast<int64_t>(w) - play + m_wrapMark) * 1000 / m_blockSize;
            }
        } else if (w - play > half) {
            ZR_TRACE(
                "CAudioCtx::Process Stop playing, &&&&&&&&&&&&&&&&&&&& current pos %d > "
                "play pos %d too much , diff %d",
                static_cast<int>(w), static_cast<int>(play), static_cast<int>(w - play));
            StopAndRewind();
        } else {
            // The cursor has also wrapped, so the mark is no longer needed.
            m_wrapMark = 0;
            queued = static_cast<int64_t>(w - play) * 1000 / m_blockSize;
        }
    }
    if (queuedMs) *queuedMs = queued;
    if (!m_playing) {
        m_write = 0;
        m_wrapMark = 0;
        if (!m_device->SetPosition(0)) {
            ZR_TRACE("CAudioCtx::Process SetCurrentPosition failed ");
            return -1;
        }
    }
    // Such a frame still moves the write offset one block, without locking or writing that block.
    if (frame.fsize < 1 || frame.ftype != ft_imaadpcm || !frame.Data) {
        ZR_TRACE(
            "CAudioCtx::Process audio data ????? afrm.fsize %d < 1 || afrm.ftype %d != "
            "ft_imaadpcm  ",
            frame.fsize, frame.ftype);
        AdvanceWrite();
        return 0;
    }

    AudioLockRegions region;
    AudioDevice::LockResult locked = m_device->Lock(m_write, m_blockSize, region);
    // A lost buffer is restored once and the lock retried.
    if (locked == AudioDevice::LockResult::kLost) {
        ZR_TRACE("CAudioCtx::Process1 DSERR_BUFFERLOST ");
        m_device->Restore();
        locked = m_device->Lock(m_write, m_blockSize, region);
    }
    if (locked != AudioDevice::LockResult::kOk) {
        ZR_TRACE("CAudioCtx::Process2 DSERR_BUFFERLOST ");
        return -1;
    }
    // m_write stays block-aligned inside a buffer of whole blocks, so a full block is expected in
    // the first region alone.
    if (region.second || region.firstBytes != m_blockSize) {
        m_device->Unlock();
        ZR_TRACE("CAudioCtx::Process m_pDSBuf8->Unlock continue");
        return -1;
    }
    FillBlock(frame, region);
    m_device->Unlock();
    AdvanceWrite();

    if (m_playing) return 0;
    // The first written block starts looping playback from position 0 at the stored volume. If
    // playback fails, the write state is reset so the next frame starts over.
    m_device->SetPosition(0);
    m_device->SetVolume(m_volume);
    if (m_device->Play()) {
        m_playing = true;
        ZR_TRACE("CAudioCtx::Process Audio start to play ~~~~~~~~~~~~ ");
        return 0;
    }
    m_write = 0;
    m_wrapMark = 0;
    ZR_TRACE("CAudioCtx::Process Start to play failed XXX ");
    return -1;
}

// The device is silenced before it stops, as in SetFormat.
void CAudioCtx::Reset() {
    std::lock_guard lock(m_mutex);
    m_playing = false;
    m_write = 0;
    m_wrapMark = 0;
    if (m_device->HasBuffer()) {
        m_device->SetVolume(kSilence);
        m_device->Stop();
        m_device->SetPosition(0);
    }
}

// The value is kept for when playback starts, even if no buffer exists yet.
void CAudioCtx::SetVolume(int32_t volume) {
    std::lock_guard lock(m_mutex);
    m_volume = volume;
    if (m_device->HasBuffer()) m_device->SetVolume(volume);
}

uint32_t CAudioCtx::WriteOffset() const {
    std::lock_guard lock(m_mutex);
    return m_write;
}

uint32_t CAudioCtx::WrapMark() const {
    std::lock_guard lock(m_mutex);
    return m_wrapMark;
}

bool CAudioCtx::Playing() const {
    std::lock_guard lock(m_mutex);
    return m_playing;
}

int32_t CAudioCtx::Volume() const {
    std::lock_guard lock(m_mutex);
    return m_volume;
}

}  // namespace zr
