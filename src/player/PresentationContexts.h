#pragma once
// The real presentation of a channel for the player controller: the
// FFmpeg renderer publishing into the channel's display frame buffer and,
// on channel 0 (the engine plays sound there only), the SDL sound output.
// Front ends install it before CreatePlayer:
//   ZRCtrl::SetContextFactory(PresentationContexts::Factory());
#include "player/ZRCtrl.h"

namespace zr {

class PresentationContexts {
  public:
    static ZRCtrl::ContextFactory Factory();
};

}  // namespace zr
