#pragma once
// The page "Display": the instrument's built-in display, all in the bit field of parameter 614: the
// measured value with 4 digits, the display turned by 180 degrees, and what each of its three lines
// shows. The choices of a line depend on whether the instrument is a controller and whether it has
// the pressure-controller function. Apply keeps the bits it does not own as the instrument holds
// them and restarts the instrument so that the display takes the new layout. Until the bound
// instrument's field was read the page shows no choice and offers no Apply: after a failed read it
// shows nothing of the instrument it showed before.

#include "TParamBaseOption.h"

#include <QPixmap>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

class TParamDisplay : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamDisplay(QWidget* owner, const TParamPageHost& host);

    void ReadFromDevice() override;
    void HidePage() override;
    void SetLanguageTexts() override;
    void Apply() override {}
    void UpdateView() override {}

    // The entries (language text numbers) of the three lines.
    struct TLineChoices {
        QList<int> line1, line2, line3;
    };
    static TLineChoices LineChoices(bool controller, bool pressureController);
    void FillLineChoices(bool controller, bool pressureController);
    // The value of a line's bit group (1 to 3) in the field; -1 for a combination no entry stands for.
    static int DecodeLine(int group, int value);
    static int SelectLine1(int value);
    static int SelectLine2(int value, bool controller, bool pressureController);
    static int SelectLine3(int value, bool controller, bool pressureController);
    static int EncodeLine1(int value, int index);
    static int EncodeLine2(int value, int index, bool controller, bool pressureController);
    static int EncodeLine3(int value, int index, bool controller);
    // The whole field as Apply writes it, from the field the instrument holds and the page's choices.
    struct TChoices {
        bool rotation = false;
        bool fourDigits = false;
        int line1 = 0, line2 = 0, line3 = 0;
    };
    static int EncodeField(int value, const TChoices& choices, bool controller, bool pressureController);

    // The display's picture with one line highlighted (0: none).
    static QPixmap DisplayPicture(int highlightedLine);
    int ShownPicture() const { return m_shownPicture; }
    // The page shows the field the bound instrument gave at its last read.
    bool FieldShown() const { return m_fieldShown; }

    void CheckBoxValue4DigitsClick() { SetDirty(); }
    void ComboBoxColumn1Click() { SetDirty(); }
    void SetDirtyFlag(int) { SetDirty(); }
    void ComboBoxColumnEnter(int line);
    void ComboBoxColumn1Exit();

    QGroupBox* GroupBoxMain = nullptr;
    QCheckBox* CheckBoxValue4Digits = nullptr;
    QCheckBox* CheckBoxRotation = nullptr;
    QLabel* LabelDispaly = nullptr;
    QLabel* ImageDisplay = nullptr;
    QLabel* LabelColumn1 = nullptr;
    QLabel* LabelColumn2 = nullptr;
    QLabel* LabelColumn3 = nullptr;
    QComboBox* ComboBoxColumn1 = nullptr;
    QComboBox* ComboBoxColumn2 = nullptr;
    QComboBox* ComboBoxColumn3 = nullptr;

protected:
    TDeviceJob ApplyJob() override;
    void AfterApply() override;
    bool ApplyOffered() const override { return m_fieldShown; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRead {
        bool controller = false;
        bool pressureController = false;
        int value = 0;
    };
    static TRead ReadField(CDeviceNew* device);
    void ShowField(const TRead& read);
    // No choice shown and none to make: the page holds nothing of any instrument.
    void ShowNoField();
    void ShowPicture(int line);

    bool m_controller = false;
    bool m_pressureController = false;
    int m_shownPicture = -1;
    bool m_fieldShown = false;
    std::shared_ptr<TRead> m_readBack;
};
