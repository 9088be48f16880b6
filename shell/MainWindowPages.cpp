// The main window's pages: the page sets by device kind, the change of page (refused while the
// instrument is off or a page is busy), what showing a page does, the Vireo overview with its
// control mode, and the captions of the overview pages.

#include "MainWindow.h"
#include <QPalette>

#include "CDeviceContainer.h"
#include "GlobalFunctions.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TBaseFrame.h"
#include "TDeviceGrid.h"
#include "TPageRules.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Labels of the overview pages, found again by their names when the captions are set.
QLabel* pageLabel(QWidget* page, const char* name, int x, int y, int w = 120)
{
    auto* label = new QLabel(page);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(x, y, w, 24);
    return label;
}

// A read-only value field of an overview page, beside its label.
QLineEdit* pageField(QWidget* page, const char* name, int y)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setGeometry(140, y, 140, 24);
    return edit;
}

void setLabelText(QWidget* page, const char* name, const QString& text)
{
    if (auto* label = page->findChild<QLabel*>(QLatin1String(name)))
        label->setText(text);
}

class TTabPressHook : public QObject
{
public:
    TTabPressHook(TfrmMain* window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const int tab = m_window->pcCtrl->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (tab < 0 || tab == m_window->pcCtrl->currentIndex())
            return false;
        if (!m_window->pcCtrlChanging())
            return true;
        m_window->userTab = tab;
        return false;
    }

private:
    TfrmMain* m_window;
};

bool dataloggerRunActive(TfrmMain* window)
{
    const TMainWindowServices& services = mainWindowServices();
    return window->DataloggerFrame && services.dataloggerRunState &&
           services.dataloggerRunState(window->DataloggerFrame) == 1;
}

} // namespace

void TfrmMain::createPageControls()
{
    // The Vireo overview: values on the left, the set-point group on the right.
    QWidget* page = tsDevice;
    pageLabel(page, "LabelOverviewTitle", 16, 8, 300);
    LabelIstWertDruck = pageLabel(page, "LabelIstWertDruck", 16, 73);
    EditPressure->setGeometry(140, 73, 140, 24);
    LabelIstWert = pageLabel(page, "LabelIstWert", 16, 73);
    EditFlowIst->setGeometry(140, 73, 140, 24);
    {
        // The set-point band colours the live value white inside the band and red outside it,
        // so the field is a dark display on which both read.
        QPalette display = EditFlowIst->palette();
        display.setColor(QPalette::Base, QColor(24, 24, 24));
        display.setColor(QPalette::Text, Qt::white);
        EditFlowIst->setPalette(display);
    }
    pageLabel(page, "LabelFlowSoll", 16, 103);
    EditFlowSoll->setGeometry(140, 103, 140, 24);
    pageLabel(page, "LabelTotalisator", 16, 133);
    EditTotalisator->setGeometry(140, 133, 140, 24);
    pageLabel(page, "LabelSerialNumber", 16, 163);
    EditSerialNumber->setGeometry(140, 163, 140, 24);
    pageLabel(page, "LabelSoftwareVersion", 16, 193);
    pageLabel(page, "LabelHardwareVersion", 16, 223);
    EditSoftwareVersion = pageField(page, "EditSoftwareVersion", 193);
    EditHardwareVersion = pageField(page, "EditHardwareVersion", 223);
    txtTagName = pageField(page, "txtTagName", 253);
    LabelIstWertDruck->hide();
    EditPressure->hide();
    EditFlowIst->setContextMenuPolicy(Qt::CustomContextMenu);

    GroupBoxRegler = new QGroupBox(QStringLiteral("Regler"), page);
    GroupBoxRegler->setObjectName(QStringLiteral("GroupBoxRegler"));
    GroupBoxRegler->setGeometry(310, 40, 400, 220);
    LabelPressCont = pageLabel(GroupBoxRegler, "LabelPressCont", 10, 22, 380);
    LabelSollwert = pageLabel(GroupBoxRegler, "LabelSollwert", 10, 52, 90);
    EditSollwert->setParent(GroupBoxRegler);
    EditSollwert->setGeometry(100, 52, 100, 24);
    EditSollwert->setMouseTracking(true);
    SpinButtonSollwertUp = new QToolButton(GroupBoxRegler);
    SpinButtonSollwertUp->setObjectName(QStringLiteral("SpinButtonSollwertUp"));
    SpinButtonSollwertUp->setArrowType(Qt::UpArrow);
    SpinButtonSollwertUp->setGeometry(202, 52, 18, 12);
    SpinButtonSollwertDown = new QToolButton(GroupBoxRegler);
    SpinButtonSollwertDown->setObjectName(QStringLiteral("SpinButtonSollwertDown"));
    SpinButtonSollwertDown->setArrowType(Qt::DownArrow);
    SpinButtonSollwertDown->setGeometry(202, 64, 18, 12);
    LabelEinheit = pageLabel(GroupBoxRegler, "LabelEinheit", 226, 52, 60);
    ButtonSollOk->setParent(GroupBoxRegler);
    ButtonSollOk->setGeometry(290, 52, 100, 24);
    ButtonSollOk->setEnabled(true);
    ButtonAlleSoll_Zero = new QPushButton(GroupBoxRegler);
    ButtonAlleSoll_Zero->setObjectName(QStringLiteral("ButtonAlleSoll_Zero"));
    ButtonAlleSoll_Zero->setGeometry(10, 90, 185, 24);
    ButtonTotal_Zero = new QPushButton(GroupBoxRegler);
    ButtonTotal_Zero->setObjectName(QStringLiteral("ButtonTotal_Zero"));
    ButtonTotal_Zero->setGeometry(205, 90, 185, 24);
    LabelControllModeWarning = pageLabel(GroupBoxRegler, "LabelControllModeWarning", 10, 124, 380);
    LabelControllModeWarning->setWordWrap(true);
    LabelControllModeWarning->setFixedHeight(60);
    LabelControllModeWarning->setStyleSheet(QStringLiteral("color: red"));
    LabelControllModeWarning->hide();
    ButtonGraphModus = new QPushButton(page);
    ButtonGraphModus->setObjectName(QStringLiteral("ButtonGraphModus"));
    ButtonGraphModus->setGeometry(16, 290, 140, 24);
    // The pressure graph window is not part of the program yet: the button stays disabled until it
    // is, and then follows the active device and the data-logger run.
    ButtonGraphModus->setEnabled(false);
    pageLabel(page, "MemoOverview", 310, 270, 400)->setWordWrap(true);

    pageLabel(page, "gboDeviceInformation", 16, 30, 260);
    pageLabel(page, "LabelShowManuel", 16, 320, 260);

    // The start page (never shown) and the port choice's label on the connection page.
    pageLabel(tsStartUp, "lbSprache", 16, 16);
    pageLabel(tsStartUp, "Label1", 16, 46);
    auto* connectDb = new QPushButton(tsStartUp);
    connectDb->setObjectName(QStringLiteral("bnConnectDB"));
    connectDb->setGeometry(16, 76, 120, 24);
    pageLabel(tsStartUp, "Memo1", 16, 110, 400)->setWordWrap(true);
    pageLabel(tsConnection, "Label2", 16, 40 - 20, 120);

    // The Ostra overview.
    page = tsDeviceOstra;
    pageLabel(page, "LabelOverviewTitleOstra", 16, 8, 300);
    pageLabel(page, "GroupBoxDeviceInformation", 16, 30, 260);
    const struct {
        QLineEdit* edit;
        const char* label;
    } ostra[] = {{EditFlowIstOstra, "LabelIstWertOstra"},
                 {EditFlowSollOstra, "LabelFlowSollOstra"},
                 {EditTotalisatorOstra, "LabelTotalisatorOstra"},
                 {EditSerialNumberOstra, "LabelSerialNumberOstra"}};
    int y = 43;
    for (const auto& row : ostra) {
        pageLabel(page, row.label, 16, y);
        row.edit->setGeometry(140, y, 140, 24);
        y += 30;
    }
    // The Ostra page shows the version rows of the Vireo page too.
    pageLabel(page, "LabelSoftwareVersionOstra", 16, y);
    EditSoftwareVersionOstra = pageField(page, "EditSoftwareVersionOstra", y);
    y += 30;
    pageLabel(page, "LabelHardwareVersionOstra", 16, y);
    EditHardwareVersionOstra = pageField(page, "EditHardwareVersionOstra", y);
    pageLabel(page, "MemoOverviewOstra", 310, 43, 400)->setWordWrap(true);

    connect(ButtonSollOk, &QPushButton::clicked, this, [this] { ButtonSollOkClick(); });
    connect(SpinButtonSollwertUp, &QToolButton::clicked, this, [this] { SpinButtonSollWertTopClick(); });
    connect(SpinButtonSollwertDown, &QToolButton::clicked, this, [this] { SpinButtonSollWertBottomClick(); });
    connect(ButtonAlleSoll_Zero, &QPushButton::clicked, this, [this] { ButtonAlleSoll_ZeroClick(); });
    connect(ButtonTotal_Zero, &QPushButton::clicked, this, [this] { ButtonTotal_ZeroClick(); });
    createSetpointHooks();

    pcCtrl->tabBar()->installEventFilter(new TTabPressHook(this));
    connect(pcCtrl, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index == userTab) {
            userTab = -1;
            pcCtrlTabChange();
        }
        QWidget* shown = pcCtrl->widget(index);
        if (shown == tsParameter)
            tsParameterShow();
        else if (shown == tsDataLogger)
            tsDataLoggerShow();
    });
}

void TfrmMain::setPageLanguageTexts()
{
    auto t = [](int n) { return SLanguageManager::getText(n); };
    setLabelText(tsDevice, "LabelOverviewTitle", t(20));
    setLabelText(tsDeviceOstra, "LabelOverviewTitleOstra", t(20));
    GroupBoxRegler->setTitle(t(19));
    LabelPressCont->setText(t(955));
    setLabelText(tsDevice, "MemoOverview", t(21) + QLatin1Char('\n') + t(402) + QStringLiteral("\n\n") + t(403));
    EditFlowIst->setToolTip(t(764));
    const struct {
        QWidget* page;
        const char* name;
        TTextNo text;
    } labels[] = {
        {tsDevice, "LabelIstWert", textNo(22)},
        {tsDevice, "LabelFlowSoll", textNo(23)},
        {tsDevice, "LabelTotalisator", textNo(24)},
        {tsDevice, "LabelSerialNumber", textNo(25)},
        {tsDevice, "LabelSoftwareVersion", textNo(26)},
        {tsDevice, "LabelHardwareVersion", textNo(27)},
        {tsDeviceOstra, "LabelIstWertOstra", textNo(22)},
        {tsDeviceOstra, "LabelFlowSollOstra", textNo(23)},
        {tsDeviceOstra, "LabelTotalisatorOstra", textNo(24)},
        {tsDeviceOstra, "LabelSerialNumberOstra", textNo(25)},
        {tsDeviceOstra, "LabelSoftwareVersionOstra", textNo(26)},
        {tsDeviceOstra, "LabelHardwareVersionOstra", textNo(27)},
        {tsDevice, "LabelIstWertDruck", textNo(609)},
        {tsDeviceOstra, "MemoOverviewOstra", textNo(32)},
    };
    for (const auto& l : labels)
        setLabelText(l.page, l.name, textOf(l.text));
    const struct {
        QWidget* page;
        const char* name;
        TTextNo text;
    } captions[] = {
        {tsDevice, "gboDeviceInformation", textNo(18)},
        {tsDeviceOstra, "GroupBoxDeviceInformation", textNo(18)},
        {tsDevice, "LabelShowManuel", textNo(968)},
        {tsStartUp, "lbSprache", textNo(8)},
        {tsStartUp, "Label1", textNo(9)},
        {tsStartUp, "Memo1", textNo(12)},
        {tsConnection, "Label2", textNo(13)},
    };
    for (const auto& c : captions)
        setLabelText(c.page, c.name, textOf(c.text));
    if (auto* connectDb = tsStartUp->findChild<QPushButton*>(QStringLiteral("bnConnectDB")))
        connectDb->setText(t(10));
    LabelSollwert->setText(t(672));
    ButtonSollOk->setText(t(29));
    ButtonAlleSoll_Zero->setText(t(30));
    ButtonTotal_Zero->setText(t(31));
    ButtonGraphModus->setText(t(851));
    LabelControllModeWarning->setText(t(976));
}

// ---- page sets and page changes ----

void TfrmMain::applyPageSet()
{
    for (QWidget* page : pageSetAll)
        setPageTabVisible(page, false);
    const TPageSet& set = currentPageSet ? *currentPageSet : pageSetConnection;
    for (int i = 0; i < set.size(); ++i) {
        // The tabs follow the set's order.
        const int from = pcCtrl->indexOf(set[i]);
        if (from >= 0 && from != i)
            pcCtrl->tabBar()->moveTab(from, i);
        setPageTabVisible(set[i], true);
    }
    if (currentPageNumber >= 2 && currentPageNumber <= 5)
        pcCtrl->setCurrentWidget(pageSetAll.value(currentPageNumber));
    update();
}

bool TfrmMain::pcCtrlChanging()
{
    QTableWidget* grid = StringGridDeviceConnections;
    const QString serial = gridCellText(grid, grid->currentRow(), GridColumn::SerialNumber);
    CDeviceNew* device = serial.isEmpty() || !CDeviceContainer::hasInstance()
                             ? nullptr
                             : CDeviceContainer::getInstance()->getDeviceByName(serial);
    if (device && !device->getDeviceIsOn()) {
        platform::balloonHint(pcCtrl, SLanguageManager::getText(91), SLanguageManager::getText(647), 5000);
        pcCtrl->setCurrentWidget(tsConnection);
        return false;
    }
    if (SProjectManager::getInstance()->isPageBusy()) {
        platform::balloonHint(pcCtrl, SLanguageManager::getText(91), SLanguageManager::getText(622), 5000);
        return false;
    }
    return true;
}

void TfrmMain::pcCtrlTabChange()
{
    StringGridDeviceConnections->setContextMenuPolicy(Qt::CustomContextMenu);
    currentPageNumber = pageSetAll.indexOf(pcCtrl->currentWidget());
    showPage(currentPageNumber);
}

void TfrmMain::tsParameterShow()
{
    if (SProjectManager::getInstance()->isSelectedDeviceOff())
        platform::balloonHint(pcCtrl->currentWidget(), SLanguageManager::getText(91), SLanguageManager::getText(647),
                              5000);
}

void TfrmMain::tsDataLoggerShow() { tsParameterShow(); }

void TfrmMain::showPage(int pageIndex)
{
    try {
        for (TBaseFrame* frame : {LUTBaseFrame, DataloggerFrame, ParameterFrame, MixFrame})
            if (frame && frame->IsFrameVisible())
                frame->HideFrame();
        StringGridDeviceConnections->setEnabled(true);
        TBaseFrame* frames[4] = {MixFrame, LUTBaseFrame, DataloggerFrame, ParameterFrame};
        if (pageIndex >= 5 && pageIndex <= 8 && frames[pageIndex - 5])
            frames[pageIndex - 5]->ShowFrame();
        if (pageIndex != 2)
            return;

        const QString serial = gridCellText(StringGridDeviceConnections, selectedRow, GridColumn::SerialNumber);
        CDeviceNew* device = serial.isEmpty() || !CDeviceContainer::hasInstance()
                                 ? nullptr
                                 : CDeviceContainer::getInstance()->getDeviceByName(serial);
        pcCtrl->setCurrentWidget(tsDevice);
        pressureMode = false;
        LabelIstWertDruck->hide();
        EditPressure->hide();
        LabelIstWert->move(LabelIstWert->x(), 73);
        EditFlowIst->move(EditFlowIst->x(), 73);
        if (!device)
            return;
        auto read = [device](enumOrderID id) { return device->getValueAsString(id, kReport); };
        EditSoftwareVersion->setText(device->formatVersion(quint16(strToInt(read(OID_SoftwareVersion)))));
        EditHardwareVersion->setText(device->formatVersion(quint16(strToInt(read(OID_HardwareVersion)))));
        const enumDeviceType type = device->getDeviceType();
        const bool hasTagName = isVireoDevice(type) && type != enumDeviceType::Vireo3;
        txtTagName->setText(hasTagName ? QLatin1Char(' ') + read(OID_TagName) : QStringLiteral(" "));
        if (device->isFunctionSelected(2)) {
            GroupBoxRegler->show();
            const bool pressureCapable = device->isFunctionSelected(4);
            const TControlModeView view = controlModeView(device->getValueAsInt(OID_ControlMode, kReport),
                                                          pressureCapable);
            LabelEinheit->setText(read(view.unitParameter));
            LabelPressCont->setText(SLanguageManager::getText(975) + textOf(view.modeText));
            LabelPressCont->setVisible(view.modeLabelVisible);
            LabelControllModeWarning->setVisible(view.warningVisible);
            for (QWidget* control :
                 {static_cast<QWidget*>(LabelSollwert), static_cast<QWidget*>(EditSollwert),
                  static_cast<QWidget*>(SpinButtonSollwertUp), static_cast<QWidget*>(SpinButtonSollwertDown),
                  static_cast<QWidget*>(ButtonSollOk)})
                control->setEnabled(view.controlsEnabled);
            if (view.pressureMode) {
                pressureMode = true;
                pressureScaleMax = static_cast<float>(device->getValueAsFloat(OID_Press_Scale_max, kReport));
                pressureScaleMin = static_cast<float>(device->getValueAsFloat(OID_Press_Scale_min, kReport));
                LabelIstWertDruck->show();
                EditPressure->show();
                LabelIstWert->move(LabelIstWert->x(), 43);
                EditFlowIst->move(EditFlowIst->x(), 43);
            }
            if (!dataloggerRunActive(this)) {
                EditSollwert->setFocus();
                EditSollwert->selectAll();
            }
        } else {
            GroupBoxRegler->hide();
            LabelEinheit->setText(read(OID_FlowEinheit));
        }
        EditSollwert->setText(read(pressureMode ? OID_Press_Setpoint : OID_FlowSoll));
        setpointTakenText = EditSollwert->text();
    } catch (...) {
        platform::messageBox(nullptr,
                             SLanguageManager::getText(105) + QLatin1Char('\n') + SLanguageManager::getText(106),
                             SLanguageManager::getText(23));
    }
}
