#pragma once
// What a renderer needs of the player controller that owns it: the display
// settings, the message route to the user interface, and the snapshot state.
#include <cstdint>
#include <memory>

#include "engine/UiMessages.h"
#include "present/PresentSettings.h"

namespace zr {

class CSnapshot;

class PresentHost {
  public:
    virtual ~PresentHost() = default;
    virtual PresentSettings& Settings() = 0;
    // Posts (message, controller, value, payload) to the notify window;
    // false when there is none.
    virtual bool PostToUI(int message, intptr_t value,
                          std::shared_ptr<const MessagePayload> payload = nullptr) = 0;
    // The controller's snapshot requests; null when snapshots are not taken.
    virtual CSnapshot* Snapshot() { return nullptr; }
};

}  // namespace zr
