// The enlarged value window: its signals at and beyond the limits and the set-point band, the
// arming of the fields, the font size hysteresis, and the window driven on a device list.

#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "TDeviceListModel.h"
#include "TZoomForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

class ZoomWindow : public ::testing::Test
{
protected:
    testsupport::TestProgramFolder program;
    testsupport::ScriptedUiScope scripted;
    testsupport::ScriptedUi& ui = scripted.ui;
    platform::ScopedFormatSettings format{'.', ','};
    TDeviceListModel list;

    // Lists the instrument (after those listed before) with its live value and set-point.
    void setRow(const QString& serial, const QString& value, const QString& setpoint)
    {
        QList<TDeviceListModel::TEntry> entries;
        for (int row = 0; row < list.rowCount(); ++row)
            entries.append({list.serialOf(row), row + 1, enumDeviceType::Vireo6, true});
        if (list.rowOf(serial) < 0)
            entries.append({serial, list.rowCount() + 1, enumDeviceType::Vireo6, true});
        list.setDevices(entries);
        list.setTexts(serial, {{TDeviceListModel::Flow, value},
                               {TDeviceListModel::Setpoint, setpoint},
                               {TDeviceListModel::FlowUnit, "ln/min"}});
    }
    void setFlow(const QString& serial, const QString& value)
    {
        ASSERT_TRUE(list.setTexts(serial, {{TDeviceListModel::Flow, value}}));
    }
    // Whether the window shows the low limit's purple line in its lower part, above the fields.
    static bool drawsLowMark(TFormZoom& zoom)
    {
        const QImage picture = zoom.grab().toImage();
        const int x = zoom.width() - 12; // beyond the text, which fills nine tenths of the width
        const int bottom = qMin(picture.height(), zoom.height() - zoom.PanelBottom->sizeHint().height());
        for (int y = bottom / 2; y < bottom; ++y)
            if (picture.pixelColor(x, y) == QColor(128, 0, 128))
                return true;
        return false;
    }
};

} // namespace

TEST(ZoomSignals, OnlyValuesStrictlyBeyondALimitSignal)
{
    TZoomLimits limits;
    limits.highOn = limits.lowOn = limits.deviationOn = true;
    limits.high = 80;
    limits.low = 20;
    limits.deviation = 10;
    const struct {
        float value;
        const char* setpoint;
        bool over, under, above, below;
    } cases[] = {
        {50, "50", false, false, false, false},
        {55, "50", false, false, false, false},
        {55.1f, "50", true, false, false, false},
        {45, "50", false, false, false, false},
        {44.9f, "50", false, true, false, false},
        {80, "80", false, false, false, false},
        {80.5f, "80", false, false, true, false},
        {20, "20", false, false, false, false},
        {19.5f, "20", false, false, false, true},
        // A set-point that is no number gives the band 0 to 0: every positive value is over it.
        {1, "----", true, false, false, true},
        {0, "????", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " / " << c.setpoint);
        const TZoomSignals s = zoomSignals(c.value, c.setpoint, limits);
        EXPECT_EQ(s.over, c.over);
        EXPECT_EQ(s.under, c.under);
        EXPECT_EQ(s.above, c.above);
        EXPECT_EQ(s.below, c.below);
    }
    const TZoomSignals none = zoomSignals(1000, "1", TZoomLimits());
    EXPECT_FALSE(none.over || none.under || none.above || none.below);
}

TEST(ZoomFont, FitsNineTenthsOfTheWidthWithHysteresis)
{
    // Ten pixels per size step: 0.9 * 200 = 180 is reached at size 19 (190 >= 180).
    EXPECT_EQ(fitFontSize(200, [](int size) { return size * 10; }), 19);
    EXPECT_EQ(fitFontSize(0, [](int size) { return size; }), 3);
    int last = 0;
    EXPECT_EQ(keepFontSize(8, last), 0); // the first fit of 8 or less keeps size 0
    EXPECT_EQ(keepFontSize(20, last), 20);
    EXPECT_EQ(keepFontSize(28, last), 20); // a change of 8 keeps the size
    EXPECT_EQ(keepFontSize(29, last), 29);
    EXPECT_EQ(keepFontSize(21, last), 29);
}

TEST_F(ZoomWindow, ShowsTextsAndHidesDeviationWithoutSetpoint)
{
    auto* meter = new TFormZoom(nullptr, &list, false, "", "111111", "ln/min");
    QPointer<TFormZoom> guard(meter);
    meter->show();
    EXPECT_EQ(meter->LabelGrenzwertHoch->text(), t(934));
    EXPECT_EQ(meter->LabelGrenzwertTief->text(), t(935));
    EXPECT_EQ(meter->CheckBoxSignalisierung->text(), t(936));
    EXPECT_EQ(meter->ButtonApply->text(), t(937));
    EXPECT_FALSE(meter->EditSollwert->isVisible());
    EXPECT_FALSE(meter->LabelSollwert->isVisible());
    EXPECT_TRUE(meter->TimerSollwert->isActive());
    EXPECT_EQ(meter->title(), "111111"); // no tag name: the serial number is the title

    // Even a deviation typed in is never armed for a meter.
    meter->EditSollwert->setText("5");
    meter->ButtonApplyClick();
    EXPECT_FALSE(meter->limits().deviationOn);
    meter->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // closing frees the window
}

TEST_F(ZoomWindow, ArmedLimitsSignalFromTheGridRow)
{
    setRow("222222", "10", "50");
    setRow("123456", "50", "50");
    TFormZoom zoom(nullptr, &list, true, "FIC-101", "123456", "ln/min");
    zoom.show();
    EXPECT_TRUE(zoom.EditSollwert->isVisible());
    zoom.EditGrenzwertHoch->setText("80");
    zoom.EditGrenzwertTief->setText("20");
    zoom.EditSollwert->setText("10");
    zoom.CheckBoxSignalisierung->setChecked(true);
    zoom.ButtonApplyClick();
    EXPECT_FALSE(zoom.isEditMode());
    EXPECT_EQ(zoom.ButtonApply->text(), t(938));
    EXPECT_FALSE(zoom.EditGrenzwertHoch->isEnabled());
    EXPECT_FALSE(zoom.CheckBoxSignalisierung->isEnabled());

    zoom.TimerSollwertTimer();
    EXPECT_EQ(zoom.title(), "FIC-101");
    EXPECT_EQ(zoom.valueLine(), "50 ln/min");
    EXPECT_EQ(zoom.fontColor(), TFormZoom::baseColour);
    EXPECT_EQ(ui.beeps(), 0);

    setFlow("123456", "85");
    zoom.TimerSollwertTimer();
    EXPECT_TRUE(zoom.lastSignals().above);
    EXPECT_TRUE(zoom.lastSignals().over);
    EXPECT_EQ(zoom.fontColor(), QColor(Qt::red));
    EXPECT_EQ(ui.beeps(), 2); // the band's sound and the limit's

    setFlow("123456", "55"); // on the band's upper edge: nothing
    zoom.TimerSollwertTimer();
    EXPECT_FALSE(zoom.lastSignals().over);
    EXPECT_FALSE(zoom.lastSignals().above);
    EXPECT_EQ(zoom.fontColor(), TFormZoom::baseColour);

    // A polling step without a value (or a lost line) counts as 0: below the band and the low
    // limit, it draws the low limit's mark and sounds both signals; the text stays as the list
    // shows it.
    int beeps = ui.beeps();
    for (const char* missing : {"????", "timeout"}) {
        SCOPED_TRACE(missing);
        setFlow("123456", QLatin1String(missing));
        zoom.TimerSollwertTimer();
        EXPECT_EQ(zoom.valueLine(), QLatin1String(missing) + QStringLiteral(" ln/min"));
        EXPECT_TRUE(zoom.lastSignals().under);
        EXPECT_TRUE(zoom.lastSignals().below);
        EXPECT_FALSE(zoom.lastSignals().above || zoom.lastSignals().over);
        EXPECT_EQ(zoom.fontColor(), QColor(Qt::red));
        EXPECT_TRUE(drawsLowMark(zoom)) << "the low limit's mark";
        beeps += 2;
        EXPECT_EQ(ui.beeps(), beeps) << "the band's sound and the low limit's";
    }

    // Pressing again disarms everything and opens the fields.
    zoom.ButtonApplyClick();
    EXPECT_TRUE(zoom.isEditMode());
    EXPECT_TRUE(zoom.EditGrenzwertHoch->isEnabled());
    EXPECT_FALSE(zoom.limits().highOn || zoom.limits().lowOn || zoom.limits().deviationOn);
    setFlow("123456", "500");
    zoom.TimerSollwertTimer();
    EXPECT_FALSE(zoom.lastSignals().above);
    EXPECT_EQ(zoom.tickCount(), 6);
}

TEST_F(ZoomWindow, BadFieldIsRefusedAndDisarmsAll)
{
    setRow("123456", "50", "50");
    TFormZoom zoom(nullptr, &list, true, "", "123456", "ln/min");
    zoom.show();
    zoom.EditGrenzwertHoch->setText("80");
    zoom.EditGrenzwertTief->setText("abc");
    zoom.ButtonApplyClick();
    EXPECT_TRUE(zoom.isEditMode());
    EXPECT_FALSE(zoom.limits().highOn);
    EXPECT_TRUE(zoom.EditGrenzwertTief->text().isEmpty());
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown()[0].caption, t(620));
    EXPECT_EQ(ui.shown()[0].text, t(619) + "abc");
    EXPECT_EQ(ui.shown()[0].ms, 5000);
}

TEST_F(ZoomWindow, ZeroDeviationIsRefusedWhileTheLimitsArm)
{
    setRow("123456", "90", "50");
    TFormZoom zoom(nullptr, &list, true, "", "123456", "ln/min");
    zoom.show();
    zoom.EditGrenzwertHoch->setText("80");
    zoom.EditSollwert->setText("0");
    zoom.ButtonApplyClick();
    EXPECT_FALSE(zoom.isEditMode());
    EXPECT_TRUE(zoom.limits().highOn);
    EXPECT_FALSE(zoom.limits().deviationOn);
    EXPECT_TRUE(zoom.EditSollwert->text().isEmpty());
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown()[0].text, t(619) + "0");
    zoom.TimerSollwertTimer();
    EXPECT_TRUE(zoom.lastSignals().above);
    EXPECT_FALSE(zoom.lastSignals().over);
    EXPECT_EQ(ui.beeps(), 0); // the check box is not ticked
}

TEST_F(ZoomWindow, TitleOrValueLineDecidesTheSize)
{
    setRow("123456", "5", "50");
    TFormZoom longTitle(nullptr, &list, true, "A very long tag name for the window", "123456", "ln/min");
    longTitle.resize(497, 265);
    longTitle.show();
    longTitle.TimerSollwertTimer();
    TFormZoom shortTitle(nullptr, &list, true, "T", "123456", "ln/min");
    shortTitle.resize(497, 265);
    shortTitle.show();
    shortTitle.TimerSollwertTimer();
    // The long title needs a smaller size to fit than the short value line.
    EXPECT_GT(shortTitle.fontSize(), longTitle.fontSize());
    EXPECT_GT(longTitle.fontSize(), 0);
}

TEST_F(ZoomWindow, SignalLinesAreDrawnInTheirColours)
{
    setRow("123456", "200", "50");
    TFormZoom zoom(nullptr, &list, true, "T", "123456", "ln/min");
    zoom.resize(497, 265);
    zoom.show();
    zoom.EditGrenzwertHoch->setText("100");
    zoom.EditSollwert->setText("10");
    zoom.ButtonApplyClick();
    zoom.TimerSollwertTimer();
    ASSERT_TRUE(zoom.lastSignals().over && zoom.lastSignals().above);
    const QImage picture = zoom.grab().toImage();
    const int x = zoom.width() - 12; // beyond the text, which fills nine tenths of the width
    bool red = false, purple = false;
    for (int y = 0; y < picture.height(); ++y) {
        const QColor c = picture.pixelColor(x, y);
        red = red || c == QColor(Qt::red);
        purple = purple || c == QColor(128, 0, 128);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(purple);

    setFlow("123456", "50");
    zoom.TimerSollwertTimer();
    const QImage calm = zoom.grab().toImage();
    for (int y = 0; y < calm.height() - 43; ++y) {
        const QColor c = calm.pixelColor(x, y);
        EXPECT_NE(c, QColor(Qt::red)) << y;
        EXPECT_NE(c, QColor(128, 0, 128)) << y;
    }
}

// Opened from a main window, the window stands beside it on the screen, and each caption of the
// bottom panel shows whole in both languages.
TEST_F(ZoomWindow, OpensBesideItsOwnerWithEveryCaptionWhole)
{
    QWidget owner;
    const QRect area = owner.screen()->availableGeometry();
    for (const char* language : {"DE", "EN"}) {
        SLanguageManager::setLanguage(language);
        for (const bool leftSide : {true, false}) {
            SCOPED_TRACE(std::string(language) + (leftSide ? " owner on the left" : " owner on the right"));
            // A small owner, so that the screen has room on either side of it.
            owner.setGeometry(leftSide ? area.left() + 10 : area.right() - 50, area.top() + 40, 40, 40);
            owner.show();
            auto* zoom = new TFormZoom(&owner, &list, true, "FIC-101", "111111", "ln/min");
            QPointer<TFormZoom> guard(zoom);
            zoom->show();
            QCoreApplication::processEvents();
            const QRect own = owner.frameGeometry();
            const QRect shown = zoom->frameGeometry();
            EXPECT_FALSE(shown.intersects(own)) << "beside, not over the main window";
            EXPECT_TRUE(leftSide ? shown.left() > own.right() : shown.right() < own.left());
            EXPECT_EQ(shown.top(), own.top());
            for (QWidget* w :
                 {static_cast<QWidget*>(zoom->LabelGrenzwertHoch), static_cast<QWidget*>(zoom->LabelGrenzwertTief),
                  static_cast<QWidget*>(zoom->LabelSollwert), static_cast<QWidget*>(zoom->CheckBoxSignalisierung),
                  static_cast<QWidget*>(zoom->ButtonApply)}) {
                EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
                EXPECT_TRUE(zoom->rect().contains(w->mapTo(zoom, w->rect().bottomRight())))
                    << w->objectName().toStdString();
            }
            zoom->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(guard.isNull());
        }
    }
    SLanguageManager::setLanguage("DE");
}
