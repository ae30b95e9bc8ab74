#pragma once
// What the window's commands may do in the window's present state: one rule
// for the buttons, both context menus and the keys, so that no way in can
// end a running job or rewrite the card behind the user's back.
namespace zr::app {

// The window's groups of enabled buttons, by what is open.
enum class ButtonState {
    StartUp = 0,   // nothing opened yet
    Idle = 2,      // nothing open (after a reset or a failed open)
    CardOpen = 3,  // a card is open
    Job = 7,       // a backup, KML, delete, unlock or repair job runs
    ListOpen = 10  // files or a folder are open
};

// What the window has open.
enum class SourceKind : char {
    None = 0,
    Card = 'C',  // a card read raw (a reader, a device or an image)
    List = 'L'   // recording files or a folder
};

struct CommandContext {
    ButtonState state = ButtonState::StartUp;
    // A job runs whatever state was set last: a delete, unlock or repair
    // job disables the same commands as a backup.
    bool jobRunning = false;
    // Snapshots are taken at normal speed only.
    bool normalSpeed = true;
    // A card operation of the window runs (a card opens): nothing may open,
    // stop or touch a source until it ends.
    bool cardBusy = false;
    // A chosen recording opens: the commands that would play, stop, seek or
    // touch the source wait as while a card opens (the grid, the list and
    // the steps to the previous and next recording still choose; the last
    // choice is the one opened).
    bool recordingOpening = false;
};

// Whether `command` (a button's or a menu item's number) may run now.
// Commands this rule does not know (other windows' own) are enabled.
bool CommandEnabled(int command, const CommandContext& context);

// The state a source returns to when a job ends or a recording is chosen.
ButtonState StateOfSource(SourceKind source);

}  // namespace zr::app
