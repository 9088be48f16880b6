#pragma once
// Error records and the thrown error list. Code that detects a failure throws a CExceptions with one
// record; operations on the way add a record of their own and throw the list on; the handler of a
// user action shows the whole list in the error window (TfrmExceptionsForm).
//
// Besides CExceptions two small typed values are thrown: CPortLost for a serial port that stopped
// answering (it carries 10000 or 10002, which device code passes on unchanged), and CRefusal for a
// refusal that carries nothing but its text. Neither derives from std::exception, so the three
// handlers of the passing pattern treat them as "anything else", as they treat any unknown value.

#include <QList>
#include <QString>

#include <typeinfo>

class CException
{
public:
    CException(const QString& message, const QString& className, const QString& fileName, int line, int code = 0);
    virtual ~CException();

    QString getMessage() const { return m_message; }
    QString getClassName() const { return m_className; }
    QString getFileName() const { return m_fileName; }
    int getLine() const { return m_line; }
    int getCode() const { return m_code; }

private:
    QString m_message;
    QString m_className;
    QString m_fileName;
    qint32 m_line;
    qint32 m_code;
};

class CExceptions
{
public:
    CExceptions(const QString& message, const QString& className, const QString& fileName, int line, int code = 0);
    virtual ~CExceptions();

    void add(const QString& message, const QString& className, const QString& fileName, int line, int code = 0);

    int count() const { return m_records.size(); }
    const CException& at(int index) const { return m_records.at(index); }
    const CException& first() const { return m_records.first(); } // the error as first raised
    const CException& last() const { return m_records.last(); }   // the outermost record
    const QList<CException>& records() const { return m_records; }

    // The passing pattern, for use inside catch (...): a CExceptions gets a record naming the
    // operation and is thrown on; a std::exception becomes a new list whose message is the operation
    // text, a blank and the exception's text; anything else becomes a new list whose message is the
    // operation text followed by language text 481. Never returns.
    [[noreturn]] static void passOn(const QString& operation, const QString& className, const QString& fileName,
                                    int line);

private:
    QList<CException> m_records;
};

// A serial port that stopped answering: 10000 for too many short or missing answers in a row,
// 10002 for too many empty reads on the Ostra port.
class CPortLost
{
public:
    explicit CPortLost(int number) : m_number(number) {}
    int getNumber() const { return m_number; }

private:
    int m_number;
};

// A refusal thrown as a bare text.
class CRefusal
{
public:
    explicit CRefusal(const QString& text) : m_text(text) {}
    QString getText() const { return m_text; }

private:
    QString m_text;
};

// The run-time class name of an object without namespaces ("TfrmMain"), for error records.
QString demangledClassName(const std::type_info& type);
template <class T>
QString classNameOf(const T* object)
{
    return demangledClassName(typeid(*object));
}

// The message of a std::exception as text.
QString exceptionText(const std::exception& e);
