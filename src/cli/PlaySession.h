#pragma once
// A headless player for the command line: the controller and player of the
// facade with real presentation behind them (FFmpeg decoding into display
// frame buffers that nobody shows, sound through SDL), a source loaded (card
// image, recording file or folder), and the messages of the player pumped by
// the caller.
#include <memory>
#include <string>

#include "cli/Args.h"
#include "player/QueueNotifier.h"
#include "present/CAudioCtx.h"
#include "present/CSnapshot.h"
#include "present/CVideoCtx.h"
#include "present/DisplayFrameBuffer.h"
#include "present/SdlAudioDevice.h"

namespace zr {
class ZRCtrl;
}

namespace zr::cli {

class PlaySession {
  public:
    PlaySession();
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // Creates the controller and player and loads SOURCE (a card through its
    // password, see CardOpen); false with a reason.
    bool Open(const std::string& source, const Args& args, std::string& error);

    int RecordingCount() const { return m_count; }
    bool IsCard() const { return m_card; }
    // Frames per second of a catalogue entry (0 when unknown).
    int FrameRate(int index) const;

    ZRCtrl* Controller() const { return m_controller; }
    QueueNotifier& Notifier() { return m_notifier; }
    DisplayFrameBuffer& Display(int channel) { return m_displays[channel]; }
    CVideoCtx* Video(int channel) const { return m_video[channel]; }
    CAudioCtx* Audio() const { return m_audio; }
    SdlAudioDevice* AudioDevice() const { return m_audioDevice; }
    CSnapshot* Snapshot() const;

  private:
    QueueNotifier m_notifier;
    DisplayFrameBuffer m_displays[2];
    ZRCtrl* m_controller = nullptr;
    CVideoCtx* m_video[2] = {nullptr, nullptr};  // owned by the controller
    CAudioCtx* m_audio = nullptr;
    SdlAudioDevice* m_audioDevice = nullptr;
    int m_count = 0;
    bool m_card = false;
};

}  // namespace zr::cli
