/*
 * Drives a settings dialog with a language list and two pages of number fields, all of them built
 * and wired from the rows of kFields. FormShow fills the edits and m_values from the main window's
 * getters on each show, and the values return through the setters on OK or Apply, followed by
 * saveSettings. The two take different sources: OK reads the typed texts, Apply the working values
 * in m_values that the spin buttons change. A language takes effect as soon as it is clicked, so
 * Cancel has to switch back to the one in use at the start. The chosen list index is written to
 * the settings when the dialog is destroyed.
 */
#include "TFormProgrammSettings.h"

#include "GlobalFunctions.h"
#include "MainWindow.h"
#include "UiService.h"

#include <climits>

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace programsettings {

namespace {

// One row per number field. The rows are looked up by field constant, as in kFields[field], so
// their order must follow the constants' values; a row moved alone would bind a field to another
// one's limits, names and setter.
struct TFieldRow {
    // Applied by spinStep only; checkField does not look at them.
    TLimits limits;
    // How many digits the field takes as typed (a spin button may show more).
    int digits;
    // The page button's tag, as kept in m_page: 1 for the fields in kProgramPage, 2 for those in
    // kAdjustingPage. The page is stated here and in those arrays, and both must agree, since
    // checkProgramPage jumps to this one.
    int page;
    // This and the next four are object names given in buildFieldPage. setLanguageTexts finds the
    // group box and the label again by theirs, so these names must be unique within the dialog.
    const char* edit;
    const char* spin; // none for the hysteresis
    const char* image;
    const char* group;
    const char* label;
    // A number for which isNone() holds makes captionOf show the matching default text below
    // instead.
    TTextNo groupText;
    TTextNo labelText;
    TTextNo hintText;
    // Shown where a caption has no language text of its own.
    const char* groupDefault;
    const char* labelDefault;
    const char* hintDefault;
    const char* unit;
    // Member function pointers to the main window's accessors, which let loops over the fields
    // load and store each setting without a case per field.
    int (TfrmMain::*get)() const;
    void (TfrmMain::*set)(int);
};

// The limits bind the spin buttons; the hysteresis has none.
// clang-format off
const TFieldRow kFields[FieldCount] = {
    {{0, 100}, 3, 1, "EditUebersichtHyst", nullptr, "ImgHint", "GroupBox1", "Label1",
     textNo(986), textNo(987), textNo(985), "", "", "", "[%]",
     &TfrmMain::getHysteresis, &TfrmMain::setHysteresis},
    {{1, 100}, 2, 1, "EditDiagramm", "CSpinButtonSollwert", "ImageDiagramm", "GroupBoxDiagramm", "LabelDiagramm",
     textNo(996), textNo(997), textNo(995), "", "", "", "[px]",
     &TfrmMain::getDiagrammBorderWidth, &TfrmMain::setDiagrammBorderWidth},
    {{1, 100}, 2, 1, "EditMixerLegendSize", "CSpinButtonMixerLegendSize", "ImageMixer", "GroupBoxMixerLegendSize",
     "LabelMixerLegendSize",
     textNo(1063), textNo(1065), textNo(1066), "", "", "", "[px]",
     &TfrmMain::getMixerLegendSize, &TfrmMain::setMixerLegendSize},
    {{1, 100}, 2, 1, "EditLoggerLegendSize", "CSpinButtonLoggerLegendSize", "ImageDiagramLogger",
     "GroupBoxLoggerLegendSize", "LabelLoggerLegendSize",
     textNo(1064), textNo(1065), textNo(1066), "", "", "", "[px]",
     &TfrmMain::getGraphLegendSize, &TfrmMain::setGraphLegendSize},
    {{1, 10}, 2, 2, "EditFactorForExternal", "CSpinButtonExternalSamplePoint", "Image2", "GroupBoxSamplePoints",
     "LabelExternalFactor",
     textNo(1145), textNo(1147), textNo(1149), "", "", "", "",
     &TfrmMain::getAdjustmentSamplePointFaktorExternalDevice, &TfrmMain::setAdjustmentSamplePointFaktorExternalDevice},
    {{1, 1000}, 3, 2, "EditNumberOfSamples", "CSpinButtonNumberOfSamples", "Image3", "GroupBoxNumberOfSamples",
     "LabelNumberOfSamples",
     textNo(1115), textNo(1154), textNo(1155), "", "", "", "",
     &TfrmMain::getAdjustmentNumberOfSamples, &TfrmMain::setAdjustmentNumberOfSamples},
    {{3, 20}, 3, 2, "EditNumberOfAdjustmentPoints", "CSpinButtonNumberOfAdjustmentPoints", "Image4",
     "GroupBoxNumberOfAdjustmentPoints", "LabelNumberOfAdjustmentPoints",
     textNo(1156), textNo(1158), textNo(1171), "", "", "", "",
     &TfrmMain::getAdjustmentNumberOfAdjustmentPoints, &TfrmMain::setAdjustmentNumberOfAdjustmentPoints},
    {{1, 100}, 2, 2, "EditFlowStabilizationTime", "CSpinButtonFlowStabilizationTime", "Image1",
     "GroupBoxStabilizationTime", "LabelStabilizationTime",
     textNo(1144), textNo(1146), textNo(1148), "", "", "", "[sec]",
     &TfrmMain::getFlowStabilizationTime, &TfrmMain::setFlowStabilizationTime},
};
// clang-format on

// The order of the fields on their pages.
const int kProgramPage[] = {Hysteresis, LineWidth, MixerLegendSize, LoggerLegendSize};
// Must hold as many entries as kProgramPage: buildFieldPage and ButtonApplyClick choose between
// the two arrays with ?: inside a range-for, which compiles only while both have the same array
// type.
const int kAdjustingPage[] = {StabilizationTime, ExternalFactor, NumberOfSamples, AdjustmentPoints};

// Each language is named by its English name, the same in every language of the program: a user
// who cannot read the language in use still finds his own.
struct TLanguageRow {
    // Compared exactly, case included, with the codes of the language columns.
    const char* code;
    const char* name;
};
// The position in this table is the flag number used by flagOfCode, codeOfFlag and the cases of
// flagPicture (1 is EN, 5 is CN, and 0 falls to the default branch). A new language goes at the
// end, with a case of its own there.
const TLanguageRow kLanguages[] = {{"DE", "German"},  {"EN", "English"}, {"FR", "French"},
                                   {"IT", "Italian"}, {"KR", "Korean"},  {"CN", "Chinese"}};
constexpr int kLanguageCount = int(sizeof(kLanguages) / sizeof(kLanguages[0]));

// The fallback is read as UTF-8, so a default text in the table may hold characters beyond ASCII.
QString captionOf(TTextNo number, const char* fallback)
{
    return number.isNone() ? QString::fromUtf8(fallback) : textOf(number);
}

} // namespace

// An index outside the table gives 0 instead of reading past its end; limitsOf and pageOf guard
// themselves in the same way.
int digitsOf(int field) { return field >= 0 && field < FieldCount ? kFields[field].digits : 0; }

TLimits limitsOf(int field) { return field >= 0 && field < FieldCount ? kFields[field].limits : TLimits{0, 0}; }

// The 0 for an unknown field is also the tag of the language page, which has no number fields.
int pageOf(int field) { return field >= 0 && field < FieldCount ? kFields[field].page : 0; }

// Adds the step and clamps the sum to the field's limits, so a value that was outside them comes
// back in with one click: with limits 1 to 100, 250 and step -1 give 249, clamped to 100, and 0
// with step +1 gives 1.
int spinStep(int field, int value, int step)
{
    const TLimits limits = limitsOf(field);
    // Summed in 64 bits: a value read at the edge of the integers must not overflow.
    return int(std::clamp<qint64>(qint64(value) + step, limits.min, limits.max));
}

// The limits of the spin buttons bind only the spin buttons: a typed value is taken as it stands.
TFieldCheck checkField(int, const QString& text, int* value)
{
    // Tested before the conversion, because an empty text would fail there too and could no longer
    // be told from a text that is no number; the two get different messages in checkProgramPage.
    if (text.trimmed().isEmpty())
        return TFieldCheck::Empty;
    bool ok = false;
    // Read in 64 bits so that a number too large for an int is still seen as such: 3000000000
    // converts well and is then turned down by the range test. Longer digit strings that overflow
    // 64 bits clear ok. On either failure *value stays untouched.
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    if (!ok || n < INT_MIN || n > INT_MAX)
        return TFieldCheck::NotInteger;
    *value = int(n);
    return TFieldCheck::Ok;
}

// Gives the code's position in kLanguages, and 0 when the code is not in the table.
int flagOfCode(const QString& code)
{
    for (int i = 0; i < kLanguageCount; ++i)
        if (code == QLatin1String(kLanguages[i].code))
            return i;
    return 0;
}

// Unlike flagOfCode, this makes a code that is not in the table visible, by the name "Unknown".
QString languageName(const QString& code)
{
    for (const TLanguageRow& row : kLanguages)
        if (code == QLatin1String(row.code))
            return QLatin1String(row.name);
    return QStringLiteral("Unknown");
}

// The inverse of flagOfCode for the codes in the table; a number out of range gives the first
// row's code.
QString codeOfFlag(int flag)
{
    return QLatin1String(flag >= 0 && flag < kLanguageCount ? kLanguages[flag].code : kLanguages[0].code);
}

// Paints into a 40 by 40 square whose flag field is the 28 rows from y = 6 on; the white strips
// above and below stay. The number is a position in kLanguages.
QPixmap flagPicture(int flag)
{
    QPixmap picture(40, 40);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setPen(Qt::NoPen);
    // Splits the field into equal bands. Integer division would leave a gap, so each band is one
    // pixel larger and the next one paints over the overlap: three vertical bands start at 0, 13
    // and 26 and are 14 wide, so the last ends exactly at 40. Horizontal ones start at 6, 15 and
    // 24, are 10 high and end at 34.
    auto bands = [&p](std::initializer_list<QColor> colours, bool vertical) {
        const int n = int(colours.size());
        int i = 0;
        for (const QColor& c : colours) {
            p.setBrush(c);
            if (vertical)
                p.drawRect(QRect(i * 40 / n, 6, 40 / n + 1, 28));
            else
                p.drawRect(QRect(0, 6 + i * 28 / n, 40, 28 / n + 1));
            ++i;
        }
    };
    switch (flag) {
    case 1: {
        // The crosses over the saltires on blue: a cross alone on the field reads as a Nordic flag.
        const QRect field(0, 6, 40, 28);
        p.setBrush(QColor(1, 33, 105));
        p.drawRect(field);
        // The clip and the antialiasing are meant for the diagonals alone: their thick strokes
        // would otherwise run out of the field at the corners. restore() drops both again before
        // the upright cross is drawn with hard edges.
        p.save();
        p.setClipRect(field);
        p.setRenderHint(QPainter::Antialiasing);
        const QLineF diagonals[] = {
            QLineF(field.topLeft(), QPointF(field.right() + 1, field.bottom() + 1)),
            QLineF(QPointF(field.left(), field.bottom() + 1), QPointF(field.right() + 1, field.top()))};
        // White first and the thinner red on top, so that a white edge stays on both sides; the
        // cross below does the same with bars of 8 and 4 pixels around the centre at (20, 20).
        p.setPen(QPen(Qt::white, 6));
        for (const QLineF& line : diagonals)
            p.drawLine(line);
        p.setPen(QPen(QColor(200, 16, 46), 2));
        for (const QLineF& line : diagonals)
            p.drawLine(line);
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRect(16, 6, 8, 28));
        p.drawRect(QRect(0, 16, 40, 8));
        p.setBrush(QColor(200, 16, 46));
        p.drawRect(QRect(18, 6, 4, 28));
        p.drawRect(QRect(0, 18, 40, 4));
        break;
    }
    case 2: bands({QColor(0, 85, 164), Qt::white, QColor(239, 65, 53)}, true); break;
    case 3: bands({QColor(0, 146, 70), Qt::white, QColor(206, 43, 55)}, true); break;
    case 4:
        p.setBrush(QColor(205, 46, 58));
        // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // from 0 over 180 * 16 is the upper half, and the second pie starts there for the lower
        // one.
        p.drawPie(QRect(12, 12, 16, 16), 0, 180 * 16);
        p.setBrush(QColor(0, 71, 160));
        p.drawPie(QRect(12, 12, 16, 16), 180 * 16, 180 * 16);
        break;
    case 5:
        p.setBrush(QColor(222, 41, 16));
        p.drawRect(QRect(0, 6, 40, 28));
        p.setBrush(QColor(255, 222, 0));
        p.drawEllipse(QRect(5, 10, 8, 8));
        break;
    default: bands({Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}, false); break;
    }
    p.setPen(Qt::gray);
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
    // height, so 39 by 27 frames the 40 by 28 field exactly.
    p.drawRect(QRect(0, 6, 39, 27));
    return picture;
}

} // namespace programsettings

using namespace programsettings;

namespace {

const QString kProgramm = QStringLiteral("Programm");

} // namespace

// Without a main window the dialog still works: the index starts at 0, the fields show 0 and
// nothing is stored.
TFormProgrammSettings::TFormProgrammSettings(QWidget* owner, TfrmMain* window) : QDialog(owner), m_window(window)
{
    setObjectName(QStringLiteral("FormProgrammSettings"));
    m_languageIndex = window ? window->StaticIniFile.readInteger(kProgramm, QStringLiteral("Language"), 0) : 0;
    // The language the program speaks is the one selected, also when the index kept in the settings
    // came from another translation file or was never written.
    int column = 0;
    for (const auto& entry : SLanguageManager::getLanguageColumns()) {
        if (entry.second == SLanguageManager::getLanguage())
            m_languageIndex = column;
        ++column;
    }
    // Taken only after the correction above, because ButtonCancelClick compares with it and goes
    // back to it.
    m_initialLanguageIndex = m_languageIndex;
    buildControls();
}

// Runs after OK and Cancel alike. It still writes the right index after Cancel because
// ButtonCancelClick has put m_languageIndex back by then. A main window that was passed in must
// therefore outlive the dialog.
TFormProgrammSettings::~TFormProgrammSettings()
{
    if (m_window)
        m_window->StaticIniFile.writeInteger(kProgramm, QStringLiteral("Language"), m_languageIndex);
}

// Creates every control once; the captions set here are placeholders until setLanguageTexts
// replaces them at the first show. FormShow uses edits and the pages without a null test, so it
// relies on this having run.
void TFormProgrammSettings::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body);

    auto* buttons = new QVBoxLayout;
    auto* pageButtons = new QButtonGroup(this);
    // Checking one button releases the others, which is why showPage checks only the button of the
    // current page.
    pageButtons->setExclusive(true);
    auto pageButton = [&](const char* name, const char* caption, int tag) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(caption));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pageButtons->addButton(b, tag);
        buttons->addWidget(b);
        // The tag is captured by value and is the page number OnClick expects: 0 language, 1
        // program, 2 adjusting.
        connect(b, &QToolButton::clicked, this, [this, tag] { OnClick(tag); });
        return b;
    };
    JvSpeedButton1 = pageButton("JvSpeedButton1", "Language", 0);
    JvSpeedButton2 = pageButton("JvSpeedButton2", "Program", 1);
    JvSpeedButtonAdjusting = pageButton("JvSpeedButtonAdjusting", "Adjusting", 2);
    buttons->addStretch();
    body->addLayout(buttons);

    auto* right = new QVBoxLayout;
    Header = new QLabel(this);
    Header->setObjectName(QStringLiteral("Header"));
    QFont headerFont = Header->font();
    headerFont.setBold(true);
    Header->setFont(headerFont);
    right->addWidget(Header);
    PageControllSettings = new QStackedWidget(this);
    PageControllSettings->setObjectName(QStringLiteral("PageControllSettings"));

    PageLanguage = new QWidget(PageControllSettings);
    PageLanguage->setObjectName(QStringLiteral("PageLanguage"));
    auto* languageLayout = new QVBoxLayout(PageLanguage);
    ListBoxLanguages = new QListWidget(PageLanguage);
    ListBoxLanguages->setObjectName(QStringLiteral("ListBoxLanguages"));
    ListBoxLanguages->setIconSize(QSize(40, 40));
    languageLayout->addWidget(ListBoxLanguages);
    // Bound to the click, not to a change of the current row, so the rows set in FormShow and
    // ButtonCancelClick do not switch the language by themselves.
    connect(ListBoxLanguages, &QListWidget::itemClicked, this, [this] { ListBoxLanguagesClick(); });
    PageControllSettings->addWidget(PageLanguage);

    // Needs PageControllSettings to exist, since buildFieldPage uses it as the parent and adds the
    // page to it.
    PageProgrammSettings = buildFieldPage(true);
    PageProgrammSettings->setObjectName(QStringLiteral("PageProgrammSettings"));
    PageAdjusting = buildFieldPage(false);
    PageAdjusting->setObjectName(QStringLiteral("PageAdjusting"));
    right->addWidget(PageControllSettings);
    body->addLayout(right, 1);

    auto* bottom = new QHBoxLayout;
    StaticText1 = new QLabel(this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setWordWrap(true);
    QFont small = StaticText1->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    StaticText1->setFont(small);
    bottom->addWidget(StaticText1, 1);
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonApply = new QPushButton(QStringLiteral("Apply"), this);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    bottom->addWidget(ButtonOk);
    bottom->addWidget(ButtonCancel);
    bottom->addWidget(ButtonApply);
    outer->addLayout(bottom);
    Footer = new QLabel(this);
    Footer->setObjectName(QStringLiteral("Footer"));
    outer->addWidget(Footer);
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
}

// Builds one group box per field, in the order of the page's array, and records its controls in
// edits, spinUp, spinDown and hintImages under the field's constant, where the other methods find
// them.
QWidget* TFormProgrammSettings::buildFieldPage(bool programPage)
{
    auto* page = new QWidget(PageControllSettings);
    auto* layout = new QVBoxLayout(page);
    for (int field : programPage ? kProgramPage : kAdjustingPage) {
        const TFieldRow& row = kFields[field];
        auto* group = new QGroupBox(page);
        group->setObjectName(QLatin1String(row.group));
        auto* grid = new QGridLayout(group);
        auto* label = new QLabel(group);
        label->setObjectName(QLatin1String(row.label));
        grid->addWidget(label, 0, 0);
        QLineEdit* edit = new QLineEdit(group);
        edit->setObjectName(QLatin1String(row.edit));
        // Digits only, as many as the field takes.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(row.digits)), edit));
        edits[field] = edit;
        grid->addWidget(edit, 0, 1);
        // A field whose row names no spin button gets none, and its places in spinUp and spinDown
        // are not set here; test them before use.
        if (row.spin) {
            auto* spins = new QVBoxLayout;
            spins->setSpacing(0);
            spinUp[field] = new QToolButton(group);
            spinUp[field]->setObjectName(QLatin1String(row.spin) + QStringLiteral("Up"));
            spinUp[field]->setArrowType(Qt::UpArrow);
            spinDown[field] = new QToolButton(group);
            spinDown[field]->setObjectName(QLatin1String(row.spin) + QStringLiteral("Down"));
            spinDown[field]->setArrowType(Qt::DownArrow);
            spins->addWidget(spinUp[field]);
            spins->addWidget(spinDown[field]);
            grid->addLayout(spins, 0, 2);
            connect(spinUp[field], &QToolButton::clicked, this, [this, field] { spinClick(field, +1); });
            connect(spinDown[field], &QToolButton::clicked, this, [this, field] { spinClick(field, -1); });
        }
        grid->addWidget(new QLabel(QLatin1String(row.unit), group), 0, 3);
        auto* hint = new QLabel(group);
        hint->setObjectName(QLatin1String(row.image));
        hint->setText(QStringLiteral("?"));
        hint->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so the dialog watches the label's mouse events itself in
        // eventFilter.
        hint->installEventFilter(this);
        hintImages[field] = hint;
        grid->addWidget(hint, 0, 4);
        layout->addWidget(group);
    }
    layout->addStretch();
    PageControllSettings->addWidget(page);
    return page;
}

// Opens the hint when a mouse button is released over one of the "?" labels. The event is then
// passed on to the base class, so the label still handles it as usual.
bool TFormProgrammSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        for (int field = 0; field < FieldCount; ++field)
            if (watched == hintImages[field])
                hintClick(field);
    return QDialog::eventFilter(watched, event);
}

// Each show loads the fields afresh, so text typed earlier and not taken by OK is replaced by the
// main window's values.
void TFormProgrammSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Brings texts, page, language list and number fields up to date.
void TFormProgrammSettings::FormShow()
{
    setLanguageTexts();
    JvSpeedButtonAdjusting->setEnabled(true);
    Footer->clear();
    showPage();
    {
        QSignalBlocker block(ListBoxLanguages);
        ListBoxLanguages->clear();
        // One row per language column, in the same order, so that a row number and m_languageIndex
        // mean the same thing.
        for (const auto& column : SLanguageManager::getLanguageColumns()) {
            const int flag = flagOfCode(column.second);
            auto* item = new QListWidgetItem(QIcon(flagPicture(flag)), languageName(column.second));
            // The row number cannot serve as the flag number, because the columns may be ordered
            // differently from kLanguages: with the columns EN, DE the first row is 0 but carries
            // flag 1. ListBoxLanguagesClick turns this number back into the code.
            item->setData(Qt::UserRole, flag);
            item->setSizeHint(QSize(0, 34));
            ListBoxLanguages->addItem(item);
        }
        ListBoxLanguages->setCurrentRow(m_languageIndex);
    }
    for (int field = 0; field < FieldCount; ++field) {
        // The working value and the shown text start out equal; typing changes only the text,
        // which is what sets OK and Apply apart.
        m_values[field] = m_window ? (m_window->*kFields[field].get)() : 0;
        edits[field]->setText(QString::number(m_values[field]));
    }
}

// Can be repeated at will: it runs at each show, at each change of page (the header depends on
// m_page) and after a change of language. The texts in the edits are left alone.
void TFormProgrammSettings::setLanguageTexts()
{
    setWindowTitle(SLanguageManager::getText(762));
    JvSpeedButton1->setText(SLanguageManager::getText(761));
    JvSpeedButton2->setText(SLanguageManager::getText(642));
    JvSpeedButtonAdjusting->setText(SLanguageManager::getText(233));
    const TTextNo headers[3] = {textNo(632), textNo(633), textNo(634)};
    Header->setText(textOf(headers[m_page]));
    ButtonOk->setText(SLanguageManager::getText(433));
    ButtonCancel->setText(SLanguageManager::getText(461));
    ButtonApply->setText(SLanguageManager::getText(29));
    StaticText1->setText(SLanguageManager::getText(1080));
    for (int field = 0; field < FieldCount; ++field) {
        const TFieldRow& row = kFields[field];
        if (auto* group = findChild<QGroupBox*>(QLatin1String(row.group)))
            group->setTitle(captionOf(row.groupText, row.groupDefault));
        if (auto* label = findChild<QLabel*>(QLatin1String(row.label)))
            label->setText(captionOf(row.labelText, row.labelDefault));
    }
}

void TFormProgrammSettings::OnClick(int page)
{
    // m_page indexes arrays of three elements in setLanguageTexts and showPage, neither of which
    // checks it, so it is kept within 0 to 2 here, before both are called.
    m_page = std::clamp(page, 0, 2);
    setLanguageTexts();
    showPage();
}

void TFormProgrammSettings::showPage()
{
    QWidget* pages[3] = {PageLanguage, PageProgrammSettings, PageAdjusting};
    PageControllSettings->setCurrentWidget(pages[m_page]);
    QToolButton* buttons[3] = {JvSpeedButton1, JvSpeedButton2, JvSpeedButtonAdjusting};
    buttons[m_page]->setChecked(true);
    StaticText1->setVisible(m_page == 0);
    // Apply has nothing to do on the language page, where a click on a language already takes
    // effect.
    ButtonApply->setEnabled(m_page != 0);
}

void TFormProgrammSettings::ListBoxLanguagesClick()
{
    QListWidgetItem* item = ListBoxLanguages->currentItem();
    if (!item)
        return;
    // The row is remembered as the index to be saved, while the language itself is set by its
    // code, from the flag number in the item.
    m_languageIndex = ListBoxLanguages->row(item);
    SLanguageManager::setLanguage(codeOfFlag(item->data(Qt::UserRole).toInt()));
    // The new language must be set before any window is asked to renew its texts, since they would
    // otherwise fetch the old ones again.
    if (m_window)
        m_window->setLanguageTexts();
    setLanguageTexts();
    // The other windows open (such as the reference instrument's) take their texts anew.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // sendEvent delivers at once and does not take ownership, so an event on the stack is
        // enough; each window gets a fresh one.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(top, &change);
    }
}

// Reads the texts only and stores nothing, so the settings are unchanged when it returns false.
bool TFormProgrammSettings::checkProgramPage()
{
    // In the order the user sees them: the first wrong field is named and nothing is taken.
    for (int field : kProgramPage) {
        int value = 0;
        const QString text = edits[field]->text();
        const TFieldCheck check = checkField(field, text, &value);
        if (check == TFieldCheck::Ok)
            continue;
        // A text that is no number is named by the number reader first.
        if (check == TFieldCheck::NotInteger)
            isInteger(text);
        // OK can be pressed from any page, so the field may be on a hidden one; its page is
        // brought up first, so that the focus and the balloon land on something the user can see.
        if (m_page != pageOf(field))
            OnClick(pageOf(field));
        edits[field]->setFocus();
        platform::balloonHint(
            edits[field], SLanguageManager::getText(103),
            check == TFieldCheck::Empty ? SLanguageManager::getText(728) : SLanguageManager::getText(96), 5000);
        return false;
    }
    return true;
}

void TFormProgrammSettings::ButtonOkClick()
{
    // Only the Program page is checked; a field of the Adjusting page that is no number is named by
    // the number reader and taken as 0.
    if (!checkProgramPage())
        return;
    // Takes the fields of both pages, whichever is shown, and the typed text replaces the working
    // value without the spin limits: 250 typed as the hysteresis is handed to the setter as 250.
    // The file is saved once, after all setters have run.
    for (int field = 0; field < FieldCount; ++field) {
        m_values[field] = strToInt(edits[field]->text());
        if (m_window)
            (m_window->*kFields[field].set)(m_values[field]);
    }
    if (m_window)
        m_window->saveSettings();
    accept();
}

void TFormProgrammSettings::ButtonApplyClick()
{
    // Needed besides the disabled button: the choice below knows only two pages and would take
    // page 0 for the adjusting page.
    if (m_page == 0)
        return;
    // The working values of the page shown, as the dialog loaded them or a spin button set them:
    // what is typed is taken by OK alone, and the hysteresis only by OK. They go to the main window
    // and into the settings file at once, so that the window's next save does not write its older
    // values over them.
    for (int field : m_page == 1 ? kProgramPage : kAdjustingPage) {
        if (field == Hysteresis)
            continue;
        if (m_window)
            (m_window->*kFields[field].set)(m_values[field]);
    }
    if (m_window)
        m_window->saveSettings();
}

// Undoes the language only; values already stored by Apply stay.
void TFormProgrammSettings::ButtonCancelClick()
{
    // The count test keeps the row valid, for instance when the list has not been filled yet.
    if (m_languageIndex != m_initialLanguageIndex && m_initialLanguageIndex < ListBoxLanguages->count()) {
        // The row must be set first, because ListBoxLanguagesClick reads the current item; it then
        // switches the language back in all windows and resets m_languageIndex.
        ListBoxLanguages->setCurrentRow(m_initialLanguageIndex);
        ListBoxLanguagesClick();
    }
    reject();
}

// Steps from the working value, not from the text: with 10 loaded and 50 typed, a click up shows
// 11. Writing the text back makes OK and Apply agree on this field again.
void TFormProgrammSettings::spinClick(int field, int step)
{
    m_values[field] = spinStep(field, m_values[field], step);
    edits[field]->setText(QString::number(m_values[field]));
}

// Looks the text up at each click, so the hint appears in the language in use at that moment.
void TFormProgrammSettings::hintClick(int field)
{
    const TFieldRow& row = kFields[field];
    platform::balloonHint(hintImages[field], SLanguageManager::getText(164), captionOf(row.hintText, row.hintDefault),
                          5000);
}
