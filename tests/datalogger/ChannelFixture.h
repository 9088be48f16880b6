#pragma once
// What the channel tests share: a program folder with the built texts, a stepping clock, scripted
// message boxes, a project document above the channel, and a view that records the document
// messages it gets.

#include "Clock.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TDocDataLogger.h"
#include "TDocMessages.h"
#include "TDocument.h"
#include "TestProgramFolder.h"
#include "TextFile.h"
#include "UiService.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace channeltest {

// A view as the document framework drives one: it keeps the number of every message it got.
class RecordingView : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != TMessage::eventType())
            return QObject::event(e);
        messages.push_back(static_cast<TMessage *>(e)->Msg);
        return true;
    }
    int count(int msg) const
    {
        int n = 0;
        for (int m : messages)
            n += m == msg;
        return n;
    }
    std::vector<int> messages;
};

// The project above the channels, as far as a channel asks it: its file, views and column count.
class ProjectDoc : public TDocument
{
public:
    int GetPropertyIndex(const QString &name) const override
    {
        return name == QLatin1String("SigActionColumn") ? 10 : TDocument::GetPropertyIndex(name);
    }
    int GetProperty(int index, QVariant &value, bool flag = false) override
    {
        if (index != 10)
            return TDocument::GetProperty(index, value, flag);
        value = columns;
        return index;
    }
    int columns = 0;
};

// The lines of a file as written (CRLF kept).
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline TSigAction makeRule(const QString &signal, const QString &comparator, const QString &reference, bool active)
{
    TSigAction r;
    r.SetSignalName(signal);
    r.SetComparator(comparator);
    r.SetReference(reference);
    r.SetActive(active);
    return r;
}

// A switched-on channel of the project, numbered 0, sampling these signals of the instrument serial.
inline std::unique_ptr<TDocDataLogger> switchedOnChannel(TDocument *project, const QString &serial,
                                                         const QStringList &signalNames)
{
    auto c = std::make_unique<TDocDataLogger>(project, serial);
    c->SetProperty(TDocDataLogger::PROP_CHANNEL_INDEX, 0);
    c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    for (const QString &name : signalNames)
        c->AddSignalByName(name);
    return c;
}

// One pass of the engine over the channel: read, judge the rules, log. A pass that took no sample
// logs nothing and gives an empty sample (time 0, no values).
inline TDataLogValue sampleOnce(TDocDataLogger &c)
{
    std::optional<TDataLogValue> sample = c.ReadLoggedValue();
    if (!sample)
        return TDataLogValue();
    c.EvaluateSigActions(*sample);
    c.AddLoggedValue(*sample, true);
    return *sample;
}

} // namespace channeltest
