#pragma once
// The text line a correction list file keeps per column description, the choices of the
// "RefInstr" column and which columns the property panel shows.

#include "TListRowElement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>

// The column descriptions of a document, keyed 0, 1, 2 ... in column order.
typedef std::map<int, TListRowElement> TColumnMap;

// The text before the next tab of rest, removed from rest with its tab; empty (and rest emptied) when
// no tab is left. The lookup files' lines are fields each ended by a tab.
QString takeTabField(QString& rest);

// The fields in file order, each followed by a tab; no line end, no key in front.
QString columnLine(const TListRowElement& column);
// One line as the document writes it: a key field (skipped), then the fields. A field without its
// tab reads as empty, and so do those behind it; only the values the line holds are taken, whatever
// its count says, and no line length is cut. The "RefInstr" column takes its choices from the
// reference list in the program folder instead of the line.
TListRowElement columnFromLine(const QString& line);
bool sameColumn(const TListRowElement& a, const TListRowElement& b);

// The columns Time and Samples of every correction list, preset from the program's measurement
// settings: the settling time in seconds and the number of samples of a line.
TListRowElement timeColumn(int flowStabilizationTime);
TListRowElement samplesColumn(int numberOfSamples);

// The serial numbers of the reference list in the program folder, or the single
// "Kein Referenzgerät" when it has none.
QStringList referenceInstrumentChoices();

// The keys of the columns that have a property panel row, in column order (the flow columns
// Reference, DUT and Error are measured, never preset).
QList<int> propertyPanelColumns(const TColumnMap& columns);
int propertyPanelHeight(int rows);
