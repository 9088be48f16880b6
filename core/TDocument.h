#pragma once
// Base of every document: the file name in parts, named properties by index and name, the modified
// flag, parent and child documents, the views that receive the document messages, and the file
// skeleton (open, save, save as, ask to save) around the Read and Write of each document kind.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>

class QObject;
class QTextStream;

// A view as a document drives it directly: re-read the document, and be shown. The frames of the
// document/view framework implement it; a document keeps one where it refreshes a view of its own.
class TDocumentView
{
public:
    virtual ~TDocumentView() = default;
    virtual void UpdateView() = 0;
    virtual void ShowView() = 0;
};

class TDocument
{
public:
    // Base property indices; document kinds number their own from 10 upward.
    enum {
        PROP_DEFAULT_FILE_PATH = 1,
        PROP_DEFAULT_FILE_EXT = 2,
        PROP_FILE_NAME = 3,
        PROP_FILE_NAME_EXT = 4,
        PROP_FILE_PATH = 5,
        PROP_FILE_EXT = 6,
        PROP_FILE = 7,
        PROP_DESCRIPTION = 8
    };

    explicit TDocument(TDocument* parent = nullptr);
    virtual ~TDocument();

    TDocument(const TDocument&) = delete;
    TDocument& operator=(const TDocument&) = delete;

    // Never called by the program; raises language text 512 as a plain text.
    virtual void Unsupported();

    // Writes the document to its "File" when it is modified; an unnamed document asks for a name
    // through WM_DOC_REQUEST_SAVE_AS. A file that cannot be written throws CExceptions and leaves
    // the document modified and the old file whole; a save that wrote nothing leaves it modified.
    virtual void Save();
    // true when the document may be let go: it was not modified, it was saved, or the user chose
    // not to keep the changes. false when the user cancelled or the changes could not be saved.
    virtual bool QuerySave(bool ask);
    virtual bool Open(const QString& fileName);
    virtual bool SaveAs(const QString& fileName);
    // The document kind's format. Write's text goes to the file as Latin-1 with CRLF line ends,
    // replacing the old file only when complete. A kind that writes its file by other means (an
    // INI file at "File") puts nothing into the stream and says so through WritesOwnFile; for any
    // other kind a Write that gives no text wrote nothing, and the save is not taken as done.
    virtual void Write(QTextStream& out);
    // true for a kind whose Write writes the file at "File" itself instead of into the stream.
    virtual bool WritesOwnFile() const { return false; }
    // true for a kind whose files may be large (a day of samples): Read reads from the file and
    // Write's text goes to it a part at a time, so that the file never stands whole in memory.
    virtual bool StreamsFile() const { return false; }
    virtual void Read(QTextStream& in);
    // No document kind acts on the flag; it is only handed on to the children.
    virtual void UpdateAllViews(int message, bool unusedFlag, TDocument* sender);
    virtual void SetParent(TDocument* parent);
    virtual TDocument* GetParent() const;
    virtual void AddChild(TDocument* child);
    virtual void DeleteChild(TDocument* child);
    virtual void DeleteAllChildren();
    virtual void RemoveChild(TDocument* child);
    virtual int GetPropertyIndex(const QString& name) const;
    // Sets value and returns index; -1 (value untouched) for an unknown index. No document kind acts
    // on the flag.
    virtual int GetProperty(int index, QVariant& value, bool unusedFlag = false);
    virtual bool SetProperty(int index, const QVariant& value);

    // Name-based helpers over the three operations above.
    QVariant GetPropertyByName(const QString& name, bool unusedFlag = false);
    QString GetPropertyText(const QString& name);
    bool SetPropertyByName(const QString& name, const QVariant& value);

    // The flag may be set by a run's sampling thread while the GUI reads it.
    bool IsModified() const { return modified.load(); }
    void SetModified(bool value);
    static QString GetDefaultName();
    void SetFile(const QString& fullName);
    QString GetFile();

    // One line of at most 1999 characters; the part after its first ':' and of that the part after
    // its first tab.
    static QString ReadLineValue(QTextStream& in);

    void AddView(QObject* view);
    void DeleteView(QObject* view);
    void DeleteAllViews();
    void RemoveView(QObject* view);
    QObject* GetFirstView() const;
    QList<QObject*> GetViews() const;
    QList<TDocument*> GetChildren() const { return children; }

protected:
    QString FileName;
    QString FilePath;
    QString FileExt;
    QString DefaultFilePath;
    QString DefaultFileExt;
    QString Description;
    std::atomic<bool> modified{false};

    // true while the document has no name of its own yet (empty or the default name).
    bool IsUnnamed() const;
    // Writes the document to "File"; throws CExceptions when the file cannot be written. false when
    // nothing was written (Write gave no text and the kind does not write its own file).
    bool WriteFile();

private:
    TDocument* parent = nullptr;
    QList<TDocument*> children;
    QList<QPointer<QObject>> views;

    void SplitFile(const QString& fullName);
    void SplitFileNameExt(const QString& nameExt);
};
