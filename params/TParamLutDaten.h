#pragma once
// The page "LUT data": lists up to eleven of the instrument's gas data sets (its lookup tables, one
// of them active), activates, deletes, renames and copies them, and uploads a table from the
// instrument's production data file into a data set. The file listed and uploaded from is always the
// instrument's own: the browse button beside its name opens the file dialog, but a file chosen there
// is not taken, and the name shown stays that of the instrument's file, so that another instrument's
// calibration never goes into this one. Every exchange is a job on the bus; the list shows what
// the instrument answered, and a step the instrument refused is told and not shown as done. The walk
// through the tables puts the table selector back as it was.

#include "TParamBaseOption.h"

#include <QHash>
#include <QStringList>

#include <memory>

class LUT;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QToolButton;
class TLUTCopyForm;

// A file name shown in a line that takes no typing, with a browse button beside it that asks for a
// file through the file dialog of the UI service (filter, initial folder). A name chosen without a
// suffix that names no file gets the default extension. FileChosen tells a name the user chose.
class TFileNameEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget* parent = nullptr);

    QString FileName() const;
    // Shows a name; FileChosen is not sent for it.
    void SetFileName(const QString& fileName);
    void BrowseClick();

    QString DefaultExt;
    QString Filter;
    QString InitialDir;
    QLineEdit* Edit = nullptr;
    QToolButton* Button = nullptr;

signals:
    void FileChosen(const QString& fileName);
};

class TParamLutDaten : public TParamBaseOption
{
    Q_OBJECT
public:
    // One data set as the instrument described it.
    struct TDataSet {
        int table = 0; // counted from 1
        bool used = false;
        QString gas, range, unit;
    };

    TParamLutDaten(QWidget* owner, const TParamPageHost& host);
    ~TParamLutDaten() override;

    void ReadFromDevice() override;
    void SetLanguageTexts() override;
    // The data sets and the data file of the instrument shown before go with its entries.
    void ClearReading() override;

    // Handlers.
    void OnClick();
    void OnClickCheck(QListWidgetItem* item);
    void btnLookupActivateClick();
    void btnLookupDeleteClick();
    void btnRenameClick();
    void btnCopieClick();
    void btnUploadClick();
    // A file chosen in JvFilenameEdit1 is not taken: the edit shows the instrument's own file again.
    void JvFilenameEdit1Change();

    // The production data file of an instrument, by the rule the lookup workflow and the export use
    // (DatFile::locate). Empty when the kind keeps none or the serial number is not plain digits (a
    // path never leaves the data folder).
    static QString DataFileOf(const QString& dataFolder, int type, int variant, const QString& serial);
    // The number of a table section of a data file ("LOOKUP07": 7), or -1 for any other name.
    static int TableSectionNumber(const QString& section);
    // The folder of the production data files (setting "DeviceDatPath" of "Produktion", or the
    // folder "Produktion" beside the program).
    static QString DataFolder();

    // The instrument's own data file, whose tables are listed and uploaded.
    QString DataFile() const { return m_dataFile; }
    const QList<TDataSet>& DataSets() const { return m_sets; }
    int ActiveTable() const { return m_active; }
    // The copy form while it is open (none otherwise).
    TLUTCopyForm* CopyForm() const { return m_copyForm; }

    QGroupBox* gboLookupActivate = nullptr;
    QListWidget* clbLookupActivateDeviceLUT = nullptr;
    QPushButton* btnLookupActivate = nullptr;
    QPushButton* btnLookupDelete = nullptr;
    QPushButton* btnCopie = nullptr;
    QPushButton* btnRename = nullptr;
    QGroupBox* gpbCalibDat = nullptr;
    TFileNameEdit* JvFilenameEdit1 = nullptr;
    QListWidget* lstCalibDat = nullptr;
    QPushButton* btnUpload = nullptr;
    QProgressBar* AdvSmoothProgressBar1 = nullptr;

private:
    QString EntryText(const TDataSet& set) const;
    void ShowDataSets();
    void ShowSections();
    int SelectedRow() const;
    // A data set changed by a job: its entry rebuilt; active: it becomes the only checked one.
    void ReplaceSet(const TDataSet& set, bool active);
    // Runs a step of the page on the bus; buttons are off meanwhile and done runs with the outcome.
    void RunStep(TDeviceJob job, std::function<void()> done);
    // The bar's progress belongs to the instrument its copy or upload was made for: a new one starts
    // at 0 of maximum steps for the bound instrument, a step reported from the bus (queued to this
    // page's thread) counts for the instrument of the job, and the bar shows the bound instrument's.
    void StartProgress(int maximum);
    void StepProgress(const QString& deviceName);
    std::function<void()> ProgressReporter();
    void ShowProgress();
    void CopyChosen(int result);

    QString m_dataFolder;
    QString m_dataFile;
    int m_type = 0;
    int m_active = 0;
    QList<TDataSet> m_sets;
    QStringList m_sections; // the LOOKUP sections of the data file, in file order
    TLUTCopyForm* m_copyForm = nullptr;
    struct TProgress {
        int value = 0;
        int maximum = 100;
    };
    QHash<QString, TProgress> m_progress; // by instrument name
};
