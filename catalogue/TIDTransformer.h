#pragma once

#include "SLanguageManager.h"
#include "enumDeviceType.h"
#include "enumOrderID.h"

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

// The unit of a signal: either a fixed text, or the current value of an instrument parameter.
struct TUnit {
    int Kind = 0;      // 1: the unit is the value of the parameter named by Parameter; 0: Caption is the unit
    QString Caption;   // kind 1: the label of the unit parameter; kind 0: the unit text
    QString Parameter; // name of the parameter that holds the unit, or "None"

    TUnit() = default;
    TUnit(int kind, const QString &caption, const QString &parameter)
        : Kind(kind), Caption(caption), Parameter(parameter)
    {}
};

// The default chart range of a signal.
struct TMinMax {
    int Mode = 0; // 0: fixed Min..Max; 1: from the instrument (see TCustomMinMax); 2: totaliser
    double Min = 0.0;
    double Max = 0.0;

    TMinMax() = default;
    TMinMax(int mode, double min, double max) : Mode(mode), Min(min), Max(max) {}
};

// The parameters that hold a signal's range; "None" where the range value itself stands.
struct TCustomMinMax {
    QString MinParameter;
    QString MaxParameter;

    TCustomMinMax() = default;
    TCustomMinMax(const QString &minParameter, const QString &maxParameter)
        : MinParameter(minParameter), MaxParameter(maxParameter)
    {}
};

// The program-wide catalogue of parameter and signal identities: order id of a parameter name,
// display names, units and default ranges of the loggable signals, and the parameter groups of the
// Vireo generations. Data-logger, mixer and pressure-logger threads call it while the GUI thread
// does: every operation takes the catalogue's lock, since lookups of unknown names add rows.
class TIDTransformer
{
public:
    // ---- the fixed rows the catalogue is built from (constant data, usable at any time) ----
    struct TOrderIDRow {
        const char *Name; // UTF-8, kept exactly (blanks, '/', umlauts, case)
        enumOrderID ID;
    };
    struct TGroupRow {
        int Group; // the language text number of the group's caption, 1074 .. 1079
        const char *Name;
    };
    struct TDisplayRow {
        const char *Key;
        TTextNo TextNumber; // language text of the display name; none when FixedText is used
        const char *FixedText;
    };
    struct TUnitRow {
        const char *Key;
        int Kind;
        const char *Caption;
        const char *Parameter;
    };
    struct TMinMaxRow {
        const char *Key;
        int Mode;
        double Min;
        double Max;
    };
    struct TCustomMinMaxRow {
        const char *Key;
        const char *MinParameter;
        const char *MaxParameter;
    };

    static const TOrderIDRow OrderIDRows[];
    static const int OrderIDRowCount;
    static const TGroupRow GroupRowsVireo4to6[]; // device types 4, 5 and 6
    static const int GroupRowsVireo4to6Count;
    static const TGroupRow GroupRowsVireo3[]; // device type 3
    static const int GroupRowsVireo3Count;
    static const TDisplayRow DisplayRows[];
    static const int DisplayRowCount;
    static const TUnitRow UnitRows[];
    static const int UnitRowCount;
    static const TMinMaxRow MinMaxRows[];
    static const int MinMaxRowCount;
    static const TCustomMinMaxRow CustomMinMaxRows[];
    static const int CustomMinMaxRowCount;

    // Group caption numbers.
    enum { GROUP_FIRST = 1074, GROUP_LAST = 1079, GROUP_LAST_VIREO3 = 1078 };

    // Lookups in the fixed id rows that add nothing and need no instance (register maps, tools):
    // the id of a name, with found = false (and id 0) for a name without a row.
    static enumOrderID FindOrderID(const QString &name, bool *found = nullptr);
    // Every name that the id has, in row order; empty for an id without a name.
    static QStringList NamesOfOrderID(int id);

    // ---- the catalogue ----
    TIDTransformer();
    TIDTransformer(const TIDTransformer &) = delete;
    TIDTransformer &operator=(const TIDTransformer &) = delete;

    // The id of a parameter name; a name without a row is entered with id 0 and gives 0.
    enumOrderID GetOrderID(const QString &name);
    // Copies of a signal's records; a key without a row is entered with the default record.
    TUnit GetUnit(const QString &key);
    TMinMax GetMinMax(const QString &key);
    TCustomMinMax GetCustomMinMax(const QString &key);
    // The keys of the display-name table in key order, "Neues Signal" among them.
    QStringList GetSignalNames();
    // The number of selectable signals: the display-name rows less "Neues Signal".
    int GetSignalCount();
    // The display text of a key; a key without a row is entered with an empty text.
    QString GetDisplayName(const QString &key);
    // The first key (key order) whose display text equals the text; "0" when there is none.
    QString GetSignalByDisplayName(const QString &displayText);
    // The group captions of a device type in the current language, by group number.
    QStringList GetGroups(enumDeviceType deviceType);
    // The names of the group with that caption, in catalogue order. Type None is reported to the user.
    QStringList GetGroupParameters(const QString &groupCaption, enumDeviceType deviceType);
    // (Re)enters the display names in the current language; keys added by lookups stay. Until the
    // first call the texts are entered on the first lookup of a display text.
    void SetLanguageTexts();

    // The whole parameter id table (name -> id) in key order, for views and checks.
    std::map<QString, int> GetOrderIDTable();

private:
    void EnsureDisplayTexts();

    std::mutex m_lock;
    std::map<QString, QString> m_displayNames;
    std::map<QString, int> m_orderIDs;
    std::map<QString, TUnit> m_units;
    std::map<QString, TMinMax> m_minMax;
    std::map<QString, TCustomMinMax> m_customMinMax;
    std::vector<std::pair<int, QString>> m_groups4to6;
    std::vector<std::pair<int, QString>> m_groups3;
    bool m_displayTextsEntered = false;
    QString m_displayTextsLanguage; // the language the display names were entered in
};

// The single catalogue, built during static initialisation and kept until the program ends.
extern TIDTransformer IDTransformer;
