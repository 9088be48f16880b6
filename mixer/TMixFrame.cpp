/*
 * Turns the general data-logger tab into the mixer tab by filling in its hooks: how a project file
 * is read, and which tree and container are built. The constructor gives the base the tab's
 * bitmap, extension and file filter, then hands a new project to Begin. The typed getters cast
 * what the base holds and return nullptr when it is of another kind.
 */
#include "TMixFrame.h"

#include "SLanguageManager.h"
#include "TMixDocProject.h"
#include "TMixerTreeView.h"
#include "TViewGasLoggerContainer.h"
#include "UiService.h"

TMixFrame::TMixFrame(QWidget *owner, IBus *bus)
    : TDataloggerFrame(owner, bus,
                       TFrameKind{QStringLiteral("Images/application_scheme_mixer.bmp"), QStringLiteral("mix"),
                                  QStringLiteral("Brannick Projekt Mixtures (*.mix)|*.mix"), false, false})
{
    setObjectName(QStringLiteral("TMixFrame"));
    // The save dialog names what it writes: a mixer project.
    SaveDialog1.Filter = QStringLiteral("Brannick Projekt (*.mix)|*.mix");
    // Runs in this constructor's body, once the base is complete: a virtual call made from the
    // base constructor would not reach the overrides below.
    Begin(new TMixDocProject());
}

TMixDocProject *TMixFrame::GetMixProject() const { return dynamic_cast<TMixDocProject *>(GetProject()); }

void TMixFrame::TakeSetpoint(const QString &serialNumber, const QString &value, int parameterId)
{
    TMixDocProject *project = GetMixProject();
    if (project && project->IsRunActive() && parameterId == TDocGasLogger::kFlowSetpointId &&
        project->DosesInstrument(serialNumber)) {
        platform::messageBox(
            this,
            SLanguageManager::getText(1274).arg(serialNumber, project->GetPropertyText(QStringLiteral("FileNameExt"))),
            SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        // Leaving here keeps the refused value from the base, which takes it in every other case,
        // also while no run is active.
        return;
    }
    TDataloggerFrame::TakeSetpoint(serialNumber, value, parameterId);
}

TMixerTreeView *TMixFrame::GetMixTree() const { return qobject_cast<TMixerTreeView *>(GetTree()); }

TViewGasLoggerContainer *TMixFrame::GetGasContainer() const
{
    return qobject_cast<TViewGasLoggerContainer *>(GetContainer());
}

std::unique_ptr<TDocDataLoggerProject> TMixFrame::ReadProjectFile(const QString &fileName)
{
    // A file that cannot be read is reported by the reader.
    return TMixDocProject::OpenMixProject(fileName);
}

TProjectTreeView *TMixFrame::NewTree(QWidget *parent) { return new TMixerTreeView(parent); }

TViewLoggerContainer *TMixFrame::NewContainer(QWidget *parent) { return new TViewGasLoggerContainer(parent); }
