#pragma once
// The route from the engine to the user interface. Post queues a message
// that is delivered on the thread that pumps the notifier, in posting order;
// Send delivers it before it returns. A message's payload travels with it
// (shared ownership): nobody frees anything by hand.
#include <cstdint>

#include "engine/UiMessages.h"

namespace zr {

class Notifier {
  public:
    virtual ~Notifier() = default;
    // False when the message could not be queued.
    virtual bool Post(const UiMessage& message) = 0;
    virtual intptr_t Send(const UiMessage& message) = 0;
};

}  // namespace zr
