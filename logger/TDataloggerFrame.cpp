#include "TDataloggerFrame.h"

#include "AppPaths.h"
#include "CException.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TProjectTreeView.h"
#include "TViewLoggerContainer.h"
#include "UiService.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

const QString kSchemePicture = QStringLiteral("Images/application_scheme_datalogger.bmp");

} // namespace

TDataloggerFrame::TDataloggerFrame(QWidget *owner, IBus *bus)
    : TDataloggerFrame(owner, bus,
                       TFrameKind{kSchemePicture, QStringLiteral("tprj"),
                                  QStringLiteral("Brannick Projekt (*.tprj)|*.tprj"), true, true})
{
    Begin(new TDocDataLoggerProject());
}

TDataloggerFrame::TDataloggerFrame(QWidget *owner, IBus *bus, const TFrameKind &kind)
    : TBaseFrame(owner), m_bus(bus), m_kind(kind)
{
    setObjectName(QStringLiteral("TDataloggerFrame"));
    const QString picturePath = platform::resourcesFolder() + m_kind.picture;
    QPixmap picture;
    if (picture.load(picturePath))
        Image1->setPixmap(picture);
    else
        m_missing << picturePath;

    for (TFileDialogOptions *dialog : {&OpenDialog1, &SaveDialog1}) {
        dialog->DefaultExt = m_kind.extension;
        dialog->Filter = m_kind.filter;
    }
    SaveDialog1.InitialDir = platform::programFolder();
    OpenDialog1.InitialDir = platform::programFolder();

    // The run panel and, over it, the setup views share the space below the picture.
    RunArea = new QWidget(this);
    RunArea->setObjectName(QStringLiteral("RunArea"));
    auto *area = new QGridLayout(RunArea);
    area->setContentsMargins(0, 0, 0, 0);
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(RunArea, 1, 1);
    auto *group = new QVBoxLayout(GroupBox1a);
    group->setContentsMargins(4, 4, 4, 4);

    Datei1 = new QMenu(QStringLiteral("Datenspeicherung"), this);
    Datei1->setObjectName(QStringLiteral("Datei1"));
    auto item = [this](const char *name, const QString &caption, void (TDataloggerFrame::*handler)()) {
        QAction *action = Datei1->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    mnuOpen = item("mnuOpen", QStringLiteral("&Öffnen"), &TDataloggerFrame::OpenFileClicked);
    Speichern1 = item("Speichern1", QStringLiteral("&Speichern"), &TDataloggerFrame::SaveFileClicked);
    Speichernunter1 = item("Speichernunter1", QStringLiteral("Speichern &unter..."),
                           &TDataloggerFrame::SaveAsFileClicked);
}

void TDataloggerFrame::Begin(TDocDataLoggerProject *first)
{
    project = first;
    // An empty name gives the settings of a new project.
    project->Open(QString());
    Document = project;
    CreateViews();
    // The tab works without its pictures; the user learns which files are missing, once.
    m_missing << tree->MissingPictures();
    QStringList lines;
    for (const QString &path : std::as_const(m_missing))
        lines << QStringLiteral("\"%1\"").arg(path) + t(483);
    if (!lines.isEmpty())
        platform::messageBox(nullptr, lines.join(QLatin1Char('\n')), t(103), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
}

TProjectTreeView *TDataloggerFrame::NewTree(QWidget *parent) { return new TProjectTreeView(parent); }

TViewLoggerContainer *TDataloggerFrame::NewContainer(QWidget *parent) { return new TViewLoggerContainer(parent); }

TDataloggerFrame::~TDataloggerFrame()
{
    UnmergeMenu();
    DeleteViews();
    delete project;
    project = nullptr;
    Document = nullptr;
}

QString TDataloggerFrame::GetTitle()
{
    // The tab keeps the title of the language it was first shown in.
    static const QString title = t(209);
    return title;
}

void TDataloggerFrame::CreateViews()
{
    // A project read from a file is a new one: it takes the frame's bus as the first one did.
    project->SetBus(m_bus);
    // The run writes the user's set-points on the bus; a refusal is shown in this thread.
    QPointer<TDataloggerFrame> self(this);
    // The box opens from a timer, not from the posted event itself: inside a posted event's handling
    // its event loop would not take the run's notifications, and the run would wait for the box.
    project->SetSetpointRefusedHandler([self](const TPendingSetpoint &) {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                auto *timer = new QTimer(self.data());
                timer->setSingleShot(true);
                connect(timer, &QTimer::timeout, timer, [timer] {
                    timer->deleteLater();
                    showInstrumentWriteFailure();
                });
                timer->start(0);
            },
            Qt::QueuedConnection);
    });
    // A set-point the run's program wrote is told in this thread, where the main window shows it.
    project->SetSetpointWrittenHandler([self](const QString &serial, float value, int parameterId) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, serial, value, parameterId] {
                if (self && self->m_setpointWritten)
                    self->m_setpointWritten(serial, value, parameterId);
            },
            Qt::QueuedConnection);
    });
    container = NewContainer(RunArea);
    if (auto *grid = qobject_cast<QGridLayout *>(RunArea->layout()))
        grid->addWidget(container, 0, 0);
    container->SetDocument(project);
    // The run's end is posted to the project's first view: the run panel, which stops the run.
    project->AddView(container);
    try {
        container->UpdateView();
    } catch (const CExceptions &e) {
        // A picture of the run panel that cannot be read: the tab works without it, and says why.
        platform::messageBox(nullptr, e.count() > 0 ? e.last().getMessage() : QString(), t(103),
                             platform::MsgButtons::Ok, platform::MsgIcon::Error);
    }
    GroupBox1a->setTitle(project->GetPropertyText(QStringLiteral("FileNameExt")));

    tree = NewTree(GroupBox1a);
    GroupBox1a->layout()->addWidget(tree);
    tree->CreateSetupViews(RunArea);
    tree->SetDocument(project);
    project->AddView(tree);
    project->AddView(this);
    container->show();
}

void TDataloggerFrame::DeleteViews()
{
    // The tree goes first, and with it its setup views.
    for (QObject *view : {static_cast<QObject *>(tree.data()), static_cast<QObject *>(container.data())}) {
        if (!view)
            continue;
        if (project)
            project->RemoveView(view);
        delete view;
    }
    if (project)
        project->RemoveView(this);
}

TProjectTreeView *TDataloggerFrame::GetTree() const { return tree; }

TViewLoggerContainer *TDataloggerFrame::GetContainer() const { return container; }

bool TDataloggerFrame::RunActive() const { return project && project->IsRunActive(); }

int TDataloggerFrame::GetRunState() const { return container ? container->GetRunState() : int(RUN_STATE_STOPPED); }

bool TDataloggerFrame::RunHoldsBus() const { return GetRunState() == RUN_STATE_RUNNING; }

void TDataloggerFrame::SetPendingSetpoint(const QString &serialNumber, const QString &value, int parameterId)
{
    if (container)
        container->SetPendingSetpoint(serialNumber, value, parameterId);
}

bool TDataloggerFrame::CanClose()
{
    const int state = project ? project->GetRunState() : int(RUN_STATE_STOPPED);
    if (state == RUN_STATE_STOPPED || state == RUN_STATE_NONE)
        return TBaseFrame::CanClose();
    platform::messageBox(this, t(153), QStringLiteral("getKelpa"), platform::MsgButtons::Ok,
                         platform::MsgIcon::Warning);
    return false;
}

void TDataloggerFrame::HideFrame()
{
    // While a run is active a save would read the project the engine appends to: the question
    // waits for a tab change after the stop.
    if (project && !RunActive())
        project->QuerySave(project->IsModified());
    TBaseFrame::HideFrame();
    UnmergeMenu();
}

void TDataloggerFrame::ShowFrame()
{
    platform::HourglassScope hourglass;
    SProjectManager *pm = SProjectManager::getInstance();
    if (pm && pm->isSelectedDeviceOff())
        return;
    TBaseFrame::ShowFrame();
    MergeMenu();
}

void TDataloggerFrame::MergeMenu()
{
    auto *window = qobject_cast<QMainWindow *>(this->window());
    if (!m_kind.mergesMenu || !window || window == static_cast<QWidget *>(this) || m_menuMerged)
        return;
    window->menuBar()->addMenu(Datei1);
    m_menuMerged = true;
}

void TDataloggerFrame::UnmergeMenu()
{
    if (!m_menuMerged)
        return;
    if (auto *window = qobject_cast<QMainWindow *>(this->window()))
        window->menuBar()->removeAction(Datei1->menuAction());
    m_menuMerged = false;
}

void TDataloggerFrame::SetLanguageTexts()
{
    mnuOpen->setText(t(46));
    Speichern1->setText(t(47));
    Speichernunter1->setText(t(48));
    Datei1->setTitle(t(459));
    if (tree)
        tree->SetLanguageTexts();
    if (container)
        container->SetLanguageTexts();
    if (m_kind.catalogueTexts)
        IDTransformer.SetLanguageTexts();
}

void TDataloggerFrame::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_DOC_REQUEST_SAVE_AS: SaveAs(); break;
    case WM_DOC_NAME_CHANGED: UpdateCaption(message); break;
    case WM_DOC_FILE_MENU_OFF: FileMenuOff(); break;
    case WM_DOC_FILE_MENU_ON: FileMenuOn(); break;
    default: TBaseFrame::Dispatch(message); break;
    }
}

void TDataloggerFrame::FileMenuOff()
{
    for (QAction *action : {Speichern1, Speichernunter1, mnuOpen})
        action->setEnabled(false);
}

void TDataloggerFrame::FileMenuOn()
{
    for (QAction *action : {Speichern1, Speichernunter1, mnuOpen})
        action->setEnabled(true);
}

void TDataloggerFrame::SaveAsFileClicked()
{
    if (!RunActive())
        SaveAs();
}

void TDataloggerFrame::SaveFileClicked()
{
    if (!RunActive())
        Save();
}

std::unique_ptr<TDocDataLoggerProject> TDataloggerFrame::ReadProjectFile(const QString &fileName)
{
    std::unique_ptr<TDocDataLoggerProject> opened;
    try {
        opened = TDocDataLoggerProject::OpenProject(fileName);
    } catch (const CExceptions &e) {
        platform::messageBox(this, e.count() > 0 ? e.first().getMessage() : fileName, t(103), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
        return nullptr;
    }
    if (!opened)
        platform::messageBox(this, QStringLiteral("\"%1\"").arg(fileName) + t(483), t(103), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
    return opened;
}

void TDataloggerFrame::OpenFileClicked()
{
    // The engine samples the channels of the current project: it is not replaced during a run.
    if (!project || RunActive())
        return;
    // Cancel keeps the current project (and its unsaved changes) as it is.
    if (!project->QuerySave(project->IsModified()))
        return;
    const QString fileName = platform::openFileName(this, QString(), OpenDialog1.InitialDir,
                                                    OpenDialog1.Filter.section(QLatin1Char('|'), 0, 0));
    if (fileName.isEmpty())
        return;
    // The file is read into a project of its own first: one that cannot be read leaves the current
    // project and its views as they are.
    std::unique_ptr<TDocDataLoggerProject> opened = ReadProjectFile(fileName);
    if (!opened)
        return;
    const bool wasVisible = isVisible();
    hide();
    DeleteViews();
    delete project;
    project = opened.release();
    Document = project;
    CreateViews();
    SetLanguageTexts();
    if (wasVisible)
        show();
}
