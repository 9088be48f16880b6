// Typing into a field of a parameter page: no balloon pops up while the user types. Where Apply
// waits for Enter, typing leaves it off and Enter lights it; elsewhere typing lights it.

#include "OptionPageLine.h"

#include "TParamAdjustRange.h"
#include "TParamSetpointDelay.h"
#include "TParamViewAlarm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>

using namespace paramtest;

namespace {

// The register that the set-point delay row fills with 300 before its page is opened.
constexpr int kSetpointDelay = 612;
// controller, negative flow detection and measurement
constexpr int kAllAlarmFunctions = 0x0D;

// Makes setValue public, because the table's lambdas call it on an EnterHint reference from
// outside the fixture's own methods.
class EnterHint : public OptionPageLine
{
public:
    using OptionPageLine::setValue;
};

// One field under test: how to seed the instrument, which button and tag open the page, how to
// find the field there, and whether Apply must stay off until Enter.
struct PageField {
    const char* what;
    TInstrument instrument;
    std::function<void(EnterHint&, uint8_t address)> before; // the instrument's registers before the start
    QToolButton* TParameterFrame::*button;
    int tag;
    std::function<QLineEdit*(TParamBaseOption*)> field;
    bool waitsForEnter;
};

// Wraps a member pointer so that fields of different page classes fit one table column. The cast
// gives null when another kind of page is showing, which the test's null check on the field then
// reports.
template <class Page>
std::function<QLineEdit*(TParamBaseOption*)> fieldOf(QLineEdit* Page::*member)
{
    return [member](TParamBaseOption* page) {
        auto* p = dynamic_cast<Page*>(page);
        return p ? p->*member : nullptr;
    };
}

// Each row starts its own instrument and page, so a value typed in one row cannot light Apply in
// the next.
TEST_F(EnterHint, TypingShowsNoBalloonAndEnterLightsApplyWhereItWaitsForIt)
{
    // The function word goes in as decimal text: 0x0D is stored as "13".
    const auto alarm = [](EnterHint& f, uint8_t address) {
        f.setValue(address, OID_FunctionsSelected, QString::number(kAllAlarmFunctions));
        f.setValue(address, OID_DetectorMode, QStringLiteral("1"));
    };
    const auto noRegisters = [](EnterHint&, uint8_t) {};
    const auto delay = [](EnterHint& f, uint8_t address) {
        f.setValue(address, kSetpointDelay, QStringLiteral("300"));
    };
    const TInstrument vireo4{"4.4.12", 4, kAddress, "40000003"};
    const TInstrument vireo6{"6.0.10", 6, kAddress, "60000003"};
    const QList<PageField> rows = {
        {"alarm: delay", vireo6, alarm, &TParameterFrame::BtnAlarm, TAG_ALARM, fieldOf(&TParamViewAlarm::Verzug), true},
        {"alarm: reverse flow threshold", vireo6, alarm, &TParameterFrame::BtnAlarm, TAG_ALARM,
         fieldOf(&TParamViewAlarm::ReverseFlowEdit), true},
        {"range: range", vireo4, noRegisters, &TParameterFrame::BntMessbereich, TAG_MEASURING_RANGE,
         fieldOf(&TParamAdjustRange::LEditBereich), true},
        {"range: dynamics", vireo4, noRegisters, &TParameterFrame::BntMessbereich, TAG_MEASURING_RANGE,
         fieldOf(&TParamAdjustRange::LEditDynamic), true},
        {"set-point delay: typing lights Apply", vireo6, delay, &TParameterFrame::BtnSetpointDelay, TAG_SETPOINT_DELAY,
         fieldOf(&TParamSetpointDelay::EditSetpointDelay), false},
    };
    for (const PageField& row : rows) {
        SCOPED_TRACE(row.what);
        start({row.instrument}, [this, &row] { row.before(*this, row.instrument.address); });
        // Answers a question raised while the page opens or is used, so that no row hangs on a
        // message box.
        ui.setDefaultAnswer(platform::MsgAnswer::Yes);
        auto* page = showWithButton<TParamBaseOption>(row.button, row.tag);
        ASSERT_NE(page, nullptr);
        QLineEdit* field = row.field(page);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isEnabled() && !field->isReadOnly());
        // Drops what was shown while the page opened; the balloon check below is about typing
        // alone.
        ui.clear();
        // With the old text selected the first key replaces it, so the field ends as 123 whatever
        // the instrument held.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("12"));
        QTest::keyClicks(field, QStringLiteral("3"));
        // Runs the timer handler by hand, so a balloon or a change of Apply that it would cause
        // has happened before the checks.
        page->Timer2Timer();
        EXPECT_TRUE(balloons().isEmpty()) << balloons().join('\n').toStdString();
        if (!row.waitsForEnter) {
            EXPECT_TRUE(page->BtnApply->isEnabled());
            // Apply is already lit by typing here, so the Enter steps below do not concern this
            // row.
            continue;
        }
        EXPECT_FALSE(page->BtnApply->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        settlePage(page);
        page->Timer2Timer();
        EXPECT_TRUE(page->IsDirty());
        EXPECT_TRUE(page->BtnApply->isEnabled());
    }
}

} // namespace
