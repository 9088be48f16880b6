// TView and TBaseFrame: captions, re-reading, apply, unhandled messages, may-close and saving from a
// frame through its save dialog.

#include "DocViewTestKit.h"

#include "TBaseFrame.h"

#include <QFile>
#include <QGroupBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Connects itself to the document on construction and disconnects on destruction. The document
// must therefore outlive the frame, which is why the tests declare it first. A null document is
// allowed and skips both steps.
class TTestFrame : public TBaseFrame
{
public:
    explicit TTestFrame(TDocument* doc, QWidget* owner = nullptr) : TBaseFrame(owner)
    {
        Document = doc;
        SaveDialog1.Filter = QStringLiteral("Text documents|*.txd");
        SaveDialog1.DefaultExt = QStringLiteral("txd");
        if (doc)
            doc->AddView(this);
    }
    ~TTestFrame() override
    {
        // The document would otherwise go on sending messages to a destroyed frame.
        if (Document)
            Document->RemoveView(this);
    }
    QString GetTitle() override { return QStringLiteral("Test"); }
    void SetLanguageTexts() override {}
    // The data-logger and mixer frames answer a request for a name with the save dialog.
    void Dispatch(TMessage& message) override
    {
        // Everything but the request for a name goes on to the base class, which the group box
        // title relies on when the file name changes.
        if (message.Msg == WM_DOC_REQUEST_SAVE_AS)
            SaveAs();
        else
            TBaseFrame::Dispatch(message);
    }
};

using ViewTest = DocViewFixture;

} // namespace

TEST_F(ViewTest, NameChangeThroughDocumentSetsCaptionAndRereads)
{
    TTextDocument doc;
    TRecordingView view;
    // Both directions are needed: SetDocument tells the view its document, AddView lets the
    // document's messages reach the view.
    view.SetDocument(&doc);
    doc.AddView(&view);
    EXPECT_EQ(view.GetDocument(), &doc);
    doc.SetPropertyByName("File", "/x/measure.txd");
    // The caption is the file name without folder and extension, and the same change makes the
    // view read the document again, once.
    EXPECT_EQ(view.windowTitle(), "measure");
    EXPECT_EQ(view.updateCalls, 1);

    doc.UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
    EXPECT_EQ(view.updateCalls, 2);
}

TEST_F(ViewTest, UnhandledMessageChangesNothing)
{
    TTextDocument doc;
    TRecordingView view;
    view.setWindowTitle("before");
    doc.AddView(&view);
    doc.UpdateAllViews(WM_DOC_PATH_CHANGED, false, nullptr);
    doc.UpdateAllViews(WM_DOC_REFRESH, false, nullptr);
    // Both messages arrive and are recorded, so the unchanged counter and title below show that
    // they were ignored and not lost.
    EXPECT_EQ(view.messages.size(), 2);
    EXPECT_EQ(view.updateCalls, 0);
    EXPECT_EQ(view.windowTitle(), "before");
}

TEST_F(ViewTest, ApplyMarksTheDocumentModifiedAndShowViewSetsTexts)
{
    TTextDocument doc;
    TRecordingView view;
    view.Apply(); // without a document: nothing
    view.SetDocument(&doc);
    view.Apply();
    EXPECT_TRUE(doc.IsModified());
    view.ShowView();
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.languageCalls, 1);
    view.HideView();
    EXPECT_FALSE(view.isVisible());
}

TEST_F(ViewTest, FrameShowsFileNameInGroupBox)
{
    TTextDocument doc;
    TTestFrame frame(&doc);
    doc.SetPropertyByName("File", "/data/run1.txd");
    // Unlike the caption of a view, the title of the group box keeps the extension.
    EXPECT_EQ(frame.GroupBox1a->title(), "run1.txd");
    frame.ShowFrame();
    EXPECT_TRUE(frame.IsFrameVisible());
    frame.HideFrame();
    EXPECT_FALSE(frame.IsFrameVisible());
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(ViewTest, CanCloseAsksOnlyWhenModified)
{
    TTestFrame noDocument(nullptr);
    EXPECT_TRUE(noDocument.CanClose());

    TTextDocument doc;
    // Gives the document a name first, so that the modified flag alone decides whether the
    // question is asked.
    doc.SetFile(path("a.txd"));
    TTestFrame frame(&doc);
    EXPECT_TRUE(frame.CanClose());
    EXPECT_TRUE(ui.messageBoxes().isEmpty());

    doc.SetModified(true);
    // Cancel must refuse the close and leave the document modified, so the changes can still be
    // saved later.
    ui.queueAnswer(platform::MsgAnswer::Cancel);
    EXPECT_FALSE(frame.CanClose());
    EXPECT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ViewTest, SaveWithoutFileNameOpensDialogAndCancelLeavesModified)
{
    TTextDocument doc;
    doc.SetModified(true);
    TTestFrame frame(&doc);
    // No file name has been queued, so the save dialog that opens for the unnamed document ends as
    // cancelled and no file may appear in the folder.
    frame.Save();
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, testsupport::ShownMessage::SaveFile);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ViewTest, SaveAsConfirmedWritesTheChosenFile)
{
    TTextDocument doc;
    doc.value = "chosen";
    doc.SetPropertyByName("FileName", "proposal");
    TTestFrame frame(&doc);
    // Chosen without an extension; the dialog's DefaultExt turns "picked" into "picked.txd". The
    // "FileName" property set above is merely the name the dialog proposes.
    ui.queueFileName(path("picked"));
    frame.SaveAs();
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown()[0].text, "proposal");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetFile(), path("picked.txd")) << "the default extension is added";
    EXPECT_TRUE(QFile::exists(path("picked.txd")));
    EXPECT_EQ(frame.GroupBox1a->title(), "picked.txd");
}

// Here the Yes to the question leads on to the save dialog, by way of the frame's Dispatch and
// SaveAs. CanClose depends on how that dialog ends.
TEST_F(ViewTest, CloseOfUnnamedModifiedDocumentAnsweredYesSavesThroughTheFrame)
{
    TTextDocument doc;
    doc.value = "unsaved";
    doc.SetModified(true);
    TTestFrame frame(&doc);

    // Yes, then the name dialog is cancelled: the close is refused and nothing is lost.
    ui.queueAnswer(platform::MsgAnswer::Yes);
    EXPECT_FALSE(frame.CanClose());
    EXPECT_TRUE(doc.IsModified());

    // Yes, then a name: saved and the frame may close.
    ui.queueAnswer(platform::MsgAnswer::Yes);
    ui.queueFileName(path("rescued.txd"));
    EXPECT_TRUE(frame.CanClose());
    EXPECT_FALSE(doc.IsModified());
    // A second document reads the file back, which proves that the content was written and not
    // just the modified flag cleared.
    TTextDocument back;
    ASSERT_TRUE(back.Open(path("rescued.txd")));
    EXPECT_EQ(back.value, "unsaved");
}
