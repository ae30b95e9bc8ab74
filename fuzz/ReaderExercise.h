#pragma once
// Drives every read operation of a codec over an opened recording, with
// bounded loops: what a player, the probe command and a backup would do.
#include <cstdint>

#include "container/AVIDec.h"
#include "container/ZRCodecInstance.h"

namespace zr::fuzz {

inline void ExerciseStreams(AVIDec& dec, uint32_t seekTo) {
    constexpr int kMaxReads = 256;
    AVIVideoFrame* frame = nullptr;
    for (int i = 0; i < kMaxReads && dec.ReadVideo(&frame, i % 3 == 2 ? 1 : 0); ++i) {
    }
    AVIAudioChunk* audio = nullptr;
    for (int i = 0; i < kMaxReads && dec.ReadAudio(&audio); ++i) {
    }
    dec.SeekVideo(seekTo);
    if (frame) {
        for (int i = 0; i < kMaxReads && dec.ReadVideoInto(frame, 0); ++i) {
        }
    }
    if (audio) {
        for (int i = 0; i < kMaxReads && dec.ReadAudioInto(audio); ++i) {
        }
    }
    dec.FreeVideo(frame);
    dec.FreeAudio(audio);
    dec.Seek(0);
    AVIChunk* chunk = nullptr;
    for (int i = 0; i < kMaxReads && dec.ReadNextChunk(&chunk); ++i) {
    }
    dec.FreeChunk(chunk);
    dec.SkipVideo(5);
    dec.SkipAudio();
    (void)dec.GetCurrentTime();
    (void)dec.GetFrameDuration();
}

inline void ExerciseVendorData(ZRCodecInstance& codec) {
    uint32_t size = 0;
    codec.FreeData(codec.ReadHeader(&size));
    codec.FreeData(codec.ReadGPSData(&size));
    GSensorHead head{};
    codec.FreeData(codec.ReadGSensorData(&size, &head));
    IqHead iq{};
    codec.FreeData(codec.ReadIQData(&size, &iq));
}

}  // namespace zr::fuzz
