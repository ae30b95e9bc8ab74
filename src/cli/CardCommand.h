#pragma once
// What the card maintenance commands share: turning SOURCE into a drive, the
// texts the card tool shows, and the refusal to write without --yes.
#include <cstdint>
#include <string>

#include "cli/Args.h"
#include "storage/CardResultMessage.h"

namespace zr {
class CDiskSystem;
}

namespace zr::cli {

struct CardDrive {
    std::string source;  // as given
    char letter = 0;
    std::string root;  // "E:\"
};

// Takes positional argument 0 as SOURCE (expects `positionals` of them);
// returns 0 with the drive, or the exit code after printing why not.
int ResolveCardDrive(const Args& args, const char* command, size_t positionals, const char* usage,
                     CardDrive& drive);
// On standard error: "Please make sure your disk is /dev/sdb ." naming the
// device or image; or, when the card operation refused before writing (too
// large a card, a file system that stays mounted), why, and that nothing was
// changed.
// With no refusal and no layout problem, the calling thread's last system
// error (permission, a full disk, a short read) comes on the line before.
void PrintDiskHint(const CardDrive& drive, const CDiskSystem* disk = nullptr);
// The same for a refusal reported by a card job (CDiskSystem::LastRefusal).
void PrintDiskHint(const CardDrive& drive, int32_t refusal, const std::string& busyMountPoint);
// The English text of a card operation's message (CardResultMessage::textId);
// "" for the drive hint, which PrintDiskHint prints.
const char* CardResultText(int32_t textId);
// Prints the message of a failed card operation on standard error: its text,
// or the drive hint.
void PrintCardResult(const CardDrive& drive, const CDiskSystem& disk, int32_t textId);
// Prints the message of a card job's result (format, restore): its text on
// standard output for a success and on standard error otherwise, the drive
// hint with the job's refusal, then its second text.
void PrintCardMessage(const CardDrive& drive, const CardResultMessage& message, bool succeeded,
                      int32_t refusal, const std::string& busyMountPoint);
// Prints what the command would change; the caller returns the result.
int RefuseWithoutYes(const char* command, const std::string& wouldChange);

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotConfirmed = 3;

namespace text {
constexpr const char* kDiskNotFormatted = "Disk not formatted !!";               // 301
constexpr const char* kNoVideoData = "Disk data error or no video data!!";       // 302
constexpr const char* kFormatFinished = "Format finished.";                      // 306
constexpr const char* kDeviceSettingFinished = "Device setting finished !!";     // 309
constexpr const char* kFirmwareFinished = "Firmware upload finished !!";         // 312
constexpr const char* kNotValidFile = "This is not a valid file !!";             // 313
constexpr const char* kMemoryAllocFailed = "Memory alloc failed !!";             // 315
constexpr const char* kPasswordFinished = "Password setting finished !!";        // 316
constexpr const char* kEnterOldPassword = "Please enter the old password!!";     // 318
constexpr const char* kOldPasswordWrong = "The old password is not correct !!";  // 320
constexpr const char* kPasswordWrong = "The password is not correct !!";         // 321
constexpr const char* kRemoveFinished =
    "Remove format finished.\n\n"
    "Please remove the SD card, and then re-plug in.";                                    // 323
constexpr const char* kRemoveFailed = "Remove format failed.";                            // 324
constexpr const char* kCardLocked = "Please make sure your SD Card is UNLocked !!";       // 328
constexpr const char* kCardTooSmall = "The card capacity can't be less than 2G !!";       // 332
constexpr const char* kFileNotFound = "File not found";                                   // 355
constexpr const char* kNoPrivilege = "No Privilege, Request Administrator Privilege!!!";  // 357
// 761 without its question: the command line does not ask.
constexpr const char* kFormatDidNotFinish = "The format did not finish.";  // 761
constexpr const char* kReadSpeed = "Read speed :";                         // 132
constexpr const char* kWriteSpeed = "Write speed :";                       // 133
}  // namespace text

}  // namespace zr::cli
