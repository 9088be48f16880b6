// Every parameter page the program offers an instrument, in the main window as the program's wiring
// builds it, at the size the window opens with and at the smallest it allows, in German and in
// English: every control a page shows has at least its minimum size and lies over none beside it
// nor past the edge of what holds it (a page larger than the room scrolls). Instruments of
// generations 3, 4 and 6, a pressure controller and an Ostra instrument, on the simulator.

#include "ParamLine.h"

#include "CDeviceContainer.h"
#include "CaptionWalker.h"
#include "OstraLine.h"
#include "PressureController.h"
#include "SLanguageManager.h"
#include "TParamBaseOption.h"
#include "TPressureRules.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

using namespace paramtest;

namespace {

const TInstrument kGeneration3{"3.1.09", 3, 3, "30000003"};
const TInstrument kGeneration4{"4.4.12", 4, 4, "40000004"};
const TInstrument kGeneration6{"6.0.10", 6, 6, "60000006"};
const TInstrument kPressure{"6.0.11", 6, 12, "60000012"};
const QString kOstra = QStringLiteral("20012345");
// controller, negative flow detection, measurement, Profibus and display: what widens the pages most
constexpr int kFunctions = 1 + 4 + 8 + 16 + 64;

// What a control needs: the minimum size set for it, else its minimum size hint; a control whose
// height follows its width (wrapped text) the height it needs at its width.
QSize needed(const QWidget* w)
{
    const QSize hint = w->minimumSizeHint();
    const int width = w->minimumWidth() > 0 ? w->minimumWidth() : std::max(0, hint.width());
    int height = w->minimumHeight() > 0 ? w->minimumHeight() : std::max(0, hint.height());
    if (w->minimumHeight() == 0 && w->hasHeightForWidth())
        height = std::max(0, w->heightForWidth(w->width()));
    return QSize(width, height);
}

// A widget that only holds controls: the controls in it are looked at one by one. The program's own
// composite views count as holders; Qt's controls (a list, a spin box) are looked at whole.
bool holdsControls(const QWidget* w)
{
    const QMetaObject* m = w->metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QTabWidget*>(w) ||
           !QByteArray(m->className()).startsWith('Q');
}

QString nameOf(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

// What is not whole among the controls shown in a holder and, holder by holder, below it.
void findFaults(const QWidget* holder, QStringList& faults)
{
    QList<const QWidget*> shown;
    for (const QObject* child : holder->children())
        if (auto* w = qobject_cast<const QWidget*>(child); w && !w->isWindow() && w->isVisible())
            shown << w;
    for (const QWidget* w : shown) {
        const QSize need = needed(w);
        if (w->width() < need.width() || w->height() < need.height())
            faults << QStringLiteral("%1 in %2: %3x%4, needs %5x%6")
                          .arg(nameOf(w), nameOf(holder))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(need.width())
                          .arg(need.height());
        if (!holder->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 reaches past %2").arg(nameOf(w), nameOf(holder));
        for (const QWidget* other : shown)
            if (other < w && other->geometry().intersects(w->geometry()))
                faults << QStringLiteral("%1 lies over %2 in %3").arg(nameOf(w), nameOf(other), nameOf(holder));
        if (holdsControls(w))
            findFaults(w, faults);
    }
}

QStringList faultsOf(const QWidget* page)
{
    QStringList faults;
    const QSize need = needed(page);
    if (page->width() < need.width() || page->height() < need.height())
        faults << QStringLiteral("%1: %2x%3, needs %4x%5")
                      .arg(nameOf(page))
                      .arg(page->width())
                      .arg(page->height())
                      .arg(need.width())
                      .arg(need.height());
    findFaults(page, faults);
    return faults;
}

class PagesWhole : public ParamLine
{
protected:
    ~PagesWhole() override { SLanguageManager::setLanguage(QStringLiteral("DE")); }

    // Looks at a page that is shown, in every language and size; a parameter page also with its
    // expert controls, shown as the user shows them (a click on the Expert box).
    void lookAt(const QString& what, QWidget* page, TParamBaseOption* option = nullptr)
    {
        const struct {
            const char* language;
            QSize size;
        } views[] = {{"DE", {1024, 700}}, {"DE", {1024, 595}}, {"EN", {1024, 700}}, {"EN", {1024, 595}}};
        QCheckBox* expert = option ? option->CheckExpert : nullptr;
        const auto setExpert = [option, expert](bool on) {
            if (expert->isChecked() != on)
                expert->click();
            // what the expert controls show may be read from the instrument first
            ASSERT_TRUE(waitUntil([option] { return !option->JobInFlight(); }));
        };
        for (const auto& v : views) {
            SLanguageManager::setLanguage(QLatin1String(v.language));
            window->setLanguageTexts();
            window->resize(v.size);
            testsupport::settle();
            ASSERT_EQ(window->size(), v.size);
            const bool expertOffered = expert && expert->isVisible() && expert->isEnabled();
            for (bool expertOn : {false, true}) {
                if (expertOn && !expertOffered)
                    continue;
                if (expertOffered)
                    setExpert(expertOn);
                testsupport::settle();
                ASSERT_TRUE(page->isVisible()) << what.toStdString();
                QStringList faults = faultsOf(page);
                // and what the frame shows beside it: the option buttons, by which the pages are
                // chosen, and the scheme picture
                if (option)
                    findFaults(frame(), faults);
                if (option && option == frame()->Page(TAG_BACKUP) && v.size.height() == 700) {
                    EXPECT_TRUE(frame()->Image1->isVisible()) << "the picture stays where the page fits below it";
                }
                EXPECT_TRUE(faults.isEmpty()) << what.toStdString() << ", " << v.language << " " << v.size.height()
                                              << (expertOn ? ", expert" : "") << ":\n"
                                              << faults.join('\n').toStdString();
            }
            if (expertOffered)
                setExpert(false);
        }
    }

    // Every page the parameter tab offers the instrument of a row, chosen with its button.
    void lookAtEveryPage(int row, const char* instrument)
    {
        showParameterTab(row);
        for (QWidget* sheet : {frame()->PageParameter1, frame()->PageParameter2}) {
            frame()->PageControl1->setCurrentWidget(sheet);
            testsupport::settle();
            for (int tag = 0; tag < kParamPageTags; ++tag) {
                QToolButton* button = frame()->Button(tag);
                if (!button || button->parentWidget() != sheet || !button->isEnabled())
                    continue;
                button->click();
                TParamBaseOption* page = frame()->Page(tag);
                ASSERT_NE(page, nullptr) << tag;
                ASSERT_TRUE(waitUntil([page] { return !page->JobInFlight(); }));
                testsupport::settle();
                ++pages;
                lookAt(QStringLiteral("%1, page %2 (%3)").arg(QLatin1String(instrument), button->text()).arg(tag), page,
                       page);
            }
        }
    }

    int rowOf(const QString& serial) const { return int(listedNames().indexOf(serial)); }

    int pages = 0;
};

TEST_F(PagesWhole, EveryPageIsWholeInTheMainWindowAtItsSizes)
{
    testsupport::OstraLine ostra(staticIniFile(), QStringLiteral("COM2"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
    saveSection(kOstra, 2, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("COM2"));
    const TInstrument vireos[] = {kGeneration3, kGeneration4, kGeneration6, kPressure};
    start({std::begin(vireos), std::end(vireos)}, [this, &vireos] {
        for (const TInstrument& i : vireos)
            setValue(i.address, OID_FunctionsSelected, QString::number(kFunctions));
        reshapeSlave(kPressure.address, [this](sim::SlaveImage& image) {
            ASSERT_TRUE(sim::makePressureController(instruments.at(kPressure.address), &image));
        });
        // the flow limit and the start-up set-point on: the pressure page shows their values too
        setValue(kPressure.address, pressure::kWorkMode, QStringLiteral("1"));
        setValue(kPressure.address, pressure::kPowerUp, QStringLiteral("1"));
    });
    window->show();
    ASSERT_EQ(listedNames().size(), 5) << listedNames().join(' ').toStdString();

    const struct {
        const char* what;
        QString serial;
        int pages; // the pages offered
    } cases[] = {
        {"generation 3", QLatin1String(kGeneration3.serial), 1},
        {"generation 4", QLatin1String(kGeneration4.serial), 8},
        {"generation 6", QLatin1String(kGeneration6.serial), 10},
        {"pressure controller", QLatin1String(kPressure.serial), 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pages = 0;
        lookAtEveryPage(rowOf(c.serial), c.what);
        EXPECT_EQ(pages, c.pages);
    }

    // The Ostra instrument is offered no parameter tab: its page is its overview.
    clickRow(rowOf(kOstra), 3);
    EXPECT_FALSE(window->pcCtrl->isTabVisible(window->pcCtrl->indexOf(window->tsParameter)));
    ASSERT_TRUE(window->pcCtrl->isTabVisible(window->pcCtrl->indexOf(window->tsDeviceOstra)));
    window->pcCtrl->setCurrentWidget(window->tsDeviceOstra);
    window->pcCtrlTabChange();
    settle();
    lookAt(QStringLiteral("Ostra, its overview"), window->tsDeviceOstra);
}

} // namespace
