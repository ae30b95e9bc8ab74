#include "cli/PlaySession.h"

#include <sys/stat.h>

#include <cstdlib>

#include "cli/CardOpen.h"
#include "cli/CardSource.h"
#include "player/MediaPlayCtrl.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"

namespace zr::cli {
namespace {

constexpr Rect kWindow{0, 0, 1280, 720};
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kFilesKind = 1;
constexpr int kCardKind = 2;

bool EndsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

}  // namespace

PlaySession::PlaySession() {
    for (auto& s : m_surfaces)
        s = std::make_unique<MemorySurface>(kWindow, kScreenWidth, kScreenHeight);
}

PlaySession::~PlaySession() {
    facade::DestroyPlayer();
    if (m_controller) facade::DestroyController(m_controller);
    ZRCtrl::SetContextFactory({});
    if (m_card) facade::CloseCard();
    m_notifier.Pump();
}

void PlaySession::InstallContexts() {
    ZRCtrl::ContextFactory factory;
    factory.video = [this](ZRCtrl& ctrl, int channel, void* window) {
        auto video = std::make_unique<CVideoCtx>(ctrl);
        if (!video->Init(static_cast<VideoSurface*>(window), 0, channel))
            return std::unique_ptr<VideoContextInstance>();
        m_video[channel] = video.get();
        return std::unique_ptr<VideoContextInstance>(std::move(video));
    };
    factory.audio = [this](ZRCtrl&, int channel, void*) {
        // The engine plays sound on the first channel only.
        if (channel != 0) return std::unique_ptr<AudioOutputInstance>();
        auto device = std::make_unique<SdlAudioDevice>();
        SdlAudioDevice* raw = device.get();
        auto audio = std::make_unique<CAudioCtx>(std::move(device));
        if (!audio->Init()) {
            // No sound card: keep the clock and sync logic running on SDL's dummy output.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!audio->Init()) return std::unique_ptr<AudioOutputInstance>();
        }
        m_audio = audio.get();
        m_audioDevice = raw;
        return std::unique_ptr<AudioOutputInstance>(std::move(audio));
    };
    ZRCtrl::SetContextFactory(std::move(factory));
}

bool PlaySession::Open(const std::string& source, const Args& args, std::string& error) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) {
        error = source + ": no such file, folder or card";
        return false;
    }
    InstallContexts();
    m_controller = facade::CreateController();
    facade::SetNotifyWindow(m_controller, &m_notifier, nullptr);
    facade::SetVideoWindows(m_controller, m_surfaces[0].get(), m_surfaces[1].get());
    if (!facade::CreatePlayer(m_controller)) {
        error = "cannot create the player";
        return false;
    }
    if (!m_video[0]) {
        error = "cannot create the video renderer";
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        facade::SetSourceKind(kFilesKind);
        m_count = facade::LoadFileList(source);
    } else if (EndsWith(source, ".avi")) {
        facade::SetSourceKind(kFilesKind);
        m_count = facade::LoadFileList(std::vector<std::string>{source});
    } else {
        const char letter = RegisterCardSource(source, error);
        if (!letter) return false;
        const std::string drive = std::string(1, letter) + ":";
        const CardOpenOutcome opened = CardOpen::WithPassword(
            args,
            [&](const std::string& password) { return facade::OpenCardChecked(drive, password); });
        if (opened.result != CardOpenResult::Opened) {
            error = source + ": " + CardOpen::Text(opened.result);
            return false;
        }
        m_card = true;
        facade::SetSourceKind(kCardKind);
        m_count = facade::LoadFileList(std::string());
    }
    if (m_count <= 0) {
        error = source + ": no recordings";
        return false;
    }
    return true;
}

CSnapshot* PlaySession::Snapshot() const {
    return m_controller ? m_controller->Snapshot() : nullptr;
}

int PlaySession::FrameRate(int index) const {
    int status = 0;
    int i = 0;
    for (ZRFileInfo* e = facade::First(&status); e; e = facade::Next(e), ++i)
        if (i == index) return e->Header.FrameRate;
    return 0;
}

}  // namespace zr::cli
