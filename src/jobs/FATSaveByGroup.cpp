#include "jobs/FATSaveByGroup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "container/AVIEnc.h"
#include "container/CardAviLayout.h"
#include "engine/RecordingTime.h"
#include "jobs/CSourceBoxCtx.h"
#include "platform/DiskHandle.h"
#include "platform/PendingOutputFile.h"
#include "platform/SystemError.h"
#include "platform/Trace.h"
#include "present/ImaAdpcm.h"
#include "storage/DiskFileIO.h"
#include "storage/ZrfsLayout.h"

namespace zr {
namespace {

constexpr uint32_t kChunkHeadOffset = 508;  // chunk = slot + index offset + 508
constexpr uint32_t kMaxIndexBytes = 0x800000;
constexpr CodecDescription kMjpgCodes{{'M', 'J', 'P', 'G'}, {'M', 'J', 'P', 'G'}, 3};

bool IsVideoId(uint32_t id) {
    return id == avi::kVideoCompressed || id == avi::kVideoUncompressed;
}

uint32_t RoundUpToSector(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + 511) / 512 * 512);
}

std::string SystemText(int err) {
    return err ? std::strerror(err) : "unknown error";
}

}  // namespace

struct FATSaveByGroup::Output {
    // Written under a temporary name beside `path`, renamed onto it once the
    // file is complete: a stopped or failed backup leaves no unfinished file
    // under the final name, nor destroys an older file of that name.
    std::optional<PendingOutputFile> pending;
    std::unique_ptr<FileIOInstance> file;
    std::unique_ptr<ZRVendorChunkWriter> writer;
    std::string path;
    ZRAVIHeader header{};
    uint32_t frameIndex = 0;
    uint32_t recordings = 0;
    uint32_t fps = 0;
    int64_t startSeconds = 0;
    BackupFrameConverter converter;
    SideDataGatherer side;
};

FATSaveByGroup::FATSaveByGroup()
    : m_fileFactory([] { return std::make_unique<DiskFileIO>(); }), m_pcm(kPcmBytesPerChunk + 2) {}

FATSaveByGroup::~FATSaveByGroup() {
    AbandonOutput();
}

std::string FATSaveByGroup::OutputName(const std::string& base, int number) {
    return base + "-" + std::to_string(number) + ".avi";
}

bool FATSaveByGroup::Run(CSourceBoxCtx& runner) {
    runner.Post(msg::kMapRefresh);
    // No file-system cache of the card may hold sectors the job reads.
    DiskHandle volume;
    const std::string device = runner.Host().DevicePath();
    if (device.empty() || !volume.OpenPath(device, DiskAccess::Read)) {
        ZR_TRACE("fileHandle == INVALID_HANDLE_VALUE");
        runner.AddProblem("cannot open the card " + device + ": " + SystemText(LastSystemError()));
        return false;
    }
    volume.Dismount();

    // Progress in thousandths of a recording, by the index entries copied.
    m_recordingsBegun = 0;
    runner.BeginProgress(runner.SelectedRecordings() * kProgressPerRecording);
    bool stopped = false;
    m_readFailure.clear();
    for (JobEntry& entry : runner.Jobs()) {
        if (!runner.IsRunning()) {
            stopped = true;
            break;
        }
        if (runner.PlayList().empty()) {
            ZR_TRACE("FATSaveByGroup: m_fettoplay_vector.empty()");
            return false;
        }
        const Step step = BackupEntry(runner, entry);
        if (step == Step::Stopped) {
            stopped = true;
            break;
        }
        if (step == Step::WriteFailed) {
            const int err = errno;
            runner.AddProblem("writing " + (m_out ? m_out->path : entry.PathUtf8()) +
                              " failed: " + SystemText(err));
            AbandonOutput();
            // The box comes before the end: the window shows it, then
            // restores its controls.
            runner.SetOutcome(JobOutcome::DiskFull);
            runner.ShowMessage(kTextDiskFull, msg::NoticeIcon::Information);
            runner.FinishJob();
            ZR_TRACE("FATSaveByGroup - AVI Write file Fail, Please check your disk !! ");
            return true;
        }
        if (step == Step::DeviceFailed) {
            runner.AddProblem(
                "reading the card " + device + " failed: " +
                (m_readFailure.empty() ? SystemText(LastSystemError()) : m_readFailure));
            runner.Card().Close();
        }
        if (step != Step::Ok) {
            AbandonOutput();
            return false;
        }
    }
    runner.ReachProgress(m_recordingsBegun * kProgressPerRecording);
    runner.SetOutcome(stopped ? JobOutcome::Stopped : JobOutcome::Succeeded);
    runner.FinishJob();
    return true;
}

// What a failed read of `rec` was and why: the system's error, or, when the
// card (an image cut short) ends before the data, where it ends.
void FATSaveByGroup::NoteReadFailure(CJobCard& card, const JobRecording& rec, uint64_t end,
                                     const std::string& what) {
    const int err = LastSystemError();
    std::string why = SystemFailureText(err);
    if (card.CardBytes() > 0 && end > card.CardBytes())
        why = "the card ends at byte " + std::to_string(card.CardBytes()) +
              ", inside this recording (" + std::to_string(end - card.CardBytes()) +
              " bytes of it are missing)";
    else if (why.empty())
        why = "the card gave no data and no error";
    m_readFailure = rec.Name + ", " + what + ": " + why;
}

FATSaveByGroup::Step FATSaveByGroup::BackupEntry(CSourceBoxCtx& runner, JobEntry& entry) {
    const std::string base = entry.PathUtf8();
    int fileNumber = 0;
    Step step = Step::Ok;
    for (size_t position : CSourceBoxCtx::SelectRecordings(entry, runner.PlayList().size())) {
        if (!runner.IsRunning()) {
            ZR_TRACE("FATSaveByGroup - !m_running 1");
            step = Step::Stopped;
            break;
        }
        // The recordings before this one are done, copied or left out.
        runner.ReachProgress(m_recordingsBegun++ * kProgressPerRecording);
        const JobRecording& rec = runner.PlayList()[position];
        if (!rec.Located) {
            ZR_TRACE("FATSaveByGroup - %s is not on the card", rec.Name.c_str());
            runner.AddProblem(rec.Name + ": not on the card; left out");
            continue;
        }
        uint32_t width = 0, height = 0;
        std::vector<avi::IndexEntry> entries;
        Step failure = Step::Ok;
        std::string why;
        if (!ReadIndex(runner, rec, width, height, entries, failure, why)) {
            if (failure != Step::Ok) return failure;
            // Said, not hidden. A recording the recorder never finished (no
            // frames: a power loss) has nothing to copy; any other is damaged.
            if (rec.Header.TotalFrames == 0)
                runner.AddNote(rec.Name + ": no frames (cut by a power loss); nothing to copy");
            else
                runner.AddProblem(rec.Name + ": " + why + "; left out");
            continue;
        }
        if (!m_out) {
            const Step opened =
                OpenOutput(runner, rec, width, height, OutputName(base, fileNumber));
            if (opened != Step::Ok) return opened;
        }
        ZR_TRACE("FATSaveByGroup - Check AVI ... ");
        runner.AddProgress(m_out->side.Append(runner.Card(), rec.SlotBase, m_out->frameIndex,
                                              m_out->recordings == 0),
                           0);
        step = CopyRecording(runner, rec, entries);
        if (step == Step::Failed) runner.AddProblem(rec.Name + ": " + m_failure);
        if (step != Step::Ok && step != Step::Stopped) return step;
        m_out->recordings += 1;
        runner.AddRecordingDone();
        if (step == Step::Stopped) break;
        if (m_out->recordings == kRecordingsPerFile) {
            const Step finished = FinishOutput(runner);
            if (finished != Step::Ok) return finished;
            ++fileNumber;
        }
    }
    if (m_out) {
        // A stopped backup still ends its file as a valid, shorter AVI.
        const std::string path = m_out->path;
        const uint32_t copied = m_out->recordings;
        const Step finished = FinishOutput(runner);
        if (finished != Step::Ok) return finished;
        if (step == Step::Stopped)
            runner.AddNote(path + ": stopped early; it holds the " + std::to_string(copied) +
                           " recording(s) copied so far");
    }
    return step;
}

bool FATSaveByGroup::ReadIndex(CSourceBoxCtx& runner, const JobRecording& rec, uint32_t& width,
                               uint32_t& height, std::vector<avi::IndexEntry>& entries,
                               Step& failure, std::string& why) {
    CJobCard& card = runner.Card();
    uint8_t first[CJobCard::kSectorSize];
    if (!card.ReadAt(rec.SlotBase, first, sizeof first)) {
        ZR_TRACE("FATSaveByGroup - !CStoReader::ReadDevice 1");
        NoteReadFailure(card, rec, rec.SlotBase, "its header");
        failure = Step::DeviceFailed;
        return false;
    }
    if (zrfs::Le32(first) != avi::kRiff) {
        ZR_TRACE("AVITAG!=AVI_HEADER_TAG");
        why = "not a recording (no RIFF header)";
        return false;
    }
    width = zrfs::Le32(first + cardavi::kWidthOffset);
    height = zrfs::Le32(first + cardavi::kHeightOffset);
    if (!AVIEnc::ValidPictureSize(width, height)) {
        why = "picture size " + std::to_string(width) + " x " + std::to_string(height) +
              " is not valid";
        return false;
    }
    if (rec.Header.FrameRate == 0) {
        why = "frame rate 0 is not valid";
        return false;
    }
    const uint64_t indexSector =
        rec.SlotBase + cardavi::IndexSectorOffset(zrfs::Le32(first + cardavi::kMoviSizeOffset));
    uint8_t head[CJobCard::kSectorSize];
    if (indexSector % CJobCard::kSectorSize != 0 ||
        indexSector + sizeof head > rec.SlotBase + zrfs::kSlotSize) {
        ZR_TRACE("FATSaveByGroup - Index Count %d ... ", 0);
        why = "the movie list size is damaged";
        return false;
    }
    if (!card.ReadAt(indexSector, head, sizeof head)) {
        ZR_TRACE("FATSaveByGroup - !CStoReader::ReadDevice 2");
        NoteReadFailure(card, rec, indexSector, "its index");
        failure = Step::DeviceFailed;
        return false;
    }
    const uint32_t indexBytes = zrfs::Le32(head + 12);
    if (zrfs::Le32(head + 8) != avi::kIdx1 || indexBytes == 0 || indexBytes > kMaxIndexBytes) {
        ZR_TRACE("FATSaveByGroup - Index Count %d ... ", 0);
        why = zrfs::Le32(head + 8) != avi::kIdx1 ? "the recording has no index (damaged)"
                                                 : "the index size is damaged";
        return false;
    }
    ZR_TRACE("FATSaveByGroup - Index Count %d ... ", static_cast<int>(indexBytes / 16));
    const uint32_t span = RoundUpToSector(16ull + indexBytes) + CJobCard::kSectorSize;
    m_indexBuffer.resize(span);
    if (!card.ReadAt(indexSector, m_indexBuffer.data(), span)) {
        ZR_TRACE("FATSaveByGroup - !CStoReader::ReadDevice 2");
        NoteReadFailure(card, rec, indexSector + span, "its index");
        failure = Step::DeviceFailed;
        return false;
    }
    runner.AddProgress(span, 0);
    entries.clear();
    uint32_t video = 0, unknown = 0;
    for (uint32_t at = 0; at + sizeof(avi::IndexEntry) <= 16ull + indexBytes; at += 16) {
        avi::IndexEntry e;
        std::memcpy(&e, m_indexBuffer.data() + at, sizeof e);
        if (e.id == 0) break;
        if (e.offset == avi::kIdx1) continue;  // the pseudo-entry heading the index
        if (IsVideoId(e.id))
            ++video;
        else if (e.id != avi::kAudio)
            ++unknown;
        entries.push_back(e);
    }
    if (entries.empty()) {
        why = "the index lists no frames";
        return false;
    }
    // What the copy leaves out is said, so that the backup does not look whole.
    if (video == 0) {
        why =
            "the index lists no video frame (" + std::to_string(entries.size()) + " other entries)";
        return false;
    }
    if (unknown > 0)
        runner.AddProblem(rec.Name + ": " + std::to_string(unknown) +
                          " index entries of unknown streams left out");
    if (indexBytes % sizeof(avi::IndexEntry) != 0)
        runner.AddProblem(rec.Name + ": the index size " + std::to_string(indexBytes) +
                          " is not a whole number of entries; its last partial entry is left out");
    return true;
}

FATSaveByGroup::Step FATSaveByGroup::OpenOutput(CSourceBoxCtx& runner, const JobRecording& rec,
                                                uint32_t width, uint32_t height,
                                                const std::string& path) {
    auto out = std::make_unique<Output>();
    const BackupFrameConverter::Mode mode =
        BackupFrameConverter::ModeFor(width, height, runner.JobValue());
    if (!out->converter.Open(mode, width, height)) {
        runner.AddProblem(rec.Name + ": the picture converter cannot be set up");
        return Step::Failed;
    }
    uint32_t outWidth = 0, outHeight = 0;
    BackupFrameConverter::OutputSize(mode, width, height, outWidth, outHeight);

    out->header = rec.Header;
    std::memcpy(out->header.Tag, kBackupHeaderTag, 4);
    // A cut-out channel is a single picture of its own size now.
    if (mode != BackupFrameConverter::Mode::None && mode != BackupFrameConverter::Mode::HalfHeight)
        out->header.ResolutionCode = ResolutionCodeFor(outWidth, outHeight);
    out->fps = rec.Header.FrameRate;
    out->startSeconds = LocalTimeFromBytes(rec.Header.StartTime);
    out->path = path;
    out->pending.emplace(path);
    if (!out->pending->Ok()) {
        runner.AddProblem("cannot create " + path + ": " + SystemText(out->pending->Error()));
        return Step::Failed;
    }
    out->file = m_fileFactory();
    if (out->file) out->writer = std::make_unique<ZRVendorChunkWriter>(out->file.get());
    const VideoFormat video{kVideoMjpeg, static_cast<int32_t>(outWidth),
                            static_cast<int32_t>(outHeight), 0};
    const AudioFormat audio{kAudio16Mono, kAudioRate};
    errno = 0;
    if (!out->writer || out->fps == 0 ||
        out->writer->Open(out->pending->TempPath(), 0, &video, &kMjpgCodes,
                          static_cast<int32_t>(out->fps), &audio, 0) != 0) {
        ZR_TRACE("CSourceBoxCtx: AVIFileOpen %s Failed ", path.c_str());
        runner.AddProblem("cannot create " + path + ": " + SystemText(errno));
        return Step::Failed;
    }
    m_out = std::move(out);
    return Step::Ok;
}

FATSaveByGroup::Step FATSaveByGroup::CopyRecording(CSourceBoxCtx& runner, const JobRecording& rec,
                                                   const std::vector<avi::IndexEntry>& entries) {
    m_readAhead.Forget();  // the card may have changed since the last recording
    uint64_t previousVideo = UINT64_MAX;
    uint32_t offsetErrors = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const avi::IndexEntry& e = entries[i];
        if (!runner.IsRunning()) {
            ZR_TRACE("FATSaveByGroup - !m_running 3");
            return Step::Stopped;
        }
        const uint64_t position = rec.SlotBase + e.offset + kChunkHeadOffset;
        // An entry pointing past its slot would copy another recording's bytes.
        const bool inSlot = uint64_t{e.offset} + kChunkHeadOffset + e.size <= zrfs::kSlotSize;
        if (position % CJobCard::kSectorSize != 0 || !inSlot) {
            ZR_TRACE("FATSaveByGroup - offset_sectbl%%512!=0 ");
            if (++offsetErrors > kMaxOffsetErrors) {
                ZR_TRACE("FATSaveByGroup - offset_error > 5");
                runner.AddProblem(rec.Name + ": the index is damaged; the copy is cut short");
                break;
            }
            continue;
        }
        const bool video = IsVideoId(e.id);
        if (!video && e.id != avi::kAudio) {
            ZR_TRACE("FATSaveByGroup -data error index %d", static_cast<int>(i));
            continue;
        }
        if (video && position == previousVideo) {
            if (m_out->writer->RepeatLastVideo() != 0) return Step::WriteFailed;
            ZR_TRACE("FATSaveByGroup - WriteDummyVideo at frame index %d",
                     static_cast<int>(m_out->frameIndex));
            m_out->frameIndex += 1;
            continue;
        }
        const uint64_t bytes = (static_cast<uint64_t>(e.size) / 512 + 2) * 512;
        if (bytes > CSourceBoxCtx::kChunkBufferBytes) {
            ZR_TRACE("FATSaveByGroup - sectorcount size > m_pSubBlk");
            m_failure = "index entry " + std::to_string(i) + " gives a chunk of " +
                        std::to_string(e.size) + " bytes (damaged index)";
            return Step::Failed;
        }
        // Frames kept as they are go out straight from the read-ahead: they
        // are written before it reads on.
        if (!m_readAhead.Holds(position, static_cast<uint32_t>(bytes)) && !m_out->writer->Flush())
            return Step::WriteFailed;
        const uint8_t* chunk =
            m_readAhead.Read(runner.Card(), position, static_cast<uint32_t>(bytes));
        if (!chunk) {
            ZR_TRACE("FATSaveByGroup - !CStoReader::ReadDevice 3");
            NoteReadFailure(runner.Card(), rec, position + bytes,
                            "index entry " + std::to_string(i));
            return Step::DeviceFailed;
        }
        runner.AddProgress(bytes, 0);
        const Step step =
            video ? WriteVideoChunk(runner, chunk, e.size) : WriteAudioChunk(runner, chunk, e.size);
        if (step != Step::Ok) return step;
        if (video) previousVideo = position;
        runner.ReachProgress((m_recordingsBegun - 1) * kProgressPerRecording +
                             (i + 1) * kProgressPerRecording / entries.size());
    }
    return Step::Ok;
}

FATSaveByGroup::Step FATSaveByGroup::WriteVideoChunk(CSourceBoxCtx& runner, const uint8_t* chunk,
                                                     uint32_t size) {
    Output& out = *m_out;
    AVIVideoFrame frame;
    frame.FormatId = kVideoMjpeg;
    // The frame record is the reader's too, hence not const; the writer only reads it.
    frame.Data = const_cast<uint8_t*>(chunk + 8);
    frame.Size = static_cast<int32_t>(size);
    if (out.converter.CurrentMode() != BackupFrameConverter::Mode::None) {
        const int64_t stamp = TimeInRecording(out.startSeconds, out.frameIndex / out.fps);
        // The chunk belongs to the read-ahead: the picture is encoded into
        // the runner's chunk buffer.
        uint8_t* encoded = runner.ChunkBuffer();
        const int n =
            out.converter.Convert(chunk + 8, static_cast<int>(size), stamp, out.frameIndex == 0,
                                  encoded, static_cast<int>(CSourceBoxCtx::kChunkBufferBytes));
        if (n == -1) {
            ZR_TRACE("FATSaveByGroup - ffcodec.DecodeVideo failed ");
            m_failure = "picture " + std::to_string(out.frameIndex) + " cannot be decoded";
            return Step::Failed;
        }
        if (n < 0) {
            ZR_TRACE("FATSaveByGroup - ffcodec.EncodeVideo failed ");
            m_failure = "picture " + std::to_string(out.frameIndex) + " cannot be encoded";
            return Step::Failed;
        }
        frame.Data = encoded;
        frame.Size = n;
    }
    const bool kept = out.converter.CurrentMode() == BackupFrameConverter::Mode::None;
    if ((kept ? out.writer->WriteVideoShared(&frame) : out.writer->WriteVideo(&frame)) != 0)
        return Step::WriteFailed;
    runner.AddProgress(0, static_cast<uint64_t>(frame.Size) + 8);
    out.frameIndex += 1;
    return Step::Ok;
}

FATSaveByGroup::Step FATSaveByGroup::WriteAudioChunk(CSourceBoxCtx& runner, const uint8_t* chunk,
                                                     uint32_t size) {
    Output& out = *m_out;
    const uint8_t* data = chunk + 8;
    const size_t decoded = ImaAdpcm::Decode(data, size, m_pcm.data(), m_pcm.size());
    if (decoded != kPcmBytesPerChunk) {
        std::memset(m_pcm.data(), 0, kPcmBytesPerChunk);
        ZR_TRACE("FATSaveByGroup -audio size != 16160 at frame index %d",
                 static_cast<int>(out.frameIndex));
    }
    AVIAudioChunk audio{};
    audio.FormatId = kAudio16Mono;
    audio.Rate = kAudioRate;
    audio.Data = m_pcm.data();
    audio.Size = static_cast<int32_t>(kPcmBytesPerChunk);
    // The recorder's user data right after the sound travel along unchanged.
    const uint8_t* user = data + size;
    const uint32_t userLength = zrfs::Le16(user + 4);
    if (zrfs::Le32(user) == avi::kUserDataTag && userLength >= 1 &&
        userLength <= avi::kMaxUserDataLength) {
        audio.UserData = const_cast<uint8_t*>(user);
        audio.UserDataSize = static_cast<int32_t>(userLength + avi::kUserDataHeadSize);
    }
    if (out.writer->WriteAudio(&audio) != 0) return Step::WriteFailed;
    runner.AddProgress(0, kPcmBytesPerChunk + 8 + static_cast<uint64_t>(audio.UserDataSize));
    return Step::Ok;
}

FATSaveByGroup::Step FATSaveByGroup::FinishOutput(CSourceBoxCtx& runner) {
    Output& out = *m_out;
    ZRVendorChunkWriter& w = *out.writer;
    w.FinishStreams();
    // Empty blocks are left out: a chunk of size 0 ends the reader's walk
    // through the vendor chunks and would hide the ones after it.
    bool ok = !w.WriteFailed();
    const SideDataGatherer& side = out.side;
    if (ok && !side.Gps().empty())
        ok = w.WriteGPSBlock(side.Gps().data(), static_cast<uint32_t>(side.Gps().size())) == 0;
    if (ok && !side.GSensor().empty()) {
        const GSensorHead head = side.GSensorHeadForFile();
        ok = w.WriteGSensorBlock(side.GSensor().data(),
                                 static_cast<uint32_t>(side.GSensor().size()), &head) == 0;
    }
    if (ok && !side.Iq().empty())
        ok = w.WriteIQBlock(side.Iq().data(), static_cast<uint32_t>(side.Iq().size()),
                            &side.IqHeadForFile()) == 0;
    ZRAVIHeader header = out.header;
    header.TotalFrames = out.frameIndex;
    // Flushed before the verdict: the last chunks may still be gathered.
    ok = ok && w.WriteHeader(header) == 0 && w.Flush();
    if (!ok) return Step::WriteFailed;
    w.Close();
    if (!out.pending->Commit()) {
        errno = out.pending->Error();
        return Step::WriteFailed;
    }
    runner.AddOutputFile(out.path);
    m_out.reset();
    return Step::Ok;
}

void FATSaveByGroup::AbandonOutput() {
    if (!m_out) return;
    if (m_out->writer) m_out->writer->Close();
    m_out.reset();  // removes the temporary file; the final path is untouched
}

}  // namespace zr
