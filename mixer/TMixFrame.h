#pragma once
// The main window's mixer tab: the data-logger tab made for gas mixtures. It owns the current mixer
// project and shows it in the mixer tree (left, with its open and save buttons) and the gas run panel
// (right); its file menu is not merged into the main window's. It is a recorder as the data logger
// is: the main window asks it whether its mix holds the bus and hands it a set-point given meanwhile.

#include "TDataloggerFrame.h"

class TMixDocProject;
class TMixerTreeView;
class TViewGasLoggerContainer;

class TMixFrame : public TDataloggerFrame
{
    Q_OBJECT
public:
    // bus: the program's one road to the instruments (nullptr: none; a mix then doses nothing).
    explicit TMixFrame(QWidget *owner = nullptr, IBus *bus = nullptr);

    TMixDocProject *GetMixProject() const;
    // IRecorder: a flow set-point for an instrument that the running mix doses is refused with a
    // message naming the mix (the mix would overwrite it at its next step); any other goes to the
    // mix's run, which writes it at its next step.
    void TakeSetpoint(const QString &serialNumber, const QString &value, int parameterId) override;
    TMixerTreeView *GetMixTree() const;
    TViewGasLoggerContainer *GetGasContainer() const;

protected:
    std::unique_ptr<TDocDataLoggerProject> ReadProjectFile(const QString &fileName) override;
    TProjectTreeView *NewTree(QWidget *parent) override;
    TViewLoggerContainer *NewContainer(QWidget *parent) override;
};
