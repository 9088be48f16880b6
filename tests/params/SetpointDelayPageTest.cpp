// The set-point delay page against a generation-6 instrument on the simulator: what the stored delay
// shows, which entries Apply refuses before any bus traffic, what it writes, and a write that the
// instrument refuses.

#include "PageLine.h"

#include "SLanguageManager.h"
#include "TParamSetpointDelay.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace paramtest;

namespace {

const TInstrument kVireo6{"6.0.10", 6, 5, "60000005"};
constexpr int kDelay = 612;

class SetpointDelayPage : public PageLine<TParamSetpointDelay>
{
protected:
    TParamSetpointDelay& showWithDelay(const QString& stored)
    {
        return showPage(kVireo6, [this, stored] { setValue(kVireo6.address, kDelay, stored); });
    }
};

TEST_F(SetpointDelayPage, TheStoredDelayDecidesTheBoxAndTheEdit)
{
    struct Case {
        const char* stored;
        bool active;
    };
    const Case cases[] = {{"0", false}, {"199", false}, {"200", true}, {"65535", true}};
    TParamSetpointDelay& p = showWithDelay(QStringLiteral("0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        setValue(address, kDelay, QLatin1String(c.stored));
        readAgain();
        EXPECT_EQ(p.CheckboxSetpointDelayActive->isChecked(), c.active);
        EXPECT_EQ(p.EditSetpointDelay->isEnabled(), c.active);
        EXPECT_EQ(p.EditSetpointDelay->text(), QLatin1String(c.stored));
        EXPECT_FALSE(p.IsDirty());
    }
}

// Entries: a refused one shows its balloon, turns the edit red and writes nothing; an accepted one
// is written and read back.
TEST_F(SetpointDelayPage, ApplyRefusesEntriesOutsideTheRangeAndWritesTheOthers)
{
    struct Case {
        const char* entry;
        int refusedWith; // 0: written
    };
    const Case cases[] = {{"199", 1044}, {"200", 0}, {"65535", 0}, {"65536", 1044}, {"", 706}, {"4711", 0}};
    TParamSetpointDelay& p = showWithDelay(QStringLiteral("300"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        p.EditSetpointDelay->setText(QLatin1String(c.entry));
        apply();
        if (c.refusedWith) {
            EXPECT_EQ(balloons(), QStringList{SLanguageManager::getText(c.refusedWith)});
            EXPECT_EQ(balloonHeaders(), QStringList{SLanguageManager::getText(23)});
            EXPECT_EQ(p.MarkedControl(), p.EditSetpointDelay);
            EXPECT_EQ(writeRequests(), 0);
            p.BalloonClosed();
        } else {
            EXPECT_TRUE(balloons().isEmpty());
            EXPECT_EQ(writtenWords(address, kDelay), std::vector<int>{QByteArray(c.entry).toInt()});
            EXPECT_EQ(p.EditSetpointDelay->text(), QLatin1String(c.entry)) << "read back";
            EXPECT_TRUE(p.CheckboxSetpointDelayActive->isChecked());
        }
        line->simulator().clearLog();
        ui.clear();
    }
}

// Unchecking the box writes 0 whatever the disabled edit holds, without checking it.
TEST_F(SetpointDelayPage, AnUncheckedBoxWritesZero)
{
    TParamSetpointDelay& p = showWithDelay(QStringLiteral("500"));
    p.CheckboxSetpointDelayActive->click();
    EXPECT_FALSE(p.EditSetpointDelay->isEnabled());
    EXPECT_TRUE(p.IsDirty());
    p.EditSetpointDelay->setText(QStringLiteral("12"));
    apply();
    EXPECT_TRUE(balloons().isEmpty());
    EXPECT_EQ(writtenWords(address, kDelay), std::vector<int>{0});
    EXPECT_EQ(registerValue(kDelay), 0);
    EXPECT_FALSE(p.CheckboxSetpointDelayActive->isChecked());
    EXPECT_FALSE(p.IsDirty());
}

// The instrument refuses the delay (an exception answer): the user is told, the page stays dirty.
TEST_F(SetpointDelayPage, ARefusedWriteIsReported)
{
    TParamSetpointDelay& p = showWithDelay(QStringLiteral("300"));
    injectException(address, kDelay, -1);
    p.EditSetpointDelay->setText(QStringLiteral("400"));
    p.SetDirtyFlag(Qt::Key_4);
    apply();
    EXPECT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_TRUE(p.IsDirty());
    EXPECT_EQ(registerValue(kDelay), 300);
}

} // namespace
