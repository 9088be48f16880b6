#pragma once
// The program's version information. The version is set once in the build (CMake's project version)
// and compiled in; the string table holds the values a Windows version resource would
// ("FileVersion", "ProductVersion", "ProductName", "FileDescription", "CompanyName", "LegalCopyright").

#include <QString>

#include <map>

class TVersion
{
public:
    TVersion();
    // For tests: a version with the given string table; an empty table stands for a program file
    // without version information.
    explicit TVersion(const std::map<QString, QString>& stringTable);
    ~TVersion();

    // One value of the string table; empty for a key the table lacks.
    QString GetValue(const QString& key) const;
    QString GetFileVersion() const;

private:
    std::map<QString, QString> m_data;
};
