/*
 * Builds error records with their place of origin and turns whatever exception is in flight into a
 * CExceptions that gathers one record per level it passes. Helpers supply readable class names and
 * the text of standard exceptions.
 */
#include "CException.h"

#include "SLanguageManager.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>

CException::CException(const QString& message, const QString& className, const QString& fileName, int line, int code)
    : m_message(message), m_className(className), m_fileName(fileName), m_line(line), m_code(code)
{}

CException::~CException() = default;

CExceptions::CExceptions(const QString& message, const QString& className, const QString& fileName, int line, int code)
{
    m_records.append(CException(message, className, fileName, line, code));
}

CExceptions::~CExceptions() = default;

void CExceptions::add(const QString& message, const QString& className, const QString& fileName, int line, int code)
{
    m_records.append(CException(message, className, fileName, line, code));
}

// Call it only from within a catch block: the bare throw below rethrows the exception being
// handled, and without one the program terminates. It never returns normally, since each branch
// throws.
void CExceptions::passOn(const QString& operation, const QString& className, const QString& fileName, int line)
{
    try {
        throw;
    } catch (const CExceptions& caught) {
        // Earlier records stay in front and this level's operation is appended, so the list reads
        // from the origin outwards.
        CExceptions copy(caught);
        copy.add(operation, className, fileName, line, 0);
        throw copy;
    } catch (const std::exception& e) {
        throw CExceptions(operation + QLatin1Char(' ') + exceptionText(e), className, fileName, line, 0);
    } catch (...) {
        throw CExceptions(operation + languageTextOrEmpty(481), className, fileName, line, 0);
    }
}

QString demangledClassName(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString result = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(type.name());
    // __cxa_demangle allocates the name with malloc, so it is freed here, after result has copied
    // it; free accepts the null of a failed call.
    std::free(name);
    const qsizetype colon = result.lastIndexOf(QLatin1String("::"));
    // Cuts the namespace: "a::B" becomes "B". Template names stay whole, because the last "::" may
    // lie inside the arguments: "L<a::B>" would become "B>".
    if (colon >= 0 && !result.contains(QLatin1Char('<')))
        result = result.mid(colon + 2);
    return result;
}

QString exceptionText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }
