#pragma once
// Writes an AVI file with an MJPEG video stream and a PCM audio stream: the
// header images are kept in memory, written at Open and rewritten in place
// at Close (so a file that is never finished still starts with a consistent
// header), chunks are appended strictly in order (gathered in memory and
// written a megabyte at a time), the first RIFF gets a
// legacy "idx1" index, and a file that outgrows the first RIFF continues in
// "AVIX" extension RIFFs and gets an OpenDML index: a standard index chunk
// ("ix00" video, "ix01" audio) at the end of each RIFF's movie list and a
// super index ("indx") in each stream list pointing at them, so that players
// seek anywhere in a large file without walking it.
#include <cstdint>
#include <memory>
#include <string>

#include "container/MediaEncoderInstance.h"
#include "storage/FileIOInstance.h"

namespace zr {

struct AVIWriteState;

class AVIEnc : public MediaEncoderInstance {
  public:
    // The first RIFF's movie data may grow to this many bytes before the
    // file continues in an extension RIFF.
    static constexpr uint32_t kExtensionLimit = 0x7D000000;
    static constexpr uint32_t kIndexGrowth = 256;
    // Super index entries reserved per stream at Open: one per RIFF, so a
    // file of up to this many RIFFs of about 2 GB each is indexed whole (a
    // backup of 14 recordings stays far below). RIFFs past it are still
    // written, and reachable by walking the chunks.
    static constexpr uint32_t kSuperIndexEntries = 256;
    // Chunks are gathered up to this many bytes (and pieces) and written
    // together.
    static constexpr uint32_t kWriteBehindBytes = 1u << 20;
    static constexpr size_t kMaxPieces = 1024;
    // Pictures are 1 to 16384 pixels a side (JPEG allows 65535; no camera
    // of the recorder comes near).
    static constexpr uint32_t kMaxPictureSide = 16384;
    static constexpr bool ValidPictureSize(uint32_t width, uint32_t height) {
        return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide;
    }

    // Writes through `file` (not owned).
    explicit AVIEnc(FileIOInstance* file);
    ~AVIEnc() override;
    AVIEnc(const AVIEnc&) = delete;
    AVIEnc& operator=(const AVIEnc&) = delete;

    int32_t Open(const std::string& path, int32_t reserved, const VideoFormat* video,
                 const CodecDescription* codec, int32_t frameRate, const AudioFormat* audio,
                 int32_t reserved2) override;
    int32_t WriteVideo(const AVIVideoFrame* frame) override;
    // As WriteVideo, but the frame's bytes are not copied: they are written
    // with the gathered chunks, at the latest at the next Flush,
    // FinishStreams or Close, and must stay as they are until then.
    int32_t WriteVideoShared(const AVIVideoFrame* frame);
    int32_t WriteAudio(const AVIAudioChunk* chunk) override;
    int32_t FinishStreams() override;
    void Close() override;
    int32_t IsOpen() const override { return m_state ? 1 : 0; }

    // Shows the previous video frame once more: in the first RIFF an index
    // entry pointing at the same data, in an extension RIFF (which has no
    // legacy index) a copy of its chunk. 0, or -1 without a previous frame
    // or on a write failure.
    int32_t RepeatLastVideo();

    // Header length H (320 with both streams, 228 video only, 180 audio only).
    uint32_t HeaderLength() const;
    // Video frames of the whole file, repeats included.
    uint32_t TotalFrames() const;
    uint32_t ExtensionCount() const;
    const std::string& FileName() const;
    // True once any write of the open file failed, including the writes
    // whose results FinishStreams and the header rewrite do not report.
    bool WriteFailed() const;
    // Writes the chunks gathered so far; false when this or any earlier
    // write failed. A caller that must know the file is whole flushes
    // before it trusts WriteFailed.
    bool Flush();

    // Lowers the extension limit so that tests can reach extension RIFFs
    // without writing gigabytes.
    void SetExtensionLimit(uint32_t bytes) { m_extensionLimit = bytes; }

  protected:
    // Appends bytes after the last chunk, in order with the chunks; false
    // when the file is not open or a write failed.
    bool AppendBytes(const void* data, uint32_t size);

  private:
    bool WriteAll(const void* data, uint32_t size);
    bool WriteNow(const void* data, uint32_t size);
    bool FlushPending();
    // The file position after the gathered chunks are written.
    int64_t FilePosition();
    void ReportWriteFailure();
    bool AppendIndex(uint32_t id, uint32_t flags, uint32_t offset, uint32_t size);
    int32_t WriteVideoFrame(const AVIVideoFrame* frame, bool shared);
    bool WriteVideoChunk(const uint8_t* data, uint32_t size, bool shared);
    bool Share(const uint8_t* data, uint32_t size);
    bool MakeRoom(uint32_t size);
    void StartExtension();
    void CloseExtension();
    void WriteLegacyIndex();
    // File offset of the next chunk of the current RIFF.
    uint64_t NextChunkOffset() const;
    // Notes a chunk (head at `at`) in its stream's standard index.
    void NoteChunk(int stream, uint64_t at, uint32_t size, uint32_t units);
    // Appends the current RIFF's standard index chunks to its movie list and
    // enters them in the super indexes.
    void WriteStandardIndexes();
    void RewriteHeader();
    void FillInitialImages(const VideoFormat* video, const CodecDescription* codec,
                           int32_t frameRate, const AudioFormat* audio);

    FileIOInstance* m_file;
    std::unique_ptr<AVIWriteState> m_state;
    uint32_t m_extensionLimit = kExtensionLimit;
    std::string m_noName;
};

}  // namespace zr
