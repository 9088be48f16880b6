#pragma once
// The run settings of a mixer project and its mix mode: the data logger's time and sampling settings
// with one more group for the mixer type (total set-point or meter reference). Changing the type of a
// project that has channels asks first: the channels of one type rarely fit the other.

#include "TViewXSetup.h"

class QComboBox;
class QLabel;
class TBalloonMark;
class TMixDocProject;
class TMixerTreeView;

class TXViewOperationModeSetup : public TViewXSetup
{
    Q_OBJECT
public:
    explicit TXViewOperationModeSetup(QWidget *owner = nullptr);

    // The project and the tree (not owned) whose mode node and sum panel follow the type.
    void Bind(TMixDocProject *project, TMixerTreeView *tree);
    void SetLanguageTexts() override;
    void Apply() override;
    void UpdateView() override;
    // Whether the chosen type may be saved now (it asks when the type of a project with channels
    // changes; Yes deletes the channels and saves nothing yet).
    bool CheckModeChange();

    // ---- handlers ----
    void btnSaveXClick() override;
    void ImgHintClick();
    // The refusal's balloon closed: the list takes its own colour again.
    void BalloonHintErrrorClose();

    // ---- the form ----
    QWidget *GroupBoxBetriebsModi = nullptr;
    QLabel *LabelMischerTyp = nullptr;
    QComboBox *ComboBoxTyp = nullptr;
    QLabel *ImgHint = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TMixDocProject *MixProject() const;
    TMixerTreeView *m_tree = nullptr;
    TBalloonMark *m_mark = nullptr;
};
