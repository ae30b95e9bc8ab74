#pragma once
// The route from the engine to the user interface. Post queues a message
// that is delivered on the thread that pumps the notifier, in posting order;
// Send delivers it before it returns. A payload pointer of a message listed
// in msg::OwnsPayload is freed by the receiver (with std::free).
#include <cstdint>

namespace zr {

struct UiMessage {
    int Id = 0;
    const void* Sender = nullptr;  // the controller that sent it
    intptr_t Value = 0;
};

class Notifier {
  public:
    virtual ~Notifier() = default;
    // False when the message could not be queued (its payload is then the
    // caller's to free).
    virtual bool Post(const UiMessage& message) = 0;
    virtual intptr_t Send(const UiMessage& message) = 0;
};

// Frees the payload of a message that owns one.
void FreeMessagePayload(const UiMessage& message);

}  // namespace zr
