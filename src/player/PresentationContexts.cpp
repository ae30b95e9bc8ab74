#include "player/PresentationContexts.h"

#include <cstdlib>

#include "present/CAudioCtx.h"
#include "present/CVideoCtx.h"
#include "present/SdlAudioDevice.h"

namespace zr {

ZRCtrl::ContextFactory PresentationContexts::Factory() {
    ZRCtrl::ContextFactory factory;
    factory.video = [](ZRCtrl& ctrl, int channel, DisplayFrameBuffer* display) {
        auto video = std::make_unique<CVideoCtx>(ctrl);
        // Pictures shown 1:1 go straight into the display's frame.
        video->SetDirectPresent(true);
        if (!video->Init(display, 0, channel)) return std::unique_ptr<VideoContextInstance>();
        return std::unique_ptr<VideoContextInstance>(std::move(video));
    };
    factory.audio = [](ZRCtrl&, int channel) {
        if (channel != 0) return std::unique_ptr<AudioOutputInstance>();
        auto audio = std::make_unique<CAudioCtx>(std::make_unique<SdlAudioDevice>());
        if (!audio->Init()) {
            // No sound card: keep the clock and sync logic running on SDL's dummy output.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!audio->Init()) return std::unique_ptr<AudioOutputInstance>();
        }
        return std::unique_ptr<AudioOutputInstance>(std::move(audio));
    };
    return factory;
}

}  // namespace zr
