// The catalogue over a folder of PC recordings: up to three files (pieces of
// the input split by "#ZR#") are listed, ordered and grouped into clips.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AviFieldMutator.h"
#include "PieceSplitter.h"
#include "engine/RecordingCatalogue.h"

namespace {

// Each fuzzing process has its own folder and removes it when it ends.
const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return std::filesystem::temp_directory_path() /
               ("zr-fuzz-folder-" + std::to_string(::getpid()));
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    std::filesystem::create_directories(Folder(), ec);
    const auto pieces = zr::fuzz::SplitPieces(data, size, 3);
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::ofstream out(Folder() / ("PICT000" + std::to_string(i + 1) + ".avi"),
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(pieces[i].first),
                  static_cast<std::streamsize>(pieces[i].second));
    }
    zr::RecordingCatalogue catalogue;
    catalogue.SetKind(zr::RecordingCatalogue::kPcFiles);
    catalogue.LoadFileList(Folder().string());
    for (const auto& entry : catalogue.Entries()) (void)entry.Locked();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    return zr::fuzz::MutateAviFields(data, size, maxSize, seed);
}
