/*
 * Moves the page's values both ways between its widgets and the instrument. A read job fills a
 * shared TRead, and ShowRead puts it into the widgets, hiding or disabling some of them by
 * firmware and device type. ApplyJob goes the other way: it checks and asks first, copies the
 * widget states into plain values, and returns a job that merges the boxes into a freshly read
 * function word and writes it with the names. m_generation6 and m_pressureBitRead carry what the
 * last shown read found over to the next Apply.
 */
#include "TParamExtrasView.h"

#include "TFirmwareVersion.h"
#include "TPageRules.h"
#include "TParamPageJobs.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// These are parameter numbers of the instrument, up to kLongestName, which is a length.
constexpr int kTotalisator = 26;
constexpr int kTotalisatorUnit = 28;
constexpr int kGasName = 35;
constexpr int kTagName = 41;
constexpr int kFunctions = 45;
constexpr int kLutAccess = 52;
constexpr int kLutSelect = 87;
constexpr int kTotalisatorN = 125;
// Counted in characters of the text the user sees, before ApplyJob appends its blank to the gas
// name.
constexpr int kLongestName = 50;
// the first firmware with the Profibus function, and the first that takes the long names
const TFirmwareVersion kProfibusFirmware(QStringLiteral("4.3.06"));
// This version also decides whether the pressure controller box is visible and which parameter the
// second total is read from.
const TFirmwareVersion kNamesFirmware(QStringLiteral("4.3.15"));

} // namespace

// The result of one read, filled by the bus job and handed to ShowRead as a whole, so that the job
// itself touches no widget.
struct TParamExtrasView::TRead {
    int word = 0;
    bool generation6 = false;
    bool display = false;
    QString firmware;
    QString gasName;
    QString tagName;
    QString totaliser;
    QString unit;
};

TParamExtrasView::TParamExtrasView(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamExtrasView"));
    auto* area = new QGridLayout(PageArea);

    gpbLongNames = new QGroupBox(QStringLiteral("Bezeichnungen"), PageArea);
    gpbLongNames->setObjectName(QStringLiteral("gpbLongNames"));
    auto* names = new QGridLayout(gpbLongNames);
    lblLongGas = new QLabel(QStringLiteral("Langer Gas Name"), gpbLongNames);
    lblLongGas->setObjectName(QStringLiteral("lblLongGas"));
    txtLongGas = new QLineEdit(gpbLongNames);
    txtLongGas->setObjectName(QStringLiteral("txtLongGas"));
    lblMessstellenbezeichnung = new QLabel(QStringLiteral("Messstellenbezeichnung"), gpbLongNames);
    lblMessstellenbezeichnung->setObjectName(QStringLiteral("lblMessstellenbezeichnung"));
    txtMessstellenbezeichnung = new QLineEdit(gpbLongNames);
    txtMessstellenbezeichnung->setObjectName(QStringLiteral("txtMessstellenbezeichnung"));
    for (QLineEdit* e : {txtLongGas, txtMessstellenbezeichnung}) {
        // one more than allowed, so that the check can tell the user
        e->setMaxLength(kLongestName + 1);
        // The filter gives eventFilter the mouse releases of both name fields, which it needs to
        // select the whole name.
        e->installEventFilter(this);
        connect(e, &QLineEdit::textEdited, this, [this] { SetDirty(); });
    }
    names->addWidget(lblLongGas, 0, 0);
    names->addWidget(txtLongGas, 0, 1);
    names->addWidget(lblMessstellenbezeichnung, 1, 0);
    names->addWidget(txtMessstellenbezeichnung, 1, 1);

    gpbFunctions = new QGroupBox(QStringLiteral("Geräte Funktionen"), PageArea);
    gpbFunctions->setObjectName(QStringLiteral("gpbFunctions"));
    auto* functions = new QVBoxLayout(gpbFunctions);
    // Each box is appended to the layout, so the order of the calls below is the order on the
    // page.
    auto box = [this, functions](const char* name, const QString& caption) {
        auto* b = new QCheckBox(caption, gpbFunctions);
        b->setObjectName(QLatin1String(name));
        functions->addWidget(b);
        return b;
    };
    chkFRegler = box("chkFRegler", QStringLiteral("Regler"));
    chkFTot = box("chkFTot", QStringLiteral("Totalisator"));
    chkFNegDet = box("chkFNegDet", QStringLiteral("Negative Fluss Detektion"));
    chkFNegFlow = box("chkFNegFlow", QStringLiteral("Negative Fluss Messung"));
    chkFProfibus = box("chkFProfibus", QStringLiteral("Profibus"));
    chkFPControl = box("chkFPControl", QStringLiteral("Druckregler"));
    CheckBoxDisplay = box("CheckBoxDisplay", QStringLiteral("Display"));
    // the display is built in or not: shown, never changed here
    CheckBoxDisplay->setEnabled(false);

    gpbTotalisator = new QGroupBox(QStringLiteral("Totalisator"), PageArea);
    gpbTotalisator->setObjectName(QStringLiteral("gpbTotalisator"));
    auto* totaliser = new QGridLayout(gpbTotalisator);
    lbl2ndTot = new QLabel(QStringLiteral("2. Totalisator"), gpbTotalisator);
    lbl2ndTot->setObjectName(QStringLiteral("lbl2ndTot"));
    txt2ndTot = new QLineEdit(gpbTotalisator);
    txt2ndTot->setObjectName(QStringLiteral("txt2ndTot"));
    txt2ndTot->setReadOnly(true);
    LabelUnit = new QLabel(gpbTotalisator);
    LabelUnit->setObjectName(QStringLiteral("LabelUnit"));
    CheckBoxTotalisatorRueckstellbar = new QCheckBox(QStringLiteral("Nicht-Rückstellbarer Totalisator zurücksetzen"),
                                                     gpbTotalisator);
    CheckBoxTotalisatorRueckstellbar->setObjectName(QStringLiteral("CheckBoxTotalisatorRueckstellbar"));
    totaliser->addWidget(lbl2ndTot, 0, 0);
    totaliser->addWidget(txt2ndTot, 0, 1);
    totaliser->addWidget(LabelUnit, 0, 2);
    totaliser->addWidget(CheckBoxTotalisatorRueckstellbar, 1, 0, 1, 3);

    area->addWidget(gpbLongNames, 0, 0, 1, 2);
    area->addWidget(gpbFunctions, 1, 0);
    area->addWidget(gpbTotalisator, 1, 1);
    BtnUndo->hide();
    CheckExpert->hide();

    // clicked comes from the user's clicks and not from setChecked, so filling the boxes in
    // ShowRead does not mark the page as changed. The two negative flow boxes are connected
    // separately because their handlers may show a hint before they set the page dirty.
    for (QCheckBox* b : {chkFRegler, chkFTot, chkFProfibus, chkFPControl, CheckBoxTotalisatorRueckstellbar})
        connect(b, &QCheckBox::clicked, this, [this] { SetDirty(); });
    connect(chkFNegFlow, &QCheckBox::clicked, this, [this] { chkFNegFlowClick(); });
    connect(chkFNegDet, &QCheckBox::clicked, this, [this] { chkFNegDetClick(); });
}

// The Profibus box gets only a tooltip here and keeps the caption it was built with. The hint in
// chkFNegFlowClick takes the captions from the boxes, so it follows the language set here.
void TParamExtrasView::SetLanguageTexts()
{
    chkFNegDet->setToolTip(t(732));
    chkFNegFlow->setToolTip(t(731));
    chkFProfibus->setToolTip(t(733));
    chkFPControl->setToolTip(t(733));
    gpbLongNames->setTitle(t(385));
    gpbFunctions->setTitle(t(734));
    gpbTotalisator->setTitle(t(735));
    lblLongGas->setText(t(736));
    lblMessstellenbezeichnung->setText(t(737));
    lbl2ndTot->setText(t(738));
    chkFRegler->setText(t(19));
    chkFTot->setText(t(765));
    chkFNegDet->setText(t(766));
    chkFNegFlow->setText(t(767));
    chkFPControl->setText(t(646));
    BtnApply->setText(t(29));
    LabelDescription->setText(t(778));
    LabelHeaderLine->setText(t(645));
    CheckBoxTotalisatorRueckstellbar->setText(t(929));
    CheckBoxDisplay->setText(t(1086));
}

// Sets or clears one bit per box and leaves the other bits of the word as read. With 0x85 read,
// the totaliser and negative detection ticked and the rest not, bit 0x01 goes and 0x02 comes,
// which gives 0x86; bit 0x80 belongs to no box and stays.
int TParamExtrasView::FunctionWord(int read, const TFunctionBoxes& b, bool generation6)
{
    const std::pair<int, bool> bits[] = {{0x01, b.controller},   {0x02, b.totaliser}, {0x04, b.negativeDetection},
                                         {0x08, b.negativeFlow}, {0x10, b.profibus},  {0x20, b.pressureController}};
    int word = read;
    for (const auto& [bit, on] : bits)
        word = on ? word | bit : word & ~bit;
    // Bit 0x40 is taken from the display box only for generation 6. For other instruments it is
    // passed through like the bits above it.
    if (generation6)
        word = b.display ? word | 0x40 : word & ~0x40;
    return word;
}

// Cuts off all blanks at the end, not just one, and leaves leading and inner blanks alone: "Argon
// " becomes "Argon", and a name of nothing but blanks becomes empty.
QString TParamExtrasView::ShownName(const QString& stored)
{
    int end = stored.size();
    while (end > 0 && stored.at(end - 1) == QLatin1Char(' '))
        --end;
    return stored.left(end);
}

void TParamExtrasView::ReadFromDevice()
{
    BindActiveDevice();
    gpbLongNames->setEnabled(true);
    gpbTotalisator->setEnabled(true);
    // Both lambdas hold this pointer, so the result lives until the job has filled it and the page
    // has shown it.
    auto read = std::make_shared<TRead>();
    ReadOnBusAndShow(
        [read](CDeviceNew* d) {
            const enumDeviceType type = d->getTypeNumber();
            // For these three types the text of parameter 87 is copied into parameter 52 before
            // anything is shown, so a plain read of the page also writes to the instrument. The
            // copy comes first, and the reads below find it in place.
            if (type == enumDeviceType::Vireo4 || type == enumDeviceType::Vireo5 || type == enumDeviceType::Vireo6)
                parampage::writeText(d, kLutAccess, parampage::readText(d, kLutSelect));
            read->word = parampage::readInt(d, kFunctions);
            read->generation6 = type == enumDeviceType::Vireo6;
            // Function 8 is asked for only on a Vireo6; on every other type display stays false
            // without a bus access.
            read->display = read->generation6 && parampage::functionSelected(d, 8);
            // The firmware has to be read before the total, since it picks the parameter: below
            // 4.3.15 the total comes from 26, from 4.3.15 on from 125.
            read->firmware = parampage::firmwareText(d);
            read->gasName = parampage::readText(d, kGasName);
            read->tagName = parampage::readText(d, kTagName);
            read->totaliser = parampage::readText(d, TFirmwareVersion(read->firmware) < kNamesFirmware ? kTotalisator
                                                                                                       : kTotalisatorN);
            read->unit = parampage::readText(d, kTotalisatorUnit);
        },
        [this, read] { ShowRead(*read); });
}

// Runs after the read job and overwrites all entries of the page, including a reset tick that was
// not applied.
void TParamExtrasView::ShowRead(const TRead& read)
{
    m_generation6 = read.generation6;
    // Remembered because ApplyJob must know whether the pressure controller was on in the
    // instrument, whatever the user has done to the box since.
    m_pressureBitRead = read.word & 0x20;
    const std::pair<QCheckBox*, int> boxes[] = {{chkFRegler, 0x01},  {chkFTot, 0x02},      {chkFNegDet, 0x04},
                                                {chkFNegFlow, 0x08}, {chkFProfibus, 0x10}, {chkFPControl, 0x20}};
    // These pairs must use the same bits as FunctionWord, otherwise Apply would write a box back
    // into another function's bit.
    for (const auto& [b, bit] : boxes) {
        b->setChecked(read.word & bit);
        b->setEnabled(true);
    }
    CheckBoxDisplay->setVisible(read.generation6);
    CheckBoxDisplay->setChecked(read.display);
    CheckBoxTotalisatorRueckstellbar->show();
    CheckBoxTotalisatorRueckstellbar->setChecked(false);
    const TFirmwareVersion firmware(read.firmware);
    // A hidden box is still filled above and still read by ApplyJob. On older firmware its bit
    // therefore goes back as it was read, and the user cannot change it.
    chkFProfibus->setVisible(firmware >= kProfibusFirmware);
    chkFPControl->setVisible(firmware >= kNamesFirmware);
    txtLongGas->setText(ShownName(read.gasName));
    txtMessstellenbezeichnung->setText(ShownName(read.tagName));
    // the tag name dialog follows the same rule
    const bool namesEditable = isTagNameEditable(read.firmware);
    txtLongGas->setEnabled(namesEditable);
    txtMessstellenbezeichnung->setEnabled(namesEditable);
    txt2ndTot->setText(read.totaliser);
    LabelUnit->setText(QLatin1Char('[') + read.unit + QLatin1Char(']'));
}

// The hint only warns when both negative flow functions are ticked. Neither box is unticked, and
// the page counts as changed in either case.
void TParamExtrasView::chkFNegFlowClick()
{
    if (chkFNegFlow->isChecked() && chkFNegDet->isChecked())
        platform::balloonHint(chkFNegFlow, t(91),
                              t(943) + QLatin1Char('[') + chkFNegDet->text() + QLatin1Char(',') + chkFNegFlow->text() +
                                  QLatin1Char(']'),
                              5000);
    SetDirty();
}

void TParamExtrasView::chkFNegDetClick()
{
    if (chkFNegFlow->isChecked() && chkFNegDet->isChecked())
        platform::balloonHint(chkFNegDet, t(91), t(933), 5000);
    SetDirty();
}

// Stops at the first name that is too long and shows the error at that field. The fields take 51
// characters, so 50 pass and the 51st is what triggers the message.
bool TParamExtrasView::ValidateInput()
{
    for (QLineEdit* e : {txtLongGas, txtMessstellenbezeichnung}) {
        if (e->text().size() > kLongestName) {
            ShowEntryError(e, textNo(91), textNo(769));
            return false;
        }
    }
    return true;
}

// Everything that needs the user or the widgets happens here, before the returned job runs. An
// entry that is too long yields an empty job before any question is asked.
TParamBaseOption::TDeviceJob TParamExtrasView::ApplyJob()
{
    if (!ValidateInput())
        return {};
    if (CheckBoxTotalisatorRueckstellbar->isChecked()) {
        const platform::MsgAnswer answer = platform::messageBox(
            nullptr, t(924) + QLatin1Char('\n') + t(796) + QStringLiteral("\n\n") + t(193), t(194),
            platform::MsgButtons::YesNo, platform::MsgIcon::Question);
        // Any answer but Yes drops only the reset; the names and functions are still applied. The
        // box is unticked here because resetTotaliser is taken from it further down.
        if (answer != platform::MsgAnswer::Yes)
            CheckBoxTotalisatorRueckstellbar->setChecked(false);
    }
    // Informs when the controller stays on while the pressure controller, on at the last read, is
    // being switched off. There is only an OK button, so the job follows regardless.
    if (chkFRegler->isChecked() && m_pressureBitRead && !chkFPControl->isChecked())
        platform::messageBox(nullptr, t(990) + QLatin1Char('\n') + t(991), t(91), platform::MsgButtons::Ok,
                             platform::MsgIcon::Information);
    TFunctionBoxes boxes;
    boxes.controller = chkFRegler->isChecked();
    boxes.totaliser = chkFTot->isChecked();
    boxes.negativeDetection = chkFNegDet->isChecked();
    boxes.negativeFlow = chkFNegFlow->isChecked();
    boxes.profibus = chkFProfibus->isChecked();
    boxes.pressureController = chkFPControl->isChecked();
    boxes.display = CheckBoxDisplay->isChecked();
    // A local copy, so that the lambda captures a plain value and not the page through its member.
    const bool generation6 = m_generation6;
    // The instrument keeps its names with a trailing blank; the page shows them without, so that
    // applying again writes the same name and does not lengthen it.
    const QString gasName = txtLongGas->text() + QLatin1Char(' ');
    const QString tagName = txtMessstellenbezeichnung->text();
    const bool resetTotaliser = CheckBoxTotalisatorRueckstellbar->isChecked();
    // Captures by value: changes made on the page after this point do not reach the job.
    return [=](CDeviceNew* d) {
        // The word is read again here and not kept from the page's read, so bits without a box are
        // written back as the instrument holds them now.
        const int word = FunctionWord(parampage::readInt(d, kFunctions), boxes, generation6);
        parampage::writeText(d, kGasName, gasName);
        parampage::writeText(d, kTagName, tagName);
        // The names are written before the unlock, the function word and the totaliser reset after
        // it.
        parampage::unlockDevice(d);
        parampage::writeNumber(d, kFunctions, word);
        // The word is read back to see whether the numeric write was taken. If it differs, the
        // same value is sent once more as decimal text, this time without a check.
        if (parampage::readInt(d, kFunctions) != word)
            parampage::writeText(d, kFunctions, QString::number(word));
        if (resetTotaliser)
            parampage::writeText(d, kTotalisatorN, QStringLiteral("0"));
    };
}

bool TParamExtrasView::eventFilter(QObject* watched, QEvent* event)
{
    // a click into a name selects it whole, ready to be typed over
    if (event->type() == QEvent::MouseButtonRelease) {
        // The filter sees the release before the line edit does. The zero timer runs selectAll
        // once the field has handled the click, which would otherwise set the cursor and undo the
        // selection. Having the field as context drops the call if the field is destroyed first.
        if (auto* e = qobject_cast<QLineEdit*>(watched); e == txtLongGas || e == txtMessstellenbezeichnung)
            QTimer::singleShot(0, e, [e] { e->selectAll(); });
    }
    // The event is passed on, not consumed, so the field handles the click as usual.
    return TParamBaseOption::eventFilter(watched, event);
}
