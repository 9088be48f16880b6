/*
 * Shows the time settings of a data-logger project and writes them back. UpdateView reads five
 * project properties into the widgets; edits stay there until Apply converts them and stores the
 * same five. The two number entries pass two gates: eventFilter hands typed keys to KeyPressed,
 * which filters them one at a time, and ValidateEntries judges the whole text once it has changed.
 * Code that loads values blocks signals, or the handlers meant for edits would run. UpdateEnabling
 * works out the usable pickers from run type and checkboxes.
 */
#include "TViewXSetup.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TSetupRules.h"
#include "UiService.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace setuprules;

namespace {
QString t(int n) { return SLanguageManager::getText(n); }

// Replaces the items of a list, keeping the chosen index where the new list still has it.
void setItemsKeepingIndex(QComboBox *box, const QStringList &items)
{
    // The unit lists answer currentIndexChanged by marking the project modified, so without the
    // block a mere change of language would count as an edit. The index is read first because
    // clear resets it to -1. With index 3 and only three new items the choice falls back to 0.
    const QSignalBlocker block(box);
    const int index = box->currentIndex();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(index >= 0 && index < items.size() ? index : (items.isEmpty() ? -1 : 0));
}

// A number entry shows what is stored: two decimals, more where the stored number has them.
QString entryText(double value) { return formatFixed(QStringLiteral("%f"), EntryDecimals(value), 15, value); }
} // namespace

TViewXSetup::TViewXSetup(QWidget *owner) : TView(owner)
{
    auto *outer = new QVBoxLayout(this);
    // The recording settings and the chart's time axis side by side: one above the other they need
    // more height than the run panel they lie over has at the window's size, and their rows squash.
    auto *groups = new QHBoxLayout;
    outer->addLayout(groups);
    gbxDataLogXSettings = new QGroupBox(this);
    groups->addWidget(gbxDataLogXSettings, 3);
    auto *settings = new QVBoxLayout(gbxDataLogXSettings);

    // The box only frames the radio buttons; the button group gives them their ids. idClicked
    // comes from a user's click and not from setChecked, so code that picks a type itself has to
    // call UpdateEnabling afterwards.
    rgpLogTimeType = new QGroupBox(gbxDataLogXSettings);
    rgpLogTimeTypeGroup = new QButtonGroup(this);
    new QHBoxLayout(rgpLogTimeType);
    settings->addWidget(rgpLogTimeType);
    connect(rgpLogTimeTypeGroup, &QButtonGroup::idClicked, this, [this] { rgpLogTimeTypeClick(); });

    gbxLogTimed = new QGroupBox(gbxDataLogXSettings);
    auto *timed = new QGridLayout(gbxLogTimed);
    chkStartDateTime = new QCheckBox(gbxLogTimed);
    dtpStartDate = new QDateEdit(gbxLogTimed);
    dtpStartTime = new QTimeEdit(gbxLogTimed);
    chkEndDateTime = new QCheckBox(gbxLogTimed);
    dtpEndDate = new QDateEdit(gbxLogTimed);
    dtpEndTime = new QTimeEdit(gbxLogTimed);
    for (QDateEdit *d : {dtpStartDate, dtpEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    for (QTimeEdit *e : {dtpStartTime, dtpEndTime})
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    timed->addWidget(chkStartDateTime, 0, 0);
    timed->addWidget(dtpStartDate, 0, 1);
    timed->addWidget(dtpStartTime, 0, 2);
    timed->addWidget(chkEndDateTime, 1, 0);
    timed->addWidget(dtpEndDate, 1, 1);
    timed->addWidget(dtpEndTime, 1, 2);
    settings->addWidget(gbxLogTimed);
    // clicked, unlike toggled, stays silent when code calls setChecked. With toggled, loading a
    // stored start point in UpdateView would run the handler and mark the project modified.
    connect(chkStartDateTime, &QCheckBox::clicked, this, [this] { chkStartDateTimeClick(); });
    connect(chkEndDateTime, &QCheckBox::clicked, this, [this] { chkEndDateTimeClick(); });

    // the time pickers' pop-up menus set their point to now
    Jetzt1 = new QMenu(this);
    JetztStart = Jetzt1->addAction(QStringLiteral("Jetzt"));
    Jetzt2 = new QMenu(this);
    JetztStop = Jetzt2->addAction(QStringLiteral("Jetzt"));
    connect(JetztStart, &QAction::triggered, this, [this] { JetztStartClick(); });
    connect(JetztStop, &QAction::triggered, this, [this] { JetztStopClick(); });
    for (auto [edit, menu] : {std::pair<QTimeEdit *, QMenu *>{dtpStartTime, Jetzt1}, {dtpEndTime, Jetzt2}}) {
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit = edit, menu = menu](const QPoint &pos) { ShowNowMenu(menu, edit, pos); });
    }

    gbxSampleRate = new QGroupBox(gbxDataLogXSettings);
    auto *rate = new QHBoxLayout(gbxSampleRate);
    txtSampleRate = new QLineEdit(gbxSampleRate);
    cboSampleRateUnit = new QComboBox(gbxSampleRate);
    // The position in the list is the unit's code: Apply passes currentIndex to the conversion,
    // and UpdateView sets it from the conversion's result.
    cboSampleRateUnit->addItems({QStringLiteral("sek"), QStringLiteral("min"), QStringLiteral("h")});
    trbSampleRate = new QSlider(Qt::Horizontal, gbxSampleRate);
    trbSampleRate->hide();
    rate->addWidget(txtSampleRate);
    rate->addWidget(cboSampleRateUnit);
    settings->addWidget(gbxSampleRate);

    gbxVisual = new QGroupBox(this);
    groups->addWidget(gbxVisual, 2, Qt::AlignTop);
    auto *visual = new QVBoxLayout(gbxVisual);
    gbxGraphXSettings = new QGroupBox(gbxVisual);
    visual->addWidget(gbxGraphXSettings);
    auto *window = new QHBoxLayout(gbxGraphXSettings);
    lblMaxX = new QLabel(gbxGraphXSettings);
    txtMaxX = new QLineEdit(gbxGraphXSettings);
    cboMaxXUnit = new QComboBox(gbxGraphXSettings);
    cboMaxXUnit->addItems(
        {QStringLiteral("sek"), QStringLiteral("min"), QStringLiteral("h"), QStringLiteral("Tag(e)")});
    window->addWidget(lblMaxX);
    window->addWidget(txtMaxX, 1);
    window->addWidget(cboMaxXUnit);

    btnSaveX = new QPushButton(this);
    outer->addWidget(btnSaveX);
    outer->addStretch();
    connect(btnSaveX, &QPushButton::clicked, this, [this] { btnSaveXClick(); });

    for (QLineEdit *edit : {txtSampleRate, txtMaxX}) {
        // room for a number of the entry's usual length with its decimals
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000.00")) + 16);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this] { ValidateEntries(); });
        // what the user changes past the key filter (a paste, a cut, an undo) changes the project too
        connect(edit, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    }
    connect(cboSampleRateUnit, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { SetDirty(); });
    connect(cboMaxXUnit, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { SetDirty(); });

    SetLogTimeTypeItems({QStringLiteral("Endlos"), QStringLiteral("Zeitgesteuert")});
    {
        const QSignalBlocker block(txtSampleRate);
        txtSampleRate->setText(QStringLiteral("1"));
    }
    {
        const QSignalBlocker block(cboSampleRateUnit);
        cboSampleRateUnit->setCurrentIndex(UNIT_MINUTES);
    }
    SetLogTimeType(0);
    UpdateEnabling();
}

TViewXSetup::~TViewXSetup() = default;

// Gives null when no document is set and also when it is of another class, so callers must test
// the result.
TDocDataLoggerProject *TViewXSetup::Project() const { return dynamic_cast<TDocDataLoggerProject *>(Document); }

void TViewXSetup::SetDocument(TDocument *document)
{
    TView::SetDocument(document);
    UpdateView();
}

void TViewXSetup::SetLogTimeTypeItems(const QStringList &items)
{
    // The choice is read before the buttons go, since deleting the checked one loses it. Each new
    // button's id is its list position, which lets checkedId serve as the run type. An old index
    // that no longer fits gives type 0.
    const int index = LogTimeType();
    for (QRadioButton *b : rgpLogTimeTypeItems) {
        rgpLogTimeTypeGroup->removeButton(b);
        delete b;
    }
    rgpLogTimeTypeItems.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), rgpLogTimeType);
        rgpLogTimeType->layout()->addWidget(b);
        rgpLogTimeTypeGroup->addButton(b, i);
        rgpLogTimeTypeItems << b;
    }
    SetLogTimeType(index >= 0 && index < items.size() ? index : 0);
}

int TViewXSetup::LogTimeType() const { return rgpLogTimeTypeGroup->checkedId(); }

void TViewXSetup::SetLogTimeType(int index)
{
    if (index >= 0 && index < rgpLogTimeTypeItems.size())
        rgpLogTimeTypeItems.at(index)->setChecked(true);
}

void TViewXSetup::SetLanguageTexts()
{
    gbxDataLogXSettings->setTitle(t(390));
    gbxLogTimed->setTitle(t(391));
    chkEndDateTime->setText(t(392));
    chkStartDateTime->setText(t(393));
    gbxSampleRate->setTitle(t(394));
    gbxVisual->setTitle(t(397));
    gbxGraphXSettings->setTitle(t(400));
    rgpLogTimeType->setTitle(t(792));
    lblMaxX->setText(t(399));
    btnSaveX->setText(t(29));
    JetztStart->setText(t(404));
    JetztStop->setText(t(404));
    // These lists are matched by position, so a translation may change the words but not their
    // order. The run type can fall back to 0 here, hence the UpdateEnabling at the end.
    setItemsKeepingIndex(cboSampleRateUnit, CommaItems(t(395)));
    SetLogTimeTypeItems(CommaItems(t(396)));
    setItemsKeepingIndex(cboMaxXUnit, CommaItems(t(398)));
    UpdateEnabling();
}

void TViewXSetup::Apply()
{
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    TView::Apply();
    // 0 stands for no point in time. An endless run leaves both at 0 even if a box is still ticked
    // from an earlier timed choice, and a timed run leaves 0 for a point whose box is not ticked.
    double start = 0;
    double stop = 0;
    const bool endless = LogTimeType() == 0;
    if (!endless) {
        if (chkStartDateTime->isChecked())
            start = platform::encodeDateTime(dtpStartDate->date(), dtpStartTime->time());
        if (chkEndDateTime->isChecked())
            stop = platform::encodeDateTime(dtpEndDate->date(), dtpEndTime->time());
    }
    const double rate = SampleRateFromEntry(strToFloat(txtSampleRate->text()), cboSampleRateUnit->currentIndex());
    const double window = WindowFromEntry(strToFloat(txtMaxX->text()), cboMaxXUnit->currentIndex());
    project->SetProperty(TDocDataLoggerProject::PROP_START_LOGGING, start);
    project->SetProperty(TDocDataLoggerProject::PROP_STOP_LOGGING, stop);
    project->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, rate);
    project->SetProperty(TDocDataLoggerProject::PROP_MAX_X_AXIS, window);
    project->SetProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, endless);
    project->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
}

void TViewXSetup::UpdateView()
{
    TView::UpdateView();
    TDocDataLoggerProject *project = Project();
    if (!project)
        return;
    QVariant v;
    project->GetProperty(TDocDataLoggerProject::PROP_START_LOGGING, v);
    const double start = v.toDouble();
    project->GetProperty(TDocDataLoggerProject::PROP_STOP_LOGGING, v);
    const double stop = v.toDouble();
    project->GetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, v);
    const TNumberUnit rate = SampleRateToEntry(v.toDouble(), cboSampleRateUnit->currentIndex());
    project->GetProperty(TDocDataLoggerProject::PROP_MAX_X_AXIS, v);
    const TNumberUnit window = WindowToEntry(v.toDouble(), cboMaxXUnit->currentIndex());
    project->GetProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, v);
    const bool neverEnding = v.toBool();

    // The blockers last until the method returns. Without them filling the entries would start
    // ValidateEntries, and a changed unit would mark the project modified just because it was
    // displayed.
    const QSignalBlocker b1(txtSampleRate), b2(cboSampleRateUnit), b3(txtMaxX), b4(cboMaxXUnit);
    txtSampleRate->setText(entryText(rate.number));
    cboSampleRateUnit->setCurrentIndex(rate.unit);
    txtMaxX->setText(entryText(window.number));
    cboMaxXUnit->setCurrentIndex(window.unit);

    // Endless needs the flag and both points at 0. Flag false with both at 0 is a timed run with
    // neither point set and gives type 1; so does the flag set together with a start point.
    if (neverEnding && start == 0 && stop == 0) {
        SetLogTimeType(0);
    } else {
        SetLogTimeType(1);
        if (start != 0) {
            chkStartDateTime->setChecked(true);
            dtpStartDate->setDate(platform::dateOf(start));
            dtpStartTime->setTime(platform::timeOf(start));
        }
        if (stop != 0) {
            chkEndDateTime->setChecked(true);
            dtpEndDate->setDate(platform::dateOf(stop));
            dtpEndTime->setTime(platform::timeOf(stop));
        }
    }
    UpdateEnabling();
}

void TViewXSetup::UpdateEnabling()
{
    // A picker needs a timed run and its own box ticked. With only the start ticked, the end
    // pickers stay grey. The ticks are not changed here, so they survive a switch to endless and
    // back.
    const bool timed = LogTimeType() != 0;
    chkStartDateTime->setEnabled(timed);
    chkEndDateTime->setEnabled(timed);
    const bool stopOn = timed && chkEndDateTime->isChecked();
    dtpEndTime->setEnabled(stopOn);
    dtpEndDate->setEnabled(stopOn);
    const bool startOn = timed && chkStartDateTime->isChecked();
    dtpStartTime->setEnabled(startOn);
    dtpStartDate->setEnabled(startOn);
}

bool TViewXSetup::IsNumber(const QString &text)
{
    // the conversion that tells the user why the text is no number; its value is not needed
    strToFloat(text);
    return isFloat(text);
}

// Gathers the faults of both entries into one message, a line for each. An entry that is no number
// is emptied, so the wrong text cannot stay behind and reach Apply.
void TViewXSetup::ValidateEntries()
{
    if (m_validating)
        return;
    // emptying an entry below runs this handler again: the empty entry is not reported
    m_validating = true;
    QString message;
    // an empty entry is never a fault, so it is not put to the conversion (which would complain)
    if (!txtSampleRate->text().isEmpty() && !IsNumber(txtSampleRate->text())) {
        message += QLatin1Char('\n') + t(169);
        txtSampleRate->setText(QString());
    }
    if (!txtMaxX->text().isEmpty() && !IsNumber(txtMaxX->text())) {
        message += QLatin1Char('\n') + t(170);
        txtMaxX->setText(QString());
    }
    m_validating = false;
    if (!message.isEmpty())
        platform::messageBox(QApplication::activeWindow(), message, t(168), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
}

void TViewXSetup::MarkModified()
{
    if (Document)
        Document->SetModified(true);
}

void TViewXSetup::rgpLogTimeTypeClick() { UpdateEnabling(); }

void TViewXSetup::chkStartDateTimeClick()
{
    if (chkStartDateTime->isChecked()) {
        // Date and time come from one reading of the clock. Two readings around midnight could
        // pair the old date with 00:00:00, a point almost a day too early. Clearing the tick
        // leaves the pickers' values as they were.
        const platform::TDateTime now = platform::nowDateTime();
        dtpStartDate->setDate(platform::dateOf(now));
        dtpStartTime->setTime(platform::timeOf(now));
    }
    UpdateEnabling();
    MarkModified();
}

void TViewXSetup::chkEndDateTimeClick()
{
    if (chkEndDateTime->isChecked()) {
        const platform::TDateTime now = platform::nowDateTime();
        dtpEndTime->setTime(platform::timeOf(now));
        dtpEndDate->setDate(platform::dateOf(now));
    }
    UpdateEnabling();
    MarkModified();
}

void TViewXSetup::SetDirty() { MarkModified(); }

void TViewXSetup::btnSaveXClick()
{
    Apply();
    HideView();
}

void TViewXSetup::JetztStartClick()
{
    const platform::TDateTime now = platform::nowDateTime();
    dtpStartTime->setTime(platform::timeOf(now));
    dtpStartDate->setDate(platform::dateOf(now));
    const QDateTime start(dtpStartDate->date(), dtpStartTime->time());
    const QDateTime stop(dtpEndDate->date(), dtpEndTime->time());
    // A start at or after the stop pulls the stop to now as well. At 14:00 a stop of 13:00 becomes
    // 14:00, while a stop of 15:00 stays. The flag keeps JetztStopClick from calling back into
    // this method.
    if (start >= stop && !m_movingNow) {
        m_movingNow = true;
        JetztStopClick();
        m_movingNow = false;
    }
}

void TViewXSetup::JetztStopClick()
{
    // The mirror of JetztStartClick: at 14:00 a start planned for 16:00 would lie after the new
    // stop, so it is drawn back to now; an earlier start stays.
    const platform::TDateTime now = platform::nowDateTime();
    dtpEndTime->setTime(platform::timeOf(now));
    dtpEndDate->setDate(platform::dateOf(now));
    const QDateTime start(dtpStartDate->date(), dtpStartTime->time());
    const QDateTime stop(dtpEndDate->date(), dtpEndTime->time());
    // the two pull each other along once; a clock that stepped meanwhile must not make them chase
    if (stop < start && !m_movingNow) {
        m_movingNow = true;
        JetztStartClick();
        m_movingNow = false;
    }
}

// The request gives a position within the picker, but popup expects screen coordinates.
void TViewXSetup::ShowNowMenu(QMenu *menu, QWidget *at, const QPoint &pos) { menu->popup(at->mapToGlobal(pos)); }

// Decides what one key does to a number entry. The filter judges the character against the text
// and the caret, and its answer has three outcomes: null drops the key, the same character leaves
// the event to the edit, a different one is inserted in its place.
void TViewXSetup::KeyPressed(QLineEdit *edit, QKeyEvent *event)
{
    // From here on character 8 stands for backspace and null for a dropped key. In the window
    // entry's test the limit of 128 matters because isDigit also accepts digits of other scripts.
    QChar key = event->text().isEmpty() ? QChar() : event->text().at(0);
    if (event->key() == Qt::Key_Backspace)
        key = QChar(8);
    // A typed key replaces the selection: the filter judges the text as it is without it.
    QString text = edit->text();
    // With ".5" selected in "12.50" the caret becomes 2 and the text "120", so a separator inside
    // the selection does not count as present.
    int caret = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        caret = edit->selectionStart();
        text.remove(caret, edit->selectedText().size());
    }
    // the window edit takes digits only, before the shared filter sees the key
    if (edit == txtMaxX && !(key.isDigit() && key.unicode() < 128) && key != QChar(8))
        key = QChar();
    else
        key = FilterNumberKey(key, text, caret, platform::decimalSeparator());
    // Backspace is ruled out before at(0) is read, since its event may carry no text. The edit's
    // event method is called directly, which bypasses installed event filters; sending the event
    // anew would lead back into eventFilter and here again.
    if (!key.isNull() && key != QChar(8) && key != event->text().at(0))
        edit->insert(QString(key));
    else if (!key.isNull())
        edit->event(event);
    MarkModified();
}

bool TViewXSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == txtSampleRate || watched == txtMaxX)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key held with Ctrl, Alt or Meta is a shortcut (Ctrl+A selects all, Ctrl+V pastes, which the
        // check of the entry judges), and keys that type nothing (arrows, Delete, Home) move and delete:
        // both work as in any edit and are never taken as typed text.
        constexpr Qt::KeyboardModifiers shortcut{Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier};
        // Tab and Enter carry text, but none that prints, so they go to the base class like the
        // arrows. Backspace does not print either and is let in by its key code.
        const bool typesText = !key->text().isEmpty() && key->text().at(0).isPrint();
        if ((key->modifiers() & shortcut) || (!typesText && key->key() != Qt::Key_Backspace))
            return TView::eventFilter(watched, event);
        // The cast holds because watched was compared with the two entries. Returning true ends
        // the delivery: KeyPressed has already acted, and the entry would otherwise handle the key
        // a second time.
        KeyPressed(static_cast<QLineEdit *>(watched), key);
        return true;
    }
    return TView::eventFilter(watched, event);
}
