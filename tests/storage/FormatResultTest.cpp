// What a format and a restore tell the user, by cause: one table shared by
// the toolbox and the command line.
#include "storage/FormatResult.h"

#include <gtest/gtest.h>

#include "storage/CDiskSystem.h"

namespace zr {
namespace {

// The succeeded flag is checked before the code, so a failure reporting code 0 is still Failed,
// and only the listed codes select a named cause.
TEST(FormatResults, FormatCodesAndTheirTexts) {
    const struct {
        bool succeeded;
        int32_t code;
        FormatResult result;
        int32_t text;
        int32_t nextText;
        // nextTextId is 0 when a message has no further text; CardTooSmall is the only case here
        // with one.
        bool warning;
    } cases[] = {
        {true, 0, FormatResult::Formatted, 306, 0, false},
        {false, -8, FormatResult::CardTooSmall, 332, 328, false},
        {false, CDiskSystem::kCardTooLarge, FormatResult::CardTooLarge, kDiskHintText, 0, true},
        {false, CDiskSystem::kCardInUse, FormatResult::CardInUse, kDiskHintText, 0, true},
        {false, CDiskSystem::kStoppedBeforeWriting, FormatResult::Stopped, 0, 0, true},
        {false, -1, FormatResult::Failed, 328, 0, false},
        {false, 0, FormatResult::Failed, 328, 0, false},  // a failure whatever the code says
        {false, -12, FormatResult::Failed, 328, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(FormatResults::FromFormat(c.succeeded, c.code), c.result);
        const CardResultMessage m = FormatResults::MessageFor(c.result);
        EXPECT_EQ(m.textId, c.text);
        EXPECT_EQ(m.nextTextId, c.nextText);
        EXPECT_EQ(m.warning, c.warning);
        // No format result asks for a password.
        EXPECT_FALSE(m.askPassword);
    }
}

// The refusal code picks the cause only for a failed restore; with refusal 0, halfWritten alone
// chooses HalfWritten over Failed, though both show text 324.
TEST(FormatResults, RestoreOutcomesAndTheirTexts) {
    const struct {
        bool succeeded;
        int32_t refusal;
        bool halfWritten;
        RestoreResult result;
        int32_t text;
    } cases[] = {
        {true, 0, false, RestoreResult::Restored, 323},
        {false, CDiskSystem::kCardTooSmallToRestore, false, RestoreResult::CardTooSmall,
         kDiskHintText},
        {false, CDiskSystem::kCardTooLarge, false, RestoreResult::CardTooLarge, kDiskHintText},
        {false, CDiskSystem::kCardInUse, false, RestoreResult::CardInUse, kDiskHintText},
        {false, 0, false, RestoreResult::Failed, 324},
        {false, 0, true, RestoreResult::HalfWritten, 324},
    };
    for (const auto& c : cases) {
        // The trace names the result rather than the code, since several cases share refusal 0.
        SCOPED_TRACE(static_cast<int>(c.result));
        EXPECT_EQ(FormatResults::FromRestore(c.succeeded, c.refusal, c.halfWritten), c.result);
        const CardResultMessage m = FormatResults::MessageFor(c.result);
        EXPECT_EQ(m.textId, c.text);
        EXPECT_EQ(m.nextTextId, 0);
        // Every restore result carries the exclamation, the finished one too:
        // the card must be plugged in again.
        EXPECT_TRUE(m.warning);
    }
}

}  // namespace
}  // namespace zr
