// map-track: the track the map window draws for a recording's clip, as JSON:
// the clip's recordings, the points after the outlier filter with their
// frame numbers over the clip, and the count of points before the recording.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/CommandRegistry.h"
#include "cli/GroupSelection.h"
#include "cli/JsonWriter.h"
#include "container/GpsConversion.h"
#include "engine/GcjConverter.h"
#include "engine/MapTrack.h"
#include "jobs/CatalogueGpsLookup.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "map-track SOURCE --recording N [--gcj02] [--password-stdin]";

int RunMapTrack(const Args& args) {
    const auto text = args.Value("recording");
    char* end = nullptr;
    // The end check rejects an empty value, trailing characters such as "3x", and negatives. A
    // missing --recording gives -1, which is also rejected. An overflowing value clamps to
    // LONG_MAX and fails the range check below.
    const long index = text ? std::strtol(text->c_str(), &end, 10) : -1;
    if (!text || text->empty() || *end != '\0' || index < 0) {
        std::fprintf(stderr, "map-track: usage: zurizo-cli %s\n", kUsage);
        return kExitUsage;
    }
    GroupSource source;
    // A nonzero rc is returned as it is. After success the source must be closed, and both later
    // paths call CloseGroupSource.
    if (int rc = OpenGroupSource(args, "map-track", kUsage, true, source)) return rc;
    const std::vector<FileRecord>& records = source.clips.records;
    // Recordings count from 0 as list shows them, so with 5 recordings an index of 5 is rejected.
    if (index >= static_cast<long>(records.size())) {
        std::fprintf(stderr, "map-track: there are %zu recordings (index from 0)\n",
                     records.size());
        CloseGroupSource(source);
        return kExitUsage;
    }
    std::vector<int32_t> clips;
    // Span receives only the clip numbers, in catalogue order, together with the chosen index.
    for (const FileRecord& r : records) clips.push_back(r.clip);
    const MapTrackSpan span = MapTrack::Span(clips, static_cast<int>(index));
    // RecMidIndex is given the 1-based recording number and the first recording of the span.
    const int recMidindx = MapTrack::RecMidIndex(static_cast<int>(index) + 1, span.First);

    // Prepare and Release bracket the block reads. A recording whose GPS block cannot be read gets
    // no points but still contributes its frame count.
    CatalogueGpsLookup lookup(*source.catalogue);
    lookup.Prepare();
    std::vector<MapTrackRecording> recordings;
    for (int i = span.First; i < span.First + span.Count; ++i) {
        MapTrackRecording rec;
        rec.Frames = records[static_cast<size_t>(i)].frames;
        std::vector<uint8_t> block;
        if (lookup.ReadGpsBlock(i, block))
            rec.Points = ConvertGpsBlock(block.data(), static_cast<uint32_t>(block.size()));
        recordings.push_back(std::move(rec));
    }
    // The source can close before the track is built, because the frames and points now sit in
    // recordings.
    lookup.Release();
    CloseGroupSource(source);

    const MapTrack track = MapTrack::Build(recordings, recMidindx);
    const bool gcj = args.Has("gcj02");
    JsonWriter j;
    j.BeginObject()
        .Key("first")
        .Int(span.First)
        .Key("count")
        .Int(span.Count)
        .Key("recMidindx")
        .Int(recMidindx)
        .Key("pointsBefore")
        .UInt(track.PointsBefore())
        .Key("points")
        .BeginArray();
    for (const MapTrackPoint& p : track.Points()) {
        // The track is built from WGS-84 points, and GCJ-02 conversion happens only when each
        // point is printed.
        const LatLng at = gcj ? GcjConverter::FromWgs84(p.Latitude, p.Longitude)
                              : LatLng{p.Latitude, p.Longitude};
        j.BeginObject()
            .Key("lat")
            .Double(at.Latitude, 7)
            .Key("lng")
            .Double(at.Longitude, 7)
            .Key("frame")
            .UInt(p.Frame)
            .Key("recording")
            .Int(span.First + p.Recording)
            .EndObject();
    }
    j.EndArray().EndObject();
    std::printf("%s\n", j.Text().c_str());
    return 0;
}

const CommandRegistrar kRegistrar{
    Command{"map-track",
            kUsage,
            "print the map's track of the clip of recording INDEX (as `list` numbers them) as "
            "JSON, stray fixes filtered out, optionally converted to GCJ-02",
            {"recording"},
            RunMapTrack}};

}  // namespace
}  // namespace zr::cli
