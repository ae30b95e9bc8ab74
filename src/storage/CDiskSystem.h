#pragma once
// Card maintenance on the raw card: format to the recorder's layout, restore a
// plain PC volume, the settings sector (password, time zone, recording
// settings), firmware upload and the speed test. Every operation opens the
// card by its drive letter itself and closes it again.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DiskHandle.h"
#include "platform/DiskLease.h"
#include "storage/CSettingsSector.h"
#include "storage/CStoReader.h"

namespace zr {

// Progress in percent (0..100) for the caller's user value.
using ProgressCallback = void (*)(void* user, int percent);

struct SpeedTestPlan {
    uint64_t readStart = 0;   // 10 x 64 KiB read
    uint64_t writeStart = 0;  // 2000 x 64 KiB read and rewritten
    uint64_t writeEnd = 0;
};

struct SpeedTestResult {
    uint64_t readMs = 0;
    uint64_t writeMs = 0;
    double readSpeed = 0;     // kB/s
    uint32_t writeSpeed = 0;  // kB/s
    bool direct = false;      // transfers bypassed the page cache
    std::string message;      // "Read speed :… kB/sec  Write speed :… kB/sec"
};

class CDiskSystem : public CStoReader {
  public:
    static constexpr uint64_t kMinimumCardSectors = 4194304;  // cards must be larger (2 GiB)
    static constexpr uint64_t kZrfsStartSector = 0x40000;
    static constexpr uint64_t kMaxVolumeSectors = 134217728;
    // The mounted card reads 256 table entries; larger cards get 256 slots.
    static constexpr uint32_t kMaxSlots = 256;
    static constexpr uint32_t kSlotSectors = 262144;  // 128 MiB
    static constexpr int kKindPc = 1;
    static constexpr int kKindZrfs = 2;
    // The largest card the recorder's layout holds: the slot volume behind
    // the first 128 MiB may have at most kMaxVolumeSectors.
    static constexpr uint64_t kMaxFormatSectors = kZrfsStartSector + kMaxVolumeSectors;

    // Refusals beyond the codes of each operation; nothing was written.
    static constexpr int32_t kCardTooLarge = -9;  // above the layout's (or PC volume's) limit
    static constexpr int32_t kCardInUse = -14;    // a file system on the card stays mounted
    static constexpr int32_t kCardTooSmallToRestore = -15;  // smaller than a FAT32 volume
    static constexpr int32_t kStoppedBeforeWriting = -16;   // a stop request came first
    // The smallest card a PC volume is restored on: 65525 clusters of 8 sectors
    // (the least a FAT32 volume has) and its reserved sectors and FATs.
    static constexpr uint64_t kMinimumRestoreSectors = 532480;

    CDiskSystem();
    ~CDiskSystem() override;

    // The card's disk and its size (code -8 when it is smaller than the
    // recorder's layout needs and `minimum` asks for that).
    bool IdentifyCard(char letter, bool minimum, int& diskNumber, uint32_t& partition,
                      uint64_t& cardSectors, int32_t& code);
    // The disk that holds the drive's volume, without opening the disk.
    bool FindCardDisk(char letter, int& diskNumber, uint32_t& partition);
    static bool GetGeometry(uint64_t n, uint16_t& sectorsPerTrack, uint16_t& heads,
                            uint16_t& cylinders);
    bool CreateVolume(uint64_t cardSectors, int kind, ProgressCallback progress, void* user);
    // D, the table offset relative to byte 128 MiB, or 0 on failure.
    uint32_t BuildSlotTable(uint64_t cardSectors, bool create);
    uint32_t LastSlotCount() const { return m_slotCount; }

    bool Format(const std::string& drive, const uint8_t* headerTemplate, uint32_t length,
                ProgressCallback progress, void* user, int32_t& code);
    bool RemoveFormat(const std::string& drive, ProgressCallback progress, void* user);

    int32_t CheckPassword(const std::string& drive, const std::string& typed);
    int32_t SetPassword(const std::string& drive, const std::string& oldPassword,
                        const std::string& newPassword);
    int32_t SetDeviceSettings(const std::string& drive, int resolution, int frameRate, int tvOut,
                              int microphone, int x, int y, int z);
    int32_t SetTimeZone(const std::string& drive, int8_t hours);
    // Reads the settings sector without changing anything: 0 or -1.
    int32_t ReadSettings(const std::string& drive, CSettingsSector& settings);
    int32_t UploadFirmware(const std::string& drive, const uint8_t* image, uint32_t length,
                           uint32_t wholeSum, uint32_t bodySum, uint32_t areaMiB);
    // Why the last operation refused before writing (kCardTooLarge,
    // kCardInUse, -8) or 0; with kCardInUse the mount point that stayed.
    int32_t LastRefusal() const { return m_refusal; }
    const std::string& BusyMountPoint() const { return m_busyMountPoint; }
    // Whether the last restore failed after it began writing (the card then
    // holds neither layout: its new boot sector, written last, is missing),
    // and the system error it failed with.
    bool LeftHalfWritten() const { return m_halfWritten; }
    int FailureError() const { return m_failureError; }
    // What is wrong with the card's layout when an operation refused it
    // (a damaged slot volume boot record), or empty.
    const std::string& LayoutProblem() const { return m_layoutProblem; }
    // Why the last settings, password or firmware operation failed: the step
    // and the system's error as it stood there ("writing the settings sector:
    // Permission denied"), or empty. Kept at the failure point, since later
    // steps (closing, a successful open) change the thread's last error.
    const std::string& FailureReason() const { return m_failureReason; }

    // Device offset the firmware went to in the last successful upload.
    uint64_t LastFirmwareArea() const { return m_firmwareArea; }

    int32_t SpeedTest(const std::string& drive, ProgressCallback progress, void* user,
                      SpeedTestResult* result = nullptr);
    static SpeedTestPlan PlanSpeedTest(uint64_t cardSectors);
    static double ReadSpeed(uint64_t readMs);
    static uint32_t WriteSpeed(uint64_t writeMs);
    static std::string SpeedMessage(const std::string& readLabel, double readSpeed,
                                    const std::string& writeLabel, uint32_t writeSpeed);

    // Sector 0 of a card whose format did not finish: the header volume's
    // boot sector with this OEM name and without its signature, written first
    // and replaced by the real one when the layout is complete.
    static constexpr char kUnfinishedMark[9] = "ZRFMTRUN";
    static void MarkUnfinished(uint8_t* sector0);
    static bool IsUnfinishedFormat(const uint8_t* sector0);

    // Whole hours of local time minus UTC now, truncated.
    static int8_t PcTimeZoneHours();
    // "E:\" for drive letter E.
    static std::string DriveRoot(char letter);

    // The file copied onto the card's PC volume after a format; "" copies
    // nothing. Default: the running program.
    void SetProgramPath(const std::string& path) { m_programPath = path; }
    // A flag (not owned, may be null) that, once set, stops a format that has
    // not written yet: Format then fails with kStoppedBeforeWriting and the
    // card is as it was. After the first write the format carries on, so the
    // card ends formatted or marked unfinished, never half-written unmarked.
    void SetStopRequest(const std::atomic<bool>* stop) { m_stopRequest = stop; }

    // Formats an image file in the recorder's layout (registers it as a card
    // first). Used for demo and test cards; copies no program unless asked.
    static bool FormatImageFile(const std::string& path, int32_t& code, bool copyProgram = false,
                                ProgressCallback progress = nullptr, void* user = nullptr);
    // Creates (or resizes) a sparse image of sizeBytes and formats it.
    static bool CreateFormattedImage(const std::string& path, uint64_t sizeBytes, int32_t& code);

  private:
    struct VolumeBoot;
    // Lets go of the drive's letter when a card operation returns, whichever
    // way it does.
    class LetterHold {
      public:
        explicit LetterHold(DiskLease& lease) : m_lease(lease) {}
        ~LetterHold() { m_lease.Release(); }
        LetterHold(const LetterHold&) = delete;
        LetterHold& operator=(const LetterHold&) = delete;

      private:
        DiskLease& m_lease;
    };

    bool ReadAt(uint64_t offset, void* buffer, uint32_t size);
    bool WriteAt(uint64_t offset, const void* buffer, uint32_t size);
    bool WriteFatCopies(uint64_t fatStartSector, uint32_t fatSectors, uint32_t fatCount,
                        uint32_t reserved, uint32_t totalForProgress, ProgressCallback progress,
                        void* user);
    bool ClearSlotStarts(uint32_t d, ProgressCallback progress, void* user);
    bool ReadProgram(uint64_t capacity, std::vector<uint8_t>& program, std::string& name) const;
    bool CopyProgram(const std::vector<uint8_t>& program, const std::string& name);
    bool WriteSettingsZone(uint32_t d);
    bool WriteFirmwareHeadersBlank();
    void CloseAllHandles();
    // The start shared by the settings operations: 0, or the failure code.
    int32_t OpenSettings(char letter, bool forCheck, CSettingsSector& settings, uint64_t& offset);
    // Opens the card's volume and unmounts its file systems; false (with
    // kCardInUse as the refusal when one stays mounted) before any write.
    bool OpenAndDismountVolume(char letter);
    bool DismountOrRefuse(const char* operation);
    // The start of every settings-sector change: the sector read and the
    // card's file systems unmounted. 0, or the code to return (kCardInUse when
    // one stays mounted, else -1) with every handle closed.
    int32_t OpenSettingsForWrite(const std::string& drive, CSettingsSector& settings,
                                 uint64_t& offset);
    void ResetRefusal();
    // Records the first failure of an operation: `step` and the system error.
    void NoteFailure(const std::string& step, int error);
    // Opens the card's device for writing, or for reading when writing is
    // refused (m_writeRefusal keeps why, for a later write that fails).
    bool OpenForSettings(int disk);
    // The size of the disk open for the settings, in sectors.
    bool CardSectorsOfOpenDevice(uint64_t& cardSectors);
    // Writes the settings sector; a failure is noted with its reason.
    bool WriteSettings(uint64_t offset, CSettingsSector& settings);
    // Sector 0 (or 1) is the header volume labelled "ZRFS…".
    bool HasRecorderLayout();
    bool WriteFirmware(uint64_t area, const uint8_t* image, uint32_t length, uint32_t wholeSum);
    int32_t RunSpeedTest(uint64_t cardSectors, ProgressCallback progress, void* user,
                         SpeedTestResult& result);

    DiskHandle m_volume;
    // The drive of the running operation stays on its image until the
    // operation ends: it opens the volume and the disk by letter and number.
    DiskLease m_lease;
    std::string m_programPath = "/proc/self/exe";
    const std::atomic<bool>* m_stopRequest = nullptr;
    uint32_t m_slotCount = 0;
    uint64_t m_firmwareArea = 0;
    int32_t m_refusal = 0;
    bool m_halfWritten = false;
    int m_failureError = 0;
    std::string m_busyMountPoint;
    std::string m_layoutProblem;
    std::string m_failureReason;
    int m_writeRefusal = 0;  // why the device was opened read-only, or 0
};

}  // namespace zr
