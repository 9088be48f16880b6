#pragma once
// The enlarged value window: the live value of one instrument of the main window's device grid in
// large letters, for reading from a distance, with optional signals when the value leaves a high
// limit, a low limit or a band around the set-point. It talks to no instrument: every 500 ms it
// copies the instrument's row of the device list, which the polling fills.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDeviceListModel;
class QTimer;

// The limits the user armed.
struct TZoomLimits {
    bool highOn = false;
    bool lowOn = false;
    bool deviationOn = false;
    float high = -1;
    float low = -1;
    float deviation = -1; // half width of the set-point band in percent
};

// What a value signals; only values strictly beyond a limit count.
struct TZoomSignals {
    bool over = false;  // above the set-point band
    bool under = false; // below the set-point band
    bool above = false; // above the high limit
    bool below = false; // below the low limit
};
// setpointText is the grid's set-point cell; a text that is no number counts as 0.
TZoomSignals zoomSignals(float value, const QString& setpointText, const TZoomLimits& limits);

// The font size that lets a text fill nine tenths of a width: sizes 3, 5, 7, ... are tried until
// the text is at least that wide. measure(size) gives the text's width at a size.
int fitFontSize(int width, const std::function<int(int size)>& measure);
// The size hysteresis: a fitted size that differs from the last one by more than 8 becomes the
// last one and is used; otherwise the last one stays.
int keepFontSize(int fitted, int& lastFontSize);

class TFormZoom : public QWidget
{
    Q_OBJECT
public:
    // deviceList: the main window's list of instruments, from which the row of serialNumber is read.
    TFormZoom(QWidget* owner, const TDeviceListModel* deviceList, bool setpointCapable, const QString& tagName,
              const QString& serialNumber, const QString& unit);
    ~TFormZoom() override;

    QLabel* LabelGrenzwertHoch = nullptr;
    QLineEdit* EditGrenzwertHoch = nullptr;
    QLabel* LabelGrenzwertTief = nullptr;
    QLineEdit* EditGrenzwertTief = nullptr;
    QLabel* LabelSollwert = nullptr;
    QLineEdit* EditSollwert = nullptr;
    QCheckBox* CheckBoxSignalisierung = nullptr;
    QPushButton* ButtonApply = nullptr;
    QTimer* TimerSollwert = nullptr;
    QWidget* PanelBottom = nullptr;

    void FormShow();
    void FormClose();
    void ButtonApplyClick();
    void TimerSollwertTimer();

    // What the last tick drew.
    QString title() const { return m_title; }
    QString valueLine() const { return m_valueLine; }
    TZoomSignals lastSignals() const { return m_signals; }
    QColor fontColor() const { return m_fontColor; }
    int fontSize() const { return m_fontSize; }
    bool isEditMode() const { return m_editMode; }
    const TZoomLimits& limits() const { return m_limits; }
    int tickCount() const { return m_tickCount; }

    static const QColor baseColour;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int panelHeight() const;
    // The panel's layout at its needed size, the window at least as wide.
    void layoutPanel();
    // Beside the main window on its screen, not over it and never at the screen's corner.
    void placeBesideOwner();
    bool readFields();
    void refuseField(QLineEdit* field);
    QFont drawingFont(int size) const;
    int textHeight(const QString& text, int size) const;

    QPointer<const TDeviceListModel> m_deviceList;
    QString m_tagName;
    QString m_serialNumber;
    QString m_unit;
    QString m_title;
    bool m_setpointCapable;
    TZoomLimits m_limits;
    bool m_editMode = true;
    qint32 m_tickCount = 0;
    qint32 m_lastFontSize = 0;

    // The last tick's picture.
    QString m_valueLine;
    TZoomSignals m_signals;
    QColor m_fontColor;
    int m_fontSize = 0;
    int m_penWidth = 1;
    int m_titleHeight = 0;
    bool m_drawn = false;
};
