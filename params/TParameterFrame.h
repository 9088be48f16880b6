#pragma once
// The content of the main window's parameter tab: option buttons on two tab sheets, one per
// parameter page of the active instrument. A page is made the first time its button is used and
// shown in PanelFrameContainer, every other page hidden. Only the buttons whose page fits the
// instrument (kind, functions, firmware: TParamFrameRules) are enabled; a grey image lies over every
// disabled one. What the rules ask of the instrument is read on the bus when the frame is shown; the
// buttons stay locked until it has come.

#include "TBaseFrame.h"
#include "TParamFrameRules.h"
#include "TParamPageHost.h"

#include <QString>

#include <array>
#include <functional>

class QLabel;
class QScrollArea;
class QTabWidget;
class QToolButton;
class TDocument;
class TParamBaseOption;

// How the page of each tag is made (owner: the frame); the tags without a button (9, 12) have none.
using TParamPageFactory = std::function<TParamBaseOption*(QWidget* owner, const TParamPageHost& host)>;
using TParamPageFactories = std::array<TParamPageFactory, kParamPageTags>;

// The pages of this folder by their tags: one for every button.
TParamPageFactories standardParamPages();

class TParameterFrame : public TBaseFrame
{
    Q_OBJECT
public:
    TParameterFrame(QWidget* owner, const TParamPageHost& host, const TParamPageFactories& pages);
    ~TParameterFrame() override;

    QString GetTitle() override;
    void CreateViews() override;
    bool CanClose() override;
    void HideFrame() override;
    void ShowFrame() override;
    void SetLanguageTexts() override;

    virtual void RequestSaveAs() { SaveAs(); }
    virtual void FileMenuOff() { DisableFileMenu(); }
    virtual void FileMenuOn() { EnableFileMenu(); }
    virtual void DisableFileMenu() {}
    virtual void EnableFileMenu() {}

    // A click on an option button (sender) shows its page. Without a button (a click on the frame's
    // own background) the set-point delay page is chosen on the active sheet; while its button is
    // disabled no page is shown.
    void RadioGroupOptionsClick(QToolButton* sender);
    void PageControl1Changing(int newIndex);
    void PageParameter2Show();
    void ShowOptions1Page(int tag);
    void ShowOptions2Page(int tag);
    void ShowOnlyPage(int tag);
    void EnableOptionButtons();
    void EnableFunctionButtons();
    void UpdateGreyImages();
    void SetButtonsDown(int index);
    void SetPagesLanguageTexts();
    void DeleteAllPages();
    void NewFileClicked() {}
    void OpenFileClicked() {}
    void SaveFileClicked() { Save(); }
    void SaveAsFileClicked() { SaveAs(); }

    // The page of a tag (none until it was first shown), the visible one (none), the alarm page.
    TParamBaseOption* Page(int tag) const;
    TParamBaseOption* VisiblePage() const;
    TParamBaseOption* GetAlarmPage() const { return Page(TAG_ALARM); }
    QToolButton* Button(int tag) const;
    QLabel* GreyImage(int tag) const;
    // What the rules were last asked about is still on the bus.
    bool InputsPending() const { return m_inputsPending; }
    // The rules' answer for the instrument last shown, and the services the pages are made with.
    const TParamButtonStates& RuleStates() const { return m_states; }
    const TParamPageHost& PageHost() const { return m_host; }
    int RememberedTag1() const { return m_tag1; }
    int RememberedTag2() const { return m_tag2; }

    // The pages' panel, inside the area that scrolls a page larger than the room the tab leaves.
    QWidget* PanelFrameContainer = nullptr;
    QScrollArea* PageScroller = nullptr;
    QWidget* PanelBtnContainer = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* PageParameter1 = nullptr;
    QWidget* PageParameter2 = nullptr;
    QToolButton* BntMessbereich = nullptr;
    QToolButton* BtnFilter = nullptr;
    QToolButton* BtnSignale = nullptr;
    QToolButton* BtnAlarm = nullptr;
    QToolButton* BtnExtra = nullptr;
    QToolButton* BtnBackup = nullptr;
    QToolButton* BntProfibus = nullptr;
    QToolButton* BtnDruckregler = nullptr;
    QToolButton* BtnLUTDatensatz = nullptr;
    QToolButton* BtnSetpointDelay = nullptr;
    QToolButton* ButtonDisplay = nullptr;
    QLabel* ImageAlarmOn = nullptr;

protected:
    // A click on the frame's own surface (none of its controls) is a click without a button.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption, int formTag);
    void ApplyButtonStates();
    void ShowPageOf(int tag, bool options1);
    bool IsOptions1Tag(int tag) const;
    // Shows the scheme picture above the page while the page fits below it.
    void FitPicture();

    TParamPageHost m_host;
    TParamPageFactories m_factories;
    std::array<TParamBaseOption*, kParamPageTags> m_pages{};
    std::array<QToolButton*, kParamPageTags> m_buttons{};
    std::array<QLabel*, kParamPageTags> m_greyImages{};
    TParamButtonInputs m_inputs;
    TParamButtonStates m_states{};
    bool m_inputsPending = false;
    int m_inputsRequest = 0;
    int m_tag1 = 1;
    int m_tag2 = 6;
};
