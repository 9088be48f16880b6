#pragma once
// A signal action: a rule of a channel that compares one signal's value with a reference on every
// sample, and the record that a project keeps per signal-action column. Both write and read
// themselves as one line of the project file.

#include <QList>
#include <QString>

class QTextStream;

class TSigAction
{
public:
    TSigAction() = default;

    // The rule's comparison, the value on the left. A value or reference that is no number counts as
    // 0; convertible (when given) says whether both were numbers, so that a caller in the engine
    // thread can report a bad rule once instead of stopping every sample with a message.
    bool Test(const QString &value, bool *convertible = nullptr) const;

    bool IsActive() const { return Active; }
    void SetActive(bool active) { Active = active; }
    void SetSignalName(const QString &text) { SignalName = text; }
    void SetComparator(const QString &text) { Comparator = text; }
    void SetAction(const QString &text) { Action = text; }
    void SetReference(const QString &text) { Reference = text; }
    QString GetComparator() const { return Comparator; }
    QString GetAction() const { return Action; }
    QString GetReference() const { return Reference; }

    // " Action  \t:name:comparator:action:reference:active:reserved:" and a line end. A ':' inside a
    // text ends its field when read back: the file format has no quoting.
    void Write(QTextStream &out) const;
    // Reads the next line, whole, as ReadLine does.
    void Read(QTextStream &in);
    // The fields of an action line as Write wrote it.
    void ReadLine(const QString &line);

    QString SignalName;
    QString Comparator;
    QString Action;
    QString Reference = QStringLiteral("1");
    bool Active = false;
    bool Reserved = false;
};

using TSigActions = QList<TSigAction>;

class TSigMajorAction
{
public:
    TSigMajorAction() = default;

    // " MajorAction \t:text1:text2:text3:flag2:flag3:" and a line end. Flag1 is not kept in the file,
    // and the flags read back as false: the column's alarm switch starts every run cleared.
    void Write(QTextStream &out) const;
    void Read(QTextStream &in);
    void ReadLine(const QString &line);

    QString Text1;
    QString Text2;
    QString Text3;
    bool Flag1 = false;
    bool Flag2 = false;
    bool Flag3 = false;
};

using TSigMajorActions = QList<TSigMajorAction>;
