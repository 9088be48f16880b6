/*
 * Shows one instrument's value in letters sized to the window and signals when it leaves the armed
 * limits. Showing the window sets the language texts, fits the panel and starts the timer; a tick
 * then copies the instrument's row, works out font size, signals and window height, and stores
 * them for paintEvent, which draws only from what the last tick stored. ButtonApplyClick switches
 * between editing the limits and having them armed; the timer reads the same m_limits, so a change
 * shows with the next tick. Closing stops the timer and deletes the window.
 */
#include "TZoomForm.h"

#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDeviceListModel.h"
#include "UiService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

const QColor TFormZoom::baseColour(97, 161, 210);

TZoomSignals zoomSignals(float value, const QString& setpointText, const TZoomLimits& limits)
{
    TZoomSignals s;
    if (limits.deviationOn) {
        const float setpoint = strToFloatOrZero(setpointText);
        // The band is a percentage of the set-point itself: a set-point of 50 with a deviation of
        // 10 gives about 55 and 45, so 56 is over, 44 is under and 50 signals nothing. A set-point
        // of 0 draws both bounds to 0.
        const float upper = setpoint * (1.0f + limits.deviation * 0.01f);
        const float lower = setpoint * (1.0f - limits.deviation * 0.01f);
        s.over = value > upper;
        s.under = value < lower;
    }
    s.above = limits.highOn && value > limits.high;
    s.below = limits.lowOn && value < limits.low;
    return s;
}

int fitFontSize(int width, const std::function<int(int size)>& measure)
{
    // The first size tried is 3. For a width of 400 the text must reach 360: if it measures ten
    // times the size, 35 gives 350 and goes on, 37 gives 370 and is returned. The step count ends
    // the loop at size 8003 for a text that does not grow.
    int size = 1;
    for (int step = 0; step < 4001; ++step) {
        size += 2;
        if (!(0.9 * width > measure(size)))
            break;
    }
    return size;
}

int keepFontSize(int fitted, int& lastFontSize)
{
    // Keeps the letters from changing size with each small change of the text. From a last size of
    // 40, a fit of 46 still gives 40, while 49 gives 49. The window starts with a last size of 0,
    // so a first fit of 7 or less leaves 0, which drawingFont knows how to take.
    if (qAbs(fitted - lastFontSize) > 8)
        lastFontSize = fitted;
    return lastFontSize;
}

TFormZoom::TFormZoom(QWidget* owner, const TDeviceListModel* deviceList, bool setpointCapable, const QString& tagName,
                     const QString& serialNumber, const QString& unit)
    : QWidget(owner, Qt::Tool | Qt::WindowCloseButtonHint), m_deviceList(deviceList), m_tagName(tagName),
      m_serialNumber(serialNumber), m_unit(unit), m_setpointCapable(setpointCapable)
{
    setObjectName(QStringLiteral("FormZoom"));
    // The window frees itself when closed, so a pointer kept by its creator is dangling from then
    // on.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(497, 265);
    m_title = tagName.isEmpty() ? serialNumber : tagName;
    m_fontColor = baseColour;

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));

    auto boldEdit = [this](const char* name, const QColor& colour) {
        auto* edit = new QLineEdit(PanelBottom);
        edit->setObjectName(QLatin1String(name));
        QFont f = edit->font();
        f.setBold(true);
        edit->setFont(f);
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, colour);
        edit->setPalette(p);
        edit->setMinimumWidth(80);
        return edit;
    };
    // The field colours match the lines of paintEvent: purple for the two limits, red for the
    // set-point band.
    const QColor purple(128, 0, 128);
    LabelGrenzwertHoch = new QLabel(QStringLiteral("Grenzwert hoch"), PanelBottom);
    LabelGrenzwertHoch->setObjectName(QStringLiteral("LabelGrenzwertHoch"));
    EditGrenzwertHoch = boldEdit("EditGrenzwertHoch", purple);
    LabelGrenzwertTief = new QLabel(QStringLiteral("Grenzwert tief"), PanelBottom);
    LabelGrenzwertTief->setObjectName(QStringLiteral("LabelGrenzwertTief"));
    EditGrenzwertTief = boldEdit("EditGrenzwertTief", purple);
    LabelSollwert = new QLabel(QStringLiteral("Sollwertabweichung %"), PanelBottom);
    LabelSollwert->setObjectName(QStringLiteral("LabelSollwert"));
    EditSollwert = boldEdit("EditSollwert", Qt::red);
    EditSollwert->setMaxLength(10);
    CheckBoxSignalisierung = new QCheckBox(QStringLiteral("Signalisierung akustisch"), PanelBottom);
    CheckBoxSignalisierung->setObjectName(QStringLiteral("CheckBoxSignalisierung"));
    ButtonApply = new QPushButton(PanelBottom);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });

    // Placed by a layout, so that every caption shows whole in any language and font; the window is
    // never narrower than the panel needs.
    auto* layout = new QGridLayout(PanelBottom);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setVerticalSpacing(1);
    layout->addWidget(LabelGrenzwertHoch, 0, 0);
    layout->addWidget(EditGrenzwertHoch, 1, 0);
    layout->addWidget(LabelGrenzwertTief, 0, 1);
    layout->addWidget(EditGrenzwertTief, 1, 1);
    layout->addWidget(LabelSollwert, 0, 2);
    layout->addWidget(EditSollwert, 1, 2);
    layout->addWidget(CheckBoxSignalisierung, 0, 3, 2, 1);
    layout->addWidget(ButtonApply, 0, 4, 2, 1);
    // The value is painted above the panel, which keeps to the bottom edge.
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addStretch(1);
    form->addWidget(PanelBottom);
    layoutPanel();

    // Only created here; FormShow starts it, so a window not yet shown does no ticks.
    TimerSollwert = new QTimer(this);
    TimerSollwert->setObjectName(QStringLiteral("TimerSollwert"));
    TimerSollwert->setInterval(500);
    connect(TimerSollwert, &QTimer::timeout, this, [this] { TimerSollwertTimer(); });
}

TFormZoom::~TFormZoom() = default;

// The tick adds this height to the window and paintEvent subtracts it again to find the lower
// lines, so both have to use this one measure.
int TFormZoom::panelHeight() const { return PanelBottom->sizeHint().height(); }

void TFormZoom::layoutPanel()
{
    // Activating first makes the size hint follow captions and visibility changed just before. The
    // window is widened when too narrow but not made smaller when the panel needs less.
    PanelBottom->layout()->activate();
    const int needed = PanelBottom->sizeHint().width();
    setMinimumWidth(needed);
    if (width() < needed)
        resize(needed, height());
    layout()->activate();
}

void TFormZoom::placeBesideOwner()
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    const QRect main = owner->frameGeometry();
    const QScreen* screen = owner->screen();
    const QRect area = screen ? screen->availableGeometry() : main;
    const QSize size = frameGeometry().size();
    // To the right of the main window; where the screen ends there, to its left; where neither
    // side has room, at the screen's right edge, over the main window.
    int x = main.right() + 1;
    // On a screen 1920 wide with the main window at 100 to 1299, a width of 500 fits at 1300. A
    // width of 700 would end at 2000; the left side gives -600, off the screen, so the last case
    // puts it at 1220.
    if (x + size.width() > area.right() + 1)
        x = main.left() - size.width();
    if (x < area.left())
        x = qMax(area.left(), area.right() + 1 - size.width());
    // Level with the main window's top as far as the screen allows. The inner qMax keeps the upper
    // bound from dropping below the lower one when the window is taller than the screen; it then
    // starts at the top edge.
    const int y = qBound(area.top(), main.top(), qMax(area.top(), area.bottom() + 1 - size.height()));
    move(x, y);
}

void TFormZoom::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window; it
    // must not move the window back beside its owner.
    if (!event->spontaneous())
        FormShow();
}

void TFormZoom::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFormZoom::FormShow()
{
    LabelGrenzwertHoch->setText(SLanguageManager::getText(934));
    LabelGrenzwertTief->setText(SLanguageManager::getText(935));
    LabelSollwert->setText(SLanguageManager::getText(967));
    CheckBoxSignalisierung->setText(SLanguageManager::getText(936));
    ButtonApply->setText(m_editMode ? SLanguageManager::getText(937) : SLanguageManager::getText(938));
    TimerSollwert->start();
    // Hidden widgets take no room in the layout, so visibility is settled before the panel is
    // measured, and the size before the window is placed.
    EditSollwert->setVisible(m_setpointCapable);
    LabelSollwert->setVisible(m_setpointCapable);
    // The captions of the current language decide the panel's width.
    layoutPanel();
    placeBesideOwner();
    if (!m_setpointCapable)
        m_limits.deviationOn = false;
}

void TFormZoom::FormClose() { TimerSollwert->stop(); }

QFont TFormZoom::drawingFont(int size) const
{
    // Width fitting, line heights and painting all take their font from here; a difference between
    // them would put the text outside the room reserved for it.
    QFont f = font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    // A size of 0 stands for the platform's default text height.
    if (size > 0)
        f.setPointSize(size);
    return f;
}

int TFormZoom::textHeight(const QString& text, int size) const
{
    return QFontMetrics(drawingFont(size)).boundingRect(text).height();
}

void TFormZoom::TimerSollwertTimer()
{
    // With the list gone or the instrument no longer in it, the tick ends before it changes
    // anything: the last picture stays and the tick is not counted. The row is looked up afresh
    // each time because its position may change.
    if (!m_deviceList)
        return;
    const int row = m_deviceList->rowOf(m_serialNumber);
    if (row < 0)
        return;
    const QString valueText = m_deviceList->text(row, TDeviceListModel::Flow);
    const float value = strToFloatOrZero(valueText);
    m_valueLine = valueText + QLatin1Char(' ') + m_unit;
    const QString setpointText = m_deviceList->text(row, TDeviceListModel::Setpoint);

    // The longer text by number of characters decides the size for both lines, so that they share
    // one font.
    const QString sizeText = m_title.size() >= m_valueLine.size() ? m_title : m_valueLine;
    const int fitted = fitFontSize(
        width(), [&](int size) { return QFontMetrics(drawingFont(size)).horizontalAdvance(sizeText); });
    m_fontSize = keepFontSize(fitted, m_lastFontSize);
    // The lines grow with the letters: size 50 gives 2 + 1 = 3 pixels, and the added 1 keeps small
    // sizes visible.
    m_penWidth = static_cast<int>(m_fontSize * 0.05) + 1;
    ++m_tickCount;

    m_titleHeight = textHeight(m_title, m_fontSize);
    const int valueHeight = textHeight(m_valueLine, m_fontSize);
    // A text that is no number ("????", "timeout": the polling brought no value) counts as 0, so a
    // lost line shows as the value fallen below the band and the low limit; the text stays as shown.
    m_signals = zoomSignals(value, setpointText, m_limits);
    m_fontColor = (m_signals.over || m_signals.under) ? QColor(Qt::red) : baseColour;
    // The user's width is kept and drives the font; the height is set anew at each tick from the
    // two text lines, the panel and 35 pixels between them.
    resize(width(), m_titleHeight + valueHeight + panelHeight() + 35);
    m_drawn = true;

    if (CheckBoxSignalisierung->isChecked()) {
        // The band's sound is the warning sound, the limits' the default beep; both are one beep here.
        if (m_signals.over || m_signals.under)
            platform::beep();
        if (m_signals.above || m_signals.below)
            platform::beep();
    }
    update();
}

void TFormZoom::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Until the first full tick there are no sizes or texts to draw, so only the background shows.
    if (!m_drawn)
        return;
    QPainter painter(this);
    painter.setFont(drawingFont(m_fontSize));
    painter.setPen(baseColour);
    const QFontMetrics metrics(painter.font());
    // drawText takes the baseline, not the top, hence the ascent added to each line's upper edge.
    painter.drawText(0, metrics.ascent(), m_title);
    painter.setPen(m_fontColor);
    painter.drawText(0, m_titleHeight + metrics.ascent(), m_valueLine);

    auto line = [&](const QColor& colour, int y) {
        painter.setPen(QPen(colour, m_penWidth));
        painter.drawLine(10, y, width() - 10, y);
        painter.setPen(baseColour);
    };
    const QColor purple(128, 0, 128);
    if (m_signals.over)
        line(Qt::red, m_titleHeight + 10);
    // With the height set by the tick, this lands at the lower edge of the value line. The low
    // limit's line lies 2 pixels higher, so both can be seen together.
    if (m_signals.under)
        line(Qt::red, height() - panelHeight() - 35);
    if (m_signals.above)
        line(purple, m_titleHeight + 25);
    if (m_signals.below)
        line(purple, height() - panelHeight() - 37);
}

void TFormZoom::refuseField(QLineEdit* field)
{
    // The hint quotes the refused text, so it has to be made before the field is cleared.
    platform::balloonHint(field, SLanguageManager::getText(620), SLanguageManager::getText(619) + field->text(), 5000,
                          platform::BalloonIcon::Error);
    field->clear();
    field->setFocus();
}

bool TFormZoom::readFields()
{
    // Ties each field to its switch and its number, so that one loop reads all three. An empty
    // field switches its limit off and leaves the old number unused.
    struct Field {
        QLineEdit* edit;
        bool* on;
        float* value;
    } fields[] = {{EditGrenzwertHoch, &m_limits.highOn, &m_limits.high},
                  {EditGrenzwertTief, &m_limits.lowOn, &m_limits.low},
                  {EditSollwert, &m_limits.deviationOn, &m_limits.deviation}};
    for (Field& f : fields) {
        const QString text = f.edit->text();
        if (text.isEmpty()) {
            *f.on = false;
            continue;
        }
        if (!isFloat(text)) {
            refuseField(f.edit);
            // Fields before the bad one are already armed by now; all are switched off so that no
            // half-read set of limits is left working.
            m_limits.highOn = m_limits.lowOn = m_limits.deviationOn = false;
            return false;
        }
        *f.value = static_cast<float>(floatTextToDouble(text));
        *f.on = true;
        if (f.edit == EditSollwert && *f.value == 0) {
            // A band of zero width would signal every value; it is refused, the limits stay armed.
            refuseField(f.edit);
            m_limits.deviationOn = false;
        }
    }
    if (!m_setpointCapable)
        m_limits.deviationOn = false;
    return true;
}

void TFormZoom::ButtonApplyClick()
{
    if (!readFields())
        return;
    // The first click finds m_editMode true: the limits just read stay armed and the fields are
    // locked. The next click unlocks the fields and switches all limits off, although readFields
    // has just armed them again. A field that is no number stops either change.
    const bool enable = !m_editMode;
    for (QWidget* w : {static_cast<QWidget*>(EditGrenzwertHoch), static_cast<QWidget*>(EditGrenzwertTief),
                       static_cast<QWidget*>(EditSollwert), static_cast<QWidget*>(CheckBoxSignalisierung)})
        w->setEnabled(enable);
    if (!m_editMode)
        m_limits.highOn = m_limits.lowOn = m_limits.deviationOn = false;
    m_editMode = !m_editMode;
    ButtonApply->setText(m_editMode ? SLanguageManager::getText(937) : SLanguageManager::getText(938));
}
