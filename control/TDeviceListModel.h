#pragma once
// The list of instruments the main window shows: one row per listed instrument, its on/off state,
// bus address and serial number, the descriptive texts read from it and the live values the polling
// brings. The program keeps and reads this state here, never from the view that shows it. The rows
// are found by serial number, the key by which every command finds its instrument in the device
// container; the model holds no device objects, so nothing that shows it can talk to an instrument.
// It lives in the GUI thread with the views: what the bus reports reaches it there.

#include "enumDeviceType.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QString>

class TDeviceListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The columns, in the order they are shown.
    enum Column : int {
        OnOff = 0,        // "on"/"off"; the polling toggles "on-"/"on " on the row it serves
        Address = 1,      // bus address, "AP" for an Ostra instrument
        SerialNumber = 2, // the device's name in the container
        TypeCode = 3,
        GasAndRange = 4, // gas and flow range
        Flow = 5,        // live flow value
        Setpoint = 6,    // "----" without controller function
        FlowUnit = 7,
        Temperature = 8,
        TemperatureUnit = 9,
        Totaliser = 10,
        TotaliserUnit = 11,
        TagName = 12, // also where the zoom picture is clicked
        ColumnCount = 13
    };

    // The program's state of a row, the same in every column of the row.
    enum Role : int {
        SerialNumberRole = Qt::UserRole + 1, // QString
        AddressRole,                         // int; -1 an Ostra instrument
        DeviceTypeRole,                      // int, an enumDeviceType value
        IsOnRole,                            // bool
        PolledMarkerRole,                    // bool: the row's on/off cell reads "on-"
        AlarmRole                            // bool: the instrument reported an alarm at its last status read
    };

    // One instrument as the device list names it.
    struct TEntry {
        QString name;
        int address = 0;
        enumDeviceType type = enumDeviceType::None;
        bool on = true;
    };

    explicit TDeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The captions are language texts: after a change of language, captionsChanged() tells the views.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void captionsChanged();

    // Makes the rows those of the entries, in their order. Rows whose serial number stays at the
    // same place keep their values and polling marks (the bus search shows its growing list this
    // way without the view losing its current row); the others are made new.
    void setDevices(const QList<TEntry>& entries);
    void clear();

    // -1 for a serial number that is not listed.
    int rowOf(const QString& serialNumber) const;
    // "" for a row that does not exist.
    QString serialOf(int row) const;
    // The text a cell shows ("" outside the list).
    QString text(int row, int column) const;
    bool isOn(int row) const;
    bool isPolledMarkerShown(int row) const;
    bool isAlarmActive(int row) const;
    enumDeviceType deviceType(int row) const;

    // Each of these acts on the row of a serial number and returns false when it is not listed;
    // only a change is reported to the views, and only for its row.
    // The texts of cells other than on/off, address and serial number; each cell whose text
    // changed is reported on its own.
    bool setTexts(const QString& serialNumber, const QMap<int, QString>& texts);
    // Switching on or off shows "on" or "off" again, without the polling mark.
    bool setOn(const QString& serialNumber, bool on);
    // The polling's mark on the on/off cell of a switched-on row: "on-" and "on " in turn.
    bool togglePolledMarker(const QString& serialNumber);
    bool setAlarm(const QString& serialNumber, bool alarm);
    bool setAddress(const QString& serialNumber, int address);

private:
    enum class Marker { None, Shown, Hidden };
    struct TRow {
        QString serialNumber;
        int address = 0;
        enumDeviceType type = enumDeviceType::None;
        bool on = true;
        Marker marker = Marker::None;
        bool alarm = false;
        QString texts[ColumnCount];
    };
    QString displayText(const TRow& row, int column) const;
    // Reports a change of a whole row: its state shows in every cell (the colours of an off row).
    void rowChanged(int row);

    QList<TRow> m_rows;
};
