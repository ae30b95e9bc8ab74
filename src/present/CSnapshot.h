#pragma once
// Snapshot requests of the player controller and the snapshot itself: the
// picture of the frame on screen saved as JPEG, taken by the channel's
// renderer on the next frame it draws so that it matches what is shown.
// Ordinary pictures keep the recorder's JPEG bytes (with the Huffman tables
// they lack and, with GPS, an Exif GPS block); one half of a side-by-side
// picture is cut out and re-encoded; half-height pictures are stretched to
// full height and stamped before encoding.
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "engine/FrameDesc.h"
#include "present/PresentSettings.h"
#include "present/Rect.h"
#include "present/SurfaceLock.h"

namespace zr {

class CSnapshot {
  public:
    explicit CSnapshot(PresentSettings& settings);

    // Stores a request for both channels. Refused (false) when the target is
    // empty or both channels still have one pending. With autoName the
    // target is a folder (ending in its separator), else a file path.
    bool Request(bool autoName, int value1, int value2, const std::string& target);
    bool Requested(int channel) const;
    bool Done(int channel) const;
    void ClearDone(int channel);
    bool AutoName() const { return m_autoName.load(); }
    std::string LastFile() const;

    // The renderer's step: takes the pending snapshot of `channel` now,
    // clears its request and sets its done flag. True when a file was
    // written (its name in outName).
    bool TakeFor(int channel, const SurfaceLock* surface, const _frame_t& frame, int srcWidth,
                 int srcHeight, std::string& outName);

    // Takes the snapshot of one channel: 1 when the file was written, else 0.
    int OnSnapShoting(int channel, const SurfaceLock* surface, const _frame_t& frame,
                      std::string& outName, int srcWidth, int srcHeight);

    // The name for a target without auto-naming: as it is when it contains
    // ".jpg" after its first character, else with ".jpg" appended.
    static std::string TargetFileName(const std::string& target);

  private:
    std::string FinalName(const _frame_t& frame, const std::string& stamp);
    static std::string StampText(int64_t seconds);
    bool SaveHalf(int channelSelect, const _frame_t& frame, int srcWidth, int srcHeight,
                  const std::string& path);
    bool SaveStretched(const _frame_t& frame, int srcWidth, int srcHeight, const std::string& path);
    static bool ScreenGrab(const SurfaceLock& surface, const Rect& area, const std::string& path);
    static bool WriteEncoded(const _frame_t& frame, const uint8_t* data, int size,
                             const std::string& path);

    PresentSettings& m_settings;
    std::atomic<bool> m_request[2] = {false, false};
    std::atomic<bool> m_done[2] = {false, false};
    std::atomic<bool> m_autoName{false};
    int m_values[2] = {0, 0};
    mutable std::mutex m_mutex;  // target, names and the repeat counter
    std::string m_target;
    // No picture named yet: a time no frame carries (-1 is "unknown").
    int64_t m_lastAutoTime = std::numeric_limits<int64_t>::min();
    int m_repeat = 0;
    std::string m_lastFile;
};

}  // namespace zr
