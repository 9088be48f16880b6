#include "TColumnLine.h"

#include "GlobalFunctions.h"
#include "TDocRefDeviceList.h"

#include <QTextStream>

#include <utility>

QString takeTabField(QString& rest)
{
    const int tab = rest.indexOf('\t');
    if (tab < 0) {
        rest.clear();
        return QString();
    }
    const QString field = rest.left(tab);
    rest.remove(0, tab + 1);
    return field;
}

namespace {

// The caption texts a column line may name: those of the list's columns. Any other number reads as
// no text, so that a file can never make the program ask for a text it does not have.
TTextNo captionText(int number)
{
    // Lists saved before the note and the stabilisation time had texts of their own name the numbers
    // of other texts for them; those read as the columns' own texts.
    static const std::pair<int, TTextNo> former[] = {{554, textNo(577)}, {1166, textNo(578)}, {1167, textNo(579)}};
    for (const auto& f : former)
        if (f.first == number)
            return f.second;
    static const TTextNo known[] = {textNo(534),  textNo(535), textNo(536), textNo(537), textNo(538), textNo(539),
                                    textNo(540),  textNo(541), textNo(542), textNo(543), textNo(544), textNo(545),
                                    textNo(546),  textNo(547), textNo(548), textNo(549), textNo(550), textNo(551),
                                    textNo(552),  textNo(553), textNo(577), textNo(555), textNo(578), textNo(579),
                                    textNo(1168), textNo(1169)};
    for (TTextNo t : known)
        if (t.number() == number)
            return t;
    return TTextNo();
}

// A field of a line cut short reads as 0 without a box.
int numberField(QString& rest)
{
    const QString text = takeTabField(rest);
    return text.isEmpty() ? 0 : strToInt(text);
}
} // namespace

QString columnLine(const TListRowElement& c)
{
    QString line;
    QTextStream out(&line);
    out << c.GetName() << '\t' << c.GetTextNumber().number() << '\t' << c.GetHeaderTextNumber().number() << '\t'
        << int(c.GetShowProperty()) << '\t' << int(c.GetEingabe()) << '\t' << int(c.GetVorgabe()) << '\t'
        << int(c.GetVisible()) << '\t' << c.GetType() << '\t' << c.GetUnit() << '\t' << c.GetItemIndex() << '\t'
        << c.Values.size() << '\t';
    for (const QString& value : c.Values)
        out << value << '\t';
    out.flush();
    return line;
}

TListRowElement columnFromLine(const QString& line)
{
    QString rest = line;
    takeTabField(rest); // the key the document wrote
    TListRowElement c;
    c.SetName(takeTabField(rest));
    c.SetTextNumber(captionText(numberField(rest)));
    c.SetHeaderTextNumber(captionText(numberField(rest)));
    c.SetShowProperty(numberField(rest) != 0);
    c.SetEingabe(numberField(rest) != 0);
    c.SetVorgabe(numberField(rest) != 0);
    c.SetVisible(numberField(rest) != 0);
    c.SetType(numberField(rest));
    c.SetUnit(takeTabField(rest));
    c.SetItemIndex(numberField(rest));
    const int count = numberField(rest);
    if (c.GetName() == QLatin1String("RefInstr")) {
        c.Values = referenceInstrumentChoices();
        return c;
    }
    // The count never reaches past the line: a huge or wrong count takes the values present.
    for (int i = 0; i < count && rest.contains(QLatin1Char('\t')); ++i)
        c.Values << takeTabField(rest);
    return c;
}

bool sameColumn(const TListRowElement& a, const TListRowElement& b) { return columnLine(a) == columnLine(b); }

TListRowElement timeColumn(int flowStabilizationTime)
{
    return TListRowElement(QStringLiteral("Time"), textNo(578), textNo(579), true, false, true, true,
                           {QString::number(flowStabilizationTime)}, 2, QStringLiteral("[s]"), 0);
}

TListRowElement samplesColumn(int numberOfSamples)
{
    return TListRowElement(QStringLiteral("Samples"), textNo(1168), textNo(1169), true, false, true, true,
                           {QString::number(numberOfSamples)}, 2, QString(), 0);
}

QStringList referenceInstrumentChoices()
{
    QStringList choices = TDocRefDeviceList::DefaultListSerialNumbers();
    if (choices.isEmpty())
        choices << QStringLiteral("Kein Referenzgerät");
    return choices;
}

QList<int> propertyPanelColumns(const TColumnMap& columns)
{
    QList<int> keys;
    for (const auto& [key, column] : columns) {
        const QString name = column.GetName();
        if (column.GetShowProperty() && !name.contains(QLatin1String("Reference")) &&
            !name.contains(QLatin1String("DUT")) && !name.contains(QLatin1String("Error")))
            keys << key;
    }
    return keys;
}

int propertyPanelHeight(int rows) { return 22 * (rows + 1) + 35; }
