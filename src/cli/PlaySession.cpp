/*
 * Builds a headless player for the command line and takes it down in reverse order. The
 * constructor sizes both display buffers. Open checks that the source exists, installs the
 * presentation factory, creates the controller and player around the session's notifier and
 * displays, takes the video and audio contexts from the controller, and loads a folder, an .avi
 * file or a card image as the playlist. The destructor removes the player, controller, factory and
 * card, then pumps the notifier.
 */
#include "cli/PlaySession.h"

#include <sys/stat.h>

#include <cstdlib>

#include "cli/CardOpen.h"
#include "cli/CardSource.h"
#include "player/MediaPlayCtrl.h"
#include "player/PresentationContexts.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"

namespace zr::cli {
namespace {

// These sizes go to both frame buffers, which nobody shows.
constexpr int kDisplayWidth = 1280;
constexpr int kDisplayHeight = 720;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The kind is passed to SetSourceKind before each LoadFileList.
constexpr int kFilesKind = 1;
constexpr int kCardKind = 2;

// Only s is lowercased, so tail must be given in lowercase. With tail ".avi", "CLIP.AVI" matches.
bool EndsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

}  // namespace

PlaySession::PlaySession() {
    for (auto& d : m_displays) {
        d.SetDisplaySize(kDisplayWidth, kDisplayHeight);
        d.SetScreenSize(kScreenWidth, kScreenHeight);
    }
}

// The player goes before its controller and the factory is reset after both. Pump runs last, when
// nothing that posts messages is left.
PlaySession::~PlaySession() {
    facade::DestroyPlayer();
    if (m_controller) facade::DestroyController(m_controller);
    ZRCtrl::SetContextFactory({});
    if (m_card) facade::CloseCard();
    m_notifier.Pump();
}

bool PlaySession::Open(const std::string& source, const Args& args, std::string& error) {
    struct stat st {};
    // A missing path fails here, before any player object is created.
    if (::stat(source.c_str(), &st) != 0) {
        error = source + ": no such file, folder or card";
        return false;
    }
    // The factory is installed before the controller is created, so the controller's contexts come
    // from it.
    ZRCtrl::SetContextFactory(PresentationContexts::Factory());
    m_controller = facade::CreateController();
    facade::SetNotifyWindow(m_controller, &m_notifier, nullptr);
    facade::SetVideoWindows(m_controller, &m_displays[0], &m_displays[1]);
    if (!facade::CreatePlayer(m_controller)) {
        error = "cannot create the player";
        return false;
    }
    for (int c = 0; c < 2; ++c)
        m_video[c] = dynamic_cast<CVideoCtx*>(m_controller->VideoContext(c));
    m_audio = dynamic_cast<CAudioCtx*>(m_controller->AudioOutput(0));
    m_audioDevice = m_audio ? dynamic_cast<SdlAudioDevice*>(m_audio->Device()) : nullptr;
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
        // A zero letter means registration failed, and error already holds the reason.
        if (!letter) return false;
        const std::string drive = std::string(1, letter) + ":";
        const CardOpenOutcome opened = CardOpen::WithPassword(
            args,
            [&](const std::string& password) { return facade::OpenCardChecked(drive, password); });
        if (opened.result != CardOpenResult::Opened) {
            error = source + ": " + CardOpen::Text(opened.result);
            return false;
        }
        // m_card is set before the list loads, so the destructor closes the card even when Open
        // then fails for lack of recordings.
        m_card = true;
        facade::SetSourceKind(kCardKind);
        m_count = facade::LoadFileList(std::string());
    }
    // A count of zero or less fails Open.
    if (m_count <= 0) {
        error = source + ": no recordings";
        return false;
    }
    return true;
}

CSnapshot* PlaySession::Snapshot() const {
    return m_controller ? m_controller->Snapshot() : nullptr;
}

// Each call walks the catalogue from its first entry: index 2 returns the third entry's rate. An
// index past the end, or a negative one, gives 0.
int PlaySession::FrameRate(int index) const {
    int status = 0;
    int i = 0;
    for (ZRFileInfo* e = facade::First(&status); e; e = facade::Next(e), ++i)
        if (i == index) return e->Header.FrameRate;
    return 0;
}

}  // namespace zr::cli
