/*
 * Shows the gas tables held in the instrument beside the table sections of its data file, and
 * activates, deletes, renames, copies or uploads them. A reading walks the tables on the bus; the
 * list, its check marks and the button states are then derived from m_sets and m_active. Changes
 * run as bus jobs through RunStep, whose second part updates the page only if the job succeeded
 * and the same instrument is still shown. The gas, range, unit and identifier registers answer for
 * the table named by the selector kLutAccess, so it has to be moved before they are used.
 */
#include "TParamLutDaten.h"

#include "AppPaths.h"
#include "CException.h"
#include "DatFile.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "LUT.h"
#include "LUTid.h"
#include "StaticIniFile.h"
#include "TLUTCopyForm.h"
#include "TParamPageJobs.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Parameter numbers, turned into register ids by parampage::oid. kLutAccess says which table the
// name registers refer to, kLutSelect which table is active; moving the first does not by itself
// change the second.
constexpr int kLutAccess = 52;
constexpr int kLookupIdent = 53;
constexpr int kLutCount = 58;
constexpr int kLutSelect = 87;
constexpr int kGas = 34;
constexpr int kRange = 29;
constexpr int kUnit = 21;
// The list shows at most eleven data sets.
constexpr int kMostSets = 11;

// The model answers a stored value without asking; after a table switch it may be another table's.
QString readFresh(CDeviceNew* d, int id)
{
    d->forgetStoredValue(parampage::oid(id));
    return parampage::readText(d, id);
}

int readFreshInt(CDeviceNew* d, int id)
{
    d->forgetStoredValue(parampage::oid(id));
    return parampage::readInt(d, id);
}

void writeFresh(CDeviceNew* d, int id, const QString& text)
{
    d->forgetStoredValue(parampage::oid(id));
    parampage::writeText(d, id, text);
}

// Runs body and puts the table selector back as it was: after a failure always, after success
// when restoreAfter is set.
void keepingSelector(CDeviceNew* d, bool restoreAfter, const std::function<void()>& body)
{
    // Read outside the try: if this fails, the selector has not been moved yet and there is
    // nothing to put back.
    const int kept = readFreshInt(d, kLutAccess);
    try {
        body();
    } catch (...) {
        // A second failure while restoring is swallowed, so that the caller gets the exception
        // that stopped the body and not one from the cleanup.
        try {
            writeFresh(d, kLutAccess, QString::number(kept));
        } catch (...) {
        }
        throw;
    }
    // Without restoreAfter the selector stays where the body left it. With it, a refused write
    // here is thrown to the caller, so the job counts as failed although the body ran to its end.
    if (restoreAfter)
        writeFresh(d, kLutAccess, QString::number(kept));
}

// Runs body with table selected and puts the selector back as it was, also when body fails.
void withTable(CDeviceNew* d, int table, const std::function<void()>& body)
{
    // The move to the table lies inside the guarded body, so the old selector is also written back
    // when the move itself is refused.
    keepingSelector(d, true, [&] {
        writeFresh(d, kLutAccess, QString::number(table));
        body();
    });
}

// The PID sets of a copy, written once its table is in the target slot: a refusal here leaves a
// copy that is partly done, which the user is told, and the set selectors as they were.
void writePidSetsAfterTable(CDeviceNew* d, const LUT& table, int target)
{
    std::vector<std::pair<int, int>> selectors;
    // Only selectors the instrument has are noted, with their values before the sets are written;
    // the failure branch below writes back exactly these.
    for (int selector : {78, 195})
        if (d->hasRegister(parampage::oid(selector)))
            selectors.push_back({selector, readFreshInt(d, selector)});
    try {
        d->setPIDSets(table.getPIDSets());
    } catch (...) {
        QString cause;
        try {
            // Rethrown only to sort it by type. A lost port passes on unchanged and skips the
            // restore below; other failures become one CRefusal, with an empty cause when no text
            // is known.
            throw;
        } catch (const CPortLost&) {
            throw;
        } catch (const CRefusal& r) {
            cause = r.getText();
        } catch (const CExceptions& e) {
            cause = e.count() > 0 ? e.first().getMessage() : QString();
        } catch (...) {
        }
        for (const auto& kept : selectors) {
            try {
                writeFresh(d, kept.first, QString::number(kept.second));
            } catch (...) {
            }
        }
        // The user's numbering starts at 0, the instrument's at 1: target 3 is reported as data
        // set 2, as EntryText shows it.
        throw CRefusal(t(570).arg(target - 1).arg(cause));
    }
}

// Gas, range and unit of the table that the selector names now.
void readNames(CDeviceNew* d, TParamLutDaten::TDataSet* set)
{
    // Needs the selector on the wanted table beforehand; the callers do this through withTable or,
    // in the reading walk, by writing it themselves.
    set->gas = readFresh(d, kGas);
    set->range = readFresh(d, kRange);
    set->unit = readFresh(d, kUnit);
}

} // namespace

TParamLutDaten::TParamLutDaten(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamLutDaten"));
    auto* area = new QVBoxLayout(PageArea);
    gboLookupActivate = new QGroupBox(QStringLiteral("Gasdatensätze aktivieren"), PageArea);
    gboLookupActivate->setObjectName(QStringLiteral("gboLookupActivate"));
    auto* activate = new QGridLayout(gboLookupActivate);
    clbLookupActivateDeviceLUT = new QListWidget(gboLookupActivate);
    clbLookupActivateDeviceLUT->setObjectName(QStringLiteral("clbLookupActivateDeviceLUT"));
    btnLookupActivate = new QPushButton(QStringLiteral("Aktiviren"), gboLookupActivate);
    btnLookupActivate->setObjectName(QStringLiteral("btnLookupActivate"));
    btnLookupDelete = new QPushButton(QStringLiteral("Löschen"), gboLookupActivate);
    btnLookupDelete->setObjectName(QStringLiteral("btnLookupDelete"));
    btnCopie = new QPushButton(QStringLiteral("Kopieren"), gboLookupActivate);
    btnCopie->setObjectName(QStringLiteral("btnCopie"));
    btnRename = new QPushButton(QStringLiteral("Umbenennen"), gboLookupActivate);
    btnRename->setObjectName(QStringLiteral("btnRename"));
    activate->addWidget(clbLookupActivateDeviceLUT, 0, 0, 5, 1);
    activate->addWidget(btnLookupActivate, 0, 1);
    activate->addWidget(btnLookupDelete, 1, 1);
    activate->addWidget(btnCopie, 2, 1);
    activate->addWidget(btnRename, 3, 1);
    activate->setRowStretch(4, 1);

    gpbCalibDat = new QGroupBox(QStringLiteral("Kalibrierungen im Dat File"), PageArea);
    gpbCalibDat->setObjectName(QStringLiteral("gpbCalibDat"));
    auto* calib = new QVBoxLayout(gpbCalibDat);
    JvFilenameEdit1 = new TFileNameEdit(gpbCalibDat);
    JvFilenameEdit1->setObjectName(QStringLiteral("JvFilenameEdit1"));
    JvFilenameEdit1->DefaultExt = QStringLiteral("dat");
    JvFilenameEdit1->Filter = QStringLiteral("Dat File (*.dat *.DAT)");
    lstCalibDat = new QListWidget(gpbCalibDat);
    lstCalibDat->setObjectName(QStringLiteral("lstCalibDat"));
    btnUpload = new QPushButton(QStringLiteral("LUT übertragen"), gpbCalibDat);
    btnUpload->setObjectName(QStringLiteral("btnUpload"));
    calib->addWidget(JvFilenameEdit1);
    calib->addWidget(lstCalibDat, 1);
    calib->addWidget(btnUpload);

    AdvSmoothProgressBar1 = new QProgressBar(PageArea);
    AdvSmoothProgressBar1->setObjectName(QStringLiteral("AdvSmoothProgressBar1"));
    AdvSmoothProgressBar1->setValue(0);
    area->addWidget(gboLookupActivate, 1);
    area->addWidget(gpbCalibDat, 1);
    area->addWidget(AdvSmoothProgressBar1);

    Shape2->hide();
    LabelDescription->hide();
    LabelHeaderLine->hide();
    GroupBox3->hide();

    connect(clbLookupActivateDeviceLUT, &QListWidget::itemSelectionChanged, this, [this] { OnClick(); });
    // itemChanged also fires when code sets a check mark, not just on a user's click, which is why
    // the handlers block the list's signals while they set marks.
    connect(clbLookupActivateDeviceLUT, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { OnClickCheck(item); });
    connect(lstCalibDat, &QListWidget::itemSelectionChanged, this, [this] { OnClick(); });
    connect(btnLookupActivate, &QPushButton::clicked, this, [this] { btnLookupActivateClick(); });
    connect(btnLookupDelete, &QPushButton::clicked, this, [this] { btnLookupDeleteClick(); });
    connect(btnRename, &QPushButton::clicked, this, [this] { btnRenameClick(); });
    connect(btnCopie, &QPushButton::clicked, this, [this] { btnCopieClick(); });
    connect(btnUpload, &QPushButton::clicked, this, [this] { btnUploadClick(); });
    connect(JvFilenameEdit1, &TFileNameEdit::FileChosen, this, [this] { JvFilenameEdit1Change(); });
    // With no data sets yet this disables the five action buttons until a reading has filled the
    // list.
    OnClick();
}

TParamLutDaten::~TParamLutDaten() = default;

TFileNameEdit::TFileNameEdit(QWidget* parent) : QWidget(parent)
{
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setReadOnly(true);
    Button = new QToolButton(this);
    Button->setObjectName(QStringLiteral("Button"));
    Button->setText(QStringLiteral("..."));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Edit, 1);
    layout->addWidget(Button);
    connect(Button, &QToolButton::clicked, this, [this] { BrowseClick(); });
}

QString TFileNameEdit::FileName() const { return QDir::fromNativeSeparators(Edit->text()); }

void TFileNameEdit::SetFileName(const QString& fileName) { Edit->setText(QDir::toNativeSeparators(fileName)); }

void TFileNameEdit::BrowseClick()
{
    QString chosen = platform::openFileName(this, QString(), InitialDir, Filter);
    if (chosen.isEmpty())
        return;
    chosen = QDir::fromNativeSeparators(chosen);
    // The extension is added only when the name has none and no such file exists: "probe" becomes
    // "probe.dat", but an existing file named "probe" is taken as it is.
    if (!DefaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty() && !QFileInfo::exists(chosen))
        chosen += QLatin1Char('.') + DefaultExt;
    SetFileName(chosen);
    emit FileChosen(chosen);
}

void TParamLutDaten::SetLanguageTexts()
{
    TParamBaseOption::SetLanguageTexts();
    gpbCalibDat->setTitle(t(879));
    gboLookupActivate->setTitle(t(880));
    btnRename->setText(t(881));
    btnLookupDelete->setText(t(406));
    btnCopie->setText(t(882));
    btnLookupActivate->setText(t(883));
    btnUpload->setText(t(884));
    BtnApply->setText(t(320));
    // The entries are built anew because the text of an unused data set is translated too.
    ShowDataSets();
}

QString TParamLutDaten::DataFolder()
{
    QString folder = staticIniFile().readString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"),
                                                QString());
    // An entry of blanks counts as not set and falls back to the folder beside the program.
    // Backslashes are then turned round, so that paths are joined and compared in one form.
    if (folder.trimmed().isEmpty())
        folder = QDir(platform::programFolder()).filePath(QStringLiteral("Produktion"));
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder;
}

// An empty result leads ShowSections to an empty section list, and with no section row the upload
// button stays disabled.
QString TParamLutDaten::DataFileOf(const QString& dataFolder, int type, int variant, const QString& serial)
{
    // the workflow's one rule; a kind that keeps no production data has no file here
    if (DatFile::kindFolder(type, variant).isEmpty())
        return QString();
    return DatFile::locate(dataFolder, type, variant, serial);
}

int TParamLutDaten::TableSectionNumber(const QString& section)
{
    // only a name the table's own writer gives: LOOKUP and its number, two digits at least
    static const QRegularExpression name(QStringLiteral("^LOOKUP([0-9]{2,9})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // At most nine digits are matched, so that toInt cannot overflow: 999999999 still fits an int.
    const QRegularExpressionMatch m = name.match(section);
    if (!m.hasMatch())
        return -1;
    const int number = m.captured(1).toInt();
    // The number is written back as a name and compared: LOOKUP07 gives 7, while LOOKUP007 also
    // parses as 7 but does not match the writer's two-digit form and gives -1.
    return LUT::sectionName(number).compare(section, Qt::CaseInsensitive) == 0 ? number : -1;
}

QString TParamLutDaten::EntryText(const TDataSet& set) const
{
    // Table 1 is shown as "0: ", so the shown number equals the row, which the messages of the
    // handlers rely on.
    const QString number = QString::number(set.table - 1) + QStringLiteral(": ");
    if (!set.used)
        return number + t(1205);
    return number + set.gas + QStringLiteral(", ") + set.range + set.unit;
}

int TParamLutDaten::SelectedRow() const
{
    const int row = clbLookupActivateDeviceLUT->currentRow();
    // The row is checked against m_sets because ClearReading empties it while the list may still
    // hold rows. A current row that is not selected also counts as none.
    return row >= 0 && row < m_sets.size() && clbLookupActivateDeviceLUT->currentItem()->isSelected() ? row : -1;
}

void TParamLutDaten::ShowDataSets()
{
    // Without the block each setCheckState would reach OnClickCheck, which can start an
    // activation, and clear would run OnClick on a half-built list.
    const QSignalBlocker block(clbLookupActivateDeviceLUT);
    // Taken before clear, which loses the selection. An earlier choice wins over the active data
    // set, so a refresh does not move the user's row.
    const int keep = SelectedRow();
    clbLookupActivateDeviceLUT->clear();
    int activeRow = -1;
    for (int row = 0; row < m_sets.size(); ++row) {
        auto* item = new QListWidgetItem(EntryText(m_sets[row]), clbLookupActivateDeviceLUT);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool active = m_sets[row].table == m_active;
        item->setCheckState(active ? Qt::Checked : Qt::Unchecked);
        if (active)
            activeRow = row;
    }
    const int select = keep >= 0 && keep < m_sets.size() ? keep : activeRow;
    if (select >= 0)
        clbLookupActivateDeviceLUT->setCurrentRow(select);
    // Called by hand because the blocked signals did not update the buttons.
    OnClick();
}

void TParamLutDaten::ShowSections()
{
    const QSignalBlocker block(lstCalibDat);
    lstCalibDat->clear();
    m_sections.clear();
    JvFilenameEdit1->InitialDir = m_dataFolder;
    JvFilenameEdit1->SetFileName(m_dataFile);
    // A missing file still has its name shown, but the list and m_sections stay empty.
    if (m_dataFile.isEmpty() || !QFileInfo::exists(m_dataFile)) {
        OnClick();
        return;
    }
    platform::CIniFile ini(m_dataFile);
    for (const QString& section : ini.readSections()) {
        if (TableSectionNumber(section) < 0)
            continue;
        auto key = [&](const char* name) { return ini.readString(section, QLatin1String(name), QString()); };
        // Added together with the list row, so that row n of lstCalibDat is m_sections[n]; the
        // upload takes its section by that index.
        m_sections << section;
        lstCalibDat->addItem(section + QStringLiteral("   ") + key("Gas") + QStringLiteral("   ") + key("FlowRange") +
                             QStringLiteral("   ") + key("FlowUnit"));
    }
    if (lstCalibDat->count() > 0)
        lstCalibDat->setCurrentRow(lstCalibDat->count() - 1);
    OnClick();
}

void TParamLutDaten::ReadFromDevice()
{
    BindActiveDevice();
    ShowProgress();
    m_dataFolder = DataFolder();
    struct TRead {
        int type = 0;
        int variant = 0;
        int active = 0;
        QList<TDataSet> sets;
    };
    // Shared between the two parts: the job fills it on the bus without touching the page, and the
    // second part copies it into the members once the reading succeeded.
    auto read = std::make_shared<TRead>();
    ReadOnBusAndShow(
        [read](CDeviceNew* d) {
            read->type = int(d->getDeviceType());
            read->variant = read->type == 6 ? d->getVariant() : 0;
            read->active = readFreshInt(d, kLutSelect);
            // With 0 in kLutSelect the table named by the selector counts as active. This has to
            // be read before the walk below moves the selector.
            if (read->active == 0)
                read->active = readFreshInt(d, kLutAccess);
            // A count of 14 is cut to tables 1 to 11; a count of 0 leaves the list empty.
            const int count = std::min(readFreshInt(d, kLutCount), kMostSets);
            const int kept = readFreshInt(d, kLutAccess);
            auto restore = [&] { writeFresh(d, kLutAccess, QString::number(kept)); };
            // the walk puts the selector back as it found it, also when a read fails
            try {
                for (int table = 1; table <= count; ++table) {
                    TDataSet set;
                    set.table = table;
                    writeFresh(d, kLutAccess, QString::number(table));
                    // Only a table whose identifier names one has its gas, range and unit read;
                    // for the others they stay empty and EntryText shows the text for an unused
                    // set.
                    set.used = LUTid::namesTable(readFresh(d, kLookupIdent));
                    if (set.used)
                        readNames(d, &set);
                    read->sets << set;
                }
            } catch (...) {
                try {
                    restore();
                } catch (...) {
                }
                throw;
            }
            // Outside the try, so a refused restore is not attempted twice but fails the reading.
            restore();
        },
        [this, read] {
            // The members are set first, since ShowDataSets compares each table with m_active and
            // ShowSections works from m_dataFile.
            m_type = read->type;
            m_active = read->active;
            m_sets = read->sets;
            m_dataFile = DataFileOf(m_dataFolder, m_type, read->variant, DeviceName());
            ShowDataSets();
            ShowSections();
            OnClick();
        });
}

void TParamLutDaten::ClearReading()
{
    TParamBaseOption::ClearReading();
    m_sets.clear();
    m_sections.clear();
    // Tables count from 1, so 0 matches none. The entries of m_progress are kept: they are stored
    // by device name, and a running job goes on counting there.
    m_active = 0;
    m_dataFile.clear();
    OnClick();
}

void TParamLutDaten::JvFilenameEdit1Change()
{
    // the name shown, the list and the upload are always of the instrument's own file
    JvFilenameEdit1->SetFileName(m_dataFile);
}

void TParamLutDaten::OnClick()
{
    const int row = SelectedRow();
    // An open copy dialog counts as busy like a running job, so the data set it was opened for
    // cannot be changed behind it.
    const bool busy = JobInFlight() || m_copyForm;
    const bool active = row >= 0 && m_sets[row].table == m_active;
    // Row 0, which is table 1, never counts as filled: it cannot be activated, deleted or renamed
    // here, but it can be copied while active and be the target of an upload.
    const bool filled = row > 0 && m_sets[row].used;
    btnCopie->setEnabled(!busy && active);
    btnLookupDelete->setEnabled(!busy && filled && !active);
    btnLookupActivate->setEnabled(!busy && filled && !active);
    btnRename->setEnabled(!busy && filled);
    btnUpload->setEnabled(!busy && row >= 0 && lstCalibDat->currentRow() >= 0);
}

void TParamLutDaten::OnClickCheck(QListWidgetItem* item)
{
    // A click on a box is a request to activate that data set. The mark is first set back to the
    // known state; a click on the active one therefore just ticks it again.
    const int row = clbLookupActivateDeviceLUT->row(item);
    {
        const QSignalBlocker block(clbLookupActivateDeviceLUT);
        // the box shows the instrument's state: it changes only once the instrument took the change
        item->setCheckState(m_sets.value(row).table == m_active ? Qt::Checked : Qt::Unchecked);
        clbLookupActivateDeviceLUT->setCurrentRow(row);
    }
    // Brings the buttons up to date for the new row, as the signals were blocked. The enabled
    // state then decides, so the rules for activating stand in OnClick alone.
    OnClick();
    if (btnLookupActivate->isEnabled())
        btnLookupActivateClick();
}

void TParamLutDaten::RunStep(TDeviceJob job, std::function<void()> done)
{
    // The name at the start is kept and compared at the end: if the user has moved to another
    // instrument meanwhile, the result must not be written into that one's list. A failure is
    // shown in either case.
    const QString name = DeviceName();
    const bool running = RunOnBus(std::move(job), [this, name, done = std::move(done)](const TBusOutcome& outcome) {
        if (outcome.kind != TBusOutcome::Kind::Done)
            ShowBusFailure(outcome);
        else if (name == DeviceName() && ReadingShown())
            done(); // the list shows this instrument still
        OnClick();
    });
    // OnClick runs after the start and again at the end, so that the buttons follow JobInFlight. A
    // job that was not accepted is reported as NotRun.
    OnClick();
    if (!running)
        ShowBusFailure(TBusOutcome{TBusOutcome::Kind::NotRun, QString(), 0});
}

std::function<void()> TParamLutDaten::ProgressReporter()
{
    // The job runs on the bus: each step reaches the bar as an event of this thread, carried by the
    // application object, which outlives every job. A carrier of the job's own would go by a deferred
    // delete, and an event loop that takes those first (a test's wait does) would drop the steps
    // still queued for it: the bar would stop short of its end.
    QPointer<TParamLutDaten> page = this;
    // Fixed when the job starts, so its steps are counted for that instrument even after the page
    // has turned to another.
    const QString name = DeviceName();
    return [page, name] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [page, name] {
                if (page)
                    page->StepProgress(name);
            },
            Qt::QueuedConnection);
    };
}

void TParamLutDaten::StartProgress(int maximum)
{
    // One entry per instrument; a new start replaces it and begins again at 0.
    m_progress.insert(DeviceName(), TProgress{0, maximum});
    ShowProgress();
}

void TParamLutDaten::StepProgress(const QString& deviceName)
{
    TProgress& p = m_progress[deviceName];
    // Clamped, so that more steps than announced leave the bar full: with a maximum of 6 a seventh
    // step stays at 6.
    p.value = std::min(p.value + 1, p.maximum);
    ShowProgress();
}

void TParamLutDaten::ShowProgress()
{
    const TProgress p = m_progress.value(DeviceName());
    // The range has to come first, because QProgressBar ignores a value outside its range: going
    // from a maximum of 6 to 8, a value of 8 would be dropped.
    AdvSmoothProgressBar1->setRange(0, p.maximum);
    AdvSmoothProgressBar1->setValue(p.value);
}

void TParamLutDaten::ReplaceSet(const TDataSet& set, bool active)
{
    // Matched by table number, not by row. The new entry comes from the job, so the list is
    // refreshed without walking all tables again.
    for (TDataSet& s : m_sets)
        if (s.table == set.table)
            s = set;
    if (active)
        m_active = set.table;
    ShowDataSets();
}

void TParamLutDaten::btnLookupActivateClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const int table = m_sets[row].table;
    RunStep(
        [table](CDeviceNew* d) {
            writeFresh(d, kLutSelect, QString::number(table));
            // Values stored before the switch belong to the former table, so they are dropped
            // right after it. The selector is then set to 0 and not put back as in withTable.
            d->invalidateCachedValues();
            writeFresh(d, kLutAccess, QStringLiteral("0"));
        },
        [this, row, table] {
            if (Host().refreshDeviceGrid)
                Host().refreshDeviceGrid();
            m_active = table;
            ShowDataSets();
            platform::messageBox(this, t(962).arg(row), t(963));
        });
}

void TParamLutDaten::btnLookupDeleteClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // A copy, so the job and its second part do not depend on the row still being there after the
    // question.
    TDataSet set = m_sets[row];
    if (set.table == m_active) {
        platform::messageBox(this, t(964), t(969));
        return;
    }
    if (!platform::question(this, t(965).arg(row), t(969)))
        return;
    // Deleting writes 0 to the table's identifier; gas, range and unit are not cleared. The page
    // marks the set unused without reading it again.
    RunStep([table = set.table](CDeviceNew* d) { withTable(d, table, [d] { writeFresh(d, kLookupIdent, "0"); }); },
            [this, set]() mutable {
                set.used = false;
                ReplaceSet(set, false);
            });
}

void TParamLutDaten::btnRenameClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    QString name = m_sets[row].gas;
    if (!platform::inputQuery(this, t(1204), t(905).arg(row), name))
        return;
    // The instrument keeps the name as Latin-1 bytes in its gas register: a name it would keep
    // changed ("?" for "€") or cut short is refused with the reason, and nothing is written.
    if (!acceptLatin1Entry(name, this))
        return;
    auto set = std::make_shared<TDataSet>(m_sets[row]);
    RunStep(
        [set, name](CDeviceNew* d) {
            // A register holds two bytes and a Latin-1 character takes one: 8 registers take 16
            // characters. The check stands before the first write, so a name too long changes
            // nothing, and its CRefusal reaches the user through RunStep.
            const int room = 2 * int(d->getRegisterCount(parampage::oid(kGas)));
            if (name.size() > room)
                throw CRefusal(t(1348).arg(name).arg(room));
            withTable(d, set->table, [&] {
                writeFresh(d, kGas, name);
                // Read back with the table still selected, so the list shows what the instrument
                // kept and not what was typed.
                readNames(d, set.get());
            });
        },
        [this, set] {
            ReplaceSet(*set, false);
            if (Host().refreshDeviceGrid)
                Host().refreshDeviceGrid();
        });
}

void TParamLutDaten::btnCopieClick()
{
    const int row = SelectedRow();
    if (row < 0 || m_sets[row].table != m_active || m_copyForm)
        return;
    // Started before the target is chosen; a cancelled dialog leaves the bar at 0.
    StartProgress(8);
    m_copyForm = new TLUTCopyForm(this);
    m_copyForm->Prepare(m_active, m_sets.size());
    m_copyForm->move(window()->geometry().topLeft() + QPoint(400, 160));
    connect(m_copyForm, &QDialog::finished, this, [this](int result) { CopyChosen(result); });
    OnClick();
    // open returns at once; the copy goes on in CopyChosen when the dialog finishes. Until then
    // m_copyForm is set and keeps the buttons disabled.
    m_copyForm->open();
}

void TParamLutDaten::CopyChosen(int result)
{
    // The dialog counts from 0: index 2 is table 3, and an index of -1 gives 0, which ends the
    // copy below.
    const int target = m_copyForm ? m_copyForm->GetSelectedIndex() + 1 : 0;
    // Deleted later because this runs inside the dialog's own finished signal. The pointer is
    // cleared before OnClick, which would otherwise still take the page for busy.
    if (m_copyForm)
        m_copyForm->deleteLater();
    m_copyForm = nullptr;
    OnClick();
    if (result != QDialog::Accepted || target < 1)
        return;
    // Taken here, so that the job works on its own values and does not read page members from the
    // bus.
    const int source = m_active;
    auto before = std::make_shared<LUT>();
    auto after = std::make_shared<LUT>();
    auto set = std::make_shared<TDataSet>();
    set->table = target;
    const std::function<void()> progress = ProgressReporter();
    RunStep(
        [=](CDeviceNew* d) {
            // a step the instrument refused leaves the selector where it was
            keepingSelector(d, false, [&] {
                progress();
                before->getLUTWithPID(d, source);
                progress();
                before->sendLUT(d, target, 1, progress);
                writePidSetsAfterTable(d, *before, target);
                // The target becomes active only after its table and PID sets were taken; a
                // refusal before this leaves the former table active. The target is then read once
                // more for the second dump.
                writeFresh(d, kLutSelect, QString::number(target));
                d->invalidateCachedValues();
                after->getLUTWithPID(d, target);
            });
            withTable(d, target, [&] {
                // The identifier is read back and not assumed, so the entry shows whether the
                // target now names a table.
                set->used = LUTid::namesTable(readFresh(d, kLookupIdent));
                readNames(d, set.get());
            });
            progress();
        },
        [this, before, after, set] {
            // the dumps before and after the copy lie in the program's working folder
            before->saveAsText(QStringLiteral("GetLutBbefore.txt"));
            after->saveAsText(QStringLiteral("GetLutAfter.txt"));
            ReplaceSet(*set, true);
            if (Host().refreshDeviceGrid)
                Host().refreshDeviceGrid();
        });
}

void TParamLutDaten::btnUploadClick()
{
    const int row = SelectedRow();
    const int sectionRow = lstCalibDat->currentRow();
    // Like m_sets, m_sections may already be empty while its list still holds rows.
    if (row < 0 || sectionRow < 0 || sectionRow >= m_sections.size())
        return;
    const int target = m_sets[row].table;
    StartProgress(6);
    if (!platform::question(this, t(960).arg(lstCalibDat->item(sectionRow)->text()).arg(row), t(961)))
        return;
    auto lut = std::make_shared<LUT>();
    // the section's own number: the file may skip numbers
    lut->setLutNumber(TableSectionNumber(m_sections[sectionRow]));
    try {
        // The section is read before any bus job starts: data that cannot be read ends here with a
        // message and nothing written. The number set above tells readFromIni which section to
        // take.
        lut->readFromIni(m_dataFile, enumDeviceType(m_type));
    } catch (const CExceptions& e) {
        platform::messageBox(this, e.first().getMessage(), t(961));
        return;
    }
    // Reading the file is the first step and is counted directly, as this runs on the page's
    // thread; the later steps come through the reporter.
    StepProgress(DeviceName());
    auto set = std::make_shared<TDataSet>();
    set->table = target;
    const std::function<void()> progress = ProgressReporter();
    RunStep(
        [lut, set, target, progress](CDeviceNew* d) {
            // a step the instrument refused leaves the selector where it was
            keepingSelector(d, false, [&] {
                lut->sendLUT(d, target, 0, progress);
                // An upload also makes its target the active table, but only after sendLUT has
                // finished, so a refused transfer does not switch to it.
                writeFresh(d, kLutSelect, QString::number(target));
                d->invalidateCachedValues();
            });
            withTable(d, target, [&] {
                // Set without reading the identifier, unlike after a copy; gas, range and unit do
                // come from the instrument.
                set->used = true;
                readNames(d, set.get());
            });
            progress();
        },
        [this, set] {
            ReplaceSet(*set, true);
            if (Host().refreshDeviceGrid)
                Host().refreshDeviceGrid();
        });
}
