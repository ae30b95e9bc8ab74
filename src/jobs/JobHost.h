#pragma once
// What the job runner needs of the controller that owns it: the route of
// its messages to the user interface, the card it works on and the play
// list the user chose from. The player controller implements it; the
// command line and the tests have their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/UiMessages.h"
#include "engine/ZRFileInfo.h"

namespace zr {

class JobHost {
  public:
    virtual ~JobHost() = default;
    // Posts (message, controller, value, payload); false when there is no receiver.
    virtual bool PostToUI(int message, intptr_t value,
                          std::shared_ptr<const MessagePayload> payload = nullptr) = 0;
    // Physical disk number of the card source; -1 when the source is not a card.
    virtual int CardDiskNumber() const = 0;
    // The card's volume path; jobs dismount it before they touch the card.
    virtual std::string DevicePath() const = 0;
    // The latest play list (catalogue order); empty: the card's table order.
    virtual std::vector<ZRFileInfo> PlayList() const = 0;
};

}  // namespace zr
