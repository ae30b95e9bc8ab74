// Reader -> backup round trip: every frame and audio chunk a fuzzed PC
// recording yields is written with the AVI writer into memory, and the file
// written must open again and give back as many frames as were written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "AviFieldMutator.h"
#include "container/AVIEnc.h"
#include "container/ZRAVICodec.h"
#include "storage/VirtualDiskFileIO.h"
#include "support/PreloadedFile.h"

namespace {

// Memory that keeps what was written when the writer closes it.
class KeptFile : public zr::VirtualDiskFileIO {
  public:
    using VirtualDiskFileIO::VirtualDiskFileIO;
    int32_t Close() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zr::test::PreloadedFile in(data, size);
    zr::ZRAVICodec reader(&in);
    if (reader.Open("input.avi", true) != 0) return 0;
    const zr::VideoFormat* format = reader.GetVideoFormat();
    const int32_t fps = reader.GetFrameRate();
    if (!format || fps < 1 || fps > 240) return 0;
    const zr::VideoFormat video{zr::kVideoMjpeg, format->Width, format->Height, 0};
    const zr::AudioFormat audio{zr::kAudio16Mono, 16160};
    const zr::CodecDescription codes{{'M', 'J', 'P', 'G'}, {'M', 'J', 'P', 'G'}, 3};

    KeptFile out(8u << 20);
    zr::AVIEnc writer(&out);
    if (writer.Open("out.avi", 0, &video, &codes, fps, &audio, 0) != 0) return 0;
    uint32_t written = 0;
    zr::AVIVideoFrame* frame = nullptr;
    zr::AVIAudioChunk* chunk = nullptr;
    for (int second = 0; second < 8; ++second) {
        for (int i = 0; i < fps && reader.ReadVideo(&frame, 0); ++i) {
            if (frame->Size <= 0 || static_cast<uint32_t>(frame->Size) > frame->Capacity) continue;
            frame->FormatId = zr::kVideoMjpeg;
            // The writer rounds a frame up to 4 bytes from the caller's buffer.
            if ((frame->Size + 3u) / 4 * 4 > frame->Capacity) continue;
            if (writer.WriteVideo(frame) != 0) break;
            ++written;
        }
        if (reader.ReadAudio(&chunk) && chunk->Size > 0 && writer.WriteAudio(chunk) != 0) break;
    }
    reader.FreeVideo(frame);
    reader.FreeAudio(chunk);
    writer.FinishStreams();
    writer.Close();

    // What was written reads back: the same number of frames.
    zr::test::PreloadedFile again(out.Data(), out.Size());
    zr::ZRAVICodec check(&again);
    if (written == 0) return 0;
    if (check.Open("out.avi", true) != 0) std::abort();
    zr::AVIVideoFrame* back = nullptr;
    uint32_t read = 0;
    while (read <= written && check.ReadVideo(&back, 0)) ++read;
    check.FreeVideo(back);
    if (read != written) std::abort();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    return zr::fuzz::MutateAviFields(data, size, maxSize, seed);
}
