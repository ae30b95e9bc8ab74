#include "app/CommandState.h"

#include "app/CommandIds.h"

namespace zr::app {
namespace {

bool SourceOpen(ButtonState s) {
    return s == ButtonState::CardOpen || s == ButtonState::ListOpen;
}

// Commands that need an open source and no job.
bool PlaybackCommand(int command) {
    switch (command) {
        case id::kPause:
        case id::kSlow:
        case id::kFast:
        case id::kKml:
        case id::kMenuGpx:
        case id::kRotation:
        case id::kRepeat:
        case id::kUnlock:
        case id::kSeekBack:
        case id::kSeekForward:
        case id::kSeekBackShort:
        case id::kSeekForwardShort:
        case id::kFrameBack:
        case id::kFrameForward:
        case id::kPrevRecording:
        case id::kNextRecording:
        case id::kRecordingStart:
        case id::kRecordingEnd:
            return true;
        default:
            return false;
    }
}

// Commands that change the card or read it for a job: a card source only.
bool CardCommand(int command) {
    return command == id::kSave || command == id::kDelete || command == id::kRepair;
}

// What waits while the card opens: whatever opens, stops or uses a source,
// and the toolbox, which works on the card.
bool CardBusyBlocks(int command) {
    return command == id::kOpen || command == id::kSetting || command == id::kStop ||
           command == id::kSnapshot || CardCommand(command) || PlaybackCommand(command);
}

// What waits while a chosen recording opens: as for a card, except the steps
// to the previous and next recording, which choose as the grid does.
bool RecordingOpenBlocks(int command) {
    return CardBusyBlocks(command) && command != id::kPrevRecording &&
           command != id::kNextRecording;
}

}  // namespace

ButtonState StateOfSource(SourceKind source) {
    switch (source) {
        case SourceKind::Card:
            return ButtonState::CardOpen;
        case SourceKind::List:
            return ButtonState::ListOpen;
        case SourceKind::None:
            break;
    }
    return ButtonState::Idle;
}

bool CommandEnabled(int command, const CommandContext& context) {
    const int c = CanonicalCommand(command);
    if (context.cardBusy && CardBusyBlocks(c)) return false;
    if (context.recordingOpening && RecordingOpenBlocks(c)) return false;
    const bool job = context.jobRunning || context.state == ButtonState::Job;
    const bool open = !job && SourceOpen(context.state);
    if (c == id::kOpen || c == id::kSetting) return !job;
    // Stop ends a running job (after asking) or playback.
    if (c == id::kStop) return job || SourceOpen(context.state);
    if (c == id::kSnapshot) return open && context.normalSpeed;
    if (CardCommand(c)) return open && context.state == ButtonState::CardOpen;
    if (PlaybackCommand(c)) return open;
    return true;
}

}  // namespace zr::app
