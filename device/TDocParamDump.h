#pragma once
// The parameter store: an ordered list of parameter entries keyed by order id, each holding the
// parameter's last known value as text. A device keeps its values in one; whole parameter sets read
// from an instrument or a parameter file are kept in others. The store also writes and reads the undo
// snapshot file that the parameter pages take before they apply changes.

#include "TDocument.h"
#include "enumDeviceType.h"

#include <QList>
#include <QString>

class CDeviceNew;

// One parameter entry, copied by value.
struct TDevParam {
    TDevParam() = default;
    TDevParam(int orderId, const QString &name, int address, int castType, const QString &value, bool readOnly,
              int index1, int index2)
        : OrderID(orderId), Name(name), Address(address), CastType(castType), Value(value), ReadOnly(readOnly),
          Index1(index1), Index2(index2)
    {}

    int OrderID = 0; // 0: no parameter
    QString Name = QStringLiteral("None");
    int Address = 0;
    int CastType = 0;
    QString Value;
    bool ReadOnly = false; // never written to an instrument
    int Index1 = -1;       // lookup table 1, 2, ... of a per-table entry of a parameter set
    int Index2 = -1;       // PID set 0 to 4 of a per-set entry of a parameter set

    bool operator==(const TDevParam &o) const
    {
        return OrderID == o.OrderID && Name == o.Name && Address == o.Address && CastType == o.CastType &&
               Value == o.Value && ReadOnly == o.ReadOnly && Index1 == o.Index1 && Index2 == o.Index2;
    }
    bool operator!=(const TDevParam &o) const { return !(*this == o); }
};

typedef QList<TDevParam> TDevParams;

class TDocParamDump : public TDocument
{
public:
    enum {
        PROP_PROGRESS = 10,
        PROP_DEVICE_TYPE = 11,
        PROP_DUMP_TYPE = 12,
        PROP_UNDO_INDEX = 13,
        PROP_UNDO_MAX = 14,
        PROP_DEVICE = 15,
        PROP_ID = 16
    };

    // A device's own store is made with no parent and an empty device name; the dump kinds derive
    // from this class.
    TDocParamDump(TDocument *parent, const QString &device);
    ~TDocParamDump() override;

    bool QuerySave(bool ask) override;
    bool Open(const QString &fileName) override;
    void Write(QTextStream &out) override;
    void Read(QTextStream &in) override;
    int GetPropertyIndex(const QString &name) const override;
    int GetProperty(int index, QVariant &value, bool unusedFlag = false) override;
    bool SetProperty(int index, const QVariant &value) override;

    // The device that Undo writes to (not owned).
    void SetDevice(CDeviceNew *device) { m_device = device; }
    CDeviceNew *GetDevice() const { return m_device; }

    // Entry list; none of these marks the store modified or sends a message.
    void AddParam(const TDevParam &param);
    void ClearParams();
    TDevParams GetParams() const;
    void SetParams(const TDevParams &params);
    // Index of the first entry at or after start with that order id; -1 when none.
    int FindParam(int orderId, int start = 0) const;
    int Count() const { return Params.size(); }

    // Stores value for the first entry of the id. true: the entry already held exactly that text
    // (nothing changes); false: the text was stored (the store is marked modified) or the id is unknown.
    bool SetValue(const QString &value, int orderId);
    QString GetValue(int orderId) const;
    int GetValueAsInt(int orderId) const;
    TDevParam GetParam(int orderId, int index1, int index2) const;
    // Every value becomes "-999999", so that no following write is skipped as unchanged.
    void ClearValues();

    // The comparison grid bound to this dump: one of its views, refreshed by UpdateGrid.
    TDocumentView *GetGrid() const { return m_grid; }
    void SetGrid(TDocumentView *grid) { m_grid = grid; }
    void UpdateGrid();

    // Undo snapshots: "_undo.un" + the digit of UndoIndex in the program folder.
    void SaveUndo();
    void SaveUndoAt(int index);
    void Undo();
    QString UndoFileName() const;
    static QString UndoFileName(int index);

    // The bytes of a snapshot of these entries, and the entries of snapshot bytes (false: the bytes
    // are not a complete snapshot; entries is then left empty).
    static QByteArray SnapshotBytes(const TDevParams &params);
    static bool ParseSnapshot(const QByteArray &bytes, TDevParams &entries);

    // The instruments' access codes: never read into a parameter set, never kept in a parameter
    // file and never written back from one, whatever the register map says of them.
    static bool IsSecretParam(int orderId);

protected:
    // Tells the parent document (the backup comparison) how far a whole-set operation is: its
    // "Progress" becomes percent, WM_DOC_PROGRESS goes through it with this dump as sender, and the
    // message loop runs once. Nothing without a parent.
    void ReportProgress(int percent);

    int Progress = 0;
    int UndoIndex = 0;
    int UndoMax = 1;
    enumDeviceType DeviceType = enumDeviceType::None;
    int DumpType = 0;
    QString Device;
    TDevParams Params;
    int ID = 0;

private:
    TDocumentView *m_grid = nullptr;
    CDeviceNew *m_device = nullptr;
    quint64 m_snapshotToken; // which store wrote a snapshot file last (see SaveUndo)
};
