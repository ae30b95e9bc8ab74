// How fast players seek into the middle of a large backup: writes a backup
// of SIZE GiB (default 3: two RIFFs and more) with our writer, remuxes it
// with FFmpeg's own AVI muxer as the peer, and makes a copy of ours whose
// super indexes are blanked (the file as it was before it had an OpenDML
// index). For ffmpeg (`-ss MIDDLE -i FILE -frames:v 1`) and mpv (`--start=
// MIDDLE --frames=1`, null outputs) it first prints where each seek lands,
// then times, in alternating rounds, each player on each file showing its
// first picture from the start and after seeking to the middle, right after
// each other. The seek's own cost is the median of the differences: starting
// the process, probing the file and decoding one picture cost the same in
// both runs and do not count.
// The files are in the page cache (just written): this measures the index,
// not the disk.
// usage: odml_seek_bench [SIZE_GIB] [FOLDER] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cmath>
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

// a / b, or "-" when a seek cost nothing within the noise.
std::string Ratio(double a, double b) {
    if (b < 1 || a < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

// The output of a command (stdout and stderr).
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The text after `key` up to the next blank or line end ("?" without it).
std::string ValueAfter(const std::string& text, const std::string& key) {
    const size_t at = text.rfind(key);
    if (at == std::string::npos) return "?";
    const size_t from = at + key.size();
    return text.substr(from, text.find_first_of(" \r\n", from) - from);
}

// A player that shows the first picture of a file, from the start or after
// seeking to the middle, and exits. Commands name the file as FILE.
struct Player {
    std::string name;
    std::string start;    // open, show the first picture
    std::string seek;     // the same, seeking to the middle first
    std::string landing;  // the seek, printing where it landed
    std::string key;      // what precedes the landing time in its output

    static std::string For(std::string command, const std::string& file) {
        const size_t at = command.find("FILE");
        return command.replace(at, 4, "'" + file + "'");
    }
    double TimeStart(const std::string& file) const { return TimeCommand(For(start, file)); }
    double TimeSeek(const std::string& file) const { return TimeCommand(For(seek, file)); }
    std::string Landing(const std::string& file) const {
        return ValueAfter(Capture(For(landing, file)), key);
    }
};

// ffmpeg (input seeking: the demuxer's index, then decoding to the exact
// time) and, when installed, mpv (--start seeks before the first picture;
// its null outputs still decode it).
std::vector<Player> Players(const std::string& middle) {
    const std::string show = " -i FILE -frames:v 1 -f null -";
    std::vector<Player> players{
        {"ffmpeg", "ffmpeg -v error" + show, "ffmpeg -v error -ss " + middle + show,
         "ffmpeg -v info -copyts -ss " + middle + " -i FILE -frames:v 1 -vf showinfo -f null -",
         "pts_time:"}};
    if (std::system("command -v mpv >/dev/null 2>&1") == 0) {
        const std::string mpv = "mpv --no-config --vo=null --ao=null --frames=1 ";
        players.push_back(
            {"mpv", mpv + "FILE", mpv + "--start=" + middle + " FILE",
             mpv + "--start=" + middle + " --term-playing-msg='LANDED ${=time-pos}' FILE",
             "LANDED "});
    }
    return players;
}

// One player's runs on one file, opening at the start and seeking to the
// middle right after each other.
struct Timing {
    std::vector<double> start, seek, cost;
    void Add(const Player& player, const std::string& file) {
        const double s = player.TimeStart(file);
        const double m = player.TimeSeek(file);
        if (s < 0 || m < 0) return;  // a failed run times nothing
        start.push_back(s);
        seek.push_back(m);
        cost.push_back(m - s);
    }
    // What seeking adds to a run: the median of the paired differences.
    double SeekCost() const { return Median(cost); }
};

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
    const std::vector<Player> players = Players(middle);
    const std::vector<std::string> files{ours, peer, bare};
    // Where each seek lands: a player that did not seek would time nothing.
    std::vector<std::string> astray(players.size());
    for (size_t p = 0; p < players.size(); ++p)
        for (const std::string& file : files) {
            const std::string landed = players[p].Landing(file);
            std::printf("%s lands at %s s in %s (asked %s)\n", players[p].name.c_str(),
                        landed.c_str(), file.c_str(), middle);
            if (std::abs(std::atof(landed.c_str()) - std::atof(middle)) > 1)
                astray[p] = " (NOT at the middle in " + file + ": " + landed + " s)";
        }
    // Alternating rounds: every player on every file, opening at the start
    // and seeking to the middle one right after the other.
    std::vector<std::vector<Timing>> timings(players.size(), std::vector<Timing>(files.size()));
    for (int r = 0; r < rounds; ++r)
        for (size_t p = 0; p < players.size(); ++p)
            for (size_t f = 0; f < files.size(); ++f) timings[p][f].Add(players[p], files[f]);
    std::printf("measure | ours | peer (ffmpeg's AVI muxer) | ratio | goal\n");
    for (size_t p = 0; p < players.size(); ++p) {
        const std::string& name = players[p].name;
        const Timing& o = timings[p][0];
        const Timing& e = timings[p][1];
        std::printf(
            "%s: the seek alone (to %s s, minus opening at the start), ms | %.0f | %.0f | "
            "%s | < 100 ms\n",
            (name + astray[p]).c_str(), middle, o.SeekCost(), e.SeekCost(),
            Ratio(o.SeekCost(), e.SeekCost()).c_str());
        std::printf("%s: the same, ours without its super index, ms | %.0f | - | - | -\n",
                    name.c_str(), timings[p][2].SeekCost());
        std::printf("%s: whole run seeking to the middle, ms | %.0f | %.0f | %s | -\n",
                    name.c_str(), Median(o.seek), Median(e.seek),
                    Ratio(Median(o.seek), Median(e.seek)).c_str());
        std::printf("%s: whole run from the start (no seek), ms | %.0f | %.0f | %s | -\n",
                    name.c_str(), Median(o.start), Median(e.start),
                    Ratio(Median(o.start), Median(e.start)).c_str());
    }
    std::filesystem::remove(ours);
    std::filesystem::remove(peer);
    std::filesystem::remove(bare);
    std::filesystem::remove(jpegPath);
    return 0;
}
