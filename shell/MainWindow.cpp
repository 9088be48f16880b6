#include "MainWindow.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "CGuiState.h"
#include "ExceptionsForm.h"
#include "IRecorder.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TBaseFrame.h"
#include "TDeviceGrid.h"
#include "TDeviceListModel.h"
#include "TDocument.h"
#include "UiService.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The device grid's thirteen columns, from the on/off state to the tag name.
constexpr int kGridColumns = TDeviceListModel::ColumnCount;

// The device grid's design column widths; a column whose caption needs more gets wider.
const int kGridColumnWidths[kGridColumns] = {22, 25, 68, 128, 64, 64, 64, 50, 39, 37, 45, 37, 135};

void fitColumns(QTableView* grid, bool keepWider);

// Fits the device grid's columns again whenever the space the list shows them in changes.
class TGridWidthHook : public QObject
{
public:
    explicit TGridWidthHook(QTableView* grid) : QObject(grid->viewport()), m_grid(grid)
    {
        grid->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fitColumns(m_grid, true);
        return false;
    }

private:
    QTableView* m_grid;
};

// Each column of the device grid is made wide enough for its header caption in the language in use,
// with the margins the header draws the caption within, and for every value its rows show beside the
// pictures of its cells. keepWider: a column never narrows (values that grow and shrink while the
// polling runs would make the grid jump). The columns together keep to the list's width, so the tag
// name and its zoom picture never lie out of sight: where the values ask for more, the columns whose
// values made them wider than their captions give back the excess, the widest growth first (such a
// value is cut short); the tag name column takes what is left over. Only a list narrower than the
// captions scrolls sideways.
// The margin a cell's text keeps: the one an item view gives its texts, at least the header's.
int cellMarginOf(QTableView* grid)
{
    const QHeaderView* header = grid->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return std::max(margin, grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 2);
}

// The widths the grid's cells need for their texts, each text measured once for the font and margin
// in use: the polling gives the cells the same few texts again and again (the polled mark turns the
// on/off cell's "on-" and "on " in turn at every step), and measuring a text lays it out anew.
class TCellWidths
{
public:
    int neededWidth(int column, const QString& text, const QFont& font, int margin)
    {
        if (column < 0 || column >= kGridColumns)
            return 0;
        if (margin != m_margin || font != m_font) {
            for (QHash<QString, int>& known : m_known)
                known.clear();
            m_font = font;
            m_margin = margin;
        }
        QHash<QString, int>& known = m_known[column];
        const auto found = known.constFind(text);
        if (found != known.cend())
            return *found;
        // Live values seldom come twice: a column keeps only its latest few.
        if (known.size() >= kKeptPerColumn)
            known.clear();
        const int width = TDeviceGridDelegate::neededWidth(column, text, QFontMetrics(font), margin);
        known.insert(text, width);
        return width;
    }

private:
    static constexpr int kKeptPerColumn = 32;
    QFont m_font;
    int m_margin = -1;
    QHash<QString, int> m_known[kGridColumns];
};

// Whether the changed cells' values fit their columns as they are. Columns never narrow for values,
// so the grid needs fitting again only where a value needs more room than its column has: the
// polling changes values several times a second, and measuring every caption and value each time
// kept the GUI thread busy. A change of other roles than the text (the alarm) leaves the widths.
bool changedValuesFit(QTableView* grid, TCellWidths& widths, const QModelIndex& topLeft, const QModelIndex& bottomRight,
                      const QList<int>& roles)
{
    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
        return true;
    const QFont font = grid->font();
    const int cellMargin = cellMarginOf(grid);
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        for (int c = topLeft.column(); c <= std::min(bottomRight.column(), kGridColumns - 1); ++c)
            if (widths.neededWidth(c, grid->model()->index(r, c).data().toString(), font, cellMargin) >
                grid->columnWidth(c))
                return false;
    return true;
}

void fitColumns(QTableView* grid, bool keepWider)
{
    // the column shown last, which takes the room left over
    constexpr int last = TDeviceListModel::TagName;
    const QHeaderView* header = grid->horizontalHeader();
    const QFontMetrics captionMetrics = header->fontMetrics();
    const QFontMetrics cellMetrics = grid->fontMetrics();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int cellMargin = cellMarginOf(grid);
    QAbstractItemModel* model = grid->model();
    int widths[kGridColumns];
    int captionWidths[kGridColumns];
    int total = 0;
    for (int c = 0; c < kGridColumns; ++c) {
        const QString caption = model->headerData(c, Qt::Horizontal).toString();
        captionWidths[c] = std::max(kGridColumnWidths[c],
                                    captionMetrics.size(Qt::TextShowMnemonic, caption).width() + 2 * margin + 1);
        int needed = captionWidths[c];
        for (int r = 0; r < model->rowCount(); ++r)
            needed = std::max(needed, TDeviceGridDelegate::neededWidth(c, model->index(r, c).data().toString(),
                                                                       cellMetrics, cellMargin));
        // The last column's width holds what was left over, which is worked out afresh.
        if (keepWider && c != last)
            needed = std::max(needed, grid->columnWidth(c));
        widths[c] = needed;
        total += needed;
    }
    // A list not on the screen has no width of its own yet: it keeps to its columns' needs.
    const int available = grid->isVisible() ? grid->viewport()->width() : total;
    while (total > available) {
        int widest = -1;
        for (int c = 0; c < kGridColumns; ++c)
            if (widths[c] > captionWidths[c] &&
                (widest < 0 || widths[c] - captionWidths[c] > widths[widest] - captionWidths[widest]))
                widest = c;
        if (widest < 0)
            break;
        --widths[widest];
        --total;
    }
    if (total < available)
        widths[last] += available - total;
    for (int c = 0; c < kGridColumns; ++c)
        if (widths[c] != grid->columnWidth(c))
            grid->setColumnWidth(c, widths[c]);
}

// The frame of a page, made by its factory; none without one.
TBaseFrame* createFrame(const TMainWindowServices::TFrameFactory& factory, QWidget* page, IBus& bus)
{
    TBaseFrame* frame = factory ? factory(page, bus) : nullptr;
    if (!frame)
        return nullptr;
    frame->setParent(page);
    frame->hide();
    // The frame fills its page.
    if (!page->layout()) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    page->layout()->addWidget(frame);
    return frame;
}

} // namespace

TfrmMain::TfrmMain(QWidget* owner, CDeviceContainer* devices)
    : QMainWindow(owner), StaticIniFile(staticIniFile()), m_devices(devices ? devices : CDeviceContainer::getInstance())
{
    SProjectManager::getInstance()->setMainWindow(this);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Trelvan"));
    resize(1024, 700);
    // The window's design position is the centre of the desktop; the stored position moves it.
    centreOnDesktop();
    createSettingsControls();
    createShellControls();
    createCommunicationControls();
    createDeviceListControls();

    pressureMode = false;
    m_previousExceptionHandler = TApplication::setExceptionHandler(
        [this](QObject* sender, std::exception_ptr error) { onApplicationException(sender, error); });

    // The settings file is opened before the GUI state is made, because the GUI state reads its
    // folders from it.
    const bool settingsRead = openStaticIniFile();
    SProjectManager::getInstance()->getGuiState()->setState(CGuiState::STATE_IDLE);
    // A settings file that is there but cannot be read leaves the program without its saved settings
    // and instruments; the user hears of it now, not only when the file is kept at exit.
    if (!settingsRead)
        platform::messageBox(nullptr,
                             SLanguageManager::getText(1165) + QStringLiteral("\n\n") + StaticIniFile.lastError(),
                             SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Warning);

    loadSettings();

    const TMainWindowServices& services = mainWindowServices();
    if (!RefDeviceListDoc && services.createRefDeviceList) {
        RefDeviceListDoc = services.createRefDeviceList();
        if (RefDeviceListDoc && services.openRefDeviceList)
            services.openRefDeviceList(RefDeviceListDoc, RefDeviceListDoc->GetFile());
    }

    pageSetAll = {tsStartUp, tsConnection, tsDevice,     tsDeviceOstra, TabSheet5,
                  tsMixer,   tsJustieren,  tsDataLogger, tsParameter};
    pageSetStart = {tsConnection};
    pageSetConnection = {tsConnection};
    pageSetVireo3 = {tsConnection, tsDevice, tsJustieren, tsDataLogger, tsParameter, tsMixer};
    pageSetVireo = pageSetVireo3;
    pageSetOstra = {tsConnection, tsDeviceOstra, tsJustieren, tsDataLogger};
    currentPageSet = &pageSetStart;

    createFrames();
    createMenus();

    for (QWidget* page : pageSetAll)
        setPageTabVisible(page, false);
    for (QWidget* page : pageSetStart)
        setPageTabVisible(page, true);
    pcCtrl->setCurrentWidget(tsConnection);

    for (int n = 1; n <= 256; ++n)
        cboComPort->addItem(QStringLiteral("COM%1").arg(n));
    cboComPort->setCurrentIndex(1);

    clearDeviceGrid();
    setStatusText(0, QString());
    comm->setPollRow(1);
    pcCtrl->show();

    QPixmap logo;
    if (QFileInfo::exists(QStringLiteral("Logo.bmp")) && logo.load(QStringLiteral("Logo.bmp")))
        ImageLogo->setPixmap(logo);

    setCommunicationState(COMM_STATE_INIT);
    searchStarted = false;
}

TfrmMain::~TfrmMain()
{
    // The bus ends before the window's parts go: nothing it reports reaches a window half gone.
    comm->disconnect(this);
    comm->stopBus();
    // The frames go while the device container and the project manager still exist: a page that held
    // the polling gives it back as it goes (the pressure controller page does), and that reaches the
    // container. The mixer frame goes with its page.
    for (TBaseFrame** frame : {&LUTBaseFrame, &DataloggerFrame, &ParameterFrame}) {
        try {
            delete *frame;
        } catch (...) {
            platform::messageBox(nullptr, SLanguageManager::getText(102) + '\n', SLanguageManager::getText(103));
        }
        *frame = nullptr;
    }
    FormDestroy();
    TApplication::setExceptionHandler(m_previousExceptionHandler);
    try {
        delete RefDeviceListDoc;
    } catch (...) {
        platform::messageBox(nullptr, SLanguageManager::getText(102) + '\n', SLanguageManager::getText(103));
    }
    RefDeviceListDoc = nullptr;
    if (SProjectManager::hasInstance() && SProjectManager::getInstance()->mainWindow() == this)
        SProjectManager::getInstance()->setMainWindow(nullptr);
}

void TfrmMain::createShellControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    pcCtrl = new QTabWidget(central);
    pcCtrl->setObjectName(QStringLiteral("pcCtrl"));
    auto addPage = [this](const char* name, const QString& caption) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(name));
        pcCtrl->addTab(page, caption);
        return page;
    };
    // Design captions; setLanguageTexts replaces them.
    tsStartUp = addPage("tsStartUp", QStringLiteral("Start"));
    tsConnection = addPage("tsConnection", QStringLiteral("Verbindung"));
    tsDevice = addPage("tsDevice", QStringLiteral("Übersicht"));
    tsDeviceOstra = addPage("tsDeviceOstra", QStringLiteral("Übersicht"));
    TabSheet5 = addPage("TabSheet5", QString());
    tsMixer = addPage("tsMixer", QStringLiteral("Mischer"));
    tsJustieren = addPage("tsJustieren", QStringLiteral("Justieren"));
    tsDataLogger = addPage("tsDataLogger", QStringLiteral("Datenlogger"));
    tsParameter = addPage("tsParameter", QStringLiteral("Parameter"));
    pcCtrl->hide();
    // The tabs take the room of the page shown, not of the largest page: a tall page left behind
    // (the parameter pages) must not keep the device list small on every other tab.
    const auto sizeToCurrentPage = [this] {
        for (int i = 0; i < pcCtrl->count(); ++i) {
            const QSizePolicy::Policy policy = i == pcCtrl->currentIndex() ? QSizePolicy::Preferred
                                                                           : QSizePolicy::Ignored;
            pcCtrl->widget(i)->setSizePolicy(policy, policy);
        }
    };
    connect(pcCtrl, &QTabWidget::currentChanged, this, sizeToCurrentPage);
    sizeToCurrentPage();
    layout->addWidget(pcCtrl, 3);

    cboComPort->setParent(tsConnection);
    cboComPort->show();
    ImageLogo = new QLabel(tsConnection);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));

    DeviceList = new TDeviceListModel(this);
    DeviceList->setObjectName(QStringLiteral("DeviceList"));
    StringGridDeviceConnections = new QTableView(central);
    StringGridDeviceConnections->setObjectName(QStringLiteral("StringGridDeviceConnections"));
    StringGridDeviceConnections->setModel(DeviceList);
    // The captions stay where they are while the rows scroll, and never move or sort the columns.
    StringGridDeviceConnections->horizontalHeader()->setSectionsClickable(false);
    StringGridDeviceConnections->horizontalHeader()->setHighlightSections(false);
    StringGridDeviceConnections->verticalHeader()->hide();
    StringGridDeviceConnections->verticalHeader()->setDefaultSectionSize(19);
    StringGridDeviceConnections->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: the highlighted row is the selected instrument.
    StringGridDeviceConnections->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridDeviceConnections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A window narrower than the grid's captions scrolls the grid instead of hiding its last columns.
    StringGridDeviceConnections->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int c = 0; c < kGridColumns; ++c)
        StringGridDeviceConnections->setColumnWidth(c, kGridColumnWidths[c]);
    // Values fit their columns as the captions do: a column grows with what its rows show.
    const auto fitToValues = [this] { fitColumns(StringGridDeviceConnections, true); };
    connect(DeviceList, &QAbstractItemModel::dataChanged, this,
            [this, widths = std::make_shared<TCellWidths>()](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                                             const QList<int>& roles) {
                if (!changedValuesFit(StringGridDeviceConnections, *widths, topLeft, bottomRight, roles))
                    fitColumns(StringGridDeviceConnections, true);
            });
    connect(DeviceList, &QAbstractItemModel::rowsInserted, this, fitToValues);
    connect(DeviceList, &QAbstractItemModel::modelReset, this, fitToValues);
    new TGridWidthHook(StringGridDeviceConnections);
    // A tall page (the parameter pages) leaves the list its header and six rows.
    StringGridDeviceConnections->setMinimumHeight(StringGridDeviceConnections->horizontalHeader()->sizeHint().height() +
                                                  6 * 19 + 2 * StringGridDeviceConnections->frameWidth());
    layout->addWidget(StringGridDeviceConnections, 1);

    for (int i = 0; i < 2; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    }
    StatusPanels[0]->setFixedWidth(500);
    StatusPanels[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(StatusPanels[0]);
    statusBar()->addWidget(StatusPanels[1], 1);

    MenuItemExtras_ShowSerialMonitor = new QAction(this);
    MenuItemExtras_ShowSerialMonitor->setObjectName(QStringLiteral("MenuItemExtras_ShowSerialMonitor"));
    MenuItemExtras_ShowSerialMonitor->setCheckable(true);
    MenuItemFirmwareUpdate = new QAction(QStringLiteral("Firmware update"), this);
    MenuItemFirmwareUpdate->setObjectName(QStringLiteral("MenuItemFirmwareUpdate"));
    connect(MenuItemFirmwareUpdate, &QAction::triggered, this, [this] { MenuItemFirmwareUpdateClick(); });

    comm = new CCommController(m_devices, this);
    // The user's commands to the instruments run on the bus.
    comm->startBusThread();
    TimerCommunication = new QTimer(this);
    TimerCommunication->setObjectName(QStringLiteral("TimerCommunication"));
    TimerCommunication->setInterval(50);
    connect(comm, &CCommController::stateChanged, this, [this](int state) { communicationStateChanged(state); });
}

void TfrmMain::createFrames()
{
    const TMainWindowServices& services = mainWindowServices();
    if (!LUTBaseFrame)
        LUTBaseFrame = createFrame(services.createLUTBaseFrame, tsJustieren, *comm);
    if (!DataloggerFrame)
        DataloggerFrame = createFrame(services.createDataloggerFrame, tsDataLogger, *comm);
    if (!ParameterFrame)
        ParameterFrame = createFrame(services.createParameterFrame, tsParameter, *comm);
    if (!MixFrame)
        MixFrame = createFrame(services.createMixFrame, tsMixer, *comm);
    // A page without its frame (a window made without that factory, as the shell's own tests make
    // it) would be empty: its tab is disabled.
    const struct {
        QWidget* page;
        bool built;
    } pages[] = {{tsJustieren, bool(services.createLUTBaseFrame)},
                 {tsDataLogger, bool(services.createDataloggerFrame)},
                 {tsParameter, bool(services.createParameterFrame)},
                 {tsMixer, bool(services.createMixFrame)}};
    for (const auto& p : pages)
        pcCtrl->setTabEnabled(pcCtrl->indexOf(p.page), p.built);
    m_recorders.clear();
    for (TBaseFrame* frame : {LUTBaseFrame, DataloggerFrame, ParameterFrame, MixFrame})
        if (auto* recorder = dynamic_cast<IRecorder*>(frame)) {
            m_recorders << recorder;
            recorder->SetSetpointWrittenHandler([this](const QString& serial, float value, int parameterId) {
                showRunSetpoint(serial, value, parameterId);
            });
        }
}

void TfrmMain::setPageTabVisible(QWidget* page, bool visible)
{
    const int index = pcCtrl->indexOf(page);
    if (index >= 0)
        pcCtrl->setTabVisible(index, visible);
}

bool TfrmMain::isPageTabVisible(QWidget* page) const
{
    const int index = pcCtrl->indexOf(page);
    return index >= 0 && pcCtrl->isTabVisible(index);
}

QList<QWidget*> TfrmMain::visiblePages() const
{
    QList<QWidget*> pages;
    for (int i = 0; i < pcCtrl->count(); ++i)
        if (pcCtrl->isTabVisible(i))
            pages.append(pcCtrl->widget(i));
    return pages;
}

void TfrmMain::clearDeviceGrid() { DeviceList->clear(); }

int TfrmMain::currentGridRow() const
{
    const QModelIndex current = StringGridDeviceConnections->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QString TfrmMain::currentGridSerial() const { return DeviceList->serialOf(currentGridRow()); }

void TfrmMain::setStatusText(int panel, const QString& templateText, const QList<TTextNo>& numbers)
{
    if (panel < 0 || panel > 1)
        return;
    m_statusTemplates[panel] = templateText;
    m_statusNumbers[panel] = numbers;
    updateStatusPanel(panel);
}

void TfrmMain::updateStatusPanel(int panel)
{
    if (panel < 0 || panel > 1)
        return;
    const QString& tmpl = m_statusTemplates[panel];
    QString text;
    int pos = 0;
    for (TTextNo number : m_statusNumbers[panel]) {
        const int marker = tmpl.indexOf(QLatin1String("%s"), pos);
        if (marker < 0)
            break;
        // The piece up to its marker is formatted with the text as its one argument.
        QString piece = tmpl.mid(pos, marker - pos);
        piece.replace(QLatin1String("%%"), QLatin1String("%"));
        text += piece + textOf(number);
        pos = marker + 2;
    }
    text += tmpl.mid(pos);
    StatusPanels[panel]->setText(text);
}

QString TfrmMain::statusPanelText(int panel) const
{
    return panel >= 0 && panel <= 1 ? StatusPanels[panel]->text() : QString();
}

void TfrmMain::setLanguageTexts()
{
    const struct {
        QWidget* page;
        TTextNo text;
    } tabs[] = {{tsStartUp, textNo(1)},     {tsConnection, textNo(2)}, {tsDevice, textNo(3)},
                {tsDeviceOstra, textNo(4)}, {tsJustieren, textNo(5)},  {tsDataLogger, textNo(6)},
                {tsMixer, textNo(1058)},    {tsParameter, textNo(7)}};
    for (const auto& tab : tabs)
        pcCtrl->setTabText(pcCtrl->indexOf(tab.page), textOf(tab.text));

    DeviceList->captionsChanged();
    fitColumns(StringGridDeviceConnections, false);

    updateStatusPanel(0);
    setDeviceListLanguageTexts();
    setMenuLanguageTexts();
    updateStatusPanel(1);
    for (TBaseFrame* frame : {LUTBaseFrame, DataloggerFrame, ParameterFrame, MixFrame})
        if (frame)
            frame->SetLanguageTexts();
}

bool TfrmMain::setCommunicationState(int state)
{
    // The tick follows the state by the controller's report (communicationStateChanged).
    return comm->setState(state);
}

void TfrmMain::communicationStateChanged(int state)
{
    if (CCommController::tickRuns(state, recorderRunHoldsBus()))
        TimerCommunication->start();
    else
        TimerCommunication->stop();
}

QString TfrmMain::uncaughtErrorText(QObject* sender, std::exception_ptr error)
{
    QString className, message;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CExceptions& e) {
        className = QStringLiteral("CExceptions");
        message = e.count() > 0 ? e.last().getMessage() : QString();
    } catch (const std::exception& e) {
        className = demangledClassName(typeid(e));
        message = exceptionText(e);
    } catch (const CRefusal& e) {
        className = QStringLiteral("CRefusal");
        message = e.getText();
    } catch (const CPortLost& e) {
        className = QStringLiteral("CPortLost");
        message = QString::number(e.getNumber());
    } catch (...) {
    }
    QString text = languageTextOrEmpty(123);
    text += QStringLiteral("\r\nClassName=") + className;
    text += QStringLiteral("\r\nMsg=") + message;
    text += QStringLiteral("\r\nStack-Trace=");
    text += QStringLiteral("\r\nSender=");
    if (sender)
        text += QStringLiteral("Sender:") + demangledClassName(typeid(*sender));
    return text;
}

void TfrmMain::onApplicationException(QObject* sender, std::exception_ptr error)
{
    try {
        const CExceptions list(uncaughtErrorText(sender, error), QStringLiteral("TfrmMain"),
                               QStringLiteral("MainWindow"), 555, 0);
        TfrmExceptionsForm::showModal(this, list);
    } catch (...) {
        TApplication::showStandardError(std::current_exception());
        QCoreApplication::exit(1);
    }
}

void TfrmMain::createSettingsControls()
{
    cboComPort = new QComboBox(this);
    cboComPort->setObjectName(QStringLiteral("cboComPort"));
    cboComPort->hide();

    PopupMenuReadFilter = new QMenu(this);
    PopupMenuReadFilter->setObjectName(QStringLiteral("PopupMenuReadFilter"));
    MenuItemFilterOff = PopupMenuReadFilter->addAction(QStringLiteral("Filter - Aus"));
    MenuItemFilterMedium = PopupMenuReadFilter->addAction(QStringLiteral("Filter - Mittel"));
    MenuItemFilterSlow = PopupMenuReadFilter->addAction(QStringLiteral("Filter - Langsam"));
    const QList<QAction*> items{MenuItemFilterOff, MenuItemFilterMedium, MenuItemFilterSlow};
    for (int mode = 0; mode < items.size(); ++mode) {
        items[mode]->setCheckable(true);
        connect(items[mode], &QAction::triggered, this, [this, mode] { setReadFilterMode(mode); });
    }
}

void TfrmMain::setReadFilterMode(int mode)
{
    m_readFilterMode = mode;
    MenuItemFilterOff->setChecked(mode == 0);
    MenuItemFilterMedium->setChecked(mode == 1);
    MenuItemFilterSlow->setChecked(mode == 2);
}

void TfrmMain::centreOnDesktop()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = frameGeometry().size();
    move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmMain::FormShow()
{
    loadSettings();
    setLanguageTexts();
    TimerCommunication->start();
    startCommunication();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!OnCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit closed();
}

bool TfrmMain::OnCloseQuery()
{
    const int previousState = getCommunicationState();
    SProjectManager::getInstance()->setCommunicationState(COMM_STATE_PAUSED);
    bool canClose = true;
    try {
        // Both frames are asked, also when the first refuses.
        if (LUTBaseFrame && !LUTBaseFrame->CanClose())
            canClose = false;
        if (DataloggerFrame && !DataloggerFrame->CanClose())
            canClose = false;
    } catch (...) {
        // Changes that could not be saved keep the window open.
        canClose = false;
        TfrmExceptionsForm::showCaught(this, QStringLiteral("TfrmMain"), QStringLiteral("MainWindow"), __LINE__);
    }
    if (CDeviceContainer::hasInstance())
        CDeviceContainer::getInstance()->abortSearch();
    // A refused close goes on as before: the polling is not left paused.
    if (!canClose)
        SProjectManager::getInstance()->setCommunicationState(previousState);
    return canClose;
}

void TfrmMain::FormClose() { saveSettings(); }

void TfrmMain::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // The bus works on the device container's objects: it ends before they go. Commands it did not
    // run report nothing any more: their hourglass goes with them.
    comm->stopBus();
    if (m_commandsInFlight > 0) {
        m_commandsInFlight = 0;
        platform::setHourglass(false);
    }
    if (RefDeviceListDoc)
        RefDeviceListDoc->DeleteAllViews();
    saveSettings();
    SProjectManager::destroyInstance();
    CDeviceContainer::destroyInstance();
}
