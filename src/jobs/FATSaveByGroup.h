#pragma once
// Backup by group: copies the selected recordings from the card into AVI
// files of up to 14 recordings each ("<base>-<n>.avi"), with PCM sound, the
// GPS, G-sensor and IQ data renumbered across the file's recordings and the
// recording header. Half-height pictures come out full height with the date
// stamp; one half of a two-channel recording can be cut out.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "container/AviLayout.h"
#include "container/ZRVendorChunkWriter.h"
#include "jobs/BackupFrameConverter.h"
#include "jobs/CSourceBoxCtx.h"
#include "jobs/CardReadAhead.h"
#include "jobs/GroupJob.h"
#include "jobs/JobEntry.h"
#include "jobs/JobRecording.h"
#include "jobs/SideDataGatherer.h"
#include "storage/FileIOInstance.h"

namespace zr {

class CSourceBoxCtx;

class FATSaveByGroup : public GroupJob {
  public:
    using FileFactory = std::function<std::unique_ptr<FileIOInstance>()>;

    static constexpr uint32_t kRecordingsPerFile = 14;
    static constexpr uint32_t kPcmBytesPerChunk = 32320;  // one second, 16160 Hz 16-bit mono
    static constexpr int32_t kAudioRate = 16160;
    static constexpr int kTextDiskFull = 353;
    static constexpr uint32_t kMaxOffsetErrors = 5;

    FATSaveByGroup();
    ~FATSaveByGroup() override;

    int32_t EventCode() const override { return AVI_EVENT_RECORD_BY_GROUP; }
    const char* EventName() const override { return "AVI_EVENT_RECORD_BY_GROUP"; }
    bool Run(CSourceBoxCtx& runner) override;

    // Where output files are written through (a PC file by default); tests
    // hand in failing files.
    void SetFileFactory(FileFactory factory) { m_fileFactory = std::move(factory); }

    // "<base>-<n>.avi".
    static std::string OutputName(const std::string& base, int number);

  private:
    enum class Step { Ok, Stopped, WriteFailed, DeviceFailed, Failed };
    struct Output;

    Step BackupEntry(CSourceBoxCtx& runner, JobEntry& entry);
    void NoteReadFailure(CJobCard& card, const JobRecording& rec, uint64_t end,
                         const std::string& what);
    bool ReadIndex(CSourceBoxCtx& runner, const JobRecording& rec, uint32_t& width,
                   uint32_t& height, std::vector<avi::IndexEntry>& entries, Step& failure,
                   std::string& why);
    Step OpenOutput(CSourceBoxCtx& runner, const JobRecording& rec, uint32_t width, uint32_t height,
                    const std::string& path);
    Step CopyRecording(CSourceBoxCtx& runner, const JobRecording& rec,
                       const std::vector<avi::IndexEntry>& entries);
    Step WriteVideoChunk(CSourceBoxCtx& runner, const uint8_t* chunk, uint32_t size);
    Step WriteAudioChunk(CSourceBoxCtx& runner, const uint8_t* chunk, uint32_t size);
    // Finishes the open file (index, side data, header) and closes it.
    Step FinishOutput(CSourceBoxCtx& runner);
    // Closes the open file after a failure and removes it: a file without
    // its index and header must not look like a finished backup.
    void AbandonOutput();

    FileFactory m_fileFactory;
    std::unique_ptr<Output> m_out;
    std::vector<uint8_t> m_pcm;
    std::vector<uint8_t> m_indexBuffer;
    std::string m_failure;  // why the last Step::Failed came about
    // Which read of which recording the last Step::DeviceFailed was, and why.
    std::string m_readFailure;
    static constexpr uint64_t kProgressPerRecording = 1000;
    uint64_t m_recordingsBegun = 0;  // of the running backup (the job's thread)
    CardReadAhead m_readAhead{1u << 20};
};

}  // namespace zr
