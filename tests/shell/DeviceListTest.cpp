// The main window's device list, pages, set-point controls and the bus address and tag name dialogs
// against Vireo instruments from the device database on the simulator.

#include "DeviceListLine.h"
#include "ErrorWindowCatcher.h"

#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "ExceptionsForm.h"
#include "FirmwareSamples.h"
#include "FormatSettings.h"
#include "InputValidatorForm.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TBaseFrame.h"
#include "TDeviceGrid.h"
#include "TDocParamDump.h"
#include "TFormChangeTagName.h"
#include "TFormFirmwareUpdate.h"
#include "TZoomForm.h"
#include "TestRecorderFrame.h"
#include "deviceNew.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <QtTest/QTest>

#include <functional>
#include <map>
#include <mutex>
#include <set>

using namespace devicelisttest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// A parameter frame with nothing on it, for the tab that needs one.
TBaseFrame* plainParameterFrame(QWidget* page, IBus&)
{
    struct Frame : TBaseFrame {
        using TBaseFrame::TBaseFrame;
        QString GetTitle() override { return QStringLiteral("Parameter"); }
        void SetLanguageTexts() override {}
    };
    return new Frame(page);
}

class DeviceListTest : public DeviceListLine
{
protected:
    platform::ScopedFormatSettings format{'.', ','};

    // A controller (generation 4, address 3, range 100, tag name) and a meter (generation 6,
    // address 5), both restored at start.
    void startTwo(const QString& controlMode = QStringLiteral("0"), const QString& functions = QStringLiteral("1"))
    {
        addMovingInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
        addMovingInstrument(QStringLiteral("6.0.10"), 5, QStringLiteral("60000005"));
        setValue(3, 29, QStringLiteral("100"));
        setValue(3, 45, functions);
        setValue(3, 39, controlMode);
        setValue(3, 25, QStringLiteral("7"));
        setValue(3, 41, QStringLiteral("FIC-101"));
        setValue(5, 45, QStringLiteral("0"));
        saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
        saveSection(QStringLiteral("60000005"), 6, QStringLiteral("5"), QStringLiteral("1"));
        staticIniFile().writeString(QStringLiteral("Device60000005"), QStringLiteral("SoftwareVersion"),
                                    QStringLiteral("6.0.10"));
        startWindow();
    }

    CDeviceNew* device(const QString& serial) { return CDeviceContainer::getInstance()->getDeviceByName(serial); }

    int tagNameLeft() const
    {
        return window->StringGridDeviceConnections->columnViewportPosition(TDeviceListModel::TagName);
    }

    // A click on the first row, x pixels into its tag name cell where that cell lies now: the polling's
    // values widen the columns before it as they come in.
    void clickIntoTagName(int x) { clickRow(0, TDeviceListModel::TagName, tagNameLeft() + x); }

    QList<TFormZoom*> zoomWindows() const
    {
        QList<TFormZoom*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* zoom = qobject_cast<TFormZoom*>(w))
                found << zoom;
        return found;
    }

    // With the program's own message service: the texts of the windows that show as labels of their
    // own (the balloon hints) and are on the screen.
    static QStringList visibleBalloonTexts()
    {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible())
                texts << label->text();
        return texts;
    }
    static bool balloonShows(const QString& title, const QString& text)
    {
        for (const QString& shown : visibleBalloonTexts())
            if (shown.contains(title.toHtmlEscaped()) && shown.contains(text.toHtmlEscaped()))
                return true;
        return false;
    }
    static void closeBalloons()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QLabel*>(w) && w->isVisible())
                w->close();
        QCoreApplication::processEvents();
    }

    QList<testsupport::ShownMessage> balloons() const
    {
        QList<testsupport::ShownMessage> found;
        for (const testsupport::ShownMessage& m : ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                found << m;
        return found;
    }
};

} // namespace

TEST_F(DeviceListTest, RowsShowEachInstrumentsDescriptiveCells)
{
    startTwo();
    TfrmMain& w = *window;
    CDeviceNew* controller = device(QStringLiteral("40000003"));
    CDeviceNew* meter = device(QStringLiteral("60000005"));
    ASSERT_TRUE(controller && meter);
    // The polling marks a switched-on row "on-" and "on " in turn, whenever its step comes.
    EXPECT_TRUE(cell(0, 0).startsWith("on")) << cell(0, 0).toStdString();
    EXPECT_EQ(cell(0, 1), "3");
    EXPECT_EQ(cell(0, 2), "40000003");
    EXPECT_EQ(cell(0, 3), busTypeCode(QStringLiteral("40000003")));
    EXPECT_EQ(cell(0, 4), busValue("40000003", OID_Gas_Medium_Short) + QStringLiteral(" 100"));
    EXPECT_EQ(cell(0, 7), busValue("40000003", OID_FlowEinheit));
    EXPECT_EQ(cell(0, 9), busValue("40000003", OID_TempUnit));
    EXPECT_EQ(cell(0, 11), busValue("40000003", OID_Totalisatoreinheit));
    EXPECT_EQ(cell(0, 12), "FIC-101");
    EXPECT_EQ(cell(1, 1), "5");
    EXPECT_EQ(cell(1, 6), "----"); // a meter has no set-point
    EXPECT_EQ(cell(1, 12), busValue("60000005", OID_TagName));

    // A refresh after a change rewrites the cells from the device; a controller's set-point cell takes
    // the edit box's text.
    meter->setDeviceIsOn(false);
    refreshAndWait();
    EXPECT_EQ(cell(1, 0), "off");
    EXPECT_EQ(cell(0, 6), w.EditSollwert->text());
    EXPECT_EQ(cell(0, 6), "7");
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING); // the state saved before is set again
}

// The device grid as the polling changes its values: a cell whose text changed is drawn again with
// its new text, and no cell whose text stayed is drawn again, neither in the changed row nor in others.
TEST(DeviceGridDrawing, OnlyTheCellsWhoseTextChangedAreDrawnAgain)
{
    // The grid's own delegate, noting each cell it draws with the text it draws.
    class NotingDelegate : public TDeviceGridDelegate
    {
    public:
        using TDeviceGridDelegate::TDeviceGridDelegate;
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            drawn[{index.row(), index.column()}] = index.data().toString();
            TDeviceGridDelegate::paint(painter, option, index);
        }
        mutable std::map<std::pair<int, int>, QString> drawn;
    };
    // the captions' language texts
    testsupport::TestProgramFolder program;
    using Model = TDeviceListModel;
    Model list;
    list.setDevices({{"40000003", 3, enumDeviceType::Vireo4, true},
                     {"40000007", 7, enumDeviceType::Vireo5, true},
                     {"60000005", 5, enumDeviceType::Vireo6, true}});
    const QMap<int, QString> first{{Model::Flow, "10.5"},         {Model::Setpoint, "20"},
                                   {Model::FlowUnit, "ln/min"},   {Model::Temperature, "21"},
                                   {Model::TemperatureUnit, "C"}, {Model::Totaliser, "3.25"},
                                   {Model::TotaliserUnit, "ln"}};
    for (int row = 0; row < list.rowCount(); ++row)
        list.setTexts(list.serialOf(row), first);
    QTableView grid;
    auto* delegate = new NotingDelegate(&grid, [] { return -1; });
    grid.setItemDelegate(delegate);
    grid.setModel(&list);
    // every cell in sight
    for (int column = 0; column < Model::ColumnCount; ++column)
        grid.setColumnWidth(column, 70);
    grid.resize(1200, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->drawn.size() == size_t(3 * Model::ColumnCount); }));

    const QString serial = list.serialOf(1);
    const struct {
        const char* what;
        QMap<int, QString> texts; // a polling step's values for the middle row
        std::set<int> changed;    // the columns whose text changed
    } steps[] = {
        {"only the flow changed",
         {{Model::Flow, "10.75"}, {Model::Setpoint, "20"}, {Model::Temperature, "21"}, {Model::Totaliser, "3.25"}},
         {Model::Flow}},
        {"the flow and the totaliser changed, the temperature between them did not",
         {{Model::Flow, "11"}, {Model::Setpoint, "20"}, {Model::Temperature, "21"}, {Model::Totaliser, "3.5"}},
         {Model::Flow, Model::Totaliser}},
        {"every value changed",
         {{Model::Flow, "12"}, {Model::Setpoint, "25"}, {Model::Temperature, "22"}, {Model::Totaliser, "4"}},
         {Model::Flow, Model::Setpoint, Model::Temperature, Model::Totaliser}},
        {"nothing changed",
         {{Model::Flow, "12"}, {Model::Setpoint, "25"}, {Model::Temperature, "22"}, {Model::Totaliser, "4"}},
         {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        delegate->drawn.clear();
        ASSERT_TRUE(list.setTexts(serial, step.texts));
        // A cell of another row whose text changes too: once it is drawn, so is all that was to be
        // drawn with it.
        const QString marker = QStringLiteral("tag %1").arg(step.what);
        ASSERT_TRUE(list.setTexts(list.serialOf(2), {{Model::TagName, marker}}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->drawn[{2, Model::TagName}] == marker; }));
        for (int column = 0; column < Model::ColumnCount; ++column) {
            SCOPED_TRACE(column);
            const auto found = delegate->drawn.find({1, column});
            if (step.changed.count(column)) {
                ASSERT_NE(found, delegate->drawn.end()) << "a changed cell was not drawn";
                EXPECT_EQ(found->second, step.texts.value(column));
            } else {
                EXPECT_EQ(found, delegate->drawn.end()) << "a cell whose text stayed was drawn again";
            }
            EXPECT_EQ(delegate->drawn.count({0, column}), 0u) << "a cell of a row the step did not change";
        }
    }
}

// Every value fits its column as the captions do, and the pictures of a cell (the polling lamp, the
// alarm, the zoom spot) lie beside its text, never over it.
TEST_F(DeviceListTest, ValuesFitTheirColumnsAndPicturesLieBesideTheText)
{
    startTwo();
    TfrmMain& w = *window;
    QTableView* grid = w.StringGridDeviceConnections;
    // A totaliser that has run long, and a polled, alarmed row.
    ASSERT_TRUE(w.DeviceList->setTexts(QStringLiteral("40000003"),
                                       {{TDeviceListModel::Totaliser, QStringLiteral("123456789.125")},
                                        {TDeviceListModel::Flow, QStringLiteral("-12345.678")}}));
    w.DeviceList->togglePolledMarker(QStringLiteral("40000003"));
    w.DeviceList->setAlarm(QStringLiteral("60000005"), true);
    settle();
    const QFontMetrics metrics = grid->fontMetrics();
    const int margin = grid->horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr,
                                                                      grid->horizontalHeader());
    for (int r = 0; r < w.DeviceList->rowCount(); ++r)
        for (int c = 0; c < TDeviceListModel::ColumnCount; ++c) {
            if (grid->isColumnHidden(c))
                continue;
            const QString text = w.DeviceList->text(r, c);
            SCOPED_TRACE(QStringLiteral("row %1 column %2 \"%3\"").arg(r).arg(c).arg(text).toStdString());
            const QRect cell = grid->visualRect(w.DeviceList->index(r, c));
            EXPECT_LE(metrics.horizontalAdvance(text) + 2 * margin, TDeviceGridDelegate::textRect(c, cell).width());
            const QRect drawn = metrics.boundingRect(TDeviceGridDelegate::textRect(c, cell),
                                                     Qt::AlignCenter | Qt::TextSingleLine, text);
            EXPECT_FALSE(drawn.intersects(TDeviceGridDelegate::pictureRect(c, cell)));
        }
}

// A value that needs more room than its column has widens the column, whatever the cells showed
// before: a text shown before, once the font grew or the columns were fitted anew to narrower texts,
// and a wider text after many others.
TEST_F(DeviceListTest, AValueThatNeedsMoreRoomWidensItsColumnWhateverCameBefore)
{
    startTwo();
    TfrmMain& w = *window;
    QTableView* grid = w.StringGridDeviceConnections;
    // The type code's cells: the polling leaves them alone.
    constexpr int column = TDeviceListModel::TypeCode;
    const QString serial = QStringLiteral("40000003");
    const auto showText = [&](const QString& text) {
        return w.DeviceList->setTexts(serial, {{column, text}}) && w.DeviceList->text(0, column) == text;
    };
    const auto needed = [&](const QString& text) {
        return TDeviceGridDelegate::neededWidth(column, text, grid->fontMetrics(), 0);
    };
    QStringList manyTexts;
    for (int i = 0; i < 200; ++i)
        manyTexts << QStringLiteral("FC-%1").arg(i);
    const QString wide = QStringLiteral("FC--2N2--100--A-LONGER-TYPE-CODE");
    enum class Change { Nothing, LargerFont, FitAnew };
    const struct {
        const char* what;
        QStringList before; // shown in turn before the change
        Change change;
        QString text; // then shown, wider than the column
    } cases[] = {
        {"a text shown before, once the font grew",
         {QStringLiteral("FC-2N2-100"), QStringLiteral("X")},
         Change::LargerFont,
         QStringLiteral("FC-2N2-100")},
        {"a text shown before, once the columns fit narrower texts",
         {wide, QStringLiteral("X")},
         Change::FitAnew,
         wide},
        {"a wider text after many others", manyTexts, Change::Nothing, wide + wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& text : c.before) {
            ASSERT_TRUE(showText(text));
            EXPECT_GE(grid->columnWidth(column), needed(text)) << text.toStdString();
        }
        if (c.change == Change::LargerFont) {
            QFont larger = grid->font();
            larger.setPointSize(std::max(larger.pointSize(), 8) * 3);
            grid->setFont(larger);
        } else if (c.change == Change::FitAnew) {
            w.setLanguageTexts();
        }
        ASSERT_LT(grid->columnWidth(column), needed(c.text)) << "the text must not fit as the column is";
        ASSERT_TRUE(showText(c.text));
        EXPECT_GE(grid->columnWidth(column), needed(c.text));
    }
}

// An instrument that refuses a read while the rows are read again (in the background, as after a
// tag name change) keeps the cells read before; the other rows are read on, nothing stops the window
// and nothing offers a removal: the instrument answers.
TEST_F(DeviceListTest, ARefusedReadDuringTheRefreshLeavesTheOtherRowsRead)
{
    startTwo();
    TfrmMain& w = *window;
    ASSERT_EQ(cell(0, 12), "FIC-101");
    setValue(3, 41, QStringLiteral("NEW-3"));
    sim::Fault fault;
    fault.kind = sim::FaultKind::exception;
    fault.times = -1;
    fault.onlyAddress = 3;
    fault.onlyRegister = reg(3, 41);
    fault.onlyFunction = 3;
    line->simulator().injectFault(fault);

    w.DeviceList->setTexts(QStringLiteral("60000005"), {{TDeviceListModel::TypeCode, QString()},
                                                        {TDeviceListModel::GasAndRange, QString()},
                                                        {TDeviceListModel::FlowUnit, QString()}});
    refreshAndWait();
    line->simulator().clearFaults();
    EXPECT_EQ(cell(0, 12), "FIC-101") << "the refused name is not shown as read";
    EXPECT_EQ(cell(0, 3), busTypeCode(QStringLiteral("40000003")));
    // the row after the refusal was read again: its cells, emptied before, are filled
    for (int column : {3, 4, 7})
        EXPECT_FALSE(cell(1, column).isEmpty()) << column;
    // The polling marks a switched-on row "on-" and "on " in turn, whenever its step comes.
    EXPECT_TRUE(cell(0, 0).startsWith("on")) << cell(0, 0).toStdString();
    EXPECT_EQ(TfrmExceptionsForm::getOpenCount(), 0);
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
}

TEST_F(DeviceListTest, SelectingAVireoShowsItsTabsInOrder)
{
    startTwo();
    TfrmMain& w = *window;
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "40000003");
    EXPECT_EQ(w.selectedRow(), 0);
    const QList<QWidget*> vireo{w.tsConnection, w.tsDevice, w.tsJustieren, w.tsDataLogger, w.tsParameter, w.tsMixer};
    EXPECT_EQ(w.visiblePages(), vireo);
    EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsDevice);
    EXPECT_EQ(w.EditSollwert->text(), "7");
    EXPECT_EQ(w.txtTagName->text(), " FIC-101");

    clickRow(1, 3);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "60000005");
    EXPECT_TRUE(w.GroupBoxRegler->isHidden()); // a meter has no set-point group
    EXPECT_EQ(w.LabelEinheit->text(), busValue("60000005", OID_FlowEinheit));

    // The Ostra set and the connection-only set, in their orders.
    w.currentPageSet = &w.pageSetOstra;
    w.applyPageSet();
    EXPECT_EQ(w.visiblePages(), (QList<QWidget*>{w.tsConnection, w.tsDeviceOstra, w.tsJustieren, w.tsDataLogger}));
    w.currentPageSet = &w.pageSetVireo;
    w.applyPageSet();
    EXPECT_EQ(w.visiblePages(), vireo);
}

// The columns before the tag name widen to their captions, more in German than in English, and to the
// values the polling brings in meanwhile: the spot that opens the enlarged window moves with the zoom
// picture drawn in the tag name cell.
TEST_F(DeviceListTest, ZoomSpotFollowsThePictureWhereverTheColumnLies)
{
    startTwo();
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        window->setLanguageTexts();
        for (int x : {7, 27, 60})
            clickIntoTagName(x);
        EXPECT_TRUE(zoomWindows().isEmpty()) << tagNameLeft();
        clickIntoTagName(15);
        ASSERT_EQ(zoomWindows().size(), 1) << tagNameLeft();
        delete zoomWindows().first();
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// The spot lies 7 to 27 pixels into the tag name cell (at the design widths of the columns, 650 to 670
// pixels into the grid; the columns before it widen to what they show).
TEST_F(DeviceListTest, ZoomSpotOpensTheEnlargedWindowOnlyOverItsPicture)
{
    startTwo();
    for (int x : {-3, 32})
        clickIntoTagName(x);
    EXPECT_TRUE(zoomWindows().isEmpty());
    clickIntoTagName(17);
    ASSERT_EQ(zoomWindows().size(), 1);
    TFormZoom* zoom = zoomWindows().first();
    EXPECT_EQ(zoom->title(), "FIC-101");
    EXPECT_TRUE(zoom->EditSollwert->isVisible()); // the controller may signal its band
    // The click goes on to the device's pages.
    EXPECT_EQ(window->pcCtrl->currentWidget(), window->tsDevice);
    zoom->close();
}

// Whether the instrument is a controller (its functions word, parameter 45) is read by a bus job, not
// on the GUI thread in the click: the window opens when the job has reported, and nothing used the
// device from the GUI thread meanwhile.
TEST_F(DeviceListTest, TheZoomSpotAsksTheBusWhetherTheInstrumentIsAController)
{
    startTwo();
    std::mutex mutex;
    QStringList misuse;
    CDeviceNew::setThreadCheckFailure([&](const QString& message) {
        std::lock_guard<std::mutex> lock(mutex);
        misuse << message;
    });
    QTableView* grid = window->StringGridDeviceConnections;
    grid->setCurrentIndex(grid->model()->index(0, 12));
    const QRect r = grid->visualRect(grid->model()->index(0, 12));
    window->StringGridDeviceConnectionsMouseUp(Qt::LeftButton, tagNameLeft() + 17, r.center().y());
    EXPECT_TRUE(zoomWindows().isEmpty()) << "the window waits for the bus's answer";
    settle();
    ASSERT_EQ(zoomWindows().size(), 1);
    EXPECT_TRUE(zoomWindows().first()->EditSollwert->isVisible()) << "the job found a controller";
    delete zoomWindows().first();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(misuse.isEmpty()) << misuse.join('\n').toStdString();
    }
    // The check watches this window: the read the click used to make on the GUI thread is caught.
    (void)device(QStringLiteral("40000003"))->isFunctionSelected(2);
    CDeviceNew::setThreadCheckFailure({});
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(misuse.isEmpty());
    EXPECT_TRUE(misuse.first().contains("used on the GUI thread")) << misuse.first().toStdString();
}

// The instrument refuses its functions word or its port is gone: the click says so and opens nothing,
// and nothing leaves the click handler.
TEST_F(DeviceListTest, AZoomSpotWhoseReadFailsIsToldAndOpensNothing)
{
    startTwo();
    onBus([this] { device(QStringLiteral("40000003"))->getParamStore()->SetValue(QString(), 45); });
    sim::Fault fault;
    fault.kind = sim::FaultKind::exception;
    fault.exceptionCode = 2;
    fault.times = -1;
    fault.onlyAddress = 3;
    fault.onlyRegister = reg(3, 45);
    fault.onlyFunction = 3;
    line->simulator().injectFault(fault);
    clickIntoTagName(17);
    line->simulator().clearFaults();
    EXPECT_TRUE(zoomWindows().isEmpty());
    // The click also selects the row, whose overview reads the same word and fails as well: one box
    // tells the one failure, naming the refusal.
    ASSERT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join('|').toStdString();
    EXPECT_TRUE(ui.messageBoxes().first().text.contains(t(827).arg(2))) << ui.texts().join('|').toStdString();
}

// Two instruments at bus address 1 on different ports: the grid shows its thirteen columns, from
// the on/off state to the tag name, with their captions in either language, and each row its own
// instrument; no column of the port is shown.
TEST_F(DeviceListTest, TheGridShowsItsThirteenColumns)
{
    addMovingInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    testsupport::SimulatedLine second(staticIniFile(), QStringLiteral("COM6"));
    QString error;
    sim::DbInstrument other;
    ASSERT_TRUE(
        sim::buildDbInstrument(folder.path(), QStringLiteral("6.0.10"), 1, QStringLiteral("60000001"), &other, &error))
        << error.toStdString();
    second.simulator().addSlave(other.image);
    saveSection(QStringLiteral("40000001"), 4, QStringLiteral("1"), QStringLiteral("1"));
    saveSection(QStringLiteral("60000001"), 6, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("COM6"));
    staticIniFile().writeString(QStringLiteral("Device60000001"), QStringLiteral("SoftwareVersion"),
                                QStringLiteral("6.0.10"));
    startWindow();
    QTableView* grid = window->StringGridDeviceConnections;
    window->show();
    settle();
    ASSERT_EQ(window->DeviceList->rowCount(), 2);
    const QHeaderView* header = grid->horizontalHeader();
    // The columns the grid shows, in the order it shows them.
    const auto shownColumns = [&] {
        QList<int> columns;
        for (int visual = 0; visual < header->count(); ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                columns << header->logicalIndex(visual);
        return columns;
    };
    const int captions[] = {33, 34, 35, 36, 37, 38, 39, 40, 41, 40, 42, 40, 43};
    for (const char* language : {"DE", "EN"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        window->setLanguageTexts();
        const QList<int> columns = shownColumns();
        ASSERT_EQ(columns.size(), 13);
        for (int c = 0; c < 13; ++c) {
            EXPECT_EQ(columns[c], c);
            EXPECT_EQ(grid->model()->headerData(columns[c], Qt::Horizontal).toString(), t(captions[c])) << c;
            EXPECT_GT(grid->columnWidth(columns[c]), 0) << c;
        }
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    for (const char* serial : {"40000001", "60000001"}) {
        const int row = window->DeviceList->rowOf(QLatin1String(serial));
        ASSERT_GE(row, 0) << serial;
        EXPECT_EQ(cell(row, 1), "1");
        EXPECT_EQ(cell(row, 2), QLatin1String(serial));
    }
    // The window and its bus go before the second line does.
    window.reset();
}

// However wide the values make the columns, they keep to the list's width: the tag name and its zoom
// spot stay in sight without scrolling sideways, and the tag name takes the room left over.
TEST_F(DeviceListTest, ColumnsKeepToTheListsWidthSoTheZoomSpotStaysInSight)
{
    startTwo();
    QTableView* grid = window->StringGridDeviceConnections;
    const auto columnsTotal = [grid] {
        int total = 0;
        for (int c = 0; c < TDeviceListModel::ColumnCount; ++c)
            total += grid->columnWidth(c);
        return total;
    };
    window->show();
    QApplication::processEvents();
    ASSERT_GT(grid->viewport()->width(), 643) << "the list is narrower than its design widths";
    const struct {
        const char* what;
        QString typeCode;
    } cases[] = {{"short values", QStringLiteral("FC--2N2--100")},
                 {"values wider than the list",
                  QStringLiteral("FC--2N2--100--XYZ-A-TYPE-CODE-FAR-LONGER-THAN-ANY-INSTRUMENT-GIVES-0123456789")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            window->DeviceList->setTexts(QStringLiteral("40000003"), {{TDeviceListModel::TypeCode, c.typeCode}}));
        QApplication::processEvents();
        EXPECT_EQ(columnsTotal(), grid->viewport()->width());
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(tagNameLeft() + 27, grid->viewport()->width());
    }
    clickIntoTagName(17);
    ASSERT_EQ(zoomWindows().size(), 1);
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    delete zoomWindows().first();
}

TEST_F(DeviceListTest, AlarmSpotOpensTheParameterPageOnItsAlarmPage)
{
    TBaseFrame* shownAlarmPageOf = nullptr;
    mainWindowServices().createParameterFrame = plainParameterFrame;
    mainWindowServices().showAlarmPage = [&](TBaseFrame* frame) { shownAlarmPageOf = frame; };
    startTwo();
    // The instrument reports an alarm in its status word; the list shows it at the next status read.
    line->simulator().setRegisters(3, reg(3, 37), {0x020});
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->DeviceList->isAlarmActive(0); }));
    clickRow(0, 0);
    EXPECT_EQ(window->pcCtrl->currentWidget(), window->tsParameter);
    EXPECT_EQ(window->currentPageNumber, 8);
    ASSERT_NE(window->ParameterFrame, nullptr);
    EXPECT_EQ(shownAlarmPageOf, window->ParameterFrame);
    EXPECT_TRUE(window->ParameterFrame->IsFrameVisible());
}

TEST_F(DeviceListTest, SwitchedOffInstrumentRefusesPageChanges)
{
    startTwo();
    TfrmMain& w = *window;
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 3));
    w.pmStringGridDevicePopup();
    EXPECT_EQ(w.MnuDeviceEnabled->text(), t(780));
    EXPECT_TRUE(w.popupMnuRegisterTool->isVisible());
    w.MnuDeviceEnabledClick();
    settle();
    EXPECT_FALSE(device(QStringLiteral("40000003"))->getDeviceIsOn());
    EXPECT_EQ(cell(0, 0), "off");
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
    w.pmStringGridDevicePopup();
    EXPECT_EQ(w.MnuDeviceEnabled->text(), t(78));
    EXPECT_FALSE(w.popupMnuChangeModbusAddress->isEnabled());
    EXPECT_FALSE(w.popupMnuRegisterTool->isVisible());

    w.pcCtrl->setCurrentWidget(w.tsDevice);
    EXPECT_FALSE(w.pcCtrlChanging());
    EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsConnection);
    ASSERT_EQ(balloons().size(), 1);
    EXPECT_EQ(balloons()[0].caption, t(91));
    EXPECT_EQ(balloons()[0].text, t(647));

    // A click on the switched-off row selects the connection page.
    w.pcCtrl->setCurrentWidget(w.tsDevice);
    clickRow(0, 3);
    EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsConnection);

    // Switching it on again selects the connection page too.
    w.MnuDeviceEnabledClick();
    settle();
    EXPECT_TRUE(device(QStringLiteral("40000003"))->getDeviceIsOn());
    // The polling marks a switched-on row "on-" and "on " in turn, whenever its step comes.
    EXPECT_TRUE(cell(0, 0).startsWith("on")) << cell(0, 0).toStdString();
}

TEST_F(DeviceListTest, BusyPageRefusesPageChanges)
{
    startTwo();
    SProjectManager::getInstance()->setPageBusy(true);
    EXPECT_FALSE(window->pcCtrlChanging());
    ASSERT_EQ(balloons().size(), 1);
    EXPECT_EQ(balloons()[0].text, t(622));
    SProjectManager::getInstance()->setPageBusy(false);
    EXPECT_TRUE(window->pcCtrlChanging());
}

TEST_F(DeviceListTest, ControlModeDecidesTheSetpointControls)
{
    startTwo(QStringLiteral("2"));
    TfrmMain& w = *window;
    EXPECT_EQ(w.LabelPressCont->text(), t(975) + t(802));
    EXPECT_FALSE(w.LabelControllModeWarning->isHidden());
    EXPECT_FALSE(w.EditSollwert->isEnabled());
    EXPECT_FALSE(w.ButtonSollOk->isEnabled());

    onBus([this] {
        device(QStringLiteral("40000003"))->setValueAsString(OID_ControlMode, QStringLiteral("0"), kReport);
    });
    clickRow(0, 3);
    EXPECT_EQ(w.LabelPressCont->text(), t(975) + t(800));
    EXPECT_TRUE(w.LabelControllModeWarning->isHidden());
    EXPECT_TRUE(w.EditSollwert->isEnabled());
    EXPECT_TRUE(w.ButtonSollOk->isEnabled());
    EXPECT_FALSE(w.pressureMode);

    // A change of language keeps the mode on its line, in the new language.
    const QString language = SLanguageManager::getLanguage();
    for (const char* other : {"EN", "DE"}) {
        SCOPED_TRACE(other);
        SLanguageManager::setLanguage(QLatin1String(other));
        w.setLanguageTexts();
        EXPECT_EQ(w.LabelPressCont->text(), t(975) + t(800));
    }
    SLanguageManager::setLanguage(language);
    w.setLanguageTexts();
}

TEST_F(DeviceListTest, PressureCapableControllerInMode5WorksInPressure)
{
    // Controller (0x01) and pressure controller (0x20) functions.
    startTwo(QStringLiteral("5"), QStringLiteral("33"));
    TfrmMain& w = *window;
    EXPECT_TRUE(w.pressureMode);
    EXPECT_EQ(w.LabelEinheit->text(), busValue("40000003", OID_Press_PressUnit));
    EXPECT_EQ(w.EditSollwert->text(), busValue("40000003", OID_Press_Setpoint));
    EXPECT_TRUE(w.EditSollwert->isEnabled());
    EXPECT_FALSE(w.EditPressure->isHidden());
    w.tsDevice->layout()->activate();
    EXPECT_LT(w.EditFlowIst->y(), w.EditPressure->y()) << "the live flow row stands above the pressure row";

    // The polling shows the selected controller's pressure, asked on the bus after each value step.
    setValue(3, OID_Pressure, QStringLiteral("2.75"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return w.EditPressure->text() == QStringLiteral("2.75"); }))
        << w.EditPressure->text().toStdString();
    const auto pressureReads = [&] {
        int reads = 0;
        for (const sim::LoggedRequest& r : line->simulator().requestLog())
            reads += r.address == 3 && r.function == 3 && r.reg == reg(3, OID_Pressure);
        return reads;
    };
    const int readsBefore = pressureReads();
    EXPECT_GT(readsBefore, 0) << "the pressure was not asked on the bus";

    // A pressure that stays leaves the field as the user has it: a text selected to copy stays selected
    // through the reads after.
    w.EditPressure->selectAll();
    // the read after next has been shown once the one after it was asked
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressureReads() >= readsBefore + 3; }));
    settle();
    EXPECT_EQ(w.EditPressure->text(), QStringLiteral("2.75"));
    EXPECT_EQ(w.EditPressure->selectedText(), QStringLiteral("2.75"));
}

// A pressure read the instrument refuses is no reading: the field shows none ("????"), as the other
// value fields do, instead of the pressure of the read before; the next read shows the pressure again.
TEST_F(DeviceListTest, ARefusedPressureReadShowsNoValue)
{
    startTwo(QStringLiteral("5"), QStringLiteral("33"));
    TfrmMain& w = *window;
    ASSERT_TRUE(w.pressureMode);
    setValue(3, OID_Pressure, QStringLiteral("2.75"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.EditPressure->text() == QStringLiteral("2.75"); }))
        << w.EditPressure->text().toStdString();

    sim::Fault refusal;
    refusal.kind = sim::FaultKind::exception;
    refusal.times = -1;
    refusal.onlyAddress = 3;
    refusal.onlyRegister = reg(3, OID_Pressure);
    refusal.onlyFunction = 3;
    line->simulator().injectFault(refusal);
    EXPECT_TRUE(testsupport::waitUntil([&] { return w.EditPressure->text() == QStringLiteral("????"); }))
        << w.EditPressure->text().toStdString();
    EXPECT_NE(w.EditFlowIst->text(), QStringLiteral("????")) << "the live value block still came";

    line->simulator().clearFaults();
    setValue(3, OID_Pressure, QStringLiteral("3.5"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return w.EditPressure->text() == QStringLiteral("3.5"); }))
        << w.EditPressure->text().toStdString();
}

// The overview of a clicked instrument that refuses a read is not shown: the message names the
// failed access under the set-point's caption (text 23).
TEST_F(DeviceListTest, AnOverviewThatCannotBeReadIsToldUnderTheSetpointsCaption)
{
    startTwo();
    onBus([this] { device(QStringLiteral("40000003"))->forgetStoredValue(OID_ControlMode); });
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::exception;
    refusal.times = -1;
    refusal.onlyAddress = 3;
    refusal.onlyRegister = reg(3, OID_ControlMode);
    refusal.onlyFunction = 3;
    line->simulator().injectFault(refusal);
    ui.clear();
    clickRow(0, 3);
    line->simulator().clearFaults();
    ASSERT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join('|').toStdString();
    EXPECT_EQ(ui.messageBoxes()[0].text, t(105) + "\n" + t(106));
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(23));
}

// An instrument that gives no valid answer to the firmware update's reads has no version to fit a
// file to: no file is offered (text 864), in neither mode, and the dialog says why and nothing else.
// Answering again, it is offered the file of its major version.
TEST_F(DeviceListTest, TheFirmwareUpdateOffersNoFileToAnInstrumentThatDoesNotAnswer)
{
    startTwo();
    QTemporaryDir firmware;
    ASSERT_TRUE(firmware.isValid());
    for (const char* name : {"vireo_4.4.13.kfw", "vireo_6.0.10.kfw"})
        testsupport::writeFile(firmware.filePath(QLatin1String(name)), testsupport::sampleFirmware(64));
    TFirmwareUpdateHost host;
    host.comm = window->comm;
    host.updateLocation = [&firmware] { return firmware.path(); };
    ASSERT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), QStringLiteral("40000003"));
    const struct {
        const char* name;
        bool answers;
        QStringList offered;
    } cases[] = {{"refusing every read", false, {}}, {"answering", true, {"vireo_4.4.13.kfw"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the dialog shows is asked of the instrument, not taken from what was read before.
        onBus([this] {
            for (enumOrderID id : {OID_ModbusAddress, OID_SerialNumber, OID_SoftwareVersion, OID_HardwareVersion})
                device(QStringLiteral("40000003"))->forgetStoredValue(id);
        });
        if (!c.answers) {
            sim::Fault refusal;
            refusal.kind = sim::FaultKind::exception;
            refusal.times = -1;
            refusal.onlyAddress = 3;
            refusal.onlyFunction = 3;
            line->simulator().injectFault(refusal);
        }
        TFormFirmwareUpdate dialog(window.get(), host);
        dialog.FormShow();
        ASSERT_TRUE(testsupport::waitUntil([&] { return dialog.isListed(); }));
        line->simulator().clearFaults();
        QStringList offered;
        for (int row = 0; row < dialog.StringGridUpdateList->rowCount(); ++row)
            offered << dialog.StringGridUpdateList->item(row, 1)->text();
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(dialog.FileCount, int(c.offered.size()));
        // The lines about an update without an instrument ("no instrument is selected", "any file
        // can be chosen") would not be true of a selected instrument that does not answer.
        EXPECT_EQ(dialog.mmoUpdateInfo->toPlainText().split(QLatin1Char('\n')), QStringList{t(c.answers ? 902 : 1123)});
        if (c.offered.isEmpty()) {
            EXPECT_EQ(dialog.lblExAktSW2->text(), t(864));
            EXPECT_TRUE(dialog.rgpModus->isHidden());
            EXPECT_FALSE(dialog.btnUpdate->isEnabled());
        } else {
            EXPECT_EQ(dialog.lblExAktSW2->text(), QStringLiteral("4.4.13"));
            EXPECT_TRUE(dialog.btnUpdate->isEnabled());
        }
    }
}

TEST_F(DeviceListTest, RefreshKeepsEachRowsOwnSetpoint)
{
    addMovingInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addMovingInstrument(QStringLiteral("6.0.10"), 5, QStringLiteral("60000005"));
    for (uint8_t address : {3, 5}) {
        setValue(address, 29, QStringLiteral("100"));
        setValue(address, 45, QStringLiteral("1"));
        setValue(address, 39, QStringLiteral("0"));
    }
    setValue(3, 25, QStringLiteral("7"));
    setValue(5, 25, QStringLiteral("9"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("60000005"), 6, QStringLiteral("5"), QStringLiteral("1"));
    staticIniFile().writeString(QStringLiteral("Device60000005"), QStringLiteral("SoftwareVersion"),
                                QStringLiteral("6.0.10"));
    startWindow();
    EXPECT_EQ(cell(0, 6), "7");
    EXPECT_EQ(cell(1, 6), "9");
    // A value typed into the set-point box but not applied, and a refresh (as after a tag name change).
    window->EditSollwert->setText(QStringLiteral("42"));
    refreshAndWait();
    EXPECT_EQ(cell(0, 6), "7");
    EXPECT_EQ(cell(1, 6), "9");
}

TEST_F(DeviceListTest, StatusBarShowsNoBareNumbersWhileRegisterMapsAreBuilt)
{
    addMovingInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    window = std::make_unique<TfrmMain>();
    // What the status bar shows at every pass of the event loop while the restore runs.
    QStringList shown;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] { shown << window->statusPanelText(0); });
    watch.start();
    window->startCommunication();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->getCommunicationState() != COMM_STATE_INIT; }));
    watch.stop();
    ASSERT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    ASSERT_FALSE(shown.isEmpty());
    const QRegularExpression bareNumber(QStringLiteral("^\\s*\\d+\\s*$"));
    for (const QString& text : shown)
        EXPECT_FALSE(bareNumber.match(text).hasMatch()) << text.toStdString();
}

TEST_F(DeviceListTest, SetpointInputsAgainstRangeHundredOnTheInstrument)
{
    startTwo();
    TfrmMain& w = *window;
    const struct {
        const char* text;
        const char* shown; // the edit box afterwards
        int balloon;       // 0: none
        bool written;
    } cases[] = {
        {"150", "100", 616, false},
        {"150.00", "100.00", 616, false},
        {"-5", "0", 615, false},
        {"-5.0", "0.0", 615, false},
        {"0", "0", 0, true},
        {"100", "100", 0, true},
        {"42.5", "42.5", 0, true},
        {"abc", "abc", 621, false},
        // The other decimal separator is a key the box takes; the text it makes is no number.
        {"12,5", "12,5", 619, false},
        {"1-2", "1-2", 619, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        line->simulator().clearLog();
        ui.clear();
        w.EditSollwert->setText(QString::fromLatin1(c.text));
        w.ButtonSollOkClick();
        settle();
        EXPECT_EQ(w.EditSollwert->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(writesTo(3, 25) > 0, c.written);
        EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
        const QList<testsupport::ShownMessage> shown = balloons();
        if (c.balloon == 0) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_TRUE(ui.messageBoxes().isEmpty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].text.startsWith(t(c.balloon)));
        EXPECT_EQ(shown[0].ms, 5000);
    }
    // The last value written is on the instrument.
    std::vector<uint16_t> words;
    for (const TRegisterDefinition& d : instruments.at(3).registers)
        if (int(d.reg.orderId) == 25) {
            ASSERT_TRUE(sim::encodeCastValue(d.reg.castType, QStringLiteral("42.5"), d.reg.registerCount, &words));
            EXPECT_EQ(line->simulator().registerValues(3, d.reg.registerAddress, d.reg.registerCount), words);
        }
}

TEST_F(DeviceListTest, SpinButtonsAndKeysOfTheSetpointBox)
{
    startTwo();
    TfrmMain& w = *window;
    w.EditSollwert->setText(QStringLiteral("10.5"));
    w.SpinButtonSollWertTopClick();
    settle();
    EXPECT_EQ(w.EditSollwert->text(), "10.6");
    EXPECT_GT(writesTo(3, 25), 0);
    w.EditSollwertKeyUp(40); // down arrow
    settle();
    EXPECT_EQ(w.EditSollwert->text(), "10.5");
    ui.clear();
    w.EditSollwertKeyUp(65); // a letter
    settle();
    ASSERT_EQ(balloons().size(), 1);
    EXPECT_EQ(balloons()[0].caption, t(620));
    EXPECT_EQ(balloons()[0].text, t(621) + "10.5");

    // Keys pressed in the edit box itself: each key let go is judged by the numeric fields' key
    // filter (digits, the keypad's digits and signs, Backspace, Enter, Ctrl, the arrows, Delete and
    // the keys of plus, comma, minus and period), also a key that types nothing.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool refused;
    } keys[] = {
        {Qt::Key_Left, Qt::NoModifier, false},
        {Qt::Key_Backspace, Qt::NoModifier, false},
        {Qt::Key_Delete, Qt::NoModifier, false},
        {Qt::Key_Control, Qt::NoModifier, false},
        {Qt::Key_5, Qt::NoModifier, false},
        {Qt::Key_5, Qt::KeypadModifier, false},
        {Qt::Key_Minus, Qt::NoModifier, false},
        {Qt::Key_Plus, Qt::KeypadModifier, false},
        {Qt::Key_Period, Qt::NoModifier, false},
        {Qt::Key_Comma, Qt::NoModifier, false},
        {Qt::Key_Comma, Qt::KeypadModifier, false},
        {Qt::Key_X, Qt::NoModifier, true},
        {Qt::Key_NumberSign, Qt::NoModifier, true},
        {Qt::Key_Asterisk, Qt::KeypadModifier, true},
        {Qt::Key_Slash, Qt::NoModifier, true},
        {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_End, Qt::NoModifier, true},
        {Qt::Key_Home, Qt::NoModifier, true},
        {Qt::Key_Shift, Qt::NoModifier, true},
        {Qt::Key_F5, Qt::NoModifier, true},
        // Ctrl is let go as well, and passes: the letter's key is judged alone.
        {Qt::Key_A, Qt::ControlModifier, true},
        {Qt::Key_V, Qt::ControlModifier, true},
    };
    QGuiApplication::clipboard()->clear();
    for (const QChar mark : {QChar('.'), QChar(',')}) {
        platform::ScopedFormatSettings separator{mark, mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.')};
        const QString shown = QStringLiteral("10") + mark + QStringLiteral("5");
        for (const auto& k : keys) {
            SCOPED_TRACE(std::to_string(k.key) + " with '" + char(mark.unicode()) + "'");
            ui.clear();
            w.EditSollwert->setText(shown);
            w.EditSollwert->end(false);
            QTest::keyClick(w.EditSollwert, k.key, k.modifiers);
            settle();
            if (!k.refused) {
                EXPECT_TRUE(balloons().isEmpty()) << balloons().value(0).text.toStdString();
                continue;
            }
            ASSERT_EQ(balloons().size(), 1);
            EXPECT_EQ(balloons()[0].caption, t(620));
            EXPECT_EQ(balloons()[0].text, t(621) + w.EditSollwert->text());
        }
    }

    // The up arrow on a text that is no number writes nothing: the text is refused as it stands.
    line->simulator().clearLog();
    ui.clear();
    w.EditSollwert->setText(QStringLiteral("x"));
    w.SpinButtonSollWertTopClick();
    settle();
    EXPECT_EQ(w.EditSollwert->text(), "x");
    EXPECT_EQ(writesTo(3, 25), 0);
    ASSERT_EQ(balloons().size(), 1);
    EXPECT_EQ(balloons()[0].text, t(621) + "x");
}

TEST_F(DeviceListTest, SetpointDuringALoggingRunIsHandedToTheRun)
{
    // Two recorders: the set-point goes to the one whose run holds the bus.
    testsupport::TestRecorderFrame* recorder = nullptr;
    testsupport::TestRecorderFrame* resting = nullptr;
    mainWindowServices().createDataloggerFrame = [&](QWidget* page, IBus&) -> TBaseFrame* {
        resting = new testsupport::TestRecorderFrame(page);
        return resting;
    };
    mainWindowServices().createMixFrame = [&](QWidget* page, IBus&) -> TBaseFrame* {
        recorder = new testsupport::TestRecorderFrame(page);
        recorder->holds = [] { return true; };
        return recorder;
    };
    startTwo();
    TfrmMain& w = *window;
    w.EditSollwert->setText(QStringLiteral("12.5"));
    w.ButtonSollOkClick();
    settle();
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(resting, nullptr);
    EXPECT_TRUE(resting->taken.isEmpty());
    ASSERT_EQ(recorder->taken.size(), 1);
    EXPECT_EQ(recorder->taken.at(0).serialNumber, "40000003");
    EXPECT_EQ(recorder->taken.at(0).value, "12.5");
    EXPECT_EQ(recorder->taken.at(0).parameterId, 25);
    EXPECT_EQ(writesTo(3, 25), 0);
}

// The selected instrument leaves the list while a run keeps the overview shown: the set-point
// controls are disabled, and a set-point given all the same is refused with a word and goes nowhere,
// neither to an instrument nor to the run.
TEST_F(DeviceListTest, ASetpointWithoutASelectedInstrumentIsRefusedWithAWord)
{
    testsupport::TestRecorderFrame* recorder = nullptr;
    mainWindowServices().createDataloggerFrame = [&](QWidget* page, IBus&) -> TBaseFrame* {
        recorder = new testsupport::TestRecorderFrame(page);
        recorder->holds = [] { return true; };
        return recorder;
    };
    startTwo();
    TfrmMain& w = *window;
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(w.EditSollwert->isEnabled());
    w.clearSelection();
    EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsDevice) << "the run keeps the page";
    for (QWidget* control : {static_cast<QWidget*>(w.EditSollwert), static_cast<QWidget*>(w.ButtonSollOk),
                             static_cast<QWidget*>(w.SpinButtonSollwertUp)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    line->simulator().clearLog();
    ui.clear();
    w.EditSollwert->setText(QStringLiteral("12.5"));
    w.ButtonSollOkClick();
    settle();
    ASSERT_EQ(balloons().size(), 1);
    EXPECT_EQ(balloons()[0].text, t(1337));
    EXPECT_TRUE(recorder->taken.isEmpty());
    EXPECT_EQ(writesTo(3, 25), 0);
    EXPECT_EQ(w.EditSollwert->text(), QStringLiteral("12.5")) << "the entry stays";

    // an instrument chosen again takes set-points again
    clickRow(0, 3);
    EXPECT_TRUE(w.EditSollwert->isEnabled());
    EXPECT_TRUE(w.ButtonSollOk->isEnabled());
}

TEST_F(DeviceListTest, AllSetpointsZeroAndTotaliserReset)
{
    startTwo();
    TfrmMain& w = *window;
    w.ButtonAlleSoll_ZeroClick();
    settle();
    EXPECT_EQ(w.EditSollwert->text(), "0");
    EXPECT_GT(writesTo(3, 25), 0);
    EXPECT_EQ(writesTo(5, 25), 0); // the meter has no set-point
    line->simulator().clearLog();
    w.ButtonTotal_ZeroClick();
    settle();
    EXPECT_GT(writesTo(3, 26), 0);
    EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
}

// The instrument refuses the write (exception answer) or does not answer it. A set-point given in
// the box shows the failure message under the set-point's caption and leaves the text given in the
// box, selected, to be corrected or given again; all set-points zero and the totaliser reset leave
// their failure to the handler of uncaught errors (the error window naming what failed) and leave
// the box as it was.
TEST_F(DeviceListTest, SetpointCommandsReportAWriteTheInstrumentDidNotTake)
{
    startTwo();
    TfrmMain& w = *window;
    clickRow(0, 3);
    ASSERT_EQ(w.EditSollwert->text(), "7");

    const struct {
        const char* name;
        sim::FaultKind fault;
    } faults[] = {{"refused", sim::FaultKind::exception}, {"unanswered", sim::FaultKind::silence}};
    const struct {
        const char* name;
        int id;
        bool inTheBox;    // given in the set-point box: its own message; else the error window
        const char* left; // the box's text after the failure
        std::function<void()> act;
    } commands[] = {
        {"typed set-point", 25, true, "42",
         [&] {
             w.EditSollwert->setText(QStringLiteral("42"));
             w.ButtonSollOkClick();
         }},
        {"spin up", 25, true, "8", [&] { w.SpinButtonSollWertTopClick(); }},
        {"enter", 25, true, "55",
         [&] {
             w.EditSollwert->setText(QStringLiteral("55"));
             w.EditSollwertKeyUp(13);
         }},
        {"all set-points zero", 25, false, "7", [&] { w.ButtonAlleSoll_ZeroClick(); }},
        {"totaliser reset", 26, false, "7", [&] { w.ButtonTotal_ZeroClick(); }},
    };
    for (const auto& f : faults) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            w.EditSollwert->setText(QStringLiteral("7"));
            ui.clear();
            line->simulator().clearLog();
            // Only the writes fail: the polling reads the set-point too, and a read that fails is
            // a failure of the instrument, not of the command.
            for (int function : {6, 16}) {
                sim::Fault fault;
                fault.kind = f.fault;
                fault.times = -1;
                fault.onlyAddress = 3;
                fault.onlyRegister = reg(3, c.id);
                fault.onlyFunction = function;
                line->simulator().injectFault(fault);
            }
            shelltest::ErrorWindowCatcher errors;
            c.act();
            settle();
            line->simulator().clearFaults();

            EXPECT_GT(writesTo(3, c.id), 0) << "the write was tried";
            if (c.inTheBox) {
                ASSERT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join('|').toStdString();
                EXPECT_EQ(ui.messageBoxes()[0].text, t(105) + "\n" + t(106));
                EXPECT_EQ(ui.messageBoxes()[0].caption, t(23));
                EXPECT_TRUE(errors.shown.isEmpty());
                EXPECT_EQ(w.EditSollwert->selectedText(), w.EditSollwert->text());
            } else {
                EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
                ASSERT_EQ(errors.shown.size(), 1);
                EXPECT_TRUE(errors.showed(t(1179).arg(c.id))) << errors.shown[0].message.toStdString();
                EXPECT_TRUE(errors.shown[0].details.contains(QStringLiteral("Line: 555")));
            }
            EXPECT_EQ(w.EditSollwert->text(), QLatin1String(c.left));
            EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
        }
    }

    // Taken writes show no message and keep what was written.
    ui.clear();
    shelltest::ErrorWindowCatcher errors;
    w.EditSollwert->setText(QStringLiteral("42"));
    w.ButtonSollOkClick();
    settle();
    EXPECT_EQ(w.EditSollwert->text(), "42");
    w.ButtonAlleSoll_ZeroClick();
    settle();
    EXPECT_EQ(w.EditSollwert->text(), "0");
    w.ButtonTotal_ZeroClick();
    settle();
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
    EXPECT_TRUE(errors.shown.isEmpty());
}

// All set-points zero with two controllers, one of which refuses: the error window names the one
// that did not take it, and the box shows 0 exactly when the active instrument took it.
TEST_F(DeviceListTest, AllSetpointsZeroShowsZeroOnlyWhenTheActiveInstrumentTookIt)
{
    startTwo(QStringLiteral("0"), QStringLiteral("1"));
    setValue(5, 45, QStringLiteral("1")); // the second instrument is a controller too
    TfrmMain& w = *window;
    clickRow(0, 3);
    ASSERT_EQ(w.EditSollwert->text(), "7");
    const struct {
        uint8_t refusing;
        const char* serial;
        const char* shown;
    } cases[] = {{5, "60000005", "0"}, {3, "40000003", "7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.refusing));
        setValue(3, 25, QStringLiteral("7"));
        setValue(5, 25, QStringLiteral("7"));
        onBus([this] { device(QStringLiteral("40000003"))->invalidateCachedValues(); });
        w.EditSollwert->setText(QStringLiteral("7"));
        ui.clear();
        sim::Fault fault;
        fault.kind = sim::FaultKind::exception;
        fault.times = -1;
        fault.onlyAddress = c.refusing;
        fault.onlyRegister = reg(c.refusing, 25);
        line->simulator().injectFault(fault);
        shelltest::ErrorWindowCatcher errors;
        w.ButtonAlleSoll_ZeroClick();
        settle();
        line->simulator().clearFaults();
        ASSERT_EQ(errors.shown.size(), 1);
        EXPECT_TRUE(errors.showed(t(1179).arg(25) + ' ' + t(35) + ": " + QLatin1String(c.serial)))
            << errors.shown[0].message.toStdString();
        EXPECT_TRUE(ui.messageBoxes().isEmpty());
        EXPECT_EQ(w.EditSollwert->text(), QString::fromLatin1(c.shown));
    }
}

// The list is filled anew after a restore, a search or a removal: the instrument the user picked
// stays the selected one, so that a set-point typed meanwhile reaches it and not the first row.
TEST_F(DeviceListTest, FillingTheListAnewKeepsTheInstrumentThePickedOne)
{
    startTwo();
    TfrmMain& w = *window;
    clickRow(1, 3);
    ASSERT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "60000005");
    w.fillDeviceGrid();
    settle();
    EXPECT_EQ(w.currentGridSerial(), "60000005");
    EXPECT_EQ(w.selectedRow(), 1);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "60000005");

    // A grid emptied meanwhile has no current row: the selected instrument is found by its serial
    // number all the same.
    clickRow(0, 3);
    w.DeviceList->clear();
    w.fillDeviceGrid();
    settle();
    EXPECT_EQ(w.selectedRow(), 0);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "40000003");
}

// Commands handed in while the controller polls on the bus: each one's exchanges stay together on
// the wire, with polling steps before and after them but never between them.
TEST_F(DeviceListTest, CommandsWhilePollingRunsNeverInterleaveWithAPollingStep)
{
    startTwo();
    setValue(5, 45, QStringLiteral("1")); // both instruments are controllers: a zeroing writes to both
    TfrmMain& w = *window;
    clickRow(0, 3);
    line->simulator().clearLog();
    // The controller's own tick polls the listed instruments on the bus; the window's own tick is
    // left out, as it would poll on the GUI thread.
    QObject::disconnect(w.TimerCommunication, nullptr, nullptr, nullptr);
    w.comm->startBus();
    auto isPolling = [this](const sim::LoggedRequest& r) {
        return r.reg == reg(r.address, 503) || r.reg == reg(r.address, 37);
    };
    auto pollingRequests = [&] {
        int n = 0;
        for (const sim::LoggedRequest& r : line->simulator().requestLog())
            n += isPolling(r);
        return n;
    };
    constexpr int kCommands = 4;
    for (int i = 0; i < kCommands; ++i) {
        // Each command is given while the polling goes on: after a step it has just seen.
        const int seen = pollingRequests();
        ASSERT_TRUE(testsupport::waitUntil([&] { return pollingRequests() > seen; })) << "the polling runs";
        w.ButtonAlleSoll_ZeroClick();
    }
    settle();
    const int afterCommands = pollingRequests();
    ASSERT_TRUE(testsupport::waitUntil([&] { return pollingRequests() > afterCommands; })) << "polling goes on";
    w.comm->stopBus();
    EXPECT_TRUE(ui.messageBoxes().isEmpty());

    // Each command's write to the first controller is followed by its write to the second with no
    // polling request between them.
    QString wire;
    for (const sim::LoggedRequest& r : line->simulator().requestLog()) {
        const bool write = (r.function == 6 || r.function == 16) && r.reg == reg(r.address, 25);
        if (write)
            wire += r.address == 3 ? QLatin1Char('a') : QLatin1Char('b');
        else if (isPolling(r))
            wire += QLatin1Char('p');
    }
    SCOPED_TRACE(wire.toStdString());
    EXPECT_EQ(wire.count(QStringLiteral("ab")), kCommands);
    EXPECT_EQ(wire.count(QLatin1Char('a')), kCommands);
    EXPECT_EQ(wire.count(QLatin1Char('b')), kCommands);
    EXPECT_TRUE(wire.startsWith(QLatin1Char('p')));
    EXPECT_TRUE(wire.endsWith(QLatin1Char('p')));
}

// Set-points given faster than the bus answers are written in the order they were given; the box
// and the instrument end with the last one.
TEST_F(DeviceListTest, SetpointsGivenInARowAreWrittenInTheirOrder)
{
    startTwo();
    TfrmMain& w = *window;
    clickRow(0, 3);
    line->simulator().clearLog();
    for (const char* text : {"11", "22", "33"}) {
        w.EditSollwert->setText(QString::fromLatin1(text));
        w.ButtonSollOkClick();
    }
    EXPECT_GT(w.commandsInFlight(), 0) << "the commands were handed to the bus, not run at once";
    EXPECT_EQ(ui.hourglassDepth(), 1) << "the hourglass shows while commands are in flight";
    settle();
    EXPECT_EQ(ui.hourglassDepth(), 0);
    EXPECT_EQ(writesTo(3, 25), 3);
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
    EXPECT_EQ(w.EditSollwert->text(), "33");
    EXPECT_EQ(busValue("40000003", OID_FlowSoll), "33");
}

// A switch on or off in flight: the pop-up menu offers neither the switch nor the removal, and a
// second switch given meanwhile does nothing, so that the instrument ends as the first one left it.
TEST_F(DeviceListTest, ASwitchInFlightIsNotGivenTwice)
{
    startTwo();
    TfrmMain& w = *window;
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(1, 0));
    w.MnuDeviceEnabledClick();
    w.pmStringGridDevicePopup();
    EXPECT_FALSE(w.MnuDeviceEnabled->isEnabled());
    EXPECT_FALSE(w.popupMnuRemoveDevice->isEnabled());
    w.MnuDeviceEnabledClick();
    w.popupMnuRemoveDeviceClick();
    settle();
    ASSERT_NE(device(QStringLiteral("60000005")), nullptr) << "the removal was not given";
    EXPECT_FALSE(device(QStringLiteral("60000005"))->getDeviceIsOn());
    EXPECT_EQ(cell(1, 0), "off");
    w.pmStringGridDevicePopup();
    EXPECT_TRUE(w.MnuDeviceEnabled->isEnabled());
    EXPECT_TRUE(w.popupMnuRemoveDevice->isEnabled());
}

// The line is gone when a command runs: the failure is shown (never a success), and the set-point
// box keeps the text given.
TEST_F(DeviceListTest, CommandsOnALostLineShowTheFailure)
{
    startTwo();
    TfrmMain& w = *window;
    clickRow(0, 3);
    ASSERT_EQ(w.EditSollwert->text(), "7");
    // The polling would meet the gone line too and ask about removing the instruments: it rests
    // while the commands are tried.
    QSignalSpy paused(w.comm, &CCommController::pollingPaused);
    w.comm->pausePolling();
    ASSERT_TRUE(paused.wait(20000));
    line->simulator().vanish();
    // The set-point's own message, the typed text staying in the box.
    ui.clear();
    w.EditSollwert->setText(QStringLiteral("42"));
    w.ButtonSollOkClick();
    settle();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(105) + "\n" + t(106));
    EXPECT_EQ(w.EditSollwert->text(), "42");
    // The totaliser reset's failure in the error window.
    ui.clear();
    shelltest::ErrorWindowCatcher errors;
    w.ButtonTotal_ZeroClick();
    settle();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(errors.shown.size(), 1);
    EXPECT_EQ(w.EditSollwert->text(), "42");
}

// An instrument that was silent at start is listed off; switching it on works only once it
// answers, and then it is polled like the others.
TEST_F(DeviceListTest, AnInstrumentSilentAtStartIsNotListedAndIsAtTheNextStartOnceItAnswers)
{
    addMovingInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000009"), 4, QStringLiteral("9"), QStringLiteral("1"));
    TfrmMain& w = startWindow();
    ASSERT_EQ(w.DeviceList->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), "40000003");
    EXPECT_EQ(device(QStringLiteral("40000009")), nullptr);
    // Unplugged for a while is not forgotten: the next start asks it again.
    CDeviceContainer::getInstance()->saveAllDevices();
    EXPECT_EQ(staticIniFile().readString(QStringLiteral("Device40000009"), QStringLiteral("DeviceIsOn"), QString()),
              "1");

    addMovingInstrument(QStringLiteral("4.4.12"), 9, QStringLiteral("40000009"));
    TfrmMain& again = startWindow();
    ASSERT_EQ(again.DeviceList->rowCount(), 2);
    EXPECT_EQ(cell(1, 2), "40000009");
    EXPECT_TRUE(cell(1, 0).startsWith("on")) << cell(1, 0).toStdString();
}

TEST_F(DeviceListTest, BusAddressChangeReachesTheInstrumentBeforeTheGridShowsIt)
{
    startTwo();
    TInputValidatorBox dialog(window.get());
    dialog.show();
    settle();
    EXPECT_EQ(dialog.Label1->text(), "SN:40000003");
    EXPECT_EQ(dialog.LabeledEdit1->text(), "3");
    EXPECT_EQ(dialog.windowTitle(), t(80));

    const struct {
        const char* text;
        int title, number;
        const char* suffix;
    } refused[] = {
        {"", 23, 728, ""},
        {"248", 23, 1161, ""},
        // The broadcast address: written, it would take the instrument off the polling and the search.
        {"0", 23, 1161, ""},
        {"3", 518, 729, " SN: 40000003"},  // its own address
        {"03", 518, 729, " SN: 40000003"}, // the same address written otherwise
        {"5", 518, 729, " SN: 60000005"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        ui.clear();
        dialog.LabeledEdit1->setText(QString::fromLatin1(r.text));
        dialog.ButtonApplyClick();
        settle();
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isFieldMarked());
        ASSERT_EQ(balloons().size(), 1);
        EXPECT_EQ(balloons()[0].caption, t(r.title));
        EXPECT_EQ(balloons()[0].text, t(r.number) + QString::fromLatin1(r.suffix));
        dialog.BalloonHintErrorClose();
        EXPECT_FALSE(dialog.isFieldMarked());
    }
    EXPECT_EQ(writesTo(3, 16), 0);

    // The instrument refuses the write: the failure goes to the error window, the dialog stays
    // open and the grid keeps the old address.
    ui.clear();
    const uint16_t addressRegister = reg(3, 16);
    reshapeSlave(3, [&](sim::SlaveImage& image) { image.readOnly.insert(addressRegister); });
    {
        shelltest::ErrorWindowCatcher errors;
        dialog.LabeledEdit1->setText(QStringLiteral("9"));
        dialog.ButtonApplyClick();
        settle();
        ASSERT_EQ(errors.shown.size(), 1);
        EXPECT_TRUE(errors.showed(t(107))) << errors.shown[0].message.toStdString();
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(cell(0, 1), "3");
    EXPECT_FALSE(line->simulator().hasSlave(9));
    EXPECT_TRUE(balloons().isEmpty());
    EXPECT_TRUE(ui.messageBoxes().isEmpty());

    // Confirmed: the instrument answers at 9 and the grid shows it.
    reshapeSlave(3, [&](sim::SlaveImage& image) { image.readOnly.erase(addressRegister); });
    dialog.ButtonApplyClick();
    settle();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_GT(writesTo(3, 16), 0);
    EXPECT_TRUE(line->simulator().hasSlave(9));
    EXPECT_EQ(cell(0, 1), "9");
    EXPECT_EQ(device(QStringLiteral("40000003"))->getModbusAddress(), 9);
}

TEST_F(DeviceListTest, BusAddressBalloonReadsTheSameByMouseAndByEnter)
{
    startTwo();
    platform::ScopedUiService widgets(nullptr);
    window->show();
    settle();
    window->TimerCommunication->stop();
    window->StringGridDeviceConnections->setCurrentIndex(window->DeviceList->index(0, 3));
    // The dialog as the pop-up menu opens it: modal, over the main window.
    QStringList shownByMouse, shownByEnter;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TInputValidatorBox*>(QApplication::activeModalWidget());
        opened = dialog != nullptr;
        if (!dialog)
            return;
        // Apply waits for the dialog's read of the instrument.
        settle();
        dialog->activateWindow();
        // an offscreen window may never be reported active; the clicks below do not depend on it
        (void)QTest::qWaitForWindowActive(dialog);
        for (QStringList* shown : {&shownByMouse, &shownByEnter}) {
            dialog->LabeledEdit1->setText(QStringLiteral("0"));
            dialog->LabeledEdit1->setFocus();
            if (shown == &shownByMouse) {
                // The hand moves on after the click: the pointer leaves the button.
                QTest::mouseClick(dialog->ButtonApply, Qt::LeftButton);
                settle();
                QTest::mouseMove(dialog->LabeledEdit1);
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(dialog->ButtonApply, &leave);
            } else {
                QTest::keyClick(dialog->LabeledEdit1, Qt::Key_Return);
                settle();
            }
            QTest::qWait(500);
            *shown = visibleBalloonTexts();
            closeBalloons();
        }
        dialog->ButtonCancelClick();
        settle();
    });
    window->popupMnuChangeModbusAddressClick();
    settle();
    ASSERT_TRUE(opened);
    for (const QStringList* shown : {&shownByMouse, &shownByEnter}) {
        SCOPED_TRACE(shown == &shownByMouse ? "mouse" : "enter");
        ASSERT_EQ(shown->size(), 1) << shown->join('|').toStdString();
        EXPECT_TRUE(shown->first().contains(t(23).toHtmlEscaped()));
        EXPECT_TRUE(shown->first().contains(t(1161).toHtmlEscaped()));
    }
    EXPECT_EQ(writesTo(3, 16), 0);
}

// A second refusal within the first one's five seconds: its balloon replaces the first and lasts
// its own five seconds, and the field stays red until then, not only until the first one's time.
TEST_F(DeviceListTest, AFieldRefusedAgainStaysRedUntilTheLastBalloonEnds)
{
    startTwo();
    TInputValidatorBox dialog(window.get());
    dialog.show();
    settle();
    dialog.LabeledEdit1->setText(QString());
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    dialog.ButtonApplyClick();
    ASSERT_TRUE(dialog.isFieldMarked());
    // The second refusal comes while the first balloon still shows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sinceFirst.elapsed() >= 2000; }));
    ASSERT_TRUE(dialog.isFieldMarked());
    dialog.LabeledEdit1->setText(QStringLiteral("248"));
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    dialog.ButtonApplyClick();
    ASSERT_EQ(balloons().size(), 2);
    EXPECT_EQ(balloons()[1].ms, 5000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog.isFieldMarked(); }, 20000)) << "the mark never went";
    EXPECT_GE(sinceSecond.elapsed(), 5000) << "the mark went with the first balloon's time";
    EXPECT_EQ(dialog.LabeledEdit1->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
}

TEST_F(DeviceListTest, SetpointCorrectionStaysShownWhicheverWayItIsApplied)
{
    startTwo();
    TfrmMain& w = *window;
    platform::ScopedUiService widgets(nullptr);
    w.show();
    settle();
    w.TimerCommunication->stop();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.pcCtrl->setCurrentWidget(w.tsDevice);
    ASSERT_TRUE(w.ButtonSollOk->isVisible() && w.ButtonSollOk->isEnabled());
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "mouse" : "enter");
        line->simulator().clearLog();
        w.EditSollwert->setText(QStringLiteral("500"));
        if (mouse) {
            QTest::mouseClick(w.ButtonSollOk, Qt::LeftButton);
            settle();
        } else {
            w.EditSollwert->setFocus();
            QTest::keyClick(w.EditSollwert, Qt::Key_Return);
            settle();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(w.EditSollwert->text(), "100");
        EXPECT_EQ(writesTo(3, 25), 0);
        EXPECT_TRUE(balloonShows(t(23) + QStringLiteral("500"), t(616) + QStringLiteral("100")))
            << visibleBalloonTexts().join('|').toStdString();
        closeBalloons();
    }
}

TEST_F(DeviceListTest, BusAddressDialogFromThePopupResumesPolling)
{
    startTwo();
    window->StringGridDeviceConnections->setCurrentIndex(window->DeviceList->index(0, 3));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TInputValidatorBox*>(QApplication::activeModalWidget());
        seen = dialog != nullptr;
        if (dialog) {
            window->setCommunicationState(COMM_STATE_PAUSED);
            dialog->ButtonCancelClick();
            settle();
        }
    });
    window->popupMnuChangeModbusAddressClick();
    settle();
    EXPECT_TRUE(seen);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_EQ(cell(0, 1), "3");
}

// The pop-up acts on the row it was opened on, not on the selected instrument: with the first
// instrument selected, the menu opened on the second row opens each dialog for the second one.
TEST_F(DeviceListTest, ThePopupActsOnTheRowItWasOpenedOn)
{
    startTwo();
    const QString secondTagName = cell(1, TDeviceListModel::TagName);
    ASSERT_NE(secondTagName, cell(0, TDeviceListModel::TagName));
    clickRow(0, 3);
    ASSERT_EQ(window->selectedSerial, "40000003");
    QTableView* grid = window->StringGridDeviceConnections;
    grid->resize(900, 200);
    const struct {
        const char* name;
        QAction* item;
        std::function<QString(QDialog*)> shown; // what the dialog shows of its instrument
        QString expected;
    } cases[] = {
        {"tag name", window->mnuTagNameChange,
         [](QDialog* d) { return static_cast<TFormChangeTagName*>(d)->txtMessstellenbezeichnung->text(); },
         secondTagName},
        {"bus address", window->popupMnuChangeModbusAddress,
         [](QDialog* d) { return static_cast<TInputValidatorBox*>(d)->Label1->text(); }, QStringLiteral("SN:60000005")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emit grid->customContextMenuRequested(grid->visualRect(window->DeviceList->index(1, 3)).center());
        window->pmStringGridDevice->hide();
        ASSERT_TRUE(c.item->isEnabled() && c.item->isVisible());
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            settle();
            shown = c.shown(dialog);
            dialog->reject();
        });
        c.item->trigger();
        settle();
        EXPECT_EQ(shown, c.expected);
        // the selected instrument stays what it was
        EXPECT_EQ(window->selectedSerial, "40000003");
        EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "40000003");
    }
}

// A right click on a row, pressed and released where the pop-up's first item then lies, only opens
// the pop-up: the instrument stays on until the user chooses the item with a click of its own.
TEST_F(DeviceListTest, ARightClickOpensThePopupAndOnlyAChosenItemActs)
{
    startTwo();
    window->show();
    settle();
    QTableView* grid = window->StringGridDeviceConnections;
    QMenu* menu = window->pmStringGridDevice;
    // The mouse goes to the window as the platform delivers it, so that the press makes its pop-up.
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint at = grid->viewport()->mapTo(window.get(), grid->visualRect(window->DeviceList->index(1, 3)).center());
    QTest::mousePress(handle, Qt::RightButton, {}, at);
    settle();
    ASSERT_TRUE(menu->isVisible()) << "the pop-up opens on the press";
    // the release comes where the first item lies now, as the hand lets go
    const QPoint firstItem = menu->actionGeometry(window->MnuDeviceEnabled).center();
    QTest::mouseRelease(handle, Qt::RightButton, {}, window->mapFromGlobal(menu->mapToGlobal(firstItem)));
    settle();
    EXPECT_TRUE(menu->isVisible()) << "the release leaves the pop-up open";
    EXPECT_EQ(cell(1, 0).left(2), QStringLiteral("on"));
    ASSERT_NE(device(QStringLiteral("60000005")), nullptr);
    EXPECT_TRUE(device(QStringLiteral("60000005"))->getDeviceIsOn());

    // Chosen with a click, the item switches the instrument of the row off.
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, firstItem);
    EXPECT_TRUE(testsupport::waitUntil([this] { return cell(1, 0) == QStringLiteral("off"); }));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(device(QStringLiteral("60000005"))->getDeviceIsOn());
    EXPECT_EQ(cell(0, 0).left(2), QStringLiteral("on")) << "the other row stays on";
}

TEST_F(DeviceListTest, TagNameIsWrittenAndReadBack)
{
    startTwo();
    // The captions are the language's; the close button keeps the caption it was made with.
    for (const char* language : {"EN", "DE"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        TFormChangeTagName shown(window.get());
        shown.show();
        settle();
        EXPECT_EQ(shown.windowTitle(), t(920));
        EXPECT_EQ(shown.lblMessstellenbezeichnung->text(), t(737));
        EXPECT_EQ(shown.BtnApply->text(), t(29));
        EXPECT_EQ(shown.ButtonClose->text(), QStringLiteral("Close"));
        shown.close();
    }
    TFormChangeTagName dialog(window.get());
    dialog.show();
    settle();
    EXPECT_EQ(dialog.txtMessstellenbezeichnung->text(), "FIC-101");
    EXPECT_TRUE(dialog.txtMessstellenbezeichnung->isEnabled());
    EXPECT_EQ(dialog.txtMessstellenbezeichnung->maxLength(), 51);
    const QString name(51, QLatin1Char('T'));
    dialog.txtMessstellenbezeichnung->setText(name + QStringLiteral("XYZ"));
    EXPECT_EQ(dialog.txtMessstellenbezeichnung->text(), name);
    dialog.BtnApplyClick();
    settle();
    EXPECT_GT(writesTo(3, 41), 0);
    EXPECT_EQ(window->txtTagName->text(), name);
    // the grid's cell comes with the refresh of the rows, a bus job
    EXPECT_TRUE(testsupport::waitUntil([&] { return cell(0, 12) == name; })) << cell(0, 12).toStdString();
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_FALSE(dialog.isVisible());
}

// The dialog compares the firmware part by part as numbers: 4.10.00 lets the tag name be changed,
// 4.3.06 does not.
TEST_F(DeviceListTest, TheTagNameDialogComparesFirmwareAsNumbers)
{
    startTwo();
    for (const auto& [word, editable] : {std::pair<int, bool>{0x04A0, true}, std::pair<int, bool>{0x0436, false}}) {
        SCOPED_TRACE(word);
        setValue(3, 18, QString::number(word));
        onBus([this] { device(QStringLiteral("40000003"))->getParamStore()->SetValue(QString(), 18); });
        TFormChangeTagName dialog(window.get());
        dialog.show();
        settle();
        EXPECT_EQ(dialog.txtMessstellenbezeichnung->text(), "FIC-101");
        EXPECT_EQ(dialog.txtMessstellenbezeichnung->isEnabled(), editable);
    }
}

// The instrument refuses the new tag name: the dialog closes, the failure goes to the error window
// naming the parameter, and the overview keeps the name the instrument holds.
TEST_F(DeviceListTest, ARefusedTagNameIsReportedAndTheOldNameStays)
{
    startTwo();
    TFormChangeTagName dialog(window.get());
    dialog.show();
    settle();
    sim::Fault fault;
    fault.kind = sim::FaultKind::exception;
    fault.times = -1;
    fault.onlyAddress = 3;
    fault.onlyRegister = reg(3, 41);
    fault.onlyFunction = 16;
    line->simulator().injectFault(fault);
    ui.clear();
    const QString shown = window->txtTagName->text();
    ASSERT_TRUE(shown.contains(QStringLiteral("FIC-101"))) << shown.toStdString();
    shelltest::ErrorWindowCatcher errors;
    dialog.txtMessstellenbezeichnung->setText(QStringLiteral("NEW-NAME"));
    dialog.BtnApplyClick();
    settle();
    line->simulator().clearFaults();
    EXPECT_GT(writesTo(3, 41), 0) << "the write was tried";
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(errors.shown.size(), 1);
    EXPECT_TRUE(errors.showed(t(1179).arg(41))) << errors.shown[0].message.toStdString();
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(window->txtTagName->text(), shown) << "the field shows the name the instrument holds";
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
}

// The reads of the bus address and tag name dialogs: one the instrument refuses goes to the error
// window, the dialog stays open and shows nothing read (the tag name dialog offers no write over a
// name it never showed).
TEST_F(DeviceListTest, ARefusedReadOfTheSmallDialogsGoesToTheErrorWindow)
{
    startTwo();
    onBus([this] {
        for (enumOrderID id : {OID_SerialNumber, OID_ModbusAddress, OID_TagName, OID_SoftwareVersion})
            device(QStringLiteral("40000003"))->forgetStoredValue(id);
    });
    sim::Fault refusal;
    refusal.kind = sim::FaultKind::exception;
    refusal.times = -1;
    refusal.onlyAddress = 3;
    refusal.onlyFunction = 3;
    const struct {
        const char* name;
        std::function<QDialog*()> make;
    } dialogs[] = {{"bus address", [this] { return new TInputValidatorBox(window.get()); }},
                   {"tag name", [this] { return new TFormChangeTagName(window.get()); }}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        ui.clear();
        line->simulator().injectFault(refusal);
        shelltest::ErrorWindowCatcher errors;
        std::unique_ptr<QDialog> dialog(d.make());
        dialog->show();
        settle();
        line->simulator().clearFaults();
        EXPECT_EQ(errors.shown.size(), 1);
        EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
        EXPECT_TRUE(dialog->isVisible());
        if (auto* address = qobject_cast<TInputValidatorBox*>(dialog.get())) {
            EXPECT_EQ(address->LabeledEdit1->text(), QString());
        } else if (auto* tag = qobject_cast<TFormChangeTagName*>(dialog.get())) {
            EXPECT_EQ(tag->txtMessstellenbezeichnung->text(), QString());
            EXPECT_FALSE(tag->BtnApply->isEnabled());
        }
    }
}

// The bus address and tag name dialogs stay open while the message loop runs: the instrument they
// were shown for may be removed meanwhile (its object deleted). Applying then touches no instrument
// and no freed object.
TEST_F(DeviceListTest, DialogsOfAnInstrumentRemovedMeanwhileWriteNothing)
{
    startTwo();
    TInputValidatorBox address(window.get());
    address.show();
    settle();
    TFormChangeTagName tag(window.get());
    tag.show();
    settle();
    ASSERT_EQ(address.device(), device(QStringLiteral("40000003")));
    ASSERT_EQ(tag.device(), device(QStringLiteral("40000003")));

    // removed on the bus, which polls it meanwhile
    bool removed = false;
    onBus([&] { removed = CDeviceContainer::getInstance()->removeDevice(QStringLiteral("40000003"), false); });
    ASSERT_TRUE(removed);
    EXPECT_EQ(address.device(), nullptr);
    EXPECT_EQ(tag.device(), nullptr);

    line->simulator().clearLog();
    address.LabeledEdit1->setText(QStringLiteral("9"));
    address.ButtonApplyClick();
    settle();
    tag.txtMessstellenbezeichnung->setText(QStringLiteral("NEW-NAME"));
    tag.BtnApplyClick();
    settle();
    EXPECT_EQ(writesTo(3, 16), 0);
    EXPECT_EQ(writesTo(3, 41), 0);
    EXPECT_FALSE(line->simulator().hasSlave(9));
}

TEST_F(DeviceListTest, RemovalQuestionCancelKeepsTheInstrumentAndItsSection)
{
    startTwo();
    ui.queueAnswer(platform::MsgAnswer::Cancel);
    window->offerRemoval(QStringLiteral("60000005"));
    ASSERT_NE(device(QStringLiteral("60000005")), nullptr);
    // switched off on the bus, where the instrument is polled; the grid shows it once the bus has
    // reported it
    EXPECT_TRUE(testsupport::waitUntil([&] { return !device(QStringLiteral("60000005"))->getDeviceIsOn(); }));
    EXPECT_NE(device(QStringLiteral("60000005")), nullptr);
    EXPECT_TRUE(hasSection(QStringLiteral("60000005")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return cell(1, 0) == "off"; })) << cell(1, 0).toStdString();
    ASSERT_EQ(ui.messageBoxes().size(), 2);
    EXPECT_EQ(ui.messageBoxes()[1].text, t(118));

    ui.clear();
    ui.queueAnswer(platform::MsgAnswer::Ok);
    window->offerRemoval(QStringLiteral("60000005"));
    // removed on the bus; the grid follows the list the controller reports
    EXPECT_TRUE(testsupport::waitUntil([&] { return device(QStringLiteral("60000005")) == nullptr; }));
    EXPECT_FALSE(hasSection(QStringLiteral("60000005")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return window->DeviceList->rowCount() == 1; }));
    EXPECT_EQ(cell(0, 2), "40000003");
}

// A read of the rows that the bus began before the user cancelled the removal reports the instrument
// as it was then, on; the row still ends off, as the instrument is, and is not left showing on for
// an instrument that is no longer polled.
TEST_F(DeviceListTest, ARowReadBeforeTheRemovalWasCancelledDoesNotShowTheInstrumentOnAgain)
{
    startTwo();
    QSignalSpy refreshed(window.get(), &TfrmMain::deviceGridRefreshed);
    window->refreshDeviceGrid();
    ui.queueAnswer(platform::MsgAnswer::Cancel);
    window->offerRemoval(QStringLiteral("60000005"));
    // both the read and the switching off have reported once a later job has
    onBus([] {});
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_FALSE(device(QStringLiteral("60000005"))->getDeviceIsOn());
    EXPECT_EQ(cell(1, 0), "off");
}

TEST_F(DeviceListTest, RemovingFromThePopupRebuildsTheGrid)
{
    startTwo();
    window->StringGridDeviceConnections->setCurrentIndex(window->DeviceList->index(1, 3));
    window->popupMnuRemoveDeviceClick();
    settle();
    EXPECT_EQ(device(QStringLiteral("60000005")), nullptr);
    EXPECT_FALSE(hasSection(QStringLiteral("60000005")));
    EXPECT_EQ(window->DeviceList->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), "40000003");
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
}

TEST_F(DeviceListTest, SearchWithoutAPortOnlyShowsTheBalloon)
{
    startTwo();
    window->cboComPort->setCurrentIndex(-1);
    window->btnSearchStartClick();
    settle();
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown()[0].caption, t(91));
    EXPECT_EQ(ui.shown()[0].text, t(757));
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    EXPECT_EQ(cell(0, 2), "40000003");
}

TEST_F(DeviceListTest, CaptionsFollowTheLanguage)
{
    startTwo();
    TfrmMain& w = *window;
    w.setLanguageTexts();
    EXPECT_EQ(w.GroupBoxRegler->title(), t(19));
    EXPECT_EQ(w.ButtonSollOk->text(), t(29));
    EXPECT_EQ(w.ButtonAlleSoll_Zero->text(), t(30));
    EXPECT_EQ(w.ButtonTotal_Zero->text(), t(31));
    EXPECT_EQ(w.LabelSollwert->text(), t(672));
    EXPECT_EQ(w.btnConfigCom->text(), t(17));
    EXPECT_EQ(w.popupMnuRemoveDevice->text(), t(79));
    EXPECT_EQ(w.popupMnuChangeModbusAddress->text(), t(80));
    EXPECT_EQ(w.mnuTagNameChange->text(), t(920));
    EXPECT_EQ(w.tsConnection->findChild<QLabel*>("Label2")->text(), t(13));
    // The value and version rows of both overview pages.
    const struct {
        QWidget* page;
        const char* label;
        int text;
    } rows[] = {
        {w.tsDevice, "LabelIstWert", 22},
        {w.tsDevice, "LabelSoftwareVersion", 26},
        {w.tsDevice, "LabelHardwareVersion", 27},
        {w.tsDeviceOstra, "LabelTotalisatorOstra", 24},
        {w.tsDeviceOstra, "LabelSoftwareVersionOstra", 26},
        {w.tsDeviceOstra, "LabelHardwareVersionOstra", 27},
    };
    for (const auto& row : rows) {
        const QLabel* label = row.page->findChild<QLabel*>(QLatin1String(row.label));
        ASSERT_NE(label, nullptr) << row.label;
        EXPECT_EQ(label->text(), t(row.text)) << row.label;
    }
    for (QLineEdit* field : {w.EditSoftwareVersionOstra, w.EditHardwareVersionOstra}) {
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->parentWidget(), w.tsDeviceOstra);
        EXPECT_TRUE(field->isReadOnly());
    }
    EXPECT_EQ(w.MenuItemFilterSlow->text(), t(88));
    EXPECT_EQ(w.StringGridDeviceConnections->model()->headerData(12, Qt::Horizontal).toString(), t(43));
    EXPECT_EQ(w.ButtonGraphModus->text(), t(851));
    EXPECT_EQ(w.popupMnuRegisterTool->text(), t(77));
    EXPECT_EQ(w.pmStringGridConnection->actions().value(4)->text(), t(86));

    // The captions that have language texts read German in the German interface.
    ASSERT_EQ(SLanguageManager::getLanguage(), "DE");
    const QStringList german{w.ButtonGraphModus->text(), w.popupMnuRegisterTool->text(),
                             w.pmStringGridConnection->actions().value(4)->text()};
    SLanguageManager::setLanguage(QStringLiteral("EN"));
    w.setLanguageTexts();
    const QStringList english{w.ButtonGraphModus->text(), w.popupMnuRegisterTool->text(),
                              w.pmStringGridConnection->actions().value(4)->text()};
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    w.setLanguageTexts();
    for (int i = 0; i < german.size(); ++i)
        EXPECT_NE(german[i].toLower(), english[i].toLower()) << german[i].toStdString();
}

// The user's mouse and keys on the grid itself, through the grid's own events.
TEST_F(DeviceListTest, MouseAndEnterOnTheGridSelectTheInstrumentOfTheRow)
{
    startTwo();
    QTableView* grid = window->StringGridDeviceConnections;
    grid->resize(900, 200);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 3)).center());
    settle();
    EXPECT_EQ(window->currentGridRow(), 1);
    EXPECT_EQ(window->selectedRow(), 1);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "60000005");

    // A right click only opens the menu: the selected instrument stays.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->visualRect(grid->model()->index(0, 3)).center());
    settle();
    EXPECT_EQ(window->selectedRow(), 1);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "60000005");

    grid->setCurrentIndex(grid->model()->index(0, 3));
    QTest::keyClick(grid, Qt::Key_Return);
    settle();
    EXPECT_EQ(window->selectedRow(), 0);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "40000003");
}

TEST_F(DeviceListTest, EnterInTheGridSelectsTheCurrentRow)
{
    startTwo();
    window->StringGridDeviceConnections->setCurrentIndex(window->DeviceList->index(1, 0));
    window->StringGridDeviceConnectionsKeyUp(13);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "60000005");
    EXPECT_EQ(window->selectedRow(), 1);
    window->StringGridDeviceConnectionsKeyUp(65); // any other key does nothing
    EXPECT_EQ(window->selectedRow(), 1);
}

TEST_F(DeviceListTest, ParameterPageOfASwitchedOffInstrumentWarns)
{
    startTwo();
    TfrmMain& w = *window;
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 0));
    w.MnuDeviceEnabledClick();
    settle();
    ui.clear();
    w.pcCtrl->setCurrentWidget(w.tsParameter);
    ASSERT_EQ(balloons().size(), 1);
    EXPECT_EQ(balloons()[0].text, t(647));
    ui.clear();
    w.pcCtrl->setCurrentWidget(w.tsConnection);
    EXPECT_TRUE(balloons().isEmpty());
}

TEST_F(DeviceListTest, ClickDuringALoggingRunKeepsThePageSet)
{
    mainWindowServices().createDataloggerFrame = [](QWidget* page, IBus&) -> TBaseFrame* {
        auto* recorder = new testsupport::TestRecorderFrame(page);
        recorder->holds = [] { return true; };
        return recorder;
    };
    startTwo();
    TfrmMain& w = *window;
    w.currentPageSet = &w.pageSetConnection;
    w.currentPageNumber = 1;
    w.applyPageSet();
    clickRow(1, 3);
    EXPECT_EQ(CDeviceContainer::getInstance()->getActiveDeviceName(), "60000005");
    EXPECT_EQ(w.currentPageSet, &w.pageSetConnection);
    EXPECT_EQ(w.currentPageNumber, 2);
    EXPECT_EQ(w.visiblePages(), QList<QWidget*>{w.tsConnection});
}

// In a window made without the parts above the shell (no frames, no tools), their controls are
// disabled, never silently inert.
TEST_F(DeviceListTest, ControlsWithoutTheirFunctionAreDisabled)
{
    startTwo();
    TfrmMain& w = *window;
    // No connection settings form, no graph window, no register tool, no reference list, no frames.
    EXPECT_FALSE(w.btnConfigCom->isEnabled());
    for (QWidget* page : {w.tsJustieren, w.tsDataLogger, w.tsParameter, w.tsMixer})
        EXPECT_FALSE(w.pcCtrl->isTabEnabled(w.pcCtrl->indexOf(page))) << page->objectName().toStdString();
    EXPECT_TRUE(w.pcCtrl->isTabEnabled(w.pcCtrl->indexOf(w.tsConnection)));
    for (QAction* item : w.pmStringGridConnection->actions())
        EXPECT_FALSE(item->isEnabled()) << "before any pop-up: " << item->objectName().toStdString();
    clickRow(0, 3);
    ASSERT_EQ(w.pcCtrl->currentWidget(), w.tsDevice);
    EXPECT_FALSE(w.ButtonGraphModus->isEnabled());

    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 3));
    w.pmStringGridDevicePopup();
    EXPECT_TRUE(w.MnuDeviceEnabled->isEnabled());
    EXPECT_TRUE(w.popupMnuChangeModbusAddress->isEnabled());
    EXPECT_FALSE(w.popupMnuAddToReferenceList->isEnabled());
    EXPECT_FALSE(w.popupMnuRegisterTool->isEnabled());
    const QList<QAction*> dropDown = w.pmStringGridConnection->actions();
    ASSERT_EQ(dropDown.size(), 5);
    for (QAction* item : dropDown)
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
}

TEST_F(DeviceListTest, ControlsComeAliveWithTheirFunction)
{
    mainWindowServices().showConnectionForm = [] { return std::shared_ptr<CInterfaceSettings>(); };
    mainWindowServices().createParameterFrame = plainParameterFrame;
    mainWindowServices().openRegisterTool = [](const QString&) {};
    startTwo();
    TfrmMain& w = *window;
    EXPECT_TRUE(w.btnConfigCom->isEnabled());
    EXPECT_TRUE(w.pcCtrl->isTabEnabled(w.pcCtrl->indexOf(w.tsParameter)));
    EXPECT_FALSE(w.pcCtrl->isTabEnabled(w.pcCtrl->indexOf(w.tsMixer)));
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 3));
    w.pmStringGridDevicePopup();
    EXPECT_TRUE(w.popupMnuRegisterTool->isEnabled());
    EXPECT_TRUE(w.pmStringGridConnection->actions().last()->isEnabled());
}

TEST_F(DeviceListTest, PopupOnARowWithoutAnInstrumentOffersNothing)
{
    window = std::make_unique<TfrmMain>();
    window->startCommunication();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->getCommunicationState() != COMM_STATE_INIT; }));
    TfrmMain& w = *window;
    ASSERT_TRUE(cell(0, 2).isEmpty());
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 0));
    w.pmStringGridDevicePopup();
    for (QAction* item : {w.MnuDeviceEnabled, w.popupMnuRemoveDevice, w.popupMnuChangeModbusAddress, w.mnuTagNameChange,
                          w.popupMnuAddToReferenceList, w.popupMnuRegisterTool})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
}

TEST_F(DeviceListTest, DeviceManagerLinkNamesTheFolderOfTheSerialAdapters)
{
    startTwo();
    window->ImgHintClick();
    settle();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_TRUE(ui.messageBoxes()[0].text.startsWith(t(1164) + TfrmMain::serialAdapterFolder()));
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(14));
}

TEST_F(DeviceListTest, PortSettingsPauseThePollingAroundTheForm)
{
    int shownInState = -1;
    mainWindowServices().showConnectionForm = [&]() -> std::shared_ptr<CInterfaceSettings> {
        shownInState = window->getCommunicationState();
        return nullptr;
    };
    startTwo();
    window->btnConfigComClick();
    settle();
    EXPECT_EQ(shownInState, COMM_STATE_PAUSED);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
}

// ---- an Ostra instrument ----

#include "CDeviceOstra2.h"
#include "CInterfaceSettings.h"
#include "OstraLine.h"
#include "ProgramWiring.h"

namespace {

class OstraListTest : public DeviceListTest
{
protected:
    // The main window switches the Ostra mode through the program's wiring.
    OstraListTest() { wireProgram(); }

    // An Ostra instrument on COM2, listed from its port settings (as "AP") and shown in the grid.
    void startOstra()
    {
        ostra = std::make_unique<testsupport::OstraLine>(staticIniFile(), QStringLiteral("COM2"));
        window = std::make_unique<TfrmMain>();
        window->startCommunication();
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->getCommunicationState() != COMM_STATE_INIT; }));
        // On the bus, as the program lists an instrument: the machine there closes the ports no listed
        // instrument holds, and would close this one's under an object made on another thread.
        bool listed = false;
        onBus([&] {
            CInterfaceSettings settings(QStringLiteral("COM2"));
            settings.protocol = 0;
            listed = CDeviceContainer::getInstance()->addOstraDeviceFromSettings(true, &settings,
                                                                                 QStringLiteral("20012345"));
        });
        ASSERT_TRUE(listed);
        window->StringGridDeviceConnections->setCurrentIndex(window->DeviceList->index(0, 0));
        QSignalSpy refreshed(window.get(), &TfrmMain::deviceGridRefreshed);
        window->fillDeviceGrid();
        ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.count() >= 1; }));
        window->setCommunicationState(COMM_STATE_POLLING);
        ostra->simulator().clearLog();
        ui.clear();
    }
    size_t countOf(const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& c : ostra->simulator().commands())
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    std::unique_ptr<testsupport::OstraLine> ostra;
};

} // namespace

TEST_F(OstraListTest, RowPagesAndModeCommands)
{
    startOstra();
    TfrmMain& w = *window;
    ASSERT_FALSE(cell(0, 2).isEmpty());
    CDeviceNew* instrument = device(cell(0, 2));
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(cell(0, 1), "AP");
    for (int column : {6, 8, 9, 10, 11})
        EXPECT_EQ(cell(0, column), "----") << column;
    EXPECT_EQ(cell(0, 4),
              busValue(cell(0, 2), OID_Gas_Medium_Short) + QLatin1Char(' ') + busValue(cell(0, 2), OID_FlowRange));
    EXPECT_EQ(w.visiblePages(), (QList<QWidget*>{w.tsConnection, w.tsDeviceOstra, w.tsJustieren, w.tsDataLogger}));
    EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsDeviceOstra);

    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 3));
    w.pmStringGridDevicePopup();
    EXPECT_FALSE(w.popupMnuChangeModbusAddress->isVisible());
    EXPECT_FALSE(w.mnuTagNameChange->isVisible());
    EXPECT_TRUE(w.popupMnuAddToReferenceList->isVisible());

    // Switching off ends the instrument's mode first; switching on starts it and shows the connection page.
    w.MnuDeviceEnabledClick();
    settle();
    EXPECT_EQ(countOf("SETMODE=2"), 1u);
    EXPECT_FALSE(instrument->getDeviceIsOn());
    w.pcCtrl->setCurrentWidget(w.tsDeviceOstra);
    w.MnuDeviceEnabledClick();
    settle();
    EXPECT_EQ(countOf("SETMODE=1"), 1u);
    EXPECT_TRUE(instrument->getDeviceIsOn());
    EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsConnection);
}

// The instrument refuses its mode command ("Error 7"): the switch is not made, the list shows the
// state the instrument is in, and the failure goes to the error window.
TEST_F(OstraListTest, ARefusedModeCommandLeavesTheInstrumentAsItWas)
{
    startOstra();
    TfrmMain& w = *window;
    CDeviceNew* instrument = device(cell(0, 2));
    ASSERT_NE(instrument, nullptr);
    w.StringGridDeviceConnections->setCurrentIndex(w.DeviceList->index(0, 3));
    const struct {
        const char* what;
        bool onBefore;
    } cases[] = {{"switching off", true}, {"switching on", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(instrument->getDeviceIsOn(), c.onBefore);
        ostra->inject(sim::OstraFaultKind::errorReply, 1, "SETMODE");
        ui.clear();
        w.pcCtrl->setCurrentWidget(w.tsDeviceOstra);
        {
            shelltest::ErrorWindowCatcher errors;
            w.MnuDeviceEnabledClick();
            settle();
            ASSERT_EQ(errors.shown.size(), 1);
            EXPECT_TRUE(errors.showed(t(105))) << errors.shown[0].message.toStdString();
        }
        EXPECT_EQ(instrument->getDeviceIsOn(), c.onBefore);
        // The polling marks a switched-on row "on-" and "on " in turn.
        EXPECT_EQ(w.DeviceList->isOn(0), c.onBefore);
        EXPECT_EQ(cell(0, 0).startsWith("on"), c.onBefore) << cell(0, 0).toStdString();
        EXPECT_EQ(w.pcCtrl->currentWidget(), w.tsDeviceOstra);
        EXPECT_EQ(w.getCommunicationState(), COMM_STATE_POLLING);
        // Taken the next time.
        w.MnuDeviceEnabledClick();
        settle();
        EXPECT_EQ(instrument->getDeviceIsOn(), !c.onBefore);
        EXPECT_EQ(w.DeviceList->isOn(0), !c.onBefore);
        EXPECT_EQ(cell(0, 0).startsWith("on"), !c.onBefore) << cell(0, 0).toStdString();
    }
}

// A polling step sets only the value fields whose text changed: a text the user selected (to copy
// the serial number) stays selected in every field whose text the steps leave as it is.
TEST_F(OstraListTest, APollingStepLeavesAFieldWhoseTextStaysAsTheUserHasIt)
{
    startOstra();
    TfrmMain& w = *window;
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.EditSerialNumberOstra->text() == cell(0, 2); }));
    QLineEdit* const staying[] = {w.EditSerialNumberOstra, w.EditTotalisatorOstra, w.EditFlowSollOstra};
    QStringList before;
    for (QLineEdit* field : staying) {
        ASSERT_FALSE(field->text().isEmpty()) << field->objectName().toStdString();
        field->selectAll();
        before << field->text();
    }
    // Steps the window has shown since.
    int shown = 0;
    QObject context;
    QObject::connect(
        w.comm, &CCommController::pollReported, &context, [&](const TPollReport&) { ++shown; }, Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown >= 4; }));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(staying[i]->objectName().toStdString());
        EXPECT_EQ(staying[i]->text(), before[i]);
        EXPECT_EQ(staying[i]->selectedText(), before[i]);
    }
}

TEST_F(OstraListTest, ClosingTheProgramEndsTheOstraModeWithoutAMessage)
{
    startOstra();
    window->close();
    window.reset();
    EXPECT_EQ(countOf("SETMODE=2"), 1u);
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join(" | ").toStdString();
}
