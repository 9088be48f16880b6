// The main window's main menu with its items, shortcuts and enabling rules, the F1 key, the two web
// forms and the rule by which the window may be resized.

#include "MainWindow.h"
#include "TMenuClickGuard.h"

#include "CDeviceContainer.h"
#include "GlobalFunctions.h"
#include "Guifactory.h"
#include "IRecorder.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "UiService.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

const QString kProgramm = QStringLiteral("Programm");
const QString kUserFeedbackKey = QStringLiteral("UserFeedbackAddress");
const QString kErrorReportKey = QStringLiteral("ErrorReportAddress");
// Where the web forms are unless the settings file names other addresses.
const QString kUserFeedbackDefault = QStringLiteral("https://trelvan.example/feedback");
const QString kErrorReportDefault = QStringLiteral("https://trelvan.example/error-report");

// The height below which the window is not made lower: the pages need it (it opens at 1024 x 700).
const int kMinimumHeight = 595;

// The window sees every key before the control that has the focus: F1 works wherever the focus is.
class TFormKeyFilter : public QObject
{
public:
    explicit TFormKeyFilter(TfrmMain* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyRelease || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() || static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        // The key is taken here, so that it reaches the window once and not again from each parent.
        if (key->key() == Qt::Key_F1) {
            m_window->FormKeyUp(key->key());
            return true;
        }
        return false;
    }

private:
    TfrmMain* m_window;
};

// Keeps the window to the resize rule: the width stays as it is (the pages are laid out for it), the
// height may grow, and shrink only down to the minimum height (a window that is lower already may not
// shrink further).
class TResizeRule : public QObject
{
public:
    explicit TResizeRule(TfrmMain* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QSize size = m_window->size();
        m_window->setFixedWidth(size.width());
        m_window->setMinimumHeight(std::min(size.height(), kMinimumHeight));
        m_window->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    TfrmMain* m_window;
};

// An address of a web form is opened only as a web address, never as a file or a command.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

void openWebForm(const QString& address, TTextNo caption)
{
    const QUrl url(address, QUrl::StrictMode);
    int error = 0;
    if (!isWebAddress(url))
        error = EINVAL;
    else if (!QDesktopServices::openUrl(url))
        error = ENOEXEC;
    // Without a browser the user is given the address to open by hand.
    if (error != 0)
        platform::messageBox(nullptr,
                             (error == ENOEXEC ? SLanguageManager::getText(1124) : getSystemErrorText(error)) +
                                 QStringLiteral("\n") + address,
                             textOf(caption), platform::MsgButtons::Ok, platform::MsgIcon::Error);
}

} // namespace

void TfrmMain::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));
    auto menu = [this, bar](const char* name, const QString& caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const QString& caption, void (TfrmMain::*handler)()) {
        QAction* action = m->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    // Design captions; setMenuLanguageTexts replaces them.
    MenuItemDatei = menu("MenuItemDatei", QStringLiteral("&Datei"));
    // The file items other than Exit have no command: they are neither shown nor usable.
    MenuItemDatei_Neu = item(MenuItemDatei, "MenuItemDatei_Neu", QStringLiteral("&Neu"), nullptr);
    MenuItemDatei_Neu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    MenuItemDatei_Oeffnen = item(MenuItemDatei, "MenuItemDatei_Oeffnen", QStringLiteral("Ö&ffnen"), nullptr);
    MenuItemDatei_Speichern = item(MenuItemDatei, "MenuItemDatei_Speichern", QStringLiteral("&Speichern"), nullptr);
    MenuItemDatei_SpeichernUnter = item(MenuItemDatei, "MenuItemDatei_SpeichernUnter",
                                        QStringLiteral("Speichern &unter..."), nullptr);
    QAction* separator1 = MenuItemDatei->addSeparator();
    MenuItemDatei_Drucken = item(MenuItemDatei, "MenuItemDatei_Drucken", QStringLiteral("&Drucken"), nullptr);
    MenuItemDatei_Druckereinrichtung = item(MenuItemDatei, "MenuItemDatei_Druckereinrichtung",
                                            QStringLiteral("Drucker&einrichtung"), nullptr);
    QAction* separator2 = MenuItemDatei->addSeparator();
    MenuItemDatei_Geraete = item(MenuItemDatei, "MenuItemDatei_Geraete", QStringLiteral("&Geräte"), nullptr);
    MenuItemDatei_Geraete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    MenuItemDatei_Verbindungen = item(MenuItemDatei, "MenuItemDatei_Verbindungen", QStringLiteral("Verbindungen"),
                                      nullptr);
    QAction* separator3 = MenuItemDatei->addSeparator();
    for (QAction* hidden :
         {MenuItemDatei_Neu, MenuItemDatei_Oeffnen, MenuItemDatei_Speichern, MenuItemDatei_SpeichernUnter, separator1,
          MenuItemDatei_Drucken, MenuItemDatei_Druckereinrichtung, separator2, MenuItemDatei_Geraete,
          MenuItemDatei_Verbindungen, separator3}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }
    MenuItemDatei_Beenden = item(MenuItemDatei, "MenuItemDatei_Beenden", QStringLiteral("&Beenden"),
                                 &TfrmMain::MenuItemDatei_BeendenClick);
    MenuItemDatei_Beenden->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    // The system menu has no items and is not shown.
    MenuItem_System = menu("MenuItem_System", QStringLiteral("&System"));
    MenuItem_System->menuAction()->setVisible(false);

    MenuItemExtras = menu("MenuItemExtras", QStringLiteral("&Extras"));
    connect(MenuItemExtras, &QMenu::aboutToShow, this, [this] { MenuItemExtrasClick(); });
    MenuItemExtras_RegisterTool = item(MenuItemExtras, "MenuItemExtras_RegisterTool", QStringLiteral("&Register Tool"),
                                       &TfrmMain::MenuItemDatei_RegisterToolClick);
    MenuItemExtras_RegisterTool->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // The register tool opens from the device list's menus; this item is not shown.
    MenuItemExtras_RegisterTool->setVisible(false);
    MenuItemExtras->addAction(MenuItemExtras_ShowSerialMonitor);
    MenuItemExtras_ShowSerialMonitor->setText(QStringLiteral("Show Serial Monitor"));
    MenuItemExtras_ShowSerialMonitor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(MenuItemExtras_ShowSerialMonitor, &QAction::triggered, this,
            [this] { MenuItemExtras_ShowSerialMonitorClick(); });
    MenuItemExtras_ReferenceDeviceList = item(MenuItemExtras, "MenuItemExtras_ReferenceDeviceList",
                                              QStringLiteral("Referenzgeräte Liste"),
                                              &TfrmMain::MenuItemExtras_ReferenceDeviceListClick);
    MenuItemExtras_ReferenceDeviceList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    MenuItemGraph = item(MenuItemExtras, "MenuItemGraph", QStringLiteral("Graph Tool"), &TfrmMain::test1Click);
    MenuItemGraph->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    MenuItemExtras->addAction(MenuItemFirmwareUpdate);

    MenuItemHelp = menu("MenuItemHelp", QStringLiteral("&?"));
    MenuItemHelpHandbuch = item(MenuItemHelp, "MenuItemHelpHandbuch", QStringLiteral("Handbuch"),
                                &TfrmMain::MenuItemHelpHandbuchClick);
    MenuItemHelpKontakt = item(MenuItemHelp, "MenuItemHelpKontakt", QStringLiteral("&Kontakt..."), nullptr);
    MenuItemHelpKontakt->setVisible(false);
    MenuItemHelpKontakt->setEnabled(false);
    MenuItemHelp_Info = item(MenuItemHelp, "MenuItemHelp_Info", QStringLiteral("&Info..."),
                             &TfrmMain::MenuItemHelp_InfoClick);
    mnuProgrammSettings = item(MenuItemHelp, "mnuProgrammSettings", QStringLiteral("Einstellungen"),
                               &TfrmMain::mnuProgrammSettingsClick);
    MenuItemExtras_UserFeedback = item(MenuItemHelp, "MenuItemExtras_UserFeedback", QStringLiteral("User Feedback"),
                                       &TfrmMain::MenuItemExtras_UserFeedbackClick);
    MenuItemExtras_Errorreporting = item(MenuItemHelp, "MenuItemExtras_Errorreporting",
                                         QStringLiteral("Error reporting"),
                                         &TfrmMain::MenuItemExtras_ErrorreportingClick);

    connect(ButtonGraphModus, &QPushButton::clicked, this, [this] { ButtonGraphModusClick(); });
    for (QMenu* m : {MenuItemDatei, MenuItemExtras, MenuItemHelp})
        TMenuClickGuard::guard(m);
    qApp->installEventFilter(new TFormKeyFilter(this));
    new TResizeRule(this);
    MenuItemExtrasClick();
}

void TfrmMain::setMenuLanguageTexts()
{
    auto t = [](int n) { return SLanguageManager::getText(n); };
    MenuItemDatei->setTitle(t(44));
    MenuItemDatei_Neu->setText(t(45));
    MenuItemDatei_Oeffnen->setText(t(46));
    MenuItemDatei_Speichern->setText(t(47));
    MenuItemDatei_SpeichernUnter->setText(t(48));
    MenuItemDatei_Drucken->setText(t(49));
    MenuItemDatei_Druckereinrichtung->setText(t(450));
    MenuItemDatei_Geraete->setText(t(51));
    MenuItemDatei_Beenden->setText(t(52));
    MenuItem_System->setTitle(t(54));
    MenuItemExtras->setTitle(t(55));
    MenuItemExtras_RegisterTool->setText(t(56));
    MenuItemExtras_ShowSerialMonitor->setText(t(57));
    MenuItemExtras_ReferenceDeviceList->setText(t(58));
    MenuItemGraph->setText(t(851));
    MenuItemFirmwareUpdate->setText(t(554));
    MenuItemExtras_Errorreporting->setText(t(993));
    MenuItemExtras_UserFeedback->setText(t(994));
    MenuItemHelp->setTitle(t(59));
    MenuItemHelpHandbuch->setText(t(60));
    MenuItemHelpKontakt->setText(t(61));
    MenuItemHelp_Info->setText(t(64));
    mnuProgrammSettings->setText(t(1062));
    MenuItemDatei_Neu->setStatusTip(t(71));
    MenuItemDatei_Beenden->setStatusTip(t(72));
    MenuItemHelp->menuAction()->setStatusTip(t(74));
    MenuItemHelp_Info->setStatusTip(t(73));
}

void TfrmMain::MenuItemDatei_BeendenClick() { close(); }

void TfrmMain::MenuItemExtrasClick()
{
    const TMainWindowServices& services = mainWindowServices();
    MenuItemExtras_RegisterTool->setEnabled(bool(services.openRegisterTool));
    MenuItemFirmwareUpdate->setEnabled(true);
    MenuItemExtras_ShowSerialMonitor->setEnabled(bool(services.setSerialMonitorsVisible));
    // The reference-instrument list belongs to the lookup workflows.
    MenuItemExtras_ReferenceDeviceList->setEnabled(RefDeviceListDoc && services.showRefDeviceList);
    updateGraphControls();
}

void TfrmMain::updateGraphControls()
{
    const bool active = CDeviceContainer::hasInstance() && CDeviceContainer::getInstance()->getActiveDevice();
    const bool runActive = recorderRunHoldsBus();
    // Without an active device the item still answers with its message; with one it opens the
    // graph window (a window made without the graph window's maker, as the shell's own tests make
    // it, offers neither). Never during a recorder's run: its window would share the bus with the run.
    const bool built = bool(mainWindowServices().createPressureGraph);
    // The graph window tunes a controller: for an instrument without the controller function (or
    // not read yet) neither opens it.
    const bool controller = selectedController == TControllerFunction::Yes;
    MenuItemGraph->setEnabled(!runActive && (!active || (built && controller)));
    ButtonGraphModus->setEnabled(!runActive && active && built && controller);
}

void TfrmMain::MenuItemExtras_ShowSerialMonitorClick()
{
    // The item's check mark says whether the monitors show: the toggle sets it, not the click.
    {
        const QSignalBlocker blocker(MenuItemExtras_ShowSerialMonitor);
        MenuItemExtras_ShowSerialMonitor->setChecked(!MenuItemExtras_ShowSerialMonitor->isChecked());
    }
    SProjectManager::getInstance()->toggleSerialMonitor();
}

void TfrmMain::MenuItemExtras_ReferenceDeviceListClick() { SProjectManager::getInstance()->showReferenceDeviceList(); }

void TfrmMain::test1Click()
{
    // The graph window writes set-points: the overview reads its instrument again, set-point box
    // included, before the polling has the bus back and before the box could send an old text.
    openGraphWindow([this] { showPage(2); });
}

bool TfrmMain::openGraphWindow(const std::function<void()>& closed)
{
    if (!CDeviceContainer::hasInstance() || !CDeviceContainer::getInstance()->getActiveDevice()) {
        platform::messageBox(nullptr, SLanguageManager::getText(852), SLanguageManager::getText(194));
        return false;
    }
    const TMainWindowServices& services = mainWindowServices();
    if (!services.createPressureGraph || recorderRunHoldsBus())
        return false;
    IRecorder* recording = nullptr;
    std::unique_ptr<QDialog> form(services.createPressureGraph(bus(), &recording));
    if (!form)
        return false;
    // While the window is open its recording is the one a set-point given meanwhile goes to.
    if (recording)
        m_recorders.prepend(recording);
    struct TForget {
        QList<IRecorder*>& recorders;
        IRecorder* recording;
        ~TForget() { recorders.removeAll(recording); }
    } forget{m_recorders, recording};
    form->exec();
    if (closed)
        closed();
    // The window's recording goes with the window: the list lets go of it first, so that nothing
    // asks a recorder that is no more.
    m_recorders.removeAll(recording);
    form.reset();
    updateGraphControls();
    return true;
}

void TfrmMain::ButtonGraphModusClick() { test1Click(); }

void TfrmMain::MenuItemHelpHandbuchClick() { SProjectManager::getInstance()->openManual(); }

void TfrmMain::MenuItemHelp_InfoClick() { showAboutBox(this); }

void TfrmMain::mnuProgrammSettingsClick() { showProgramSettings(*this); }

QString TfrmMain::userFeedbackAddress() const
{
    return StaticIniFile.readString(kProgramm, kUserFeedbackKey, kUserFeedbackDefault);
}

QString TfrmMain::errorReportAddress() const
{
    return StaticIniFile.readString(kProgramm, kErrorReportKey, kErrorReportDefault);
}

void TfrmMain::MenuItemExtras_UserFeedbackClick() { openWebForm(userFeedbackAddress(), textNo(994)); }

void TfrmMain::MenuItemExtras_ErrorreportingClick() { openWebForm(errorReportAddress(), textNo(993)); }

void TfrmMain::FormKeyUp(int key)
{
    if (key == Qt::Key_F1)
        SProjectManager::getInstance()->openManual();
}
