// probe: prints what the recording reader sees of one recording, a PC file or
// a slot of a card image.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CardOpen.h"
#include "cli/CardSource.h"
#include "cli/CommandRegistry.h"
#include "cli/JsonWriter.h"
#include "container/GSensorConversion.h"
#include "container/GSensorEvents.h"
#include "container/GpsConversion.h"
#include "container/GpsPanelText.h"
#include "container/ZRAVICodec.h"
#include "container/ZRCardAVICodec.h"
#include "storage/QDiskSystem.h"

namespace zr::cli {
namespace {

// One video frame as the reader returned it; key comes from the index key-frame flag.
struct FrameInfo {
    int32_t number;
    int64_t pts;
    int32_t size;
    bool key;
};

// Filled by Probe and read by both printers. card is set only when a card slot was probed.
struct ProbeResult {
    bool card = false;
    uint32_t formType = 0;
    bool indexMode = false;
    VideoFormat video;
    std::optional<AudioFormat> audio;
    avi::WaveFormat wave{};
    int32_t fps = 0;
    int64_t frameDuration = 0;
    int32_t totalFrames = 0;
    size_t indexEntries = 0;
    int audioChunks = 0;
    std::vector<FrameInfo> frames;
    std::optional<ZRAVIHeader> header;
    uint32_t headerSize = 0;
    std::vector<GPSPoint> gps;
    uint32_t gsensorSamples = 0;
    // Frames of harsh braking or impacts at the default threshold.
    std::vector<int> harshFrames;
};

// Counts index entries of the chosen kind. Compressed and uncompressed video both count as video,
// and other ids count as neither.
size_t CountIndexed(const AVIReadState& state, bool video) {
    size_t n = 0;
    for (const auto& e : state.index) {
        const bool isVideo = e.id == avi::kVideoCompressed || e.id == avi::kVideoUncompressed;
        if (video ? isVideo : e.id == avi::kAudio) ++n;
    }
    return n;
}

// Frames and audio chunks as playback reads them. In index mode an entry
// outside the movie data keeps the reader on it, so the counts of the index
// bound the loops.
void ReadStreams(AVIDec& dec, ProbeResult& out) {
    const AVIReadState& state = *dec.ReadState();
    // In sequential mode only the reader itself ends each loop.
    const size_t maxFrames = dec.IndexMode() ? CountIndexed(state, true) : SIZE_MAX;
    const size_t maxAudio = dec.IndexMode() ? CountIndexed(state, false) : SIZE_MAX;
    AVIVideoFrame* frame = nullptr;
    // The same frame pointer is handed to every ReadVideo call and freed once after the loop.
    while (out.frames.size() < maxFrames && dec.ReadVideo(&frame, 0)) {
        out.frames.push_back({frame->FrameNumber, frame->Pts, frame->Size,
                              (frame->Flags & avi::kIndexKeyFrame) != 0});
    }
    dec.FreeVideo(frame);
    AVIAudioChunk* audio = nullptr;
    // The audio chunks are only counted; the same chunk pointer is reused and freed once.
    while (static_cast<size_t>(out.audioChunks) < maxAudio && dec.ReadAudio(&audio))
        ++out.audioChunks;
    dec.FreeAudio(audio);
}

// Works for both the file codec and the card codec through the members they share. Formats and
// counts are taken first, then both streams are read, then the header, GPS and g-sensor blocks.
// Each block is copied or converted before FreeData releases it.
template <class Codec>
void Probe(Codec& codec, ProbeResult& out) {
    const AVIReadState& state = *codec.ReadState();
    out.formType = state.formType;
    out.indexMode = codec.IndexMode();
    out.video = *codec.GetVideoFormat();
    if (const AudioFormat* a = codec.GetAudioFormat()) out.audio = *a;
    out.wave = *codec.GetWaveFormat();
    out.fps = codec.GetFrameRate();
    out.frameDuration = codec.GetFrameDuration();
    out.totalFrames = codec.GetTotalFrames();
    out.indexEntries = state.index.size();
    ReadStreams(codec, out);

    // size is reused as the byte count of each block in turn.
    uint32_t size = 0;
    if (ZRAVIHeader* h = codec.ReadHeader(&size)) {
        out.header = *h;
        out.headerSize = size;
        codec.FreeData(h);
    }
    if (uint8_t* gps = codec.ReadGPSData(&size)) {
        out.gps = ConvertGpsBlock(gps, size);
        codec.FreeData(gps);
    }
    GSensorHead head{};
    if (uint8_t* samples = codec.ReadGSensorData(&size, &head)) {
        // The sample count is bytes divided by the sample size, so a trailing partial sample is
        // dropped.
        out.gsensorSamples = size / kGSensorSampleSize;
        out.harshFrames = HarshEventFrames(ConvertGSensorSamples(samples, size, head.Axis),
                                           kDefaultHarshThresholdG);
        codec.FreeData(samples);
    }
}

// The lowest byte becomes the first character, so the bytes 'A', 'B', 'C', 'D' stored low to high
// read "ABCD". Bytes outside printable ASCII show as '.'.
std::string FourCCText(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(code >> (8 * i));
        text[i] = c >= 32 && c < 127 ? c : '.';
    }
    return text;
}

// t[0] is added to 2000 for the year; t[1] to t[5] print as month, day, hour, minute and second
// with two digits.
std::string StartTimeText(const uint8_t t[6]) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + t[0], t[1], t[2], t[3],
                  t[4], t[5]);
    return text;
}

// The lines come in a fixed order, and the per-frame table follows only with --frames.
void PrintText(const ProbeResult& r, bool frames) {
    std::printf("form: %s (RIFF form \"%s\")\n", r.card ? "card" : "pc",
                FourCCText(r.formType).c_str());
    std::printf("read mode: %s\n", r.indexMode ? "index" : "sequential");
    std::printf("video: format %d \"%s\", %dx%d\n", r.video.FormatId,
                VideoFormatName(r.video.FormatId), r.video.Width, r.video.Height);
    if (r.audio) {
        std::printf("audio: format %d \"%s\", %d Hz (wave tag %u, %u channel(s), %u bits)\n",
                    r.audio->FormatId, AudioFormatName(r.audio->FormatId), r.audio->Rate,
                    r.wave.formatTag, r.wave.channels, r.wave.bitsPerSample);
    } else {
        std::printf("audio: none\n");
    }
    std::printf("frame rate: %d fps (%lld ns per frame)\n", r.fps,
                static_cast<long long>(r.frameDuration));
    std::printf("total frames: %d\n", r.totalFrames);
    std::printf("frames read: %zu\n", r.frames.size());
    std::printf("index entries: %zu\n", r.indexEntries);
    std::printf("audio chunks: %d\n", r.audioChunks);
    if (r.header) {
        const ZRAVIHeader& h = *r.header;
        std::printf(
            "header (%u bytes): tag \"%s\", resolution code %u, slot %u, %u fps, start %s, "
            "%u MiB, lock flags 0x%02x, damaged %u, group key %u, total frames %u\n",
            r.headerSize, FourCCText(FourCC({h.Tag[0], h.Tag[1], h.Tag[2], h.Tag[3], 0})).c_str(),
            h.ResolutionCode, h.SlotIndex, h.FrameRate, StartTimeText(h.StartTime).c_str(),
            h.SizeMB, h.LockFlags, h.Damaged, h.GroupKey, h.TotalFrames);
    } else {
        std::printf("header: none\n");
    }
    std::printf("gps points: %zu\n", r.gps.size());
    if (!r.gps.empty()) {
        for (const GPSPoint* p : {&r.gps.front(), &r.gps.back()}) {
            std::printf("  %s: frame %d, %s, %.6f, %.6f, %.1f km/h, %.0f deg (%s)\n",
                        p == &r.gps.front() ? "first" : "last", p->FrameNumber,
                        p->Valid ? "fix" : "no fix", p->Latitude, p->Longitude, p->Speed,
                        p->Direction, CompassPointName(CompassIndex(p->Direction)));
        }
    }
    std::printf("g-sensor samples: %u\n", r.gsensorSamples);
    std::printf("harsh events: %zu samples", r.harshFrames.size());
    if (!r.harshFrames.empty())
        std::printf(", frames %d to %d", r.harshFrames.front(), r.harshFrames.back());
    std::printf("\n");
    if (!frames) return;
    // The column widths match the row format below.
    std::printf("%8s %16s %9s %4s\n", "frame", "pts_ns", "size", "key");
    for (const auto& f : r.frames)
        std::printf("%8d %16lld %9d %4s\n", f.number, static_cast<long long>(f.pts), f.size,
                    f.key ? "yes" : "no");
}

// Latitude and longitude keep 7 decimals, speed 3 and direction 1.
void JsonPoint(JsonWriter& j, const GPSPoint& p) {
    j.BeginObject()
        .Key("frame")
        .Int(p.FrameNumber)
        .Key("valid")
        .Bool(p.Valid != 0)
        .Key("latitude")
        .Double(p.Latitude, 7)
        .Key("longitude")
        .Double(p.Longitude, 7)
        .Key("speed")
        .Double(p.Speed, 3)
        .Key("direction")
        .Double(p.Direction, 1)
        .EndObject();
}

// Missing audio gives 0 for format and rate rather than null. A missing header gives null, and
// gps_first and gps_last are left out when there are no points.
void PrintJson(const ProbeResult& r, bool frames) {
    JsonWriter j;
    j.BeginObject()
        .Key("form")
        .String(r.card ? "card" : "pc")
        .Key("riff_form")
        .String(FourCCText(r.formType))
        .Key("read_mode")
        .String(r.indexMode ? "index" : "sequential")
        .Key("width")
        .Int(r.video.Width)
        .Key("height")
        .Int(r.video.Height)
        .Key("fps")
        .Int(r.fps)
        .Key("frame_duration_ns")
        .Int(r.frameDuration)
        .Key("total_frames")
        .Int(r.totalFrames)
        .Key("video_format")
        .Int(r.video.FormatId)
        .Key("video_format_name")
        .String(VideoFormatName(r.video.FormatId))
        .Key("audio_format")
        .Int(r.audio ? r.audio->FormatId : 0)
        .Key("audio_format_name")
        .String(AudioFormatName(r.audio ? r.audio->FormatId : 0))
        .Key("audio_rate")
        .Int(r.audio ? r.audio->Rate : 0)
        .Key("wave_format_tag")
        .UInt(r.wave.formatTag)
        .Key("index_entries")
        .UInt(r.indexEntries)
        .Key("frames_read")
        .UInt(r.frames.size())
        .Key("audio_chunks")
        .Int(r.audioChunks)
        .Key("header");
    if (r.header) {
        const ZRAVIHeader& h = *r.header;
        j.BeginObject()
            .Key("size")
            .UInt(r.headerSize)
            .Key("tag")
            .String(FourCCText(FourCC({h.Tag[0], h.Tag[1], h.Tag[2], h.Tag[3], 0})))
            .Key("resolution_code")
            .UInt(h.ResolutionCode)
            .Key("slot_index")
            .UInt(h.SlotIndex)
            .Key("frame_rate")
            .UInt(h.FrameRate)
            .Key("start_time")
            .String(StartTimeText(h.StartTime))
            .Key("size_mb")
            .UInt(h.SizeMB)
            .Key("lock_flags")
            .UInt(h.LockFlags)
            .Key("damaged")
            .UInt(h.Damaged)
            .Key("group_key")
            .UInt(h.GroupKey)
            .Key("total_frames")
            .UInt(h.TotalFrames)
            .EndObject();
    } else {
        // The "header" key is always present; null marks a recording without one.
        j.Null();
    }
    j.Key("gps_points").UInt(r.gps.size());
    if (!r.gps.empty()) {
        j.Key("gps_first");
        JsonPoint(j, r.gps.front());
        j.Key("gps_last");
        JsonPoint(j, r.gps.back());
    }
    j.Key("gsensor_samples").UInt(r.gsensorSamples);
    j.Key("harsh_frames").BeginArray();
    for (int f : r.harshFrames) j.Int(f);
    j.EndArray();
    if (frames) {
        j.Key("frames").BeginArray();
        for (const auto& f : r.frames) {
            j.BeginObject()
                .Key("n")
                .Int(f.number)
                .Key("pts_ns")
                .Int(f.pts)
                .Key("size")
                .Int(f.size)
                .Key("key")
                .Bool(f.key)
                .EndObject();
        }
        j.EndArray();
    }
    j.EndObject();
    std::printf("%s\n", j.Text().c_str());
}

// The card is registered and mounted with its password, then the named slot is opened read-only as
// a recording. The codec lives in its own scope so it is gone before CloseAll. A failed Mount
// returns 1 with no message from this function.
int ProbeCardSlot(const Args& args, const std::string& source, const std::string& slot,
                  ProbeResult& result) {
    std::string error;
    const char letter = RegisterCardSource(source, error);
    if (!letter) {
        std::fprintf(stderr, "probe: %s\n", error.c_str());
        return 1;
    }
    QDiskSystem& card = QDiskSystem::Instance();
    if (!CardOpen::Mount(args, "probe", source, letter, card)) return 1;
    int status = 0;
    {
        ZRCardAVICodec codec(&card);
        // Any nonzero status from Open means the slot is not a readable recording.
        if (codec.Open(slot, true) != 0) {
            std::fprintf(stderr, "probe: %s: slot %s cannot be read as a recording\n",
                         source.c_str(), slot.c_str());
            status = 1;
        } else {
            result.card = true;
            Probe(codec, result);
        }
    }
    // The card is closed whether or not the slot could be read.
    card.CloseAll();
    return status;
}

int ProbeFile(const std::string& source, ProbeResult& result) {
    ZRAVICodec codec;
    if (codec.Open(source, true) != 0) {
        std::fprintf(stderr,
                     "probe: %s: not a readable recording (for a card image give --slot NAME)\n",
                     source.c_str());
        return 1;
    }
    Probe(codec, result);
    return 0;
}

// --slot selects the card path; otherwise SOURCE is read as a file. Output is printed only after a
// successful probe, so a failure prints just its error with status 1, and a wrong argument count
// gives 2.
int RunProbe(const Args& args) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr,
                     "probe: give one SOURCE (recording file, or card image with --slot)\n");
        return 2;
    }
    const std::string& source = args.Positional()[0];
    ProbeResult result;
    const auto slot = args.Value("slot");
    const int status =
        slot ? ProbeCardSlot(args, source, *slot, result) : ProbeFile(source, result);
    if (status != 0) return status;
    if (args.Has("json"))
        PrintJson(result, args.Has("frames"));
    else
        PrintText(result, args.Has("frames"));
    return 0;
}

// "slot" is the one option RunProbe reads with Args::Value.
const CommandRegistrar kRegistrar{
    Command{"probe",
            "probe SOURCE [--slot NAME] [--frames] [--json] [--password-stdin]",
            "show what the recording reader sees of a recording file or a card slot",
            {"slot"},
            RunProbe,
            true}};

}  // namespace
}  // namespace zr::cli
