/*
 * Supplies what the tab frames share: the basic layout, saving of the attached document, and a
 * caption that follows its file name. Messages arrive as Qt events in event, go through Dispatch
 * and reach UpdateCaption when the document's name has changed. Save falls back to SaveAs while
 * the document has no file name. Document starts out null and is not set here, so the methods that
 * use it check it first.
 */
#include "TBaseFrame.h"

#include "TDocMessages.h"
#include "TDocument.h"
#include "UiService.h"

#include <QDir>
#include <QFileInfo>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

TBaseFrame::TBaseFrame(QWidget* owner) : QFrame(owner)
{
    resize(785, 371);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setMinimumSize(569, 73);
    GroupBox1a = new QGroupBox(this);
    GroupBox1a->setObjectName(QStringLiteral("GroupBox1a"));
    GroupBox1a->setMinimumWidth(193);
    // The group runs down the left side; the picture heads the space to its right, which the
    // subsystem's own controls fill.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 8, 6, 5);
    layout->addWidget(GroupBox1a, 0, 0, 2, 1);
    layout->addWidget(Image1, 0, 1, Qt::AlignLeft | Qt::AlignTop);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
}

void TBaseFrame::CreateViews() {}

bool TBaseFrame::CanClose()
{
    // The modified flag is handed to QuerySave, whose answer decides whether the frame may close.
    if (!Document)
        return true;
    return Document->QuerySave(Document->IsModified());
}

void TBaseFrame::HideFrame()
{
    hide();
    // Kept apart from Qt's own visibility, which is also false while a parent is hidden.
    FrameVisible = false;
}

void TBaseFrame::ShowFrame()
{
    show();
    FrameVisible = true;
}

void TBaseFrame::UpdateCaption(TMessage&)
{
    if (Document)
        GroupBox1a->setTitle(Document->GetPropertyText(QStringLiteral("FileNameExt")));
}

namespace {
// The file formats keep their dialog filters as "description|pattern" pairs; the dialog wants
// "description (pattern)" entries separated by ";;".
QString dialogFilter(const QString& pairs)
{
    if (!pairs.contains('|'))
        return pairs;
    const QStringList parts = pairs.split('|');
    QStringList entries;
    // Parts are taken in twos, and a last one without a partner is dropped. "Logs|*.log;*.txt"
    // becomes "Logs (*.log *.txt)", while "Text (*.txt)|*.txt" keeps its description as it is.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        if (!description.contains('('))
            description += QStringLiteral(" (%1)").arg(QString(parts[i + 1]).replace(';', ' '));
        entries << description;
    }
    return entries.join(QStringLiteral(";;"));
}
} // namespace

void TBaseFrame::SaveAs()
{
    if (!Document)
        return;
    SaveDialog1.FileName = Document->GetPropertyText(QStringLiteral("FileName"));
    SaveDialog1.OverwritePrompt = true;
    SaveDialog1.HideReadOnly = true;
    QString proposal = SaveDialog1.FileName;
    // Only a relative name is placed in InitialDir: "run.txt" with "/data" gives "/data/run.txt".
    if (!SaveDialog1.InitialDir.isEmpty() && QFileInfo(proposal).isRelative())
        proposal = QDir(SaveDialog1.InitialDir).filePath(proposal);
    QString chosen = platform::saveFileName(this, QString(), proposal, dialogFilter(SaveDialog1.Filter));
    if (chosen.isEmpty())
        return;
    // With DefaultExt "txt", "run" becomes "run.txt", but "run.v2" already has a suffix and stays.
    if (!SaveDialog1.DefaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += '.' + SaveDialog1.DefaultExt;
    // The new name must be set before Save. Marking the document modified hands even an unchanged
    // one to Save as changed.
    Document->SetFile(chosen);
    Document->SetModified(true);
    Document->Save();
}

void TBaseFrame::Save()
{
    if (!Document)
        return;
    if (Document->GetPropertyText(QStringLiteral("FileName")).isEmpty()) {
        SaveAs();
        return;
    }
    Document->SetModified(true);
    Document->Save();
}

void TBaseFrame::Dispatch(TMessage& message)
{
    if (message.Msg == WM_DOC_NAME_CHANGED)
        UpdateCaption(message);
    else
        message.ignore();
}

bool TBaseFrame::event(QEvent* e)
{
    if (e->type() == TMessage::eventType()) {
        // Accepted before Dispatch, because Dispatch calls ignore for a message it does not
        // handle, and accepting afterwards would wipe that out.
        e->accept();
        Dispatch(*static_cast<TMessage*>(e));
        return true;
    }
    return QFrame::event(e);
}
