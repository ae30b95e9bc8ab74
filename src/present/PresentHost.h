#pragma once
// What a renderer needs of the player controller that owns it: the display
// settings, the message route to the user interface, and the snapshot state.
#include <cstdint>

#include "present/PresentSettings.h"

namespace zr {

class CSnapshot;

class PresentHost {
  public:
    virtual ~PresentHost() = default;
    virtual PresentSettings& Settings() = 0;
    // Posts (message, controller, value) to the notify window; false when
    // there is none (the value is then the caller's to free).
    virtual bool PostToUI(int message, intptr_t value) = 0;
    // The controller's snapshot requests; null when snapshots are not taken.
    virtual CSnapshot* Snapshot() { return nullptr; }
};

}  // namespace zr
