#pragma once
// The list of reference instruments against which lookup corrections are measured, kept in
// References.RefInstr in the program folder. Every change is written back to the file at once, so
// the short-lived copies that only want the serial numbers always see the list as it is.

#include "TDocument.h"

#include <QList>
#include <QString>

class QTextStream;

struct TRefDevice {
    QString Label;
    // Serial number of a family instrument, or the designation of an external one.
    QString SerialNumber;
    QString Description;
    bool External = false;

    // One line: the four fields, each followed by a tab. A field without its tab reads as empty,
    // and so do those behind it.
    static void WriteLine(QTextStream& out, const TRefDevice& device);
    static TRefDevice ReadLine(const QString& line);
    // Whether the entry's line reads back as the same entry: no field holds a tab or a line break or
    // a character outside Latin-1, and the line fits the length a line is read with.
    static bool IsStorable(const TRefDevice& device);
    // Whether the entry is offered in the reference menus: one with neither a label nor a serial
    // number is a blank row of the list, not an instrument.
    bool IsOffered() const { return !Label.isEmpty() || !SerialNumber.isEmpty(); }
};

typedef QList<TRefDevice> TRefDevices;

class TDocRefDeviceList : public TDocument
{
public:
    enum { PROP_SERIAL_NUMBER = 10 };

    explicit TDocRefDeviceList(TDocument* parent = nullptr);
    ~TDocRefDeviceList() override;

    // Reads the file. A file that exists but cannot be read (or holds no list) is reported once and
    // then protected: no later change writes over it, so nothing the user kept there is lost.
    virtual bool OpenList(const QString& fileName);
    virtual void SetDefaultFile();
    // The first entry with exactly this serial number, or null.
    virtual TRefDevice* FindDevice(const QString& serialNumber);
    virtual TRefDevices& GetDevices();
    // Each append returns the new (last) entry; it stays valid until the list changes again. An
    // entry that is not storable (TRefDevice::IsStorable) is not added: null, nothing changed.
    virtual TRefDevice* AddDevice(const QString& serialNumber);
    virtual TRefDevice* AddDevice(const QString& serialNumber, const QString& description, bool external);
    virtual TRefDevice* AddDevice(const TRefDevice& device);
    virtual void RemoveDevice(const QString& serialNumber);
    virtual void RemoveDeviceAt(int index);

    void Save() override;
    void Write(QTextStream& out) override;
    void Read(QTextStream& in) override;
    int GetPropertyIndex(const QString& name) const override;
    int GetProperty(int index, QVariant& value, bool unusedFlag = false) override;
    bool SetProperty(int index, const QVariant& value) override;

    // true while the file named by File could not be read and is kept from being overwritten.
    bool IsFileProtected() const { return fileProtected; }
    // The serial numbers of the list in the program folder's file, in list order.
    static QStringList DefaultListSerialNumbers();

private:
    void Changed();

    TRefDevices devices;
    bool fileProtected = false;
    bool unsavedTold = false;
};
