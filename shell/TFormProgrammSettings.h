#pragma once
// The program settings dialog: the user-interface language (effective at once, taken back by
// Cancel), the display values the main window keeps (hysteresis, chart line width, legend sizes) and
// the defaults of the lookup adjustment. OK takes every field as typed, after checking that each field
// of the Program page holds a whole number (nothing is taken while one does not); Apply takes the
// values of the page shown as loaded or stepped by the spin buttons, the hysteresis aside. The limits
// bind the spin buttons only.

#include "SLanguageManager.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TfrmMain;

namespace programsettings {

// The eight working values, in the order the dialog keeps them.
enum TField {
    Hysteresis = 0,
    LineWidth,
    MixerLegendSize,
    LoggerLegendSize,
    ExternalFactor,
    NumberOfSamples,
    AdjustmentPoints,
    StabilizationTime,
    FieldCount
};
struct TLimits {
    int min;
    int max;
};
TLimits limitsOf(int field);
// How many digits a field takes as typed.
int digitsOf(int field);
// The page a field lies on: 1 Program, 2 Adjusting.
int pageOf(int field);
// A spin step from value, held within the field's limits.
int spinStep(int field, int value, int step);

enum class TFieldCheck { Ok, Empty, NotInteger };
TFieldCheck checkField(int field, const QString& text, int* value);

// The language list: the flag image of a column's code (the first for a code it has none for), the
// language's name, and the code a flag stands for.
int flagOfCode(const QString& code);
QString languageName(const QString& code);
QString codeOfFlag(int flag);
// The flag pictures (ours), by flag number.
QPixmap flagPicture(int flag);

} // namespace programsettings

class TFormProgrammSettings : public QDialog
{
    Q_OBJECT
public:
    // window: the main window whose settings the dialog shows and changes.
    TFormProgrammSettings(QWidget* owner, TfrmMain* window);
    // Keeps the language index in the settings.
    ~TFormProgrammSettings() override;

    QToolButton* JvSpeedButton1 = nullptr;
    QToolButton* JvSpeedButton2 = nullptr;
    QToolButton* JvSpeedButtonAdjusting = nullptr;
    QLabel* Header = nullptr;
    QStackedWidget* PageControllSettings = nullptr;
    QWidget* PageLanguage = nullptr;
    QWidget* PageProgrammSettings = nullptr;
    QWidget* PageAdjusting = nullptr;
    QListWidget* ListBoxLanguages = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonApply = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* Footer = nullptr;
    // The field, its spin buttons (none for the hysteresis) and its hint image, by TField.
    QLineEdit* edits[programsettings::FieldCount] = {};
    QToolButton* spinUp[programsettings::FieldCount] = {};
    QToolButton* spinDown[programsettings::FieldCount] = {};
    QLabel* hintImages[programsettings::FieldCount] = {};

    void FormShow();
    void setLanguageTexts();
    // A page button's click (0 Language, 1 Program, 2 Adjusting).
    void OnClick(int page);
    void ListBoxLanguagesClick();
    void ButtonOkClick();
    void ButtonCancelClick();
    void ButtonApplyClick();
    void spinClick(int field, int step);
    void hintClick(int field);

    int pageIndex() const { return m_page; }
    int languageIndex() const { return m_languageIndex; }
    int workingValue(int field) const { return m_values[field]; }

protected:
    void showEvent(QShowEvent* event) override;
    // A click on a hint image shows its balloon.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* buildFieldPage(bool programPage);
    void showPage();
    // Checks the Program page's fields (a balloon at the first wrong one); false when one is wrong.
    bool checkProgramPage();

    TfrmMain* m_window;
    int m_page = 0;
    int m_languageIndex = 0;
    int m_initialLanguageIndex = 0;
    int m_values[programsettings::FieldCount] = {};
};
