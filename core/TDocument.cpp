/*
 * Keeps a document's file name parts, its modified flag and its place in a tree of documents, and
 * passes messages down that tree to the attached views. Open, Save and SaveAs move the content
 * through Read and Write, which do nothing here. SetModified and the name and path cases of
 * SetProperty end in UpdateAllViews, whose messages have been handled when it returns. One
 * non-recursive mutex guards the lists of every document, so code that holds it must not call a
 * method that takes it.
 */
#include "TDocument.h"

#include "AppPaths.h"
#include "CException.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TextFile.h"
#include "UiService.h"

#include <QFile>
#include <QStringConverter>
#include <QTextStream>

#include <mutex>

namespace {
// A document of this name counts as unnamed, like one with an empty name, so Save goes through
// SaveAs to get a real name first.
const QString kDefaultName = QStringLiteral("default");

// The lists of views and children: a run's thread sends its messages through them (a sample, the
// modified flag, the engine's tick) while the GUI thread adds and removes views and documents. Held
// only for the lists themselves, never while a message is sent or a document or view is deleted.
std::mutex g_listsLock;

} // namespace

TDocument::TDocument(TDocument* parentDoc) : DefaultFilePath(platform::programFolder()), parent(parentDoc)
{
    // A document being made is no child yet: no search of a parent that holds thousands of them.
    if (parent) {
        std::lock_guard<std::mutex> guard(g_listsLock);
        parent->children.append(this);
    }
}

TDocument::~TDocument()
{
    // RemoveChild takes g_listsLock itself, so it has to run before the guard below; the other way
    // round this thread would block on its own lock.
    if (parent)
        parent->RemoveChild(this);
    // Children outlive us without a parent rather than with a dangling one.
    std::lock_guard<std::mutex> guard(g_listsLock);
    for (TDocument* child : children)
        if (child && child->parent == this)
            child->parent = nullptr;
}

void TDocument::Unsupported() { throw CRefusal(SLanguageManager::getText(512)); }

bool TDocument::IsUnnamed() const { return FileName.isEmpty() || FileName == kDefaultName; }

// True means the content counts as written, and only then do Save and SaveAs clear the modified
// flag. A failed write throws instead of answering false, which also leaves the flag set.
bool TDocument::WriteFile()
{
    if (StreamsFile() && !WritesOwnFile()) {
        bool wrote = false;
        QString error;
        if (!platform::writeLatin1Stream(
                GetFile(), [this](QTextStream& out) { Write(out); }, &wrote, &error))
            throw CExceptions(error, "TDocument", "TDocument", __LINE__, 0);
        return wrote;
    }
    QString text;
    {
        QTextStream out(&text);
        Write(out);
        out.flush();
    }
    // Nothing came through the stream. That is a success only for a document that writes its own
    // file; for any other the file is not touched.
    if (text.isEmpty())
        return WritesOwnFile();
    // The wide stream of the file format wrote in text mode: every line end becomes CRLF.
    QString error;
    if (!platform::writeLatin1Text(GetFile(), text, &error))
        throw CExceptions(error, "TDocument", "TDocument", __LINE__, 0);
    return true;
}

void TDocument::Save()
{
    if (!modified)
        return;
    if (IsUnnamed() || GetFile().isEmpty()) {
        SaveAs(QString());
        return;
    }
    // The views have handled the message when this returns, so whatever they change in the
    // document now still gets into the file.
    UpdateAllViews(WM_DOC_CHANGED, true, this);
    if (WriteFile())
        SetModified(false);
}

// True means no changes are left to keep, either because they were saved or because the user let
// them go; false means they are still pending.
bool TDocument::QuerySave(bool ask)
{
    if (!modified)
        return true;
    if (!ask) {
        Save();
        return !modified;
    }
    const QString text = SLanguageManager::getText(146) + QStringLiteral("\r\n") +
                         GetPropertyText(QStringLiteral("FileNameExt"));
    const QString caption = QStringLiteral("Trelvan, ") + GetPropertyText(QStringLiteral("Description"));
    switch (
        platform::messageBox(nullptr, text, caption, platform::MsgButtons::YesNoCancel, platform::MsgIcon::Warning)) {
    case platform::MsgAnswer::Yes:
        Save();
        // A cancelled name dialog leaves the document modified: the changes are not let go.
        return !modified;
    // The flag is set directly and not through SetModified, so the views get no WM_DOC_MODIFIED
    // here.
    case platform::MsgAnswer::No: modified = false; return true;
    default: return false;
    }
}

// Each refusal comes before Read, so on false the document keeps its content, name and flag. The
// file name is set after Read, so GetFile still gives the previous file while Read runs.
bool TDocument::Open(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    // The text and the file are declared before the stream, so that both outlive the stream that
    // reads from them.
    QString text;
    QFile file(fileName);
    QTextStream in;
    if (StreamsFile()) {
        // Read as it stands: readLine ends a line at LF and drops a CR before it, as below.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        in.setDevice(&file);
        in.setEncoding(QStringConverter::Latin1);
    } else {
        if (!platform::readLatin1Text(fileName, text))
            return false;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        in.setString(&text, QIODevice::ReadOnly);
    }
    // Probes the first line: an empty file, or a first line such as "Name:" with nothing after the
    // colon, is refused. The seek below then lets Read start at the top again.
    if (ReadLineValue(in).isEmpty())
        return false;
    in.seek(0);
    Read(in);
    // Comes after Read, so that a flag raised while the content was filled in does not stay.
    SetModified(false);
    SetProperty(PROP_FILE, fileName);
    UpdateAllViews(WM_DOC_CHANGED, true, this);
    return true;
}

// Unlike Save, this writes an unmodified document too. Without a usable name it asks the views,
// and the check that follows sees the name a handler has set by then. A path like
// "C:/data/default.txt" gives the FileName "default" and so ends in false, with the name parts
// already changed.
bool TDocument::SaveAs(const QString& fileName)
{
    if (fileName.isEmpty() || fileName == kDefaultName)
        UpdateAllViews(WM_DOC_REQUEST_SAVE_AS, false, this);
    else
        SetProperty(PROP_FILE, fileName);
    if (GetFile().isEmpty() || IsUnnamed())
        return false;
    if (!WriteFile())
        return false;
    SetModified(false);
    return true;
}

void TDocument::Write(QTextStream&) {}

void TDocument::Read(QTextStream&) {}

void TDocument::UpdateAllViews(int message, bool unusedFlag, TDocument* sender)
{
    // Messages go downwards only, children before the document's own views, and a child given as
    // sender is left out with its whole branch. The lists are copied because a handler may add or
    // remove entries, which needs the lock.
    const QList<TDocument*> kids = [this] {
        std::lock_guard<std::mutex> guard(g_listsLock);
        return children;
    }();
    for (TDocument* child : kids)
        if (child != sender)
            child->UpdateAllViews(message, unusedFlag, this);

    // Built anew in each document, so the views of a child get the child's own name or progress,
    // not the parent's. Without a "Progress" property they get an empty text.
    QVariant lParam;
    if (message == WM_DOC_NAME_CHANGED) {
        lParam = FileName;
    } else if (message == WM_DOC_PROGRESS) {
        lParam = QString();
        const int index = GetPropertyIndex(QStringLiteral("Progress"));
        if (index >= 0)
            GetProperty(index, lParam);
    }
    const QList<QPointer<QObject>> targets = [this] {
        std::lock_guard<std::mutex> guard(g_listsLock);
        return views;
    }();
    // A QPointer becomes null when its view is deleted, so a view that an earlier handler
    // destroyed is passed over.
    for (const QPointer<QObject>& view : targets)
        if (view)
            sendDocMessage(view.data(), message, 0, lParam);
}

// Null detaches the document. The old parent lets go first, so that two lists never hold it at
// once; giving the current parent again adds no second entry.
void TDocument::SetParent(TDocument* newParent)
{
    if (parent && parent != newParent)
        parent->RemoveChild(this);
    parent = newParent;
    if (parent)
        parent->AddChild(this);
}

TDocument* TDocument::GetParent() const { return parent; }

// Changes the list only; the child's own parent pointer stays as it is. SetParent is the way to
// set both sides.
void TDocument::AddChild(TDocument* child)
{
    std::lock_guard<std::mutex> guard(g_listsLock);
    if (child && !children.contains(child))
        children.append(child);
}

void TDocument::DeleteChild(TDocument* child)
{
    {
        std::lock_guard<std::mutex> guard(g_listsLock);
        if (!children.contains(child))
            return;
        children.removeAll(child);
    }
    // The child's destructor may call RemoveChild, which takes the same lock, so the delete stands
    // outside the guarded block.
    delete child;
}

void TDocument::DeleteAllChildren()
{
    QList<TDocument*> kids;
    {
        std::lock_guard<std::mutex> guard(g_listsLock);
        kids = children;
        // Emptied before the deletes, so that the RemoveChild of each child has nothing to search.
        children.clear();
    }
    for (TDocument* child : kids)
        delete child;
}

void TDocument::RemoveChild(TDocument* child)
{
    // A child is held once; the children of a project are let go first to last, each found at once.
    std::lock_guard<std::mutex> guard(g_listsLock);
    const qsizetype at = children.indexOf(child);
    if (at >= 0)
        children.removeAt(at);
}

int TDocument::GetPropertyIndex(const QString& name) const
{
    static const QStringList names = {"DefaultFilePath", "DefaultFileExt", "FileName", "FileNameExt",
                                      "FilePath",        "FileExt",        "File",     "Description"};
    const int i = names.indexOf(name);
    // The index is the position plus one: "FileName" stands at position 2 and gives 3. The order
    // of the names must therefore follow the PROP_ constants that GetProperty and SetProperty
    // switch on.
    return i < 0 ? -1 : i + 1;
}

// Returns the index itself when it is known; otherwise -1, with value left untouched.
int TDocument::GetProperty(int index, QVariant& value, bool)
{
    switch (index) {
    case PROP_DEFAULT_FILE_PATH: value = DefaultFilePath; break;
    case PROP_DEFAULT_FILE_EXT: value = DefaultFileExt; break;
    case PROP_FILE_NAME: value = FileName; break;
    case PROP_FILE_NAME_EXT: value = FileExt.isEmpty() ? FileName : FileName + '.' + FileExt; break;
    case PROP_FILE_PATH: value = FilePath; break;
    case PROP_FILE_EXT: value = FileExt; break;
    case PROP_FILE:
        // A document without a name has no file, rather than one named ".ext" in its folder.
        value = FileName.isEmpty() ? QString() : FilePath + FileName + (FileExt.isEmpty() ? QString() : '.' + FileExt);
        break;
    case PROP_DESCRIPTION: value = Description; break;
    default: return -1;
    }
    return index;
}

bool TDocument::SetProperty(int index, const QVariant& value)
{
    const QString text = value.toString();
    switch (index) {
    case PROP_DEFAULT_FILE_PATH: DefaultFilePath = text; return true;
    case PROP_DEFAULT_FILE_EXT: DefaultFileExt = text; return true;
    case PROP_FILE_NAME:
        FileName = text;
        UpdateAllViews(WM_DOC_NAME_CHANGED, false, this);
        return true;
    case PROP_FILE_NAME_EXT:
        SplitFileNameExt(text);
        UpdateAllViews(WM_DOC_NAME_CHANGED, false, this);
        return true;
    case PROP_FILE_PATH:
        FilePath = text;
        UpdateAllViews(WM_DOC_PATH_CHANGED, false, this);
        return true;
    case PROP_FILE_EXT: FileExt = text; return true;
    case PROP_FILE:
        // All three parts are set before the first message, so a handler of the path change
        // already reads the new name as well.
        SplitFile(text);
        UpdateAllViews(WM_DOC_PATH_CHANGED, false, this);
        UpdateAllViews(WM_DOC_NAME_CHANGED, false, this);
        return true;
    case PROP_DESCRIPTION: Description = text; return false;
    default: return false;
    }
}

void TDocument::SplitFileNameExt(const QString& nameExt)
{
    // The last dot decides: "run.1.txt" gives the name "run.1" and the extension "txt". A text
    // like ".txt" gives an empty name, so the document counts as unnamed.
    const int dot = nameExt.lastIndexOf('.');
    if (dot < 0) {
        FileName = nameExt;
        FileExt.clear();
    } else {
        FileName = nameExt.left(dot);
        FileExt = nameExt.mid(dot + 1);
    }
}

void TDocument::SplitFile(const QString& fullName)
{
    // The path keeps its closing slash, which the "File" property relies on when it joins the
    // parts: "C:/data/run.txt" gives "C:/data/" and "run.txt". Without a slash lastIndexOf gives
    // -1, so the path becomes empty and the whole text is the name.
    const int slash = fullName.lastIndexOf('/');
    FilePath = fullName.left(slash + 1);
    SplitFileNameExt(fullName.mid(slash + 1));
}

// An unknown name gives an invalid QVariant, which GetPropertyText turns into an empty text.
QVariant TDocument::GetPropertyByName(const QString& name, bool unusedFlag)
{
    QVariant value;
    const int index = GetPropertyIndex(name);
    if (index >= 0)
        GetProperty(index, value, unusedFlag);
    return value;
}

QString TDocument::GetPropertyText(const QString& name) { return GetPropertyByName(name).toString(); }

bool TDocument::SetPropertyByName(const QString& name, const QVariant& value)
{
    const int index = GetPropertyIndex(name);
    return index >= 0 && SetProperty(index, value);
}

void TDocument::SetModified(bool value)
{
    modified = value;
    UpdateAllViews(WM_DOC_MODIFIED, true, this);
}

QString TDocument::GetDefaultName() { return kDefaultName; }

void TDocument::SetFile(const QString& fullName)
{
    SetProperty(PROP_FILE, fullName);
    UpdateAllViews(WM_DOC_PATH_CHANGED, false, this);
    UpdateAllViews(WM_DOC_NAME_CHANGED, false, this);
}

QString TDocument::GetFile() { return GetPropertyText(QStringLiteral("File")); }

// Cuts the label off a line: first up to the first colon, then up to the first tab in what
// remains. "Name:\tPump" gives "Pump"; a line with neither mark comes back whole. At most 1999
// characters are taken, and the rest of a longer line is left for the next read.
QString TDocument::ReadLineValue(QTextStream& in)
{
    QString line = in.readLine(1999);
    const int colon = line.indexOf(':');
    if (colon >= 0)
        line = line.mid(colon + 1);
    const int tab = line.indexOf('\t');
    if (tab >= 0)
        line = line.mid(tab + 1);
    return line;
}

void TDocument::AddView(QObject* view)
{
    if (!view)
        return;
    std::lock_guard<std::mutex> guard(g_listsLock);
    // A view listed twice would get every message twice.
    for (const QPointer<QObject>& v : views)
        if (v == view)
            return;
    views.append(view);
}

void TDocument::DeleteView(QObject* view)
{
    {
        std::lock_guard<std::mutex> guard(g_listsLock);
        int at = 0;
        while (at < views.size() && views[at] != view)
            ++at;
        if (at == views.size())
            return;
        // Taken off the list first, so no later message is sent to it while it is being destroyed.
        // A view that is not listed is not deleted.
        views.removeAt(at);
    }
    delete view;
}

void TDocument::DeleteAllViews()
{
    QList<QPointer<QObject>> all;
    {
        std::lock_guard<std::mutex> guard(g_listsLock);
        all = views;
        views.clear();
    }
    // Last added goes first. A view that an earlier delete took along reads as null here, and
    // deleting null does nothing.
    for (int i = all.size() - 1; i >= 0; --i)
        delete all[i].data();
}

void TDocument::RemoveView(QObject* view)
{
    std::lock_guard<std::mutex> guard(g_listsLock);
    for (int i = 0; i < views.size(); ++i) {
        if (views[i] == view) {
            views.removeAt(i);
            return;
        }
    }
}

QObject* TDocument::GetFirstView() const
{
    std::lock_guard<std::mutex> guard(g_listsLock);
    // Entries of views deleted elsewhere stay in the list as null pointers, so they have to be
    // skipped.
    for (const QPointer<QObject>& v : views)
        if (v)
            return v.data();
    return nullptr;
}

QList<QObject*> TDocument::GetViews() const
{
    // The result holds plain pointers, which do not become null when a view is deleted later; use
    // it before views can go away.
    QList<QObject*> result;
    std::lock_guard<std::mutex> guard(g_listsLock);
    for (const QPointer<QObject>& v : views)
        if (v)
            result.append(v.data());
    return result;
}
