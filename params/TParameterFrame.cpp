/*
 * Builds the option buttons of the parameter tab, decides which may be used and brings one page at
 * a time to the front. ShowFrame fetches the instrument's inputs over the bus, and its reply
 * enables the buttons and re-selects the remembered page. Clicks, sheet changes and that reply all
 * run through ShowOptions1Page or ShowOptions2Page into ShowPageOf, which makes the page on
 * demand, and ShowOnlyPage, which hides the others and lets it read. Buttons, pages and grey
 * images share one index, the page tag, so a button must carry its final tag before it is used as
 * one.
 */
#include "TParameterFrame.h"

#include "AppPaths.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "TDocument.h"
#include "TParamAdjustRange.h"
#include "TParamBackupCompare.h"
#include "TParamBaseOption.h"
#include "TParamDisplay.h"
#include "TParamExtrasView.h"
#include "TParamFilter.h"
#include "TParamLutDaten.h"
#include "TParamPageJobs.h"
#include "TParamProfibusView.h"
#include "TParamSetpointDelay.h"
#include "TParamSignalView.h"
#include "TParamViewAlarm.h"
#include "TPressureControllerView.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The caption text of each tag's button; none: the design caption stays.
TTextNo captionOf(int tag)
{
    switch (tag) {
    case TAG_BACKUP: return textNo(276);
    case TAG_MEASURING_RANGE: return textNo(277);
    case TAG_FILTER: return textNo(278);
    case TAG_ALARM: return textNo(643);
    case TAG_SIGNALS: return textNo(644);
    case TAG_EXTRAS: return textNo(645);
    case TAG_PRESSURE_CONTROLLER: return textNo(646);
    case TAG_LOOKUP_DATA: return textNo(958);
    case TAG_SETPOINT_DELAY: return textNo(1048);
    case TAG_DISPLAY: return textNo(1086);
    // Ends here for TAG_PROFIBUS too, so its button keeps the caption "Profibus" in every
    // language.
    default: return TTextNo();
    }
}

const char* const kTagProperty = "tag";

// The frame's scheme picture, drawn as the other tabs' pictures are: an instrument on its line, its
// parameter list and the settings it is given.
QPixmap schemePicture(const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const int mid = size.height() / 2;
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 3));
    // The line stops at x 260 and goes on at 320: the gap is exactly the parameter list drawn
    // there, 60 wide from x 260.
    p.drawLine(10, mid, 260, mid);
    p.drawLine(320, mid, 370, mid);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x70, 0x70, 0x70));
    p.drawRect(10, mid - 13, 26, 26);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0x3a, 0x6c, 0xc8));
    p.drawRect(QRect(120, mid - 18, 70, 36));
    // the parameter list
    const QRect list(260, 6, 60, size.height() - 12);
    p.setBrush(Qt::white);
    p.drawRect(list);
    for (int y = list.top() + 8; y < list.bottom() - 4; y += 7)
        p.drawLine(list.left() + 8, y, list.right() - 8, y);
    // the settings: three sliders
    for (int i = 0; i < 3; ++i) {
        // The sliders lie at y 16, 36 and 56 with their handles at x 400, 440 and 480; each handle
        // is 12 high and starts 6 above its line, so it sits centred on it.
        const int y = 16 + i * 20;
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
        p.drawLine(380, y, size.width() - 50, y);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0xa6, 0xca, 0xf0));
        p.drawRect(QRect(400 + i * 40, y - 6, 10, 12));
    }
    return picture;
}

// No button gives -1, which matches no page. A button without the property would read as 0, a
// valid index, so makeButton sets the property on every button.
int tagOf(const QToolButton* button) { return button ? button->property(kTagProperty).toInt() : -1; }

} // namespace

TParamPageFactories standardParamPages()
{
    // Tags not assigned below keep an empty std::function; calling one would throw, which is why
    // ShowPageOf tests the factory first.
    TParamPageFactories pages;
    pages[TAG_BACKUP] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamBackupCompare(owner, host);
    };
    pages[TAG_SETPOINT_DELAY] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamSetpointDelay(owner, host);
    };
    pages[TAG_ALARM] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamViewAlarm(owner, host);
    };
    pages[TAG_EXTRAS] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamExtrasView(owner, host);
    };
    pages[TAG_PROFIBUS] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamProfibusView(owner, host);
    };
    pages[TAG_DISPLAY] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamDisplay(owner, host);
    };
    pages[TAG_MEASURING_RANGE] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamAdjustRange(owner, host);
    };
    pages[TAG_SIGNALS] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamSignalView(owner, host);
    };
    pages[TAG_FILTER] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamFilter(owner, host);
    };
    pages[TAG_LOOKUP_DATA] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TParamLutDaten(owner, host);
    };
    pages[TAG_PRESSURE_CONTROLLER] = [](QWidget* owner, const TParamPageHost& host) -> TParamBaseOption* {
        return new TPressureControllerView(owner, host);
    };
    return pages;
}

TParameterFrame::TParameterFrame(QWidget* owner, const TParamPageHost& host, const TParamPageFactories& pages)
    : TBaseFrame(owner), m_host(host), m_factories(pages)
{
    setObjectName(QStringLiteral("TParameterFrame"));
    GroupBox1a->setTitle(QStringLiteral("Optionen"));
    Image1->setPixmap(schemePicture(Image1->minimumSize()));
    const QString filter = t(556) + QStringLiteral(" (*.tprm)|*.tprm");
    OpenDialog1.DefaultExt = QStringLiteral("tprm");
    OpenDialog1.Filter = filter;
    SaveDialog1.InitialDir = platform::programFolder();
    SaveDialog1.DefaultExt = QStringLiteral("tprm");
    SaveDialog1.Filter = filter;

    // The column of the option buttons is as wide as its buttons need, the pressed one's frame
    // included, rather than the base frame's fixed least width, which cut their right edge.
    GroupBox1a->setMinimumWidth(0);
    // A layout made with a widget as its parent installs itself there and belongs to it, so
    // neither this one nor the sheets' layouts need deleting.
    auto* groupLayout = new QVBoxLayout(GroupBox1a);
    PanelBtnContainer = new QWidget(GroupBox1a);
    PanelBtnContainer->setObjectName(QStringLiteral("PanelBtnContainer"));
    groupLayout->addWidget(PanelBtnContainer);
    auto* panelLayout = new QVBoxLayout(PanelBtnContainer);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(PanelBtnContainer);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Both option tabs show whole beside any page: the column is as wide as they need, never cut or
    // scrolled.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->setElideMode(Qt::ElideNone);
    panelLayout->addWidget(PageControl1);
    PageParameter1 = new QWidget;
    PageParameter1->setObjectName(QStringLiteral("PageParameter1"));
    PageParameter2 = new QWidget;
    PageParameter2->setObjectName(QStringLiteral("PageParameter2"));
    PageControl1->addTab(PageParameter1, QStringLiteral("Options 1"));
    PageControl1->addTab(PageParameter2, QStringLiteral("Options 2"));

    // The buttons lie one below the other without gaps, so that the column fits the tab at the
    // smallest height the window allows.
    auto* sheet1 = new QVBoxLayout(PageParameter1);
    sheet1->setContentsMargins(2, 2, 2, 2);
    sheet1->setSpacing(0);
    // The last argument is a form tag, unique only within its sheet: 1 stands for both
    // BntMessbereich and BntProfibus. It serves the stored choice alone and is replaced by the
    // page tag further down.
    BntMessbereich = makeButton(PageParameter1, "BntMessbereich", QStringLiteral("Messbereich"), 1);
    BtnFilter = makeButton(PageParameter1, "BtnFilter", QStringLiteral("Filter"), 2);
    BtnSignale = makeButton(PageParameter1, "BtnSignale", QStringLiteral("Signale"), 4);
    BtnAlarm = makeButton(PageParameter1, "BtnAlarm", QStringLiteral("Alarm"), 3);
    BtnExtra = makeButton(PageParameter1, "BtnExtra", QStringLiteral("Extra"), 5);
    BtnBackup = makeButton(PageParameter1, "BtnBackup", QStringLiteral("Backup"), 0);
    for (QToolButton* b : {BntMessbereich, BtnFilter, BtnSignale, BtnAlarm, BtnExtra, BtnBackup})
        sheet1->addWidget(b);
    sheet1->addStretch(1);
    ImageAlarmOn = new QLabel(BtnAlarm);
    ImageAlarmOn->setObjectName(QStringLiteral("ImageAlarmOn"));
    ImageAlarmOn->setText(QStringLiteral("!"));
    ImageAlarmOn->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    ImageAlarmOn->setProperty(kTagProperty, 0);
    ImageAlarmOn->hide();

    auto* sheet2 = new QVBoxLayout(PageParameter2);
    sheet2->setContentsMargins(2, 2, 2, 2);
    sheet2->setSpacing(0);
    BntProfibus = makeButton(PageParameter2, "BntProfibus", QStringLiteral("Profibus"), 1);
    BtnDruckregler = makeButton(PageParameter2, "BtnDruckregler", QStringLiteral("Druckregler"), 2);
    BtnLUTDatensatz = makeButton(PageParameter2, "BtnLUTDatensatz", QStringLiteral("LUT Daten"), 0);
    BtnSetpointDelay = makeButton(PageParameter2, "BtnSetpointDelay", QStringLiteral("Set-point delay"), 3);
    ButtonDisplay = makeButton(PageParameter2, "ButtonDisplay", QStringLiteral("Display"), 4);
    for (QToolButton* b : {BntProfibus, BtnDruckregler, BtnLUTDatensatz, BtnSetpointDelay, ButtonDisplay})
        sheet2->addWidget(b);
    sheet2->addStretch(1);

    // A page that needs more room than the tab leaves scrolls rather than squeeze its controls.
    PageScroller = new QScrollArea(this);
    PageScroller->setObjectName(QStringLiteral("PageScroller"));
    PageScroller->setFrameShape(QFrame::NoFrame);
    // Lets the panel grow with the viewport but not shrink below what its layout needs; from there
    // on the area scrolls.
    PageScroller->setWidgetResizable(true);
    PanelFrameContainer = new QWidget;
    PanelFrameContainer->setObjectName(QStringLiteral("PanelFrameContainer"));
    new QVBoxLayout(PanelFrameContainer);
    PanelFrameContainer->layout()->setContentsMargins(0, 0, 0, 0);
    PageScroller->setWidget(PanelFrameContainer);
    // The cast relies on the base frame having installed a QGridLayout; FitPicture makes the same
    // assumption.
    static_cast<QGridLayout*>(layout())->addWidget(PageScroller, 1, 1);
    // The panel's LayoutRequest events are what tells the frame that a page appeared, vanished or
    // changed its needs; see eventFilter.
    PanelFrameContainer->installEventFilter(this);

    // the grey images, named after their buttons
    const struct {
        // BtnAlarm has no entry, so its slot in m_greyImages stays null and UpdateGreyImages
        // passes over it.
        QToolButton* button;
        const char* image;
    } greys[] = {{BntMessbereich, "ImageMessbereich"},
                 {BtnFilter, "ImageFilter"},
                 {BtnSignale, "ImageSignale"},
                 {BtnExtra, "ImageExtra"},
                 {BtnBackup, "ImageBackup"},
                 {BntProfibus, "ImageProfibus"},
                 {BtnDruckregler, "ImageDruckregler"},
                 {BtnLUTDatensatz, "ImageLutDAten"},
                 {BtnSetpointDelay, "ImageSetpoinDelayGrayed"},
                 {ButtonDisplay, "ImageDispayGrayed"}};

    // Must exist before CreateViews, which registers the frame as a view on it. The frame owns it
    // and deletes it in DeleteAllPages.
    Document = new TDocument;
    Document->Open(QStringLiteral("noname.tprm"));
    CreateViews();

    // The stored choice presses the buttons that carry it as their form tag; the pages shown first
    // are those of the remembered tags below all the same.
    SetButtonsDown(staticIniFile().readInteger(QStringLiteral("Programm"), QStringLiteral("ParameterIndex"), 0));

    const struct {
        QToolButton* button;
        int tag;
    } tags[] = {{BtnBackup, TAG_BACKUP},
                {BntMessbereich, TAG_MEASURING_RANGE},
                {BtnFilter, TAG_FILTER},
                {BtnAlarm, TAG_ALARM},
                {BtnSignale, TAG_SIGNALS},
                {BtnExtra, TAG_EXTRAS},
                {BntProfibus, TAG_PROFIBUS},
                {BtnDruckregler, TAG_PRESSURE_CONTROLLER},
                {BtnLUTDatensatz, TAG_LOOKUP_DATA},
                {BtnSetpointDelay, TAG_SETPOINT_DELAY},
                {ButtonDisplay, TAG_DISPLAY}};
    // From here on a button's property is its page tag. The click handler reads the property at
    // the time of the click, so it needs no change.
    for (const auto& entry : tags) {
        entry.button->setProperty(kTagProperty, entry.tag);
        m_buttons[size_t(entry.tag)] = entry.button;
    }
    for (const auto& g : greys) {
        auto* image = new QLabel(g.button);
        image->setObjectName(QLatin1String(g.image));
        image->setStyleSheet(QStringLiteral("background-color: rgba(160, 160, 160, 150);"));
        image->hide();
        // Indexed by the tag just assigned. With the form tags the two sheets would overwrite each
        // other's images, as their numbers repeat.
        m_greyImages[size_t(tagOf(g.button))] = image;
    }
    m_tag1 = TAG_MEASURING_RANGE;
    m_tag2 = TAG_PROFIBUS;
    // Done before currentChanged is connected, so that choosing the first sheet does not run
    // PageControl1Changing and ask for a page before any instrument was read.
    PageControl1->setCurrentWidget(PageParameter2);

    // every button is disabled until an instrument's rules enabled it
    for (QToolButton* b : m_buttons)
        if (b)
            b->setEnabled(false);
    UpdateGreyImages();
    PanelBtnContainer->setEnabled(false);

    // Connected last, and the signal comes after the change, so currentWidget() is already the new
    // sheet when the handler runs.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageControl1Changing(index); });
}

TParameterFrame::~TParameterFrame()
{
    // Only the choice of the first sheet is kept between sessions; m_tag2 starts at the Profibus
    // page each time.
    staticIniFile().writeInteger(QStringLiteral("Programm"), QStringLiteral("ParameterIndex"), m_tag1);
    // Taken off before the pages go, so that no layout event during the teardown reaches
    // FitPicture, which walks m_pages.
    PanelFrameContainer->removeEventFilter(this);
    DeleteAllPages();
}

QToolButton* TParameterFrame::makeButton(QWidget* parent, const char* name, const QString& caption, int formTag)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    // A click toggles a checkable button by itself; SetButtonsDown in the handler then sets the
    // state from the tag, so a second click on the pressed button leaves it pressed. setChecked
    // does not emit clicked, so the handler is not entered again.
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setMinimumSize(190, 48);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setProperty(kTagProperty, formTag);
    connect(b, &QToolButton::clicked, this, [this, b] {
        SetButtonsDown(tagOf(b));
        RadioGroupOptionsClick(b);
    });
    return b;
}

QString TParameterFrame::GetTitle() { return t(7); }

void TParameterFrame::CreateViews() { Document->AddView(this); }

bool TParameterFrame::CanClose() { return TBaseFrame::CanClose(); }

TParamBaseOption* TParameterFrame::Page(int tag) const
{
    // The range check makes a tag outside the array an ordinary "no page" for the callers, instead
    // of a read past the end.
    return tag >= 0 && tag < kParamPageTags ? m_pages[size_t(tag)] : nullptr;
}

TParamBaseOption* TParameterFrame::VisiblePage() const
{
    // isHidden() looks at the page's own flag only, unlike isVisible(), which would also turn
    // false when the frame around it is not on the screen.
    for (TParamBaseOption* page : m_pages)
        if (page && !page->isHidden())
            return page;
    return nullptr;
}

QToolButton* TParameterFrame::Button(int tag) const
{
    return tag >= 0 && tag < kParamPageTags ? m_buttons[size_t(tag)] : nullptr;
}

QLabel* TParameterFrame::GreyImage(int tag) const
{
    return tag >= 0 && tag < kParamPageTags ? m_greyImages[size_t(tag)] : nullptr;
}

bool TParameterFrame::IsOptions1Tag(int tag) const
{
    // Set-point delay and display have their buttons on the second sheet but are accepted here as
    // well: a click on the frame's background with the first sheet in front chooses the set-point
    // delay page, and it has to pass this test.
    return (tag >= TAG_BACKUP && tag <= TAG_EXTRAS) || tag == TAG_SETPOINT_DELAY || tag == TAG_DISPLAY;
}

void TParameterFrame::ShowFrame()
{
    TBaseFrame::ShowFrame();
    CDeviceContainer* container = CDeviceContainer::hasInstance() ? CDeviceContainer::getInstance() : nullptr;
    CDeviceNew* device = container ? container->getActiveDevice() : nullptr;
    // Locks all buttons at once, whatever their own state, until the reply has come. With no
    // instrument, or one that is switched off, they stay locked.
    PanelBtnContainer->setEnabled(false);
    if (!device) {
        // nothing to show a page for: no page stays from an instrument shown before
        ShowOnlyPage(TAG_NO_PAGE);
        return;
    }
    const QString name = container->getActiveDeviceName();
    // Whether the instrument is on and its type are the device's, read on the bus with the rest.
    auto inputs = std::make_shared<TParamButtonInputs>();
    auto switchedOff = std::make_shared<bool>(false);
    // Numbers the requests so that an outdated reply can be told apart. If the frame is shown
    // twice and request 5 is out, the reply to request 4 finds 4 != 5 and changes nothing.
    const int request = ++m_inputsRequest;
    m_inputsPending = true;
    auto apply = [this, request, inputs, switchedOff](const TBusOutcome& outcome) {
        // Comes ahead of every early return, so that an outdated reply, a hidden frame or a
        // switched-off instrument does not leave the hourglass standing.
        platform::setHourglass(false);
        // An outdated reply also leaves m_inputsPending set, because the newer request is still
        // under way.
        if (request != m_inputsRequest)
            return;
        m_inputsPending = false;
        // The user may have left the tab meanwhile. The inputs are dropped then, and the next
        // ShowFrame asks again.
        if (!IsFrameVisible())
            return;
        if (*switchedOff) {
            ShowOnlyPage(TAG_NO_PAGE);
            return;
        }
        // what could not be read offers nothing that depends on it
        if (outcome.kind != TBusOutcome::Kind::Done) {
            // The job reads the type first, so it may be known although a later read failed. It is
            // kept for the rules of the kind, while functions and firmware go back to their
            // defaults rather than stay half read.
            const enumDeviceType type = inputs->type;
            *inputs = TParamButtonInputs();
            inputs->type = type;
            TParamBaseOption::ShowBusFailure(outcome);
        }
        m_inputs = *inputs;
        // Must precede the choice of the page: Qt reports a child of a disabled widget as
        // disabled, so ShowPageOf would find every button locked and show no page.
        PanelBtnContainer->setEnabled(true);
        EnableOptionButtons();
        const bool options1 = PageControl1->currentWidget() == PageParameter1;
        QToolButton chosen;
        chosen.setProperty(kTagProperty, options1 ? m_tag1 : m_tag2);
        RadioGroupOptionsClick(&chosen);
        UpdateGreyImages();
    };
    platform::setHourglass(true);
    // Without a bus the reply runs at once with the outcome NotRun, so the failure is shown and
    // the rules work on default inputs.
    if (!m_host.bus) {
        TBusOutcome none;
        none.kind = TBusOutcome::Kind::NotRun;
        apply(none);
        return;
    }
    m_host.bus->submit(
        [name, inputs, switchedOff] {
            // The job carries the name and looks the instrument up when it runs, as the pointer
            // from ShowFrame may be outdated by then. An instrument no longer found ends the job
            // with a refusal that names it.
            CDeviceNew* d = CDeviceContainer::getInstance()->getDeviceByName(name);
            if (!d)
                throw CRefusal(SLanguageManager::getText(1175).arg(name));
            // Asked before anything else, so that a switched-off instrument is not queried for its
            // type and functions.
            if (!d->getDeviceIsOn()) {
                *switchedOff = true;
                return;
            }
            inputs->type = d->getDeviceType();
            inputs->controller = parampage::functionSelected(d, 2);
            inputs->profibus = parampage::functionSelected(d, 3);
            inputs->pressure = parampage::functionSelected(d, 4);
            inputs->display = parampage::functionSelected(d, 8);
            inputs->firmware = parampage::firmwareText(d);
        },
        this, apply);
}

void TParameterFrame::HideFrame()
{
    // A frame that is already hidden is left alone, so its pages are not told a second time that
    // they were left.
    if (!IsFrameVisible())
        return;
    TBaseFrame::HideFrame();
    ShowOnlyPage(TAG_NO_PAGE);
    // leaving the tab lets go of the bus that a page may still hold
    if (m_host.bus)
        for (TParamBaseOption* page : m_pages)
            if (page)
                m_host.bus->releaseBus(page);
}

void TParameterFrame::mouseReleaseEvent(QMouseEvent* event)
{
    TBaseFrame::mouseReleaseEvent(event);
    // childAt() finds no control under the pointer, so the frame's own surface was hit. The rect()
    // test drops a press that was dragged outside before the release.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && !childAt(event->pos()))
        RadioGroupOptionsClick(nullptr);
}

void TParameterFrame::resizeEvent(QResizeEvent* event)
{
    TBaseFrame::resizeEvent(event);
    FitPicture();
}

bool TParameterFrame::eventFilter(QObject* watched, QEvent* event)
{
    // the shown page, or what it needs, changed
    if (watched == PanelFrameContainer && event->type() == QEvent::LayoutRequest)
        FitPicture();
    // The event is only watched, never consumed; the panel still has to carry out its own layout.
    return TBaseFrame::eventFilter(watched, event);
}

void TParameterFrame::FitPicture()
{
    // The scheme picture heads the page while the page fits below it whole; where it does not, the
    // picture gives way (a page that does not fit even then scrolls).
    auto* grid = static_cast<QGridLayout*>(layout());
    const QMargins margins = grid->contentsMargins();
    // The room is taken from the frame's height and the picture counts with its minimum height.
    // Neither depends on whether the picture is shown, so showing or hiding it does not overturn
    // the decision. With room 500, picture 80 and spacing 6, a page needing 400 keeps the picture
    // (486), one needing 420 loses it (506).
    const int room = height() - margins.top() - margins.bottom();
    int needed = 0;
    if (VisiblePage()) {
        QLayout* pages = PanelFrameContainer->layout();
        needed = PanelFrameContainer->minimumSizeHint().height();
        // Wrapped texts need more height the narrower the page is, which the plain size hint does
        // not tell; the larger of the two values counts.
        if (pages->hasHeightForWidth())
            needed = std::max(needed, pages->totalHeightForWidth(PageScroller->viewport()->width()));
    }
    const bool fits = Image1->minimumHeight() + grid->verticalSpacing() + needed <= room;
    // True only when the present state is the wrong one: hidden though it fits, or shown though it
    // does not. Otherwise nothing is touched and no new layout is set off.
    if (Image1->isHidden() == fits)
        Image1->setVisible(fits);
}

void TParameterFrame::RadioGroupOptionsClick(QToolButton* sender)
{
    // If the second sheet was in front, this change runs PageControl1Changing first, which shows
    // the page of the old m_tag1; the alarm page then replaces it below.
    if (sender == BtnAlarm)
        PageControl1->setCurrentWidget(PageParameter1);
    const int tag = sender ? tagOf(sender) : TAG_SETPOINT_DELAY;
    // Only a click without a button needs this, as the buttons' own handler has set the pressed
    // state already. If the set-point delay button is disabled, all buttons are released.
    if (!sender)
        SetButtonsDown(Button(tag) && Button(tag)->isEnabled() ? tag : TAG_NO_PAGE);
    // The sheet in front, not the button, decides which memory takes the tag. It is remembered
    // even if its button is disabled and no page appears.
    if (PageControl1->currentWidget() == PageParameter1) {
        m_tag1 = tag;
        ShowOptions1Page(tag);
    } else {
        m_tag2 = tag;
        ShowOptions2Page(tag);
    }
}

void TParameterFrame::ShowOptions1Page(int tag)
{
    // Any other tag is ignored and the present page stays, whereas a tag with a disabled button
    // clears the panel in ShowPageOf.
    if (IsOptions1Tag(tag))
        ShowPageOf(tag, true);
}

void TParameterFrame::ShowOptions2Page(int tag)
{
    // Tag 9 has no button; passed on, it would clear the panel instead of being ignored.
    if (tag >= TAG_PROFIBUS && tag <= TAG_DISPLAY && tag != 9)
        ShowPageOf(tag, false);
}

void TParameterFrame::ShowPageOf(int tag, bool options1)
{
    QToolButton* button = Button(tag);
    // Returns before the bracket below is opened, so the busy mark is never set without being
    // taken back.
    if (!button || !button->isEnabled()) {
        ShowOnlyPage(TAG_NO_PAGE);
        return;
    }
    // the measuring-range and display pages keep the user from switching while they are shown
    const bool bracket = options1 && (tag == TAG_MEASURING_RANGE || tag == TAG_DISPLAY);
    if (bracket) {
        SProjectManager::getInstance()->setPageBusy(true);
        PanelBtnContainer->setEnabled(false);
    }
    // Made once and kept until DeleteAllPages; later clicks reuse the page with whatever it holds.
    // A tag without a factory leaves the slot empty, and ShowOnlyPage then merely hides the
    // others.
    if (!m_pages[size_t(tag)] && m_factories[size_t(tag)]) {
        TParamBaseOption* page = m_factories[size_t(tag)](this, m_host);
        page->setParent(PanelFrameContainer);
        PanelFrameContainer->layout()->addWidget(page);
        // Kept out of sight so that VisiblePage and FitPicture do not count it yet; this frame
        // never calls show() on a page itself.
        page->hide();
        // The document is handed over only at creation, and only to pages first made from the
        // first sheet, the backup page excepted.
        if (options1 && tag != TAG_BACKUP)
            page->SetDocument(Document);
        // Only the backup page gets this switch, with which it can lock the two sheets against a
        // change. It captures the frame, which is valid because the frame deletes its pages
        // itself.
        if (auto* backup = dynamic_cast<TParamBackupCompare*>(page))
            backup->SetOptionTabsSwitch([this](bool enabled) { PageControl1->setEnabled(enabled); });
        m_pages[size_t(tag)] = page;
    }
    ShowOnlyPage(tag);
    if (bracket) {
        PanelBtnContainer->setEnabled(true);
        SProjectManager::getInstance()->setPageBusy(false);
    }
}

void TParameterFrame::ShowOnlyPage(int tag)
{
    // Every other page that was ever made gets both calls, also one already hidden. The page asked
    // for is left out, so a second click on its button reads it again without hiding it first.
    for (int other = 0; other < kParamPageTags; ++other)
        if (m_pages[size_t(other)] && other != tag) {
            m_pages[size_t(other)]->NotePageLeft();
            m_pages[size_t(other)]->HidePage();
        }
    TParamBaseOption* page = Page(tag);
    if (!page)
        return;
    // This page alone is taken off the screen before it reads again, even if it was the one shown.
    if (tag == TAG_PRESSURE_CONTROLLER)
        page->HidePage();
    page->ReadFromDevice();
}

void TParameterFrame::PageControl1Changing(int newIndex)
{
    // Comes first because ShowPageOf asks the buttons whether they are enabled.
    EnableOptionButtons();
    if (newIndex == PageControl1->indexOf(PageParameter2)) {
        PageParameter2Show();
        ShowOptions2Page(m_tag2);
    } else {
        ShowOptions1Page(m_tag1);
    }
    UpdateGreyImages();
}

void TParameterFrame::PageParameter2Show() { EnableFunctionButtons(); }

void TParameterFrame::EnableOptionButtons()
{
    // the rules of the kind, then those of the functions and the firmware, as one table
    m_states = paramButtonStates(m_inputs, m_states);
    ApplyButtonStates();
}

void TParameterFrame::EnableFunctionButtons()
{
    // Works on a copy, so that m_inputs keeps the real type for the next EnableOptionButtons; only
    // the rules of the functions and the firmware are wanted here.
    TParamButtonInputs functionsOnly = m_inputs;
    functionsOnly.type = enumDeviceType::None;
    m_states = paramButtonStates(functionsOnly, m_states);
    ApplyButtonStates();
}

void TParameterFrame::ApplyButtonStates()
{
    for (int tag = 0; tag < kParamPageTags; ++tag)
        if (QToolButton* b = m_buttons[size_t(tag)])
            b->setEnabled(m_states[size_t(tag)]);
    UpdateGreyImages();
}

void TParameterFrame::UpdateGreyImages()
{
    for (int tag = 0; tag < kParamPageTags; ++tag) {
        QLabel* image = m_greyImages[size_t(tag)];
        QToolButton* b = m_buttons[size_t(tag)];
        if (!image || !b)
            continue;
        // Also false while PanelBtnContainer as a whole is locked, so the images then cover
        // buttons the rules would allow.
        if (b->isEnabled()) {
            image->hide();
        } else {
            // The image is a child of its button and lies in no layout, so its size has to be
            // taken over anew each time.
            image->setGeometry(b->rect());
            image->show();
            image->raise();
        }
    }
}

void TParameterFrame::SetButtonsDown(int index)
{
    // An index that no button carries, such as TAG_NO_PAGE, releases them all.
    for (QToolButton* b : {BntMessbereich, BtnFilter, BtnSignale, BtnAlarm, BtnExtra, BtnBackup, BntProfibus,
                           BtnDruckregler, BtnLUTDatensatz, BtnSetpointDelay, ButtonDisplay})
        b->setChecked(tagOf(b) == index);
}

void TParameterFrame::SetLanguageTexts()
{
    // The selector names the panel by its object name, so the white background does not spread to
    // the buttons and sheets inside it.
    PanelBtnContainer->setStyleSheet(QStringLiteral("#PanelBtnContainer { background-color: white; }"));
    PageControl1->setTabText(0, t(636) + QStringLiteral(" 1"));
    PageControl1->setTabText(1, t(636) + QStringLiteral(" 2"));
    for (int tag = 0; tag < kParamPageTags; ++tag) {
        const TTextNo caption = captionOf(tag);
        if (QToolButton* b = m_buttons[size_t(tag)]; b && !(caption == TTextNo()))
            b->setText(textOf(caption));
    }
    SetPagesLanguageTexts();
}

void TParameterFrame::SetPagesLanguageTexts()
{
    for (TParamBaseOption* page : m_pages)
        if (page)
            page->SetLanguageTexts();
}

void TParameterFrame::DeleteAllPages()
{
    // The reference lets the loop clear the slot itself, so a second call finds only null pointers
    // and does nothing.
    for (TParamBaseOption*& page : m_pages) {
        delete page;
        page = nullptr;
    }
    // Goes after the pages, since some of them were given this document.
    delete Document;
    Document = nullptr;
}
