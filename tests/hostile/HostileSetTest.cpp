// Every reading command over the hostile set (zurizo-cli make-hostile-set):
// no sanitizer report, no hang, a non-zero exit with a message where the
// input is bad, and the card or file exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/RunProcess.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using test::RunProcessFor;

// RunProcessFor gets this limit for each command. A run that exceeds it fails the case as a hang
// instead of stalling the whole suite.
constexpr double kLimitSeconds = 30;  // generous for sanitizer builds; a hang takes for ever

// Ok requires exit code 0 and Fails requires a non-zero exit. Either adds nothing to the checks
// every run gets: no sanitizer report, no death by signal, and a message on stderr whenever the
// exit is non-zero.
enum class Expect { Ok, Fails, Either };

// What a command must do with one input; commands not named may do either.
struct SetCase {
    // File or folder name inside SetDir(). After the name generator at the bottom replaces each
    // non-alphanumeric character with '_', it also becomes the test name.
    const char* name;
    // Commands compares this with "card" and "file". Any other value gets the folder command list.
    const char* kind;  // card, file, folder
    // Keyed by the labels Commands returns ("list", "backup", ...). A key that matches no label
    // for this kind is simply never looked up.
    std::map<std::string, Expect> expect;
    // Applies to every command missing from expect. So SetCase{"card-ok.img", "card", {}, kOk}
    // requires all eight card commands to exit 0.
    Expect otherwise = Expect::Either;
};

// The path is fixed when the test is compiled, through the ZR_HOSTILE_DIR macro.
std::string SetDir() {
    return ZR_HOSTILE_DIR;
}

// Size, change time and a hash of the data the file holds (holes skipped).
std::string Fingerprint(const std::string& path) {
    // Only the extents that SEEK_DATA/SEEK_HOLE report as data are read, so a sparse input with a
    // huge declared size is hashed quickly. The size and nanosecond modification time still catch
    // truncation, growth or a rewrite.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    if (!S_ISREG(st.st_mode)) return "not a file";
    // A running 64-bit hash: each byte is xored in and the result multiplied by the prime, so both
    // the contents and their order affect it.
    uint64_t hash = 1469598103934665603ull;
    // If open fails, fd stays negative and the loop never runs. The result then carries only the
    // size, the time and the starting hash value.
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<unsigned char> buffer(1 << 20);
    // Each round finds the next data extent at or after data, hashes it up to the following hole,
    // then continues from that hole. Past the last extent SEEK_DATA returns -1 and the loop ends.
    for (off_t data = 0; fd >= 0;) {
        data = ::lseek(fd, data, SEEK_DATA);
        if (data < 0) break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // Reads in pieces of at most the 1 MiB buffer. A failed or zero-length pread abandons the
        // rest of the extent and moves on to the next one.
        for (off_t at = data; at < hole;) {
            const ssize_t n =
                ::pread(fd, buffer.data(), std::min<off_t>(hole - at, buffer.size()), at);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
            at += n;
        }
        data = hole;
    }
    if (fd >= 0) ::close(fd);
    // Produces "size/seconds.nanoseconds/hash", which is compared as a whole string before and
    // after the commands run.
    return std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(hash);
}

// Returns (label, argv) pairs. The label keys SetCase::expect and tags failures through
// SCOPED_TRACE; every output path lies under out, which the test creates and removes.
std::vector<std::pair<std::string, std::vector<std::string>>> Commands(const std::string& kind,
                                                                       const std::string& in,
                                                                       const std::string& out) {
    const std::string cli = ZR_CLI_PATH;
    // Only card images get card-info, backup and gpx, and a probe aimed at one named slot.
    if (kind == "card")
        return {{"card-info", {cli, "card-info", in}},
                {"list", {cli, "list", in}},
                {"probe", {cli, "probe", in, "--slot", "PICT0001"}},
                {"play", {cli, "play", in, "--seconds", "1"}},
                {"snapshot",
                 {cli, "snapshot", in, "--index", "0", "--seek", "0", "--out", out + "/shot.jpg"}},
                {"backup", {cli, "backup", in, "--out", out + "/backup", "--all"}},
                {"kml", {cli, "kml", in, "--out", out + "/kml", "--all"}},
                {"gpx", {cli, "gpx", in, "--out", out + "/gpx", "--all"}}};
    if (kind == "file")
        return {{"list", {cli, "list", in}},
                {"probe", {cli, "probe", in}},
                {"play", {cli, "play", in, "--seconds", "1"}},
                {"snapshot",
                 {cli, "snapshot", in, "--index", "0", "--seek", "0", "--out", out + "/shot.jpg"}},
                {"kml", {cli, "kml", in, "--out", out + "/kml", "--all"}}};
    // Folders get only list, play and kml.
    return {{"list", {cli, "list", in}},
            {"play", {cli, "play", in, "--seconds", "1"}},
            {"kml", {cli, "kml", in, "--out", out + "/kml", "--all"}}};
}

// Looks for the report headers of AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer
// ("runtime error:") and ThreadSanitizer. Any match fails the case even when the exit code looks
// right.
bool SanitizerSpoke(const std::string& text) {
    return text.find("ERROR: AddressSanitizer") != std::string::npos ||
           text.find("ERROR: LeakSanitizer") != std::string::npos ||
           text.find("runtime error:") != std::string::npos ||
           text.find("ThreadSanitizer") != std::string::npos;
}

class HostileSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(HostileSet, EveryReadingCommandEndsCleanlyAndChangesNothing) {
    const SetCase& c = GetParam();
    const std::string input = SetDir() + "/" + c.name;
    ASSERT_TRUE(fs::exists(input)) << input << ": run zurizo-cli make-hostile-set first";
    const std::string out = SetDir() + "/out-" + c.name;
    // Removing and recreating out first means KML files from an earlier run cannot be mistaken for
    // this run's output in the coordinate check.
    fs::remove_all(out);
    fs::create_directories(out);
    // Taken once before any command runs and compared once after all of them. A change by any
    // single command fails the case.
    const std::string before = Fingerprint(input);
    // The dummy driver lets play open audio on a machine with no sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const auto& [command, argv] : Commands(c.kind, input, out)) {
        SCOPED_TRACE(command);
        const auto r = RunProcessFor(argv, kLimitSeconds);
        ASSERT_FALSE(r.timedOut) << "no answer within " << kLimitSeconds << " s";
        EXPECT_FALSE(SanitizerSpoke(r.err)) << r.err;
        // An exit code of 128 or more is treated as death by a signal, such as a crash that the
        // sanitizers did not report.
        EXPECT_LT(r.exitCode, 128) << "killed by a signal: " << r.err;
        const auto it = c.expect.find(command);
        // Commands absent from the case's map fall back to c.otherwise, which is Either unless the
        // case says otherwise.
        const Expect expect = it == c.expect.end() ? c.otherwise : it->second;
        if (expect == Expect::Ok) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        if (expect == Expect::Fails) {
            EXPECT_NE(r.exitCode, 0) << r.out;
        }
        // A refusal always says why.
        if (r.exitCode != 0) {
            EXPECT_FALSE(r.err.empty()) << "exit " << r.exitCode << " in silence";
        }
        // The newline in the file name must appear escaped as backslash-n in the listing, never
        // raw. Otherwise one entry would split across two output lines.
        if (std::string(c.name) == "folder-newline-name" && command == "list") {
            EXPECT_NE(r.out.find("a\\nb.avi"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("a\nb.avi"), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(Fingerprint(input), before) << "a reading command changed " << input;
    // Points of a KML document lie on the earth.
    if (fs::exists(out + "/kml")) {
        // Every file the kml command wrote is scanned, whichever output name it chose.
        for (const auto& doc : fs::directory_iterator(out + "/kml")) {
            FILE* f = std::fopen(doc.path().c_str(), "r");
            char line[256];
            while (f && std::fgets(line, sizeof line, f)) {
                double lon = 0, lat = 0;
                // sscanf returns 2 once both numbers are read, even if ",30" does not follow. So
                // any line starting with two comma-separated numbers is checked: "200.5,10.0,30"
                // fails on longitude.
                if (std::sscanf(line, "%lf,%lf,30", &lon, &lat) != 2) continue;
                EXPECT_LE(std::abs(lat), 90.0) << line;
                EXPECT_LE(std::abs(lon), 180.0) << line;
            }
            if (f) std::fclose(f);
        }
    }
    // Outputs are removed even after a failure, so the next run starts from an empty folder.
    fs::remove_all(out);
}

// Short names keep the case table below on readable lines.
const Expect kOk = Expect::Ok;
const Expect kFails = Expect::Fails;

// Each SetCase becomes its own test instance, so each hostile input passes or fails separately.
INSTANTIATE_TEST_SUITE_P(
    Set, HostileSet,
    ::testing::Values(
        // A good card of 2 GiB (the smallest size): everything works.
        SetCase{"card-ok.img", "card", {}, kOk},
        SetCase{"card-audio-format-ffff.img", "card", {{"list", kOk}, {"card-info", kOk}}},
        SetCase{"card-picture-size-ffffffff.img", "card", {{"backup", kFails}, {"list", kOk}}},
        SetCase{"card-frame-duration-ffffffff.img", "card", {{"list", kOk}}},
        SetCase{"card-movi-size-ffffffff.img", "card", {{"list", kOk}}},
        SetCase{"card-index-size-fffffff0.img", "card", {{"list", kOk}}},
        // No index: the recorder's mark of a recording cut by a power loss.
        SetCase{"card-no-index.img", "card", {{"backup", kOk}, {"list", kOk}}},
        SetCase{"card-gps-garbage.img", "card", {{"kml", kOk}, {"gpx", kOk}, {"list", kOk}}},
        SetCase{"card-slot-size-ffffffff.img", "card", {{"list", kOk}}},
        SetCase{"card-cut-in-first-recording.img", "card", {{"backup", kFails}}},
        SetCase{"card-not-zrfs.img", "card", {}, kFails}, SetCase{"file-ok.avi", "file", {}, kOk},
        SetCase{"file-frame-duration-ffffffff.avi", "file", {{"list", kOk}}},
        SetCase{"file-picture-size-ffffffff.avi", "file", {}},
        SetCase{"file-audio-format-ffff.avi", "file", {{"list", kOk}}},
        SetCase{"file-index-size-fffffff0-sparse.avi", "file", {}},
        SetCase{"file-movi-size-ffffffff.avi", "file", {}},
        SetCase{"folder-fifo", "folder", {{"list", kOk}}},
        SetCase{"folder-newline-name", "folder", {}, kOk}),
    [](const ::testing::TestParamInfo<SetCase>& testCase) {
        // GoogleTest accepts only letters, digits and underscores in test names, so "card-ok.img"
        // becomes "card_ok_img".
        std::string name = testCase.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
}  // namespace zr
