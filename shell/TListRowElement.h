#pragma once
// The description of one column of a lookup document's list: its name, caption text numbers, flags,
// kind, unit, values (a preset value, or the choices of a choice list) and chosen item. A property
// row (TPropertyFrame) shows and edits one. The text line that a correction list file keeps per
// column belongs to the lookup documents.

#include "SLanguageManager.h"
#include <QString>
#include <QStringList>

class TListRowElement
{
public:
    TListRowElement() = default;
    TListRowElement(const QString& name, TTextNo textNumber, TTextNo headerTextNumber, bool showProperty, bool eingabe,
                    bool vorgabe, bool visible, const QStringList& values, int type, const QString& unit, int itemIndex)
        : Values(values), Eingabe(eingabe), ShowProperty(showProperty), Name(name), TextNumber(textNumber),
          HeaderTextNumber(headerTextNumber), Vorgabe(vorgabe), Visible(visible), Type(type), Unit(unit),
          ItemIndex(itemIndex)
    {}

    QString GetName() const { return Name; }
    void SetName(const QString& v) { Name = v; }
    TTextNo GetTextNumber() const { return TextNumber; }
    void SetTextNumber(TTextNo v) { TextNumber = v; }
    TTextNo GetHeaderTextNumber() const { return HeaderTextNumber; }
    void SetHeaderTextNumber(TTextNo v) { HeaderTextNumber = v; }
    bool GetShowProperty() const { return ShowProperty; }
    void SetShowProperty(bool v) { ShowProperty = v; }
    bool GetEingabe() const { return Eingabe; }
    void SetEingabe(bool v) { Eingabe = v; }
    bool GetVorgabe() const { return Vorgabe; }
    void SetVorgabe(bool v) { Vorgabe = v; }
    bool GetVisible() const { return Visible; }
    void SetVisible(bool v) { Visible = v; }
    int GetType() const { return Type; }
    void SetType(int v) { Type = v; }
    QString GetUnit() const { return Unit; }
    void SetUnit(const QString& v) { Unit = v; }
    int GetItemIndex() const { return ItemIndex; }
    void SetItemIndex(int v) { ItemIndex = v; }

    // Kind 2: entry 0 is the column's preset value; kind 3: the choices.
    QStringList Values;

    enum { TYPE_EDIT = 2, TYPE_CHOICE = 3 };

private:
    bool Eingabe = false;
    bool ShowProperty = false;
    QString Name;
    TTextNo TextNumber;
    TTextNo HeaderTextNumber;
    bool Vorgabe = false;
    bool Visible = false;
    int Type = 0;
    QString Unit;
    int ItemIndex = 0;
};
