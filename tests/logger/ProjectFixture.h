#pragma once
// What the project tests share: a program folder with the built texts, a stepping clock, scripted
// message boxes, the project file fixtures, and a view that records the document messages it gets
// (and may answer one of them).

#include "Clock.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TestProgramFolder.h"
#include "TextFile.h"
#include "UiService.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace loggertest {

inline QString fixture(const QString &name) { return QStringLiteral(LOGGER_FIXTURES "/") + name; }

// A view as the document framework drives one: it keeps every message number it got (from any
// thread) and runs onMessage, when set, in its own (the GUI) thread.
class RecordingView : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != TMessage::eventType())
            return QObject::event(e);
        const int msg = static_cast<TMessage *>(e)->Msg;
        {
            std::lock_guard<std::mutex> guard(lock);
            messages.push_back(msg);
        }
        if (onMessage)
            onMessage(msg);
        return true;
    }
    int count(int msg) const
    {
        std::lock_guard<std::mutex> guard(lock);
        int n = 0;
        for (int m : messages)
            n += m == msg;
        return n;
    }
    std::vector<int> received() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages;
    }
    std::function<void(int msg)> onMessage;

private:
    mutable std::mutex lock;
    std::vector<int> messages;
};

// The lines of a Latin-1 file with CRLF line ends.
inline QStringList fileLines(const QString &path)
{
    QStringList lines;
    platform::readLatin1Lines(path, lines);
    return lines;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace loggertest
