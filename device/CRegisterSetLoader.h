#pragma once
// Loads the register map of a firmware version into a device's maps: from the version's register
// file when it exists, else from the device database, which then writes the file so that the next
// load of the version reads it. What the device adds around a load (its parameter store, undo
// snapshots, status text, the busy GUI state) it supplies through IRegisterSetSink.

#include "registerSet.h"

#include <QString>
#include <QStringList>

class CDeviceDB;

class IRegisterSetSink
{
public:
    virtual ~IRegisterSetSink() = default;
    // The store is emptied before the registers are taken.
    virtual void clearParams() {}
    // One register taken, under the name the map keeps for it.
    virtual void addParam(const TRegisterSetMb &reg, const QString &name)
    {
        (void)reg;
        (void)name;
    }
    // The database branch took register index (counting from 0); the device shows it as status text.
    virtual void registerProgress(int index) { (void)index; }
    // After the database branch: the store writes its undo snapshots.
    virtual void saveUndoSnapshots() {}
    // Between two registers, to keep the window alive.
    virtual void processMessages();
};

class CRegisterSetLoader
{
public:
    // While one lives on a thread, the loads of that thread make missing register files without a
    // box and note them here instead, so that a search is not held up once per firmware version
    // and can tell the user once, after it.
    class TMadeFiles
    {
    public:
        TMadeFiles();
        ~TMadeFiles();
        TMadeFiles(const TMadeFiles &) = delete;
        TMadeFiles &operator=(const TMadeFiles &) = delete;
        // The register files made meanwhile (as the box names them), each once, in their order.
        QStringList files() const { return m_files; }

    private:
        friend class CRegisterSetLoader;
        TMadeFiles *m_outer = nullptr;
        QStringList m_files;
    };

    // programFolder: where Resources/ lies; empty: the program folder.
    explicit CRegisterSetLoader(TRegisterMaps &maps, IRegisterSetSink *sink = nullptr,
                                const QString &programFolder = QString());

    // Builds the maps of the version. A missing register file is reported in a warning box (texts
    // 103 and 768), or noted in the thread's TMadeFiles when there is one; a missing database, a database error and a malformed register file are thrown as
    // CExceptions. A load that fails writes no register file.
    void load(const QString &version);

    // Reads a register file into the maps (the file branch of load). scratch is the record that
    // carries values over from one ID element to the next.
    void readRegisterFile(const QString &path, TRegisterSetMb &scratch);

    // Takes one register into the maps and hands it to the sink.
    static void takeRegister(TRegisterMaps &maps, const TRegisterSetMb &reg, const QString &name,
                             IRegisterSetSink *sink);

private:
    TRegisterMaps &m_maps;
    IRegisterSetSink *m_sink;
    QString m_programFolder;
};
