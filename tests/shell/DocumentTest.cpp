// TDocument: file name parts, properties, open/save/save as, the save query, the parent/child tree
// and the delivery of document messages (same thread, worker thread, posted).

#include "DocViewTestKit.h"

#include "AppPaths.h"
#include "CException.h"
#include "SLanguageManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Gives the raw bytes, without text mode, so a test can compare line ends and Latin-1 codes
// exactly. A file that can't be opened gives an empty array, the same as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// It has to return void because ASSERT_TRUE leaves by a plain return. A failed open therefore ends
// this helper but not the calling test. The file is closed when f goes out of scope, so the bytes
// are out before the document opens it.
void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

using DocumentTest = DocViewFixture;

} // namespace

TEST_F(DocumentTest, NewDocumentHasProgramFolderAndNoFile)
{
    TDocument doc;
    EXPECT_EQ(doc.GetPropertyText("DefaultFilePath"), platform::programFolder());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetParent(), nullptr);
    EXPECT_TRUE(doc.GetFile().isEmpty());
    EXPECT_EQ(TDocument::GetDefaultName(), "default");
}

TEST_F(DocumentTest, FilePropertySplitsIntoPathNameAndExtension)
{
    struct Case {
        QString file, path, name, ext, nameExt;
    };
    // The last slash ends the path, which keeps that slash, and the last dot starts the extension:
    // "/data/my.file.name.log" gives "my.file.name" and "log". Without a slash the path is empty,
    // without a dot the extension is.
    const Case cases[] = {
        {"/data/run/probe.tprm", "/data/run/", "probe", "tprm", "probe.tprm"},
        {"/data/my.file.name.log", "/data/", "my.file.name", "log", "my.file.name.log"},
        {"relative.RefInstr", "", "relative", "RefInstr", "relative.RefInstr"},
        {"/data/noext", "/data/", "noext", "", "noext"},
    };
    // A new document and view for each case, so the recorded messages are those of one assignment
    // and can be compared as a whole list.
    for (const Case& c : cases) {
        TDocument doc;
        TRecordingView view;
        doc.AddView(&view);
        EXPECT_TRUE(doc.SetPropertyByName("File", c.file)) << c.file.toStdString();
        EXPECT_EQ(doc.GetPropertyText("FilePath"), c.path) << c.file.toStdString();
        EXPECT_EQ(doc.GetPropertyText("FileName"), c.name) << c.file.toStdString();
        EXPECT_EQ(doc.GetPropertyText("FileExt"), c.ext) << c.file.toStdString();
        EXPECT_EQ(doc.GetPropertyText("FileNameExt"), c.nameExt) << c.file.toStdString();
        EXPECT_EQ(doc.GetFile(), c.file) << c.file.toStdString();
        // Path before name, one message each. SetFile sends more than this for the same file name.
        EXPECT_EQ(view.numbers(), (QVector<int>{WM_DOC_PATH_CHANGED, WM_DOC_NAME_CHANGED}));
        // The name message carries the bare name, without folder or extension: "probe" for the
        // first case.
        EXPECT_EQ(view.messages.last().lParam.toString(), c.name);
    }
}

TEST_F(DocumentTest, PropertyTableByIndexAndName)
{
    TDocument doc;
    // The order is part of the check: entry i must have property index i + 1, so "DefaultFilePath"
    // is 1 and "Description" is 8.
    const char* names[] = {"DefaultFilePath", "DefaultFileExt", "FileName", "FileNameExt",
                           "FilePath",        "FileExt",        "File",     "Description"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(doc.GetPropertyIndex(names[i]), i + 1) << names[i];
    EXPECT_EQ(doc.GetPropertyIndex("filename"), -1) << "names compare with case";
    // TTextDocument adds this name at index 10 and passes other names on to the base class. The
    // base class itself must not know it.
    EXPECT_EQ(doc.GetPropertyIndex("Progress"), -1);

    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(doc.SetProperty(i, QStringLiteral("x"))) << i;
    EXPECT_FALSE(doc.SetProperty(8, QStringLiteral("Kind"))) << "the description answers false";
    EXPECT_EQ(doc.GetPropertyText("Description"), "Kind") << "but is stored all the same";
    // Index 9 lies just past the table and is refused.
    EXPECT_FALSE(doc.SetProperty(9, QStringLiteral("y")));

    // Filled beforehand to show that an unknown index leaves the caller's variant as it was,
    // besides answering -1.
    QVariant untouched = QStringLiteral("keep");
    EXPECT_EQ(doc.GetProperty(42, untouched), -1);
    EXPECT_EQ(untouched.toString(), "keep");
    QVariant v;
    // Success is told by giving the index back, not by true, so callers have to compare with -1.
    EXPECT_EQ(doc.GetProperty(TDocument::PROP_DESCRIPTION, v), TDocument::PROP_DESCRIPTION);

    // Added only now, so the assignments of the loop above are not among its messages.
    TRecordingView view;
    doc.AddView(&view);
    doc.SetPropertyByName("FileNameExt", "report.csv");
    EXPECT_EQ(doc.GetPropertyText("FileName"), "report");
    EXPECT_EQ(doc.GetPropertyText("FileExt"), "csv");
    doc.SetPropertyByName("FilePath", "/tmp/");
    // Setting "FileNameExt" changes name and extension but sends a single name message. Setting
    // "FilePath" sends only the path message.
    EXPECT_EQ(view.numbers(), (QVector<int>{WM_DOC_NAME_CHANGED, WM_DOC_PATH_CHANGED}));
}

// Setting the "File" property sends one message of each kind, SetFile two of each. Views must
// therefore bear a repeated message for the same file.
TEST_F(DocumentTest, SetFileSendsPathAndNameTwice)
{
    TDocument doc;
    TRecordingView view;
    doc.AddView(&view);
    doc.SetFile("/a/b.c");
    EXPECT_EQ(view.count(WM_DOC_PATH_CHANGED), 2);
    EXPECT_EQ(view.count(WM_DOC_NAME_CHANGED), 2);
    EXPECT_EQ(doc.GetFile(), "/a/b.c");
}

TEST_F(DocumentTest, ReadLineValueTakesThePartAfterColonAndTab)
{
    struct Case {
        QString line, value;
    };
    // The value starts behind the first colon and behind the first tab after it, if there are any.
    // "k:x\ty\tz" loses "k:" and then "x\t", which leaves "y\tz"; the second tab stays. "Time:
    // 12:30" has no tab, so only "Time:" goes and the leading space is kept.
    const Case cases[] = {
        {"Version:\t3", "3"},      {"plain", "plain"}, {"a:b", "b"}, {"a\tb", "b"},
        {"k:x\ty\tz", "y\tz"},     {"k::\tv", "v"},    {"", ""},     {"Key:\t", ""},
        {"Time: 12:30", " 12:30"},
    };
    for (const Case& c : cases) {
        QString text = c.line + "\nsecond";
        QTextStream in(&text, QIODevice::ReadOnly);
        EXPECT_EQ(TDocument::ReadLineValue(in), c.value) << c.line.toStdString();
        // Exactly one line has been taken from the stream, even when that line was empty.
        EXPECT_EQ(in.readLine(), "second");
    }
    QString longLine = QString(2500, 'x');
    QTextStream in(&longLine, QIODevice::ReadOnly);
    // A value is cut at 1999 characters, so a longer first line of a document doesn't come back
    // whole.
    EXPECT_EQ(TDocument::ReadLineValue(in).size(), 1999);
}

TEST_F(DocumentTest, OpenReadsTheFileAndTellsTheViews)
{
    // The literal is split because a hex escape takes all hex digits that follow: "\xdfe" would be
    // read as one escape, not as 0xdf and the letter e.
    writeBytes(path("probe.txd"), "Text:\tgr\xfc\xdf"
                                  "e\r\nline 2\r\nline 3\r\n");
    TTextDocument doc;
    TRecordingView view;
    doc.AddView(&view);
    doc.SetModified(true);
    // Drops what SetModified sent, so that the list below holds the messages of Open alone.
    view.messages.clear();

    ASSERT_TRUE(doc.Open(path("probe.txd")));
    EXPECT_EQ(doc.value, QString::fromUtf8("grüße")) << "files are Latin-1";
    EXPECT_EQ(doc.lines, (QStringList{"line 2", "line 3"})) << "the stream is rewound before Read";
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetFile(), path("probe.txd"));
    // WM_DOC_CHANGED comes last: a view that redraws on it has already been told of the cleared
    // flag and of the new path and name.
    EXPECT_EQ(view.numbers(),
              (QVector<int>{WM_DOC_MODIFIED, WM_DOC_PATH_CHANGED, WM_DOC_NAME_CHANGED, WM_DOC_CHANGED}));
}

TEST_F(DocumentTest, OpenRefusesFilesWithoutFirstValueAndLeavesTheDocument)
{
    writeBytes(path("empty.txd"), "");
    writeBytes(path("novalue.txd"), "Text:\t\r\nmore\r\n");
    // Four refusals: no name, a file without a line, a first line whose value is empty ("Text:\t"
    // gives ""), and a file that isn't there. Later lines don't make up for an empty first value.
    for (const QString& name : {QString(), path("empty.txd"), path("novalue.txd"), path("missing.txd")}) {
        TTextDocument doc;
        // State is set before the view is added, so the view must stay without a message to the
        // end of the pass.
        doc.SetPropertyByName("File", "/keep/me.txd");
        doc.SetModified(true);
        TRecordingView view;
        doc.AddView(&view);
        EXPECT_FALSE(doc.Open(name)) << name.toStdString();
        // The refusal comes before Read is called, so the old value and lines can't be half
        // replaced.
        EXPECT_EQ(doc.readCalls, 0);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.GetFile(), "/keep/me.txd");
        EXPECT_TRUE(view.messages.isEmpty());
    }
}

TEST_F(DocumentTest, SaveWritesLatin1WithCrlfAndClearsModified)
{
    TTextDocument doc;
    doc.SetFile(path("out.txd"));
    doc.value = QString::fromUtf8("25 °C");
    doc.lines = {"a", "b"};
    TRecordingView view;
    doc.AddView(&view);

    // Assigning value and lines directly doesn't raise the modified flag, so this Save has nothing
    // to do. Code that edits a document has to call SetModified itself.
    doc.Save();
    EXPECT_FALSE(QFile::exists(path("out.txd"))) << "an unmodified document is not written";

    doc.SetModified(true);
    view.messages.clear();
    doc.Save();
    // Write puts "\n" and the file holds "\r\n", so a document kind must not write the carriage
    // return itself. The literal is split because C is a hex digit and would join the escape
    // before it.
    EXPECT_EQ(readBytes(path("out.txd")), QByteArray("Text:\t25 \xb0"
                                                     "C\r\na\r\nb\r\n"));
    EXPECT_FALSE(doc.IsModified());
    // Here WM_DOC_CHANGED comes first and the flag message second, the reverse of Open.
    EXPECT_EQ(view.numbers(), (QVector<int>{WM_DOC_CHANGED, WM_DOC_MODIFIED}));

    TTextDocument back;
    ASSERT_TRUE(back.Open(path("out.txd")));
    EXPECT_EQ(back.value, doc.value);
    EXPECT_EQ(back.lines, doc.lines);
}

TEST_F(DocumentTest, SaveOfUnnamedDocumentAsksForANameAndWritesNothingWithoutOne)
{
    // An empty name and the default name both count as unnamed.
    for (const QString& name : {QString(), TDocument::GetDefaultName()}) {
        TTextDocument doc;
        doc.SetPropertyByName("FilePath", dir.path() + "/");
        doc.SetPropertyByName("FileName", name);
        doc.SetPropertyByName("FileExt", "txd");
        doc.SetModified(true);
        TRecordingView view;
        doc.AddView(&view);
        doc.Save();
        // Save doesn't ask for a name itself but sends this request to the views. The recording
        // view only notes it, so no name comes back and the document stays modified.
        EXPECT_EQ(view.numbers(), QVector<int>{WM_DOC_REQUEST_SAVE_AS});
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // SaveAs refuses the same two names, so a file called "default" can't be made by handing
        // the placeholder back.
        EXPECT_FALSE(doc.SaveAs(QString()));
        EXPECT_FALSE(doc.SaveAs("default"));
    }
}

TEST_F(DocumentTest, SaveAsWithANameWritesThere)
{
    TTextDocument doc;
    doc.value = "v";
    doc.SetModified(true);
    EXPECT_TRUE(doc.SaveAs(path("named.txd")));
    EXPECT_FALSE(doc.IsModified());
    // A successful SaveAs also makes the target the document's own file, so a later Save goes
    // there.
    EXPECT_EQ(doc.GetFile(), path("named.txd"));
    EXPECT_EQ(readBytes(path("named.txd")), QByteArray("Text:\tv\r\n"));
}

TEST_F(DocumentTest, FailedWriteIsReportedAndLeavesTheDocumentModified)
{
    // A folder that does not exist, and a folder standing where the file should be.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.txd"));
    for (const QString& target : {path("no/such/folder/x.txd"), path("taken.txd")}) {
        TTextDocument doc;
        doc.value = "new";
        doc.SetFile(target);
        doc.SetModified(true);
        // All three ways to save throw instead of answering false, and the flag must survive each
        // of them, as it is what tells that the changes are still unsaved.
        EXPECT_THROW(doc.Save(), CExceptions) << target.toStdString();
        EXPECT_TRUE(doc.IsModified());
        EXPECT_THROW(doc.SaveAs(target), CExceptions);
        EXPECT_TRUE(doc.IsModified());
        // Queued for the question of QuerySave(true) below. Yes leads into the same failing write,
        // so a caller of QuerySave must be ready for an exception besides true and false.
        ui.queueAnswer(platform::MsgAnswer::Yes);
        EXPECT_THROW(doc.QuerySave(true), CExceptions);
        EXPECT_TRUE(doc.IsModified());
    }
}

TEST_F(DocumentTest, FailedWriteKeepsTheOldFileWhole)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    writeBytes(path("locked/kept.txd"), "Text:\told\r\n");
    // Takes away the right to create or replace entries in the folder, while the old file itself
    // stays writable. A save that opened the old file and cut it short would get through here; the
    // expected throw rules that out.
    QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Asked after the change, because some accounts and platforms can still write to such a
    // folder. The checks would then prove nothing.
    const bool folderWritable = QFileInfo(path("locked")).isWritable();
    TTextDocument doc;
    doc.value = "new";
    doc.SetFile(path("locked/kept.txd"));
    doc.SetModified(true);
    if (!folderWritable) {
        EXPECT_THROW(doc.Save(), CExceptions);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(readBytes(path("locked/kept.txd")), QByteArray("Text:\told\r\n"));
    }
    // The rights must be back before the test ends, or the temporary folder can't remove its
    // contents.
    QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The skip returns from the test at once, so it has to stay behind the line that restores the
    // rights.
    if (folderWritable)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
}

// A kind that writes its file itself (as an INI file at "File") and gives the stream nothing.
class TOwnFileDocument : public TDocument
{
public:
    void Write(QTextStream&) override
    {
        ++writes;
        // The target is whatever GetFile names at this moment, so the file name has to be set
        // before Write is called.
        QFile file(GetFile());
        if (file.open(QIODevice::WriteOnly))
            file.write("[Own]\r\n");
    }
    // Tells the save that an empty stream is no sign of failure. Without it, this kind would stay
    // modified after each save, as the plain document below does.
    bool WritesOwnFile() const override { return true; }
    int writes = 0;
};

TEST_F(DocumentTest, SaveThatWritesNothingIsNotTakenAsDone)
{
    // A kind without a format of its own gives no text: nothing reaches the disk, so the changes
    // are still only in memory.
    TDocument plain;
    plain.SetFile(path("plain.txd"));
    plain.SetModified(true);
    plain.Save();
    EXPECT_TRUE(plain.IsModified());
    EXPECT_FALSE(QFile::exists(path("plain.txd")));
    EXPECT_FALSE(plain.SaveAs(path("plain.txd")));
    EXPECT_TRUE(plain.IsModified());
    // Without a question, QuerySave goes straight to the save and answers false because the flag
    // is still set. The answer queued next is thus left for the call that does ask.
    EXPECT_FALSE(plain.QuerySave(false));
    ui.queueAnswer(platform::MsgAnswer::Yes);
    EXPECT_FALSE(plain.QuerySave(true));

    // A text document whose format is empty writes nothing either.
    struct TEmptyDocument : TDocument {
        void Write(QTextStream&) override {}
    } empty;
    empty.SetFile(path("empty.txd"));
    empty.SetModified(true);
    empty.Save();
    EXPECT_TRUE(empty.IsModified());

    // A kind that writes its own file says so: its save is done.
    TOwnFileDocument own;
    own.SetFile(path("own.ini"));
    own.SetModified(true);
    own.Save();
    // Exactly one call: the save must not run Write a second time to find out whether there is
    // text, since each call writes the file.
    EXPECT_EQ(own.writes, 1);
    EXPECT_FALSE(own.IsModified());
    // The bytes from Write are still there, so the save didn't put its own empty text over them.
    EXPECT_EQ(readBytes(path("own.ini")), QByteArray("[Own]\r\n"));
    // Raised again so that the SaveAs below has a flag to clear.
    own.SetModified(true);
    EXPECT_TRUE(own.SaveAs(path("own2.ini")));
    EXPECT_FALSE(own.IsModified());
}

TEST_F(DocumentTest, QuerySaveAnswers)
{
    // A question that no block has queued an answer for is cancelled, which makes QuerySave answer
    // false and the check in that block fail.
    ui.setDefaultAnswer(platform::MsgAnswer::Cancel);
    // Not modified: no question.
    {
        TTextDocument doc;
        EXPECT_TRUE(doc.QuerySave(true));
        // The box list grows over the whole test, so this check for an empty list has to come
        // first.
        EXPECT_TRUE(ui.messageBoxes().isEmpty());
    }
    // Yes saves.
    {
        TTextDocument doc;
        doc.SetFile(path("yes.txd"));
        doc.SetModified(true);
        ui.queueAnswer(platform::MsgAnswer::Yes);
        EXPECT_TRUE(doc.QuerySave(true));
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(QFile::exists(path("yes.txd")));
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        // The second line of the question shows the file name with its extension but without the
        // folder.
        EXPECT_EQ(ui.messageBoxes()[0].text, SLanguageManager::getText(146) + "\r\nyes.txd");
        // The part after the comma is the Description that TTextDocument sets in its constructor.
        EXPECT_EQ(ui.messageBoxes()[0].caption, "Trelvan, Text document");
        EXPECT_EQ(ui.messageBoxes()[0].buttons, platform::MsgButtons::YesNoCancel);
        EXPECT_EQ(ui.messageBoxes()[0].icon, platform::MsgIcon::Warning);
    }
    // No lets the changes go without WM_DOC_MODIFIED.
    {
        TTextDocument doc;
        doc.SetFile(path("no.txd"));
        doc.SetModified(true);
        TRecordingView view;
        doc.AddView(&view);
        ui.queueAnswer(platform::MsgAnswer::No);
        // True means that the caller may go on, not that something was saved: No answers true and
        // clears the flag, yet no file is written.
        EXPECT_TRUE(doc.QuerySave(true));
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(view.messages.isEmpty());
        EXPECT_FALSE(QFile::exists(path("no.txd")));
    }
    // Cancel keeps everything.
    {
        TTextDocument doc;
        doc.SetFile(path("cancel.txd"));
        doc.SetModified(true);
        ui.queueAnswer(platform::MsgAnswer::Cancel);
        // False is the sign for the caller to stop, for instance not to close the document.
        EXPECT_FALSE(doc.QuerySave(true));
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(QFile::exists(path("cancel.txd")));
    }
    // Without asking it saves.
    {
        TTextDocument doc;
        doc.SetFile(path("quiet.txd"));
        doc.SetModified(true);
        // Earlier blocks have left boxes in the list, so the count is compared with the one before
        // the call.
        const int boxes = ui.messageBoxes().size();
        EXPECT_TRUE(doc.QuerySave(false));
        EXPECT_EQ(ui.messageBoxes().size(), boxes);
        EXPECT_TRUE(QFile::exists(path("quiet.txd")));
    }
}

TEST_F(DocumentTest, QuerySaveYesOnUnnamedDocumentWhoseNameDialogIsCancelledKeepsTheChanges)
{
    TTextDocument doc;
    doc.SetModified(true);
    // Yes leads to Save, which finds no name and can only send its request. No view is attached,
    // so the flag stays set and QuerySave answers false in spite of the Yes.
    ui.queueAnswer(platform::MsgAnswer::Yes);
    // Nobody answers WM_DOC_REQUEST_SAVE_AS with a name: the changes must not be let go silently.
    EXPECT_FALSE(doc.QuerySave(true));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.QuerySave(false));
}

TEST_F(DocumentTest, MessagesReachChildrenAndGrandchildrenButNotParentOrSender)
{
    // The parents are declared before their children, so at the end of the test the children are
    // destroyed first and leave their parents' lists.
    TTextDocument root;
    TTextDocument child(&root);
    TTextDocument sibling(&root);
    TTextDocument grandchild(&child);
    TRecordingView rootView, childView, siblingView, grandView;
    root.AddView(&rootView);
    child.AddView(&childView);
    sibling.AddView(&siblingView);
    grandchild.AddView(&grandView);

    child.UpdateAllViews(WM_DOC_REFRESH, false, &child);
    // The sender's own view does get this one: the document that UpdateAllViews is called on
    // serves its views even when it is named as the sender itself.
    EXPECT_EQ(childView.count(WM_DOC_REFRESH), 1);
    EXPECT_EQ(grandView.count(WM_DOC_REFRESH), 1);
    EXPECT_EQ(rootView.count(WM_DOC_REFRESH), 0);
    EXPECT_EQ(siblingView.count(WM_DOC_REFRESH), 0);

    // A child that sends through its parent does not get the message back.
    root.UpdateAllViews(WM_DOC_PROGRESS, false, &child);
    EXPECT_EQ(rootView.count(WM_DOC_PROGRESS), 1);
    EXPECT_EQ(siblingView.count(WM_DOC_PROGRESS), 1);
    EXPECT_EQ(childView.count(WM_DOC_PROGRESS), 0);
    // Leaving out the sender leaves out its whole branch, so the grandchild doesn't hear of it
    // either.
    EXPECT_EQ(grandView.count(WM_DOC_PROGRESS), 0);
    EXPECT_EQ(childView.messages.size(), 1);
}

TEST_F(DocumentTest, MessageParametersCarryNameAndProgress)
{
    TTextDocument doc;
    TDocument plain;
    TRecordingView view, plainView;
    doc.AddView(&view);
    plain.AddView(&plainView);
    // The name is looked up through the overrides of TTextDocument: "Progress" gives index 10, and
    // SetProperty stores 42 there. This sends no message, which is why the view below has two and
    // not three.
    doc.SetPropertyByName("Progress", 42);
    doc.UpdateAllViews(WM_DOC_PROGRESS, false, nullptr);
    plain.UpdateAllViews(WM_DOC_PROGRESS, false, nullptr);
    doc.SetPropertyByName("FileName", "renamed");
    ASSERT_EQ(view.messages.size(), 2);
    EXPECT_EQ(view.messages[0].lParam.toInt(), 42);
    // The progress travels in lParam; wParam stays 0.
    EXPECT_EQ(view.messages[0].wParam, 0);
    EXPECT_EQ(view.messages[1].lParam.toString(), "renamed");
    ASSERT_EQ(plainView.messages.size(), 1);
    EXPECT_EQ(plainView.messages[0].lParam, QVariant(QString())) << "no Progress property: empty text";
}

TEST_F(DocumentTest, ChildListKeepsOrderAndDeletesExactlyTheOneAsked)
{
    auto* root = new TDocument;
    auto* a = new TDocument(root);
    auto* b = new TDocument(root);
    auto* c = new TDocument(root);
    // The constructor has already listed b under its parent, so this second adding must change
    // nothing, neither the count nor the order.
    root->AddChild(b);
    EXPECT_EQ(root->GetChildren(), (QList<TDocument*>{a, b, c})) << "no child twice";

    // This also frees b, so the pointer must not be used from here on.
    root->DeleteChild(b);
    EXPECT_EQ(root->GetChildren(), (QList<TDocument*>{a, c}));
    // It lives on the stack, so DeleteChild must look in the list before it deletes; freeing this
    // document would break the test.
    TDocument stranger;
    root->RemoveChild(&stranger);
    root->DeleteChild(&stranger);
    EXPECT_EQ(root->GetChildren(), (QList<TDocument*>{a, c}));

    delete a; // a child leaves its parent's list when destroyed
    EXPECT_EQ(root->GetChildren(), QList<TDocument*>{c});

    // A parent destroyed first leaves its children without parent.
    delete root;
    EXPECT_EQ(c->GetParent(), nullptr);
    // Destroying the parent didn't free c, so it has to be deleted here. Children go along with a
    // parent only when DeleteAllChildren is called.
    delete c;

    TDocument first, second;
    TDocument moving(&first);
    // SetParent must take the document off the old list as well as put it on the new one, or both
    // parents would pass messages to it.
    moving.SetParent(&second);
    EXPECT_TRUE(first.GetChildren().isEmpty()) << "a document lists under one parent only";
    EXPECT_EQ(second.GetChildren(), QList<TDocument*>{&moving});

    TDocument owner;
    new TDocument(&owner);
    new TDocument(&owner);
    owner.DeleteAllChildren();
    EXPECT_TRUE(owner.GetChildren().isEmpty());
}

TEST_F(DocumentTest, ViewListDeleteAndRemove)
{
    // Each view appends its name here when it is destroyed, so the log shows which views were
    // deleted and in what order. It is declared before the document so that it outlives it.
    QVector<QString> deleted;
    TDocument doc;
    auto* first = new TRecordingView(nullptr, &deleted, "first");
    auto* second = new TRecordingView(nullptr, &deleted, "second");
    auto* third = new TRecordingView(nullptr, &deleted, "third");
    doc.AddView(first);
    doc.AddView(second);
    // A view added again keeps its first place and is not listed twice, so it gets each message
    // once.
    doc.AddView(first);
    doc.AddView(third);
    EXPECT_EQ(doc.GetViews(), (QList<QObject*>{first, second, third}));
    EXPECT_EQ(doc.GetFirstView(), first);

    // Removing only takes the view off the list. The view stays alive and the test has to delete
    // it.
    doc.RemoveView(second);
    EXPECT_EQ(doc.GetViews(), (QList<QObject*>{first, third}));
    doc.DeleteView(second); // not listed: stays alive
    EXPECT_TRUE(deleted.isEmpty());
    delete second;
    // The delete above has logged "second", which must not count among the views that
    // DeleteAllViews deletes.
    deleted.clear();

    doc.DeleteAllViews();
    EXPECT_EQ(deleted, (QVector<QString>{"third", "first"})) << "the last first";
    EXPECT_EQ(doc.GetFirstView(), nullptr);

    // A view destroyed without leaving the list is skipped, not called.
    auto* gone = new TRecordingView;
    TRecordingView alive;
    doc.AddView(gone);
    doc.AddView(&alive);
    delete gone;
    doc.UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
    EXPECT_EQ(alive.count(WM_DOC_CHANGED), 1);
}

TEST_F(DocumentTest, WorkerThreadSendIsHandledInGuiThreadWhileWorkerWaits)
{
    TTextDocument doc;
    TRecordingView view;
    doc.AddView(&view);
    std::atomic<bool> returned{false};
    // Starts at -1, so a worker that never got past the send can be told from one that saw no
    // message.
    std::atomic<int> seenByWorker{-1};
    QThread* worker = QThread::create([&] {
        doc.UpdateAllViews(WM_DOC_ENGINE_TICK, false, nullptr);
        // The send returns only after the view has handled the message.
        seenByWorker = view.count(WM_DOC_ENGINE_TICK);
        returned = true;
    });
    worker->start();
    // The GUI thread must keep handling events here. The worker's send waits for it, so calling
    // wait() first would leave both threads waiting for each other.
    while (!returned)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The flag is set while the thread is still running its last steps, and a QThread must not be
    // deleted before it has finished.
    worker->wait();
    delete worker;
    EXPECT_EQ(seenByWorker, 1);
    ASSERT_EQ(view.messages.size(), 1);
    // Dispatch notes the thread it runs in, which shows that the view was called in the GUI thread
    // and not in the worker.
    EXPECT_EQ(view.messages[0].thread, QCoreApplication::instance()->thread());
}

TEST_F(DocumentTest, PostedMessageArrivesLater)
{
    TTextDocument doc;
    TRecordingView view;
    doc.AddView(&view);
    // Unlike UpdateAllViews, this goes to one view and returns before the message is handled, even
    // within the same thread.
    postDocMessage(doc.GetFirstView(), WM_DOC_LOGGING_FINISHED, 7);
    EXPECT_EQ(view.count(WM_DOC_LOGGING_FINISHED), 0) << "not handled during the post";
    // The posted message waits in the event queue until this call delivers it.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.count(WM_DOC_LOGGING_FINISHED), 1);
    EXPECT_EQ(view.messages[0].wParam, 7);
}

TEST_F(DocumentTest, UnsupportedRaisesPlainText)
{
    TDocument doc;
    try {
        doc.Unsupported();
        // Reached only if the call returns normally. An exception of another type passes the catch
        // below and fails the test too.
        FAIL() << "no throw";
    } catch (const CRefusal& r) {
        // The text is the language entry as it stands, with nothing put before or after it.
        EXPECT_EQ(r.getText(), SLanguageManager::getText(512));
    }
}
