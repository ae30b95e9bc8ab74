#pragma once
// One entry of a job list: a selection of recordings of the play list and
// the output base path of the job (backup, KML). The layout is the one the
// window hands over: four 32-bit words and 304 UTF-16 code units.
#include <cstdint>
#include <string>

namespace zr {

struct JobEntry {
    static constexpr size_t kPathUnits = 304;

    uint32_t Slot = 0;      // slot index of the selection's first recording
    uint32_t Reserved = 0;  // not used by the jobs
    uint32_t First = 0;     // play-list position of the first recording
    uint32_t Count = 0;     // number of recordings (0 with First 0: just one)
    char16_t Path[kPathUnits] = {};

    // Stores a UTF-8 path; false (path left empty) when it does not fit.
    bool SetPath(const std::string& utf8);
    std::string PathUtf8() const;
    bool PathEmpty() const { return Path[0] == 0; }
};

}  // namespace zr
