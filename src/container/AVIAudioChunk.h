#pragma once
// One audio chunk (one second of sound) handed out by the reader: a head
// followed in the same allocation by the audio bytes and room for the
// chunk's user-data record.
#include <cstdint>

#include "container/AviLayout.h"
#include "container/MediaFormat.h"

namespace zr {

struct AVIAudioChunk {
    int32_t FormatId;
    int32_t Rate;
    int32_t Size;  // bytes of audio data
    int32_t Reserved0;
    uint8_t* Data;  // the audio bytes, right after the head
    int32_t Reserved1;
    uint8_t* UserData;     // user-data record (kUserDataRecordHead + bytes), or null
    int32_t UserDataSize;  // 12 + user-data length, or 0
    int32_t Reserved2;
    int64_t Pts;        // presentation time in nanoseconds
    uint32_t Capacity;  // audio bytes the buffer holds (user-data room comes on top)

    // User-data record at UserData: int32 audio chunk number, int32 12,
    // int32 length, then the bytes.
    static constexpr uint32_t kUserDataRecordHead = 12;
    static constexpr uint32_t kUserDataRoom = kUserDataRecordHead + avi::kMaxUserDataLength;

    // A zeroed record with room for `capacity` audio bytes; null when memory is short.
    static AVIAudioChunk* Create(uint32_t capacity);
    // Grows the record to hold `capacity` audio bytes. Returns the (possibly
    // moved) record, or null when memory is short (the record is then unchanged).
    static AVIAudioChunk* Grow(AVIAudioChunk* chunk, uint32_t capacity);
    static void Free(AVIAudioChunk* chunk);

    void CopyFormat(const AudioFormat& format) {
        FormatId = format.FormatId;
        Rate = format.Rate;
    }
    // Places the user-data record after the Size audio bytes; the caller then
    // fills UserDataBytes(). length must be at most kMaxUserDataLength.
    void PlaceUserData(int32_t chunkNumber, uint32_t length);
    uint8_t* UserDataBytes() { return UserData ? UserData + kUserDataRecordHead : nullptr; }
    // Length of the user data (0 when there are none).
    uint32_t UserDataLength() const;
};

}  // namespace zr
