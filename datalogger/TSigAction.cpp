#include "TSigAction.h"

#include "GlobalFunctions.h"

#include <QTextStream>

namespace {

// A number text as the file's conversions read it, without a message: a text with an upper-case
// 'N' counts as 0 (the NaN a failed read may have left).
double quietNumber(const QString &text, bool &ok)
{
    if (text.contains(QLatin1Char('N'))) {
        ok = true;
        return 0;
    }
    ok = isFloat(text);
    return ok ? floatTextToDouble(text) : 0;
}

// The fields of a record line: the text after the first ':' cut at each following ':'. Missing
// fields are empty.
QStringList lineFields(QString rest, int count)
{
    const int colon = rest.indexOf(QLatin1Char(':'));
    rest = colon >= 0 ? rest.mid(colon + 1) : QString();
    QStringList fields;
    bool more = colon >= 0;
    for (int i = 0; i < count; ++i) {
        const int end = more ? rest.indexOf(QLatin1Char(':')) : -1;
        if (end < 0) {
            more = false;
            fields << QString();
            continue;
        }
        fields << rest.left(end);
        rest = rest.mid(end + 1);
    }
    return fields;
}

QString flagText(bool flag) { return flag ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

bool TSigAction::Test(const QString &value, bool *convertible) const
{
    if (convertible)
        *convertible = true;
    if (Reference.isEmpty())
        return false;
    bool valueOk = false;
    bool referenceOk = false;
    const double v = quietNumber(value, valueOk);
    const double r = quietNumber(Reference, referenceOk);
    if (convertible)
        *convertible = valueOk && referenceOk;
    if (Comparator == QLatin1String("<"))
        return v < r;
    if (Comparator == QLatin1String("="))
        return v == r;
    if (Comparator == QLatin1String(">"))
        return v > r;
    if (Comparator == QLatin1String("!="))
        return v != r;
    return false;
}

void TSigAction::Write(QTextStream &out) const
{
    out << " Action  \t:" << SignalName << ':' << Comparator << ':' << Action << ':' << Reference << ':'
        << flagText(Active) << ':' << flagText(Reserved) << ":\n";
}

void TSigAction::Read(QTextStream &in) { ReadLine(in.readLine()); }

void TSigAction::ReadLine(const QString &line)
{
    const QStringList f = lineFields(line, 6);
    SignalName = f[0];
    Comparator = f[1];
    Action = f[2];
    Reference = f[3];
    // A line cut short leaves its flags empty: off, without a conversion message.
    Active = !f[4].isEmpty() && strToInt(f[4]) != 0;
    Reserved = !f[5].isEmpty() && strToInt(f[5]) != 0;
}

void TSigMajorAction::Write(QTextStream &out) const
{
    out << " MajorAction \t:" << Text1 << ':' << Text2 << ':' << Text3 << ':' << flagText(Flag2) << ':'
        << flagText(Flag3) << ":\n";
}

void TSigMajorAction::Read(QTextStream &in) { ReadLine(in.readLine()); }

void TSigMajorAction::ReadLine(const QString &line)
{
    const QStringList f = lineFields(line, 3);
    Text1 = f[0];
    Text2 = f[1];
    Text3 = f[2];
    Flag2 = false;
    Flag3 = false;
}
