// How fast players seek into the middle of a large backup: writes a backup
// of SIZE GiB (default 3: two RIFFs and more) with our writer, remuxes it
// with FFmpeg's own AVI muxer as the peer, and times, in alternating rounds,
// `ffmpeg -ss MIDDLE -i FILE -frames:v 1` (and mpv when installed) on both
// and on a copy of ours whose super indexes are blanked (the file as it was
// before it had an OpenDML index), and `ffmpeg -frames:v 1` from the start
// (the cost of starting the process at all).
// The files are in the page cache (just written): this measures the index,
// not the disk.
// usage: odml_seek_bench [SIZE_GIB] [FOLDER] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "container/ZRVendorChunkWriter.h"
#include "storage/DiskFileIO.h"

namespace {

constexpr int kFrameRate = 30;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Milliseconds a command takes, or -1 when it fails.
double TimeCommand(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return rc == 0 ? took.count() : -1;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Writes `bytes` of one-second groups (a second of pictures, then its sound);
// returns the frames written.
int WriteBackup(const std::string& path, const std::vector<uint8_t>& jpeg, uint64_t bytes) {
    zr::DiskFileIO file;
    zr::ZRVendorChunkWriter w(&file);
    const zr::CodecDescription codec{{'M', 'J', 'P', 'G'}, {'M', 'J', 'P', 'G'}, 3};
    const zr::VideoFormat v{zr::kVideoMjpeg, 1280, 720, 0};
    const zr::AudioFormat a{zr::kAudio16Mono, 16160};
    if (w.Open(path, 0, &v, &codec, kFrameRate, &a, 0) != 0) return -1;
    std::vector<uint8_t> pcm(32320, 0);
    const uint64_t perSecond = (jpeg.size() + 8) * kFrameRate + pcm.size() + 8;
    const uint64_t seconds = bytes / perSecond + 1;
    for (uint64_t s = 0; s < seconds; ++s) {
        for (int f = 0; f < kFrameRate; ++f) {
            zr::AVIVideoFrame frame;
            frame.FormatId = zr::kVideoMjpeg;
            frame.Data = const_cast<uint8_t*>(jpeg.data());
            frame.Size = static_cast<int32_t>(jpeg.size());
            if (w.WriteVideoShared(&frame) != 0) return -1;
        }
        zr::AVIAudioChunk chunk{};
        chunk.FormatId = zr::kAudio16Mono;
        chunk.Rate = 16160;
        chunk.Data = pcm.data();
        chunk.Size = static_cast<int32_t>(pcm.size());
        if (w.WriteAudio(&chunk) != 0) return -1;
    }
    w.FinishStreams();
    const int frames = static_cast<int>(w.TotalFrames());
    const bool ok = w.Flush();
    std::printf("wrote %s: %d frames, %u extension RIFFs\n", path.c_str(), frames,
                w.ExtensionCount());
    w.Close();
    return ok ? frames : -1;
}

// A copy of `from` whose "indx" chunks in the header are JUNK.
bool CopyWithoutSuperIndex(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return false;
    std::fstream f(to, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<char> head(64 * 1024);
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    for (size_t i = 0; i + 4 <= head.size(); ++i)
        if (std::string(head.data() + i, 4) == "indx")
            head[i] = 'J', head[i + 1] = 'U', head[i + 2] = 'N', head[i + 3] = 'K';
    f.clear();
    f.seekp(0);
    f.write(head.data(), static_cast<std::streamsize>(head.size()));
    return f.good();
}

}  // namespace

int main(int argc, char** argv) {
    const double gib = argc > 1 ? std::atof(argv[1]) : 3.0;
    const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::string jpegPath = folder + "/odml_frame.jpg";
    const std::string ours = folder + "/odml_ours.avi";
    const std::string peer = folder + "/odml_ffmpeg.avi";
    const std::string bare = folder + "/odml_no_index.avi";
    if (std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720 -frames:v 1 -q:v 2 '" +
                     jpegPath + "'")
                        .c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make a picture\n");
        return 1;
    }
    const std::vector<uint8_t> jpeg = ReadFile(jpegPath);
    const int frames = WriteBackup(ours, jpeg, static_cast<uint64_t>(gib * (1u << 30)));
    if (frames <= 0) {
        std::fprintf(stderr, "the backup could not be written\n");
        return 1;
    }
    if (std::system(("ffmpeg -v error -y -i '" + ours + "' -c copy '" + peer + "'").c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not remux the backup\n");
        return 1;
    }
    if (!CopyWithoutSuperIndex(ours, bare)) {
        std::fprintf(stderr, "the copy without index could not be made\n");
        return 1;
    }
    char middle[32];
    std::snprintf(middle, sizeof middle, "%.3f", frames / 2.0 / kFrameRate);
    const bool haveMpv = std::system("command -v mpv >/dev/null 2>&1") == 0;
    std::vector<double> ffOurs, ffPeer, ffBare, ffStart, mpvOurs, mpvPeer, mpvBare;
    auto ffmpegSeek = [&](const std::string& file) {
        return TimeCommand("ffmpeg -v error -ss " + std::string(middle) + " -i '" + file +
                           "' -frames:v 1 -f null -");
    };
    auto mpvSeek = [&](const std::string& file) {
        return TimeCommand("mpv --no-config --vo=null --ao=null --start=" + std::string(middle) +
                           " --frames=1 '" + file + "'");
    };
    for (int r = 0; r < rounds; ++r) {
        ffOurs.push_back(ffmpegSeek(ours));
        ffPeer.push_back(ffmpegSeek(peer));
        ffBare.push_back(ffmpegSeek(bare));
        ffStart.push_back(TimeCommand("ffmpeg -v error -i '" + ours + "' -frames:v 1 -f null -"));
        if (haveMpv) {
            mpvOurs.push_back(mpvSeek(ours));
            mpvPeer.push_back(mpvSeek(peer));
            mpvBare.push_back(mpvSeek(bare));
        }
    }
    std::printf("measure | ours | peer (ffmpeg's AVI muxer) | ratio | goal\n");
    std::printf("ffmpeg -ss %s -frames:v 1, ms | %.0f | %.0f | %.2f | < 100 ms\n", middle,
                Median(ffOurs), Median(ffPeer), Median(ffOurs) / Median(ffPeer));
    std::printf("  same, ours without its super index, ms | %.0f | - | - | -\n", Median(ffBare));
    std::printf("  ffmpeg -frames:v 1 from the start (no seek), ms | %.0f | - | - | -\n",
                Median(ffStart));
    if (haveMpv) {
        std::printf("mpv --start=%s --frames=1, ms | %.0f | %.0f | %.2f | < 100 ms\n", middle,
                    Median(mpvOurs), Median(mpvPeer), Median(mpvOurs) / Median(mpvPeer));
        std::printf("  same, ours without its super index, ms | %.0f | - | - | -\n",
                    Median(mpvBare));
    }
    std::filesystem::remove(ours);
    std::filesystem::remove(peer);
    std::filesystem::remove(bare);
    std::filesystem::remove(jpegPath);
    return 0;
}
