#pragma once
// The main window's data-logger tab: it owns the current logger project and shows it in the project
// tree (left) and the run panel (right), where the setup views of the tree lie over the run panel.
// While the tab is shown it adds its "Datenspeicherung" menu (open, save, save as) to the main
// window's menu. It is a recorder: the main window asks it whether its run holds the bus and hands
// a set-point given during the run to it. Its project, the run and the views reach the instruments
// through the bus it was given.

#include "IRecorder.h"
#include "TBaseFrame.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class IBus;
class QAction;
class QMenu;
class QWidget;
class TDocDataLoggerProject;
class TProjectTreeView;
class TViewLoggerContainer;

class TDataloggerFrame : public TBaseFrame, public IRecorder
{
    Q_OBJECT
public:
    // bus: the program's one road to the instruments (nullptr: none; a run then samples nothing).
    explicit TDataloggerFrame(QWidget *owner = nullptr, IBus *bus = nullptr);
    ~TDataloggerFrame() override;

    QString GetTitle() override;
    void CreateViews() override;
    // Refused (with a warning) while a run is running or paused; otherwise the project may ask to be
    // saved.
    bool CanClose() override;
    void HideFrame() override;
    // Stays hidden when the device list's selected row reads "off".
    void ShowFrame() override;
    void SetLanguageTexts() override;
    void Dispatch(TMessage &message) override;

    // The run panel's run state; stopped without a panel.
    int GetRunState() const;
    // Hands the set-point to the project's run; the run writes it at its next sample.
    void SetPendingSetpoint(const QString &serialNumber, const QString &value, int parameterId);

    // IRecorder: the run is running (it holds the bus while it does).
    bool RunHoldsBus() const override;
    void TakeSetpoint(const QString &serialNumber, const QString &value, int parameterId) override
    {
        SetPendingSetpoint(serialNumber, value, parameterId);
    }
    void SetSetpointWrittenHandler(TSetpointWritten handler) override { m_setpointWritten = std::move(handler); }

    void OpenFileClicked();
    void SaveFileClicked();
    void SaveAsFileClicked();
    void FileMenuOff();
    void FileMenuOn();

    TDocDataLoggerProject *GetProject() const { return project; }
    TProjectTreeView *GetTree() const;
    TViewLoggerContainer *GetContainer() const;
    // Whether the "Datenspeicherung" menu is part of the main window's menu now.
    bool IsMenuMerged() const { return m_menuMerged; }

    QMenu *Datei1 = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *Speichern1 = nullptr;
    QAction *Speichernunter1 = nullptr;

protected:
    // What a kind of recording frame (the gas mixer's) has of its own.
    struct TFrameKind {
        QString picture;   // under the resources folder
        QString extension; // of its project files
        QString filter;    // of its file dialogs ("Name (*.ext)|*.ext")
        bool mergesMenu = true;
        // Its language texts reach the parameter catalogue's names.
        bool catalogueTexts = true;
    };
    // Builds the frame of that kind without a project; the kind's constructor hands the first one
    // to Begin.
    TDataloggerFrame(QWidget *owner, IBus *bus, const TFrameKind &kind);
    // Takes the first project (owned) and makes the views on it.
    void Begin(TDocDataLoggerProject *first);
    // Reads a project file into a new project; nullptr when it cannot be read, after the user was
    // told why.
    virtual std::unique_ptr<TDocDataLoggerProject> ReadProjectFile(const QString &fileName);
    virtual TProjectTreeView *NewTree(QWidget *parent);
    virtual TViewLoggerContainer *NewContainer(QWidget *parent);

private:
    // A run is running or paused: the engine uses the project, so it is neither replaced nor saved.
    bool RunActive() const;
    void DeleteViews();
    void MergeMenu();
    void UnmergeMenu();

    IBus *m_bus = nullptr;
    TDocDataLoggerProject *project = nullptr;
    QPointer<TViewLoggerContainer> container;
    QPointer<TProjectTreeView> tree;
    // Where the run panel lies, and the setup views over it.
    QWidget *RunArea = nullptr;
    bool m_menuMerged = false;
    TFrameKind m_kind;
    // The pictures that could not be read (full paths).
    QStringList m_missing;
    TSetpointWritten m_setpointWritten;
};
