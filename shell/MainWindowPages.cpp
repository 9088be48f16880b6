// The main window's pages: the page sets by device kind, the change of page (refused while the
// instrument is off or a page is busy), what showing a page does, the Vireo overview with its
// control mode, and the captions of the overview pages.

#include "MainWindow.h"
#include <QPalette>

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TBaseFrame.h"
#include "TDeviceListModel.h"
#include "TPageRules.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Labels of the overview pages, found again by their names when the captions are set.
QLabel* pageLabel(QWidget* page, const char* name)
{
    auto* label = new QLabel(page);
    // The object name is the key by which setPageLanguageTexts finds the label again. A name
    // changed here has to change in its tables too, or the label stays without a text and nothing
    // reports it.
    label->setObjectName(QLatin1String(name));
    return label;
}

// A read-only value field of an overview page, beside its label.
QLineEdit* pageField(QWidget* page, const char* name)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

// An overview page: its title over the instrument's values on the left and what goes with them on
// the right; both columns keep to the top.
void layOutOverview(QWidget* page, QLabel* title, QVBoxLayout* left, QVBoxLayout* right)
{
    // The stretch closes each column, so the caller has to fill both columns first: a widget added
    // afterwards would stand below the stretch, at the bottom of the page.
    left->addStretch();
    right->addStretch();
    auto* columns = new QHBoxLayout;
    // The stretch factors share the width 2 to 3: of 1000 free pixels the values get about 400 and
    // the right column about 600, as far as the minimum widths allow.
    columns->addLayout(left, 2);
    columns->addLayout(right, 3);
    // Made with the page as its parent, the layout becomes the page's own. A widget takes one
    // layout, so this runs once for a page.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addLayout(columns, 1);
}

// Looks through the children of the page at every depth, so labels inside a group box are found as
// well. A name that is missing, or that belongs to something other than a QLabel, is passed over
// silently.
void setLabelText(QWidget* page, const char* name, const QString& text)
{
    if (auto* label = page->findChild<QLabel*>(QLatin1String(name)))
        label->setText(text);
}

// Sees a mouse press on the tab bar before the tab bar does. It swallows the press when
// pcCtrlChanging refuses the change; otherwise it notes the tab in userTab, by which the
// currentChanged handler tells the user's change of page from one made by setCurrentWidget.
class TTabPressHook : public QObject
{
public:
    // The window is the parent and so owns the hook; the hook's pointer to it stays valid as long
    // as the hook lives.
    TTabPressHook(TfrmMain* window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const int tab = m_window->pcCtrl->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // A press beside the tabs gives -1. A press on the tab already shown brings no
        // currentChanged, so noting it would leave userTab set, and a later change to that tab by
        // the program would pass for the user's.
        if (tab < 0 || tab == m_window->pcCtrl->currentIndex())
            return false;
        // Returning true keeps the press from the tab bar, so the page does not change. userTab is
        // left alone, so when pcCtrlChanging itself goes to the connection page, that does not
        // count as the user's choice.
        if (!m_window->pcCtrlChanging())
            return true;
        // Stored before the press is let through, because the tab bar changes the page after this
        // filter has returned and the currentChanged handler compares its index with this number.
        m_window->userTab = tab;
        return false;
    }

private:
    TfrmMain* m_window;
};

} // namespace

// Makes the remaining controls of the pages, lays them out together with those the window already
// has (EditFlowIst, EditSollwert, ButtonSollOk and others, which must exist by now), and connects
// them last. Most labels and buttons get no text here; setPageLanguageTexts gives it to them.
void TfrmMain::createPageControls()
{
    // The Vireo overview: values on the left, the set-point group on the right.
    QWidget* page = tsDevice;
    QLabel* overviewTitle = pageLabel(page, "LabelOverviewTitle");
    QLabel* deviceInformation = pageLabel(page, "gboDeviceInformation");
    LabelIstWertDruck = pageLabel(page, "LabelIstWertDruck");
    LabelIstWert = pageLabel(page, "LabelIstWert");
    {
        // The set-point band colours the live value white inside the band and red outside it,
        // so the field is a dark display on which both read.
        QPalette display = EditFlowIst->palette();
        display.setColor(QPalette::Base, QColor(24, 24, 24));
        display.setColor(QPalette::Text, Qt::white);
        EditFlowIst->setPalette(display);
    }
    QLabel* flowSoll = pageLabel(page, "LabelFlowSoll");
    QLabel* totalisator = pageLabel(page, "LabelTotalisator");
    QLabel* serialNumber = pageLabel(page, "LabelSerialNumber");
    QLabel* softwareVersion = pageLabel(page, "LabelSoftwareVersion");
    QLabel* hardwareVersion = pageLabel(page, "LabelHardwareVersion");
    EditSoftwareVersion = pageField(page, "EditSoftwareVersion");
    EditHardwareVersion = pageField(page, "EditHardwareVersion");
    txtTagName = pageField(page, "txtTagName");
    // The page starts in flow mode: the pressure row stays hidden until showPage has read an
    // instrument that is in pressure mode.
    LabelIstWertDruck->hide();
    EditPressure->hide();
    EditFlowIst->setContextMenuPolicy(Qt::CustomContextMenu);

    GroupBoxRegler = new QGroupBox(QStringLiteral("Regler"), page);
    GroupBoxRegler->setObjectName(QStringLiteral("GroupBoxRegler"));
    LabelPressCont = pageLabel(GroupBoxRegler, "LabelPressCont");
    LabelSollwert = pageLabel(GroupBoxRegler, "LabelSollwert");
    // As a child of the group the box is hidden and shown with it; showPage hides the whole group
    // for an instrument without the controller function.
    EditSollwert->setParent(GroupBoxRegler);
    EditSollwert->setMouseTracking(true);
    SpinButtonSollwertUp = new QToolButton(GroupBoxRegler);
    SpinButtonSollwertUp->setObjectName(QStringLiteral("SpinButtonSollwertUp"));
    SpinButtonSollwertUp->setArrowType(Qt::UpArrow);
    SpinButtonSollwertUp->setFixedSize(18, 12);
    SpinButtonSollwertDown = new QToolButton(GroupBoxRegler);
    SpinButtonSollwertDown->setObjectName(QStringLiteral("SpinButtonSollwertDown"));
    SpinButtonSollwertDown->setArrowType(Qt::DownArrow);
    SpinButtonSollwertDown->setFixedSize(18, 12);
    LabelEinheit = pageLabel(GroupBoxRegler, "LabelEinheit");
    ButtonSollOk->setParent(GroupBoxRegler);
    ButtonSollOk->setEnabled(true);
    ButtonAlleSoll_Zero = new QPushButton(GroupBoxRegler);
    ButtonAlleSoll_Zero->setObjectName(QStringLiteral("ButtonAlleSoll_Zero"));
    ButtonTotal_Zero = new QPushButton(GroupBoxRegler);
    ButtonTotal_Zero->setObjectName(QStringLiteral("ButtonTotal_Zero"));
    LabelControllModeWarning = pageLabel(GroupBoxRegler, "LabelControllModeWarning");
    LabelControllModeWarning->setWordWrap(true);
    LabelControllModeWarning->setMinimumHeight(60);
    LabelControllModeWarning->setStyleSheet(QStringLiteral("color: red"));
    // The control mode decides whether the warning shows; showPage sets that with each overview
    // read, and clearOverview hides it again.
    LabelControllModeWarning->hide();
    ButtonGraphModus = new QPushButton(page);
    ButtonGraphModus->setObjectName(QStringLiteral("ButtonGraphModus"));
    // Off until an instrument is active: updateGraphControls lets it follow the active device and
    // a recorder's run.
    ButtonGraphModus->setEnabled(false);
    QLabel* memoOverview = pageLabel(page, "MemoOverview");
    memoOverview->setWordWrap(true);
    QLabel* showManual = pageLabel(page, "LabelShowManuel");

    {
        // The set-point group: the mode line, the set-point row with its spin buttons, the two zero
        // buttons and the mode warning.
        auto* spin = new QVBoxLayout;
        // Without spacing the two buttons of 12 pixels form one block 24 pixels high beside the
        // set-point box.
        spin->setSpacing(0);
        spin->addWidget(SpinButtonSollwertUp);
        spin->addWidget(SpinButtonSollwertDown);
        auto* setpointRow = new QHBoxLayout;
        setpointRow->addWidget(LabelSollwert);
        setpointRow->addWidget(EditSollwert, 1);
        setpointRow->addLayout(spin);
        setpointRow->addWidget(LabelEinheit);
        setpointRow->addStretch();
        setpointRow->addWidget(ButtonSollOk);
        auto* zeroRow = new QHBoxLayout;
        zeroRow->addWidget(ButtonAlleSoll_Zero);
        zeroRow->addWidget(ButtonTotal_Zero);
        auto* group = new QVBoxLayout(GroupBoxRegler);
        group->addWidget(LabelPressCont);
        group->addLayout(setpointRow);
        group->addLayout(zeroRow);
        group->addWidget(LabelControllModeWarning);
        group->addStretch();
    }
    {
        // Values in a column of label and field pairs. In pressure mode the live flow row stands
        // above the pressure row; otherwise the pressure row is hidden and the flow row leads.
        auto* values = new QGridLayout;
        // The order here is the order on the page, from top to bottom. The tag name has no label,
        // so its row leaves the first column empty.
        const struct {
            QLabel* label;
            QLineEdit* edit;
        } rows[] = {{LabelIstWert, EditFlowIst},
                    {LabelIstWertDruck, EditPressure},
                    {flowSoll, EditFlowSoll},
                    {totalisator, EditTotalisator},
                    {serialNumber, EditSerialNumber},
                    {softwareVersion, EditSoftwareVersion},
                    {hardwareVersion, EditHardwareVersion},
                    {nullptr, txtTagName}};
        int row = 0;
        for (const auto& r : rows) {
            if (r.label)
                values->addWidget(r.label, row, 0);
            values->addWidget(r.edit, row, 1);
            // Hidden rows are counted too: the pressure row keeps row 1 and the tag name row 7 in
            // both modes. The grid gives a row of hidden widgets no height, so nothing has to be
            // laid out again when the mode changes.
            ++row;
        }
        values->setColumnStretch(1, 1);
        auto* left = new QVBoxLayout;
        left->addWidget(deviceInformation);
        left->addLayout(values);
        left->addSpacing(8);
        // The alignment keeps the button at its own width; without it the button would be as wide
        // as the column.
        left->addWidget(ButtonGraphModus, 0, Qt::AlignLeft);
        left->addWidget(showManual);
        auto* right = new QVBoxLayout;
        right->addWidget(GroupBoxRegler);
        right->addWidget(memoOverview);
        layOutOverview(page, overviewTitle, left, right);
    }

    // The start page (never shown) and the port choice's label on the connection page.
    {
        auto* layout = new QVBoxLayout(tsStartUp);
        layout->addWidget(pageLabel(tsStartUp, "lbSprache"));
        layout->addWidget(pageLabel(tsStartUp, "Label1"));
        auto* connectDb = new QPushButton(tsStartUp);
        connectDb->setObjectName(QStringLiteral("bnConnectDB"));
        layout->addWidget(connectDb, 0, Qt::AlignLeft);
        QLabel* memo = pageLabel(tsStartUp, "Memo1");
        memo->setWordWrap(true);
        layout->addWidget(memo);
        layout->addStretch();
    }
    layOutConnectionPage(pageLabel(tsConnection, "Label2"));

    // The Ostra overview.
    page = tsDeviceOstra;
    QLabel* titleOstra = pageLabel(page, "LabelOverviewTitleOstra");
    QLabel* informationOstra = pageLabel(page, "GroupBoxDeviceInformation");
    const struct {
        QLineEdit* edit;
        const char* label;
    } ostra[] = {{EditFlowIstOstra, "LabelIstWertOstra"},
                 {EditFlowSollOstra, "LabelFlowSollOstra"},
                 {EditTotalisatorOstra, "LabelTotalisatorOstra"},
                 {EditSerialNumberOstra, "LabelSerialNumberOstra"}};
    auto* valuesOstra = new QGridLayout;
    int row = 0;
    for (const auto& r : ostra) {
        valuesOstra->addWidget(pageLabel(page, r.label), row, 0);
        valuesOstra->addWidget(r.edit, row, 1);
        ++row;
    }
    // The Ostra page shows the version rows of the Vireo page too.
    valuesOstra->addWidget(pageLabel(page, "LabelSoftwareVersionOstra"), row, 0);
    EditSoftwareVersionOstra = pageField(page, "EditSoftwareVersionOstra");
    // The loop has filled rows 0 to 3, so row is 4 here. The increment takes effect after this
    // field is placed and puts the hardware version in row 5.
    valuesOstra->addWidget(EditSoftwareVersionOstra, row++, 1);
    valuesOstra->addWidget(pageLabel(page, "LabelHardwareVersionOstra"), row, 0);
    EditHardwareVersionOstra = pageField(page, "EditHardwareVersionOstra");
    valuesOstra->addWidget(EditHardwareVersionOstra, row, 1);
    valuesOstra->setColumnStretch(1, 1);
    QLabel* memoOstra = pageLabel(page, "MemoOverviewOstra");
    memoOstra->setWordWrap(true);
    {
        auto* left = new QVBoxLayout;
        left->addWidget(informationOstra);
        left->addLayout(valuesOstra);
        auto* right = new QVBoxLayout;
        right->addWidget(memoOstra);
        layOutOverview(page, titleOstra, left, right);
    }

    connect(ButtonSollOk, &QPushButton::clicked, this, [this] { ButtonSollOkClick(); });
    connect(SpinButtonSollwertUp, &QToolButton::clicked, this, [this] { SpinButtonSollWertTopClick(); });
    connect(SpinButtonSollwertDown, &QToolButton::clicked, this, [this] { SpinButtonSollWertBottomClick(); });
    connect(ButtonAlleSoll_Zero, &QPushButton::clicked, this, [this] { ButtonAlleSoll_ZeroClick(); });
    connect(ButtonTotal_Zero, &QPushButton::clicked, this, [this] { ButtonTotal_ZeroClick(); });
    createSetpointHooks();

    // The filter belongs on the tab bar and not on pcCtrl: the bar receives the presses, and the
    // position in the event is then in the coordinates tabAt expects.
    pcCtrl->tabBar()->installEventFilter(new TTabPressHook(this));
    connect(pcCtrl, &QTabWidget::currentChanged, this, [this](int index) {
        // The signal comes for changes by the user and by the program alike, and only the user's
        // go on to pcCtrlTabChange. An index of -1, sent when no page is left, must not match a
        // userTab of -1.
        if (index >= 0 && index == userTab) {
            // Cleared before the page is shown, so that a change of page made from within
            // pcCtrlTabChange is not taken for the same press again.
            userTab = -1;
            pcCtrlTabChange();
        }
        // This part runs for changes made by the program as well, so the hint about an instrument
        // that is off also appears where pcCtrlChanging was not asked.
        QWidget* shown = pcCtrl->widget(index);
        if (shown == tsParameter)
            tsParameterShow();
        else if (shown == tsDataLogger)
            tsDataLoggerShow();
    });
}

// Sets the texts in the current language. It can run again after a change of language, but not
// before createPageControls, since it uses GroupBoxRegler and the buttons without checking them.
void TfrmMain::setPageLanguageTexts()
{
    auto t = [](int n) { return SLanguageManager::getText(n); };
    setLabelText(tsDevice, "LabelOverviewTitle", t(20));
    setLabelText(tsDeviceOstra, "LabelOverviewTitleOstra", t(20));
    GroupBoxRegler->setTitle(t(19));
    // The mode is kept as a text number and not as finished text, so the line can be put together
    // again in another language. Without a known mode it shows the same text as clearOverview.
    LabelPressCont->setText(controlModeText.isNone() ? t(955) : t(975) + textOf(controlModeText));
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
    // This one is a button, which setLabelText would not find because it looks for labels.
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
    // All pages are hidden first, so that a page of the set before does not stay visible when the
    // new set lacks it.
    for (QWidget* page : pageSetAll)
        setPageTabVisible(page, false);
    // Without a chosen set the connection pages are shown.
    const TPageSet& set = currentPageSet ? *currentPageSet : pageSetConnection;
    for (int i = 0; i < set.size(); ++i) {
        // The tabs follow the set's order.
        const int from = pcCtrl->indexOf(set[i]);
        // Tabs left of i are already in their final place, so each move goes to the left. With
        // tabs C, A, B and the set A, B, C: A moves from 1 to 0, giving A, C, B; then B moves from
        // 2 to 1, giving A, B, C; C already fits. A page without a tab gives -1 and is not moved.
        if (from >= 0 && from != i)
            pcCtrl->tabBar()->moveTab(from, i);
        setPageTabVisible(set[i], true);
    }
    // Hiding and moving tabs can change the current page, so pages 2 to 5 are chosen again by
    // their number in pageSetAll. This is a change by the program: it does not run
    // pcCtrlTabChange, and the overview is not read again.
    if (currentPageNumber >= 2 && currentPageNumber <= 5)
        pcCtrl->setCurrentWidget(pageSetAll.value(currentPageNumber));
    update();
}

// Tells whether the user may change the page, and shows the reason if not. With the instrument off
// the window goes to the connection page; with a busy page it stays where it is.
bool TfrmMain::pcCtrlChanging()
{
    // Whether the instrument is on, as the list shows it: the device object is the bus thread's.
    const int row = DeviceList->rowOf(currentGridSerial());
    // An instrument that is not in the list gives a negative row and is not refused here, so the
    // tabs can still be used when none is selected.
    if (row >= 0 && !DeviceList->isOn(row)) {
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

// Runs after the user has changed the page. The page number is the place in pageSetAll, not the
// position of the tab, because applyPageSet moves tabs. A page outside pageSetAll gives -1, for
// which showPage hides the open frames and does no more.
void TfrmMain::pcCtrlTabChange()
{
    StringGridDeviceConnections->setContextMenuPolicy(Qt::CustomContextMenu);
    currentPageNumber = pageSetAll.indexOf(pcCtrl->currentWidget());
    showPage(currentPageNumber);
}

// Gives the hint without refusing anything: the page stays open.
void TfrmMain::tsParameterShow()
{
    if (SProjectManager::getInstance()->isSelectedDeviceOff())
        platform::balloonHint(pcCtrl->currentWidget(), SLanguageManager::getText(91), SLanguageManager::getText(647),
                              5000);
}

// The hint is placed on whichever page is current, so the same check serves the data logger page.
void TfrmMain::tsDataLoggerShow() { tsParameterShow(); }

// Shows the page with this number in pageSetAll: 5 to 8 open a frame, 2 is the Vireo overview, and
// other numbers just close the open frames. The overview is filled in two steps: one function
// reads the instrument on the bus, the second puts the result into the controls.
void TfrmMain::showPage(int pageIndex)
{
    try {
        for (TBaseFrame* frame : {LUTBaseFrame, DataloggerFrame, ParameterFrame, MixFrame})
            if (frame && frame->IsFrameVisible())
                frame->HideFrame();
        StringGridDeviceConnections->setEnabled(true);
        TBaseFrame* frames[4] = {MixFrame, LUTBaseFrame, DataloggerFrame, ParameterFrame};
        // Page 5 takes the first entry and page 8 the last; page 7 gives frames[2], the data
        // logger. A frame that has not been made is passed over.
        if (pageIndex >= 5 && pageIndex <= 8 && frames[pageIndex - 5])
            frames[pageIndex - 5]->ShowFrame();
        if (pageIndex != 2)
            return;

        // A copy, because the read runs later and selectedSerial may name another instrument by
        // then.
        const QString serial = selectedSerial;
        const bool listed = !serial.isEmpty() && CDeviceContainer::hasInstance() &&
                            CDeviceContainer::getInstance()->getDeviceByName(serial);
        pcCtrl->setCurrentWidget(tsDevice);
        updateGraphControls();
        // The answer to the read switches pressure mode on but not off. Without this reset an
        // instrument in flow mode would keep the pressure row of the one shown before.
        pressureMode = false;
        LabelIstWertDruck->hide();
        EditPressure->hide();
        if (!listed)
            return;
        // What the page shows is read on the bus; it is shown when the read has ended.
        struct TOverview {
            QString softwareVersion, hardwareVersion, tagName, unit, setpoint;
            bool listed = false; // the instrument was still listed when the read ran
            bool controller = false;
            TControlModeView view;
            float scaleMin = 0, scaleMax = 0;
        };
        // Both functions hold the result, since they can run after showPage has returned. The
        // first one fills it on the bus, the second uses it when the read has ended.
        auto read = std::make_shared<TOverview>();
        // Marks this read as the latest. If read 5 is still on its way when another selection
        // starts read 6, the answer to 5 finds 6 in m_overviewReads and is dropped.
        const int generation = ++m_overviewReads;
        // Selected by the list's arrow keys, the instrument's overview leaves the keys in the list.
        const bool focusSetpoint = !m_selectingByKeys;
        // The first function must not touch the controls and leaves its findings in read; the
        // second must not touch the device object.
        runCommand(
            pcCtrl,
            [serial, read] {
                // Looked up again by its serial number: a pointer taken before the command was
                // queued could belong to an instrument removed since.
                CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(serial);
                // Removed meanwhile: there is nothing to show, as for a row without an instrument.
                if (!device)
                    return;
                read->listed = true;
                auto value = [device](enumOrderID id) { return device->getValueAsString(id, kReport); };
                read->softwareVersion = device->formatVersion(quint16(strToInt(value(OID_SoftwareVersion))));
                read->hardwareVersion = device->formatVersion(quint16(strToInt(value(OID_HardwareVersion))));
                const enumDeviceType type = device->getDeviceType();
                const bool hasTagName = isVireoDevice(type) && type != enumDeviceType::Vireo3;
                // Types without a tag name are not asked for one; their field gets a single space.
                read->tagName = hasTagName ? QLatin1Char(' ') + value(OID_TagName) : QStringLiteral(" ");
                read->controller = device->isFunctionSelected(2);
                if (read->controller) {
                    const bool pressureCapable = device->isFunctionSelected(4);
                    // The mode has to be read first, because the view made from it names the
                    // parameter that holds the unit and decides whether the pressure scale is
                    // needed.
                    read->view = controlModeView(device->getValueAsInt(OID_ControlMode, kReport), pressureCapable);
                    read->unit = value(read->view.unitParameter);
                    if (read->view.pressureMode) {
                        read->scaleMax = static_cast<float>(device->getValueAsFloat(OID_Press_Scale_max, kReport));
                        read->scaleMin = static_cast<float>(device->getValueAsFloat(OID_Press_Scale_min, kReport));
                    }
                } else {
                    read->unit = value(OID_FlowEinheit);
                }
                // An instrument without the controller function still has the default view here,
                // so the controller test is needed beside the mode; such an instrument shows its
                // flow set-point.
                read->setpoint = value(read->view.pressureMode && read->controller ? OID_Press_Setpoint : OID_FlowSoll);
            },
            [this, read, generation, focusSetpoint](const TBusOutcome& outcome) {
                // A later selection's read shows its own instrument.
                if (generation != m_overviewReads)
                    return;
                if (outcome.kind != TBusOutcome::Kind::Done) {
                    // If the failure of this very read has already been told, the user does not
                    // get a second message.
                    if (generation != m_overviewFailureTold)
                        showInstrumentWriteFailure(23);
                    return;
                }
                // The instrument went away before the read ran: the page stays as it is.
                if (!read->listed)
                    return;
                // Has to be set before updateGraphControls, which offers the graph window for an
                // active device only when this is Yes.
                selectedController = read->controller ? TControllerFunction::Yes : TControllerFunction::No;
                updateGraphControls();
                EditSoftwareVersion->setText(read->softwareVersion);
                EditHardwareVersion->setText(read->hardwareVersion);
                txtTagName->setText(read->tagName);
                if (read->controller) {
                    const TControlModeView& view = read->view;
                    GroupBoxRegler->show();
                    LabelEinheit->setText(read->unit);
                    // Kept so that setPageLanguageTexts can write the mode line again in another
                    // language.
                    controlModeText = view.modeText;
                    LabelPressCont->setText(SLanguageManager::getText(975) + textOf(view.modeText));
                    LabelPressCont->setVisible(view.modeLabelVisible);
                    LabelControllModeWarning->setVisible(view.warningVisible);
                    // A mode that allows no set-point greys the controls instead of hiding them,
                    // so the value can still be read. This also undoes the disabling done by
                    // clearOverview.
                    for (QWidget* control :
                         {static_cast<QWidget*>(LabelSollwert), static_cast<QWidget*>(EditSollwert),
                          static_cast<QWidget*>(SpinButtonSollwertUp), static_cast<QWidget*>(SpinButtonSollwertDown),
                          static_cast<QWidget*>(ButtonSollOk)})
                        control->setEnabled(view.controlsEnabled);
                    if (view.pressureMode) {
                        pressureMode = true;
                        pressureScaleMax = read->scaleMax;
                        pressureScaleMin = read->scaleMin;
                        LabelIstWertDruck->show();
                        EditPressure->show();
                    }
                } else {
                    GroupBoxRegler->hide();
                    LabelEinheit->setText(read->unit);
                }
                {
                    // With its signals blocked, the box does not report the text set here as a
                    // change.
                    const QSignalBlocker block(EditSollwert);
                    EditSollwert->setText(read->setpoint);
                }
                // Selected after its text is in: what the user types then replaces the set-point
                // shown instead of being added to it.
                if (read->controller && !recorderRunHoldsBus() && focusSetpoint) {
                    // A box that the control mode has disabled takes no focus, so this has no
                    // effect then.
                    EditSollwert->setFocus();
                    EditSollwert->selectAll();
                }
            });
    } catch (...) {
        // Reached by what is thrown in this call itself, such as a frame that fails to open. A
        // read that fails on the bus comes to the second function as an outcome instead.
        showInstrumentWriteFailure(23);
    }
}

// Takes everything of the instrument shown before off both overviews and makes its pending read
// void, so that no old value can be taken for the new instrument's. The next overview read fills
// the Vireo fields again.
void TfrmMain::clearOverview()
{
    // A read of the instrument before, still on its way, shows nothing when it comes.
    ++m_overviewReads;
    pressureMode = false;
    LabelIstWertDruck->hide();
    EditPressure->hide();
    for (QLineEdit* field :
         {EditFlowIst, EditFlowSoll, EditTotalisator, EditSerialNumber, EditPressure, EditSoftwareVersion,
          EditHardwareVersion, txtTagName, EditFlowIstOstra, EditFlowSollOstra, EditTotalisatorOstra,
          EditSerialNumberOstra, EditSoftwareVersionOstra, EditHardwareVersionOstra})
        field->clear();
    {
        const QSignalBlocker block(EditSollwert);
        EditSollwert->clear();
    }
    LabelEinheit->clear();
    // Forgotten together with the shown text; otherwise a change of language would bring the old
    // mode back.
    controlModeText = TTextNo();
    LabelPressCont->setText(SLanguageManager::getText(955));
    LabelControllModeWarning->hide();
    // These stay off until a read has found a controller whose mode allows set-points.
    for (QWidget* control : {static_cast<QWidget*>(LabelSollwert), static_cast<QWidget*>(EditSollwert),
                             static_cast<QWidget*>(SpinButtonSollwertUp), static_cast<QWidget*>(SpinButtonSollwertDown),
                             static_cast<QWidget*>(ButtonSollOk)})
        control->setEnabled(false);
    // Unknown counts as no controller: with an active device, updateGraphControls then turns off
    // both the menu item and the button until the read has ended.
    selectedController = TControllerFunction::Unknown;
    updateGraphControls();
    comm->resetReadFilter();
    // The lamps and counters of the instrument before would be taken for this one's.
    comm->setAlarmWordsOf(QString());
    showAlarmState(selectedSerial, false);
    const TMainWindowServices& services = mainWindowServices();
    // Both services and the frame may be absent, and the frame may have no alarm page, so each is
    // checked before the words are cleared.
    if (services.hasAlarmPage && services.showAlarmWords && ParameterFrame && services.hasAlarmPage(ParameterFrame)) {
        TPollResult dark;
        dark.kind = TPollResult::Kind::Status;
        // Marks the alarm word as read although no poll took place, so that this result counts as
        // a reading; its other members keep their defaults.
        dark.alarmWordRead = true;
        services.showAlarmWords(ParameterFrame, dark);
    }
}

// Places controls the window already has, together with the label made in createPageControls, in a
// grid whose rows 0 to 4 and columns 0 to 4 are in use.
void TfrmMain::layOutConnectionPage(QLabel* portLabel)
{
    // The port choice with the search buttons beside it, the search's progress under them and the
    // port settings below; the logo stands to the right.
    SearchAnimation->setFixedHeight(12);
    // The progress bar keeps its place while hidden, so that the port settings button does not move
    // when a search starts or ends.
    QSizePolicy animationPolicy = SearchAnimation->sizePolicy();
    animationPolicy.setRetainSizeWhenHidden(true);
    // sizePolicy returns a copy, so the changed policy has to be given back to take effect.
    SearchAnimation->setSizePolicy(animationPolicy);
    auto* layout = new QGridLayout(tsConnection);
    layout->addWidget(lblSearchDeviceOnCom, 0, 0, 1, 4);
    layout->addWidget(portLabel, 1, 0);
    layout->addWidget(cboComPort, 2, 0);
    layout->addWidget(btnSearchStart, 2, 1);
    layout->addWidget(btnSearchEnd, 2, 2);
    layout->addWidget(ImgHint, 2, 3);
    // Spans the port choice and the two search buttons and ends before the hint picture in column
    // 3.
    layout->addWidget(SearchAnimation, 3, 0, 1, 3);
    layout->addWidget(btnConfigCom, 4, 0, 1, 2, Qt::AlignLeft);
    // The logo spans all five rows, so its height is spread over them and does not push a single
    // row apart.
    layout->addWidget(ImageLogo, 0, 4, 5, 1, Qt::AlignLeft | Qt::AlignTop);
    // Column 5 and row 5 are empty and take the spare room, which keeps the controls together at
    // the top left when the window grows.
    layout->setColumnStretch(5, 1);
    layout->setRowStretch(5, 1);
}
