#pragma once
// Helpers of the document/view tests: a view that records the messages it gets, and a document kind
// with a small text format.

#include "TDocMessages.h"
#include "TDocument.h"
#include "TView.h"

#include "MainWindowServices.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TestProgramFolder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QTextStream>
#include <QThread>
#include <QVector>

struct RecordedMessage {
    int msg;
    qintptr wParam;
    QVariant lParam;
    QThread* thread;
};

class TRecordingView : public TView
{
public:
    explicit TRecordingView(QWidget* owner = nullptr, QVector<QString>* deletions = nullptr,
                            const QString& name = QString())
        : TView(owner), deletionLog(deletions), viewName(name)
    {}
    ~TRecordingView() override
    {
        if (deletionLog)
            deletionLog->append(viewName);
    }

    void SetLanguageTexts() override { ++languageCalls; }
    void UpdateView() override { ++updateCalls; }
    void Dispatch(TMessage& message) override
    {
        messages.append({message.Msg, message.WParam, message.LParam, QThread::currentThread()});
        TView::Dispatch(message);
    }

    int count(int msg) const
    {
        int n = 0;
        for (const auto& m : messages)
            n += m.msg == msg;
        return n;
    }
    QVector<int> numbers() const
    {
        QVector<int> n;
        for (const auto& m : messages)
            n.append(m.msg);
        return n;
    }

    QVector<RecordedMessage> messages;
    int updateCalls = 0;
    int languageCalls = 0;
    QVector<QString>* deletionLog;
    QString viewName;
};

// A document kind whose format is a "Text:\t<value>" line followed by free lines.
class TTextDocument : public TDocument
{
public:
    explicit TTextDocument(TDocument* parent = nullptr) : TDocument(parent)
    {
        DefaultFileExt = QStringLiteral("txd");
        Description = QStringLiteral("Text document");
    }
    void Write(QTextStream& out) override
    {
        out << "Text:\t" << value << "\n";
        for (const QString& line : lines)
            out << line << "\n";
    }
    void Read(QTextStream& in) override
    {
        ++readCalls;
        value = ReadLineValue(in);
        lines.clear();
        while (!in.atEnd())
            lines.append(in.readLine());
    }
    enum { PROP_PROGRESS = 10 };
    int GetPropertyIndex(const QString& name) const override
    {
        if (name == QLatin1String("Progress"))
            return PROP_PROGRESS;
        return TDocument::GetPropertyIndex(name);
    }
    int GetProperty(int index, QVariant& v, bool unusedFlag) override
    {
        if (index == PROP_PROGRESS) {
            v = progress;
            return index;
        }
        return TDocument::GetProperty(index, v, unusedFlag);
    }
    bool SetProperty(int index, const QVariant& v) override
    {
        if (index == PROP_PROGRESS) {
            progress = v.toInt();
            return true;
        }
        return TDocument::SetProperty(index, v);
    }

    QString value;
    QStringList lines;
    int readCalls = 0;
    int progress = 0;
};

// A program folder of its own, a scripted UI and a folder for the test's files.
class DocViewFixture : public ::testing::Test
{
protected:
    testsupport::TestProgramFolder program;
    QTemporaryDir dir;
    testsupport::ScriptedUiScope scripted;
    testsupport::ScriptedUi& ui = scripted.ui;
    QString path(const QString& name) const { return dir.filePath(name); }
};

// For tests with a main window: a program folder with its settings image, a scripted UI, and the
// main window's services put back as they were afterwards.
class MainWindowFixture : public ::testing::Test
{
protected:
    testsupport::TestProgramFolder program;
    testsupport::ScriptedUiScope scripted;
    testsupport::ScriptedUi& ui = scripted.ui;
    TMainWindowServices savedServices = mainWindowServices();

    void SetUp() override { openStaticIniFile(); }
    void TearDown() override { mainWindowServices() = savedServices; }
};
