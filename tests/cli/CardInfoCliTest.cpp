/*
 * Runs the built command-line program as a child process against card images that a builder writes
 * into a temporary folder, then checks its exit status, standard output and standard error. The
 * card-info command is checked in text and JSON forms, and the JSON is compared byte for byte
 * against a string rebuilt from the builder's own table offset. Bad sources are checked for a
 * clear message and for an unchanged file stamp. Slot names with bytes outside printable ASCII are
 * checked for escaping. The list command is checked on an unreadable recording file, and both
 * commands are checked on a 511-byte image.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/CardImageBuilder.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// Size and modification time: any write would change them. Cheap on
// multi-GiB sparse images, which a content digest would read whole.
std::string FileStamp(const std::string& path) {
    // Zero-initialised so that a failed stat leaves no stale fields. On failure an empty stamp is
    // returned, so a missing file compares equal before and after a run as long as it stays
    // missing.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    // Nanoseconds are included because a rewrite within the same second would otherwise give the
    // same stamp.
    return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

TEST(CardInfoCli, ListsTheSlotsWithBasesAndLockFlags) {
    test::TempDir dir;
    const std::string image = dir.File("card.img");
    test::CardImageBuilder builder;
    // Three slots, with only slot 1 given lock flag 0x08; the JSON below expects flags 8 and
    // locked true for index 1 alone.
    builder.StandardSlots(3).Lock(1, 0x08);
    ASSERT_TRUE(builder.Write(image));

    const auto text = RunProcess({ZR_CLI_PATH, "card-info", image});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("result: 0 (mounted)"), std::string::npos);
    EXPECT_NE(text.out.find("PICT0002AVI"), std::string::npos);

    const auto json = RunProcess({ZR_CLI_PATH, "card-info", image, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The expected bases are built from the builder's table offset rather than a fixed number, so
    // the check follows the builder's layout.
    const uint64_t t = builder.TableOffset();
    std::ostringstream expected;
    expected << "{\"result\":0,\"disk\":0,\"sectors\":15523840,\"table_offset\":" << t
             << ",\"entries\":[";
    for (int i = 0; i < 3; ++i) {
        // Each base is the table offset plus (cluster − 2) × 32768. For i = 1 the cluster is 3 +
        // 4096 = 4099 and the base is t + 4097 × 32768 = t + 134250496. The size 134217728 is 4096
        // × 32768, the exact distance between successive bases.
        expected << (i ? "," : "") << "{\"index\":" << i << ",\"name\":\"PICT000" << i + 1
                 << "AVI\",\"flags\":" << (i == 1 ? 8 : 0)
                 << ",\"locked\":" << (i == 1 ? "true" : "false") << ",\"cluster\":" << 3 + 4096 * i
                 << ",\"base\":" << t + (1 + 4096ull * i) * 32768 << ",\"size\":134217728}";
    }
    // The whole output, trailing newline included, must match exactly, so an added field or a
    // change of order fails.
    expected << "]}\n";
    EXPECT_EQ(json.out, expected.str());
}

TEST(CardInfoCli, BadSourcesGiveAClearMessageAndChangeNothing) {
    test::TempDir dir;
    const std::string empty = dir.File("empty.img");
    // Creates a zero-length file.
    std::ofstream(empty).close();
    const std::string truncated = dir.File("truncated.img");
    test::CardImageBuilder().StandardSlots(2).Write(truncated);
    // Cuts the two-slot image down to 1 MiB (1 << 20 bytes); the case table expects -4 from it, an
    // unreadable boot record.
    ASSERT_EQ(::truncate(truncated.c_str(), 1 << 20), 0);
    const std::string plain = dir.File("notacard.img");
    // A well-formed image whose first label is not the recorder's; the case table expects -5 from
    // it.
    test::CardImageBuilder().FirstLabel("NO NAME").Write(plain);

    struct Case {
        std::string source;
        std::string message;
    };
    const Case cases[] = {
        {dir.File("missing.img"), "No such file or directory"},
        {dir.Path().string(), "is a folder"},
        {empty, "the image is empty"},
        {truncated, "-4 (a boot record is unreadable"},
        {plain, "-5 (not a card in the recorder's format"},
    };
    // The stamp taken before each run must equal the one after it, so no failing command may
    // write, create or truncate its source. For the missing file both stamps are empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string before = FileStamp(c.source);
        const auto r = RunProcess({ZR_CLI_PATH, "card-info", c.source});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(FileStamp(c.source), before);
    }
}

TEST(CardInfoCli, UnknownCommandsAndMissingArgumentsAreUsageErrors) {
    // Exit status 2 marks a usage error, apart from the 1 that failures on a source give below.
    EXPECT_EQ(RunProcess({ZR_CLI_PATH, "no-such-command"}).exitCode, 2);
    EXPECT_EQ(RunProcess({ZR_CLI_PATH, "card-info"}).exitCode, 2);
    const auto help = RunProcess({ZR_CLI_PATH, "help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("card-info SOURCE"), std::string::npos);
}

// Slot names in a legacy code page or with terminal controls: the JSON stays
// valid UTF-8 and the text output carries no control byte.
TEST(CardInfoCli, NamesWithForeignBytesGiveValidJsonAndEscapedText) {
    test::TempDir dir;
    const std::string image = dir.File("card.img");
    test::CardImageBuilder builder;
    test::CardImageBuilder::Entry latin;
    latin.name = "PIC\xE5T001";
    test::CardImageBuilder::Entry escape;
    escape.name = "P\x1b[2J\n001";
    // Each entry gets its own cluster, 4096 apart, the same spacing the standard slots use in the
    // first test.
    escape.cluster = 3 + 4096;
    test::CardImageBuilder::Entry c1;
    c1.name =
        "P\xC2\x9B"
        "31m01";
    c1.cluster = 3 + 2 * 4096;
    builder.AddEntry(latin).AddEntry(escape).AddEntry(c1);
    ASSERT_TRUE(builder.Write(image));

    const auto json = RunProcess({ZR_CLI_PATH, "card-info", image, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("PIC\\u00e5T001"), std::string::npos) << json.out;
    // The strict UTF-8 decode and JSON parse run only where python3 is found; elsewhere only the
    // escape check above is made.
    if (test::HaveTool("python3")) {
        const std::string file = dir.File("out.json");
        std::ofstream(file, std::ios::binary) << json.out;
        const auto parsed = RunProcess(
            {"python3", "-c",
             "import json,sys; json.loads(open(sys.argv[1],'rb').read().decode('utf-8'))", file});
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    }
    const auto text = RunProcess({ZR_CLI_PATH, "card-info", image});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Neither the raw escape byte nor the two-byte sequence from the third name may reach the text
    // output.
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_NE(text.out.find("PIC\\xE5T001"), std::string::npos) << text.out;
    // The expected text holds the first eight bytes of the name, escaped, followed by AVI.
    EXPECT_NE(text.out.find("P\\x1B[2J\\n00AVI"), std::string::npos) << text.out;
}

// A recording file that cannot be read is named with the reason, and the
// command fails, instead of reporting an empty list as success.
TEST(CardInfoCli, ListOfAnUnreadableRecordingFileNamesItAndFails) {
    test::TempDir dir;
    const std::string broken = dir.File("broken.avi");
    {
        std::ofstream out(broken, std::ios::binary);
        // A RIFF tag followed by 60 filler bytes, which list must refuse with exit 1 rather than
        // report as an empty list.
        out << "RIFF" << std::string(60, '\x7f');
    }
    const auto r = RunProcess({ZR_CLI_PATH, "list", broken});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("broken.avi: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("AVI"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zr

namespace zr {
namespace {

// An image that is only too short is not called missing: the line before
// the verdict says it ends before the data (a short read), never "unknown
// error", and the image is left as it was.
TEST(CardInfoCli, AnImageThatIsTooShortSaysSoBeforeTheVerdict) {
    test::TempDir dir;
    const std::string image = dir.File("short.img");
    // An image of 511 filler bytes.
    std::ofstream(image, std::ios::binary) << std::string(511, '\x5A');
    for (const char* command : {"list", "card-info"}) {
        const auto r = test::RunProcess({ZR_CLI_PATH, command, image});
        EXPECT_EQ(r.exitCode, 1) << command << r.err;
        const size_t reason = r.err.find("ends before the data");
        const size_t verdict = r.err.find("sector 0 is unreadable");
        EXPECT_NE(reason, std::string::npos) << command << r.err;
        EXPECT_NE(verdict, std::string::npos) << command << r.err;
        // The reason line must come before the verdict line on standard error.
        EXPECT_LT(reason, verdict) << command << r.err;
        EXPECT_EQ(r.err.find("unknown error"), std::string::npos) << r.err;
    }
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    // The size must still be 511, so neither command padded or truncated the image.
    EXPECT_EQ(st.st_size, 511);
}

}  // namespace
}  // namespace zr
