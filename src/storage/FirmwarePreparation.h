#pragma once
// A firmware file made ready for the card, the same way for every front end:
// read, size limits, sums, the validity rule, the area it goes to (its padded
// pieces must stay below the slot volume), and the image padded to whole
// sectors. Then the upload's own result, by cause.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/CardResultMessage.h"

namespace zr {

enum class FirmwareResult : int32_t {
    Uploaded = 0,
    FileUnreadable,  // the file cannot be opened or read
    NotValidFile,    // size out of limits, a wrong check word, or too large for its area
    NotFormatted,    // the card is not in the recorder's layout: nothing was written
    NoMemory,        // no memory for the image
    CardProblem,     // the card cannot be opened, unmounted or written
};

struct PreparedFirmware {
    FirmwareResult result = FirmwareResult::FileUnreadable;
    // Padded with zeros to whole 512-byte sectors; `length` is the file's size.
    std::vector<uint8_t> image;
    uint32_t length = 0;
    uint32_t wholeSum = 0;
    uint32_t bodySum = 0;
    uint64_t area = 0;  // device offset of the area it goes to

    bool Ready() const { return result == FirmwareResult::Uploaded; }
};

class FirmwarePreparation {
  public:
    // Reads and checks the file; `result` is Uploaded (nothing wrong yet),
    // FileUnreadable or NotValidFile.
    static PreparedFirmware Prepare(const std::string& path);
    // The same for an image already in memory.
    static PreparedFirmware Prepare(std::vector<uint8_t> image);
    // CDiskSystem::UploadFirmware's code by cause.
    static FirmwareResult FromUpload(int32_t code);
    // What the toolbox and the command line say about a result.
    static CardResultMessage MessageFor(FirmwareResult result);
};

}  // namespace zr
