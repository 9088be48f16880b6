/*
 * Builds a string table once at construction, either from the compiled-in version or from a
 * caller's map, and answers lookups from it.
 */
#include "TVersion.h"

#include <QStringList>

#ifndef TRELVAN_VERSION
// A build that overrides this must pass a quoted literal, since QStringLiteral accepts nothing
// else.
#define TRELVAN_VERSION "0.0.0"
#endif

namespace {

// A file version always has four parts ("1.0.0" is "1.0.0.0").
QString fourPartVersion(const QString& version)
{
    QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

} // namespace

TVersion::TVersion()
{
    const QString version = fourPartVersion(QStringLiteral(TRELVAN_VERSION));
    m_data = {
        {QStringLiteral("FileVersion"), version},
        {QStringLiteral("ProductVersion"), version},
        {QStringLiteral("ProductName"), QStringLiteral("Trelvan")},
        {QStringLiteral("FileDescription"), QStringLiteral("Trelvan")},
        {QStringLiteral("InternalName"), QStringLiteral("Trelvan")},
        {QStringLiteral("OriginalFilename"), QStringLiteral("Trelvan")},
        {QStringLiteral("CompanyName"), QString()},
        {QStringLiteral("LegalCopyright"), QString()},
    };
}

// The table is taken as given, without padding its versions to four parts.
TVersion::TVersion(const std::map<QString, QString>& stringTable) : m_data(stringTable) {}

TVersion::~TVersion() = default;

QString TVersion::GetValue(const QString& key) const
{
    const auto it = m_data.find(key);
    // A missing key and a stored empty value, such as CompanyName, look the same to the caller.
    return it == m_data.end() ? QString() : it->second;
}

QString TVersion::GetFileVersion() const { return GetValue(QStringLiteral("FileVersion")); }
