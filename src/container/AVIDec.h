#pragma once
// The recording reader: walks a recording's AVI chunks, holds its legacy
// index, and hands out video frames and audio chunks with time stamps. Seeks
// land on whole seconds so that sound and picture stay paired; missing frames
// before a second's sound are made up by shifting later time stamps (dummy
// frames). Reads through a FileIOInstance it does not own.
#include <cstdint>
#include <memory>
#include <string>

#include "container/AVIReadState.h"
#include "container/MediaDecoderInstance.h"

namespace zr {

class FileIOInstance;

class AVIDec : public MediaDecoderInstance {
  public:
    // Limits that keep damaged or hostile files from causing huge allocations.
    static constexpr uint32_t kMaxFrameBytes = 32u << 20;
    static constexpr uint32_t kMaxAudioBytes = 16u << 20;
    static constexpr int kMaxListDepth = 16;
    static constexpr size_t kMaxMovieLists = 4096;
    static constexpr size_t kMaxSuperIndexes = 16;
    // 4 Mi entries (64 MiB): over 30 hours of 30 fps video with sound.
    static constexpr uint64_t kMaxIndexEntries = 4u << 20;
    // Frame durations a recording can have: 1 to 1000 frames per second.
    static constexpr uint32_t kMinFrameMicros = 1000;
    static constexpr uint32_t kMaxFrameMicros = 1000000;
    static constexpr uint32_t kDefaultFrameMicros = 33333;  // when no field holds one
    static constexpr uint64_t kPaddingAlignment = 512;

    explicit AVIDec(FileIOInstance* file);
    ~AVIDec() override;
    AVIDec(const AVIDec&) = delete;
    AVIDec& operator=(const AVIDec&) = delete;

    int32_t Open(const std::string& path, bool parse) override;
    int32_t IsOpen() const override { return m_state ? 1 : 0; }
    void Close() override;
    const VideoFormat* GetVideoFormat() const override;
    const AudioFormat* GetAudioFormat() const override;
    const avi::WaveFormat* GetWaveFormat() const override;
    AVIChunk* ReadNextChunk(AVIChunk** pp) override;
    void FreeChunk(AVIChunk* chunk) override;
    AVIVideoFrame* ReadVideoInto(AVIVideoFrame* frame, int32_t skip) override;
    AVIVideoFrame* ReadVideo(AVIVideoFrame** pp, int32_t skip) override;
    void SkipVideo(int32_t n) override;
    AVIVideoFrame* ReadVideoFrame(AVIVideoFrame** pp) override { return ReadVideo(pp, 0); }
    AVIAudioChunk* ReadAudioInto(AVIAudioChunk* chunk) override;
    AVIAudioChunk* ReadAudio(AVIAudioChunk** pp) override;
    void SkipAudio() override;
    void FreeVideo(AVIVideoFrame* frame) override;
    void FreeAudio(AVIAudioChunk* chunk) override;
    int64_t GetFrameDuration() const override;
    int32_t GetFrameRate() const override;
    int32_t GetTotalFrames() const override;
    int32_t SeekVideo(uint32_t frame) override;
    int32_t Seek(int32_t frame) override { return SeekVideo(static_cast<uint32_t>(frame)); }
    int64_t GetCurrentTime() const override;
    int32_t GetCurrentFrame() const override;

    // What the reader knows of the open recording (null while closed).
    const AVIReadState* ReadState() const { return m_state.get(); }
    // Whether frames come through the index (else through the movie lists).
    bool IndexMode() const;

  protected:
    FileIOInstance* File() const { return m_file; }

  private:
    struct FoundChunk {
        uint32_t id = 0;
        uint32_t size = 0;  // 0 for an empty chunk
        uint64_t dataOffset = 0;
        uint32_t flags = 0;
        bool empty = false;  // lies outside the movie list or the file
    };
    using IdFilter = bool (*)(uint32_t);

    void ReadExtensionRiffs(uint64_t firstRiffEnd);
    void AppendExtensionEntries(size_t firstExtensionList);
    // The movie list an index entry's offset counts from.
    const AVIReadState::MovieList& ListOfEntry(size_t entry) const;

    bool ReadAt(uint64_t offset, void* buffer, uint32_t count);
    int64_t WalkChunk(uint64_t offset, int depth);
    void WalkList(uint64_t first, uint64_t end, int depth);
    void LoadIndex(uint64_t offset, uint32_t size);
    void ResolveFormats();
    void ResolveFrameDuration();
    bool FindIndexed(IdFilter accept, size_t& cursor, FoundChunk& out);
    bool FindSequential(IdFilter accept, uint64_t& position, FoundChunk& out);
    bool FindVideo(FoundChunk& out);
    bool FindAudio(FoundChunk& out);
    uint32_t InitialFrameCapacity(uint32_t atLeast) const;
    AVIVideoFrame* ReadVideoImpl(AVIVideoFrame** pp, AVIVideoFrame* into, int32_t skip);
    AVIAudioChunk* ReadAudioImpl(AVIAudioChunk** pp, AVIAudioChunk* into);
    void ReadUserData(AVIAudioChunk& chunk, uint64_t offset);
    void ResetReadPositions();
    int32_t AlignSeekToSecond(int32_t fps);

    FileIOInstance* m_file;
    std::unique_ptr<AVIReadState> m_state;
};

}  // namespace zr
