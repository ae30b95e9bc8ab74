/*
 * Turns a firmware file, or an image already in memory, into a PreparedFirmware that any front end
 * can upload. The path overload only loads the file, and the image overload does every check: the
 * size, the sums, the validity rule, and whether the padded pieces in the automatic area stay
 * below the second volume. FromUpload and MessageFor then map the upload's code to a cause and the
 * cause to a message.
 */
#include "storage/FirmwarePreparation.h"

#include "storage/CFirmwareImage.h"
#include "storage/ZrfsLayout.h"

namespace zr {

PreparedFirmware FirmwarePreparation::Prepare(const std::string& path) {
    std::vector<uint8_t> image;
    const int32_t loaded = CFirmwareImage::LoadFile(path, image);
    // Each check is done by the in-memory overload, so both entry points accept and refuse the
    // same images.
    if (loaded == 0) return Prepare(std::move(image));
    PreparedFirmware refused;
    // A load code of -5 counts as an invalid file, and any other nonzero code as an unreadable
    // one.
    refused.result = loaded == -5 ? FirmwareResult::NotValidFile : FirmwareResult::FileUnreadable;
    return refused;
}

PreparedFirmware FirmwarePreparation::Prepare(std::vector<uint8_t> image) {
    PreparedFirmware prepared;
    // Set first so that every early return below reports NotValidFile.
    prepared.result = FirmwareResult::NotValidFile;
    if (!CFirmwareImage::SizeAllowed(image.size())) return prepared;
    const size_t length = image.size();
    prepared.bodySum = CFirmwareImage::BodySum(image);
    prepared.area = CFirmwareImage::AutomaticArea(image.data(), length);
    // Its padded pieces must end before the slot volume's boot sector.
    if (!CFirmwareImage::IsValid(image.data(), length, prepared.bodySum) ||
        CFirmwareImage::WrittenEnd(prepared.area, length) > zrfs::kSecondVolumeOffset)
        return prepared;
    // The sums and `length` are taken before the padding, so the added zeros never enter them.
    prepared.wholeSum = CFirmwareImage::WholeSum(image);
    prepared.length = static_cast<uint32_t>(length);
    // Rounds up to whole sectors, for example 1000 bytes gives (1000 + 511) / 512 * 512 = 1024,
    // and 1024 stays 1024.
    image.resize((length + 511) / 512 * 512, 0);
    prepared.image = std::move(image);
    prepared.result = FirmwareResult::Uploaded;
    return prepared;
}

// Any code not listed, including other negative ones, becomes CardProblem.
FirmwareResult FirmwarePreparation::FromUpload(int32_t code) {
    switch (code) {
        case 0:
            return FirmwareResult::Uploaded;
        case -5:
            return FirmwareResult::NotValidFile;
        case -6:
            return FirmwareResult::NoMemory;
        case -7:
            return FirmwareResult::NotFormatted;
        default:
            return FirmwareResult::CardProblem;
    }
}

CardResultMessage FirmwarePreparation::MessageFor(FirmwareResult result) {
    switch (result) {
        case FirmwareResult::Uploaded:
            return {312, false, false};
        case FirmwareResult::FileUnreadable:
            return {355, false, true};
        case FirmwareResult::NotValidFile:
            return {313, false, true};
        case FirmwareResult::NotFormatted:
            return {301, false, false};
        case FirmwareResult::NoMemory:
            return {315, false, false};
        case FirmwareResult::CardProblem:
            break;
    }
    // CardProblem, and any value outside the enum, ends here with the disk hint text.
    return {kDiskHintText, false, true};
}

}  // namespace zr
