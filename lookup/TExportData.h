#pragma once
// Takes the correction data of a lookup document out of the program, and one column of values in:
// the export text (the document's header, then one line per measurement line) to a text file or to
// the clipboard, the measurement lines as a data set of the active instrument's production data file,
// and the values of one list column from the clipboard. The list editor binds it to its document and
// calls the operations from its menu; shown, the form offers the exports as a choice.
//
// The data set export reads the instrument on the bus first (its kind, serial number and the values
// a data set records) and writes the file when that read has come back.

#include "TProductionDevice.h"

#include <QDialog>

#include <functional>

class IBus;
class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TDocLookup;
class TDocument;

class TExportData : public QDialog
{
    Q_OBJECT
public:
    explicit TExportData(QWidget* owner = nullptr);

    QGroupBox* rdbExportAs = nullptr;
    QButtonGroup* rdbExportAsItems = nullptr;
    QPushButton* btnExport = nullptr;

    // A document that is no lookup document leaves the form unbound.
    void SetDocument(TDocument* document);
    TDocLookup* GetDocument() const { return document; }
    // The road to the instruments for the data set export; without it that export fails.
    void SetBus(IBus* bus) { this->bus = bus; }
    void SetLanguageTexts();

    QString BuildExportText() const;
    // false when the user cancelled, declined to overwrite, or the file could not be written.
    bool ExportToTextFile();
    bool ExportToClipboard();
    // Reads the active instrument on the bus, then writes the data set; done hears whether it was
    // written (not at all when the form has gone meanwhile).
    void ExportAsDatFile(const std::function<void(bool)>& done);
    // The data set export with the instrument's values at hand.
    bool ExportAsDatFile(const TProductionDevice& device);
    // The instrument's production data file, or the file the user names; empty when cancelled.
    QString GetDatFilePath(const TProductionDevice& device);
    // The number of a new data set in that file: the one numbering rule of production data files.
    static int GetNextFreeDataNumber(const QString& path);
    // Fills the column whose caption the header text holds from the clipboard, one value a line.
    bool ImportColumn(const QString& headerText, int column = -1, QWidget* grid = nullptr);

    void btnExportClick();
    // The chosen export, -1 for none.
    int ExportChoice() const;
    void SetExportChoice(int index);
    QStringList ExportChoices() const;

    int LastDataNumber() const { return lastDataNumber; }
    QString LastExportFile() const { return lastExportFile; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setChoices(const QStringList& texts);
    void reportResult(bool ok);

    TDocLookup* document = nullptr;
    IBus* bus = nullptr;
    QVBoxLayout* choicesLayout = nullptr;
    QList<QRadioButton*> choiceButtons;
    int lastDataNumber = 0;
    QString lastExportFile;
};
