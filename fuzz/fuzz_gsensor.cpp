// G-sensor conversion: three axis bytes, then the samples; the converted
// samples then go through the harsh-event search and the graph's cursor and
// curve arithmetic, with frames and widths taken from the same bytes.
#include <cstddef>
#include <cstdint>

#include "container/GSensorConversion.h"
#include "container/GSensorEvents.h"
#include "container/GSensorGraph.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void ExerciseGraph(const std::vector<zr::GSensorValue>& values, const uint8_t* data, size_t size) {
    zr::GSensorGraph graph;
    const int width = 1 + data[0] * 8;  // 1 .. 2041 pixels
    graph.SetCount(static_cast<uint32_t>(size));
    graph.LoadSamples(values);
    graph.Rebuild(width);
    Check(graph.Count() <= zr::gsgraph::kMaxSamples);
    Check(graph.Count() <= static_cast<int>(values.size()));
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
        const int frame = data[i] | data[i + 1] << 8;
        graph.Position(data[i] * 5, frame);
        Check(graph.Current() >= 0 && (graph.Count() == 0 || graph.Current() < graph.Count()));
        for (const zr::CurveStep& s : graph.Steps(width)) {
            Check(s.x0 >= zr::gsgraph::kLeft && s.x1 > zr::gsgraph::kLeft);
            Check(s.from >= 0 && s.to >= s.from);
            Check(s.to < graph.Count() || (graph.Count() == 0 && s.to == 0));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const auto values = zr::ConvertGSensorSamples(data + 3, static_cast<uint32_t>(size - 3), data);
    for (const auto& v : values) {
        if (v.X < -1024 || v.X > 1024 || v.Y < -1024 || v.Y > 1024 || v.Z < -1024 || v.Z > 1024)
            __builtin_trap();
    }
    const auto frames = zr::HarshEventFrames(values, 0.05 + data[1] / 64.0);
    Check(frames.size() <= values.size());
    ExerciseGraph(values, data, size);
    return 0;
}
