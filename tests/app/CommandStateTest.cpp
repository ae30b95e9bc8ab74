// The one rule for what the window's commands may do: a table of states and
// the commands each allows, and the menu items standing for the buttons.
#include <QTest>

#include "app/CommandIds.h"
#include "app/CommandState.h"
#include "player/ClipBuilder.h"

using namespace zr;
using namespace zr::app;

class CommandStateTest : public QObject {
    Q_OBJECT
  private slots:
    void eachStateAllowsItsCommands() {
        // Each case names a context and lists the command ids it must allow and the ids it must
        // refuse. An empty refused list checks only the allowed side.
        struct Case {
            const char* name;
            CommandContext context;
            std::vector<int> enabled;
            std::vector<int> disabled;
        };
        // Contexts are built positionally: button state, job flag, a third flag, and two more
        // flags given only in the opening cases. The third flag is false only in fast.
        const CommandContext startUp{ButtonState::StartUp, false, true};
        const CommandContext idle{ButtonState::Idle, false, true};
        const CommandContext card{ButtonState::CardOpen, false, true};
        const CommandContext list{ButtonState::ListOpen, false, true};
        // This is the card state with the third flag false. Its case expects snapshot to be
        // refused while pause and fast stay allowed.
        const CommandContext fast{ButtonState::CardOpen, false, false};
        // The job flag set together with state Job. Among the checked ids, only stop, map and the
        // large view remain allowed.
        const CommandContext backup{ButtonState::Job, true, true};
        // Here the job flag outweighs CardOpen, so delete, unlock and pause are refused and stop
        // is allowed.
        const CommandContext deleting{ButtonState::CardOpen, true, true};
        const CommandContext opening{ButtonState::Idle, false, true, true};
        // The fourth flag outweighs the CardOpen state: open, stop, play, delete and seek are all
        // refused, and only map stays allowed.
        const CommandContext openingOverACard{ButtonState::CardOpen, false, true, true};
        // The fifth flag over ListOpen: recording navigation, mute and the views stay allowed,
        // while playback, seeking and opening are refused.
        const CommandContext recordingOpening{ButtonState::ListOpen, false, true, false, true};
        const Case cases[] = {
            {"start-up: open and the toolbox",
             startUp,
             {id::kOpen, id::kSetting, id::kMap},
             {id::kPause, id::kStop, id::kSnapshot, id::kSave, id::kSeekForward}},
            {"idle", idle, {id::kOpen, id::kSetting}, {id::kPause, id::kStop, id::kKml}},
            {"card",
             card,
             {id::kOpen, id::kPause, id::kStop, id::kSnapshot, id::kSave, id::kDelete, id::kRepair,
              id::kUnlock, id::kKml, id::kRepeat, id::kSeekBack, id::kNextRecording},
             {}},
            {"list: no card commands",
             list,
             {id::kOpen, id::kPause, id::kStop, id::kKml, id::kUnlock, id::kFrameForward},
             {id::kSave, id::kDelete, id::kRepair}},
            {"snapshot at normal speed only", fast, {id::kPause, id::kFast}, {id::kSnapshot}},
            {"a backup: only Stop",
             backup,
             {id::kStop, id::kMap, id::kViewLarge},
             {id::kOpen, id::kSetting, id::kPause, id::kSave, id::kSnapshot, id::kKml, id::kRepeat,
              id::kSeekBack}},
            {"a delete job while the card state stands",
             deleting,
             {id::kStop},
             {id::kOpen, id::kSetting, id::kDelete, id::kUnlock, id::kPause}},
            {"a card opens: nothing opens, stops or plays",
             opening,
             {id::kMap, id::kViewLarge},
             {id::kOpen, id::kSetting, id::kStop, id::kPause, id::kSnapshot, id::kSave}},
            {"a card opens whatever state was set last",
             openingOverACard,
             {id::kMap},
             {id::kOpen, id::kSetting, id::kStop, id::kPause, id::kDelete, id::kSeekBack}},
            {"a recording opens: nothing plays, seeks, stops or opens",
             recordingOpening,
             {id::kMap, id::kViewLarge, id::kMute, id::kNextRecording, id::kPrevRecording},
             {id::kOpen, id::kSetting, id::kStop, id::kPause, id::kFast, id::kSnapshot, id::kKml,
              id::kSeekBack, id::kFrameForward, id::kSave}},
        };
        // Failures are reported per command, with the case name and the numeric id, so one run
        // shows every wrong id rather than stopping at a whole case.
        for (const Case& c : cases) {
            for (int command : c.enabled)
                QVERIFY2(CommandEnabled(command, c.context),
                         qPrintable(QStringLiteral("%1: %2").arg(c.name).arg(command)));
            for (int command : c.disabled)
                QVERIFY2(!CommandEnabled(command, c.context),
                         qPrintable(QStringLiteral("%1: %2").arg(c.name).arg(command)));
        }
    }

    void menuItemsFollowTheirButtons() {
        // Each pair is a menu item and the button command it stands for. Two menu items map to
        // kPause, so both must follow the same rule.
        const std::pair<int, int> items[] = {
            {id::kMenuOpen, id::kOpen},     {id::kMenuToolbox, id::kSetting},
            {id::kMenuPause, id::kPause},   {id::kMenuFullPause, id::kPause},
            {id::kMenuStop, id::kStop},     {id::kMenuSnapshot, id::kSnapshot},
            {id::kMenuFullFast, id::kFast}, {id::kMenuSlow, id::kSlow},
        };
        for (const auto& [item, button] : items) {
            QCOMPARE(CanonicalCommand(item), button);
            // Every state is tried with both job values and the third flag true, giving 5 × 2 = 10
            // contexts per pair. The item must be enabled in exactly the contexts where its button
            // is.
            for (auto state : {ButtonState::StartUp, ButtonState::Idle, ButtonState::CardOpen,
                               ButtonState::Job, ButtonState::ListOpen})
                for (bool job : {false, true}) {
                    const CommandContext context{state, job, true};
                    QCOMPARE(CommandEnabled(item, context), CommandEnabled(button, context));
                }
        }
        // Each source kind maps to one button state, and having no source means Idle.
        QCOMPARE(StateOfSource(SourceKind::Card), ButtonState::CardOpen);
        QCOMPARE(StateOfSource(SourceKind::List), ButtonState::ListOpen);
        QCOMPARE(StateOfSource(SourceKind::None), ButtonState::Idle);
    }

    // The group jobs choose clips by the clip's flags, not by its text.
    void clipsSuitJobsByTheirFlags() {
        // The six cases expect the following. A non-repair job takes every clip except an unlocked
        // damaged one. A repair job takes the unlocked damaged clip and refuses both the undamaged
        // one and the locked damaged one.
        struct Case {
            bool locked, damaged, repair, suits;
        } cases[] = {{false, false, false, true}, {false, true, false, false},
                     {false, true, true, true},   {false, false, true, false},
                     {true, true, false, true},   {true, true, true, false}};
        for (const Case& c : cases) {
            // Only locked and damaged are set on a default row, so the expected results depend on
            // those two flags alone.
            ClipRow row;
            row.locked = c.locked;
            row.damaged = c.damaged;
            QCOMPARE(ClipSuitsJob(row, c.repair), c.suits);
        }
    }
};

QTEST_MAIN(CommandStateTest)
#include "CommandStateTest.moc"
